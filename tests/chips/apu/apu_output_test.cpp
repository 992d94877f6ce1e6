// Audio output path: priming, dynamic-rate resampling, fades, the sound-effect
// mixer and whole blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "apu_fixture.h"

extern "C" {
#include "chips/apu/output/apu_output.h"
#include "core/runtime/game_info.h"
}

namespace {

// Checks how the audio output turns the S-DSP's frame ring into device blocks. The first fixture
// fills a ring by hand and calls the resampler directly, so a test can work out to the frame how
// much a block consumes and which samples it holds. The resampler keeps its state in globals
// between blocks: it waits for enough frames, fades in, steers its step by the ring's fill, and
// fades out and waits again when the ring runs dry. The second fixture does the same for the
// sound-effect mixer, with small sound tables and voices set by hand.
struct OutputTest : ::testing::Test {
    std::unique_ptr<DspState> dsp = std::make_unique<DspState>();
    std::vector<uint8_t> ram = std::vector<uint8_t>(65536);
    // Carried from one push_sine call to the next, so that sine pieces pushed between blocks join
    // without a jump.
    double phase = 0.0;

    void SetUp() override
    {
        dsp_init(dsp.get(), ram.data());
        // A smoothed level of -1.0 makes the first block take the ring's fill as it is instead of
        // averaging towards it; the 1 starts the resampler in priming.
        apu_resampler = ApuResampler{0.0, -1.0, 1, 0, 0, 0, {0, 0}};
        apu_crossfade = ApuCrossFade{};
        snes_set_output_rate(48000);
    }
    // The output rate outlives the fixture, so it is set back for tests that run later.
    void TearDown() override { snes_set_output_rate(32040); }

    void push(int16_t l, int16_t r)
    {
        // ring_write counts on without wrapping and only the index is masked, so the fill is the
        // plain difference from ring_read.
        DspFrame &f = dsp->ring[dsp->ring_write & (DSP_RING_FRAMES - 1)];
        f.left = l;
        f.right = r;
        dsp->ring_write++;
    }
    // Appends frames of a 500 Hz sine sampled at 32,040 Hz.
    void push_sine(int frames)
    {
        for (int k = 0; k < frames; k++) {
            int16_t v = (int16_t)std::lround(10000.0 * std::sin(phase));
            push(v, (int16_t)-v);
            phase += 2 * M_PI * 500.0 / 32040.0;
        }
    }
};

TEST_F(OutputTest, StaysPrimedBelowTheTarget)
{
    // One frame short of the 2,136 at which playback starts; the block must be silent and must
    // consume nothing.
    for (int k = 0; k < 2135; k++)
        push(1000, 1000);
    std::vector<int16_t> block(2 * 100, 77);
    apu_resample(dsp.get(), block.data(), 100);
    for (int16_t s : block)
        ASSERT_EQ(s, 0);
    EXPECT_EQ(apu_resampler.priming, 1);
    EXPECT_EQ(dsp_ring_available(dsp.get()), 2135u);
}

TEST_F(OutputTest, PrimedRingStartsWithASilentFrameAndFadesIn)
{
    for (int k = 0; k < 2136; k++)
        push(6400, -6400);
    std::vector<int16_t> block(2 * 100);
    apu_resample(dsp.get(), block.data(), 100);
    EXPECT_EQ(apu_resampler.priming, 0);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 0);
    // The fade-in gain is k / 64: frame 1 gives 6400 x 1 / 64 = 100, frame 63 gives 6300, and
    // frame 64 is the first at full level.
    EXPECT_EQ(block[2 * 1], 100);
    EXPECT_EQ(block[2 * 63], 6300);
    EXPECT_EQ(block[2 * 63 + 1], -6300);
    EXPECT_EQ(block[2 * 64], 6400);
    EXPECT_EQ(apu_resampler.fade_in_active, 0);
}

