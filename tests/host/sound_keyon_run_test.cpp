// Key-ons as the game build plays them, recorded with ORVANE_DSPOUT (raw
// stereo 16-bit samples at 32,040 Hz) from the program run headless: the
// demo's tune starts every note out of silence from the note's own sample,
// a voice that only ever had its GAIN written sounds, and a state saved
// while a KON write waits for its poll and an echo pass runs on a length
// EDL no longer gives goes on as the run it was saved from.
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

    // The game paced and with its sound device (so that the ring is drained
    // and no sample is dropped), ORVANE_DSPOUT recording from the end of its
    // first frame on.
    std::vector<Frame> record(const std::string &rom, int frames, std::vector<std::string> args = {})
    {
        fs::path raw = dir / (rom + ".raw");
        fs::remove(raw);
        testutil::ProcResult r =
            hosttest::run_headless(dir, game, testutil::rom_path(rom).string(), args,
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

// ---- save states in the middle of the S-DSP's timing ----

// What a state file holds of the S-DSP (a state without the ROM-identity
// container: the 8-byte head, the CPU block, the sound module's 65,576
// bytes, then the S-DSP's block).
struct DspInState {
    bool kon_waits = false;      // a KON bit written, not yet taken by a poll
    bool edl_waits = false;      // EDL differs from the length of the pass under way
    uint16_t echo_offset = 0;
};

DspInState dsp_in_state(const std::vector<uint8_t> &state)
{
    DspInState d;
    const size_t dsp = 8 + 24 + 65576;
    if (state.size() < dsp + 33664)
        return d;
    uint8_t taken = state[dsp + 823];
    for (int v = 0; v < 8; v++)
        if (state[dsp + 128 + 86 * v + 78] && !((taken >> v) & 1))
            d.kon_waits = true;
    uint16_t length = (uint16_t)(state[dsp + 836] | state[dsp + 837] << 8);
    d.edl_waits = (state[dsp + 0x7D] & 15) * 512 != length;
    d.echo_offset = (uint16_t)(state[dsp + 840] | state[dsp + 841] << 8);
    return d;
}

// The DSP fixture cartridge keys four voices on in turn every 90 clocks or
// so (a KON write waits for its poll most of the time) and rewrites EDL
// between 14 and 15 (the pass under way keeps its length most of the time),
// into an echo with feedback. The game saves a state at exit after N frames
// (the first N from 30 on whose state has a KON write waiting and an EDL
// not yet in effect); a new process loads it at start: every sample it
// records is the sample of a straight run at the same place, over the 29
// frames after the first (two echo passes, each bringing back what the
// frames before it wrote).
TEST_F(SoundKeyOnRun, StateTakenWhileAKeyOnWaitsAndAnEchoPassRunsGoesOnTheSame)
{
    const std::string rom = "lorom_dsp_states";
    const int after = 30;
    fs::path state = dir / "state.sav";
    int frames = 0;
    for (int n = 30; n < 46 && frames == 0; n++) {
        testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n");
        fs::remove_all(dir / "saves");
        testutil::ProcResult r = hosttest::run_headless(dir, game, testutil::rom_path(rom).string(), {},
                                                        {"ORVANE_RUN_FRAMES=" + std::to_string(n)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (const auto &e : fs::directory_iterator(dir / "saves"))
            if (e.path().extension() == ".sav") {
                fs::copy_file(e.path(), state, fs::copy_options::overwrite_existing);
                DspInState d = dsp_in_state(testutil::read_file(state));
                if (d.kon_waits && d.edl_waits && d.echo_offset > 0)
                    frames = n;
            }
    }
    ASSERT_GT(frames, 0) << "no state from frame 30 to 45 had a KON write waiting and an EDL not in effect";

    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n");
    fs::remove_all(dir / "saves");
    std::vector<Frame> straight = record(rom, frames + after + 2);
    std::vector<Frame> resumed = record(rom, after, {"--resume-state", state.string()});
    ASSERT_GE(resumed.size(), (size_t)(after - 1) * 534);

    // where the resumed run's first 512 samples are in the straight run
    size_t at = 0;
    int found = 0;
    for (size_t k = 0; k + 512 <= straight.size(); k++) {
        bool same = true;
        for (size_t i = 0; i < 512 && same; i++)
            same = straight[k + i].left == resumed[i].left && straight[k + i].right == resumed[i].right;
        if (same) {
            at = k;
            found++;
        }
    }
    ASSERT_EQ(found, 1) << "the resumed run's start is not once in the straight run";
    EXPECT_NEAR((double)at, (double)frames * 534, 2 * 534.0);
    ASSERT_GE(straight.size(), at + resumed.size());
    int loud = 0;
    for (size_t i = 0; i < resumed.size(); i++) {
        ASSERT_EQ(resumed[i].left, straight[at + i].left) << "sample " << i << " after the load's first frame";
        ASSERT_EQ(resumed[i].right, straight[at + i].right) << "sample " << i << " after the load's first frame";
        loud += std::abs(resumed[i].left) > 2000;
    }
    EXPECT_GT(loud, (int)resumed.size() / 4);
}

} // namespace
