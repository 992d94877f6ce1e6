// S-DSP rules at their edges, sample by sample, with the values worked out by
// hand: the decay-to-sustain switch around the sustain level, the echo
// filter's taps one at a time on an impulse, when ESA and EDL are taken, and
// the step of a pitch-modulated voice.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu_fixture.h"

namespace {

// ---- envelope ----

struct DecayCase {
    const char *name;
    uint16_t from;        // the level in decay
    uint16_t level[3];    // the level after samples 0, 1 and 2
    int mode[3];          // the mode after them
};

void PrintTo(const DecayCase &c, std::ostream *os) { *os << c.name; }

class DspDecayToSustain : public ::testing::TestWithParam<DecayCase> {};

// ADSR1 $FF (ADSR in use, decay rate 7: rate 30, every 2 samples on the
// shared counter, offset 536: sample 0 sees the counter at 0 and fires,
// sample 1 sees $77FF and does not), ADSR2 $60 (sustain level 3, sustain
// rate 0: never steps). Every sample the decay works out its next value,
// (level - 1) - ((level - 1) >> 8), and is in sustain from the sample whose
// value has bits 10-8 equal to the sustain level (768-1,023), whether the
// rate keeps that value or not.
TEST_P(DspDecayToSustain, ModeChangesOnTheValueWorkedOut)
{
    const DecayCase &c = GetParam();
    ApuFixture f;
    f.dsp_write(0x6C, 0x20); // no soft reset, not muted, echo writes off
    f.dsp_write(0x05, 0xFF);
    f.dsp_write(0x06, 0x60);
    DspVoice *v = &f.dsp()->voices[0];
    v->env_mode = DSP_ENV_DECAY;
    v->level = c.from;
    for (int k = 0; k < 3; k++) {
        dsp_cycle(f.dsp());
        EXPECT_EQ(v->level, c.level[k]) << c.name << ", sample " << k;
        EXPECT_EQ(v->env_mode, c.mode[k]) << c.name << ", sample " << k;
    }
    if (c.mode[2] != DSP_ENV_SUSTAIN)
        return;
    for (int k = 0; k < 8; k++)
        dsp_cycle(f.dsp());
    EXPECT_EQ(v->level, c.level[2]) << "sustain rate 0 never steps";
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DspDecayToSustain,
    ::testing::Values(
        // 1,028 - 1 - 4 = 1,023: bits 10-8 are 3, and sample 0 keeps it.
        DecayCase{"StepLandingOn1023", 1028, {1023, 1023, 1023}, {DSP_ENV_SUSTAIN, DSP_ENV_SUSTAIN, DSP_ENV_SUSTAIN}},
        // 1,029 gives exactly 1,024 (bits 10-8 are 4: still decay); sample 1
        // works out 1,024 - 1 - 3 = 1,020, in sustain, but does not keep it.
        DecayCase{"StepLandingOn1024", 1029, {1024, 1024, 1024}, {DSP_ENV_DECAY, DSP_ENV_SUSTAIN, DSP_ENV_SUSTAIN}},
        // 700 is below the sustain level's values: 700 - 1 - 2 = 697 kept,
        // then 694 worked out and not kept; the decay goes on.
        DecayCase{"BelowTheSustainLevel", 700, {697, 697, 694}, {DSP_ENV_DECAY, DSP_ENV_DECAY, DSP_ENV_DECAY}},
        // 1,100 gives 1,095 on sample 0; sample 1 works out 1,090, not kept.
        DecayCase{"AboveTheSustainLevel", 1100, {1095, 1095, 1090}, {DSP_ENV_DECAY, DSP_ENV_DECAY, DSP_ENV_DECAY}}),
    [](const ::testing::TestParamInfo<DecayCase> &i) { return std::string(i.param.name); });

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
// is 0. After reset the echo base is 0 and a pass one frame long, so sample
// 0 reads frame 0 at $0000 (zeros); its clock 29 takes ESA for the next
// sample and, its frame being a pass's first, EDL for the pass: sample 1
// reads frame 1 of $8000, and sample n frame n: the impulse enters the
// filter at sample 5 as half its value (left $1000 = 4096, right -2048).
// Tap k weighs the sample read 7 - k samples earlier (tap 7 the newest, tap
// 0 the oldest), by coefficient / 64. With one tap set, the echo input is
// one sample long: 4096 x c / 64 left at sample 5 + (7 - k). The output is
// that AND NOT 1 times the echo volume (64) / 128. No voice plays and the
// main volume is 0, so every other output sample is 0.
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
        bool at = k == 5 + c.delay;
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

// ---- echo buffer base and length ----

// Echo writes on, no voice and no feedback: every sample writes a zero
// frame at base + offset x 4. ESA is read on clock 29 of every sample for
// the next one; EDL on clock 29 of a pass's first sample. After reset (base
// 0, one-frame pass) sample 0 writes at $0000, takes ESA $40 and EDL 1 (512
// frames): samples 1 to 100 write frames 1 to 100 at $4000. ESA $60 and EDL
// 2 written after sample 100: sample 101 still writes at $4000 (its base was
// read on sample 100's clock 29), samples 102 to 511 write frames 102 to 511
// at $6000, sample 512 frame 0 there, and the pass it starts has 1,024
// frames: samples 513 to 1,535 write frames 1 to 1,023; sample 1,536 frame 0
// again.
TEST(DspRules, EsaIsTakenForTheNextSampleAndEdlForTheNextPass)
{
    ApuFixture f;
    uint8_t *ram = f.apu->ram;
    std::memset(ram + 0x4000, 0xAA, 0x4000);
    f.dsp_write(0x6D, 0x40);
    f.dsp_write(0x7D, 0x01);
    f.dsp_write(0x6C, 0x00);
    auto frame_written = [&](uint16_t base, int frame) {
        for (int b = 0; b < 4; b++)
            if (ram[base + frame * 4 + b] != 0)
                return false;
        return true;
    };
    for (int k = 0; k <= 100; k++)
        dsp_cycle(f.dsp());
    EXPECT_FALSE(frame_written(0x4000, 0));
    for (int frame = 1; frame <= 100; frame++)
        ASSERT_TRUE(frame_written(0x4000, frame)) << "frame " << frame;
    EXPECT_FALSE(frame_written(0x4000, 101));
    f.dsp_write(0x6D, 0x60);
    f.dsp_write(0x7D, 0x02);
    dsp_cycle(f.dsp());
    EXPECT_TRUE(frame_written(0x4000, 101));
    EXPECT_FALSE(frame_written(0x6000, 101));
    dsp_cycle(f.dsp());
    EXPECT_TRUE(frame_written(0x6000, 102)) << "ESA is in use from the sample after";
    EXPECT_FALSE(frame_written(0x4000, 102));
    for (int k = 103; k <= 511; k++)
        dsp_cycle(f.dsp());
    EXPECT_EQ(f.dsp()->echo_length, 512) << "the pass keeps its length";
    EXPECT_FALSE(frame_written(0x6000, 0));
    dsp_cycle(f.dsp());
    EXPECT_TRUE(frame_written(0x6000, 0)) << "sample 512 starts a pass";
    EXPECT_EQ(f.dsp()->echo_length, 1024) << "the new pass has EDL 2's length";
    for (int k = 513; k <= 1535; k++)
        dsp_cycle(f.dsp());
    for (int frame = 0; frame < 1024; frame++)
        ASSERT_TRUE(frame_written(0x6000, frame)) << "frame " << frame;
    EXPECT_FALSE(frame_written(0x6000, 1024));
    EXPECT_EQ(f.dsp()->echo_offset, 0) << "sample 1,536 starts the next pass";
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
// $7F) x 16) that it already has, so its output is known each sample:
// level x noise >> 11. The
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
    f.dsp()->voices[0].level = (uint16_t)((c.gain & 0x7F) * 16); // voice 0 already at its level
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
