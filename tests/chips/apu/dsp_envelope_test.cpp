// The S-DSP's envelope and the counter it shares with the noise, through
// the sound module running the fixture's SPC700 programs
// (tests/roms/lorom_dsp_keyon.s), uploaded through the boot ROM's protocol.
// Every case is checked sample by sample against the documented rules of
// dsp_reference.h: each sample the envelope works out its next value and
// decides its mode changes on it, and keeps the value only where its rate
// fires on the counter; the level a sample plays is the one the envelope
// kept on the sample before, and ADSR1, ADSR2 and GAIN are read as they
// stand when the sample is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dsp_program_run.h"
#include "dsp_reference.h"

using namespace dsprun;
using dspref::mixed;
using dspref::poll_after;

namespace {

// Follows voice 0 (source 0 at pitch $1000, volume 127) of a program from
// the sample that takes its key-on: each sample's ENVX and output against the
// reference envelope, run with the registers the program had written by
// then. Returns the reference after `span` samples past the key-on and the
// highest level it kept.
struct Followed {
    dspref::EnvRef env;
    int32_t peak = 0;
    std::vector<int32_t> kept; // the level after each run, from the first
};

Followed follow_voice0(ProgramRun &r, uint32_t p, uint32_t span, const std::string &what)
{
    Followed got;
    dspref::EnvRef &e = got.env;
    for (uint32_t n = p; n <= p + span; n++) {
        uint8_t envx = r.through_sample(n, 0x08);
        EXPECT_EQ(envx, e.level >> 4) << what << ": ENVX of sample " << n - p << " after the key-on";
        int32_t want = n >= p + 6 ? mixed(e.level, source0_at((int)(n - p - 6))) : 0;
        EXPECT_EQ(r.out[n].left, want) << what << ": sample " << n - p << " after the key-on";
        if (envx != e.level >> 4 || r.out[n].left != want)
            return got;
        if (n >= p + 5) {
            uint32_t c = 32 * n;
            dspref::run_envelope(e, n, dspref::value_at(r.of(0x05), c), dspref::value_at(r.of(0x06), c),
                                 dspref::value_at(r.of(0x07), c));
            got.peak = std::max(got.peak, e.level);
            got.kept.push_back(e.level);
        }
    }
    return got;
}

// ---- one envelope and noise clock ----

class DspEnvelopeClock : public ::testing::TestWithParam<int> {};

// Image 3 with GAIN linear increase ($C0 | rate) and an idle of 1, 40 or
// 117 loop turns before KON: the level goes up 32 on exactly the samples the
// shared counter gives the rate, from the envelope's first run on, wherever
// the key-on fell. Every rate, each over at least two of its periods.
TEST_P(DspEnvelopeClock, GainStepsFallOnTheSharedCounter)
{
    const int rate = GetParam();
    const uint32_t span = 2u * dspref::kRates[rate] + 40;
    std::vector<uint32_t> polls;
    for (uint8_t idle : {1, 40, 117}) {
        std::vector<uint8_t> img = image(kGainRate);
        patch(img, 0x07, (uint8_t)(0xC0 | rate));
        patch(img, 0xFD, idle);
        ProgramRun r;
        r.upload(img);
        uint32_t p = poll_after(r.landing(0x4C));
        polls.push_back(p);
        Followed f = follow_voice0(r, p, span, "rate " + std::to_string(rate) + ", idle " + std::to_string(idle));
        EXPECT_GE(f.env.level, 64) << "rate " << rate << " stepped at least twice";
    }
    EXPECT_NE(polls[0], polls[1]);
    EXPECT_NE(polls[1], polls[2]);
}

INSTANTIATE_TEST_SUITE_P(Rates, DspEnvelopeClock, ::testing::Range(1, 32),
                         [](const ::testing::TestParamInfo<int> &i) { return "Rate" + std::to_string(i.param); });

// The noise generator steps on the same counter, on the clock before each
// sample: once FLG's noise rate is written, the value follows its shift
// register on exactly the samples the counter gives that rate.
TEST(DspEnvelopeClockNoise, NoiseStepsFallOnTheSharedCounter)
{
    for (int rate : {2, 11, 18, 30}) {
        std::vector<uint8_t> img = image(kGainRate);
        patch(img, 0x6C, (uint8_t)(0x20 | rate));
        ProgramRun r;
        r.upload(img);
        uint32_t c = r.landing(0x6C);
        int32_t noise = -16384; // $4000 from the reset; FLG's rate was 0 until now
        int steps = 0;
        for (uint32_t n = c / 32 + 1; n < c / 32 + 3200; n++) {
            r.run_to_sample(n);
            if (32 * n - 2 >= c && dspref::fires(n, rate)) {
                int32_t next = ((noise >> 1) & 0x3FFF) | (((noise ^ (noise >> 1)) & 1) << 14);
                noise = (next ^ 0x4000) - 0x4000;
                steps++;
            }
            ASSERT_EQ(r.f.dsp()->noise, noise) << "rate " << rate << ", sample " << n;
        }
        EXPECT_GE(steps, 2) << "rate " << rate;
    }
}

// ---- the envelope's modes ----

struct EnvCase {
    const char *name;
    uint8_t adsr1, adsr2, gain;         // at the key-on
    uint8_t gain2, adsr2_2, adsr1_2;    // four ticks later, in this order
    uint32_t span;                      // samples followed from the key-on
    int32_t peak;                       // the highest level (-1: any)
    int32_t final_level;                // the level at the end (-1: any)
};

void PrintTo(const EnvCase &c, std::ostream *os) { *os << c.name; }

class DspEnvelopeModes : public ::testing::TestWithParam<EnvCase> {};

// Image 5 writes ADSR1, ADSR2 and GAIN and keys voice 0 on; four ticks (256
// samples) later it writes GAIN, ADSR2 and ADSR1 again.
TEST_P(DspEnvelopeModes, LevelFollowsTheRulesSampleBySample)
{
    const EnvCase &c = GetParam();
    std::vector<uint8_t> img = image(kEnvelope);
    patch(img, 0x05, c.adsr1);
    patch(img, 0x06, c.adsr2);
    patch(img, 0x07, c.gain);
    patch(img, 0x07, c.gain2, 1);
    patch(img, 0x06, c.adsr2_2, 1);
    patch(img, 0x05, c.adsr1_2, 1);
    ProgramRun r;
    r.upload(img);
    uint32_t p = poll_after(r.landing(0x4C));
    Followed f = follow_voice0(r, p, c.span, c.name);
    if (c.peak >= 0) {
        EXPECT_EQ(f.peak, c.peak) << c.name;
    }
    if (c.final_level >= 0) {
        EXPECT_EQ(f.env.level, c.final_level) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DspEnvelopeModes,
    ::testing::Values(
        // Attack 14 (rate 29) adds 32: from 2,016 the value worked out is
        // 2,048, past $7FF, so the attack ends there, on a sample its rate
        // does not fire: the level peaks at 2,016. The decay's first value,
        // 2,008, has bits 10-8 = 7 = the sustain level: sustain at once
        // (2,008 is kept if decay rate 16 fires then), and sustain rate 0
        // never fires.
        EnvCase{"AttackEndsWhereItsValuePassesFull", 0x8E, 0xE0, 0x00, 0x00, 0xE0, 0x8E, 400, 2016, -1},
        // Attack 15 adds 1,024 every sample; decay 7 (rate 30) runs until a
        // value with bits 10-8 = 2 (sustain level 2), then sustain rate 31
        // takes it down every sample.
        EnvCase{"DecayRunsToTheSustainLevelThenTheSustainRate", 0xFF, 0x5F, 0x00, 0x00, 0x5F, 0xFF, 2000, 2047, -1},
        // Attack 10 (rate 21), decay 3 (rate 22), sustain level 2, sustain
        // rate 5.
        EnvCase{"SlowAttackDecayAndSustain", 0xBA, 0x45, 0x00, 0x00, 0x45, 0xBA, 3000, 2016, -1},
        // GAIN rate 31 climbs past $7FF (the attack mode ends, under GAIN);
        // then direct GAIN $44 sets 1,088, and ADSR (decay 7, rate 30) with
        // ADSR2 $60 takes it down 5 a step: from 1,028 the value worked out
        // is 1,023, whose bits 10-8 are 3, the sustain level: sustain, and
        // sustain rate 0 keeps the level where it is.
        EnvCase{"DecayBecomesSustainAtAValueOf1023", 0x00, 0x00, 0xDF, 0x44, 0x60, 0xFF, 400, 2047, 1028},
        // The same climb, then direct GAIN $20 sets 512, below sustain
        // level 3's values (768-1,023): the decay never meets them and runs
        // on to 0 (sustain rate 0 would have held it).
        EnvCase{"DecayBelowTheSustainLevelNeverReachesIt", 0x00, 0x00, 0xDF, 0x20, 0x60, 0xFF, 1200, 2047, 0},
        // Direct 2,032, then linear decrease (rate 26): 32 a step to 0.
        EnvCase{"GainLinearDecrease", 0x00, 0x00, 0x7F, 0x9A, 0x00, 0x00, 700, 2032, 0},
        // Direct 2,032, then exponential decrease (rate 26).
        EnvCase{"GainExponentialDecrease", 0x00, 0x00, 0x7F, 0xBA, 0x00, 0x00, 1200, 2032, -1},
        // The bent line from 0 at rate 31: +32 up to $600, +8 from there.
        EnvCase{"GainBentLineFromSilence", 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 250, 2047, 2047}),
    [](const ::testing::TestParamInfo<EnvCase> &i) { return std::string(i.param.name); });

// Direct GAIN 1,504 ($5E0), then the bent line at rate 20 (every 24
// samples), written by the first, second or third pair of image 5's second
// group (the others write ADSR2 and ADSR1 0): between steps the value worked
// out alternates between 1,536 (+32, the value before was below $600) and
// 1,512 (+8, the value before was $600), so the first step keeps either,
// depending on the sample the GAIN write landed on.
TEST(DspEnvelopeBentLine, LooksAtTheValueWorkedOutTheSampleBefore)
{
    std::set<int32_t> first_steps;
    for (size_t at = 0; at < 3; at++) {
        std::vector<uint8_t> img = image(kEnvelope);
        patch(img, 0x05, 0x00);
        patch(img, 0x06, 0x00);
        patch(img, 0x07, 0x5E);
        size_t second = pair_of(img, 0x07, 1);
        const uint8_t others[2] = {0x06, 0x05};
        for (size_t k = 0, o = 0; k < 3; k++)
            if (k == at)
                set_pair(img, second + k, 0x07, 0xF4);
            else
                set_pair(img, second + k, others[o++], 0x00);
        ProgramRun r;
        r.upload(img);
        uint32_t p = poll_after(r.landing(0x4C));
        Followed f = follow_voice0(r, p, 900, "bent line written by pair " + std::to_string(at));
        for (int32_t level : f.kept)
            if (level != 1504) {
                first_steps.insert(level);
                break;
            }
        EXPECT_GT(f.env.level, 1600);
    }
    EXPECT_EQ(first_steps, (std::set<int32_t>{1512, 1536}));
}

// A state taken between two steps of the bent line, while the value worked
// out last (1,536) is not the level (1,504): that value is in the state.
TEST(DspEnvelopeBentLine, StateTakenBetweenStepsGoesOnTheSame)
{
    std::vector<uint8_t> img = image(kEnvelope);
    patch(img, 0x05, 0x00);
    patch(img, 0x06, 0x00);
    patch(img, 0x07, 0x5E);
    patch(img, 0x07, 0xF4, 1);
    patch(img, 0x06, 0x00, 1);
    patch(img, 0x05, 0x00, 1);
    ProgramRun a;
    a.upload(img);
    a.landing(0x07, 1);
    const DspVoice *v = &a.f.dsp()->voices[0];
    for (int k = 0; k < 200000 && !(v->level == 1504 && v->env_next == 1536); k++)
        a.step();
    ASSERT_EQ(v->level, 1504);
    ASSERT_EQ(v->env_next, 1536);
    expect_state_goes_on(a, 2000);
}

} // namespace
