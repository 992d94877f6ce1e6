// Paths around the executable, the working-directory anchor, the log path
// and child processes started from an argument vector.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/posix/exe_paths.h"
#include "platform/posix/process.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Checks the path helpers by giving them a made-up executable path and comparing the strings and
// return values; the anchor and probe tests use real temporary folders, and the spawn test starts
// real child processes. The module path override and the current directory belong to the whole
// process. The fixture therefore clears the override before each test, and afterwards clears it
// again and goes back to the saved directory. Tests that change neither stand outside the fixture.
class ExePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_cwd_ = fs::current_path();
        desktop_set_module_path_override(nullptr); // the real executable
    }
    void TearDown() override
    {
        desktop_set_module_path_override(nullptr);
        // The test's temporary folder, a local of its body, is already destroyed here, so the
        // current directory may be gone. old_cwd_ is absolute and still works.
        fs::current_path(old_cwd_);
    }
    fs::path old_cwd_;
};

TEST_F(ExePaths, ModulePathIsTheRunningExecutable)
{
    char buf[1024];
    ASSERT_TRUE(desktop_module_path(buf, sizeof buf));
    EXPECT_EQ(fs::path(buf), fs::canonical("/proc/self/exe"));
    // Three bytes cannot hold the path and its closing zero, so the call has to fail.
    EXPECT_FALSE(desktop_module_path(buf, 3));
}

