// The mod runtime at game start, end to end through the game build: without
// a title ROM identity the runtime is unavailable and the game plays on; with
// the tone cartridge's digest as identity, another ROM is refused by the
// commit and the tone cartridge plays through the APU-port filter walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class ModsRun : public ::testing::Test {
protected:
    testutil::TempDir dir;

    ProcResult run(const fs::path &game, const std::string &rom, std::vector<std::string> env = {})
    {
        std::vector<std::string> argv = {game.string(), "--no-launcher", testutil::rom_path(rom).string()};
        std::vector<std::string> base = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                         "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                         "ORVANE_RUN_FRAMES=30", "ORVANE_REWIND=0", "ORVANE_MSU1="};
        base.insert(base.end(), env.begin(), env.end());
        return testutil::run_process(argv, "", base, dir.path());
    }
};

TEST_F(ModsRun, WithoutRomIdentityModsAreUnavailableAndTheGamePlays)
{
    fs::path game = hosttest::install_program(dir, "orvane_game");
    ProcResult r = run(game, "lorom_nmicount");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("mods: unavailable: invalid SNES mod target identity\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("mods: plan rejected"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "mods" / "preloaded" / "state.toml"));
}

TEST_F(ModsRun, WithTheToneIdentityAnotherRomIsRejected)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    ProcResult r = run(game, "lorom_nmicount");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("mods: plan rejected: The selected ROM does not match this mod catalog target.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("mods: unavailable"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "mods" / "preloaded" / "state.toml"));
}

TEST_F(ModsRun, WithTheToneIdentityTheToneRomPlaysAtItsPitch)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    ProcResult r = run(game, "lorom_apu_tone", {"ORVANE_RUN_FRAMES=120", "ORVANE_DSPOUT=" + (dir / "dsp.raw").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("mods:"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "mods" / "preloaded" / "state.toml")) << "the plan was committed";
    auto pcm = testutil::read_file(dir / "dsp.raw");
    ASSERT_GT(pcm.size(), 4u * 32040u);
    int peak = 0;
    double hz = hosttest::tone_hz(pcm, &peak);
    EXPECT_GT(peak, 1000) << "not silent";
    EXPECT_NEAR(hz, 1001.0, 6.0);
}

} // namespace
