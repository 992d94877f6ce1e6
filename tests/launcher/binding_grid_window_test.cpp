// The binding grid in a real launcher window on an X server of the test's
// own, the pointer moved and clicked with xdotool as a user does: a cell
// just clicked, with the pointer still resting on it, is drawn on the
// theme's accent colour while it waits for a key, not on the hover colour.
// Needs Xvfb, xdotool and xwininfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../host/host_test_util.h"
#include "../host/own_x_server.h"
#include "launcher/ui/theme.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Window 1100x880 on the controller page with the keyboard as player 1's
// source: the cell of the A button (its key X) is 160x32 around (451,413).
constexpr int kWindowWidth = 1100, kWindowHeight = 880;
constexpr int kCellX = 451, kCellY = 413;
// A box well inside that cell, clear of its border and rounded corners.
constexpr int kBoxHalfWidth = 60, kBoxHalfHeight = 9;

struct Rgb {
    int r, g, b;
};

Rgb rgb_of(const float c[4])
{
    return {int(std::lround(c[0] * 255.0f)), int(std::lround(c[1] * 255.0f)), int(std::lround(c[2] * 255.0f))};
}

// Pixels of the picture (RGB bytes) within 3 of the colour in each channel.
size_t pixels_near(const std::vector<uint8_t> &rgb, Rgb c)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += std::abs(rgb[i] - c.r) <= 3 && std::abs(rgb[i + 1] - c.g) <= 3 && std::abs(rgb[i + 2] - c.b) <= 3;
    return n;
}

class BindingGridWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "xwininfo"})
            if (!hosttest::have_program(tool))
                GTEST_SKIP() << "needs " << tool;
    }
    // The picture inside the box once it shows what `shown` looks for and
    // then stays the same for half a second: the launcher's frames on a busy
    // machine come at their own pace, so what the test waits for is the
    // picture itself (a hang guard bounds the wait).
    std::vector<uint8_t> settled(const hosttest::OwnXServer &x, const hosttest::WindowBox &box,
                                 const std::function<bool(const std::vector<uint8_t> &)> &shown)
    {
        std::vector<uint8_t> last = x.grab(box);
        int same = 0;
        testutil::wait_until(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                std::vector<uint8_t> now = x.grab(box);
                same = now == last && shown(now) ? same + 1 : 0;
                last = now;
                return same >= 5;
            },
            testutil::kProgramHangSeconds);
        return last;
    }
};

// The pointer on the cell first shows the hover colour; a click starts the
// capture and, with the pointer left where it was, the cell shows the
// accent colour and no hover colour. Before, the hover colour stayed.
TEST_F(BindingGridWindow, ACellJustClickedShowsTheAccentUnderThePointer)
{
    testutil::TempDir dir;
    // The screen is the usable area the launcher fits its window into.
    hosttest::OwnXServer x(dir.path(), 1920, 1080);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    fs::path game = hosttest::install_program(dir, "orvane_game");
    testutil::write_text(dir / "config.ini", "[Controller]\nSourceP1 = 1\n");
    const std::string app = "orvane_binding_grid";
    // The script opens the page and then waits (its end would close the
    // launcher); the test ends the launcher.
    std::vector<std::string> env = x.on_this_screen(
        hosttest::launcher_env("size:" + std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight) +
                                   ";wait:3;view:controller;wait:1000000",
                               hosttest::no_desktop_picker(dir)));
    env.push_back("SDL_APP_ID=" + app);
    long pid = testutil::start_process({game.string(), "--launcher", "--config", (dir / "config.ini").string(),
                                        testutil::rom_path("lorom_ppu_hdma").string()},
                                       env, dir.path(), dir / "game.out");
    std::string window;
    hosttest::WindowBox win;
    testutil::wait_until([&] {
        for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
            if (w.window_class.find(app) != std::string::npos)
                window = w.id;
        win = x.box_of(window);
        return (win.width == kWindowWidth && win.height == kWindowHeight) || !testutil::running(pid);
    }, testutil::kProgramHangSeconds);
    ASSERT_EQ(win.width, kWindowWidth) << testutil::read_text(dir / "game.out");
    ASSERT_EQ(win.height, kWindowHeight) << testutil::read_text(dir / "game.out");
    const hosttest::WindowBox box = {win.x + kCellX - kBoxHalfWidth, win.y + kCellY - kBoxHalfHeight,
                                     2 * kBoxHalfWidth, 2 * kBoxHalfHeight};
    const size_t area = size_t(box.width) * size_t(box.height);

    // The launcher the game opens for a cartridge draws in the default theme.
    const LauncherTheme theme = pvs_theme_default();
    const Rgb accent = rgb_of(theme.accent), hover = rgb_of(theme.control_hover);

    const std::string at_x = std::to_string(win.x + kCellX), at_y = std::to_string(win.y + kCellY);
    x.x_tool({"xdotool", "mousemove", "--sync", at_x, at_y});
    // The pointer on the cell, once the page is drawn: the hover colour.
    std::vector<uint8_t> hovered;
    testutil::wait_until(
        [&] {
            hovered = x.grab(box);
            return pixels_near(hovered, hover) * 3 > area || !testutil::running(pid);
        },
        testutil::kProgramHangSeconds);
    EXPECT_GT(pixels_near(hovered, hover) * 3, area) << testutil::read_text(dir / "game.out");
    EXPECT_EQ(pixels_near(hovered, accent), 0u);

    // The click's own frames (the button held, then let go) come before the
    // capture's: the cell is waited for on the accent colour, then read.
    x.x_tool({"xdotool", "click", "1"});
    const std::vector<uint8_t> capturing = settled(
        x, box, [&](const std::vector<uint8_t> &now) { return pixels_near(now, accent) * 3 > area; });
    EXPECT_GT(pixels_near(capturing, accent) * 3, area) << "the cell is not on the accent colour";
    EXPECT_EQ(pixels_near(capturing, hover), 0u) << "the cell shows the hover colour";

    if (testutil::running(pid))
        ::kill(pid_t(pid), SIGTERM);
    testutil::end_of_process(pid);
}

} // namespace
