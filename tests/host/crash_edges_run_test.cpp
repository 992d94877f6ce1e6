// Crash reports in hard moments, through the real game build: a stack
// overflow on SDL's audio thread; a full disk (a small tmpfs in a private
// mount namespace); a process out of descriptors or past its file size
// limit; a reader of standard error gone; a fault inside the crash handler;
// a crash on another thread while the exit report is written; a thread that
// holds the loader's lock; and the report's symbol names when the helper
// needs the library path, cannot answer, or finds the program file gone.
// The hard moments a game cannot make by itself come from a test-only
// preload library (tests/support/preload/crash_seams.c).
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

extern char **environ;

namespace {

const char *const kGame = "orvane_game_no_identity";

const std::vector<std::string> kHeadless = {
    "SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=", "ORVANE_RUNAHEAD=",
    "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_CRASH_TEST=", "ORVANE_TIER2=", "ORVANE_FILE_STEP_KILL=",
    "LD_PRELOAD=", "CRASH_SEAM=", "CRASH_SEAM_FIFO="};

// A game's start, its first frame and its end are a program's steps,
// stretched many times by a busy machine and the sanitizer tree.
const double kHang = testutil::kProgramHangSeconds;

// This process's environment with the headless switches, then extra
// applied over it ("NAME=" unsets NAME).
std::vector<std::string> game_env(const std::vector<std::string> &extra)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        env.push_back(*e);
    std::vector<std::string> all = kHeadless;
    all.insert(all.end(), extra.begin(), extra.end());
    for (const std::string &kv : all) {
        std::string name = kv.substr(0, kv.find('=') + 1);
        std::erase_if(env, [&](const std::string &s) { return s.rfind(name, 0) == 0; });
        if (kv.size() > name.size())
            env.push_back(kv);
    }
    return env;
}

// Starts a program as a user's shell does: every signal at its default
// action and none blocked (this test program ignores SIGPIPE once it has
// run a child), standard output to /dev/null, standard error to err_fd.
pid_t spawn_game(const std::vector<std::string> &argv, const fs::path &cwd, int err_fd,
                 const std::vector<std::string> &env)
{
    std::vector<std::string> env_text = game_env(env), argv_text = argv;
    std::vector<char *> envp, args;
    for (auto &s : env_text)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto &s : argv_text)
        args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv_text[0].c_str(), &fa, &attr, args.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// The end of a started game: its exit status or 128 + signal; -1 when it
// hung (it is then killed).
int end_of_game(pid_t pid)
{
    int status = testutil::end_of_process(pid, kHang);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return status;
}

// Every frame name of the report's threads, thread by thread.
const char *kNamesOfFrames = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
for t in d['threads']:
    print(t['name'] + ': ' + ' '.join(f['name'] for f in t['frames']))
)PY";