TEST_F(ExePaths, DirectoryAndBaseNameTable)
{
    // The directory keeps its last separator, slash or backslash, and is "./" when the path has
    // none. The base name loses .exe in either case of letters, but a file called just ".exe"
    // keeps it, as nothing would be left.
    struct Case {
        const char *module;
        const char *dir;
        const char *base; // nullptr: base name fails
    } cases[] = {
        {"/opt/game/quorvex", "/opt/game/", "quorvex"},
        {"/opt/game/Quorvex.EXE", "/opt/game/", "Quorvex"},
        {"/opt/game/q.exe", "/opt/game/", "q"},
        {"/opt/game/.exe", "/opt/game/", ".exe"},
        {"C:\\games\\q.exe", "C:\\games\\", "q"},
        {"quorvex", "./", "quorvex"},
        {"/opt/game/", "/opt/game/", nullptr},
    };
    for (const Case &c : cases) {
        desktop_set_module_path_override(c.module);
        char dir[256], base[256];
        desktop_exe_dir(dir, sizeof dir);
        EXPECT_STREQ(dir, c.dir) << c.module;
        int ok = desktop_exe_base_name(base, sizeof base);
        if (c.base) {
            EXPECT_TRUE(ok) << c.module;
            EXPECT_STREQ(base, c.base) << c.module;
        } else {
            EXPECT_FALSE(ok) << c.module;
            EXPECT_STREQ(base, "") << c.module;
        }
    }
    desktop_set_module_path_override("/opt/game/quorvex");
    // "quorvex" needs 8 bytes with its zero. The old content shows that a failing call empties the
    // buffer and does not leave "xyz" or a cut name.
    char tiny[4] = "xyz";
    EXPECT_FALSE(desktop_exe_base_name(tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

TEST_F(ExePaths, ModuleNamesUpTo1023BytesCount)
{
    // 1 + 1017 + 5 = 1023 bytes, which with the closing zero makes 1024.
    std::string longest = "/" + std::string(1017, 'd') + "/game"; // 1023 bytes
    desktop_set_module_path_override(longest.c_str());
    char dir[2048];
    desktop_exe_dir(dir, sizeof dir);
    // Takes off the four letters of "game" and keeps the slash.
    EXPECT_EQ(std::string(dir), longest.substr(0, longest.size() - 4));
    std::string too_long = longest + "s";
    desktop_set_module_path_override(too_long.c_str());
    desktop_exe_dir(dir, sizeof dir);
    // At 1024 bytes the path is not cut; the directory falls back to the one used for a bare name.
    EXPECT_STREQ(dir, "./");
}

TEST_F(ExePaths, RelativePathBesideTheExecutable)
{
    char out[64];
    desktop_set_module_path_override("/opt/game/quorvex");
    ASSERT_TRUE(desktop_exe_relative_path("rom.cfg", out, sizeof out));
    EXPECT_STREQ(out, "/opt/game/rom.cfg");
    ASSERT_TRUE(desktop_exe_relative_path(".", out, sizeof out));
    EXPECT_STREQ(out, "/opt/game/.");
    // "/opt/game/rom.cfg" is 17 characters and needs 18 bytes.
    EXPECT_FALSE(desktop_exe_relative_path("rom.cfg", out, 12)); // cut to fit
    EXPECT_FALSE(desktop_exe_relative_path(nullptr, out, sizeof out));
    EXPECT_FALSE(desktop_exe_relative_path("rom.cfg", out, 0));
    // A relative module path is refused, with a folder in it or without: the result would change
    // with the current directory.
    desktop_set_module_path_override("quorvex");
    EXPECT_FALSE(desktop_exe_relative_path("rom.cfg", out, sizeof out));
    desktop_set_module_path_override("./bin/quorvex");
    EXPECT_FALSE(desktop_exe_relative_path("rom.cfg", out, sizeof out));
}

TEST_F(ExePaths, AbsolutePath)
{
    testutil::TempDir tmp;
    fs::current_path(tmp.path());
    char out[1024];
    ASSERT_TRUE(desktop_absolute_path("a/b.sfc", out, sizeof out));
    // Compared with current_path() and not with tmp.path(), which may lead through a link that the
    // system resolves.
    EXPECT_EQ(fs::path(out), fs::current_path() / "a/b.sfc");
    ASSERT_TRUE(desktop_absolute_path("/x/y", out, sizeof out));
    EXPECT_STREQ(out, "/x/y");
    EXPECT_FALSE(desktop_absolute_path("", out, sizeof out));
    EXPECT_FALSE(desktop_absolute_path("a", nullptr, 10));
    // "/x/y" is four characters plus the zero: 4 bytes fail and 5 just fit.
    EXPECT_FALSE(desktop_absolute_path("/x/y", out, 4));
    EXPECT_TRUE(desktop_absolute_path("/x/y", out, 5));
}

TEST_F(ExePaths, AnchorMovesToAWritableExecutableFolder)
{
    testutil::TempDir tmp;
    std::string module = (tmp.path() / "quorvex").string();
    desktop_set_module_path_override(module.c_str());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(desktop_anchor_to_exe_dir());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Launcher] Config/saves anchored to '" + tmp.path().string() + "/'.\n");
    EXPECT_EQ(fs::current_path(), tmp.path());
    EXPECT_FALSE(fs::exists(tmp / ".orvane_write_probe"));
}

// What a killed run or another user left at the old fixed probe name, a
// link or a plain file, neither decides the answer nor gets written.
TEST_F(ExePaths, AnchorIgnoresWhatIsLeftAtTheOldProbeName)
{
    for (bool link : {true, false}) {
        testutil::TempDir tmp, elsewhere;
        // The link points at a file that does not exist. Opening it for writing would create
        // "victim", so its absence below shows that the link was not followed.
        if (link)
            fs::create_symlink(elsewhere / "victim", tmp / ".orvane_write_probe");
        else
            testutil::write_text(tmp / ".orvane_write_probe", "left");
        std::string module = (tmp.path() / "quorvex").string();
        desktop_set_module_path_override(module.c_str());
        testing::internal::CaptureStderr();
        EXPECT_TRUE(desktop_anchor_to_exe_dir()) << "link " << link;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[Launcher] Config/saves anchored to '" + tmp.path().string() + "/'.\n");
        EXPECT_EQ(fs::current_path(), tmp.path());
        EXPECT_FALSE(fs::exists(elsewhere / "victim"));
        size_t files = 0;
        for (const auto &e : fs::directory_iterator(tmp.path())) {
            (void)e;
            files++;
        }
        EXPECT_EQ(files, 1u) << "only what was left there";
        if (link) {
            // fs::exists would follow the dangling link and say false, so the link itself is asked
            // about.
            EXPECT_TRUE(fs::is_symlink(tmp / ".orvane_write_probe"));
        } else {
            EXPECT_EQ(testutil::read_text(tmp / ".orvane_write_probe"), "left");
        }
        // Leaves the folder before tmp is destroyed at the end of this pass.
        fs::current_path(old_cwd_);
    }
}

TEST_F(ExePaths, AnchorDeclinesUnwritableAndRelativeFolders)
{
    // Nobody can create files in /proc/self, not even root, so the result does not depend on the
    // user who runs the test.
    desktop_set_module_path_override("/proc/self/quorvex");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(desktop_anchor_to_exe_dir());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Launcher] Executable directory '/proc/self/' is not writable; config and saves stay in the current "
              "directory.\n");
    // A relative module path is declined too, but without a message.
    desktop_set_module_path_override("quorvex");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(desktop_anchor_to_exe_dir());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LogPath, ReplacesTheLastExtension)
{
    // Only a dot after the last slash starts an extension: game.d/quorvex gets .log added, and
    // q.tar.gz loses just .gz.
    struct Case {
        const char *exe;
        const char *log;
    } cases[] = {
        {"/opt/game/quorvex", "/opt/game/quorvex.log"},
        {"/opt/game/quorvex.exe", "/opt/game/quorvex.log"},
        {"/opt/game.d/quorvex", "/opt/game.d/quorvex.log"},
        {"/opt/q.tar.gz", "/opt/q.tar.log"},
    };
    for (const Case &c : cases) {
        char out[300];
        ASSERT_TRUE(plat_log_path_for(c.exe, out, sizeof out)) << c.exe;
        EXPECT_STREQ(out, c.log);
    }
    char out[600];
    EXPECT_FALSE(plat_log_path_for("", out, sizeof out));
    // The output has room for 600 bytes, so it is the length of the input that makes this fail.
    EXPECT_FALSE(plat_log_path_for(std::string(256, 'a').c_str(), out, sizeof out));
}

