// A project tree of the test's own for code generation: a stand-in generator
// (orvane/orvane_cli.py, run by the real Python) that records its command
// line and prints progress events, the project marker, and optionally a tiny
// CMake project whose one program writes a marker file when started. The
// environment is narrowed so that no toolchain pack or cache of the machine
// is found and no hand-off happens inside the test process.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../host/host_test_util.h"
#include "launcher/codegen.h"
#include "launcher/codegen_internal.h"
#include "test_util.h"

namespace codegentest {

namespace fs = std::filesystem;

// The interpreter behind the python3 of the test's PATH (a version
// manager's shim needs the real HOME, which the tests replace).
inline const std::string &python()
{
    static const std::string path = [] {
        testutil::ProcResult r =
            testutil::run_process({"python3", "-c", "import sys; sys.stdout.write(sys.executable)"});
        return r.exit_code == 0 ? r.out : std::string();
    }();
    return path;
}

// The stand-in generator: writes its arguments (NUL-separated) to argv.bin
// and its working folder to cwd.txt in the project root, then behaves as the
// word in the file "mode" says (default "ok"; "close" leaves half an output,
// starts a tool that sleeps a minute, notes its own process id, the time and
// the tool's process id in "holding", asks the launcher to close, waits a
// minute and, when nobody stopped it, writes "finished"; "spoil" removes the
// files and links at the top of src/gen, writes half an output and fails;
// "spoil-clean" does so and removes the copy src/gen.before-generate as a
// git clean would; "spoil-replace" puts a folder of somebody else's in the
// copy's place). With STANDIN_NAME=<name> in its environment it reads the
// file "mode-<name>" instead, and a mode "hold-<mode>" first writes
// "started-<name>", waits (a minute at most) for the file "release-<name>"
// and then goes on as <mode>.
const char kGenerator[] = R"PY(import os, sys
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(os.path.join(root, "argv.bin"), "wb") as f:
    f.write(b"\0".join(os.fsencode(a) for a in sys.argv[1:]))
with open(os.path.join(root, "cwd.txt"), "w") as f:
    f.write(os.getcwd())
name = os.environ.get("STANDIN_NAME", "")
mode_file = os.path.join(root, "mode-" + name if name else "mode")
mode = "ok"
if os.path.exists(mode_file):
    mode = open(mode_file).read().strip()
if mode.startswith("hold-"):
    import time
    with open(os.path.join(root, "started-" + name), "w") as f:
        f.write(str(os.getpid()))
    for i in range(600):
        if os.path.exists(os.path.join(root, "release-" + name)):
            break
        time.sleep(0.1)
    mode = mode[len("hold-"):]
print('{"event":"phase","phase":"lift","pct":0.4}', flush=True)
print('{"event": "log", "message": "lifted 12 functions"}', flush=True)
print('{"event":"log"}', flush=True)
sys.stdout.write("plain line one\r\n")
sys.stdout.flush()
if mode == "wrong":
    sys.exit(3)
if mode == "close":
    # Half the output written, the user closes the launcher (its window's
    # close request arrives as SIGTERM), and the generator works on for a
    # minute.
    import signal, time
    out = os.path.join(root, "src", "gen")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "old.c"), "w") as f:
        f.write("/* half */")
    with open(os.path.join(out, "dispatch_v2.c"), "w") as f:
        f.write("/* half */")
    # A tool the generator started works on beside it.
    import subprocess
    tool = subprocess.Popen(["sleep", "60"])
    with open(os.path.join(root, "holding"), "w") as f:
        f.write("%d %.3f %d" % (os.getpid(), time.time(), tool.pid))
    os.kill(os.getppid(), signal.SIGTERM)
    time.sleep(60)
    with open(os.path.join(root, "finished"), "w") as f:
        f.write("the generator was not stopped")
    sys.exit(0)
if mode.startswith("spoil"):
    import shutil
    out = os.path.join(root, "src", "gen")
    for entry in os.listdir(out):
        path = os.path.join(out, entry)
        if os.path.islink(path) or not os.path.isdir(path):
            os.unlink(path)
    with open(os.path.join(out, "dispatch_v2.c"), "w") as f:
        f.write("/* half */")
    copy = out + ".before-generate"
    if mode in ("spoil-clean", "spoil-replace"):
        shutil.rmtree(copy)
    if mode == "spoil-replace":
        os.makedirs(copy)
        with open(os.path.join(copy, "theirs.txt"), "w") as f:
            f.write("somebody else's")
    mode = "fail"
if mode == "fail":
    print("compiling bank00")
    print("ninja: build stopped: subcommand failed")
    sys.exit(2)
os.makedirs(os.path.join(root, "src", "gen"), exist_ok=True)
with open(os.path.join(root, "src", "gen", "dispatch_v2.c"), "w") as f:
    f.write("/* generated */\n")
sys.stdout.write("last line without end")
)PY";

