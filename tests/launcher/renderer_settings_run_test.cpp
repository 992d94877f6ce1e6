// Renderer and OutputMethod through the real game build: every pair of the
// two settings the user may write goes through the launcher (opened, PLAY
// pressed, nothing changed) and the game (which changes the volume, so that
// its exit rewrite runs). The renderer that runs is the one the settings
// ask for, by the rule (a Renderer naming a renderer decides, without
// letter case; no Renderer line or "auto" lets OutputMethod decide; neither
// gives the title's default, OpenGL; a renderer the build does not have
// gives Auto, the SDL renderer), and the file comes back with the user's
// lines as written and no line added. The renderer list holds only the
// renderers this machine can create, and each of them starts the game.
#include <gtest/gtest.h>


#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "../host/sdl_renderer_probe.h"
#include "golden_check.h"
#include "test_util.h"
#include "under_asan.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

using testutil::count_of;

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

std::vector<std::string> lines_starting(const std::string &text, const std::string &key)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + " ", 0) == 0 || line.rfind(key + "=", 0) == 0)
            out.push_back(line);
    return out;
}

struct Expect {
    const char *backend;  // the game's "renderer initialized" name
};

// Written from the rule above, not from the program.
Expect expected(const std::string &renderer, const std::string &method)
{
    if (renderer == "opengl" || renderer == "OpenGL")
        return {"opengl"};
    if (renderer == "software")
        return {"sdl-software"};
    if (renderer == "sdl")
        return {"sdl"};
    // No Renderer line, or "auto": OutputMethod decides.
    if (method == "SDL")
        return {"sdl"};
    if (method == "SDL-Software")
        return {"sdl-software"};
    return {"opengl"};
}

TEST(RendererSettingsRun, EveryPairRunsTheRendererItAsksForAndComesBackAsWritten)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game");
    // The build's own cartridge: the launcher shows it verified and PLAY
    // starts it.
    fs::path rom = testutil::rom_path("lorom_ppu_hdma");
    const std::string config = (dir / "config.ini").string();
    // Window 1100x880: PLAY spans x 866..1076 and y 795..841.
    std::vector<std::string> env =
        hosttest::launcher_env("size:1100x880;wait:3;click:971,818;wait:600",
                               {"ORVANE_RUNAHEAD=", "ORVANE_REWIND=0", "ORVANE_MSU1=", "SNES_MULTITAP=",
                                "ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"});
    const std::string renderers[] = {"", "auto", "opengl", "OpenGL", "sdl", "software"};
    const std::string methods[] = {"", "OpenGL", "SDL", "SDL-Software"};
    for (int ri = 0; ri < 6; ri++) {
        for (int mi = 0; mi < 4; mi++) {
            // Each run opens the launcher; the sanitizer tree, several times
            // slower, takes one pair per Renderer value that between them
            // give every OutputMethod value too (the whole table runs in the
            // normal tree).
            if (ORVANE_TEST_UNDER_ASAN && mi != ri % 4)
                continue;
            const std::string &renderer = renderers[ri], &method = methods[mi];
            const std::string name = "Renderer '" + renderer + "', OutputMethod '" + method + "'";
            std::string graphics;
            if (!renderer.empty())
                graphics += "Renderer = " + renderer + "\n";
            if (!method.empty())
                graphics += "OutputMethod = " + method + "\n";
            testutil::write_text(config, "[Graphics]\n" + graphics + "\n[Sound]\nVolume = 40\n");
            ProcResult r = testutil::run_process({game.string(), "--launcher", rom.string(), "--config", config}, "",
                                                 env, dir.path());
            ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.err;
            const Expect want = expected(renderer, method);
            EXPECT_TRUE(contains(r.err, std::string("renderer initialized: ") + want.backend + "\n"))
                << name << "\n" << r.err;
            // The log never says a file names no Renderer when it names one,
            // nor keeps an OutputMethod the file does not have. A renderer of
            // the list, in any letter case, is one it has.
            if (!renderer.empty()) {
                EXPECT_FALSE(contains(r.err, "no Renderer")) << name << "\n" << r.err;
            }
            if (renderer != "sdl") {
                EXPECT_FALSE(contains(r.err, "the renderer asked for is not available")) << name << "\n" << r.err;
                EXPECT_FALSE(contains(r.err, "using Auto")) << name << "\n" << r.err;
            }
            if (method.empty()) {
                EXPECT_FALSE(contains(r.err, "keeps OutputMethod")) << name << "\n" << r.err;
            }

            const std::string after = testutil::read_text(config);
            ASSERT_TRUE(contains(after, "\nVolume = 35\n")) << name << ": rewritten at exit\n" << after;
            // The rewrite writes only what changed: the lines the user wrote
            // come back as written, and none is added.
            const std::vector<std::string> renderer_lines = lines_starting(after, "Renderer");
            const std::vector<std::string> method_lines = lines_starting(after, "OutputMethod");
            EXPECT_EQ(renderer_lines, lines_starting(graphics, "Renderer")) << name << "\n" << after;
            EXPECT_EQ(method_lines, lines_starting(graphics, "OutputMethod")) << name << "\n" << after;
        }
    }
}

