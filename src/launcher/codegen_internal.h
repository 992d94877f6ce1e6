// The process-wide state code generation shares between its units: the paths
// and texts the hook installer fixed, the rebuild log, the error ring and the
// future-date note. Set up on the main thread before the launcher opens;
// the log, ring and note are used by the one job thread while a job runs.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "launcher/path_util.h"

namespace codegen {

constexpr size_t kRootMax = 1023;
constexpr size_t kPathMax = 1099;
constexpr size_t kTextMax = 255;
constexpr size_t kDisplayMax = 127;
constexpr size_t kRingLines = 6;
constexpr size_t kRingLineMax = 199;
constexpr size_t kNoteMax = 239;

struct State {
    std::string root;
    std::string generator;   // the generator script's full path
    std::string exe_dir;
    std::string build_dir;
    std::string rebuilt_exe;
    std::string cfg_dir;
    std::string out_dir;
    std::string funcs_header;
    std::string target;
    std::string display_name;
    std::string expected_crc32;
    std::string expected_sha256;
    std::string rebuild_help;
    std::string generate_only_help;
    // Relative to the root: what makes a folder the project root.
    std::string root_variable = "ORVANE_PROJECT_ROOT";
    std::string generator_rel = "orvane/orvane_cli.py";
    std::string marker_rel = "recomp/bank00.cfg";
    bool funcs_used = false;
    bool cfg_roots = false;
    bool found = false;

    std::FILE *log = nullptr;
    std::string log_path;
    std::deque<std::string> errors;
    std::string note;
};

State &state();
// Closes the rebuild log and forgets everything.
void reset();

// Cut to at most max bytes.
std::string cut(const std::string &text, size_t max);
// Copies text into a C buffer, cut to fit; nothing without a buffer.
void copy_out(char *out, int size, const std::string &text);
// The folder joined with name by one separator.
using pvs_path::join;
using pvs_path::is_file;
// True when the variable is set, not empty and does not begin with "0".
bool env_on(const char *name);

} // namespace codegen
