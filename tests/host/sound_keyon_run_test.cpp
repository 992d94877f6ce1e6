// Key-ons as the game build plays them, recorded with ORVANE_DSPOUT (raw
// stereo 16-bit samples at 32,040 Hz) from the program run headless: the
// demo's tune starts every note out of silence from the note's own sample,
// and a voice that only ever had its GAIN written sounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

struct Frame {
    int left, right;
};

std::vector<Frame> frames_of(const std::vector<uint8_t> &pcm)
{
    std::vector<Frame> out;
    for (size_t k = 0; k + 3 < pcm.size(); k += 4)
        out.push_back({(int16_t)(pcm[k] | pcm[k + 1] << 8), (int16_t)(pcm[k + 2] | pcm[k + 3] << 8)});
    return out;
}

// Samples that follow at least 100 silent samples: the starts of notes. The
// recording begins at the end of the first frame, in the silence the sound
// module keeps from its reset until its program plays (the first frame is
// 225 lines: 458 samples), so its start counts as silence.
std::vector<size_t> onsets(const std::vector<Frame> &f)
{
    std::vector<size_t> out;
    size_t quiet = 100;
    for (size_t k = 0; k < f.size(); k++) {
        if (f[k].left == 0 && f[k].right == 0) {
            quiet++;
            continue;
        }
        if (quiet >= 100)
            out.push_back(k);
        quiet = 0;
    }
    return out;
}

class SoundKeyOnRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    std::vector<Frame> record(const std::string &rom, int frames)
    {
        fs::path raw = dir / (rom + ".raw");
        testutil::ProcResult r =
            hosttest::run_headless(dir, game, testutil::rom_path(rom).string(), {},
                                   {"ORVANE_RUN_FRAMES=" + std::to_string(frames), "ORVANE_DSPOUT=" + raw.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return frames_of(testutil::read_file(raw));
    }
};

// The demo's sound program plays a 16-sample triangle (nibbles 1 3 5 7 7 5 3
// 1 and their negatives, shift 11: n x 1,024) with ADSR attack 15, voice
// volume 127 and main volume 80, keying each note off for one tick (about
// 500 samples; the release reaches 0 within 256) before the next. Every
// note starts from silence at position 0 of the sample: the Gaussian sum
// of 1,024, 3,072, 5,120 and 7,168 at phase 0 is (1,024 x 370 >> 10) +
// (3,072 x 1,305 >> 10) + (5,120 x 374 >> 10) = 6,155, halved 3,077; level
// 1,024 gives 1,538; x 127 >> 6 = 3,051; x 80 >> 7 = 1,906. Nothing jumps
// above a quarter of full scale out of silence.
TEST_F(SoundKeyOnRun, DemoTuneStartsEveryNoteFromItsOwnSample)
{
    std::vector<Frame> f = record("lorom_ppu_hdma", 200);
    ASSERT_GT(f.size(), 150u * 534u);
    std::vector<size_t> starts = onsets(f);
    ASSERT_GE(starts.size(), 8u);
    for (size_t k : starts) {
        EXPECT_LE(std::abs(f[k].left), 8192) << "sample " << k;
        EXPECT_EQ(f[k].left, 1906) << "sample " << k;
        EXPECT_EQ(f[k].right, 1906) << "sample " << k;
    }
}

// The key-on fixture cartridge keys on voice 1 with direct GAIN 127 and
// never writes ADSR1 (0 from the reset: GAIN in use). Source 0 (0 1 2 3 ...
// x 2,048) at position 0: (2,048 x 1,305 >> 10) + (4,096 x 374 >> 10) =
// 4,106, halved 2,053; level 2,032 gives 2,036; x 127 >> 6 = 4,040; x 127 >>
// 7 = 4,008. The loudest entry (7 x 2,048) brings the voice above 13,000.
TEST_F(SoundKeyOnRun, VoiceWithOnlyGainWrittenSounds)
{
    std::vector<Frame> f = record("lorom_dsp_keyon", 60);
    std::vector<size_t> starts = onsets(f);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(f[starts[0]].left, 4008);
    int peak = 0;
    for (const Frame &x : f)
        peak = std::max(peak, std::abs(x.left));
    EXPECT_GT(peak, 13000);
}

} // namespace
