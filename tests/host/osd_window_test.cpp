// The volume indicator in a real window under X: two presses of Keypad -
// bring the volume to 90, then a key bound to Screenshot writes the window;
// its right edge shows the volume bar. The window is on an X server of the
// test's own: on a shared one, a window another test opens takes the
// keyboard focus (SDL focuses every window it shows when no window manager
// runs) and the keys go there. Needs Xvfb and xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "golden_image.h"
#include "host_test_util.h"
#include "own_x_server.h"
#include "test_util.h"

namespace fs = std::filesystem;
namespace {

TEST(OsdWindow, VolumeBarInTheScreenshot)
{
    for (const char *tool : {"Xvfb", "xdotool"})
        if (!hosttest::have_program(tool))
            GTEST_SKIP() << "needs " << tool;
    testutil::TempDir dir;
    hosttest::OwnXServer x(dir.path(), 1280, 1024);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n[Graphics]\nOutputMethod = OpenGL\nWindowScale = 3\n"
                                             "[Sound]\nVolume = 100\n[KeyMap]\nScreenshot = p\n");
    // The keys go out once the game presents frames, so its loop takes
    // them; before that the window may be shown while nothing reads its
    // events yet. The present log tells when.
    const fs::path presents = dir / "presents.csv";
    const std::string app = "orvane_osd_" + std::to_string(::getpid());
    long pid = testutil::start_process(
        {game.string(), "--no-launcher", "--config", (dir / "config.ini").string(),
         testutil::rom_path("lorom_basic").string()},
        {x.display_env(), "SDL_APP_ID=" + app, "SDL_AUDIO_DRIVER=dummy", "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=",
         "ORVANE_REWIND=0", "ORVANE_RUNAHEAD=", "ORVANE_SCREENSHOT_DIR=", "ORVANE_RUN_FRAMES=36000",
         "ORVANE_PRESENT_LOG=" + presents.string()},
        dir.path(), dir / "game.out");
    struct EndGame {
        long &pid;
        ~EndGame()
        {
            if (pid > 0 && testutil::running(pid))
                ::kill(pid_t(pid), SIGKILL);
            if (pid > 0)
                testutil::end_of_process(pid);
        }
    } end_game{pid};
    std::string wid;
    auto presented = [&] {
        std::error_code ec;
        if (!fs::exists(presents, ec))
            return std::ptrdiff_t(0);
        std::string text = testutil::read_text(presents);
        return std::count(text.begin(), text.end(), '\n');
    };
    testutil::wait_until([&] {
        for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
            if (w.window_class.find(app) != std::string::npos)
                wid = w.id;
        return (!wid.empty() && presented() > 30) || !testutil::running(pid);
    }, testutil::kProgramHangSeconds);
    ASSERT_FALSE(wid.empty()) << testutil::read_text(dir / "game.out");
    x.x_tool({"xdotool", "windowfocus", "--sync", wid});
    // One xdotool for all three keys: the bar shows for 1.5 s after the last
    // volume key, and starting another process on a loaded machine can take
    // longer than that.
    x.x_tool({"xdotool", "key", "--window", wid, "--delay", "150", "KP_Subtract", "KP_Subtract", "p"});
    testutil::wait_until([&] { return fs::exists(dir / "screenshots") || !testutil::running(pid); },
                         testutil::kProgramHangSeconds);
    ::kill(pid_t(pid), SIGTERM);
    const int status = testutil::end_of_process(pid);
    pid = -1;
    ASSERT_EQ(0, status) << testutil::read_text(dir / "game.out");
    EXPECT_NE(std::string::npos, testutil::read_text(dir / "config.ini").find("Volume = 90"))
        << testutil::read_text(dir / "game.out");
    std::string shot;
    for (const auto &e : fs::directory_iterator(dir / "screenshots"))
        shot = e.path().string();
    ASSERT_FALSE(shot.empty());
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(nullptr, px);
    // The right eighth of the window, whole height.
    int cw = w / 8;
    std::vector<uint8_t> crop(size_t(cw) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < cw; x++)
            for (int c = 0; c < 3; c++)
                crop[(size_t(y) * cw + x) * 3 + c] = px[(size_t(y) * w + (w - cw + x)) * 3 + c];
    stbi_image_free(px);
    EXPECT_TRUE(golden::matches_rgb("osd_window_volume_crop", crop, cw, h, 16, 0.01));
}

} // namespace
