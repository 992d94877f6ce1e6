// The game's renderer on an X server of the test's own: a machine whose
// OpenGL stops below 3.3 core (virtual machines, remote desktops; Mesa told
// MESA_GL_VERSION_OVERRIDE=2.1 is one) is not offered OpenGL and starts on a
// renderer that works, and Auto goes on to the next renderer when the one in
// effect does not start, and when nothing starts (or the renderer the user
// named does not) the error box names the user's choice. What this machine
// can run comes from the test's own probes (sdl_renderer_probe.h). Needs
// Xvfb and glxinfo (and xwininfo to find the game's window).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "own_x_server.h"
#include "sdl_renderer_probe.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using testutil::count_of;

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// Mesa's OpenGL stops at 2.1: no core profile at all.
const char *const kNoCoreOpenGl = "MESA_GL_VERSION_OVERRIDE=2.1";

// An X server for the game, and whether the tools the tests need are there.
struct XRun {
    testutil::TempDir dir;
    hosttest::OwnXServer x{dir.path(), 1280, 1024};
    fs::path game = hosttest::install_program(dir, "orvane_game");

    std::vector<std::string> env(const std::vector<std::string> &extra) const
    {
        std::vector<std::string> all = {x.display_env(),  "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=",
                                        "SDL_AUDIO_DRIVER=dummy", "SDL_RENDER_DRIVER=", "MESA_GL_VERSION_OVERRIDE=",
                                        "ORVANE_REWIND=0",  "ORVANE_RUNAHEAD=", "ORVANE_MSU1=",
                                        "SNES_MULTITAP=",   "ORVANE_NO_LAUNCHER="};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    // Runs the game to its end; a start that waits (an error box open on
    // the server) is ended after a program's hang time and gives status -1. With
    // box set, a message box is waited for and closed with Return as a user
    // would; box then names it (empty when none came).
    testutil::ProcResult run(const std::vector<std::string> &args, const std::vector<std::string> &extra,
                             std::string *box = nullptr) const
    {
        std::vector<std::string> argv = {game.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(testutil::rom_path("lorom_ppu_hdma").string());
        const fs::path out = dir / "game.out";
        const long pid = testutil::start_process(argv, env(extra), dir.path(), out);
        testutil::ProcResult r;
        if (box) {
            box->clear();
            testutil::wait_until([&] {
                for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
                    if (w.window_class == "()")
                        *box = w.id;
                return !box->empty() || !testutil::running(pid);
            }, testutil::kProgramHangSeconds);
            if (!box->empty())
                x.x_tool({"xdotool", "key", "--window", *box, "Return"});
        }
        r.exit_code = testutil::end_of_process(pid, testutil::kProgramHangSeconds);
        if (r.exit_code == -1) {
            ::kill(pid_t(pid), SIGKILL);
            testutil::end_of_process(pid);
        }
        r.err = testutil::read_text(out);
        return r;
    }
};

// Xvfb and glxinfo, and xwininfo where the test looks at the game's window.
bool have_tools(bool window = false)
{
    for (const char *tool : {"Xvfb", "glxinfo", "xwininfo"})
        if (!hosttest::have_program(tool) && (window || std::string(tool) != "xwininfo"))
            return false;
    return true;
}

// The list the program must offer on this X server without OpenGL: "auto"
// and the SDL drivers that draw here, SDL's own OpenGL drivers left out.
std::string offered_without_opengl(const hosttest::OwnXServer &x)
{
    std::string offered = "auto";
    for (const hosttest::RenderDriver &d : hosttest::sdl_render_drivers(x.display()))
        if (d.creatable && d.name != "opengl" && d.name != "opengles2" && d.name != "opengles")
            offered += ", " + d.name;
    return offered;
}

// With OpenGL stopping at 2.1, every start asks for OpenGL one way or
// another (no settings: the title's default; Renderer = opengl; OutputMethod
// = OpenGL; a shader, which needs OpenGL; the launcher, which cannot open
// its own OpenGL window there and lets the game start). None ends in the
// error box: the renderer list leaves OpenGL out (the list the launcher is
// handed, tried once a run), the game says it uses Auto instead and runs its
// frames on the SDL renderer, and a config.ini of the user's keeps its lines.
TEST(VideoBackendRun, WithoutOpenGl33EveryStartRunsOnTheSdlRenderer)
{
    if (!have_tools(true) || !hosttest::have_program("xdotool"))
        GTEST_SKIP() << "needs Xvfb, glxinfo, xwininfo and xdotool";
    XRun r;
    ASSERT_TRUE(r.x.ok()) << testutil::read_text(r.dir / "xvfb.out");
    if (hosttest::glxinfo_core_version(r.x, {kNoCoreOpenGl}) != 0)
        GTEST_SKIP() << "this machine's OpenGL does not take " << kNoCoreOpenGl;
    const std::string offered = "renderers offered: " + offered_without_opengl(r.x) + "\n";
    const struct {
        const char *name, *graphics;
        bool launcher;
        const char *says;
    } cases[] = {
        {"no config.ini", nullptr, false, nullptr},
        {"Renderer = opengl", "Renderer = opengl\n", false, nullptr},
        {"OutputMethod = OpenGL", "OutputMethod = OpenGL\n", false, nullptr},
        {"a shader", "Shader = shaders/crt.glslp\n", false, "Warning: Shaders are supported only with the OpenGL backend\n"},
        {"the launcher, no config.ini", nullptr, true, "launcher: opening GUI"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path config = r.dir / "config.ini";
        fs::remove(config);
        const std::string user = c.graphics ? std::string("[Graphics]\n") + c.graphics : std::string();
        if (c.graphics)
            testutil::write_text(config, user);
        // The launcher cannot open its OpenGL window: it says so in a box
        // first, and the start goes on once the box is closed.
        std::string box;
        const testutil::ProcResult p = r.run({c.launcher ? "--launcher" : "--no-launcher"},
                                             {kNoCoreOpenGl, "ORVANE_RUN_FRAMES=10"}, c.launcher ? &box : nullptr);
        if (c.launcher) {
            EXPECT_FALSE(box.empty()) << p.err;
        }
        EXPECT_EQ(p.exit_code, 0) << p.err;
        EXPECT_EQ(hosttest::lines_starting(p.err, "Error: "), "") << p.err;
        EXPECT_TRUE(contains(p.err, offered)) << p.err;
        EXPECT_EQ(count_of(p.err, "renderers offered: "), 1u) << p.err;
        EXPECT_TRUE(contains(p.err, "[video] Renderer 'opengl' cannot be created on this machine; using Auto\n"))
            << p.err;
        EXPECT_TRUE(contains(p.err, "renderer initialized: sdl\n")) << p.err;
        EXPECT_TRUE(contains(p.err, "exit: RUN_FRAMES reached after 10 frames")) << p.err;
        if (c.says) {
            EXPECT_TRUE(contains(p.err, c.says)) << p.err;
        }
        if (c.graphics) {
            EXPECT_EQ(testutil::read_text(config), user);
        }
    }
}

// A first start with no config.ini on such a machine shows the game: its
// window holds the cartridge's picture (something bright, standing still).
TEST(VideoBackendRun, WithoutOpenGl33AFirstStartShowsTheGame)
{
    if (!have_tools(true))
        GTEST_SKIP() << "needs Xvfb, xwininfo and glxinfo";
    XRun r;
    ASSERT_TRUE(r.x.ok()) << testutil::read_text(r.dir / "xvfb.out");
    if (hosttest::glxinfo_core_version(r.x, {kNoCoreOpenGl}) != 0)
        GTEST_SKIP() << "this machine's OpenGL does not take " << kNoCoreOpenGl;
    const std::string app = "orvane_no_core_opengl";
    std::vector<std::string> env = r.env({kNoCoreOpenGl, "ORVANE_RUN_FRAMES=36000", "SDL_APP_ID=" + app});
    long pid = testutil::start_process(
        {r.game.string(), "--no-launcher", testutil::rom_path("lorom_ppu_hdma").string()}, env, r.dir.path(),
        r.dir / "game.out");
    std::vector<uint8_t> before, look;
    testutil::wait_until([&] {
        std::string window;
        for (const hosttest::OwnXServer::TopWindow &w : r.x.top_windows())
            if (w.window_class.find(app) != std::string::npos)
                window = w.id;
        look = r.x.grab(r.x.box_of(window));
        bool same = !look.empty() && look == before;
        before = look;
        return (same && *std::max_element(look.begin(), look.end()) > 100) || !testutil::running(pid);
    }, testutil::kProgramHangSeconds);
    const bool ran = testutil::running(pid);
    ::kill(pid_t(pid), SIGTERM);
    testutil::end_of_process(pid);
    const std::string out = testutil::read_text(r.dir / "game.out");
    ASSERT_TRUE(ran) << "the game ended\n" << out;
    ASSERT_FALSE(before.empty()) << out;
    EXPECT_GT(*std::max_element(before.begin(), before.end()), 100) << "no picture in the window\n" << out;
    EXPECT_TRUE(contains(out, "renderer initialized: sdl\n")) << out;
}

// Auto takes the first renderer that starts: with SDL told to use a driver
// it does not have, the SDL renderer that OutputMethod = SDL asks for does
// not start, the refusal is said and the game starts on OpenGL instead (the
// next renderer of the list that stands for a back end of its own). The
// exit rewrite (VOLUME_DEMO changed the volume) keeps the user's lines.
TEST(VideoBackendRun, AutoGoesOnToOpenGlWhenTheSdlRendererDoesNotStart)
{
    if (!have_tools())
        GTEST_SKIP() << "needs Xvfb and glxinfo";
    XRun r;
    ASSERT_TRUE(r.x.ok()) << testutil::read_text(r.dir / "xvfb.out");
    if (hosttest::glxinfo_core_version(r.x) < 33)
        GTEST_SKIP() << "this machine has no OpenGL 3.3";
    testutil::write_text(r.dir / "config.ini", "[Graphics]\nRenderer = auto\nOutputMethod = SDL\n[Sound]\nVolume = 40\n");
    const testutil::ProcResult p = r.run({"--no-launcher"}, {"SDL_RENDER_DRIVER=none-such", "ORVANE_RUN_FRAMES=10",
                                                             "ORVANE_VOLUME_DEMO=5"});
    EXPECT_EQ(p.exit_code, 0) << p.err;
    EXPECT_EQ(hosttest::lines_starting(p.err, "Error: "), "") << p.err;
    EXPECT_TRUE(contains(p.err, "renderer Auto did not start for the game's window (")) << p.err;
    EXPECT_TRUE(contains(p.err, "); Auto goes on to OpenGL\n")) << p.err;
    EXPECT_TRUE(contains(p.err, "renderer initialized: opengl\n")) << p.err;
    EXPECT_TRUE(contains(p.err, "exit: RUN_FRAMES reached after 10 frames")) << p.err;
    const std::string after = testutil::read_text(r.dir / "config.ini");
    EXPECT_TRUE(contains(after, "\nVolume = 35\n")) << after;
    EXPECT_TRUE(contains(after, "\nRenderer = auto\n")) << after;
    EXPECT_TRUE(contains(after, "\nOutputMethod = SDL\n")) << after;
}

// A renderer offered here that still does not start for the game's window
// (an OpenGL driver that makes contexts for hidden windows only, preloaded:
// the list's OpenGL check passes, the game's window gets no context) ends
// the start in the error box with status 1, naming the renderer the user
// chose with the driver's reason:
// - Renderer = opengl, named: no other renderer takes its place;
// - Auto, with SDL told to use a driver it does not have: Auto goes on to
//   OpenGL, which fails too, and the box names Auto, not OpenGL.
// config.ini keeps the user's lines.
TEST(VideoBackendRun, ARendererThatDoesNotStartForTheWindowEndsInTheBoxNamingTheUsersChoice)
{
    if (!have_tools() || !hosttest::have_program("xdotool"))
        GTEST_SKIP() << "needs Xvfb, glxinfo and xdotool";
    XRun r;
    ASSERT_TRUE(r.x.ok()) << testutil::read_text(r.dir / "xvfb.out");
    if (hosttest::glxinfo_core_version(r.x) < 33)
        GTEST_SKIP() << "this machine has no OpenGL 3.3";
    const std::string preload = std::string("LD_PRELOAD=") + ORVANE_GL_HIDDEN_ONLY_LIBRARY;
    const std::string reason = "GLXBadFBConfig: no context for a window on screen";
    const struct {
        const char *name, *graphics, *render_driver, *box_names;
        bool auto_goes_on;
    } cases[] = {
        {"OpenGL named", "Renderer = opengl\n", "SDL_RENDER_DRIVER=", "OpenGL", false},
        {"Auto, nothing starts", "Renderer = auto\nOutputMethod = SDL\n", "SDL_RENDER_DRIVER=none-such", "Auto",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string user = std::string("[Graphics]\n") + c.graphics;
        testutil::write_text(r.dir / "config.ini", user);
        std::string box;
        const testutil::ProcResult p =
            r.run({"--no-launcher"}, {preload, c.render_driver, "ORVANE_RUN_FRAMES=10"}, &box);
        EXPECT_FALSE(box.empty()) << p.err;
        EXPECT_EQ(p.exit_code, 1) << p.err;
        EXPECT_TRUE(contains(p.err, "renderers offered: auto, opengl")) << p.err;
        EXPECT_TRUE(contains(p.err, std::string("Error: The renderer ") + c.box_names +
                                        " could not be started on this machine (" + reason + ")."))
            << p.err;
        EXPECT_EQ(contains(p.err, "); Auto goes on to OpenGL\n"), c.auto_goes_on) << p.err;
        EXPECT_EQ(count_of(p.err, "Auto goes on to"), c.auto_goes_on ? 1u : 0u) << p.err;
        EXPECT_FALSE(contains(p.err, "renderer initialized:")) << p.err;
        EXPECT_FALSE(contains(p.err, "RUN_FRAMES reached")) << p.err;
        EXPECT_EQ(testutil::read_text(r.dir / "config.ini"), user);
    }
}

} // namespace