class CrashEdges : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game;

    void SetUp() override { game = hosttest::install_program(dir, kGame); }

    std::vector<std::string> argv_for(const fs::path &program, std::vector<std::string> args = {})
    {
        std::vector<std::string> argv = {program.string(), "--no-launcher"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(testutil::rom_path("lorom_nmicount").string());
        return argv;
    }

    fs::path log_path() const { return dir / "err.txt"; }
    std::string log() const { return testutil::read_text(log_path()); }

    // Starts the game with standard error in err.txt and waits for its first
    // frame (its crash handlers are in place long before). -1 when it never
    // got there.
    pid_t start(const std::vector<std::string> &env, const std::vector<std::string> &argv)
    {
        int fd = open(log_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_t pid = spawn_game(argv, dir.path(), fd, env);
        close(fd);
        if (pid < 0)
            return -1;
        if (!testutil::wait_until([&] { return log().find("first frame simulated") != std::string::npos; }, kHang)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        return pid;
    }

    pid_t start(const std::vector<std::string> &env = {}) { return start(env, argv_for(game)); }

    std::vector<std::string> names(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }

    // Removes what a crash leaves, for the next case.
    void clear_crash_files()
    {
        for (const std::string &n : names("crash_"))
            fs::remove(dir / n);
        fs::remove(dir / "last_run_report.json");
    }

    // Runs a check script on the report; its exit status (its complaint in err).
    int python(const std::string &script, std::vector<std::string> args, std::string *err = nullptr)
    {
        testutil::write_text(dir / "check.py", script);
        std::vector<std::string> argv = {"python3", (dir / "check.py").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        testutil::ProcResult r = testutil::run_process(argv);
        if (err)
            *err = r.err + r.out;
        return r.exit_code;
    }

    std::string frame_names()
    {
        std::string out;
        python(kNamesOfFrames, {(dir / "last_run_report.json").string()}, &out);
        return out;
    }

    // What a whole crash report of a signal leaves: the report (its reason,
    // valid JSON), its copy beside it, and one minidump.
    void expect_whole_crash_files(const std::string &reason)
    {
        std::string err;
        EXPECT_EQ(python("import json, sys\nd = json.load(open(sys.argv[1]))\n"
                         "assert d['reason'] == sys.argv[2], d['reason']\nassert d['threads'], d['threads']\n",
                         {(dir / "last_run_report.json").string(), reason}, &err),
                  0)
            << err << log();
        auto copies = names("crash_report_");
        ASSERT_EQ(copies.size(), 1u) << log();
        EXPECT_TRUE(testutil::read_text(dir / copies[0]) == testutil::read_text(dir / "last_run_report.json"))
            << "the copy differs from the report";
        EXPECT_EQ(names("crash_minidump_").size(), 1u) << log();
    }
};

// A stack overflow on SDL's audio thread (in the game's audio callback)
// reaches the crash handler on that thread's own alternate stack: the
// report, its copy and the minidump, with the overflowing function on the
// crashing thread, which is not the main thread.
TEST_F(CrashEdges, StackOverflowOnTheAudioThreadIsReported)
{
    testutil::ProcResult r = testutil::run_process(
        argv_for(game), "", game_env({std::string("LD_PRELOAD=") + ORVANE_CRASH_SEAMS_LIBRARY, "CRASH_SEAM=audio-overflow"}),
        dir.path());
    ASSERT_EQ(r.exit_code, 128 + SIGSEGV) << r.err;
    EXPECT_NE(r.err.find("*** SEH CRASH code=0xC0000005 at "), std::string::npos) << r.err;
    std::string err;
    EXPECT_EQ(python(R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
assert d['reason'] == 'seh' and d['seh']['code'] == 0xC0000005, d['seh']
t = d['threads'][0]
assert t['name'].startswith('SDLAudio'), t['name']
names = [f['name'] for f in t['frames']]
assert 'crash_seam_overflow_stack' in names, names
)PY",
                     {(dir / "last_run_report.json").string()}, &err),
              0)
        << err << r.err;
    EXPECT_EQ(names("crash_report_").size(), 1u);
    EXPECT_EQ(names("crash_minidump_").size(), 1u);
}

// Run inside a private mount namespace, as root: mounts a tmpfs at argv[1]
// (room for the game and its pictures and fonts, which it writes beside),
// and runs three crashes (SIGABRT after the first frame) in it, each into
// its own folder under argv[2] (err.txt, status, names.txt: the files the
// crash left, and copies of the report and its copy):
// A with room to spare; B with 4 KiB left and A's report in place; C with A's
// report gone and room for one report and a half (its copy cannot be whole).
const char *kFullDisk = R"PY(
import os, shutil, signal, subprocess, sys, time
mp, out, game_dir, game, rom, hang = sys.argv[1:7]
hang = float(hang)
PAGE = 4096
need = os.path.getsize(os.path.join(game_dir, game)) + 32 * 1024 * 1024
for root, dirs, files in os.walk(os.path.join(game_dir, 'assets')):
    need += sum(os.path.getsize(os.path.join(root, f)) for f in files)
subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=%d,mode=0755' % need, 'tmpfs', mp], check=True)
shutil.copy2(os.path.join(game_dir, game), mp)
shutil.copytree(os.path.join(game_dir, 'assets'), os.path.join(mp, 'assets'))

def free():
    s = os.statvfs(mp)
    return s.f_bavail * s.f_frsize

def crash(case, leave):
    d = os.path.join(out, case)
    os.makedirs(d)
    log = os.path.join(d, 'err.txt')
    with open(log, 'w') as err:
        p = subprocess.Popen([os.path.join(mp, game), '--no-launcher', rom], cwd=mp,
                             stdout=subprocess.DEVNULL, stderr=err)
    end = time.time() + hang
    while 'first frame simulated' not in open(log).read():
        if time.time() > end or p.poll() is not None:
            p.kill()
            sys.exit('no first frame in ' + case)
        time.sleep(0.01)
    filler = os.path.join(mp, 'filler')
    if leave is not None:
        with open(filler, 'wb') as f:
            left = free() - leave
            while left > 0:
                n = min(left, 1 << 20)
                f.write(b'\0' * n)
                left -= n
    p.send_signal(signal.SIGABRT)
    try:
        status = p.wait(timeout=hang)
    except subprocess.TimeoutExpired:
        p.kill()
        status = -1
    open(os.path.join(d, 'status'), 'w').write('%d\n' % (128 - status if status < 0 else status))
    if os.path.exists(filler):
        os.remove(filler)
    left = sorted(n for n in os.listdir(mp) if n.startswith(('crash_', 'last_run_report')))
    open(os.path.join(d, 'names.txt'), 'w').write(''.join(n + '\n' for n in left))
    for n in left:
        shutil.copy2(os.path.join(mp, n), d)
        if n.startswith('crash_'):
            os.remove(os.path.join(mp, n))

crash('A', None)
size = os.path.getsize(os.path.join(mp, 'last_run_report.json'))
crash('B', PAGE)
os.remove(os.path.join(mp, 'last_run_report.json'))
crash('C', size + size // 2 + PAGE)
)PY";

std::vector<std::string> lines_of(const fs::path &p)
{
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A disk that fills up during the report: with 4 KiB left the minidump and
// the report cannot be written; each is named with the reason, the
// minidump is removed, and the report of the run before is left as it was
// (the new one was written beside it). With room for the report but not
// for its copy, the report is whole and the cut copy is removed.
TEST_F(CrashEdges, FullDiskLeavesTheEarlierReportOrAWholeOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a private tmpfs needs root";
    ASSERT_EQ(access("/usr/bin/unshare", X_OK), 0) << "unshare (util-linux) is needed";
    fs::create_directories(dir / "disk");
    fs::create_directories(dir / "out");
    testutil::write_text(dir / "full_disk.py", kFullDisk);
    testutil::ProcResult r = testutil::run_process(
        {"/usr/bin/unshare", "--mount", "--propagation", "private", "python3", (dir / "full_disk.py").string(),
         (dir / "disk").string(), (dir / "out").string(), dir.path().string(), kGame,
         testutil::rom_path("lorom_nmicount").string(), std::to_string(kHang)},
        "", game_env({}));
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    const fs::path a = dir / "out" / "A", b = dir / "out" / "B", c = dir / "out" / "C";
    for (const fs::path &d : {a, b, c})
        EXPECT_EQ(testutil::read_text(d / "status"), std::to_string(128 + SIGABRT) + "\n") << d;

    // A: room to spare, a whole report with its copy and minidump.
    std::string err;
    EXPECT_EQ(python("import json, sys\nassert json.load(open(sys.argv[1]))['reason'] == 'signal'\n",
                     {(a / "last_run_report.json").string()}, &err),
              0)
        << err;

    // B: 4 KiB left.
    std::string log_b = testutil::read_text(b / "err.txt");
    EXPECT_EQ(lines_of(b / "names.txt"), std::vector<std::string>{"last_run_report.json"}) << log_b;
    EXPECT_TRUE(testutil::read_text(b / "last_run_report.json") == testutil::read_text(a / "last_run_report.json"))
        << "the earlier report is not as it was";
    EXPECT_TRUE(std::regex_search(
        log_b, std::regex(R"(\[post_mortem\] cannot write \./crash_minidump_\d{8}_\d{6}\.dmp: No space left on device\n)")))
        << log_b;
    EXPECT_NE(log_b.find("[post_mortem] cannot write last_run_report.json: No space left on device\n"), std::string::npos)
        << log_b;
    EXPECT_NE(log_b.find("[post_mortem] last_run_report.json keeps the report that was there before\n"),
              std::string::npos)
        << log_b;

    // C: room for the report, not for its copy.
    std::string log_c = testutil::read_text(c / "err.txt");
    EXPECT_EQ(lines_of(c / "names.txt"), std::vector<std::string>{"last_run_report.json"}) << log_c;
    EXPECT_EQ(python("import json, sys\nassert json.load(open(sys.argv[1]))['reason'] == 'signal'\n",
                     {(c / "last_run_report.json").string()}, &err),
              0)
        << err << log_c;
    EXPECT_TRUE(std::regex_search(
        log_c, std::regex(R"(\[post_mortem\] cannot write \./crash_report_\d{8}_\d{6}\.json: No space left on device\n)")))
        << log_c;
}

// The lowest descriptor number the process pid does not use.
int lowest_free_fd(pid_t pid)
{
    std::set<int> used;
    for (const auto &e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        used.insert(std::stoi(e.path().filename().string()));
    int k = 0;
    while (used.count(k))
        k++;
    return k;
}

// Limits reached when the crash comes (one run shows both): every
// descriptor taken (the limit lowered to the lowest free number, as in a
// process that opened files until EMFILE) and a file size limit below the
// minidump's size. The report is still whole (descriptors were reserved at
// start), with its copy and symbol names; the process is not ended by
// SIGXFSZ: the minidump is named with the reason and removed.
TEST_F(CrashEdges, ResourceLimitsAtTheCrash)
{
    pid_t pid = start();
    ASSERT_GT(pid, 0) << log();
    struct rlimit files, size;
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &files), 0);
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, nullptr, &size), 0);
    files.rlim_cur = rlim_t(lowest_free_fd(pid));
    size.rlim_cur = 32 * 1024;
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &files, nullptr), 0);
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &size, nullptr), 0);
    kill(pid, SIGABRT);
    int status = end_of_game(pid);
    std::string text = log();
    ASSERT_EQ(status, 128 + SIGABRT) << text;
    EXPECT_EQ(text.find("symbol names left out"), std::string::npos) << text;
    std::string err;
    EXPECT_EQ(python(R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
assert d['reason'] == 'signal', d['reason']
assert any(f['name'] == 'post_mortem' for f in d['threads'][0]['frames']), d['threads'][0]
)PY",
                     {(dir / "last_run_report.json").string()}, &err),
              0)
        << err << text;
    auto copies = names("crash_report_");
    ASSERT_EQ(copies.size(), 1u) << text;
    EXPECT_TRUE(testutil::read_text(dir / copies[0]) == testutil::read_text(dir / "last_run_report.json"));
    EXPECT_TRUE(names("crash_minidump_").empty()) << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\[post_mortem\] cannot write \./crash_minidump_\d{8}_\d{6}\.dmp: File too large\n)")))
        << text;
}

