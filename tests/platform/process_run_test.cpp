// Child processes from an argument vector with a working folder, standard
// output read as lines, waits with a time limit, the PATH search, and folder
// creation and removal kept inside a root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/posix/process.h"
#include "platform/posix/process_run.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

void collect(void *ctx, const char *line)
{
    static_cast<std::vector<std::string> *>(ctx)->emplace_back(line);
}

TEST(ProcessRun, RunsInTheFolderAndReadsLines)
{
    testutil::TempDir dir;
    const char *argv[] = {"/bin/sh", "-c", "pwd; printf 'two\\r\\nthree'; exit 3", nullptr};
    int fd = -1;
    long pid = plat_spawn_in(argv, dir.path().c_str(), 0, &fd);
    ASSERT_GT(pid, 0);
    std::vector<std::string> lines;
    EXPECT_EQ(plat_read_lines(fd, collect, &lines), 3);
    EXPECT_EQ(plat_wait_timeout(pid, -1), 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(fs::path(lines[0]), fs::canonical(dir.path()));
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "three");
}

TEST(ProcessRun, ArgumentsAreNeverAShellString)
{
    testutil::TempDir dir;
    std::string marker = (dir.path() / "made").string();
    std::string arg = "x; touch " + marker;
    const char *argv[] = {"/bin/echo", arg.c_str(), nullptr};
    EXPECT_EQ(plat_run_wait(argv, nullptr, -1), 0);
    EXPECT_FALSE(fs::exists(marker));
    const char *missing[] = {"/nonexistent/tool", nullptr};
    EXPECT_EQ(plat_run_wait(missing, nullptr, -1), -1);
    const char *bad_dir[] = {"/bin/true", nullptr};
    EXPECT_EQ(plat_run_wait(bad_dir, "/nonexistent/folder", -1), -1);
}

TEST(ProcessRun, TimeLimitStopsTheChildAndSignalsFail)
{
    const char *sleeper[] = {"/bin/sleep", "30", nullptr};
    EXPECT_EQ(plat_run_wait(sleeper, nullptr, 50), PLAT_WAIT_TIMED_OUT);
    // A child that ignores SIGTERM is killed, with the sleep it started.
    const char *stubborn[] = {"/bin/sh", "-c", "trap '' TERM; sleep 30", nullptr};
    EXPECT_EQ(plat_run_wait(stubborn, nullptr, 50), PLAT_WAIT_TIMED_OUT);
    const char *killed[] = {"/bin/sh", "-c", "kill -9 $$", nullptr};
    EXPECT_EQ(plat_run_wait(killed, nullptr, -1), 128 + 9);
}

int stop_after_ready(void *ctx)
{
    std::error_code ec;
    const fs::path &file = *static_cast<fs::path *>(ctx);
    if (!fs::exists(file, ec))
        return 0;
    std::string text = testutil::read_text(file);
    return !text.empty() && text.back() == '\n' ? 1 : 0;
}

// A stop ends the child at once; a child started in a group of its own is
// stopped with what it started (a shell's background sleep, one that
// ignores SIGTERM too), a plain child only by itself.
TEST(ProcessRun, StopEndsTheChildAndItsGroup)
{
    struct Case {
        const char *name;
        int flags;
        const char *script;
        bool grandchild_stopped;
    } cases[] = {
        {"group", PLAT_SPAWN_GROUP, "sleep 60 & echo $! > \"$0\"; wait", true},
        {"group, SIGTERM ignored", PLAT_SPAWN_GROUP, "trap '' TERM; sleep 60 & echo $! > \"$0\"; wait", true},
        {"plain child", 0, "sleep 60 & echo $! > \"$0\"; wait", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        fs::path pid_file = dir / "sleep.pid";
        std::string target = pid_file.string();
        const char *argv[] = {"/bin/sh", "-c", c.script, target.c_str(), nullptr};
        long pid = plat_spawn_in(argv, nullptr, c.flags, nullptr);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(plat_wait_or_stop(pid, 30000, stop_after_ready, &pid_file), PLAT_WAIT_STOPPED);
        long sleeper = std::stol(testutil::read_text(pid_file));
        ASSERT_GT(sleeper, 0);
        EXPECT_FALSE(testutil::running(pid));
        // The sleeper left alone sleeps a minute, one stopped with the group
        // ends at once: each wait is bounded far from both.
        auto sleeper_ended = [&] { return !testutil::running(sleeper); };
        if (c.grandchild_stopped)
            EXPECT_TRUE(testutil::wait_until(sleeper_ended));
        else
            EXPECT_FALSE(testutil::wait_until(sleeper_ended, 1.0));
        if (testutil::running(sleeper))
            kill(pid_t(sleeper), SIGKILL);
    }
}

TEST(ProcessRun, PathSearchFindsWholeExecutables)
{
    testutil::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    testutil::write_text(dir / "a" / "tool", "not executable");
    testutil::write_text(dir / "b" / "tool", "#!/bin/sh\n");
    chmod((dir / "b" / "tool").c_str(), 0755);
    fs::create_directories(dir / "a" / "dirtool");
    std::string path = (dir / "a").string() + ":" + (dir / "b").string();
    testutil::ScopedEnv env("PATH", path.c_str());
    char out[512];
    ASSERT_TRUE(plat_find_in_path("tool", out, sizeof out));
    EXPECT_EQ(std::string(out), (dir / "b" / "tool").string());
    EXPECT_FALSE(plat_find_in_path("dirtool", out, sizeof out));
    EXPECT_FALSE(plat_find_in_path("absent", out, sizeof out));
    EXPECT_FALSE(plat_find_in_path("tool", out, 4));
}

TEST(ProcessRun, FoldersAreMadeAndRemovedOnlyInsideTheRoot)
{
    testutil::TempDir dir;
    fs::path root = dir / "root";
    ASSERT_TRUE(plat_mkdirs((root / "x" / "y" / "z").c_str()));
    testutil::write_text(root / "x" / "y" / "file", "data");
    fs::create_directories(dir / "outside");
    testutil::write_text(dir / "outside" / "keep", "keep");
    fs::create_symlink(dir / "outside", root / "x" / "link");

    // Outside the root, the root itself and ".." forms are refused.
    EXPECT_FALSE(plat_remove_tree_within((dir / "outside").c_str(), root.c_str()));
    EXPECT_FALSE(plat_remove_tree_within(root.c_str(), root.c_str()));
    EXPECT_FALSE(plat_remove_tree_within((root / "x" / "..").c_str(), root.c_str()));
    EXPECT_FALSE(plat_remove_tree_within((root / ".." / "outside").c_str(), root.c_str()));
    // A link is removed as a link; what it points at stays.
    EXPECT_TRUE(plat_remove_tree_within((root / "x").c_str(), root.c_str()));
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep"));
    EXPECT_TRUE(fs::is_directory(root));
}

} // namespace
