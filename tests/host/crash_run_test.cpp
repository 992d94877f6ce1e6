// Run reports and tier-2 capture through the real game build: a normal quit,
// the crash drill's fault and fatal modes, signals sent from outside,
// and the capture journal and manifest of a ROM that calls subroutines and a
// routine in work RAM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

// Declared outside the unnamed namespace, because a declaration inside it would name a different
// variable from the C library's.
extern char **environ;

namespace {

// Settings that a developer's shell may carry are listed with an empty value so that they can't
// leak into a run. Tests append their own entries behind these, so ORVANE_CRASH_TEST=1 comes after
// the empty ORVANE_CRASH_TEST= and has to win.
const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                            "WAYLAND_DISPLAY=", "ORVANE_RUNAHEAD=", "ORVANE_RUN_FRAMES=",
                                            "ORVANE_REWIND=0", "ORVANE_CRASH_TEST=", "ORVANE_TIER2=",
                                            "ORVANE_TIER2_CAPTURE=", "ORVANE_TIER2_JOURNAL=",
                                            "ORVANE_TIER2_MANIFEST="};

// Each test gets its own folder, which serves as the game's working folder and therefore collects
// its reports, copies and minidumps. Tests judge a run by its exit status, its standard error and
// the files left there.
class CrashRun : public ::testing::Test {
protected:
    testutil::TempDir dir;

    // The ROM path is put last, after the extra arguments; the test with the unwritable folder
    // relies on this when it replaces argv.back().
    std::vector<std::string> argv_for(const fs::path &game, const std::string &rom, std::vector<std::string> args)
    {
        std::vector<std::string> argv = {game.string(), "--no-launcher"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(testutil::rom_path(rom).string());
        return argv;
    }

    // Installs the program into the folder and waits for it to end, so it suits runs that stop by
    // themselves. Tests that must act on a live game use run_game_then instead.
    ProcResult run(const std::string &program, const std::string &rom, std::vector<std::string> args,
                   std::vector<std::string> env)
    {
        fs::path game = hosttest::install_program(dir, program);
        std::vector<std::string> all = kHeadless;
        all.insert(all.end(), env.begin(), env.end());
        return testutil::run_process(argv_for(game, rom, args), "", all, dir.path());
    }

    std::vector<std::string> names(const std::string &prefix)
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }

