// The launcher's window needs OpenGL 3.3. On a machine whose driver stops
// below it (Mesa told to stop at 2.1, on an X server of the test's own) the
// launcher says so in a message box, which needs no OpenGL, and the start
// goes on as after any launcher that did not open: a remembered ROM starts
// the game, no ROM ends the start with status 1. The box offers
// --no-launcher only once a ROM was played, and a SIGTERM while it shows
// ends the program as closing the launcher does.
// Needs Xvfb, xdotool (to press Return in the box), xwininfo and glxinfo.
// The box is drawn with the server's built-in fonts (own_x_server.h), so the
// stored picture holds on every machine.
#include <gtest/gtest.h>

#include <csignal>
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

struct BoxRun {
    std::string box;         // the message box's window, empty when none came
    hosttest::WindowBox at;  // where it lies
    std::vector<uint8_t> picture;
    int status = -1;
    std::string out;
};

// The message box on the server ("" when none shows).
std::string box_window(const hosttest::OwnXServer &x)
{
    for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
        if (w.window_class == "()")
            return w.id;
    return "";
}

// Starts the game build with no arguments (the default start) under env and
// waits for a message box; its pid goes to *pid.
BoxRun start_until_box(const hosttest::OwnXServer &x, const fs::path &dir, const fs::path &game,
                       const std::vector<std::string> &env, long *pid)
{
    BoxRun r;
    std::vector<std::string> all = {x.display_env(), "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=", "SDL_AUDIO_DRIVER=dummy",
                                    "ORVANE_NO_LAUNCHER=", "ORVANE_REWIND=0", "ORVANE_RUNAHEAD=",
                                    "ORVANE_RUN_FRAMES=10", "ORVANE_MSU1=", "SNES_MULTITAP=", "WRQ_SCRIPT=",
                                    "WRQ_SMOKE_FRAMES="};
    all.insert(all.end(), env.begin(), env.end());
    *pid = testutil::start_process({game.string()}, all, dir, dir / "game.out");
    testutil::wait_until([&] {
        r.box = box_window(x);
        return !r.box.empty() || !testutil::running(*pid);
    }, testutil::kProgramHangSeconds);
    if (!r.box.empty()) {
        r.at = x.box_of(r.box);
        r.picture = x.grab(r.at);
    }
    return r;
}

// The same, then closes the box with Return and waits for the end.
BoxRun start_and_close_box(const hosttest::OwnXServer &x, const fs::path &dir, const fs::path &game,
                           const std::vector<std::string> &env)
{
    long pid = -1;
    BoxRun r = start_until_box(x, dir, game, env, &pid);
    if (!r.box.empty())
        x.x_tool({"xdotool", "key", "--window", r.box, "Return"});
    r.status = testutil::end_of_process(pid, testutil::kProgramHangSeconds);
    r.out = testutil::read_text(dir / "game.out");
    return r;
}

TEST(LauncherGlBoxWindow, BelowOpenGl33TheLauncherSaysWhyAndTheStartGoesOn)
{
    for (const char *tool : {"Xvfb", "xdotool", "xwininfo", "glxinfo"})
        if (!hosttest::have_program(tool))
            GTEST_SKIP() << "needs " << tool;
    const char *const no_core_opengl = "MESA_GL_VERSION_OVERRIDE=2.1";
    testutil::TempDir dir;
    hosttest::OwnXServer x(dir.path(), 1024, 768);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    if (hosttest::glxinfo_core_version(x, {no_core_opengl}) != 0)
        GTEST_SKIP() << "this machine's OpenGL does not take " << no_core_opengl;
    fs::path game = hosttest::install_program(dir, "orvane_game");
    testutil::write_text(dir / "config.ini", "[Graphics]\nRenderer = auto\n");

    // A first start: no ROM remembered. The box says why and what still
    // runs; after it the start ends with status 1, as without a launcher.
    BoxRun first = start_and_close_box(x, dir.path(), game, {no_core_opengl});
    ASSERT_FALSE(first.box.empty()) << first.out;
    EXPECT_GE(first.at.x, 0);
    EXPECT_GE(first.at.y, 0);
    EXPECT_LE(first.at.x + first.at.width, x.width()) << "the box runs past the screen's right edge";
    EXPECT_LE(first.at.y + first.at.height, x.height());
    ASSERT_FALSE(first.picture.empty());
    EXPECT_TRUE(golden::matches_rgb("launcher_no_opengl_box", first.picture, first.at.width, first.at.height));
    EXPECT_EQ(first.status, 1) << first.out;
    EXPECT_TRUE(contains(first.out, "[launcher] SDL_GL_CreateContext failed: ")) << first.out;
    EXPECT_TRUE(contains(first.out, "No ROM selected - exiting.")) << first.out;

    // The game's ROM remembered from an earlier play: the same box, then
    // the game.
    testutil::write_text(dir / "rom.cfg", testutil::rom_path("lorom_ppu_hdma").string() + "\n");
    BoxRun remembered = start_and_close_box(x, dir.path(), game, {no_core_opengl});
    EXPECT_FALSE(remembered.box.empty()) << remembered.out;
    EXPECT_EQ(remembered.status, 0) << remembered.out;
    EXPECT_TRUE(contains(remembered.out, "first frame simulated")) << remembered.out;
    // Only now is there a ROM last played for --no-launcher to play, and
    // only now does the box say so (the two pictures differ in that line).
    ASSERT_FALSE(remembered.picture.empty());
    EXPECT_TRUE(golden::matches_rgb("launcher_no_opengl_box_rom_played", remembered.picture, remembered.at.width,
                                    remembered.at.height));
}

// A polite end asked while the box shows (SIGTERM, as `timeout` and a
// desktop's log-out send) ends the program and takes its box away, as
// closing the launcher would: the remembered ROM does not start.
TEST(LauncherGlBoxWindow, SigtermWhileTheBoxShowsEndsTheProgramAndItsBox)
{
    for (const char *tool : {"Xvfb", "xwininfo", "glxinfo"})
        if (!hosttest::have_program(tool))
            GTEST_SKIP() << "needs " << tool;
    const char *const no_core_opengl = "MESA_GL_VERSION_OVERRIDE=2.1";
    testutil::TempDir dir;
    hosttest::OwnXServer x(dir.path(), 1024, 768);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    if (hosttest::glxinfo_core_version(x, {no_core_opengl}) != 0)
        GTEST_SKIP() << "this machine's OpenGL does not take " << no_core_opengl;
    fs::path game = hosttest::install_program(dir, "orvane_game");
    testutil::write_text(dir / "config.ini", "[Graphics]\nRenderer = auto\n");
    testutil::write_text(dir / "rom.cfg", testutil::rom_path("lorom_ppu_hdma").string() + "\n");

    long pid = -1;
    BoxRun r = start_until_box(x, dir.path(), game, {no_core_opengl}, &pid);
    ASSERT_FALSE(r.box.empty()) << testutil::read_text(dir / "game.out");
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    const int status = testutil::end_of_process(pid);
    const std::string out = testutil::read_text(dir / "game.out");
    if (status == -1) {
        ::kill(pid_t(pid), SIGKILL);
        testutil::end_of_process(pid);
        FAIL() << "the program still runs after SIGTERM\n" << out;
    }
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(testutil::wait_until([&] { return box_window(x).empty(); })) << "the box stays on the screen";
    EXPECT_TRUE(contains(out, "[launcher] SDL_GL_CreateContext failed: ")) << out;
    EXPECT_FALSE(contains(out, "first frame simulated")) << out;
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), "[Graphics]\nRenderer = auto\n");
}

} // namespace
