// The bottom bar's focus shortcut in a real launcher window on an X server
// of the test's own, keys pressed with xdotool as a user presses them, and
// through the test script: Backspace moves keyboard focus to PLAY, so
// Return then starts the game. Needs Xvfb, xdotool and xwininfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "../host/own_x_server.h"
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

} // namespace