    // Returns the script's exit code and hands its standard error out through err when given, so
    // the caller can print the failed assert. Each call overwrites check.py, so scripts can't run
    // side by side in one folder.
    int python(const std::string &script, std::vector<std::string> args, std::string *err = nullptr)
    {
        testutil::write_text(dir / "check.py", script);
        std::vector<std::string> argv = {"python3", (dir / "check.py").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcResult r = testutil::run_process(argv);
        if (err)
            *err = r.err;
        return r.exit_code;
    }
};

// Little-endian read without a bounds check: the caller must know that off + 4 bytes exist. Each
// byte is widened to uint32_t first, since shifting a promoted int by 24 could reach the sign bit.
uint32_t u32(const std::vector<uint8_t> &b, size_t off)
{
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}

// The low word comes first, so eight bytes must be present from off.
uint64_t u64(const std::vector<uint8_t> &b, size_t off)
{
    return uint64_t(u32(b, off)) | uint64_t(u32(b, off + 4)) << 32;
}

// Reads a minidump's header and stream directory; returns the exception
// code (0 without an exception stream), failing the test on any fault.
uint32_t read_minidump(const fs::path &p)
{
    // Works on the whole file in memory. The fixed header takes 32 bytes, and anything shorter
    // returns early because the fields read below would lie outside the buffer.
    auto b = testutil::read_file(p);
    EXPECT_GE(b.size(), 32u);
    if (b.size() < 32)
        return 0;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MDMP");
    // Only the low half of the version field is fixed by the format; the high half is left to the
    // writer and is masked off.
    EXPECT_EQ(u32(b, 4) & 0xFFFF, 0xA793u);
    // The header gives the number of streams at offset 8 and the directory's file offset at 12.
    // Each directory entry is 12 bytes: type, size, file offset. Three streams with the directory
    // at 32 therefore need at least 68 bytes.
    uint32_t streams = u32(b, 8), dir = u32(b, 12);
    EXPECT_LE(size_t(dir) + size_t(streams) * 12, b.size());
    uint32_t code = 0;
    int seen = 0;
    // EXPECT records a failure but does not stop, so the loop tests the bound again to keep a
    // damaged count from reading past the buffer.
    for (uint32_t i = 0; i < streams && size_t(dir) + (i + 1) * 12 <= b.size(); i++) {
        uint32_t type = u32(b, dir + i * 12), size = u32(b, dir + i * 12 + 4), rva = u32(b, dir + i * 12 + 8);
        EXPECT_LE(size_t(rva) + size, b.size()) << "stream " << type;
        // The stream's contents are read only once its range is known to lie in the file; the
        // failure has already been recorded above.
        if (size_t(rva) + size > b.size())
            continue;
        if (type == 3) { // thread list: contexts and stacks inside the file
            seen |= 1;
            uint32_t n = u32(b, rva);
            EXPECT_GE(n, 1u);
            for (uint32_t t = 0; t < n; t++) {
                // The entries follow the four-byte count, 48 bytes each. Within one, the stack's
                // size and file offset are at 32 and 36, and the register context's at 40 and 44.
                // 1232 is the size of an x86-64 context record.
                size_t e = rva + 4 + size_t(t) * 48;
                EXPECT_LE(size_t(u32(b, e + 36)) + u32(b, e + 32), b.size());
                EXPECT_EQ(u32(b, e + 40), 1232u);
                EXPECT_LE(size_t(u32(b, e + 44)) + 1232, b.size());
            }
        } else if (type == 4) { // modules with names
            seen |= 2;
            uint32_t n = u32(b, rva);
            EXPECT_GE(n, 1u);
            // A four-byte count and 108 bytes per module with no padding between: three modules
            // make 328 bytes.
            EXPECT_EQ(size, 4 + n * 108);
        } else if (type == 6) {
            seen |= 4;
            // The exception record starts 8 bytes into the stream, behind the thread id and its
            // padding. Its first field is the code, and the address of the exception is 16 bytes
            // further on, at 24.
            code = u32(b, rva + 8);
            uint64_t addr = u64(b, rva + 24);
            EXPECT_NE(addr, 0u);
        } else if (type == 7) {
            seen |= 8;
            EXPECT_EQ(size, 56u);
        }
    }
    // The bits are 1 for threads, 2 for modules, 4 for the exception and 8 for system info.
    // Masking with 11 leaves the exception stream optional: a dump with it gives 15, one without
    // it 11, and both pass.
    EXPECT_EQ(seen & 11, 11) << "system info, thread list and module list";
    return code;
}

// The host_report breadcrumb may be missing only if more than 160 were written, because it is
// among the entries pushed out first. Both SDL drivers must read '(none)' although the run asks
// for offscreen and dummy ones.
const char *kQuitCheck = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
assert d['reason'] == 'atexit', d['reason']
assert d['seh'] is None
b = d['breadcrumbs']
ev = b['events']
assert b['write_idx'] >= 1 and len(ev) == min(160, b['write_idx'])
assert all(ev[i]['t_ms'] <= ev[i + 1]['t_ms'] for i in range(len(ev) - 1))
assert any(e['msg'].startswith('host_report: ') for e in ev) or b['write_idx'] > 160
assert any(e['msg'].startswith('exit: script quit') for e in ev)
assert any(m['path'].endswith('orvane_game_no_identity') for m in d['modules'])
assert d['sdl']['video_driver'] == '(none)' and d['sdl']['audio_driver'] == '(none)'
assert 'fatal' not in d
# Our own frames name their source line; the C library's frames are named
# but get no line, even where its lines sit in a debug file of their own.
frames = d['threads'][0]['frames']
names = [f['name'] for f in frames]
assert 'crash_atexit' in names, names
f = frames[names.index('crash_atexit')]
assert f['file'].endswith('crash_report.c') and f['line'] > 0, f
libc = [f for f in frames if f['name'] in ('exit', '__run_exit_handlers')]
assert libc and all(f['file'] == '?' and f['line'] == 0 for f in libc), frames
)PY";