// The reader of the game's standard error is gone when it crashes (the
// game stopped while it goes, so that nothing else is written first): the
// crash lines meet a closed pipe, and the report is still written. The
// signal goes to the main thread: SDL's threads block SIGPIPE themselves.
TEST_F(CrashEdges, CrashLinesToAGoneReaderStillLeaveTheReport)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    pid_t pid = spawn_game(argv_for(game), dir.path(), fds[1], {});
    close(fds[1]);
    ASSERT_GT(pid, 0);
    std::string seen;
    bool started = testutil::wait_until(
        [&] {
            struct pollfd p = {fds[0], POLLIN, 0};
            if (poll(&p, 1, 0) == 1) {
                char buf[4096];
                ssize_t n = read(fds[0], buf, sizeof buf);
                if (n > 0)
                    seen.append(buf, size_t(n));
            }
            return seen.find("first frame simulated") != std::string::npos;
        },
        kHang);
    ASSERT_TRUE(started) << seen;
    kill(pid, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    close(fds[0]);
    syscall(SYS_tgkill, pid, pid, SIGABRT);
    kill(pid, SIGCONT);
    ASSERT_EQ(end_of_game(pid), 128 + SIGABRT) << seen;
    expect_whole_crash_files("signal");
}

// A fault inside the crash handler (where it starts its symbol helper) ends
// the process at once, with the status of the signal that started it.
TEST_F(CrashEdges, FaultInsideTheHandlerEndsWithTheFirstSignal)
{
    pid_t pid = start({std::string("LD_PRELOAD=") + ORVANE_CRASH_SEAMS_LIBRARY, "CRASH_SEAM=handler-fault"});
    ASSERT_GT(pid, 0) << log();
    kill(pid, SIGABRT);
    EXPECT_EQ(end_of_game(pid), 128 + SIGABRT) << log();
    EXPECT_EQ(testutil::count_of(log(), "*** CRASH (signal 6)"), 1u) << log();
}