TEST_F(OutputTest, StepIsClampedAtBothEnds)
{
    struct Case {
        int fill;
        double ratio;
    } cases[] = {{8000, 1.005}, {2136, 1.0}};
    // A fill of 8,000 asks for 1 + 5864 / 2136 x 0.05 = 1.137, held to 1.005: 480 output frames
    // use 322. At 2,136 the ratio is exactly 1 and they use 320.
    for (const Case &c : cases) {
        // Starts the ring and the resampler afresh; frames left by the first case would otherwise
        // count in the second one's fill.
        SetUp();
        for (int k = 0; k < c.fill; k++)
            push(0, 0);
        std::vector<int16_t> block(2 * 480);
        apu_resample(dsp.get(), block.data(), 480);
        double step = c.ratio * 32040.0 / 48000.0;
        uint32_t used = (uint32_t)(480 * step);
        EXPECT_EQ(dsp_ring_available(dsp.get()), (uint32_t)c.fill - used) << c.fill;
    }
    EXPECT_DOUBLE_EQ(32040.0 / 48000.0, 0.6675);
    // far below the target: smoothed level moves down, the step floors at 0.995
    apu_resampler.smoothed = 10.0;
    apu_resampler.priming = 0;
    dsp->ring_read = dsp->ring_write;
    for (int k = 0; k < 3000; k++)
        push(0, 0);
    std::vector<int16_t> block(2 * 100);
    apu_resample(dsp.get(), block.data(), 100);
    // The level moves 5% of the way per block: 10 + 2990 x 0.05 = 159.5. That asks for a ratio of
    // about 0.954, so the floor of 0.995 applies and 66 frames are used.
    double smoothed = 10.0 + (3000 - 10.0) * 0.05;
    double ratio = std::max(0.995, 1.0 + (smoothed - 2136) / 2136 * 0.05);
    EXPECT_DOUBLE_EQ(ratio, 0.995);
    EXPECT_EQ(dsp_ring_available(dsp.get()), 3000u - (uint32_t)(100 * 0.995 * 32040.0 / 48000.0));
}

TEST_F(OutputTest, SineStaysContinuousAcrossBlocks)
{
    push_sine(2400);
    const int n = 800; // one guest frame at 48 kHz
    std::vector<int16_t> all;
    for (int b = 0; b < 40; b++) {
        std::vector<int16_t> block(2 * n);
        apu_resample(dsp.get(), block.data(), n);
        all.insert(all.end(), block.begin(), block.end());
        // A block of 800 uses about 800 x 0.6675 = 534 frames, so this refill keeps the fill
        // nearly level.
        push_sine(534);
    }
    EXPECT_EQ(apu_resampler.priming, 0);
    int max_jump = 0, crossings = 0;
    // Skips the 64 fade-in frames, whose changing gain is not part of the sine.
    for (size_t i = 2 * 64; i + 2 < all.size(); i += 2) {
        max_jump = std::max(max_jump, std::abs(all[i + 2] - all[i]));
        EXPECT_EQ(all[i], -all[i + 1]);
        crossings += (all[i] < 0) != (all[i + 2] < 0);
    }
    // 500 Hz at 48 kHz moves at most 2 pi 500 / 48000 x 10000 = 655 per frame
    EXPECT_LT(max_jump, 700);
    double seconds = (all.size() / 2 - 64) / 48000.0;
    // Two sign changes make one cycle. The 10 Hz margin leaves room for the step's 0.5%
    // correction, which shifts 500 Hz by at most 2.5 Hz.
    EXPECT_NEAR(crossings / 2.0 / seconds, 500.0, 10.0);
}

TEST_F(OutputTest, UnderrunFadesFromTheLastFrameAndPrimesAgain)
{
    for (int k = 0; k < 2136; k++)
        push(6400, 6400);
    std::vector<int16_t> block(2 * 64);
    apu_resample(dsp.get(), block.data(), 64); // fade-in done
    dsp->ring_read = dsp->ring_write - 40;     // only 40 frames left
    std::vector<int16_t> b2(2 * 200);
    apu_resample(dsp.get(), b2.data(), 200);
    // At about two thirds of a ring frame per output frame, the 40 frames last for some 60 outputs
    // before the fade begins.
    int produced = 0;
    while (produced < 200 && b2[2 * produced] == 6400)
        produced++;
    ASSERT_GT(produced, 50);
    EXPECT_EQ(b2[2 * produced], 6400 * 63 / 64);
    EXPECT_EQ(b2[2 * (produced + 62)], 6400 * 1 / 64);
    EXPECT_EQ(b2[2 * (produced + 63)], 0);
    EXPECT_EQ(b2[2 * 199], 0);
    EXPECT_EQ(apu_resampler.priming, 1);
    EXPECT_EQ(apu_resampler.last[0], 0);
}

