// The engine-owned Coverage Capture package through the real game build,
// whose title ROM is the cartridge with calls the interpreter has to run
// (each a site the capture journals): the feature's state in state.toml
// turns tier-2 capture on or off, the configuration and the environment
// still decide over it, and the launcher's Mods page (in a window on an X
// server of the test's own) lists the package while it is exposed or
// capturing, shows what decided, and turning it on there starts the capture
// of the game that PLAY starts; while something else decides (here the
// configuration), the page refuses to turn it off and says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "../host/own_x_server.h"
#include "golden_check.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

const std::string kStateHead = "format_version = 1\n\n";
const std::string kStateTail = "# end of mod state\n";

std::string capture_feature(bool on)
{
    return std::string("[[feature]]\npackage_id = \"orvane.diagnostics.coverage\"\nid = \"capture\"\nenabled = ") +
           (on ? "true" : "false") + "\n\n";
}

class CoverageCaptureRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path cov = dir / "cov";
    fs::path state = dir / "mods" / "preloaded" / "state.toml";

    void SetUp() override
    {
        fs::create_directories(state.parent_path());
        testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n");
    }
    std::vector<std::string> env(const std::vector<std::string> &extra = {}) const
    {
        std::vector<std::string> e = {"SDL_AUDIO_DRIVER=dummy", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                      "ORVANE_RUN_FRAMES=30", "ORVANE_REWIND=0", "ORVANE_MSU1=",
                                      "ORVANE_COVERAGE_DIR=" + cov.string(), "ORVANE_TIER2=", "ORVANE_TIER2_CAPTURE=",
                                      "ORVANE_TIER2_JOURNAL=", "ORVANE_TIER2_MANIFEST="};
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    }
    fs::path game() const { return hosttest::install_program(dir, "orvane_game_tier2_identity"); }
    // The journal lines of the one capture of the run ("" when none).
    std::string journal() const
    {
        std::string text;
        std::error_code ec;
        for (const fs::directory_entry &title : fs::directory_iterator(cov, ec))
            for (const fs::directory_entry &e : fs::directory_iterator(title.path(), ec))
                if (e.path().extension() == ".jsonl")
                    text += testutil::read_text(e.path());
        return text;
    }
};

// state.toml's feature with the configuration's CoverageCapture and the
// environment's ORVANE_TIER2: the capture's line names what decided.
TEST_F(CoverageCaptureRun, TheStateFileTurnsCaptureOnUnlessTheConfigurationOrEnvironmentDecide)
{
    struct Case {
        const char *name;
        bool feature;
        const char *config_line; // [Diagnostics] line, or none
        const char *tier2;       // ORVANE_TIER2
        const char *decided;     // the capture's line, or none for no capture
    } cases[] = {
        {"feature on", true, nullptr, "", "enabled (mod)"},
        {"feature off", false, nullptr, "", nullptr},
        {"feature on, configuration off", true, "CoverageCapture = 0", "", nullptr},
        {"feature off, configuration on", false, "CoverageCapture = 1", "", "enabled (config)"},
        {"feature off, environment on", false, nullptr, "1", "enabled (environment)"},
    };
    const fs::path program = game();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cov);
        testutil::write_text(state, kStateHead + capture_feature(c.feature) + kStateTail);
        testutil::write_text(dir / "config.ini", std::string("[General]\nAutosave = 0\n") +
                                                     (c.config_line ? std::string("[Diagnostics]\n") + c.config_line + "\n" : ""));
        ProcResult r = testutil::run_process(
            {program.string(), "--no-launcher", "--config", (dir / "config.ini").string(),
             testutil::rom_path("lorom_tier2").string()},
            "", env({"SDL_VIDEODRIVER=offscreen", "DISPLAY=", "WAYLAND_DISPLAY=", std::string("ORVANE_TIER2=") + c.tier2}),
            dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("mods:"), std::string::npos) << r.err;
        // The commit keeps the user's choice, whatever decided the capture.
        EXPECT_NE(testutil::read_text(state).find(capture_feature(c.feature)), std::string::npos)
            << testutil::read_text(state);
        if (c.decided) {
            EXPECT_NE(r.err.find(std::string("[coverage] ") + c.decided + "; export: " + cov.string() + "/"),
                      std::string::npos)
                << r.err;
            const std::string lines = journal();
            EXPECT_NE(lines.find("{\"schema\":\"orvane tier2 discovery v2\""), std::string::npos) << lines;
            EXPECT_NE(lines.find("\"site_kind\":\"call_gap\""), std::string::npos) << lines;
        } else {
            EXPECT_EQ(r.err.find("[coverage]"), std::string::npos) << r.err;
            EXPECT_EQ(journal(), "");
        }
    }
}

