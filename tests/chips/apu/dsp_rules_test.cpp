// S-DSP rules at their edges, sample by sample, with the values worked out by
// hand: the decay-to-sustain switch when a decay step lands exactly on the
// sustain level, the echo filter's taps one at a time on an impulse, and the
// step of a pitch-modulated voice.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu_fixture.h"

namespace {

// ---- envelope ----

// ADSR1 $FF (ADSR in use, decay rate 7: rate 30, every 2 samples on the
// shared counter, offset 536: the samples whose counter is even; sample 0
// sees $77FF, sample 1 $77FE), ADSR2 $60 (sustain level 3: (3 + 1) x 256 =
// 1024, sustain rate 0: never steps). From decay at level 1029 the next
// step takes
// ((1029 - 1) >> 8) + 1 = 5 off: exactly 1024, the sustain level. Only a
// level below the sustain level switches to sustain, so the voice stays in
// decay; the step after takes ((1024 - 1) >> 8) + 1 = 4 off: 1020 switches,
// and the level stays there.
TEST(DspRules, DecayReachingTheSustainLevelExactlyStaysInDecay)
{
    ApuFixture f;
    f.dsp_write(0x6C, 0x20); // no soft reset, not muted, echo writes off
    f.dsp_write(0x05, 0xFF);
    f.dsp_write(0x06, 0x60);
    DspVoice *v = &f.dsp()->voices[0];
    ASSERT_EQ(v->sustain_level, 1024);
    v->env_mode = DSP_ENV_DECAY;
    v->level = 1029;

    dsp_cycle(f.dsp());
    EXPECT_EQ(v->level, 1029) << "the counter is odd on sample 0";
    dsp_cycle(f.dsp());
    EXPECT_EQ(v->level, 1024);
    EXPECT_EQ(v->env_mode, DSP_ENV_DECAY) << "at the sustain level, not below it";
    EXPECT_EQ(f.dsp()->regs[0x08], 1024 >> 4);
    dsp_cycle(f.dsp());
    dsp_cycle(f.dsp());
    EXPECT_EQ(v->level, 1020);
    EXPECT_EQ(v->env_mode, DSP_ENV_SUSTAIN);
    for (int k = 0; k < 8; k++)
        dsp_cycle(f.dsp());
    EXPECT_EQ(v->level, 1020) << "sustain rate 0 never steps";
}

// ---- echo FIR ----

struct TapCase {
    const char *name;
    int tap;
    int8_t coefficient;
    int delay;  // samples after the impulse is read
    int left, right;
};

void PrintTo(const TapCase &c, std::ostream *os) { *os << c.name; }

class DspFirTap : public ::testing::TestWithParam<TapCase> {};

// The echo buffer (ESA $80: $8000, EDL 1: 512 frames, echo writes off) holds
// one impulse, left $2000 and right -$1000, in frame 5; every other frame
// is 0. After reset the echo unit has one frame left before it wraps, so
// sample 0 reads frame 0 of the reset's base ($0000, zeros), the wrap takes
// ESA, sample 1 reads frame 0 of $8000, and sample n frame n - 1: the
// impulse enters the filter at sample 6 as half its value (left $1000 =
// 4096, right -2048). Tap k weighs the sample
// read 7 - k samples earlier (tap 7 the newest, tap 0 the oldest), by
// coefficient / 64. With one tap set, the echo input is one sample long:
// 4096 x c / 64 left at sample 6 + (7 - k). The output is that AND NOT 1
// times the echo volume (64) / 128. No voice plays and the main volume is 0,
// so every other output sample is 0.
TEST_P(DspFirTap, ImpulseComesOutOnceThroughTheOneTap)
{
    const TapCase &c = GetParam();
    ApuFixture f;
    uint8_t *ram = f.apu->ram;
    ram[0x8000 + 5 * 4] = 0x00;
    ram[0x8000 + 5 * 4 + 1] = 0x20;
    ram[0x8000 + 5 * 4 + 2] = 0x00;
    ram[0x8000 + 5 * 4 + 3] = 0xF0;
    f.dsp_write(0x6C, 0x20);
    f.dsp_write(0x6D, 0x80);
    f.dsp_write(0x7D, 0x01);
    f.dsp_write(0x2C, 64);
    f.dsp_write(0x3C, 64);
    f.dsp_write((uint8_t)(c.tap << 4 | 0x0F), (uint8_t)c.coefficient);
    const int samples = 24;
    for (int k = 0; k < samples; k++)
        dsp_cycle(f.dsp());
    ASSERT_EQ(dsp_ring_available(f.dsp()), (uint32_t)samples);
    for (int k = 0; k < samples; k++) {
        DspFrame fr = dsp_ring_peek(f.dsp(), (uint32_t)k);
        bool at = k == 6 + c.delay;
        EXPECT_EQ(fr.left, at ? c.left : 0) << "sample " << k;
        EXPECT_EQ(fr.right, at ? c.right : 0) << "sample " << k;
    }
    EXPECT_EQ(ram[0x8000 + 5 * 4 + 1], 0x20) << "echo writes are off";
}

INSTANTIATE_TEST_SUITE_P(
    Taps, DspFirTap,
    ::testing::Values(
        // 4096 x 64 / 64 = 4096; x 64 / 128 = 2048. Right: -2048 -> -1024.
        TapCase{"Fir7IsTheNewestSample", 7, 64, 0, 2048, -1024},
        TapCase{"Fir0IsTheOldestSample", 0, 64, 7, 2048, -1024},
        // 4096 x -32 / 64 = -2048 -> -1024; right -2048 x -32 / 64 = 1024 -> 512.
        TapCase{"Fir3NegativeFourSamplesLater", 3, -32, 4, -1024, 512}),
    [](const ::testing::TestParamInfo<TapCase> &i) { return std::string(i.param.name); });

// ---- echo buffer base ----

// ESA is taken when the echo buffer wraps, not when it is written. EDL 1
// (512 frames), echo writes on, no voice and no feedback: every sample
// writes a zero frame at the base in use + offset x 4. After reset the
// buffer wraps after sample 0, which takes ESA $40; samples 1 to 512 write
// frames 0 to 511 there. ESA $60 written after sample 100 is taken by the
// wrap after sample 512: sample 513 writes frame 0 at $6000.
TEST(DspRules, EchoBufferBaseIsTakenWhenTheBufferWraps)
{
    ApuFixture f;
    uint8_t *ram = f.apu->ram;
    std::memset(ram + 0x4000, 0xAA, 0x0800);
    std::memset(ram + 0x6000, 0xAA, 0x0800);
    f.dsp_write(0x6D, 0x40);
    f.dsp_write(0x7D, 0x01);
    f.dsp_write(0x6C, 0x00);
    for (int k = 0; k <= 100; k++)
        dsp_cycle(f.dsp());
    f.dsp_write(0x6D, 0x60);
    for (int k = 101; k <= 512; k++)
        dsp_cycle(f.dsp());
    for (int a = 0x4000; a < 0x4800; a++)
        ASSERT_EQ(ram[a], 0) << "frame " << (a - 0x4000) / 4 << " at the former base";
    for (int a = 0x6000; a < 0x6800; a++)
        ASSERT_EQ(ram[a], 0xAA) << std::hex << a << ": nothing at the new base before the wrap";
    dsp_cycle(f.dsp());
    for (int a = 0x6000; a < 0x6004; a++)
        EXPECT_EQ(ram[a], 0) << std::hex << a;
    EXPECT_EQ(ram[0x6004], 0xAA);
}

// ---- pitch modulation ----

struct PmonCase {
    const char *name;
    uint8_t gain;       // voice 0's direct GAIN register
    int16_t noise;      // the noise value voice 0 plays
    uint16_t pitch;     // voice 1's pitch
    int16_t output;     // voice 0's output: level x noise >> 11
    uint16_t step;      // voice 1's step
    uint16_t second;    // voice 1's pitch counter after the second sample
};

void PrintTo(const PmonCase &c, std::ostream *os) { *os << c.name; }

class DspPitchModulation : public ::testing::TestWithParam<PmonCase> {};

// Voice 0 plays the noise value (NON) at a direct GAIN level ((GAIN AND
// $7F) x 16), so its output is known each sample: level x noise >> 11. The
// noise period is 0, so the noise value stays. Voice 1 has PMON set: its
// step is pitch x ((voice 0's output of the same sample >> 4) + 1024) >> 10,
// not limited itself. Voice 1 is not keyed on; its pitch counter moves all
// the same, by the step each sample, with only its position capped: it may
// run at most to the end of the four-sample group after the one it is in
// (groups counted from a sample's start, $3000 in the counter: they begin at
// $3000, $7000, $B000 and $F000).
TEST_P(DspPitchModulation, StepFollowsThePredecessorsOutput)
{
    const PmonCase &c = GetParam();
    ApuFixture f;
    f.dsp_write(0x6C, 0x20);
    f.dsp()->noise = c.noise;
    f.dsp_write(0x3D, 0x01);  // NON: voice 0
    f.dsp_write(0x05, 0x00);  // GAIN in use
    f.dsp_write(0x07, c.gain);
    f.dsp_write(0x2D, 0x02);  // PMON: voice 1
    f.dsp_write(0x02, 0x00);  // voice 0 pitch 0
    f.dsp_write(0x03, 0x00);
    f.dsp_write(0x12, (uint8_t)c.pitch);
    f.dsp_write(0x13, (uint8_t)(c.pitch >> 8));
    const DspVoice *v0 = &f.dsp()->voices[0], *v1 = &f.dsp()->voices[1];
    dsp_cycle(f.dsp());
    EXPECT_EQ(v0->output, c.output);
    EXPECT_EQ(v1->counter, c.step) << "the first sample uses voice 0's output of that sample";
    dsp_cycle(f.dsp());
    EXPECT_EQ(v1->counter, c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DspPitchModulation,
    ::testing::Values(
        // level 2032 x -16384 >> 11 = -16256; >> 4 = -1016; + 1024 = 8; 4096 x 8 >> 10 = 32
        PmonCase{"NearSilentFactor", 0x7F, -16384, 0x1000, -16256, 32, 64},
        // level 1024 x -16384 >> 11 = -8192; >> 4 = -512; + 1024 = 512; 4096 x 512 >> 10 = 2048
        PmonCase{"HalfSpeed", 0x40, -16384, 0x1000, -8192, 2048, 4096},
        // level 2032 x -1000 >> 11 = -993 (floor of -992.2); >> 4 = -63; + 1024 = 961;
        // 0x1234 (4660) x 961 >> 10 = 4373 (4373.4)
        PmonCase{"RoundsDown", 0x7F, -1000, 0x1234, -993, 4373, 8746},
        // level 2032 x 12288 >> 11 = 12192; >> 4 = 762; + 1024 = 1786; 4096 x 1786 >> 10 = 7144
        PmonCase{"FasterThanThePitch", 0x7F, 12288, 0x1000, 12192, 7144, 14288},
        // 16383 x 1786 >> 10 = 28574, taken whole: from 0 (in the group from
        // $F000 of the block before) the position may reach $6FFF = 28,671.
        // From 28,574 ($6F9E, in the group from $3000) it may reach $AFFF =
        // 45,055: the second step is cut there.
        PmonCase{"StepAbove16383IsNotClamped", 0x7F, 12288, 0x3FFF, 12192, 28574, 45055}),
    [](const ::testing::TestParamInfo<PmonCase> &i) { return std::string(i.param.name); });

} // namespace