TEST_F(OutputTest, ResetFadesOutFromTheRememberedFrame)
{
    apu_resampler.last[0] = 6400;
    apu_resampler.last[1] = -6400;
    apu_output_reset();
    for (int k = 0; k < 3000; k++)
        push(1, 1);
    std::vector<int16_t> block(2 * 64);
    apu_resample(dsp.get(), block.data(), 64);
    // The fade-out comes first although the ring already holds enough frames. It fills this whole
    // block, from 6400 x 63 / 64 = 6300 down to 0, so priming can end only in the next one.
    EXPECT_EQ(block[0], 6300);
    EXPECT_EQ(block[1], -6300);
    EXPECT_EQ(block[2 * 63], 0);
    EXPECT_EQ(apu_resampler.priming, 1);
    apu_resample(dsp.get(), block.data(), 64);
    EXPECT_EQ(apu_resampler.priming, 0);
}

TEST_F(OutputTest, RenderBlockWithoutAMachineIsSilence)
{
    // Filled with 5 so that the silence has to be written, not just left in place.
    std::vector<int16_t> block(2 * 32, 5);
    apu_render_audio(block.data(), 32, 2);
    for (int16_t s : block)
        EXPECT_EQ(s, 0);
}

struct SfxTest : ::testing::Test {
    std::vector<int16_t> mono{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};
    std::vector<int16_t> stereo{100, -100, 200, -200, 300, -300, 400, -400};
    void SetUp() override
    {
        std::memset(apu_sfx_sounds, 0, sizeof apu_sfx_sounds);
        apu_sfx_stop_all();
        apu_sfx_sounds[0] = ApuSfxSound{mono.data(), 8, 48000, 1};
        apu_sfx_sounds[1] = ApuSfxSound{stereo.data(), 4, 24000, 2};
    }
    void TearDown() override
    {
        // The sound table points into this fixture's vectors, so voices and entries must be gone
        // before those are freed.
        apu_sfx_stop_all();
        std::memset(apu_sfx_sounds, 0, sizeof apu_sfx_sounds);
    }
};

TEST_F(SfxTest, MonoSoundPlaysOnBothChannelsAndEnds)
{
    // A voice's id is the sound's index plus one, and 0 marks a free voice. Volume is in percent:
    // frame 3 becomes 10 + 3000 / 2 = 1510.
    apu_sfx_voices[0] = ApuSfxVoice{1, 0, 50, 0, 0, 0, 0};
    std::vector<int16_t> block(2 * 10, 10);
    apu_sfx_mix(block.data(), 10, 48000, 2);
    for (int f = 0; f < 8; f++) {
        EXPECT_EQ(block[2 * f], 10 + mono[f] / 2);
        EXPECT_EQ(block[2 * f + 1], 10 + mono[f] / 2);
    }
    EXPECT_EQ(block[2 * 8], 10);
    EXPECT_EQ(apu_sfx_voices[0].id, 0);
}

TEST_F(SfxTest, StereoSoundIsInterpolatedAndFoldedForMonoOutput)
{
    apu_sfx_voices[1] = ApuSfxVoice{2, 0, 100, 1024, 0, 0, 0};
    std::vector<int16_t> block(4, 0);
    apu_sfx_mix(block.data(), 4, 48000, 1); // half speed of the 24 kHz sound
    // Folding to mono averages left and right, so 100 and -100 cancel out.
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 0);
    apu_sfx_voices[1] = ApuSfxVoice{2, 0, 100, 0, 0, 0, 0};
    std::vector<int16_t> st(2 * 3, 0);
    apu_sfx_mix(st.data(), 3, 48000, 2);
    EXPECT_EQ(st[0], 100);
    EXPECT_EQ(st[1], -100);
    // 24 kHz into 48 kHz steps half a frame, so the second output lies midway between 100 and 200.
    // Speed 0 plays at the same rate as 1024.
    EXPECT_EQ(st[2], 150);
    EXPECT_EQ(st[3], -150);
    EXPECT_EQ(apu_sfx_sample_at(&apu_sfx_sounds[1], 3, 0x80000000u, 0), 400); // last frame repeats
}

