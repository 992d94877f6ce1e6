// The generate step: one generation per project at a time and a whole copy
// of the output folder kept aside first (codegen_backup.h), the outside
// generator run as a child process in the project root, its standard output
// read line by line as progress events and plain output, the rebuild log,
// the ring of recent error lines and the short failure text.
#include "launcher/codegen.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "launcher/codegen_backup.h"
#include "launcher/codegen_internal.h"
#include "launcher/job.h"
#include "launcher/toolchain.h"
#include "platform/posix/process.h"
#include "platform/posix/process_run.h"

using namespace codegen;
namespace fs = std::filesystem;

namespace {

constexpr size_t kLineMax = 1023;
constexpr size_t kEventMax = 63;
constexpr size_t kMessageMax = 4095;
constexpr size_t kReadPiece = 512;
// How often a silent generator is asked whether the job was cancelled.
constexpr int kCancelPollMs = 100;

const char *const kErrorWords[] = {"error",       "Error", "ERROR",        "FAILED", "undefined reference",
                                   "fatal", "No such file", "ninja: build stopped"};

const char kFutureNote[] = "Files in this folder are dated in the future (zip from another time zone). In this folder "
                           "run: find . -exec touch {} +";

void report(LauncherProgressFn progress, void *job, float fraction, const char *text)
{
    if (progress)
        progress(job, fraction, text);
}

void append_utf8(std::string &out, unsigned value)
{
    if (value < 0x80) {
        out += char(value);
    } else if (value < 0x800) {
        out += char(0xC0 | (value >> 6));
        out += char(0x80 | (value & 0x3F));
    } else {
        out += char(0xE0 | (value >> 12));
        out += char(0x80 | ((value >> 6) & 0x3F));
        out += char(0x80 | (value & 0x3F));
    }
}

// The position just after `"key"`, blanks and a colon; null when absent.
const char *after_key(const char *json, const char *key)
{
    std::string needle = std::string("\"") + key + "\"";
    for (const char *p = std::strstr(json, needle.c_str()); p; p = std::strstr(p + 1, needle.c_str())) {
        const char *q = p + needle.size();
        while (*q == ' ' || *q == '\t')
            q++;
        if (*q != ':')
            continue;
        q++;
        while (*q == ' ' || *q == '\t')
            q++;
        return q;
    }
    return nullptr;
}

// A string field, escapes decoded, cut to max bytes; false when absent.
bool string_field(const char *json, const char *key, size_t max, std::string &out)
{
    out.clear();
    const char *p = after_key(json, key);
    if (!p || *p != '"')
        return false;
    for (p++; *p && *p != '"'; p++) {
        char c = *p;
        if (c == '\\' && p[1]) {
            char e = *++p;
            switch (e) {
            case 'n': c = '\n'; break;
            case 't': c = '\t'; break;
            case 'r': c = '\r'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'u': {
                unsigned value = 0;
                int digits = 0;
                while (digits < 4 && std::isxdigit((unsigned char)p[1])) {
                    char h = *++p;
                    value = value * 16 + unsigned(std::isdigit((unsigned char)h) ? h - '0' : std::tolower(h) - 'a' + 10);
                    digits++;
                }
                if (digits == 4 && (value < 0xD800 || value > 0xDFFF) && value >= 0x20)
                    append_utf8(out, value);
                else
                    out += '?';
                continue;
            }
            default: c = e; break;
            }
        }
        out += c;
    }
    out = cut(out, max);
    return true;
}

// The number after "pct"; -1 when missing or unreadable.
float pct_field(const char *json)
{
    const char *p = after_key(json, "pct");
    if (!p)
        return -1.0f;
    char *end = nullptr;
    double v = std::strtod(p, &end);
    return end == p ? -1.0f : float(v);
}

void open_log()
{
    State &s = state();
    if (s.log)
        return;
    codegen_mkdirs(s.build_dir.c_str());
    std::string path = join(s.build_dir, "orvane_rebuild.log");
    s.log = std::fopen(path.c_str(), "a");
    if (s.log)
        s.log_path = path;
}

// The rebuild log as it was before a generate run: its length when it
// existed, else that it did not and which folders on the way to it were
// missing. A cancelled run puts it back, so cancelling leaves the project
// tree as it found it; a run that ends, well or badly, keeps what it wrote
// (the failure text points at it).
class LogGuard {
public:
    LogGuard()
    {
        std::error_code ec;
        fs::path dir = fs::absolute(state().build_dir, ec);
        for (fs::path p = dir; !ec && !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            created_.push_back(p);
            if (p == p.root_path())
                break;
        }
        fs::path log = dir / "orvane_rebuild.log";
        had_log_ = fs::is_regular_file(log, ec);
        if (had_log_)
            length_ = fs::file_size(log, ec);
    }
    void put_back()
    {
        State &s = state();
        if (s.log)
            std::fflush(s.log);
        if (had_log_) {
            if (s.log && ftruncate(fileno(s.log), off_t(length_)) != 0)
                std::fprintf(stderr, "orvane-codegen: cannot shorten %s back\n", s.log_path.c_str());
            return;
        }
        if (s.log) {
            std::fclose(s.log);
            s.log = nullptr;
        }
        std::error_code ec;
        if (!s.log_path.empty())
            fs::remove(s.log_path, ec);
        s.log_path.clear();
        // Deepest first; a folder somebody else filled meanwhile stays.
        for (const fs::path &p : created_)
            fs::remove(p, ec);
    }

private:
    std::vector<fs::path> created_;
    bool had_log_ = false;
    std::uintmax_t length_ = 0;
};

void keep_error(const std::string &line)
{
    State &s = state();
    for (const char *word : kErrorWords) {
        if (line.find(word) == std::string::npos)
            continue;
        if (s.errors.size() == kRingLines)
            s.errors.pop_front();
        s.errors.push_back(cut(line, kRingLineMax));
        return;
    }
}

std::vector<std::string> generator_argv(const char *rom_path)
{
    const State &s = state();
    std::vector<std::string> argv = {codegen_python_path(), s.generator, "generate",
                                     "--project-root",      s.root,      "--rom",
                                     rom_path,              "--cfg-dir", s.cfg_dir,
                                     "--out-dir",           s.out_dir};
    if (s.funcs_used) {
        argv.push_back("--funcs-h");
        argv.push_back(s.funcs_header);
    }
    if (s.cfg_roots)
        argv.push_back("--cfg-roots");
    if (!s.expected_crc32.empty()) {
        argv.push_back("--expected-crc32");
        argv.push_back(s.expected_crc32);
    }
    if (!s.expected_sha256.empty()) {
        argv.push_back("--expected-sha256");
        argv.push_back(s.expected_sha256);
    }
    argv.push_back("--json-progress");
    return argv;
}

// Reads the child's output: CR dropped, LF ends a line, lines cut to 1,023
// characters; each line goes to the progress protocol. Stops early, false,
// when the job is cancelled.
bool read_output(int fd, LauncherProgressFn progress, void *job)
{
    std::string line;
    char piece[kReadPiece];
    for (;;) {
        if (pvs_job_cancel_requested(job)) {
            close(fd);
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        int r = poll(&ready, 1, kCancelPollMs);
        if (r == 0 || (r < 0 && errno == EINTR))
            continue;
        ssize_t n = read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; i++) {
            char c = piece[i];
            if (c == '\r')
                continue;
            if (c == '\n') {
                codegen_progress_line(line.c_str(), progress, job);
                line.clear();
            } else if (line.size() < kLineMax) {
                line += c;
            }
        }
    }
    if (!line.empty())
        codegen_progress_line(line.c_str(), progress, job);
    close(fd);
    return true;
}

} // namespace

