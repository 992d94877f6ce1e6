// PauseDimmed in a real window on an X server of the test's own, on the
// OpenGL back end and on the SDL renderer: the picture stays, dimmed. Needs
// Xvfb, xdotool (to press the key) and xwininfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "own_x_server.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// The default PauseDimmed key (P) pauses the game and lays black of alpha
// 0x9F over the picture: each channel c of the window becomes
// c x (255 - 0x9F) / 255, the same picture at 96/255 of its brightness.
// The demo cartridge's picture stands still, so the window before the key
// is the picture that is dimmed. The mouse pointer is moved off the window
// first (the screen file holds it).
TEST(PauseDimWindow, PauseDimmedDimsThePictureOnEveryRenderer)
{
    for (const char *tool : {"Xvfb", "xdotool", "xwininfo"})
        if (!hosttest::have_program(tool))
            GTEST_SKIP() << "needs " << tool;
    for (const char *method : {"OpenGL", "SDL"}) {
        SCOPED_TRACE(method);
        testutil::TempDir dir;
        hosttest::OwnXServer x(dir.path(), 800, 600);
        ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
        fs::path game = hosttest::install_program(dir, "orvane_game");
        testutil::write_text(dir / "config.ini", std::string("[General]\nAutosave = 0\n[Graphics]\nOutputMethod = ") +
                                                     method + "\nWindowScale = 2\n");
        const std::string app = std::string("orvane_pause_dim_") + method;
        long pid = testutil::start_process(
            {game.string(), "--no-launcher", "--config", (dir / "config.ini").string(),
             testutil::rom_path("lorom_ppu_hdma").string()},
            {x.display_env(), "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=", "SDL_AUDIO_DRIVER=dummy", "SDL_APP_ID=" + app,
             "ORVANE_REWIND=0", "ORVANE_RUNAHEAD=", "ORVANE_MSU1=", "SNES_MULTITAP=", "ORVANE_RUN_FRAMES=36000"},
            dir.path(), dir / "game.out");
        // The game's window (the SDL renderer may make it anew for its
        // driver: looked up each time) and its picture once it is up and
        // stands still (two looks alike) with something brighter than the
        // dimmed picture can be.
        std::string window;
        hosttest::WindowBox box;
        std::vector<uint8_t> before, look;
        testutil::wait_until([&] {
            for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
                if (w.window_class.find(app) != std::string::npos)
                    window = w.id;
            x.x_tool({"xdotool", "mousemove", "0", "0"});
            box = x.box_of(window);
            look = x.grab(box);
            bool same = !look.empty() && look == before;
            before = look;
            return (same && *std::max_element(look.begin(), look.end()) > 100) || !testutil::running(pid);
        }, testutil::kProgramHangSeconds);
        ASSERT_FALSE(before.empty()) << testutil::read_text(dir / "game.out");
        ASSERT_GT(*std::max_element(before.begin(), before.end()), 100) << "no picture in the window";
        x.x_tool({"xdotool", "windowfocus", "--sync", window});
        x.x_tool({"xdotool", "key", "--window", window, "p"});
        // The dimmed picture once it is there and stands still.
        std::vector<uint8_t> after, last;
        testutil::wait_until([&] {
            look = x.grab(box);
            bool same = look != before && look == last;
            last = look;
            after = look;
            return same;
        }, testutil::kProgramHangSeconds);
        ASSERT_EQ(after.size(), before.size());
        size_t off = 0, first = after.size();
        for (size_t i = 0; i < after.size(); i++)
            if (std::abs(int(after[i]) - int(before[i]) * 96 / 255) > 2) {
                off++;
                first = std::min(first, i);
            }
        if (off) {
            ADD_FAILURE() << off << " channels are not the picture dimmed; the first, at byte " << first << ", was "
                          << int(before[first]) << " and became " << int(after[first]);
        }
        ::kill(pid_t(pid), SIGTERM);
        EXPECT_NE(testutil::end_of_process(pid), -1);
    }
}

} // namespace