TEST_F(SfxTest, LoopPastTheEndRestartsAtTheLoopStart)
{
    // Positions hold whole frames in the upper 32 bits, and a speed of 1024 is one frame per
    // output here. From 5 the voice reaches 25; taking off the loop length of 4 would still leave
    // 21, past the end at 6, so it goes to the start at 2.
    apu_sfx_voices[2] = ApuSfxVoice{1, (uint64_t)5 << 32, 100, 1024 * 20, 1, 2, 6};
    std::vector<int16_t> block(2, 0);
    apu_sfx_mix(block.data(), 1, 48000, 2); // 5 + 20 frames: past the end by more than the loop
    EXPECT_EQ(apu_sfx_voices[2].position, (uint64_t)2 << 32);
    apu_sfx_voices[2].speed = 1024 * 2;
    apu_sfx_mix(block.data(), 1, 48000, 2); // 2 + 2 = 4: inside the loop
    EXPECT_EQ(apu_sfx_voices[2].position >> 32, 4u);
    apu_sfx_mix(block.data(), 1, 48000, 2); // 6 = loop end: back by the loop length
    EXPECT_EQ(apu_sfx_voices[2].position >> 32, 2u);
}

TEST_F(SfxTest, HugeStepsNeitherOverflowNorWrap)
{
    apu_sfx_sounds[2] = ApuSfxSound{mono.data(), 8, 0xFFFFFFFFu, 1};
    // The step comes to about 10^12 source frames, too many for the position's 32 whole-frame
    // bits. The voice must end even though its loop flag is set.
    apu_sfx_voices[3] = ApuSfxVoice{3, 0, 100, 0x7FFFFFFF, 1, 0, 8};
    std::vector<int16_t> block(2, 0);
    apu_sfx_mix(block.data(), 1, 8000, 2);
    EXPECT_EQ(apu_sfx_voices[3].id, 0);
    std::vector<int16_t> ignored(2, 3);
    apu_sfx_voices[0] = ApuSfxVoice{1, 0, 100, 0, 0, 0, 0};
    // A rate just under the 8,000 used above, a channel count of three and a null buffer: the
    // buffer has to keep its value of 3.
    apu_sfx_mix(ignored.data(), 1, 7999, 2);
    apu_sfx_mix(ignored.data(), 1, 48000, 3);
    apu_sfx_mix(nullptr, 1, 48000, 2);
    EXPECT_EQ(ignored[0], 3);
    // No sound answers to this id, so the mixer frees the voice.
    apu_sfx_voices[0] = ApuSfxVoice{65, 0, 100, 0, 0, 0, 0};
    apu_sfx_mix(ignored.data(), 1, 48000, 2);
    EXPECT_EQ(apu_sfx_voices[0].id, 0);
}

TEST_F(SfxTest, MixClampsTheSum)
{
    std::vector<int16_t> loud{30000, 30000};
    apu_sfx_sounds[3] = ApuSfxSound{loud.data(), 2, 48000, 1};
    apu_sfx_voices[0] = ApuSfxVoice{4, 0, 100, 0, 0, 0, 0};
    std::vector<int16_t> block{30000, -30000};
    apu_sfx_mix(block.data(), 1, 48000, 2);
    // 30000 + 30000 is held at 32767 instead of wrapping to a negative sample, while the right
    // channel's sum of 0 needs no limit.
    EXPECT_EQ(block[0], 32767);
    EXPECT_EQ(block[1], 0);
}

} // namespace
