// One generation per project at a time, through two real setup builds on
// one project (each presses "Generate & rebuild" by itself) and stand-in
// generators that wait for the test: a second launcher that starts while
// the first one's generator works changes nothing, runs no generator and
// names the first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "codegen_fixture.h"
#include "test_util.h"

namespace {

using namespace codegentest;
namespace fs = std::filesystem;

class CodegenLock : public CodegenProbeFixture {};

// Launcher A presses Generate; its generator waits and then succeeds.
// Launcher B presses Generate while A's generator works; its generator
// would wait and then fail. B is refused at once and names A; A's output
// is in src/gen afterwards, every other file of the earlier generation
// with it entry for entry, and nothing is left beside it. Before, B put
// A's copy back, made its own, A's success removed B's copy, and B's
// failure then removed src/gen with all of its 23 files.
TEST_F(CodegenLock, ASecondLauncherChangesNothingWhileTheFirstGenerates)
{
    make_cmake_project(root, "orvane_game");
    // The 23 files of an earlier generation.
    fs::create_directories(gen);
    testutil::write_text(gen / "dispatch_v2.c", "/* earlier */\n");
    for (int i = 0; i < 22; i++)
        testutil::write_text(gen / ("bank" + std::to_string(i) + ".c"), "/* bank " + std::to_string(i) + " */\n");
    testutil::write_text(root / "mode-a", "hold-ok\n");
    testutil::write_text(root / "mode-b", "hold-fail\n");
    std::map<std::string, std::string> before = entries(gen);
    before.erase(".");
    before.erase("dispatch_v2.c");
    ASSERT_EQ(before.size(), 22u);

    const fs::path log_a = run_dir / "a.log";
    const long a = testutil::start_process(probe_argv(), window_env({"STANDIN_NAME=a"}), run_dir.path(), log_a);
    ASSERT_GT(a, 0);
    ASSERT_TRUE(testutil::wait_until([&] { return fs::exists(root / "started-a") || !testutil::running(a); },
                                     testutil::kProgramHangSeconds));
    ASSERT_TRUE(fs::exists(root / "started-a")) << testutil::read_text(log_a);

    // B from a folder of its own, as a second copy of the program.
    testutil::TempDir dir_b;
    const fs::path probe_b = hosttest::install_program(dir_b, "orvane_codegen_probe");
    const fs::path log_b = dir_b / "b.log";
    const long b = testutil::start_process(probe_argv(probe_b), window_env({"STANDIN_NAME=b"}), dir_b.path(), log_b);
    ASSERT_GT(b, 0);
    EXPECT_TRUE(testutil::wait_until([&] { return fs::exists(root / "started-b") || !testutil::running(b); },
                                     testutil::kProgramHangSeconds));

    // A's generator goes on and succeeds, then B's, when it runs at all,
    // fails.
    testutil::write_text(root / "release-a", "");
    EXPECT_EQ(testutil::end_of_process(a, testutil::kProgramHangSeconds), 0);
    const std::string said_a = testutil::read_text(log_a);
    EXPECT_TRUE(wait_for_file(root / "launched")) << "A's rebuilt game was not started\n" << said_a;
    testutil::write_text(root / "release-b", "");
    EXPECT_EQ(testutil::end_of_process(b, testutil::kProgramHangSeconds), 0);
    const std::string said_b = testutil::read_text(log_b);

    const std::string refused = "Generation did not start, nothing was changed: another launcher (pid " +
                                std::to_string(a) + ") is generating src/gen right now.";
    EXPECT_EQ(job_failure(said_b), refused) << said_b;
    EXPECT_TRUE(contains(said_b, "orvane-codegen: " + refused + "\n")) << said_b;
    EXPECT_FALSE(fs::exists(root / "started-b")) << "B's generator ran\n" << said_b;
    EXPECT_EQ(job_failure(said_a), "") << said_a;

    ASSERT_TRUE(fs::is_directory(gen)) << said_a << said_b;
    EXPECT_EQ(testutil::read_text(gen / "dispatch_v2.c"), "/* generated */\n");
    std::map<std::string, std::string> after = entries(gen);
    after.erase(".");
    after.erase("dispatch_v2.c");
    EXPECT_EQ(tree_changes(before, after), "") << said_a << said_b;
    EXPECT_EQ(beside_output(), std::vector<fs::path>()) << said_a << said_b;
}

// Launcher A opens the lock file and stops there, before it locks it (a
// preload library holds its first lock call until the test lets it go).
// Meanwhile the file at the lock's name is replaced, and launcher B takes
// the lock on the new file and starts its generator. The file A opened is
// either removed (a new file renamed over the name, as an earlier holder's
// removal and a new launcher's creation would leave it) or kept under
// another name (a cleanup moved it aside). A's lock on it holds nobody out:
// A takes the file at the name again, finds B holding it and is refused,
// naming B; its generator never runs beside B's. Without the check that the
// file locked is the one at the name, A generated into B's folder (the file
// moved aside) or refused for a wrong reason.
TEST_F(CodegenLock, ALauncherWhoseLockFileWasReplacedBeforeItLockedTakesTheNewOne)
{
    make_cmake_project(root, "orvane_game");
    const fs::path lock_file = gen.string() + ".generate.lock";
    const fs::path fifo = run_dir / "lock-pause";
    const struct Case {
        const char *name;
        bool moved_aside;
    } cases[] = {{"a new file renamed over the name", false}, {"the file moved aside, a new one made", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *note : {"started-a", "started-b", "release-a", "release-b", "launched", "aside.lock"})
            fs::remove(root / note);
        fs::remove_all(root / "src");
        fs::remove(fifo);
        testutil::write_text(root / "mode-a", "hold-fail\n");
        testutil::write_text(root / "mode-b", "hold-ok\n");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

        const fs::path log_a = run_dir / "a.log";
        const long a = testutil::start_process(
            probe_argv(),
            window_env({"STANDIN_NAME=a", std::string("LD_PRELOAD=") + ORVANE_FLOCK_PAUSE_LIBRARY,
                        "FLOCK_PAUSE_FIFO=" + fifo.string()}),
            run_dir.path(), log_a);
        ASSERT_GT(a, 0);
        // A has opened the lock file and waits in its lock call once the
        // FIFO has a reader.
        int go = -1;
        testutil::wait_until([&] {
            go = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return go >= 0 || !testutil::running(a);
        }, testutil::kProgramHangSeconds);
        ASSERT_GE(go, 0) << "A never reached its lock\n" << testutil::read_text(log_a);
        struct stat opened {};
        ASSERT_EQ(stat(lock_file.c_str(), &opened), 0);

        if (c.moved_aside)
            fs::rename(lock_file, root / "aside.lock");
        const fs::path fresh = lock_file.string() + ".fresh";
        testutil::write_text(fresh, "");
        fs::rename(fresh, lock_file);
        struct stat now {};
        ASSERT_EQ(stat(lock_file.c_str(), &now), 0);
        ASSERT_NE(now.st_ino, opened.st_ino);

        testutil::TempDir dir_b;
        const fs::path probe_b = hosttest::install_program(dir_b, "orvane_codegen_probe");
        const fs::path log_b = dir_b / "b.log";
        const long b =
            testutil::start_process(probe_argv(probe_b), window_env({"STANDIN_NAME=b"}), dir_b.path(), log_b);
        ASSERT_GT(b, 0);
        testutil::wait_until([&] { return fs::exists(root / "started-b") || !testutil::running(b); },
                             testutil::kProgramHangSeconds);
        EXPECT_TRUE(fs::exists(root / "started-b")) << testutil::read_text(log_b);

        // A goes on while B's generator works: it either ends refused or
        // starts a generator of its own.
        EXPECT_EQ(write(go, "!", 1), 1);
        close(go);
        testutil::wait_until([&] { return fs::exists(root / "started-a") || !testutil::running(a); },
                             testutil::kProgramHangSeconds);
        const bool a_generated = fs::exists(root / "started-a");
        EXPECT_FALSE(a_generated) << "A's generator ran beside B's\n" << testutil::read_text(log_a);
        if (a_generated)
            testutil::write_text(root / "release-a", "");
        EXPECT_EQ(testutil::end_of_process(a, testutil::kProgramHangSeconds), 0);
        const std::string said_a = testutil::read_text(log_a);
        EXPECT_EQ(job_failure(said_a), "Generation did not start, nothing was changed: another launcher (pid " +
                                           std::to_string(b) + ") is generating src/gen right now.")
            << said_a;

        testutil::write_text(root / "release-b", "");
        EXPECT_EQ(testutil::end_of_process(b, testutil::kProgramHangSeconds), 0);
        const std::string said_b = testutil::read_text(log_b);
        EXPECT_EQ(job_failure(said_b), "") << said_b;
        EXPECT_EQ(testutil::read_text(gen / "dispatch_v2.c"), "/* generated */\n") << said_a << said_b;
        EXPECT_EQ(beside_output(), std::vector<fs::path>()) << said_a << said_b;
    }
}

// Whether the lock of the output can be taken now (by the test itself).
bool lock_free(const fs::path &lock_file)
{
    int fd = open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// Launcher A is killed while its generator works; the generator goes on.
// Launcher B presses Generate meanwhile and is refused, naming the ended
// launcher whose generator still works on the output: its generator never
// runs. Once A's generator is gone B generates as usual, and its failure
// leaves src/gen as it was before A started. Before, the lock went with A
// and B worked on the output under A's generator.
TEST_F(CodegenLock, AGeneratorThatOutlivesItsKilledLauncherKeepsTheLock)
{
    make_cmake_project(root, "orvane_game");
    fs::create_directories(gen);
    for (int i = 0; i < 23; i++)
        testutil::write_text(gen / ("bank" + std::to_string(i) + ".c"), "/* bank " + std::to_string(i) + " */\n");
    const std::map<std::string, std::string> before = entries(gen);
    testutil::write_text(root / "mode-a", "hold-ok\n");
    // B's generator, when it runs, says so and fails at once.
    testutil::write_text(root / "mode-b", "hold-fail\n");
    testutil::write_text(root / "release-b", "");

    const fs::path log_a = run_dir / "a.log";
    const long a = testutil::start_process(probe_argv(), window_env({"STANDIN_NAME=a"}), run_dir.path(), log_a);
    ASSERT_GT(a, 0);
    ASSERT_TRUE(testutil::wait_until([&] { return fs::exists(root / "started-a") || !testutil::running(a); },
                                     testutil::kProgramHangSeconds));
    ASSERT_TRUE(fs::exists(root / "started-a")) << testutil::read_text(log_a);
    ::kill(pid_t(a), SIGKILL);
    testutil::end_of_process(a);

    testutil::TempDir dir_b;
    const fs::path probe_b = hosttest::install_program(dir_b, "orvane_codegen_probe");
    auto run_b = [&] {
        return testutil::run_process(probe_argv(probe_b), "", window_env({"STANDIN_NAME=b"}), dir_b.path());
    };
    testutil::ProcResult refused = run_b();
    EXPECT_EQ(refused.exit_code, 0) << refused.err;
    const std::string text = "Generation did not start, nothing was changed: the generator started by launcher pid " +
                             std::to_string(a) + ", which has ended, is still working on src/gen.";
    EXPECT_EQ(job_failure(refused.err), text) << refused.err;
    EXPECT_FALSE(fs::exists(root / "started-b")) << "B's generator ran beside A's\n" << refused.err;

    // A's generator goes on, finds nobody reading what it says and ends.
    testutil::write_text(root / "release-a", "");
    ASSERT_TRUE(testutil::wait_until([&] { return lock_free(gen.string() + ".generate.lock"); }));
    testutil::ProcResult ran = run_b();
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_TRUE(fs::exists(root / "started-b")) << ran.err;
    // The page names the copy A's run left, put back first, then the failure.
    EXPECT_TRUE(contains(ran.err, "src/gen was put back from src/gen.before-generate, kept whole by a Generate that "
                                  "never ended.\norvane generate failed (exit 2)."))
        << ran.err;
    EXPECT_EQ(tree_changes(before, entries(gen)), "") << ran.err;
    EXPECT_EQ(beside_output(), std::vector<fs::path>()) << ran.err;
}

} // namespace

namespace {

// The test script's "quit" while the generator works ends the launcher as
// closing its window does: the generator is stopped and the program ends at
// once, where waiting for the job would wait out the generator's minute.
// The script quits once the generator has begun (its "started-" file).
TEST_F(CodegenLock, ScriptQuitDuringGenerationStopsTheGenerator)
{
    make_cmake_project(root, "orvane_game");
    testutil::write_text(root / "mode", "hold-ok\n");
    const fs::path started = root / "started-";
    testutil::ProcResult r = run_probe({}, {"WRQ_SCRIPT=waitfile:" + started.string() + ";quit"});
    const auto ended = fs::file_time_type::clock::now();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(started)) << "the generator never began\n" << r.err;
    // From the generator's start (its file's time) to the launcher's end:
    // far less than the generator's minute.
    const double took = std::chrono::duration<double>(ended - fs::last_write_time(started)).count();
    EXPECT_LT(took, testutil::kHangSeconds) << "the launcher waited for the generator\n" << r.err;
    EXPECT_FALSE(fs::exists(root / "src" / "gen" / "dispatch_v2.c")) << "the generator ran to its end\n" << r.err;
    const long pid = std::atol(testutil::read_text(started).c_str());
    EXPECT_TRUE(testutil::wait_until([&] { return !testutil::running(pid); })) << "the generator still runs";
    if (testutil::running(pid))
        kill(pid_t(pid), SIGKILL);
}

} // namespace
