// Small helpers shared by the test programs: temporary folders, whole-file
// reads and child processes started with an argument vector.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testutil {

// A fresh folder under the system temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes a folder the working directory until destruction.
class ChangeDir {
public:
    explicit ChangeDir(const std::filesystem::path &to) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(to);
    }
    ~ChangeDir() { std::filesystem::current_path(old_); }
    ChangeDir(const ChangeDir &) = delete;
    ChangeDir &operator=(const ChangeDir &) = delete;

private:
    std::filesystem::path old_;
};

// Sets an environment variable (null value: unsets it) until destruction,
// then puts back what was there, so no test leaves a switch behind.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

std::vector<uint8_t> read_file(const std::filesystem::path &p);
std::string read_text(const std::filesystem::path &p);
void write_file(const std::filesystem::path &p, const void *data, size_t len);
void write_text(const std::filesystem::path &p, const std::string &text);
// How many times part stands in s, the copies not overlapping.
size_t count_of(const std::string &s, const std::string &part);

// Every entry under a folder (relative generic path) with what it is: a
// file's bytes ("file: " + bytes), a link's target ("link -> " + target) or
// "folder". Links are not followed. Two equal snapshots mean every file the
// folder held is where it was, byte for byte.
std::map<std::string, std::string> tree_snapshot(const std::filesystem::path &folder);

// Sets the modification time of a folder and of everything in it (links
// themselves are left alone).
void set_tree_time(const std::filesystem::path &folder, std::filesystem::file_time_type time);

// A fresh folder on another file system than the system temporary folder
// (a tmpfs such as /dev/shm), removed on destruction; empty path(), with the
// reason in why(), when the machine offers none.
class OtherFileSystemDir {
public:
    OtherFileSystemDir();
    ~OtherFileSystemDir();
    OtherFileSystemDir(const OtherFileSystemDir &) = delete;
    OtherFileSystemDir &operator=(const OtherFileSystemDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    const std::string &why() const { return why_; }

private:
    std::filesystem::path path_;
    std::string why_;
};

struct ProcResult {
    int exit_code = -1;   // exit status, or 128 + signal
    std::string out;      // standard output
    std::string err;      // standard error
};

// Runs argv[0] (searched in PATH when it has no slash) with the given
// arguments, optional standard input and extra environment ("NAME=value";
// "NAME=" with nothing after '=' unsets NAME). Never goes through a shell.
ProcResult run_process(const std::vector<std::string> &argv, const std::string &stdin_text = "",
                       const std::vector<std::string> &env = {},
                       const std::filesystem::path &cwd = {});

// Path of a test ROM assembled by the build.
std::filesystem::path rom_path(const std::string &name);

// True while the process exists and has not ended (a zombie has ended).
bool running(long pid);

// The time a test waits for something that happens at once on an idle
// machine before it calls it a hang. The tests run on busy machines with
// two cores: a wait bounded near the normal time fails there for nothing,
// so every such wait is bounded near the hang instead, and what it waits
// for is proven another way (a file, a signal, a counter).
constexpr double kHangSeconds = 30.0;

// The time a test waits for a program it started to get somewhere (its
// window shown, a file it writes, its launch, its end) before it calls it a
// hang. A program's start and frames take seconds on an idle machine; a busy
// machine with two cores drawing through Mesa's software renderer, and the
// sanitizer tree, stretch them many times, so this bound is minutes, still
// well inside the test's own time limit.
constexpr double kProgramHangSeconds = 300.0;

// Polls done() every few milliseconds until it holds or the seconds have
// passed; returns its last answer. Without a bound it waits as long as for a
// program's step: most waits are on a program the test started, and one
// that is not costs nothing more when what it waits for comes.
bool wait_until(const std::function<bool()> &done, double seconds = kProgramHangSeconds);

// Starts argv as run_process does, without waiting: standard input is
// empty, standard output and error go to the output file. Returns the pid.
long start_process(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                   const std::filesystem::path &cwd, const std::filesystem::path &output);
// Waits up to seconds for a process start_process started to end and reaps
// it: its exit status (128 + signal when a signal ended it), or -1 while it
// still runs.
int end_of_process(long pid, double seconds = kProgramHangSeconds);

} // namespace testutil
