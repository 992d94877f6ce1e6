// The test script: loading rules and stepping a model directly.
#include <gtest/gtest.h>

#include <string>

#include "launcher/launcher_input.h"
#include "test_util.h"

namespace {

// Loads scripts from text and steps them against a zeroed LauncherModel, checking the model's
// fields, the return values and what goes to stderr. The loaded script and its position live
// behind the pvs_script functions rather than in the fixture, so each load replaces the script
// before it, and TearDown unloads the last one to keep it out of the next test. The steppers share
// that position: a command one of them has run is gone for the others. The model keeps its values
// across loads within a test, so some expectations depend on earlier steps.
class ScriptTest : public ::testing::Test {
protected:
    void TearDown() override { pvs_script_load_text(nullptr); }
    LauncherModel model_{};
};

TEST_F(ScriptTest, KeepsSixtyFourCommandsAndDropsEmptyPieces)
{
    // Blank pieces must take no slot: with 70 waits mixed among them, wait:63 still lands at index
    // 63 and the last six waits are dropped.
    std::string text = ";;  ;";
    for (int i = 0; i < 70; i++)
        text += "wait:" + std::to_string(i) + ";;";
    testing::internal::CaptureStderr();
    pvs_script_load_text(text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] script: 64 commands\n");
    EXPECT_EQ(pvs_script_command_count(), 64);
    EXPECT_STREQ(pvs_script_command(0), "wait:0");
    EXPECT_STREQ(pvs_script_command(63), "wait:63");
    EXPECT_EQ(pvs_script_command(64), nullptr);
}

TEST_F(ScriptTest, LeadingBlanksGoAndTheTextIsCutAt2047)
{
    pvs_script_load_text("  \tview:settings ;quit");
    EXPECT_EQ(pvs_script_command_count(), 2);
    // Only blanks before a command go; the one before the semicolon stays part of it.
    EXPECT_STREQ(pvs_script_command(0), "view:settings ");
    // 5 + 2100 = 2105 characters, so the cut leaves "text:" and 2042 letters.
    std::string long_text = "text:" + std::string(2100, 'a');
    pvs_script_load_text(long_text.c_str());
    ASSERT_EQ(pvs_script_command_count(), 1);
    EXPECT_EQ(std::string(pvs_script_command(0)).size(), 2047u);
    testing::internal::CaptureStderr();
    // An empty text unloads the script and, unlike a real load, prints no count.
    pvs_script_load_text("");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(pvs_script_command_count(), 0);
}

TEST_F(ScriptTest, StepsAModelOneCommandPerFrame)
{
    pvs_script_load_text("view:settings;player:3;quit");
    EXPECT_FALSE(pvs_script_run_frame(nullptr, &model_));
    EXPECT_EQ(model_.page, 1);
    EXPECT_FALSE(pvs_script_run_frame(nullptr, &model_));
    EXPECT_EQ(model_.controller_page_player, 3);
    EXPECT_EQ(model_.action, 0);
    EXPECT_TRUE(pvs_script_run_frame(nullptr, &model_));
    EXPECT_EQ(model_.action, 2);
    // With an action set the script stands still.
    EXPECT_FALSE(pvs_script_run_frame(nullptr, &model_));
}

TEST_F(ScriptTest, PagesPlayersAndWaits)
{
    struct Case {
        const char *cmd;
        int page;
    } pages[] = {{"view:dashboard", 0}, {"view:settings", 1}, {"view:controller", 2}, {"view:netplay", 3},
                 {"view:assist_tools", 5}, {"view:credits", 6}, {"view:lobby", 7}, {"view:netplay_mode", 8},
                 {"view:nothing", 8}};
    // The order matters: an unknown view leaves the page alone, so "view:nothing" expects the 8
    // set by the case before it.
    for (const Case &c : pages) {
        pvs_script_load_text(c.cmd);
        pvs_script_step(nullptr, &model_);
        EXPECT_EQ(model_.page, c.page) << c.cmd;
    }
    model_.room_is_lan = 1;
    pvs_script_load_text("view:netplay");
    pvs_script_step(nullptr, &model_);
    EXPECT_EQ(model_.room_is_lan, 0);
    // Player numbers are held to 0 through 7, so 9 becomes 7 and -2 becomes 0.
    for (auto [cmd, player] : {std::pair{"player:9", 7}, std::pair{"player:-2", 0}, std::pair{"player:x", 0},
                               std::pair{"player:5", 5}}) {
        pvs_script_load_text(cmd);
        pvs_script_step(nullptr, &model_);
        EXPECT_EQ(model_.controller_page_player, player) << cmd;
    }
    // The call that runs wait:2 is followed by two idle calls; the fourth call changes the page
    // and the fifth reports the end.
    pvs_script_load_text("wait:2;view:credits");
    EXPECT_FALSE(pvs_script_step(nullptr, &model_)); // runs wait:2
    EXPECT_FALSE(pvs_script_step(nullptr, &model_));
    EXPECT_FALSE(pvs_script_step(nullptr, &model_));
    EXPECT_NE(model_.page, 6);
    EXPECT_FALSE(pvs_script_step(nullptr, &model_));
    EXPECT_EQ(model_.page, 6);
    EXPECT_TRUE(pvs_script_step(nullptr, &model_)); // every command ran
}

TEST_F(ScriptTest, WithoutAModelOnlyWindowCommandsRun)
{
    pvs_script_load_text("view:settings;quit");
    // A command that needs the model is held, not dropped, so run_frame still finds view:settings
    // afterwards.
    EXPECT_FALSE(pvs_script_run_without_model(nullptr));
    EXPECT_FALSE(pvs_script_run_without_model(nullptr));
    EXPECT_FALSE(pvs_script_run_frame(nullptr, &model_));
    EXPECT_EQ(model_.page, 1);
    EXPECT_TRUE(pvs_script_run_without_model(nullptr));
    EXPECT_EQ(model_.action, 0);
}

// The waits for another process's step hold the script frame after frame
// until their condition holds: "waitfile:" a file, "waitfor:" an enabled
// control drawn with the label (none is drawn here), "waitend" the
// launcher's end, which the frame loop brings by giving the model an action
// (or never). "waitfile:" and "waitend" also hold without a model.
TEST_F(ScriptTest, WaitsForAFileAControlOrTheEndHoldTheScript)
{
    testutil::TempDir dir;
    pvs_script_load_text(("waitfile:" + (dir / "ready").string() + ";view:settings;waitfor:Join;view:credits").c_str());
    for (int i = 0; i < 5; i++) {
        EXPECT_FALSE(pvs_script_step(nullptr, &model_));
        EXPECT_FALSE(pvs_script_run_without_model(nullptr));
    }
    EXPECT_EQ(model_.page, 0);
    testutil::write_text(dir / "ready", "");
    // Finding the file uses up this call; view:settings runs on the next one.
    EXPECT_FALSE(pvs_script_step(nullptr, &model_)); // the file is there
    EXPECT_FALSE(pvs_script_step(nullptr, &model_));
    EXPECT_EQ(model_.page, 1);
    for (int i = 0; i < 5; i++)
        EXPECT_FALSE(pvs_script_step(nullptr, &model_));
    EXPECT_EQ(model_.page, 1) << "held by waitfor:";

    pvs_script_load_text("waitend;quit");
    for (int i = 0; i < 5; i++) {
        EXPECT_FALSE(pvs_script_run_frame(nullptr, &model_));
        EXPECT_FALSE(pvs_script_run_without_model(nullptr));
    }
    // Had waitend let go, quit would have set the action to 2.
    EXPECT_EQ(model_.action, 0);
}

TEST_F(ScriptTest, UnknownCommandsAreReported)
{
    pvs_script_load_text("bogus");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pvs_script_step(nullptr, &model_));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown command: bogus\n");
    // The unknown command was used up when it was reported, so the script is now at its end.
    EXPECT_TRUE(pvs_script_step(nullptr, &model_));
}

} // namespace