// A thread crashes while the main thread writes the exit report (its
// script said quit): the exit path waits for the crash handler, which ends
// the process with the crash's status, its report, copy and minidump.
TEST_F(CrashEdges, CrashAfterExitBeganIsReportedAsACrash)
{
    testutil::write_text(dir / "s.txt", "wait 5\nquit\n");
    testutil::ProcResult r = testutil::run_process(
        argv_for(game, {"--script", (dir / "s.txt").string()}), "",
        game_env({std::string("LD_PRELOAD=") + ORVANE_CRASH_SEAMS_LIBRARY, "CRASH_SEAM=exit-crash"}), dir.path());
    ASSERT_EQ(r.exit_code, 128 + SIGSEGV) << r.err;
    EXPECT_NE(r.err.find("    access violation: write at 0x8\n"), std::string::npos) << r.err;
    testutil::write_text(log_path(), r.err);
    expect_whole_crash_files("seh");
    EXPECT_NE(frame_names().find("crash_seam_write_to_8"), std::string::npos) << frame_names();
}

// Another thread holds the loader's lock (inside dl_iterate_phdr) for good
// when the crash comes: the report needs no such lock and is written whole
// at once, that thread's stack with it.
TEST_F(CrashEdges, LoaderLockHeldByAnotherThread)
{
    fs::path fifo = dir / "go";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = start({std::string("LD_PRELOAD=") + ORVANE_CRASH_SEAMS_LIBRARY, "CRASH_SEAM=loader-lock",
                       "CRASH_SEAM_FIFO=" + fifo.string()});
    ASSERT_GT(pid, 0) << log();
    int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "!", 1), 1);
    close(fd);
    ASSERT_TRUE(testutil::wait_until([&] { return log().find("crash seam: loader lock held") != std::string::npos; },
                                     kHang))
        << log();
    kill(pid, SIGABRT);
    ASSERT_EQ(end_of_game(pid), 128 + SIGABRT) << log();
    expect_whole_crash_files("signal");
    EXPECT_NE(frame_names().find("crash_seam_hold_loader_lock"), std::string::npos) << frame_names();
}