TEST_F(CrashRun, ScriptQuitLeavesAnExitReport)
{
    // The script ends the game from inside, so the process leaves through its normal exit and the
    // report's reason is 'atexit'. Neither a copy nor a minidump may be left by such a run.
    testutil::write_text(dir / "s.txt", "wait 5\nquit\n");
    ProcResult r = run("orvane_game_no_identity", "lorom_nmicount", {"--script", (dir / "s.txt").string()}, {});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string err;
    EXPECT_EQ(python(kQuitCheck, {(dir / "last_run_report.json").string()}, &err), 0) << err;
    EXPECT_TRUE(names("crash_report_").empty());
    EXPECT_TRUE(names("crash_minidump_").empty());
}

// The fault address 16 is the 0x10 that the test also expects on standard error. The stack must
// contain crash_test_tick, so the frames have to reach back from the fault to the code that caused
// it.
const char *kSehCheck = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
assert d['reason'] == 'seh', d['reason']
s = d['seh']
assert s['code'] == 0xC0000005 and s['access'] == 'write' and s['fault_addr'] == 16, s
assert any(e['msg'] == 'ORVANE_CRASH_TEST firing (mode=1)' for e in d['breadcrumbs']['events'])
frames = d['threads'][0]['frames']
names = [f['name'] for f in frames]
assert 'crash_test_tick' in names, names
f = frames[names.index('crash_test_tick')]
assert f['file'].endswith('crash_report.c') and f['line'] > 0, f
)PY";

TEST_F(CrashRun, CrashDrillFaultWritesMinidumpReportAndCopy)
{
    ProcResult r = run("orvane_game_no_identity", "lorom_nmicount", {}, {"ORVANE_CRASH_TEST=1"});
    // The process must still look killed by the fault to its parent: SIGSEGV is 11, so the status
    // is 139.
    ASSERT_EQ(r.exit_code, 128 + SIGSEGV) << r.err;
    EXPECT_NE(r.err.find("*** SEH CRASH code=0xC0000005 at "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("    access violation: write at 0x10\n"), std::string::npos) << r.err;
    std::string err;
    EXPECT_EQ(python(kSehCheck, {(dir / "last_run_report.json").string()}, &err), 0) << err;
    auto copies = names("crash_report_");
    // An ASSERT, because copies[0] is read next and must exist.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(testutil::read_text(dir / copies[0]), testutil::read_text(dir / "last_run_report.json"));
    auto dumps = names("crash_minidump_");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(read_minidump(dir / dumps[0]), 0xC0000005u);
    EXPECT_NE(r.err.find("minidump written: ./" + dumps[0]), std::string::npos) << r.err;
}

TEST_F(CrashRun, CrashDrillDieEndsThroughTheFatalPath)
{
    ProcResult r = run("orvane_game_no_identity", "lorom_nmicount", {}, {"ORVANE_CRASH_TEST=die"});
    // A fatal error ends in an ordinary exit with status 1, so the report says 'atexit' and has no
    // seh part. The 'fatal' text is what sets it apart from a normal quit, and a copy is kept but
    // no minidump.
    ASSERT_EQ(r.exit_code, 1) << r.err;
    std::string err;
    EXPECT_EQ(python(R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
assert d['reason'] == 'atexit' and d['seh'] is None
assert d['fatal'] == 'ORVANE_CRASH_TEST=die drill', d.get('fatal')
)PY",
                     {(dir / "last_run_report.json").string()}, &err),
              0)
        << err;
    EXPECT_EQ(names("crash_report_").size(), 1u);
    EXPECT_TRUE(names("crash_minidump_").empty());
}

