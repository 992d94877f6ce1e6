// The message box of a start that fails, on small screens of an X server of
// the test's own: the renderer error (the longest of them) shows whole.
// Needs Xvfb, xdotool (to press Return in the box), xwininfo and glxinfo.
// The box is drawn with the server's fonts: the server has only its built-in
// ones (own_x_server.h), so the stored picture holds on every machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "golden_image.h"
#include "host_test_util.h"
#include "own_x_server.h"
#include "sdl_renderer_probe.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// The game window's title, which the box carries too.
const char *const kTitle = "Quorvex";

// Mesa's OpenGL stops at 2.1 (no core profile), as on some virtual machines.
const char *const kNoCoreOpenGl = "MESA_GL_VERSION_OVERRIDE=2.1";

// No renderer that can start for the game's window (Auto, with SDL told to
// use a driver it does not have and Mesa told to stop at OpenGL 2.1, so
// that Auto has nothing to go on to) ends the start with the renderer error
// in a message box, here on a 1366 x 768 and a 1024 x 768 screen, with
// config.ini in a folder of a few levels (Games/Quorvex/config.ini). The
// text is wrapped: the box lies whole on the screen (on one line it was
// wider than a 1366-pixel screen and lost "The" and "ini." at its edges),
// and it is the stored picture at both sizes. Return closes it and the
// start ends with status 1; standard error has the text on one line.
TEST(ErrorBoxWindow, TheRendererErrorShowsWholeOnSmallScreens)
{
    for (const char *tool : {"Xvfb", "xdotool", "xwininfo", "glxinfo"})
        if (!hosttest::have_program(tool))
            GTEST_SKIP() << "needs " << tool;
    const struct {
        int width, height;
    } screens[] = {{1366, 768}, {1024, 768}};
    for (const auto &screen : screens) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        // The box names config.ini by its whole path, the test's folder in
        // it: the folder is made in /tmp whatever TMPDIR names, so that the
        // path has the length it has in the stored picture.
        testutil::ScopedEnv in_tmp("TMPDIR", "/tmp");
        testutil::TempDir dir;
        hosttest::OwnXServer x(dir.path(), screen.width, screen.height);
        ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
        if (hosttest::glxinfo_core_version(x, {kNoCoreOpenGl}) != 0)
            GTEST_SKIP() << "this machine's OpenGL does not take " << kNoCoreOpenGl;
        fs::path game = hosttest::install_program(dir, "orvane_game");
        fs::create_directories(dir / "Games/Quorvex");
        testutil::write_text(dir / "Games/Quorvex/config.ini", "[Graphics]\nRenderer = auto\nOutputMethod = SDL\n");
        long pid = testutil::start_process(
            {game.string(), "--no-launcher", "--config", "Games/Quorvex/config.ini",
             testutil::rom_path("lorom_ppu_hdma").string()},
            {x.display_env(), "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=", "SDL_AUDIO_DRIVER=dummy",
             "SDL_RENDER_DRIVER=none-such", kNoCoreOpenGl, "ORVANE_REWIND=0", "ORVANE_RUNAHEAD=",
             "ORVANE_RUN_FRAMES=10", "ORVANE_MSU1=", "SNES_MULTITAP="},
            dir.path(), dir / "game.out");
        // The box has the game's title and no window class (the game window
        // has its own).
        std::string box;
        testutil::wait_until([&] {
            for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
                if (w.name == kTitle && w.window_class == "()")
                    box = w.id;
            return !box.empty() || !testutil::running(pid);
        }, testutil::kProgramHangSeconds);
        ASSERT_FALSE(box.empty()) << testutil::read_text(dir / "game.out");
        const hosttest::WindowBox b = x.box_of(box);
        EXPECT_GE(b.x, 0);
        EXPECT_GE(b.y, 0);
        EXPECT_LE(b.x + b.width, screen.width) << "the box runs past the screen's right edge";
        EXPECT_LE(b.y + b.height, screen.height);
        std::vector<uint8_t> picture = x.grab(b);
        EXPECT_FALSE(picture.empty());
        if (!picture.empty()) {
            EXPECT_TRUE(golden::matches_rgb("error_box_renderer", picture, b.width, b.height));
        }
        x.x_tool({"xdotool", "key", "--window", box, "Return"});
        EXPECT_EQ(testutil::end_of_process(pid, testutil::kProgramHangSeconds), 1);
        const std::string out = testutil::read_text(dir / "game.out");
        EXPECT_TRUE(contains(out, "Error: The renderer Auto could not be started on this machine (")) << out;
        EXPECT_TRUE(contains(out, "). Choose another renderer on the launcher's settings page, or change [Graphics] "
                                  "Renderer (and OutputMethod) in " +
                                      (dir / "Games/Quorvex/config.ini").string() + ".\n"))
            << out;
    }
}

} // namespace
