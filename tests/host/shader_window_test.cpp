// Shader presets through the game build in a real window under X: a key
// bound to Screenshot writes the window with no preset, with the
// pass-through shader, with the inverting shader, and with the name an
// earlier build shipped the inverting one under. Each run is on an X server
// of its own, where no other test's window takes the keyboard focus (and
// no key of this test reaches another test's game). Needs Xvfb and xdotool.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <stb/stb_image.h>

#include "host_test_util.h"
#include "own_x_server.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string why; // what kept the run from a screenshot
};

// Runs the game with the given Shader setting, presses the Screenshot key
// once the window is up, and reads the picture back. The game is ended as
// soon as the run has what it needs, or cannot get it: on its own it would
// run its minute of frames.
Shot screenshot_with(const std::string &shader, const std::string &tag)
{
    Shot shot;
    testutil::TempDir dir;
    hosttest::OwnXServer x(dir.path(), 1280, 1024);
    if (!x.ok()) {
        shot.why = tag + ": no X server";
        return shot;
    }
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    hosttest::install_shaders(dir);
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n[Graphics]\nOutputMethod = OpenGL\nWindowScale = 2\n"
                                             "Shader = " + shader + "\n[KeyMap]\nScreenshot = p\n");
    std::string app = "orvane_shader_" + tag + "_" + std::to_string(::getpid());
    const fs::path output = dir / "game.txt";
    long pid = testutil::start_process(
        {game.string(), "--no-launcher", "--config", (dir / "config.ini").string(),
         testutil::rom_path("lorom_basic").string()},
        {x.display_env(), "SDL_APP_ID=" + app, "SDL_AUDIO_DRIVER=dummy", "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=",
         "ORVANE_REWIND=0", "ORVANE_RUNAHEAD=", "ORVANE_RUN_FRAMES=3600"},
        dir.path(), output);
    const std::string hang = std::to_string(int(testutil::kProgramHangSeconds));
    // xdotool's search ends with nothing when a window it looks at goes away
    // meanwhile (the game's renderer probe opens and closes one), so the
    // search goes on until the game's window is there or the game has ended.
    std::string wid;
    testutil::wait_until(
        [&] {
            ProcResult found =
                x.x_tool({"timeout", hang, "xdotool", "search", "--sync", "--onlyvisible", "--class", app});
            wid = found.out.substr(0, found.out.find('\n'));
            return !wid.empty() || !testutil::running(pid);
        },
        testutil::kProgramHangSeconds);
    if (!wid.empty()) {
        x.x_tool({"xdotool", "windowfocus", "--sync", wid});
        // A key pressed before the window takes input is lost: press until
        // a screenshot is there (they are at least half a second apart; a
        // busy X server may take its time).
        testutil::wait_until(
            [&] {
                x.x_tool({"xdotool", "key", "--window", wid, "p"});
                testutil::run_process({"sleep", "0.7"});
                return fs::exists(dir / "screenshots") || !testutil::running(pid);
            },
            testutil::kProgramHangSeconds);
    }
    if (testutil::running(pid))
        kill(pid_t(pid), SIGTERM);
    int status = testutil::end_of_process(pid);
    if (status == -1) {
        kill(pid_t(pid), SIGKILL);
        testutil::end_of_process(pid);
    }
    const std::string log = testutil::read_text(output);
    EXPECT_EQ(0, status) << log;
    // The game's own report of a shader it could not compile or link.
    EXPECT_EQ(hosttest::lines_starting(log, "Error "), "") << log;
    if (!fs::exists(dir / "screenshots")) {
        shot.why = tag + (wid.empty() ? ": no window within " : ": no screenshot within ") + hang + " s\n" + log;
        return shot;
    }
    for (const auto &e : fs::directory_iterator(dir / "screenshots")) {
        if (!shot.rgb.empty())
            break;
        int n = 0;
        unsigned char *px = stbi_load(e.path().string().c_str(), &shot.w, &shot.h, &n, 3);
        if (px) {
            shot.rgb.assign(px, px + size_t(shot.w) * shot.h * 3);
            stbi_image_free(px);
        }
    }
    return shot;
}

TEST(ShaderWindow, PassThroughMatchesNoPresetAndInvertInvertsThePictureUnderEitherName)
{
    for (const char *tool : {"Xvfb", "xdotool"})
        if (!hosttest::have_program(tool))
            GTEST_SKIP() << "needs " << tool;
    const std::string shaders = std::string(ORVANE_SOURCE_DIR) + "/assets/shaders/";
    Shot plain = screenshot_with("", "plain");
    Shot pass = screenshot_with(shaders + "passthrough.glsl", "pass");
    Shot inverted = screenshot_with(shaders + "invert.glsl", "invert");
    // What an earlier launcher stored for its one-pass "Invert" preset, a
    // file the build no longer ships.
    Shot inverted_before = screenshot_with("assets/shaders/invert.glslp", "invert_before");
    // Every run must give its screenshot: the waits for the window and for
    // the picture are bounded near a hang, not near a busy machine's time.
    for (const Shot *shot : {&plain, &pass, &inverted, &inverted_before})
        ASSERT_FALSE(shot->rgb.empty()) << "no screenshot from one of the runs (" << shot->why << ")";
    ASSERT_EQ(pass.rgb.size(), plain.rgb.size());
    size_t same = 0;
    for (size_t i = 0; i < plain.rgb.size(); i++)
        same += pass.rgb[i] == plain.rgb[i];
    EXPECT_EQ(same, plain.rgb.size()) << "the pass-through preset shows the picture as it is";
    // The central half of the window lies inside the picture.
    for (const Shot *shot : {&inverted, &inverted_before}) {
        ASSERT_EQ(shot->rgb.size(), plain.rgb.size());
        int differ = 0;
        for (int y = plain.h / 4; y < plain.h * 3 / 4; y++)
            for (int x = plain.w / 4; x < plain.w * 3 / 4; x++)
                for (int c = 0; c < 3; c++) {
                    size_t i = (size_t(y) * plain.w + x) * 3 + c;
                    differ += shot->rgb[i] != 255 - plain.rgb[i];
                }
        EXPECT_EQ(differ, 0) << (shot == &inverted ? "invert.glsl" : "assets/shaders/invert.glslp");
    }
}

} // namespace