// The library path the program's run-time search path names (its
// DT_RUNPATH), and a copy of the program whose search path leads nowhere,
// so that it finds those libraries only through LD_LIBRARY_PATH. Empty
// when the program has no search path.
std::string cut_run_path(const fs::path &program)
{
    std::vector<uint8_t> b = testutil::read_file(program);
    if (b.size() < sizeof(Elf64_Ehdr))
        return "";
    Elf64_Ehdr eh;
    std::memcpy(&eh, b.data(), sizeof eh);
    std::vector<Elf64_Phdr> ph(eh.e_phnum);
    for (size_t i = 0; i < ph.size(); i++)
        std::memcpy(&ph[i], b.data() + eh.e_phoff + i * sizeof(Elf64_Phdr), sizeof(Elf64_Phdr));
    auto file_offset = [&](uint64_t addr) -> uint64_t {
        for (const Elf64_Phdr &p : ph)
            if (p.p_type == PT_LOAD && addr >= p.p_vaddr && addr < p.p_vaddr + p.p_filesz)
                return addr - p.p_vaddr + p.p_offset;
        return 0;
    };
    uint64_t strtab = 0, runpath = UINT64_MAX;
    for (const Elf64_Phdr &p : ph) {
        if (p.p_type != PT_DYNAMIC)
            continue;
        for (uint64_t off = p.p_offset; off + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz; off += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, b.data() + off, sizeof d);
            if (d.d_tag == DT_STRTAB)
                strtab = file_offset(d.d_un.d_ptr);
            else if (d.d_tag == DT_RUNPATH || d.d_tag == DT_RPATH)
                runpath = d.d_un.d_val;
        }
    }
    if (!strtab || runpath == UINT64_MAX)
        return "";
    char *text = reinterpret_cast<char *>(b.data() + strtab + runpath);
    std::string path = text;
    for (size_t i = 1; i < path.size(); i++)
        text[i] = 'x';
    testutil::write_file(program, b.data(), b.size());
    return path;
}

