// The launcher frame through the real programs: pictures of the pages and
// popups taken by the test script and compared with the stored ones, PLAY
// and QUIT GAME pressed with the mouse, and the skip-launcher switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "golden_check.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

class FrameRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path setup = hosttest::install_program(dir, "orvane");
    fs::path probe = hosttest::install_program(dir, "orvane_launcher_probe");

    std::vector<std::string> env(const std::string &script) const
    {
        return hosttest::launcher_env(script);
    }
    ProcResult run_setup(const std::string &script)
    {
        return testutil::run_process({setup.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
                                     env(script), dir.path());
    }
    ProcResult run_probe(const std::string &mode, const std::string &script)
    {
        return testutil::run_process({probe.string(), mode, "-", rom().string()}, "", env(script), dir.path());
    }
    fs::path rom()
    {
        fs::path p = dir / "game.sfc";
        if (!fs::exists(p))
            testutil::write_text(p, std::string(64 * 1024, '\x5a'));
        return p;
    }
    void expect_golden(const std::string &shot, const std::string &name)
    {
        EXPECT_EQ(uitest::check_golden_file((dir / shot).string(), name), "") << name;
    }
};

// Window 1100x880: PLAY spans x 866..1076 and y 795..841; QUIT GAME sits
// 12 left of it; the bar's first check box starts at x 24.
TEST_F(FrameRun, DashboardSettingsAndCreditsPictures)
{
    ProcResult r = run_setup("size:1100x880;wait:3;shot:dash2.png;size:800x880;wait:3;shot:dash1.png;"
                             "size:1100x880;view:settings;wait:3;shot:settings.png;view:credits;wait:2;"
                             "shot:credits.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The installed pictures and fonts are found: the flag sheet and the
    // colour emoji renderer, named as the launcher's rules know it.
    EXPECT_NE(r.err.find("[pvs] color emoji backend: directwrite; flags: bundled sheet\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no flag sheet"), std::string::npos) << r.err;
    expect_golden("dash2.png", "frame_dashboard_two_columns");
    expect_golden("dash1.png", "frame_dashboard_one_column");
    expect_golden("settings.png", "frame_settings");
    expect_golden("credits.png", "frame_credits");
}

TEST_F(FrameRun, SkipLauncherPopupPicture)
{
    ProcResult r = run_setup("size:1100x880;wait:3;click:40,818;wait:3;shot:skip.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_golden("skip.png", "frame_popup_skip_launcher");
}

TEST_F(FrameRun, PlayLaunchesTheChosenFile)
{
    ProcResult r = run_probe("run", "size:1100x880;wait:3;click:971,818;wait:3;shot:after.png");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "result=0 out=[" + rom().string() + "]")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "after.png")) << "the launcher ends in the frame of the press";
}

// The script presses controls by label wherever the layout puts them; a
// label nothing carries is reported and the script goes on.
TEST_F(FrameRun, ScriptPressesAControlByItsLabel)
{
    ProcResult r = run_probe("run", "size:900x760;wait:3;press:No such control;press:##play;wait:3;shot:after.png");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "result=0 out=[" + rom().string() + "]")) << r.out;
    EXPECT_TRUE(contains(r.err, "[dbg] press: nothing labelled No such control")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "after.png"));
}

TEST_F(FrameRun, QuitGameOverARunningGameEndsWithQuit)
{
    ProcResult r = run_probe("run-in-game", "size:1100x880;wait:3;shot:ingame.png;click:769,818;wait:3;"
                                            "shot:after.png");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "result=1 out=[]")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "after.png")) << "the launcher ends in the frame of the press";
    expect_golden("ingame.png", "frame_in_game");
}

TEST_F(FrameRun, SkipOnBootIsWrittenToConfig)
{
    ProcResult r = run_setup("quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The fresh file has no SkipLauncher line (off), and a close with
    // nothing changed adds none.
    std::string before = testutil::read_text(dir / "config.ini");
    ASSERT_FALSE(contains(before, "SkipLauncher")) << before;
    // Skip on Boot sits at the popup's lower right; Enter takes the focused
    // button, so the button is clicked at its place in the picture.
    r = run_setup("size:1100x880;wait:3;click:40,818;wait:3;click:508,492;wait:2;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string after = testutil::read_text(dir / "config.ini");
    // The new line ends [General]'s body.
    std::string expected = before;
    const std::string last = "DisableFrameDelay = 0\n";
    ASSERT_NE(expected.find(last), std::string::npos) << before;
    expected.insert(expected.find(last) + last.size(), "SkipLauncher = 1\n");
    EXPECT_EQ(after, expected);
}

} // namespace
