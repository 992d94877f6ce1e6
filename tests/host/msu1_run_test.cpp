// MSU-1 and the S-DSP shadow through the game build, headless: a cartridge
// that reads the data file and plays a looping track from a pack the test
// writes, heard through SDL's disk audio driver; and the tone cartridge
// with the shadow switched on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class Msu1Run : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    ProcResult run(const std::string &rom, std::vector<std::string> args, std::vector<std::string> env)
    {

        return hosttest::run_headless(dir, game, testutil::rom_path(rom).string(), args, env);
    }
};

std::vector<int16_t> left_channel(const std::vector<uint8_t> &pcm)
{
    std::vector<int16_t> left(pcm.size() / 4);
    for (size_t i = 0; i < left.size(); i++)
        left[i] = int16_t(pcm[i * 4] | pcm[i * 4 + 1] << 8);
    return left;
}

// Pitch from zero crossings and the peak, over frames [from, to).
void measure(const std::vector<int16_t> &s, size_t from, size_t to, double rate, double *hz, int *peak)
{
    int crossings = 0;
    *peak = 0;
    for (size_t i = from + 1; i < to; i++) {
        crossings += (s[i - 1] < 0) != (s[i] < 0);
        *peak = std::max(*peak, std::abs(int(s[i])));
    }
    *hz = crossings / 2.0 / (double(to - from) / rate);
}

TEST_F(Msu1Run, CartridgeReadsTheDataFileAndPlaysALoopingTrack)
{
    // The pack: a data file of known bytes and track 1, 0.5 s of 440 Hz at
    // amplitude 8,000 behind an "MSU1" header whose loop point is 0.
    fs::create_directories(dir / "pack");
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 7 + 3);
    testutil::write_file(dir / "pack" / "fixture.msu", data.data(), data.size());
    const int track_frames = 22050;
    std::vector<uint8_t> track = {'M', 'S', 'U', '1', 0, 0, 0, 0};
    for (int i = 0; i < track_frames; i++) {
        auto s = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0)));
        for (int c = 0; c < 2; c++) {
            track.push_back(uint8_t(s));
            track.push_back(uint8_t(uint16_t(s) >> 8));
        }
    }
    testutil::write_file(dir / "pack" / "fixture-1.pcm", track.data(), track.size());
    testutil::write_text(dir / "config.ini", "[Sound]\nEnableAudio = 1\nAudioFreq = 48000\n");

    fs::path script = dir / "s.txt";
    // Five seconds of output: on a loaded machine (the sanitizer build) the
    // device runs dry now and then, and the check needs a few whole windows.
    testutil::write_text(script, "wait 300\ndump m\nquit\n");
    fs::path out = dir / "out.raw";
    ProcResult r = run("lorom_msu1", {"--script", script.string()},
                       {"SDL_AUDIO_DRIVER=disk", "SDL_AUDIO_DISK_OUTPUT_FILE=" + out.string(),
                        "ORVANE_MSU1=" + (dir / "pack").string(), "ORVANE_DUMP_DIR=" + dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("[MSU-1] pack base auto-detected: " + (dir / "pack" / "fixture").string() + " (1 tracks)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[MSU-1] enabled: base='" + (dir / "pack" / "fixture").string() + "'"), std::string::npos);

    auto wram = testutil::read_file(dir / "m.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    EXPECT_EQ(std::string(wram.begin() + 0x100, wram.begin() + 0x106), "S-MSU1");
    EXPECT_EQ(std::vector<uint8_t>(wram.begin() + 0x110, wram.begin() + 0x120),
              std::vector<uint8_t>(data.begin() + 16, data.begin() + 32));
    EXPECT_EQ(wram[0x120], 0x01 | 0x10 | 0x20) << "revision 1, playing, repeat";

    // The output carries the tone well past the track's half second: it
    // looped, at the level and pitch it was written with. Under a busy
    // machine the device may have run dry now and then, so only windows of
    // a tenth of a second without a gap are measured.
    auto left = left_channel(testutil::read_file(out));
    const double rate = 48000.0;
    const size_t window = 4800;
    int measured = 0;
    for (size_t from = size_t(rate * 0.6); from + window <= left.size(); from += window) {
        size_t silent_run = 0, longest = 0;
        for (size_t i = from; i < from + window; i++) {
            silent_run = left[i] == 0 ? silent_run + 1 : 0;
            longest = std::max(longest, silent_run);
        }
        if (longest > 8)
            continue;
        double hz = 0;
        int peak = 0;
        measure(left, from, from + window, rate, &hz, &peak);
        EXPECT_NEAR(hz, 440.0, 10.0) << "window at " << from;
        EXPECT_NEAR(peak, 8000, 300) << "window at " << from;
        measured++;
    }
    EXPECT_GE(measured, 3) << "the tone plays on after the track's end";
}

TEST_F(Msu1Run, ShadowKeepsTheToneCartridgeAtItsPitchAndLevel)
{
    fs::path plain = dir / "plain.raw", shadow = dir / "shadow.raw";
    ProcResult a = run("lorom_apu_tone", {}, {"ORVANE_RUN_FRAMES=300", "ORVANE_DSPOUT=" + plain.string()});
    ASSERT_EQ(a.exit_code, 0) << a.err;
    auto p = left_channel(testutil::read_file(plain));
    ASSERT_GT(p.size(), size_t(32040 * 4));
    double hz_p = 0;
    int peak_p = 0;
    measure(p, p.size() - 32040, p.size(), 32040.0, &hz_p, &peak_p);

    // Fifteen seconds: the shadow needs six windows of about two seconds
    // (one to settle, four good ones) before it stands in.
    ProcResult b = run("lorom_apu_tone", {},
                       {"ORVANE_RUN_FRAMES=900", "ORVANE_DSP_SHADOW=1", "ORVANE_DSPOUT=" + shadow.string()});
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(b.err.find("DEGRADED"), std::string::npos) << b.err;
    auto s = left_channel(testutil::read_file(shadow));
    ASSERT_GT(s.size(), size_t(32040 * 14));
    for (size_t from = 32040; from + 32040 <= s.size(); from += 32040) {
        double hz = 0;
        int peak = 0;
        measure(s, from, from + 32040, 32040.0, &hz, &peak);
        EXPECT_NEAR(hz, hz_p, 6.0) << "second " << from / 32040;
        EXPECT_NEAR(double(peak) / peak_p, 1.0, 0.1) << "second " << from / 32040;
    }
}

} // namespace
