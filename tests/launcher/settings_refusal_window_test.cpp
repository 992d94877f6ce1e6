// The settings page in a real launcher window on an X server of the test's
// own: a change that cannot be saved is said on the page where it was made,
// and why; standard error reaches its file while the launcher is still open;
// a key that has no name (the spare key xdotool maps for a moment to type a
// key the keyboard does not have) does not end a hotkey capture. Needs
// Xvfb, xdotool and xwininfo.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "../host/own_x_server.h"
#include "golden_check.h"
#include "launcher/ui/theme.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace settings_refusal_window {

constexpr int kWidth = 1100, kHeight = 880;

bool has(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

bool tools_missing(std::string *which)
{
    for (const char *tool : {"Xvfb", "xdotool", "xwininfo"})
        if (!hosttest::have_program(tool)) {
            *which = tool;
            return true;
        }
    return false;
}

// The launcher's environment for a window on the X server x.
std::vector<std::string> window_env(const testutil::TempDir &dir, const hosttest::OwnXServer &x,
                                    const std::string &script, const std::string &app)
{
    std::vector<std::string> env = x.on_this_screen(hosttest::launcher_env(script, hosttest::no_desktop_picker(dir)));
    env.push_back("SDL_APP_ID=" + app);
    return env;
}

// The launcher's window once it has its size (or "" when the program
// ended first).
std::string window_of(const hosttest::OwnXServer &x, const std::string &app, long pid, hosttest::WindowBox *box)
{
    std::string window;
    testutil::wait_until([&] {
        for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
            if (w.window_class.find(app) != std::string::npos)
                window = w.id;
        *box = x.box_of(window);
        return (box->width == kWidth && box->height == kHeight) || !testutil::running(pid);
    });
    return box->width == kWidth && box->height == kHeight ? window : std::string();
}

void end_launcher(long pid)
{
    if (testutil::running(pid))
        ::kill(pid_t(pid), SIGTERM);
    testutil::end_of_process(pid);
}

// Gives p and everything in it to nobody (links not followed).
void hand_to_nobody(const fs::path &p)
{
    ASSERT_EQ(lchown(p.c_str(), 65534, 65534), 0) << p;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(p))
        ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
}

// config.local.ini that the user running the launcher may not read (root's,
// mode 600, with the launcher run as nobody; mode 000 when the tests do not
// run as root): the volume "-" and a hotkey capture on the settings page
// change neither file, and the page says so where they were made, naming
// the file and why (pictured); the refused capture's line is on standard
// error while the launcher is still open. Before, the page still said that
// changes are saved, and the line reached the file only when the program
// ended.
TEST(SettingsRefusalWindow, TheSettingsPageSaysWhyItsChangesAreNotSaved)
{
    std::string missing;
    if (tools_missing(&missing))
        GTEST_SKIP() << "needs " << missing;
    std::vector<std::string> user;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "the tests run as root and /usr/bin/setpriv, needed to run as another user, is missing";
        user = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    testutil::TempDir dir, elsewhere;
    hosttest::OwnXServer x(dir.path(), 1920, 1080);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    fs::path game = hosttest::install_program(dir, "orvane_game");
    const std::string config = "[Sound]\nVolume = 80\n\n[KeyMap]\nReset = Ctrl+R\n";
    const std::string local = "[Graphics]\nFullscreen = 0\n";
    testutil::write_text(dir / "config.ini", config);
    testutil::write_text(elsewhere / "config.local.ini", local);
    const fs::path shot = dir / "shots" / "refused.png";
    fs::create_directories(shot.parent_path());
    if (!user.empty()) {
        hand_to_nobody(dir.path());
        hand_to_nobody(elsewhere.path());
        ASSERT_EQ(lchown((elsewhere / "config.local.ini").c_str(), 0, 0), 0);
        fs::permissions(elsewhere / "config.local.ini", fs::perms(0600));
    } else {
        fs::permissions(elsewhere / "config.local.ini", fs::perms(0));
    }
    const std::string app = "orvane_settings_refusal";
    // The script ends waiting: the launcher stays open while the test reads
    // its standard error.
    std::vector<std::string> env = window_env(
        dir, x,
        "size:" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
            ";wait:10;view:settings;wait:10;press:-;wait:2;caphk:1;key:T;wait:10;shot:" + shot.string() +
            ";wait:1000000",
        app);
    std::vector<std::string> argv = user;
    for (const std::string &a : {game.string(), std::string("--launcher"), std::string("--config"),
                                 (dir / "config.ini").string()})
        argv.push_back(a);
    const fs::path out = dir / "game.out";
    long pid = testutil::start_process(argv, env, elsewhere.path(), out);
    hosttest::WindowBox box;
    ASSERT_FALSE(window_of(x, app, pid, &box).empty()) << testutil::read_text(out);
    const fs::path clipped = fs::path(shot.string() + ".clipped.txt");
    testutil::wait_until([&] { return fs::exists(clipped) || !testutil::running(pid); });
    ASSERT_TRUE(fs::exists(clipped)) << testutil::read_text(out);
    const std::string refused = "[Binds] config.local.ini cannot be read (Permission denied); neither settings file "
                                "is changed";
    bool said = testutil::wait_until([&] { return has(testutil::read_text(out), refused) || !testutil::running(pid); });
    EXPECT_TRUE(said && testutil::running(pid)) << "the line is not there while the launcher runs\n"
                                                << testutil::read_text(out);
    end_launcher(pid);
    EXPECT_EQ(testutil::read_text(clipped), "");
    EXPECT_EQ(uitest::check_golden_file(shot.string(), "settings_refused_unreadable_local"), "");
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), config);
}