// Starts the game with standard error in a file and the extra environment,
// waits until its first frame ran, then acts on it (sends a signal, writes
// a FIFO) and returns the exit status (-1 when it hung past the guard).
int run_game_then(const std::vector<std::string> &argv, const fs::path &cwd,
                  const fs::path &log, const std::vector<std::string> &env, const std::function<void(pid_t)> &act)
{
    std::vector<std::string> env_text;
    for (char **e = environ; *e; e++)
        env_text.push_back(*e);
    std::vector<std::string> all = kHeadless;
    all.insert(all.end(), env.begin(), env.end());
    for (const auto &kv : all) {
        // The name keeps its '=', so clearing ORVANE_TIER2= leaves ORVANE_TIER2_CAPTURE= alone. An
        // inherited or earlier entry of that name is dropped first, and an empty value adds
        // nothing back, which unsets the variable. The last entry for a name therefore wins.
        std::string name = kv.substr(0, kv.find('=') + 1);
        std::erase_if(env_text, [&](const std::string &s) { return s.rfind(name, 0) == 0; });
        if (kv.size() > name.size())
            env_text.push_back(kv);
    }
    // These arrays point into the strings of env_text and argv_copy, so neither vector may change
    // once its pointers are taken. Both arrays must end with a null pointer.
    std::vector<char *> envp, args;
    for (auto &s : env_text)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // posix_spawnp wants mutable char pointers, which the const argv can't give.
    std::vector<std::string> argv_copy = argv;
    for (auto &s : argv_copy)
        args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // File actions run in the child, in the order they are added, so the test process keeps its
    // own working folder. Standard error is truncated on each start, so a log holds one run only.
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv_copy[0].c_str(), &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    // The handlers are in place long before the first frame.
    testutil::wait_until([&] { return testutil::read_text(log).find("first frame simulated") != std::string::npos; },
                         testutil::kProgramHangSeconds);
    // The child is not waited for until after this call. Even if it has already ended, its pid
    // stays reserved and a signal can't reach an unrelated process.
    act(pid);
    int status = 0;
    // The guard only catches a hang (a crash path ends within seconds, the
    // report's symbol lookup on a busy machine in more).
    if (!testutil::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, testutil::kProgramHangSeconds)) {
        // SIGKILL can't be blocked or handled, so the blocking waitpid that follows is sure to
        // return and leaves no zombie.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // Follows the shell's convention: death by SIGABRT (6) gives 134. A process that itself exits
    // with 134 gives the same result, so callers can't tell the two apart.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int signal_running_game(const std::vector<std::string> &argv, const fs::path &cwd, const fs::path &log, int sig,
                        const std::vector<std::string> &env = {})
{
    return run_game_then(argv, cwd, log, env, [sig](pid_t pid) { kill(pid, sig); });
}

// SIGABRT, and SIGSEGV sent by another process: a sent signal is no fault,
// so neither is reported as an access violation (its siginfo holds the
// sender's ids where a fault's address would be); the report is the
// signal's, and the log and the report name the sender.
TEST_F(CrashRun, SentSignalsEndWithASignalReportNotAnAccessViolation)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    for (int sig : {SIGABRT, SIGSEGV}) {
        // Clears the previous round's files, since the counts of one copy and one minidump below
        // must belong to this signal alone.
        for (const auto &e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("crash_", 0) == 0 || e.path().filename() == "last_run_report.json")
                fs::remove(e.path());
        int status = signal_running_game(argv_for(game, "lorom_nmicount", {}), dir.path(), dir / "err.txt", sig);
        std::string log = testutil::read_text(dir / "err.txt");
        ASSERT_EQ(status, 128 + sig) << log;
        EXPECT_NE(log.find("*** CRASH (signal " + std::to_string(sig) + ") in recomp func: "), std::string::npos)
            << log;
        EXPECT_EQ(log.find("SEH CRASH"), std::string::npos) << log;
        EXPECT_EQ(log.find("access violation"), std::string::npos) << log;
        // The signal comes from kill in this test process, so its own pid and real user id are the
        // sender the game has to name.
        const std::string sender = "    signal " + std::to_string(sig) + " sent by process " +
                                   std::to_string(getpid()) + " (user " + std::to_string(getuid()) +
                                   "), not a fault\n";
        EXPECT_NE(log.find(sender), std::string::npos) << log;
        std::string err;
        // The whole signal object is compared, so an additional key fails the check just as a
        // wrong number would.
        EXPECT_EQ(python(R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
assert d['reason'] == 'signal' and d['seh'] is None, d['reason']
want = {'number': int(sys.argv[2]), 'sender_pid': int(sys.argv[3]), 'sender_uid': int(sys.argv[4])}
assert d.get('signal') == want, (d.get('signal'), want)
)PY",
                         {(dir / "last_run_report.json").string(), std::to_string(sig), std::to_string(getpid()),
                          std::to_string(getuid())},
                         &err),
                  0)
            << err;
        EXPECT_EQ(names("crash_report_").size(), 1u);
        EXPECT_EQ(names("crash_minidump_").size(), 1u);
    }
}