// The launcher of the game build in a window on an X server of the test's
// own, with a test script (WRQ_SCRIPT) that opens the Mods page, pictures
// it and either quits or presses PLAY. Window 1100x880: the first feature's
// check box at 65,315, PLAY at 970,818.
class CoverageModsPage : public CoverageCaptureRun {
protected:
    ProcResult run_launcher(const std::vector<std::string> &options, const std::string &script,
                            const std::vector<std::string> &extra)
    {
        hosttest::OwnXServer x(dir.path(), 1280, 1024);
        EXPECT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
        const fs::path program = game();
        fs::copy_file(testutil::rom_path("lorom_tier2"), dir / "tier2.sfc", fs::copy_options::overwrite_existing);
        testutil::write_text(dir / "rom.cfg", (dir / "tier2.sfc").string() + "\n");
        std::vector<std::string> e = hosttest::no_desktop_picker(dir);
        e.insert(e.end(), extra.begin(), extra.end());
        e = hosttest::launcher_env(script, env(e));
        e.insert(e.end(), {x.display_env(), "SDL_VIDEODRIVER="});
        std::vector<std::string> argv = {program.string(), "--launcher", "--config", (dir / "config.ini").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        return testutil::run_process(argv, "", e, dir.path());
    }
    void expect_golden(const std::string &shot, const std::string &name)
    {
        EXPECT_EQ(uitest::check_golden(name, uitest::load_picture((dir / shot).string())), "") << name;
    }
};

TEST_F(CoverageModsPage, ExposedThePackageIsListedAndTurningItOnCapturesThePlayedGame)
{
    if (!hosttest::have_program("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    testutil::write_text(state, kStateHead + kStateTail);
    ProcResult r = run_launcher({"--expose-coverage-mod"},
                                "size:1100x880;wait:3;view:mods;wait:3;shot:off.png;click:65,315;wait:3;"
                                "shot:on.png;click:970,818;wait:3",
                                {});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("exit: RUN_FRAMES reached"), std::string::npos) << "PLAY started the game\n" << r.err;
    expect_golden("off.png", "coverage_mods_exposed_off");
    expect_golden("on.png", "coverage_mods_exposed_on");
    EXPECT_NE(testutil::read_text(state).find(capture_feature(true)), std::string::npos) << testutil::read_text(state);
    EXPECT_NE(r.err.find("[coverage] enabled (mod); export: " + cov.string() + "/"), std::string::npos) << r.err;
    EXPECT_NE(journal().find("\"site_kind\":\"call_gap\""), std::string::npos) << journal();
}

// Capture turned on by the configuration ([Diagnostics] CoverageCapture),
// the package not exposed: the page lists the feature ticked, and unticking
// it is refused with the reason on the page (picture); the user's own choice
// in state.toml stays as it was through PLAY, and the played game captures.
TEST_F(CoverageModsPage, CaptureTheConfigurationHoldsCannotBeTurnedOffOnThePage)
{
    if (!hosttest::have_program("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    testutil::write_text(state, kStateHead + capture_feature(true) + kStateTail);
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n[Diagnostics]\nCoverageCapture = 1\n");
    ProcResult r = run_launcher({},
                                "size:1100x880;wait:3;view:mods;wait:3;click:65,315;wait:3;shot:refused.png;"
                                "click:970,818;wait:3",
                                {});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("exit: RUN_FRAMES reached"), std::string::npos) << "PLAY started the game\n" << r.err;
    expect_golden("refused.png", "coverage_mods_held_by_configuration");
    EXPECT_NE(testutil::read_text(state).find(capture_feature(true)), std::string::npos) << testutil::read_text(state);
    EXPECT_NE(r.err.find("[coverage] enabled (config); export: " + cov.string() + "/"), std::string::npos) << r.err;
}

// Not exposed: the package is listed only while capturing, with what
// decided it (here the environment).
TEST_F(CoverageModsPage, NotExposedThePackageIsListedOnlyWhileCapturing)
{
    if (!hosttest::have_program("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    testutil::write_text(state, kStateHead + kStateTail);
    for (const char *tier2 : {"1", ""}) {
        SCOPED_TRACE(tier2);
        const std::string shot = std::string("page") + tier2 + ".png";
        ProcResult r = run_launcher({}, "size:1100x880;wait:3;view:mods;wait:3;shot:" + shot + ";wait:2",
                                    {std::string("ORVANE_TIER2=") + tier2});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_golden(shot, *tier2 ? "coverage_mods_environment" : "coverage_mods_hidden");
    }
}

} // namespace
