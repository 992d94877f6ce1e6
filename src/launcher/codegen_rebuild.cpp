// The deferred rebuild: the running program cannot replace its own file while
// it runs, so the rebuild job only writes a shell script into the build
// folder. After the launcher has ended, the host starts the script, which
// waits for this process to exit, configures the project once, builds the
// game target into the rebuild log and starts the rebuilt game.
#include "launcher/codegen.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/codegen_internal.h"
#include "launcher/toolchain.h"
#include "platform/posix/file_replace.h"

using namespace codegen;

namespace {

// The value in single quotes, each ' written as '\'' : every character,
// white space, $, `, \, % and line breaks included, reaches the shell as it is.
std::string shell_quoted(const std::string &value)
{
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string variable_line(const char *name, const std::string &value)
{
    return std::string(name) + "=" + shell_quoted(value) + "\n";
}

std::string pack_folder()
{
    char pack[CODEGEN_PATH_MAX];
    return codegen_toolchain_find(pack, int(sizeof pack)) ? pack : "";
}

// The script, its variables written in place of the marker line.
const char kScriptTemplate[] =
#include "rebuild.sh.in.inc"
    ;
const char kVariablesMarker[] = "# @VARIABLES@\n";

std::string script_text()
{
    const State &s = state();
    std::string variables;
    variables += variable_line("PARENT_PID", std::to_string(long(getpid())));
    variables += variable_line("CMAKE", codegen_cmake_path());
    variables += variable_line("BUILD_DIR", s.build_dir);
    variables += variable_line("EXE", s.rebuilt_exe);
    variables += variable_line("ROOT", s.root);
    variables += variable_line("TARGET", s.target);
    variables += variable_line("DISPLAY_NAME", s.display_name);
    variables += variable_line("PACK", pack_folder());
    std::string text = kScriptTemplate;
    size_t at = text.find(kVariablesMarker);
    if (at != std::string::npos)
        text.replace(at, sizeof kVariablesMarker - 1, variables);
    return text;
}

std::string script_path()
{
    return join(state().build_dir, "recomp_deferred_rebuild.sh");
}

void report(LauncherProgressFn progress, void *job, float fraction, const char *text)
{
    if (progress)
        progress(job, fraction, text);
}

} // namespace

extern "C" {

bool codegen_write_rebuild_script(char *message, int size)
{
    std::string path = script_path();
    if (state().build_dir.empty() || path.size() > kPathMax) {
        copy_out(message, size, "Failed to form helper path.");
        return false;
    }
    codegen_mkdirs(state().build_dir.c_str());
    std::string text = script_text();
    char tmp[kPathMax + 64];
    std::FILE *f = plat_replace_begin(path.c_str(), tmp, sizeof tmp);
    bool ok = false;
    if (f) {
        bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = plat_replace_finish(f, tmp, path.c_str(), written) != 0;
    }
    if (!ok) {
        copy_out(message, size, "Failed to write rebuild helper: " + path);
        return false;
    }
    chmod(path.c_str(), 0755);
    return true;
}

int codegen_rebuild(const char *input, char *out, int out_size, char *message, int message_size,
                    LauncherProgressFn progress, void *job)
{
    (void)input;
    codegen_set_deferred_rebuild(false);
    const State &s = state();
    if (!s.found || s.build_dir.empty()) {
        copy_out(message, message_size, "Project tree is not available.");
        return 0;
    }
    char resolve[256];
    if (!codegen_tools_resolve(resolve, int(sizeof resolve))) {
        report(progress, job, 0.02f, "Toolchain missing — fetching…");
        if (!codegen_toolchain_install(1, nullptr, message, message_size, progress, job))
            return 0;
        codegen_tools_resolve(resolve, int(sizeof resolve));
    }
    if (!codegen_cmake_path()[0]) {
        copy_out(message, message_size, "CMake build environment is not available.");
        return 0;
    }
    report(progress, job, 0.4f, "Scheduling rebuild after exit…");
    std::string path = script_path();
    if (!out || out_size <= 0 || path.size() >= size_t(out_size)) {
        copy_out(message, message_size, "Failed to form helper path.");
        return 0;
    }
    if (!codegen_write_rebuild_script(message, message_size))
        return 0;
    codegen_set_deferred_rebuild(true);
    copy_out(out, out_size, path);
    report(progress, job, 1.0f, "Exiting so the helper can rebuild and restart the game…");
    return 1;
}

} // extern "C"
