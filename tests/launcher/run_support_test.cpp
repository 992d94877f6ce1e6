// The window size file, the string helpers and the relaunch path.
#include <gtest/gtest.h>

#include <string>

#include "launcher/run_entry.h"
#include "test_util.h"

namespace {

// The file name after the last separator is replaced, and both kinds of slash count. In
// "/a\\b/c.ini" the last one is "/", so the backslash stays in the folder part. A bare name gives
// a bare name.
TEST(WindowIni, PathSitsBesideTheSettingsFile)
{
    struct Case {
        const char *config;
        bool ok;
        const char *path;
    } cases[] = {
        {"config.ini", true, "launcher-window.ini"},
        {"/a/b/config.ini", true, "/a/b/launcher-window.ini"},
        {"C:\\games\\config.ini", true, "C:\\games\\launcher-window.ini"},
        {"/a\\b/c.ini", true, "/a\\b/launcher-window.ini"},
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case &c : cases) {
        // Left uninitialised on purpose of the check below: a refused path must still leave an
        // empty string in out.
        char out[1024];
        EXPECT_EQ(pvs_window_ini_path(c.config, out, sizeof out), c.ok) << (c.config ? c.config : "(null)");
        EXPECT_STREQ(out, c.path);
    }
}

TEST(WindowIni, AFolderTooLongForTheBufferMeansNoFile)
{
    // The resulting path is 1002 + 20 = 1022 characters and is accepted; one more "d" makes 1023
    // and is refused. out has room for 2048, so the refusal comes from a limit inside the function
    // and not from this buffer.
    std::string folder(1002, 'd');
    char out[2048];
    EXPECT_TRUE(pvs_window_ini_path((folder + "/config.ini").c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), folder + "/launcher-window.ini");
    folder += 'd';
    EXPECT_FALSE(pvs_window_ini_path((folder + "/config.ini").c_str(), out, sizeof out));
    EXPECT_STREQ(out, "");
    // Never past a small buffer either.
    char small[16];
    // "/a/launcher-window.ini" needs 22 characters and the terminator, more than the 16 here.
    EXPECT_FALSE(pvs_window_ini_path("/a/config.ini", small, sizeof small));
}

// Both sizes must be good or neither is taken. 200 and 16384 are the ends of the accepted range.
// Blanks, tabs and a carriage return may follow the number, but a blank before the key spoils the
// line. Of repeated keys the last counts, even when it is the bad one. A number too big for an int
// is refused, not wrapped.
TEST(WindowIni, ReadTakesOnlyStrictValuesAndBothOfThem)
{
    struct Case {
        const char *text;
        int w, h;
    } cases[] = {
        {"logical_width=900 \nlogical_height=700\n", 900, 700},
        {"logical_width=900\t\r\nlogical_height=700\r\n", 900, 700},
        {"logical_width=900x\nlogical_height=700\n", 1100, 880},
        {"logical_width=199\nlogical_height=700\n", 1100, 880},
        {"logical_width=16385\nlogical_height=700\n", 1100, 880},
        {"logical_width=200\nlogical_height=16384\n", 200, 16384},
        {"logical_width=900\n", 1100, 880},
        {"logical_width=\nlogical_height=700\n", 1100, 880},
        {"logical_width=x\nlogical_width=950\nlogical_height=700\n", 950, 700},
        {"logical_width=950\nlogical_width=bad\nlogical_height=700\n", 1100, 880},
        {"logical_width=99999999999999999999\nlogical_height=700\n", 1100, 880},
        {"# comment\n logical_width=900\nlogical_height=700\n", 1100, 880},
        {"", 1100, 880},
    };
    testutil::TempDir dir;
    for (const Case &c : cases) {
        testutil::write_text(dir / "launcher-window.ini", c.text);
        // Set anew for each case, since a refused file must leave the caller's values as they
        // were.
        int w = 1100, h = 880;
        pvs_window_ini_read((dir / "launcher-window.ini").c_str(), &w, &h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
    int w = 1100, h = 880;
    pvs_window_ini_read((dir / "missing.ini").c_str(), &w, &h);
    EXPECT_EQ(w, 1100);
    EXPECT_EQ(h, 880);
}

TEST(WindowIni, WriteOnlyWithinTheRange)
{
    testutil::TempDir dir;
    std::string path = (dir / "launcher-window.ini").string();
    EXPECT_TRUE(pvs_window_ini_write(path.c_str(), 900, 700));
    EXPECT_EQ(testutil::read_text(path),
              "# Launcher dimensions in logical UI units.\nlogical_width=900\nlogical_height=700\n");
    // One value too small, one too large and both zero. A refused write must leave the earlier
    // file byte for byte, not cut it to nothing first.
    for (auto wh : {std::pair{199, 700}, std::pair{900, 16385}, std::pair{0, 0}}) {
        EXPECT_FALSE(pvs_window_ini_write(path.c_str(), wh.first, wh.second));
        EXPECT_EQ(testutil::read_text(path),
                  "# Launcher dimensions in logical UI units.\nlogical_width=900\nlogical_height=700\n");
    }
    EXPECT_FALSE(pvs_window_ini_write((dir / "no/such/folder.ini").c_str(), 900, 700));
}

TEST(LauncherStrings, TrimAndCaseBlindEquality)
{
    // All six kinds of white space go from the ends, while the two blanks inside the text stay.
    char a[] = " \t\r\n\v\fword  x \r\n\t";
    EXPECT_STREQ(pvs_trim(a), "word  x");
    char b[] = "   ";
    EXPECT_STREQ(pvs_trim(b), "");
    char c[] = "";
    EXPECT_STREQ(pvs_trim(c), "");
    EXPECT_EQ(pvs_str_ieq("Super Nintendo", "SUPER NINTENDO"), 1);
    EXPECT_EQ(pvs_str_ieq("abc", "abd"), 0);
    // A text that is merely the start of the other is not equal to it.
    EXPECT_EQ(pvs_str_ieq("abc", "ab"), 0);
    // These are the UTF-8 bytes of a small and a capital e with an acute accent: case is ignored
    // for ASCII letters but not here.
    EXPECT_EQ(pvs_str_ieq("\xC3\xA9", "\xC3\x89"), 0);
}

TEST(RelaunchPath, NothingKeptBeforeARebuildRun)
{
    // A usable buffer, a null one and one of size zero must all give 0 while no path has been
    // kept.
    char buf[64] = "x";
    EXPECT_EQ(pvs_relaunch_path(buf, sizeof buf), 0);
    EXPECT_EQ(pvs_relaunch_path(nullptr, 64), 0);
    EXPECT_EQ(pvs_relaunch_path(buf, 0), 0);
}

} // namespace