// Signals that arrive while the crash is being reported (once its minidump
// is there): a sent SIGSEGV, and every signal whose default action ends or
// stops a process (a polite kill, an interrupt, the user signals, the
// limits' and the timers' signals, real-time ones). The report goes on,
// the process ends with the first signal's status, and the report is the
// first signal's.
TEST_F(CrashRun, SignalsDuringTheReportLeaveItWhole)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    int status = run_game_then(argv_for(game, "lorom_nmicount", {}), dir.path(), dir / "err.txt", {}, [&](pid_t pid) {
        kill(pid, SIGABRT);
        // The minidump is written before the report, so its appearance marks the time when the
        // report is still under way. Sending the others at once could let one of them arrive
        // before SIGABRT's handling has begun.
        testutil::wait_until([&] { return !names("crash_minidump_").empty(); });
        // A stop signal that took effect would also be noticed: waitpid is not asked for stopped
        // children, so the wait would run into the hang guard and the status would be -1.
        for (int sig : {SIGTERM, SIGINT, SIGSEGV, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU,
                        SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGSYS, SIGTRAP, SIGTSTP, SIGTTIN, SIGTTOU,
                        SIGRTMIN + 1, SIGRTMAX})
            kill(pid, sig);
    });
    std::string log = testutil::read_text(dir / "err.txt");
    ASSERT_EQ(status, 128 + SIGABRT) << log;
    // A second banner would mean that a later signal had started a report of its own.
    EXPECT_EQ(testutil::count_of(log, "*** CRASH (signal "), 1u) << log;
    std::string err;
    EXPECT_EQ(python(R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
assert d['reason'] == 'signal' and d['signal']['number'] == 6, d.get('signal')
assert d['threads'] and any(f['name'] != '?' for f in d['threads'][0]['frames'])
)PY",
                     {(dir / "last_run_report.json").string()}, &err),
              0)
        << err << log;
    EXPECT_EQ(names("crash_report_").size(), 1u) << log;
    EXPECT_EQ(names("crash_minidump_").size(), 1u) << log;
}

// A whole crash report: valid JSON with every section of a crash in its
// order (sections added later may stand between them), the crashing
// thread's stack with the named function, its source file and a line.
[[maybe_unused]] const char *kWholeCrashReportCheck = R"PY(
import json, sys
text = open(sys.argv[1]).read()
d = json.loads(text)
reason, func, src = sys.argv[2], sys.argv[3], sys.argv[4]
assert d['reason'] == reason, d['reason']
order = ['reason', 'timestamp', 'build', 'os', 'sdl', 'modules', 'breadcrumbs', 'seh', 'status', 'cpu', 'wram',
         'recomp_stack', 'stack_balance', 'unresolved_abandons', 'dispatch_log', 'ppu_frames', 'wram_probes',
         'dma_events', 'execution_share', 'trace_recent', 'dbpb_recent', 'scoped_tripwire', 'px_tripwire', 'threads']
keys = list(d.keys())
at = [keys.index(k) for k in order]
assert at == sorted(at), keys
import re
assert re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ', d['timestamp']), d['timestamp']
assert len(d['modules']) > 0 and len(d['breadcrumbs']['events']) > 0
frames = d['threads'][0]['frames']
names = [f['name'] for f in frames]
assert func in names, names
f = frames[names.index(func)]
assert f['file'].endswith(src) and f['line'] > 0, f
)PY";