TEST(Spawn, ArgumentsArriveVerbatimWithoutAShell)
{
    testutil::TempDir tmp;
    // The script gets this path as $2, because the word "sh" after the script fills $0. It creates
    // the file only if $1 arrived unchanged; a shell in between would have split it at the blank
    // and the semicolon.
    std::string marker = (tmp / "m").string();
    // Each argument reaches the child as one word; nothing is interpreted.
    const char *argv[] = {"/bin/sh", "-c", "[ \"$1\" = 'a b;c $(x)' ] && : > \"$2\"", "sh", "a b;c $(x)",
                          marker.c_str(), nullptr};
    long pid = plat_spawn(argv, 0);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(plat_wait(pid), 0);
    EXPECT_TRUE(fs::exists(marker));

    const char *exit7[] = {"/bin/sh", "-c", "exit 7", nullptr};
    EXPECT_EQ(plat_wait(plat_spawn(exit7, 0)), 7);
    const char *missing[] = {"/nonexistent/program", nullptr};
    // A program that cannot be started is reported by plat_spawn itself, not by an exit status
    // from plat_wait.
    EXPECT_EQ(plat_spawn(missing, 0), -1);
    const char *empty[] = {"", nullptr};
    EXPECT_EQ(plat_spawn(empty, 0), -1);
}

// The folder probe takes a name of its own each time and leaves nothing.
TEST(ProbeWritable, FolderProbeLeavesNothingAndIgnoresLeftovers)
{
    testutil::TempDir tmp;
    testutil::write_text(tmp / ".orvane_write_probe", "");
    // The folder has to work with and without a slash at its end.
    for (const std::string &folder : {tmp.path().string(), tmp.path().string() + "/"})
        EXPECT_TRUE(plat_probe_folder_writable(folder.c_str())) << folder;
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(tmp.path())) {
        (void)e;
        files++;
    }
    EXPECT_EQ(files, 1u);
    // Cleared first, so that ENOENT below must come from this call.
    errno = 0;
    EXPECT_FALSE(plat_probe_folder_writable((tmp / "missing").c_str()));
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
