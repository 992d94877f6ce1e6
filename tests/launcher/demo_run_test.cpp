// The default build on the project's own demo cartridge, as the run command
// starts it: the launcher shows the cartridge verified, PLAY starts it and
// the game draws the cartridge's reviewed picture; the mod runtime accepts
// the build's identity. A build made for another dump refuses the cartridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "golden_check.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

std::vector<std::string> launcher_env(const std::string &script)
{
    return hosttest::launcher_env(script, {"ORVANE_RUNAHEAD=", "ORVANE_REWIND=0", "ORVANE_MSU1=", "SNES_MULTITAP="});
}

// Window 1100x880: PLAY spans x 866..1076 and y 795..841.
TEST(DemoRun, TheDefaultBuildShowsTheDemoCartridgeVerifiedAndPlaysIt)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game");
    fs::path rom = testutil::rom_path("lorom_ppu_hdma");
    std::vector<std::string> env = launcher_env("size:1100x880;wait:3;shot:dash.png;click:971,818;wait:120");
    env.push_back("ORVANE_RUN_FRAMES=20");
    env.push_back("ORVANE_FRAME_BMP=" + (dir / "frame.bmp").string());
    env.push_back("ORVANE_FRAME_BMP_FRAME=10");
    ProcResult r = testutil::run_process(
        {game.string(), "--launcher", rom.string(), "--config", (dir / "config.ini").string()}, "", env, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "invalid SNES mod target identity")) << r.err;
    EXPECT_FALSE(contains(r.err, "mods:")) << r.err;
    EXPECT_TRUE(fs::exists(dir / "mods" / "preloaded" / "state.toml")) << "the mod plan was committed";

    uitest::Picture dash = uitest::load_picture((dir / "dash.png").string());
    ASSERT_FALSE(dash.rgba.empty());
    EXPECT_EQ(uitest::check_golden("demo_dashboard_verified", dash), "");
    // The Region and File rows under the verdict, pixel for pixel: the
    // region reads USA, as the title names it, not the subtitle "(USA)".
    uitest::Picture rows;
    rows.width = 360;
    rows.height = 50;
    for (int y = 592; y < 592 + rows.height; y++)
        rows.rgba.insert(rows.rgba.end(), dash.rgba.begin() + (size_t(y) * dash.width + 44) * 4,
                         dash.rgba.begin() + (size_t(y) * dash.width + 44 + rows.width) * 4);
    EXPECT_EQ(uitest::check_golden("demo_dashboard_region_file_rows", rows, {0, 0.0}), "");

    uitest::Picture frame = uitest::load_picture((dir / "frame.bmp").string());
    ASSERT_FALSE(frame.rgba.empty()) << "PLAY started the game";
    uitest::Picture golden =
        uitest::load_picture((fs::path(ORVANE_SOURCE_DIR) / "tests/chips/golden/lorom_ppu_hdma.png").string());
    ASSERT_EQ(frame.width, golden.width);
    ASSERT_EQ(frame.height, golden.height);
    const std::vector<uint8_t> &want = golden.rgba, &got = frame.rgba;
    int differ = 0;
    for (size_t i = 0; i < want.size(); i += 4)
        differ += want[i] != got[i] || want[i + 1] != got[i + 1] || want[i + 2] != got[i + 2];
    EXPECT_EQ(differ, 0);
}

// The left channel of the sound chip's output (16-bit stereo pairs).
std::vector<int> left_channel(const std::vector<uint8_t> &pcm)
{
    std::vector<int> left(pcm.size() / 4);
    for (size_t i = 0; i < left.size(); i++)
        left[i] = int16_t(pcm[i * 4] | pcm[i * 4 + 1] << 8);
    return left;
}

// The run command's game on the demo cartridge, PLAY pressed in its
// launcher, is heard: over five seconds the sound chip plays the cartridge's
// tune, and its opening notes C5, E5, G5 and C6 come out at their pitches.
// The tune's sample is one 16-sample cycle, so a note sounds at
// 32,000 x pitch / 4,096 / 16 Hz: 523, 659, 784 and 1,047 Hz for the
// cartridge's pitches $0430, $0546, $0646 and $085F.
TEST(DemoRun, TheDemoCartridgePlaysItsTune)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game");
    fs::path rom = testutil::rom_path("lorom_ppu_hdma");
    std::vector<std::string> env = launcher_env("size:1100x880;wait:3;click:971,818;wait:400");
    env.push_back("ORVANE_RUN_FRAMES=300");
    env.push_back("ORVANE_DSPOUT=" + (dir / "dsp.raw").string());
    ProcResult r = testutil::run_process(
        {game.string(), "--launcher", rom.string(), "--config", (dir / "config.ini").string()}, "", env, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<int> left = left_channel(testutil::read_file(dir / "dsp.raw"));
    const size_t rate = 32040, window = rate / 16;
    ASSERT_GT(left.size(), 4 * rate) << "about five seconds of sound";

    // Heard throughout: every quarter second after the first holds sound.
    int silent_quarters = 0;
    for (size_t at = rate / 4; at + rate / 4 <= left.size(); at += rate / 4) {
        int peak = 0;
        for (size_t i = at; i < at + rate / 4; i++)
            peak = std::max(peak, std::abs(left[i]));
        silent_quarters += peak < 1000;
    }
    EXPECT_EQ(silent_quarters, 0);

    // The pitch of every loud sixteenth of a second, from its zero crossings.
    std::vector<double> heard;
    for (size_t at = 0; at + window <= left.size(); at += window) {
        int quiet = 0, crossings = 0;
        for (size_t i = at; i < at + window; i++) {
            quiet += std::abs(left[i]) < 50;
            crossings += i > at && (left[i - 1] < 0) != (left[i] < 0);
        }
        if (quiet < int(window) / 8)
            heard.push_back(crossings / 2.0 * double(rate) / double(window));
    }
    for (double note : {523.3, 659.3, 784.0, 1046.5}) {
        bool found = false;
        for (double hz : heard)
            found = found || std::abs(hz - note) < note * 0.03;
        EXPECT_TRUE(found) << note << " Hz is never heard";
    }
}

TEST(DemoRun, ABuildForAnotherDumpRefusesTheDemoCartridge)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    fs::path rom = testutil::rom_path("lorom_ppu_hdma");
    ProcResult r = testutil::run_process(
        {game.string(), "--no-launcher", rom.string(), "--config", (dir / "config.ini").string()}, "",
        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=",
         "ORVANE_RUN_FRAMES=5"},
        dir.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "[Launcher] ROM not recognized: '" + rom.string() + "'\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[Launcher] Not starting with an unverified ROM: this build's mods are made for the "
                                "dump named above, and its mod runtime refuses any other ROM.\n"))
        << r.err;
}

} // namespace
