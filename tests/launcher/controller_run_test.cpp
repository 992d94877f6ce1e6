// The controller pages through the real launcher window with an SDL virtual
// gamepad, driven by the test script: choosing the pad on the dashboard,
// rebinding a cell with the pad, the saved controller profile's buttons and
// a keyboard cell; the files change as the game reads them. Also the disc
// console's dashboard with its save section.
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

// Window 1100x880: the player panel's source combo at (758,361), its
// entries 26 apart from "None" at 411, Configure at (608,415); on the
// controller page X's cell at (705,375), the profile buttons on y 207.
const char kChoosePad[] = "size:1100x880;wait:3;click:758,361;wait:3;click:535,463;wait:3;";
const char kChooseKeyboard[] = "size:1100x880;wait:3;click:758,361;wait:3;click:535,437;wait:3;";
const char kConfigure[] = "click:608,415;wait:3;";

class ControllerRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path probe = hosttest::install_program(dir, "orvane_controller_probe");
    fs::path config = dir / "config.ini";
    std::string guid;

    ProcResult run(const std::string &mode, const std::string &script)
    {
        std::vector<std::string> env = hosttest::launcher_env(script);
        std::vector<std::string> args = {probe.string(), mode};
        if (mode == "snes")
            args.push_back(config.string());
        ProcResult r = testutil::run_process(args, "", env, dir.path());
        size_t at = r.out.find("guid=");
        if (at != std::string::npos)
            guid = r.out.substr(at + 5, r.out.find('\n', at) - at - 5);
        return r;
    }
    std::string section(const std::string &name)
    {
        std::string text = testutil::read_text(config);
        size_t at = text.find("[" + name + "]\n");
        if (at == std::string::npos)
            return "";
        size_t end = text.find("\n[", at + 1);
        return text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    void expect_golden(const std::string &shot, const std::string &name)
    {
        EXPECT_EQ(uitest::check_golden_file((dir / shot).string(), name), "") << name;
    }
};

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

TEST_F(ControllerRun, VirtualPadRebindsAndKeepsItsProfile)
{
    testutil::write_text(config, "");
    ProcResult r = run("snes", std::string(kChoosePad) + "shot:dash.png;" + kConfigure +
                                   "click:705,375;wait:2;padbutton:0;wait:3;shot:page.png;click:418,207;wait:2;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_FALSE(guid.empty()) << r.out;
    expect_golden("dash.png", "controller_run_dashboard_pad");
    expect_golden("page.png", "controller_run_page_after_capture");
    // X's place in the row (9th) took the south button "A"; it was "Y". B's
    // place, which named "A" before, is unbound: the game binds a pad button
    // in one place only.
    EXPECT_TRUE(contains(section("GamepadMap"),
                         "\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, , A, X, Lb, Rb\n"))
        << section("GamepadMap");
    std::string profile = section("Controller." + guid);
    EXPECT_TRUE(contains(profile, "\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, , A, X, "
                                  "Lb, Rb\nDeadzone = 10\nName = Orvane Test Pad\n"))
        << profile;
    EXPECT_FALSE(contains(profile, "NameCustom")) << profile;

    r = run("snes", std::string(kChoosePad) + kConfigure +
                        "press:Rename;wait:3;press:##snes_rename_pad;wait:2;text: 2;wait:2;press:OK;wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    profile = section("Controller." + guid);
    EXPECT_TRUE(contains(profile, "\nName = Orvane Test Pad 2\nNameCustom = 1\n")) << profile;

    r = run("snes", std::string(kChoosePad) + kConfigure + "press:Delete Profile;wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    profile = section("Controller." + guid);
    EXPECT_TRUE(contains(profile, "\nControls = \nDeadzone = \nName = \nNameCustom = 0\n")) << profile;
}

TEST_F(ControllerRun, KeyboardCellWritesKeybinds)
{
    testutil::write_text(config, "");
    ProcResult r = run("snes", std::string(kChooseKeyboard) + kConfigure + "click:705,375;wait:2;key:Q;wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string kb = testutil::read_text(dir / "keybinds.ini");
    size_t p1 = kb.find("[player1]\n");
    ASSERT_NE(p1, std::string::npos) << kb;
    std::string player1 = kb.substr(p1, kb.find("\n[", p1 + 1) - p1);
    EXPECT_TRUE(contains(player1, "= Q\n")) << player1;
}

// The disc console's dashboard: game and controllers side by side, the
// save section across the foot.
TEST_F(ControllerRun, DiscConsoleDashboardWithSave)
{
    ProcResult r = run("psx", "size:1100x880;wait:3;shot:psx.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_golden("psx.png", "frame_dashboard_disc_save");
}

} // namespace
