// The bottom bar's focus shortcut in a real launcher window on an X server
// of the test's own, keys pressed with xdotool as a user presses them, and
// through the test script: Backspace moves keyboard focus to PLAY, so
// Return then starts the game; and the bar's check boxes at a large display
// scale in a small window. Needs Xvfb, xdotool and xwininfo.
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
    std::vector<std::string> env = hosttest::launcher_env(script, hosttest::no_desktop_picker(dir));
    for (std::string &e : env)
        if (e == "SDL_VIDEODRIVER=offscreen")
            e = "SDL_VIDEODRIVER=";
        else if (e == "DISPLAY=")
            e = x.display_env();
    return env;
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
    hosttest::OwnXServer x(dir.path(), 1400, 1000);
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
    });
    ASSERT_FALSE(window.empty()) << testutil::read_text(dir / "game.out");
    ASSERT_FALSE(contains(testutil::read_text(dir / "game.out"), "rom loaded: "));
    x.x_tool({"xdotool", "windowfocus", "--sync", window});
    for (const char *key : {"Up", "Up", "BackSpace", "Return"})
        x.x_tool({"xdotool", "key", "--delay", "150", "--window", window, key});
    // The game runs its 30 frames and ends by itself; a launcher still open
    // is ended here.
    bool loaded = testutil::wait_until([&] { return contains(testutil::read_text(dir / "game.out"), "rom loaded: "); });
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

// A window of 1024 x 640 at the display scales 1, 1.5 and 2, in the game
// whose host adds "Check for updates on start" beside "Skip launcher on
// boot": no label on the dashboard, the controller page or the settings page
// runs past the window's edge or lies under another control. At 2 the two
// check boxes no longer fit left of PLAY and go one above the other; the
// lower one, clicked, turns the start-up check off in update.ini, and its
// help, wrapped to the window, shows whole (pictured). A window 800 high
// shows the controller's profile row: Rename goes on the next line rather
// than past the edge.
TEST(BottomBarWindow, NoLabelIsCutOrCoveredAtAnyScaleInASmallWindow)
{
    if (!hosttest::have_program("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    testutil::TempDir dir;
    hosttest::OwnXServer x(dir.path(), 1280, 1024);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    fs::path game = hosttest::install_program(dir, "orvane_game");
    const char *const shots[] = {"dashboard", "controller", "settings"};
    for (const char *scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        for (const char *shot : shots)
            fs::remove(dir / (std::string(shot) + ".png.clipped.txt"));
        std::string script = "size:1024x640;wait:5;shot:dashboard.png;view:controller;wait:5;shot:controller.png;"
                             "view:settings;wait:5;shot:settings.png;";
        bool large = std::string(scale) == "2";
        if (large)
            script += "view:dashboard;wait:5;click:300,575;wait:40;shot:help.png;size:1024x800;view:controller;wait:5;"
                      "shot:profile_row.png;";
        std::vector<std::string> env = window_env(dir, x, script + "quit");
        env.push_back(std::string("WRQ_FORCE_SCALE=") + scale);
        testutil::ProcResult r = testutil::run_process(
            {game.string(), "--launcher", "--config", (dir / "config.ini").string()}, "", env, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (const char *shot : shots) {
            const fs::path clipped = dir / (std::string(shot) + ".png.clipped.txt");
            ASSERT_TRUE(fs::exists(clipped)) << shot << "\n" << r.err;
            EXPECT_EQ(testutil::read_text(clipped), "") << shot;
        }
        if (!large)
            continue;
        EXPECT_EQ(testutil::read_text(dir / "profile_row.png.clipped.txt"), "");
        EXPECT_TRUE(contains(testutil::read_text(dir / "update.ini"), "CheckOnStart = 0"))
            << testutil::read_text(dir / "update.ini");
        EXPECT_EQ(uitest::check_golden_file((dir / "help.png").string(), "bottom_bar_scale2_update_help"), "");
    }
}

} // namespace