// The renderers the list must hold on this machine, found by the test's own
// probes (sdl_renderer_probe.h): "auto", "opengl" (the OpenGL back end of
// its own) when this machine's OpenGL gives a 3.3 core context, and the SDL
// drivers that draw here, in SDL's order, SDL's own OpenGL drivers left out.
std::vector<std::string> renderers_here(bool opengl)
{
    std::vector<std::string> names = {"auto"};
    if (opengl)
        names.push_back("opengl");
    for (const hosttest::RenderDriver &d : hosttest::sdl_render_drivers())
        if (d.creatable && d.name != "opengl" && d.name != "opengles2" && d.name != "opengles")
            names.push_back(d.name);
    return names;
}

// What the game says it presents with for a renderer of the list.
std::string backend_of(const std::string &renderer)
{
    return renderer == "opengl" ? "opengl" : renderer == "software" ? "sdl-software" : "sdl";
}

// The launcher lists the renderers this machine can create and no other
// (SDL has Vulkan and its GPU renderer here, which this machine cannot
// create: picking one ended PLAY with an error box), and says which it
// offers. Picking each listed renderer on the settings page and pressing
// PLAY starts the game with it, and config.ini names it. Window 1100x880:
// the renderer combo at (435, 283) lists its entries 26 apart from y 333;
// PLAY spans x 866..1076 and y 795..841. The open list is the stored
// picture on a machine that has Auto, OpenGL and Software. The launcher and
// the game it starts try the drivers once between them.
TEST(RendererListRun, OffersWhatThisMachineCanCreateAndEachStartsTheGame)
{
    testutil::TempDir dir;
    const int opengl = hosttest::opengl_33_core(dir / "gl-check");
    if (opengl < 0)
        GTEST_SKIP() << "needs Xvfb and glxinfo to tell whether this machine has OpenGL 3.3";
    const std::vector<std::string> here = renderers_here(opengl == 1);
    std::string offered;
    for (const std::string &name : here)
        offered += (offered.empty() ? "" : ", ") + name;
    fs::path game = hosttest::install_program(dir, "orvane_game");
    fs::path rom = testutil::rom_path("lorom_ppu_hdma");
    const std::string config = (dir / "config.ini").string();
    const std::string open = "size:1100x880;view:settings;wait:3;press:Renderer;wait:3;";
    const std::vector<std::string> run_env = {"ORVANE_RUNAHEAD=", "ORVANE_REWIND=0", "ORVANE_MSU1=", "SNES_MULTITAP=",
                                              "ORVANE_RUN_FRAMES=10"};

    testutil::write_text(config, "[Graphics]\nRenderer = opengl\n");
    ProcResult r = testutil::run_process({game.string(), "--launcher", rom.string(), "--config", config}, "",
                                         hosttest::launcher_env(open + "shot:renderers.png;quit", run_env), dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "renderers offered: " + offered + "\n")) << r.err;
    // The drivers are tried once a run, however often the page is drawn.
    EXPECT_EQ(count_of(r.err, "renderers offered: "), 1u) << r.err;
    if (here == std::vector<std::string>{"auto", "opengl", "software"}) {
        EXPECT_EQ(uitest::check_golden_file((dir / "renderers.png").string(), "settings_renderer_list"), "");
    }

    for (size_t k = 0; k < here.size(); k++) {
        SCOPED_TRACE(here[k]);
        testutil::write_text(config, "[Graphics]\nRenderer = opengl\n");
        const std::string pick = "click:410," + std::to_string(333 + 26 * k) + ";wait:2;";
        r = testutil::run_process({game.string(), "--launcher", rom.string(), "--config", config}, "",
                                  hosttest::launcher_env(open + pick + "click:971,818;wait:600", run_env), dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "renderer initialized: " + backend_of(here[k]) + "\n")) << r.err;
        EXPECT_EQ(count_of(r.err, "renderers offered: "), 1u) << r.err;
        EXPECT_EQ(lines_starting(testutil::read_text(config), "Renderer"),
                  std::vector<std::string>{"Renderer = " + here[k]});
    }
}

} // namespace
