// The bottom bar's focus shortcut in a real launcher window on an X server
// of the test's own, keys pressed with xdotool as a user presses them, and
// through the test script: Backspace moves keyboard focus to PLAY, so
// Return then starts the game; and the bar's check boxes beside QUIT GAME
// and RESUME in the smallest window. Needs Xvfb, xdotool and xwininfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "../host/own_x_server.h"
#include "golden_check.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// The launcher's environment for a window on the X server x.
std::vector<std::string> window_env(const testutil::TempDir &dir, const hosttest::OwnXServer &x,
                                    const std::string &script)
{
    return x.on_this_screen(hosttest::launcher_env(script, hosttest::no_desktop_picker(dir)));
}

// Up, Up puts focus on the section list; Backspace moves it to PLAY (no
// NETPLAY or QUIT GAME is drawn here), and Return presses PLAY: the game
// loads the cartridge. Before, Return opened the section that had focus.
TEST(BottomBarWindow, BackspaceMovesFocusToPlayAndReturnPressesIt)
{
    for (const char *tool : {"Xvfb", "xdotool", "xwininfo"})
        if (!hosttest::have_program(tool))
            GTEST_SKIP() << "needs " << tool;
    testutil::TempDir dir;
    // The screen the launcher is told it has (hosttest::launcher_env), so the
    // window it centres there lies on the screen and can be looked at.
    hosttest::OwnXServer x(dir.path(), 1920, 1080);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    fs::path game = hosttest::install_program(dir, "orvane_game");
    const std::string app = "orvane_focus_shortcut";
    std::vector<std::string> env = window_env(dir, x, "");
    for (const char *extra : {"ORVANE_RUN_FRAMES=30", "ORVANE_REWIND=0", "ORVANE_RUNAHEAD=", "ORVANE_MSU1="})
        env.push_back(extra);
    env.push_back("SDL_APP_ID=" + app);
    long pid = testutil::start_process({game.string(), "--launcher", "--config", (dir / "config.ini").string(),
                                        testutil::rom_path("lorom_ppu_hdma").string()},
                                       env, dir.path(), dir / "game.out");
    // The launcher's window once it shows its picture (the launcher draws
    // after it has taken the events of the frame before).
    std::string window;
    testutil::wait_until([&] {
        for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
            if (w.window_class.find(app) != std::string::npos)
                window = w.id;
        std::vector<uint8_t> look = x.grab(x.box_of(window));
        return (!look.empty() && *std::max_element(look.begin(), look.end()) > 100) || !testutil::running(pid);
    }, testutil::kProgramHangSeconds);
    ASSERT_FALSE(window.empty()) << testutil::read_text(dir / "game.out");
    ASSERT_FALSE(contains(testutil::read_text(dir / "game.out"), "rom loaded: "));
    x.x_tool({"xdotool", "windowfocus", "--sync", window});
    for (const char *key : {"Up", "Up", "BackSpace", "Return"})
        x.x_tool({"xdotool", "key", "--delay", "150", "--window", window, key});
    // The game runs its 30 frames and ends by itself; a launcher still open
    // is ended here.
    bool loaded = testutil::wait_until([&] { return contains(testutil::read_text(dir / "game.out"), "rom loaded: "); },
                                       testutil::kProgramHangSeconds);
    if (testutil::running(pid))
        ::kill(pid_t(pid), SIGTERM);
    testutil::end_of_process(pid);
    EXPECT_TRUE(loaded) << "Return did not press PLAY\n" << testutil::read_text(dir / "game.out");
}

// The same through the test script: Backspace, then Return, starts the game.
TEST(BottomBarWindow, ScriptBackspaceThenReturnStartsTheGame)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game");
    std::vector<std::string> env = hosttest::launcher_env("wait:40;key:backspace;wait:5;shot:focus.png;key:return;wait:60",
                                                          hosttest::no_desktop_picker(dir));
    for (const char *extra : {"ORVANE_RUN_FRAMES=30", "ORVANE_REWIND=0", "ORVANE_RUNAHEAD=", "ORVANE_MSU1="})
        env.push_back(extra);
    testutil::ProcResult r = testutil::run_process({game.string(), "--launcher", "--config",
                                                    (dir / "config.ini").string(),
                                                    testutil::rom_path("lorom_ppu_hdma").string()},
                                                   "", env, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "rom loaded: ")) << r.err;
}

// The in-game launcher of the game whose host adds "Check for updates on
// start" beside "Skip launcher on boot", at display scale 2 in the smallest
// window (800 x 600 logical units, 1600 x 1200 pixels; "size:1x1" leaves it
// there): with QUIT GAME beside RESUME the two check boxes no longer fit
// left of the buttons and go one above the other. No label of the
// dashboard, the controller page (its profile row in view) or the settings
// page runs past the window's edge or lies under another control; the
// lower box, pressed, turns the start-up check off in update.ini, and its
// help shows whole inside the window (pictured). The launcher before
// the game has room for both boxes side by side in its smallest window;
// its pages are checked there at every scale by SmallestWindow.
TEST(BottomBarWindow, NoLabelIsCutOrCoveredAtAnyScaleInASmallWindow)
{
    if (!hosttest::have_program("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    testutil::TempDir dir;
    hosttest::OwnXServer x(dir.path(), 1700, 1300);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    fs::path game = hosttest::install_program(dir, "orvane_game");
    // The game runs without the launcher before it; at its 10th frame the
    // in-game launcher opens and runs the script, whose "quit" ends the game.
    std::vector<std::string> env =
        window_env(dir, x,
                   "size:1x1;wait:5;shot:dashboard.png;view:controller;wait:5;shot:controller.png;"
                   "view:settings;wait:5;shot:settings.png;view:dashboard;wait:5;"
                   "press:Check for updates on start;wait:5;shot:help.png;quit");
    for (const char *extra : {"ORVANE_RUN_FRAMES=600", "ORVANE_REWIND=0", "ORVANE_RUNAHEAD=", "ORVANE_MSU1=",
                              "ORVANE_INGAME_LAUNCHER_SELFTEST=10", "WRQ_FORCE_USABLE_BOUNDS=1700x1300",
                              "WRQ_FORCE_SCALE=2"})
        env.push_back(extra);
    testutil::ProcResult r = testutil::run_process({game.string(), "--no-launcher", "--config",
                                                    (dir / "config.ini").string(),
                                                    testutil::rom_path("lorom_ppu_hdma").string()},
                                                   "", env, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(contains(r.err, "exit: player quit from the in-game launcher")) << r.err;
    EXPECT_FALSE(contains(r.err, "[dbg] press: nothing labelled")) << r.err;
    for (const char *shot : {"dashboard", "controller", "settings", "help"}) {
        const fs::path clipped = dir / (std::string(shot) + ".png.clipped.txt");
        ASSERT_TRUE(fs::exists(clipped)) << shot << "\n" << r.err;
        EXPECT_EQ(testutil::read_text(clipped), "") << shot;
    }
    EXPECT_EQ(uitest::check_golden_file((dir / "help.png").string(), "bottom_bar_scale2_update_help"), "");
    const std::string update = fs::exists(dir / "update.ini") ? testutil::read_text(dir / "update.ini") : "(no file)";
    EXPECT_TRUE(contains(update, "CheckOnStart = 0")) << update;
}

} // namespace