// A hotkey capture on the settings page, started with a click: the key
// xdotool types for the euro sign, which the server's keyboard does not
// have, reaches the launcher with no name (key code 0) and changes
// nothing; the next key, T, is the hotkey. Before, the nameless key ended
// the capture and wrote "Reset = None".
TEST(SettingsRefusalWindow, AKeyWithoutANameLeavesAHotkeyCaptureRunning)
{
    std::string missing;
    if (tools_missing(&missing))
        GTEST_SKIP() << "needs " << missing;
    testutil::TempDir dir;
    hosttest::OwnXServer x(dir.path(), 1920, 1080);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    fs::path game = hosttest::install_program(dir, "orvane_game");
    const std::string config = "[KeyMap]\nReset = Ctrl+R\n";
    testutil::write_text(dir / "config.ini", config);
    const std::string app = "orvane_nameless_key";
    std::vector<std::string> env = window_env(
        dir, x,
        "size:" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ";wait:3;view:settings;wait:1000000",
        app);
    long pid = testutil::start_process({game.string(), "--launcher", "--config", (dir / "config.ini").string()}, env,
                                       dir.path(), dir / "game.out");
    hosttest::WindowBox win;
    const std::string window = window_of(x, app, pid, &win);
    ASSERT_FALSE(window.empty()) << testutil::read_text(dir / "game.out");
    // Reset's button in the hotkey grid of a 1100 x 880 settings page (130
    // wide, from x 512), and a box inside it left of its text.
    const int button_x = 577, button_y = 661;
    const hosttest::WindowBox inside = {win.x + 519, win.y + button_y - 8, 20, 16};
    const LauncherTheme theme = pvs_theme_default();
    // The share of the box's pixels within 3 of a theme colour in each channel.
    auto share_of = [&](const float c[4]) {
        const std::vector<uint8_t> rgb = x.grab(inside);
        size_t n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            bool near = true;
            for (int k = 0; k < 3; k++)
                near = near && std::abs(rgb[i + size_t(k)] - int(std::lround(c[k] * 255.0f))) <= 3;
            n += near;
        }
        return rgb.empty() ? 0.0 : double(n) / double(rgb.size() / 3);
    };
    x.x_tool({"xdotool", "windowfocus", "--sync", window});
    x.x_tool({"xdotool", "mousemove", "--sync", std::to_string(win.x + button_x), std::to_string(win.y + button_y)});
    // The page is drawn once the button under the pointer shows the hover
    // colour; a click then starts the capture, and the button turns to the
    // accent colour.
    bool hovered = testutil::wait_until([&] { return share_of(theme.control_hover) > 0.5 || !testutil::running(pid); });
    ASSERT_TRUE(hovered && testutil::running(pid)) << testutil::read_text(dir / "game.out");
    x.x_tool({"xdotool", "click", "1"});
    bool capturing = testutil::wait_until([&] { return share_of(theme.accent) > 0.5 || !testutil::running(pid); });
    ASSERT_TRUE(capturing && testutil::running(pid)) << testutil::read_text(dir / "game.out");
    x.x_tool({"xdotool", "key", "--window", window, "EuroSign"});
    x.x_tool({"xdotool", "key", "--window", window, "t"});
    bool changed = testutil::wait_until(
        [&] { return testutil::read_text(dir / "config.ini") != config || !testutil::running(pid); });
    end_launcher(pid);
    ASSERT_TRUE(changed) << testutil::read_text(dir / "game.out");
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), "[KeyMap]\nReset = T\n");
}

} // namespace settings_refusal_window