// The tiny CMake project: one program, its target named as the test asks,
// that writes "launched" (its arguments and working folder) into the root.
inline std::string cmake_lists(const std::string &target)
{
    return "cmake_minimum_required(VERSION 3.16)\nproject(tiny C)\nadd_executable(" + target + " main.c)\n";
}

const char kMainC[] = R"C(#include <stdio.h>
#include <unistd.h>
int main(int argc, char **argv)
{
    char cwd[4096];
    FILE *f = fopen("launched", "w");
    if (!f || !getcwd(cwd, sizeof cwd))
        return 1;
    fprintf(f, "%s\n%s\n", argc > 1 ? argv[1] : "", cwd);
    fclose(f);
    return 0;
}
)C";

class CodegenFixture : public ::testing::Test {
protected:
    testutil::TempDir tmp;
    fs::path root;
    std::vector<std::unique_ptr<testutil::ScopedEnv>> env;

    void SetUp() override
    {
        ASSERT_FALSE(python().empty());
        root = tmp / "project";
        make_project(root);
        fs::create_directories(tmp / "home");
        set_env("ORVANE_PROJECT_ROOT", root.string().c_str());
        set_env("PYTHON", python().c_str());
        set_env("HOME", (tmp / "home").string().c_str());
        for (const char *name : {"ORVANE_BUILD_DIR", "FALDER_TOOLCHAIN_DIR", "FALDER_TOOLCHAIN_CACHE",
                                 "FALDER_DATA_HOME", "LOCALAPPDATA", "XDG_DATA_HOME", "ORVANE_SETUP_HANDOFF"})
            set_env(name, nullptr);
        // A rebuilt program in the project must never replace the test.
        set_env("ORVANE_NO_HANDOFF", "1");
    }
    void TearDown() override
    {
        codegen::reset();
        codegen_set_deferred_rebuild(false);
        env.clear();
    }
    void set_env(const char *name, const char *value)
    {
        env.push_back(std::make_unique<testutil::ScopedEnv>(name, value));
    }
    static void make_project(const fs::path &at)
    {
        fs::create_directories(at / "orvane");
        fs::create_directories(at / "recomp");
        testutil::write_text(at / "orvane" / "orvane_cli.py", kGenerator);
        testutil::write_text(at / "recomp" / "bank00.cfg", "# bank 0\n");
    }
    static void make_cmake_project(const fs::path &at, const std::string &target)
    {
        testutil::write_text(at / "CMakeLists.txt", cmake_lists(target));
        testutil::write_text(at / "main.c", kMainC);
    }
    // A project description as the setup gives it, with a named target.
    static CodegenProject project(const char *target)
    {
        CodegenProject p{};
        p.display_name = "Tiny";
        p.build_target = target;
        p.exe_name = target;
        p.cfg_roots = 1;
        return p;
    }
    void install(const char *target = "tiny_game")
    {
        CodegenProject p = project(target);
        codegen_install_hooks(&host, &p);
    }
    std::vector<std::string> recorded_argv() const
    {
        std::string raw = testutil::read_text(root / "argv.bin");
        std::vector<std::string> args;
        size_t start = 0;
        for (;;) {
            size_t end = raw.find('\0', start);
            args.push_back(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                return args;
            start = end + 1;
        }
    }

    LauncherHostConfig host{};
};

inline bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// Polls until the file exists, which a program the test started writes
// (bounded near a hang of that program).
inline bool wait_for_file(const fs::path &p)
{
    return testutil::wait_until([&] { return fs::exists(p); }, testutil::kProgramHangSeconds);
}

// The environment of a launcher run in the tests: offscreen video, no
// sound device, and none of the test switches of the caller's environment.
inline std::vector<std::string> window_env(std::vector<std::string> extra = {})
{
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                    "WAYLAND_DISPLAY=", "ORVANE_NO_LAUNCHER=", "WRQ_SCRIPT=",
                                    "WRQ_SMOKE_FRAMES=", "WRQ_BOOT_TIMING=", "PSX_LAUNCHER_BOOT_TIMING=",
                                    "WRQ_FORCE_SCALE=", "WRQ_FORCE_USABLE_BOUNDS=", "WRQ_TEST_HIDDEN=",
                                    "WRQ_NAV_ALWAYS=", "PAVISE_PICKER_SELFTEST=", "SDL_FILE_DIALOG_DRIVER="};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Every entry under root, links not followed, with what it holds: a
// folder, a file with its bytes, a link with its target, or another kind
// of file (a FIFO and the like, never opened); the notes the stand-in
// generator keeps about itself in the project root are left out.
inline std::map<std::string, std::string> project_tree(const fs::path &root)
{
    const std::set<std::string> notes = {"argv.bin", "cwd.txt", "holding", "finished"};
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
        std::string rel = e.path().lexically_relative(root).generic_string();
        if (notes.count(rel))
            continue;
        const fs::file_status st = e.symlink_status();
        if (fs::is_directory(st))
            tree[rel] = "folder";
        else if (fs::is_symlink(st))
            tree[rel] = "link to " + fs::read_symlink(e.path()).string();
        else if (fs::is_regular_file(st))
            tree[rel] = "file " + testutil::read_text(e.path());
        else
            tree[rel] = "special file";
    }
    return tree;
}