// The crash lands while the game's allocation lock is held by the crashing
// thread itself (as glibc's heap checks abort inside free with the arena
// locked), once by SIGABRT and once by a real fault: a crash path that
// allocated would wait forever (until its 10-second alarm). The process
// still ends at once with 128 + the signal, a minidump and a whole report
// with symbol names, and its copy.
TEST_F(CrashRun, CrashWhileTheAllocatorLockIsHeldStillReports)
{
#ifndef ORVANE_ALLOC_LOCK_LIBRARY
    GTEST_SKIP() << "no preload library here: the sanitizer's allocator is not to be replaced";
#else
    // dump_code is what read_minidump must return: 0 for the abort, which is no fault and has no
    // exception code, and the access violation code for the real fault.
    struct Case {
        const char *mode;
        int sig;
        const char *reason;
        uint32_t dump_code;
    } cases[] = {{"abort", SIGABRT, "signal", 0u}, {"fault", SIGSEGV, "seh", 0xC0000005u}};
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // The FIFO has to go as well, because mkfifo fails when the name already exists.
        for (const auto &e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("crash_", 0) == 0 || e.path().filename() == "last_run_report.json" ||
                e.path().filename() == "go")
                fs::remove(e.path());
        fs::path fifo = dir / "go";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The preload library gets the FIFO's path and the kind of crash through the environment.
        // run_game_then replaces an inherited LD_PRELOAD with this one.
        std::vector<std::string> env = {std::string("LD_PRELOAD=") + ORVANE_ALLOC_LOCK_LIBRARY,
                                        "ALLOC_LOCK_FIFO=" + fifo.string(), std::string("ALLOC_LOCK_MODE=") + c.mode};
        int status = run_game_then(argv_for(game, "lorom_nmicount", {}), dir.path(), dir / "err.txt", env,
                                   [&](pid_t) {
                                       // Opening a FIFO for writing blocks until a reader has it
                                       // open, so the byte can't be sent before the library is
                                       // listening. The pid is not needed, as the crash is raised
                                       // inside the game.
                                       int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
                                       // A failed ASSERT leaves only this lambda; run_game_then
                                       // still waits for the game and collects its status.
                                       ASSERT_GE(fd, 0);
                                       ASSERT_EQ(write(fd, "!", 1), 1);
                                       close(fd);
                                   });
        std::string log = testutil::read_text(dir / "err.txt");
        ASSERT_EQ(status, 128 + c.sig) << log;
        EXPECT_EQ(log.find("symbol names left out"), std::string::npos) << log;
        std::string err;
        // The stack has to name the preload library's function and source file, so symbols must be
        // found for a second module besides the game, and with the lock still held.
        EXPECT_EQ(python(kWholeCrashReportCheck,
                         {(dir / "last_run_report.json").string(), c.reason, "alloc_lock_crash_holding_lock",
                          "alloc_lock.c"},
                         &err),
                  0)
            << err << log;
        auto copies = names("crash_report_");
        ASSERT_EQ(copies.size(), 1u) << log;
        EXPECT_EQ(testutil::read_text(dir / copies[0]), testutil::read_text(dir / "last_run_report.json"));
        auto dumps = names("crash_minidump_");
        ASSERT_EQ(dumps.size(), 1u) << log;
        EXPECT_EQ(read_minidump(dir / dumps[0]), c.dump_code);
    }
#endif
}

// A working folder the game may not write: the process still ends with
// 128 + the signal, and what could not be written is named with the reason
// on standard error, each file by the first name it tried. (A full disk:
// crash_edges_run_test.cpp.)
TEST_F(CrashRun, CrashReportThatCannotBeWrittenIsNamedAndTheStatusKept)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    // Root ignores folder permissions: the game then runs as nobody.
    std::vector<std::string> argv = argv_for(game, "lorom_nmicount", {});
    // The ROM is placed beside the game so that the unprivileged user can read it even if the
    // original's folder is closed to that user.
    fs::copy_file(testutil::rom_path("lorom_nmicount"), dir / "rom.sfc");
    argv.back() = (dir / "rom.sfc").string();
    if (geteuid() == 0) {
        ASSERT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "setpriv is needed to drop root for this test";
        // setpriv replaces itself with the game and keeps the pid, so the signal sent later
        // reaches the game itself. Supplementary groups are cleared because one of them could
        // still grant access.
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    // The log must exist and be writable before the folder is closed. Opening an existing file
    // needs no write permission on its folder, while creating one does.
    testutil::write_text(dir / "err2.txt", "");
    fs::permissions(dir / "err2.txt", fs::perms::all);
    // Read and execute for all still let the game be started and its ROM be opened, but no new
    // name can be created in the folder.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    int status = signal_running_game(argv, dir.path(), dir / "err2.txt", SIGABRT);
    // Write permission is restored before the first ASSERT, which could leave the test early and
    // keep the folder's contents from being removed.
    fs::permissions(dir.path(), fs::perms::owner_all);
    std::string log = testutil::read_text(dir / "err2.txt");
    ASSERT_EQ(status, 128 + SIGABRT) << log;
    EXPECT_NE(log.find("[post_mortem] cannot write last_run_report.json: Permission denied\n"), std::string::npos)
        << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\[post_mortem\] cannot write \./crash_minidump_\d{8}_\d{6}\.dmp: Permission denied\n)")))
        << log;
    EXPECT_FALSE(fs::exists(dir / "last_run_report.json"));
    // The prefix "crash_" covers report copies and minidumps alike.
    EXPECT_TRUE(names("crash_").empty()) << log;
}