// The symbol names of a crash report, from the helper the handler starts,
// for a program whose libraries come only through LD_LIBRARY_PATH (the
// helper gets that path):
// - the program file deleted, or replaced, while the game runs: its frames
//   keep "?" (the file at its name is not the one running), the libraries'
//   frames are named, and a note on standard error and in the report says
//   why;
// - a helper that cannot load (a FIFO among its libraries' folders) is
//   ended at its deadline: every frame keeps "?", and the note says that it
//   did not answer in time.
TEST_F(CrashEdges, SymbolNamesAndWhyTheyAreMissing)
{
    std::string run_path = cut_run_path(game);
    if (run_path.empty())
        GTEST_SKIP() << "the game build has no run-time search path to stand in for";
    fs::create_directories(dir / "slow");
    const std::string game_path = game.string();
    struct Case {
        const char *name;
        std::string library_path;
        std::function<void()> before_crash;
        std::string note;
    } cases[] = {
        {"program deleted", run_path, [&] { fs::remove(game); },
         "symbol names of " + game_path + " left out: the file was deleted after it was loaded"},
        {"program replaced", run_path,
         [&] {
             testutil::write_text(dir / "new_program", "not the program\n");
             fs::rename(dir / "new_program", game);
         },
         "symbol names of " + game_path + " left out: the file was replaced after it was loaded"},
        {"helper cannot load", (dir / "slow").string() + ":" + run_path,
         [&] { ASSERT_EQ(mkfifo((dir / "slow" / "libSDL3.so.0").c_str(), 0600), 0); },
         "symbol names left out: the symbol helper did not answer in time"},
    };
    const fs::path program = dir / "program_copy";
    fs::copy_file(game, program);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_crash_files();
        pid_t pid = start({"LD_LIBRARY_PATH=" + c.library_path}, argv_for(game));
        ASSERT_GT(pid, 0) << log();
        c.before_crash();
        kill(pid, SIGABRT);
        ASSERT_EQ(end_of_game(pid), 128 + SIGABRT) << log();
        std::string text = log();
        EXPECT_NE(text.find("[post_mortem] " + c.note + "\n"), std::string::npos) << text;
        std::string err;
        EXPECT_EQ(python(R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
note = sys.argv[2]
assert d.get('symbol_notes') == [note], d.get('symbol_notes')
game = [m for m in d['modules'] if m['path'].startswith(sys.argv[3])]
assert len(game) == 1, [m['path'] for m in d['modules']]
lo, hi = game[0]['base'], game[0]['base'] + game[0]['size']
frames = [f for t in d['threads'] for f in t['frames']]
own = [f for f in frames if lo <= f['pc'] < hi]
others = [f for f in frames if not lo <= f['pc'] < hi]
assert own and others
if note.startswith('symbol names of'):
    assert all(f['name'] == '?' and f['file'] == '?' for f in own), own
    assert any(f['name'] != '?' for f in others), others
else:
    assert all(f['name'] == '?' for f in frames), frames
)PY",
                         {(dir / "last_run_report.json").string(), c.note, game_path}, &err),
                  0)
            << err << text;
        EXPECT_EQ(names("crash_report_").size(), 1u) << text;
        // The next case runs the program as it was.
        fs::remove(game);
        fs::copy_file(program, game);
        fs::remove(dir / "slow" / "libSDL3.so.0");
    }
}

} // namespace