// Every entry of folder, the folder itself (".") among them, links not
// followed, with everything of it that a build or the user sees: its kind,
// its permission bits (a link has none of its own) and modification time,
// a file's bytes, a link's target text (whether it leads anywhere or not).
inline std::map<std::string, std::string> entries(const fs::path &folder)
{
    std::map<std::string, std::string> found;
    auto note = [&](const fs::path &p, const std::string &rel) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0) {
            found[rel] = "gone while looked at";
            return;
        }
        char mode[16], time[48];
        std::snprintf(mode, sizeof mode, " mode %04o", unsigned(st.st_mode & 07777));
        std::snprintf(time, sizeof time, " mtime %lld.%09ld", (long long)st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        if (S_ISDIR(st.st_mode))
            found[rel] = std::string("folder") + mode + time;
        else if (S_ISLNK(st.st_mode))
            found[rel] = "link to " + fs::read_symlink(p).string() + time;
        else if (S_ISREG(st.st_mode))
            found[rel] = std::string("file") + mode + time + " bytes " + testutil::read_text(p);
        else
            found[rel] = std::string("special file") + mode + time;
    };
    note(folder, ".");
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
        note(e.path(), e.path().lexically_relative(folder).generic_string());
    return found;
}

// The entries added, gone or changed from before to after, one a line (the
// first twenty, then how many more).
inline std::string tree_changes(const std::map<std::string, std::string> &before,
                                const std::map<std::string, std::string> &after)
{
    std::vector<std::string> lines;
    for (const auto &[path, text] : after) {
        auto was = before.find(path);
        if (was == before.end())
            lines.push_back("added " + path);
        else if (was->second != text)
            lines.push_back("changed " + path + ": " + was->second.substr(0, 120) + " -> " + text.substr(0, 120));
    }
    for (const auto &entry : before)
        if (!after.count(entry.first))
            lines.push_back("gone " + entry.first);
    std::string out;
    for (size_t i = 0; i < lines.size() && i < 20; i++)
        out += lines[i] + "\n";
    if (lines.size() > 20)
        out += "and " + std::to_string(lines.size() - 20) + " more\n";
    return out;
}

// The modification time of every file under folder (none when it is
// missing), in nanoseconds.
inline std::map<std::string, long long> file_times(const fs::path &folder)
{
    std::map<std::string, long long> times;
    if (!fs::exists(folder))
        return times;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            times[e.path().lexically_relative(folder).generic_string()] =
                std::chrono::duration_cast<std::chrono::nanoseconds>(e.last_write_time().time_since_epoch()).count();
    return times;
}

// The failure text of the job the probe started, as the page shows it (its
// first line); empty when it reported none.
inline std::string job_failure(const std::string &err)
{
    const std::string mark = "[codegen-probe] job failed: ";
    size_t at = err.find(mark);
    if (at == std::string::npos)
        return std::string();
    at += mark.size();
    return err.substr(at, err.find('\n', at) - at);
}

// The real setup build whose first-run setup presses "Generate & rebuild"
// by itself (orvane_codegen_probe), on the test's project.
class CodegenProbeFixture : public CodegenFixture {
protected:
    testutil::TempDir run_dir;
    fs::path probe = hosttest::install_program(run_dir, "orvane_codegen_probe");
    fs::path gen;

    void SetUp() override
    {
        CodegenFixture::SetUp();
        gen = root / "src" / "gen";
    }
    std::vector<std::string> probe_argv(const fs::path &program) const
    {
        return {program.string(), "--launcher", "--config", (program.parent_path() / "config.ini").string(),
                testutil::rom_path("lorom_basic").string()};
    }
    std::vector<std::string> probe_argv() const { return probe_argv(probe); }
    // The probe run to its end; prefix goes before its command line (a
    // switch of user), env into its environment.
    testutil::ProcResult run_probe(const std::vector<std::string> &prefix = {},
                                   const std::vector<std::string> &env = {}) const
    {
        std::vector<std::string> argv = prefix;
        for (const std::string &a : probe_argv())
            argv.push_back(a);
        return testutil::run_process(argv, "", window_env(env), run_dir.path());
    }
    // Names beside the output (in src/), the output itself left out.
    std::vector<fs::path> beside_output() const
    {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const fs::directory_entry &e : fs::directory_iterator(root / "src", ec))
            if (e.path().filename() != "gen")
                found.push_back(e.path());
        std::sort(found.begin(), found.end());
        return found;
    }
};

} // namespace codegentest