// Each line is a JSON object of its own. A call site may appear again with another target or
// another entry_mx, but the same combination of the three must be journaled once only. The four
// distinct targets include 0x7E2000, which lies in work RAM.
const char *kJournalCheck = R"PY(
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
assert all(r['schema'] == 'orvane tier2 discovery v2' for r in rows)
calls = [r['row'] for r in rows if r['row']['site_kind'] == 'call_gap']
keys = [(r['site_pc24'], r['target_pc24'], r['entry_mx']) for r in calls]
assert len(keys) == len(set(keys)), keys
targets = sorted(set(r['target_pc24'] for r in calls))
assert '0x7E2000' in targets, targets
assert len(targets) == 4, targets
)PY";

// The expected identity is eight characters repeated eight times, 64 hex digits as a SHA-256 has.
// The routine at 0x7E2000 must appear exactly once, with its hits added up in that one entry
// rather than spread over several.
const char *kManifestCheck = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
assert d['schema'] == 'orvane tier2 coverage v2'
assert d['checkpoint_complete'] is True
assert d['identity']['rom_sha256'] == '5a17c0de' * 8
r = [x for x in d['ram_routines'] if x['entry_pc24'] == '0x7E2000']
assert len(r) == 1 and r[0]['nondeterministic'] is True, r
assert r[0]['bytes'].startswith('EE12006B'), r[0]['bytes'][:16]
assert r[0]['hits'] > 256
assert len(d['discoveries']) >= 4
assert any(c['processor'] == 'snes_cpu' for c in d['costs'])
)PY";

// Looks in the folder itself, not below it. With no match it returns an empty path, with several
// the last one seen, and in both cases the test has already failed. The extension must match in
// full, so ".json" picks up neither a ".jsonl" nor a ".json.tmp" file.
fs::path only_file(const fs::path &folder, const std::string &ext)
{
    fs::path found;
    int count = 0;
    if (fs::is_directory(folder))
        for (const auto &e : fs::directory_iterator(folder))
            if (e.path().extension() == ext) {
                found = e.path();
                count++;
            }
    EXPECT_EQ(count, 1) << folder << " " << ext;
    return found;
}

TEST_F(CrashRun, Tier2CaptureJournalsCallSitesAndWorkRamRoutine)
{
    testutil::write_text(dir / "s.txt", "wait 30\nquit\n");
    ProcResult r = run("orvane_game_no_identity", "lorom_tier2", {"--script", (dir / "s.txt").string()},
                       {"ORVANE_TIER2=1", "ORVANE_COVERAGE_DIR=" + (dir / "cov").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[coverage] enabled (environment); export: " + (dir / "cov").string()), std::string::npos)
        << r.err;
    // Exactly one entry is required before the next line dereferences the iterator, which would be
    // invalid on an empty folder.
    ASSERT_EQ(std::distance(fs::directory_iterator(dir / "cov"), fs::directory_iterator()), 1);
    fs::path title = fs::directory_iterator(dir / "cov")->path();
    fs::path journal = only_file(title, ".jsonl");
    std::string err;
    EXPECT_EQ(python(kJournalCheck, {journal.string()}, &err), 0) << err << testutil::read_text(journal);
    // Without identity texts the manifest is never exported.
    EXPECT_FALSE(fs::exists(fs::path(journal).replace_extension(".json")));
}

TEST_F(CrashRun, Tier2ManifestOfAGameBuildWithIdentity)
{
    testutil::write_text(dir / "s.txt", "wait 30\nquit\n");
    // Same ROM and script as the test before, but with the build that carries identity texts, so
    // here a manifest is exported.
    ProcResult r = run("orvane_game_identity", "lorom_tier2", {"--script", (dir / "s.txt").string()},
                       {"ORVANE_TIER2=1", "ORVANE_COVERAGE_DIR=" + (dir / "cov").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::path title = fs::directory_iterator(dir / "cov")->path();
    fs::path manifest = only_file(title, ".json");
    std::string err;
    EXPECT_EQ(python(kManifestCheck, {manifest.string()}, &err), 0) << err;
    // The finished manifest must not leave a temporary file under its own name with ".tmp"
    // appended.
    EXPECT_FALSE(fs::exists(manifest.string() + ".tmp"));
}

} // namespace
