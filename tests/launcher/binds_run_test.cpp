// Rebinding through the real launcher window, driven by its test script:
// the files the game reads change exactly as expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class BindsRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    testutil::TempDir elsewhere;
    fs::path setup = hosttest::install_program(dir, "orvane");

    // The setup build with its launcher forced open, started from another
    // working folder than the executable's.
    ProcResult run(const std::string &script)
    {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "ORVANE_NO_LAUNCHER=", "WRQ_SMOKE_FRAMES=",
                                        "WRQ_BOOT_TIMING=", "WRQ_FORCE_SCALE=", "WRQ_NAV_ALWAYS=",
                                        "WRQ_SCRIPT=" + script};
        return testutil::run_process({setup.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
                                     env, elsewhere.path());
    }
};

TEST_F(BindsRun, ScriptedCapturesWriteKeybindsAndConfig)
{
    testutil::write_text(dir / "keybinds.ini", "[player3]\na = K\n");
    ProcResult r = run("view:controller;capbtn:4;key:Z;wait:1;cappad:6;padbutton:0;wait:1;caphk:2;key:P;wait:1;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string kb = testutil::read_text(dir / "keybinds.ini");
    EXPECT_NE(kb.find("[player1]\na       = Z\nb       = Z\n"), std::string::npos) << kb;
    EXPECT_NE(kb.find("\n\n[player3]\na = K\n"), std::string::npos) << kb;
    EXPECT_FALSE(fs::exists(elsewhere / "keybinds.ini"));
    std::string config = testutil::read_text(dir / "config.ini");
    EXPECT_NE(config.find("\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, A, X, Lb, Rb\n"),
              std::string::npos)
        << config;
    EXPECT_NE(config.find("\nPause = P\n"), std::string::npos) << config;
    EXPECT_EQ(config.find("Pause = Shift+P"), std::string::npos) << config;
}

} // namespace