extern "C" {

void codegen_log_line(const char *line)
{
    if (!line)
        return;
    State &s = state();
    std::fprintf(stderr, "  %s\n", line);
    if (s.log) {
        std::fprintf(s.log, "%s\n", line);
        std::fflush(s.log);
    }
    std::string text = line;
    if (s.note.empty() && text.find("still dirty after 100 tries") != std::string::npos)
        s.note = cut(kFutureNote, kNoteMax);
    keep_error(text);
}

void codegen_progress_line(const char *line, LauncherProgressFn progress, void *job)
{
    if (!line || !line[0])
        return;
    if (line[0] != '{') {
        codegen_log_line(line);
        return;
    }
    if (!progress)
        return;
    std::string event, message, phase;
    string_field(line, "event", kEventMax, event);
    bool has_message = string_field(line, "message", kMessageMax, message);
    if (event == "phase") {
        string_field(line, "phase", kEventMax, phase);
        const std::string &text = !message.empty() ? message : phase;
        progress(job, pct_field(line), text.empty() ? nullptr : text.c_str());
    } else if ((event == "log" || event == "error") && has_message) {
        codegen_log_line(message.c_str());
        progress(job, -1.0f, message.c_str());
    }
}

void codegen_failure_text(char *buffer, int size, const char *what, int exit_code)
{
    const State &s = state();
    if (buffer && size > 0) {
        std::snprintf(buffer, size_t(size), "%s failed (exit %d).", what, exit_code);
        auto room = [&] { return size_t(size) - std::strlen(buffer); };
        auto append = [&](const char *format, const char *text) {
            size_t used = std::strlen(buffer);
            std::snprintf(buffer + used, size_t(size) - used, format, text);
        };
        if (!s.note.empty() && room() >= 8)
            append("\n%s", s.note.c_str());
        for (size_t k = 0; k < 2 && k < s.errors.size() && room() >= 8; k++)
            append("\n%.120s", s.errors[s.errors.size() - 1 - k].c_str());
        if (!s.log_path.empty() && room() >= 12)
            append("\nLog: %s", s.log_path.c_str());
    }
    std::fprintf(stderr, "orvane-codegen: %s failed (exit %d)\n", what, exit_code);
    if (!s.note.empty())
        std::fprintf(stderr, "orvane-codegen: %s\n", s.note.c_str());
    for (const std::string &e : s.errors)
        std::fprintf(stderr, "orvane-codegen:   %s\n", e.c_str());
    if (!s.log_path.empty())
        std::fprintf(stderr, "orvane-codegen: full log: %s\n", s.log_path.c_str());
}

bool codegen_run_generator(const char *rom_path, int lock_fd, LauncherProgressFn progress, void *job,
                           char *message, int message_size)
{
    std::vector<std::string> args = generator_argv(rom_path);
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int fd = -1;
    // Its own process group: a stop reaches whatever the generator started.
    long pid = plat_spawn_keeping(argv.data(), state().root.c_str(), PLAT_SPAWN_GROUP, &fd, lock_fd);
    if (pid < 0) {
        copy_out(message, message_size, "Failed to spawn orvane generate.");
        return false;
    }
    if (!read_output(fd, progress, job)) {
        // SIGTERM at once, SIGKILL a second later, to the whole group.
        plat_stop_child(pid);
        std::fprintf(stderr, "orvane-codegen: %s cancelled\n", "orvane generate");
        copy_out(message, message_size, "Cancelled.");
        return false;
    }
    int code = plat_wait(pid);
    if (code == 0)
        return true;
    if (code == 3) {
        copy_out(message, message_size, "ROM verification failed (wrong dump).");
        return false;
    }
    codegen_failure_text(message, message_size, "orvane generate", code < 0 ? 1 : code);
    return false;
}

int codegen_generate(const char *rom_path, char *out, int out_size, char *message, int message_size,
                     LauncherProgressFn progress, void *job)
{
    State &s = state();
    if (!s.found) {
        copy_out(message, message_size, "Local codegen tools are not available.");
        return 0;
    }
    if (!rom_path || !rom_path[0]) {
        copy_out(message, message_size, "No ROM selected.");
        return 0;
    }
    char resolve[256];
    if (!codegen_tools_resolve(resolve, int(sizeof resolve))) {
        copy_out(message, message_size, resolve);
        return 0;
    }
    // No copy of the output to undo a failed run with, no run: the tree,
    // the rebuild log with it, stays as it is.
    OutputBackup output(s.root, s.out_dir);
    // What an earlier run left and this one settled goes on the page too,
    // first: after the outcome it would be cut off.
    const std::string notes = output.notes();
    const std::string notes_line = notes.empty() ? std::string() : notes + "\n";
    if (!output.ready()) {
        std::fprintf(stderr, "orvane-codegen: %s\n", output.refusal().c_str());
        copy_out(message, message_size, notes_line + output.refusal());
        return 0;
    }
    if (!notes.empty())
        report(progress, job, 0.01f, notes.c_str());
    s.errors.clear();
    s.note.clear();
    LogGuard log_before;
    open_log();
    if (s.log) {
        std::fprintf(s.log, "\n==== %s ====\n", "orvane generate");
        std::fflush(s.log);
    }
    std::fprintf(stderr, "orvane-codegen: ==== %s ====\n", "orvane generate");
    report(progress, job, 0.02f, "Starting orvane generate…");
    const bool generated = codegen_run_generator(rom_path, output.lock_fd(), progress, job, message, message_size);
    if (!generated) {
        if (pvs_job_cancel_requested(job))
            log_before.put_back();
        // The output as it was, or first of all in the failure text: the
        // output is not the one from before the run.
        const std::string not_back = output.undo();
        const std::string all_notes = output.notes(); // with those of the undo
        std::string before = all_notes.empty() ? std::string() : all_notes + "\n";
        if (!not_back.empty())
            before += not_back + "\n";
        if (!before.empty() && message && message_size > 0)
            copy_out(message, message_size, before + message);
        return 0;
    }
    output.keep();
    copy_out(out, out_size, rom_path);
    report(progress, job, 1.0f, "Generate complete");
    return 1;
}

} // extern "C"
