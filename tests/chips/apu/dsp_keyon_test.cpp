// The S-DSP as the console makes it, through the sound module running the
// key-on fixture's SPC700 programs (tests/roms/lorom_dsp_keyon.s), uploaded
// through the boot ROM's protocol: a voice that only ever had its GAIN
// written, key-on (taken on alternate samples, five silent samples, the new
// sample from position 0, nothing of the old note), the one envelope and
// noise clock every voice shares, and a key-on written under a key-off.
//
// Expected samples come from the documented rules written out here apart
// from the model: the BRR block of source 0 with shift 12 and filter 0 gives
// n x 2,048 for each nibble n; the Gaussian sum at phase 0 weighs the four
// taps by G[255], G[511], G[256] and G[0] (>> 10 each, the first three
// wrapped to 16 bits, the sum clamped and halved); a voice's output is level
// x sample >> 11, the mix (output x volume) >> 6 and then (x main volume) >>
// 7. The counter every envelope and the noise share counts down one a sample
// from $77FF; rate r steps on a sample whose counter c has (c + offset[r])
// mod period[r] = 0, offsets 0, 1,040 and 536 for rates 1, 2, 3 and so on.
// Sample n (counted from the reset) sees the counter $77FF - n mod $7800;
// KON and KOFF are taken on the odd samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apu_fixture.h"
#include "test_util.h"

namespace {

enum Image { kGainOnly = 0, kOldA = 1, kOldB = 2, kGainRate = 3, kKonUnderKoff = 4, kAttack14 = 5 };

std::vector<uint8_t> image(int n)
{
    static const std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path("lorom_dsp_keyon"));
    return upload_image(rom, n);
}

// Sets the value of the program's first table pair for `reg`.
void patch(std::vector<uint8_t> &img, uint8_t reg, uint8_t value)
{
    for (size_t i = 0x80; i + 1 < img.size() && img[i] != 0xFE; i += 2) {
        if (img[i] == reg) {
            img[i + 1] = value;
            return;
        }
    }
    ADD_FAILURE() << "no table entry for register " << int(reg);
}

// ---- the documented rules, apart from the model ----

int32_t clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

constexpr int kSource0[16] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1};

// Source 0's Gaussian sample at whole position k from its start (phase 0).
int32_t source0_at(int k)
{
    const uint16_t *g = dsp_gauss_table;
    int32_t t[4];
    for (int j = 0; j < 4; j++)
        t[j] = kSource0[(k + j) % 16] * 2048;
    int32_t s = (t[0] * g[255]) >> 10;
    s += (t[1] * g[511]) >> 10;
    s += (t[2] * g[256]) >> 10;
    s = (int16_t)s;
    s += (t[3] * g[0]) >> 10;
    return clamp16(s) >> 1;
}

// One voice alone through its volume and the main volume (both 127).
int32_t mixed(int32_t level, int32_t sample)
{
    int32_t out = (int16_t)((level * sample) >> 11);
    int32_t l = clamp16((out * 127) >> 6);
    return clamp16((l * 127) >> 7);
}

uint16_t counter_at(uint32_t n) { return (uint16_t)(0x77FF - n % 0x7800); }

bool fires(uint32_t n, int rate)
{
    static const uint16_t offsets[3] = {0, 1040, 536};
    if (rate == 0)
        return false;
    return (counter_at(n) + offsets[(rate - 1) % 3]) % dsp_rate_table[rate] == 0;
}

// The first sample that takes a KON seen from sample n on.
uint32_t poll_from(uint32_t n) { return n | 1; }

// ---- the module running a fixture program ----

struct ProgramRun {
    ApuFixture f;
    std::vector<DspFrame> out; // every sample since the reset, by number

    void collect()
    {
        DspState *d = f.dsp();
        uint32_t n = dsp_ring_available(d);
        for (uint32_t k = 0; k < n; k++)
            out.push_back(dsp_ring_peek(d, k));
        dsp_ring_consume(d, n);
        ASSERT_EQ(out.size(), d->ring_write) << "a frame was dropped";
    }
    void upload(const std::vector<uint8_t> &img)
    {
        ASSERT_FALSE(img.empty());
        ASSERT_TRUE(ipl_upload(f.apu, 0x0200, img, 0x0200));
        collect();
    }
    // Runs clock by clock until S-DSP register `reg` reads `value`; returns
    // the number of the first sample made after the write landed.
    uint32_t until_register(uint8_t reg, uint8_t value)
    {
        for (int k = 0; k < 2000000; k++) {
            uint32_t next = f.dsp()->ring_write;
            apu_cycle(f.apu);
            if (dsp_read_register(f.dsp(), reg) == value) {
                collect();
                return next;
            }
            if ((k & 4095) == 0)
                collect();
        }
        ADD_FAILURE() << "register " << int(reg) << " never read " << int(value);
        return 0;
    }
    // Runs to the end of sample n and returns S-DSP register `reg` then.
    uint8_t through_sample(uint32_t n, uint8_t reg)
    {
        while (f.dsp()->ring_write <= n)
            apu_cycle(f.apu);
        uint8_t v = dsp_read_register(f.dsp(), reg);
        collect();
        return v;
    }
};

// ---- (a) the state after reset: GAIN in use ----

// Image 0 writes DIR, voice 1's volume, source, direct GAIN 127 and pitch
// $1000, then KON; ADSR1 reads 0 from the reset, so GAIN is in use. The
// voice is silent up to the poll, for the poll and four samples more, then
// plays source 0 from position 0 at level 127 x 16 = 2,032, one source
// sample a sample.
TEST(DspKeyOn, VoiceWithOnlyGainWrittenSoundsAtTheDirectLevel)
{
    ProgramRun r;
    r.upload(image(kGainOnly));
    uint32_t p = poll_from(r.until_register(0x4C, 0x02));
    r.through_sample(p + 5 + 40, 0x18);
    for (uint32_t n = 0; n < p + 5; n++) {
        ASSERT_EQ(r.out[n].left, 0) << "sample " << n << " (key-on at " << p << ")";
        ASSERT_EQ(r.out[n].right, 0) << "sample " << n;
    }
    for (int k = 0; k <= 40; k++) {
        int32_t want = mixed(2032, source0_at(k));
        ASSERT_EQ(r.out[p + 5 + k].left, want) << "audible sample " << k;
        ASSERT_EQ(r.out[p + 5 + k].right, want) << "audible sample " << k;
    }
    EXPECT_EQ(dsp_read_register(r.f.dsp(), 0x18), 2032 >> 4) << "ENVX";
}

// ---- (b), (c) key-on over an old note ----

// Images 1 and 2 play different old notes on voice 0 (ADSR attack 15), then
// write source 0, pitch $1000, KON 0 and KON 1 without a key-off. Both
// programs take the same clocks, so the second key-on lands on the same
// sample.
struct KeyOver {
    ProgramRun r;
    uint32_t poll = 0;
    explicit KeyOver(Image which)
    {
        r.upload(image(which));
        r.until_register(0x4C, 0x01);
        r.until_register(0x4C, 0x00);
        poll = poll_from(r.until_register(0x4C, 0x01));
        r.through_sample(poll + 300, 0x08);
    }
};

TEST(DspKeyOn, SameNoteAfterTwoDifferentOldNotesSoundsTheSame)
{
    KeyOver a(kOldA), b(kOldB);
    ASSERT_EQ(a.poll, b.poll);
    int differ = 0, loud = 0;
    for (uint32_t n = a.poll - 200; n < a.poll; n++) {
        differ += a.r.out[n].left != b.r.out[n].left;
        loud += std::abs(a.r.out[n].left) > 4000;
    }
    EXPECT_GT(differ, 100) << "the old notes differ";
    EXPECT_GT(loud, 50) << "the old note plays up to the key-on";
    for (uint32_t n = a.poll; n <= a.poll + 300; n++) {
        ASSERT_EQ(a.r.out[n].left, b.r.out[n].left) << "sample " << n - a.poll << " after the key-on";
        ASSERT_EQ(a.r.out[n].right, b.r.out[n].right) << "sample " << n - a.poll << " after the key-on";
    }
}

// From the poll: five samples of silence; then source 0 from position 0 at
// level 1,024 (attack 15 adds 1,024 on every sample); then 2,047 (the step
// that would pass $7FF ends the attack); then decay rate 0 (rate 16, 64
// samples) takes 8 on its first tick, which is below sustain level 7
// (2,048): the level stays at 2,039 (sustain rate 0).
TEST(DspKeyOn, NothingOfTheOldNoteReachesTheOutput)
{
    KeyOver a(kOldA);
    const uint32_t p = a.poll;
    for (uint32_t n = p; n < p + 5; n++)
        ASSERT_EQ(a.r.out[n].left, 0) << "silent sample " << n - p;
    EXPECT_EQ(a.r.out[p + 5].left, mixed(1024, source0_at(0)));
    EXPECT_EQ(a.r.out[p + 6].left, mixed(2047, source0_at(1)));
    bool decayed = false;
    for (uint32_t n = p + 7; n <= p + 300; n++) {
        decayed = decayed || fires(n, 16);
        int32_t want = mixed(decayed ? 2039 : 2047, source0_at((int)(n - p - 5)));
        ASSERT_EQ(a.r.out[n].left, want) << "sample " << n - p << " after the key-on";
    }
    EXPECT_TRUE(decayed);
}

// ---- (d) one envelope and noise clock ----

struct ClockCase {
    int rate;
    int span; // samples watched after the first audible one
};

void PrintTo(const ClockCase &c, std::ostream *os) { *os << "rate " << c.rate; }

class DspEnvelopeClock : public ::testing::TestWithParam<ClockCase> {};

// Image 3 with GAIN linear increase ($C0 | rate) and an idle of 1, 40 or
// 117 loop turns before KON: the level goes up 32 on exactly the samples the
// shared counter gives the rate, from the first audible sample on, wherever
// the key-on fell.
TEST_P(DspEnvelopeClock, GainStepsFallOnTheSharedCounter)
{
    const ClockCase c = GetParam();
    std::vector<uint32_t> polls;
    for (uint8_t idle : {1, 40, 117}) {
        std::vector<uint8_t> img = image(kGainRate);
        patch(img, 0x07, (uint8_t)(0xC0 | c.rate));
        patch(img, 0xFD, idle);
        ProgramRun r;
        r.upload(img);
        uint32_t p = poll_from(r.until_register(0x4C, 0x01));
        polls.push_back(p);
        int32_t level = 0, steps = 0;
        for (uint32_t n = p; n < p + 5 + (uint32_t)c.span; n++) {
            if (n >= p + 5 && fires(n, c.rate)) {
                level = std::min(level + 32, 2047);
                steps++;
            }
            ASSERT_EQ(r.through_sample(n, 0x08), level >> 4)
                << "rate " << c.rate << ", idle " << int(idle) << ", sample " << n << " (" << n - p << " after the key-on)";
        }
        EXPECT_GE(steps, 2) << "rate " << c.rate;
    }
    EXPECT_NE(polls[0], polls[1]);
    EXPECT_NE(polls[1], polls[2]);
}

INSTANTIATE_TEST_SUITE_P(Rates, DspEnvelopeClock,
                         ::testing::Values(ClockCase{1, 4200}, ClockCase{2, 3200}, ClockCase{30, 40}),
                         [](const ::testing::TestParamInfo<ClockCase> &i) {
                             return "Rate" + std::to_string(i.param.rate);
                         });

// The noise generator steps on the same clock: with FLG's noise rate set,
// the value follows its shift register on exactly the samples the counter
// gives that rate, and stays otherwise.
TEST(DspEnvelopeClockNoise, NoiseStepsFallOnTheSharedCounter)
{
    for (int rate : {2, 18, 30}) {
        std::vector<uint8_t> img = image(kGainRate);
        patch(img, 0x6C, (uint8_t)(0x20 | rate));
        ProgramRun r;
        r.upload(img);
        uint32_t first = r.until_register(0x6C, (uint8_t)(0x20 | rate));
        int32_t noise = -16384; // $4000 from the reset; FLG's rate was 0 until now
        int steps = 0;
        for (uint32_t n = first; n < first + 3200; n++) {
            r.through_sample(n, 0x6C);
            if (fires(n, rate)) {
                int32_t next = ((noise >> 1) & 0x3FFF) | (((noise ^ (noise >> 1)) & 1) << 14);
                noise = (next ^ 0x4000) - 0x4000;
                steps++;
            }
            ASSERT_EQ(r.f.dsp()->noise, noise) << "rate " << rate << ", sample " << n;
        }
        EXPECT_GE(steps, 2) << "rate " << rate;
    }
}

// ---- (e) KON written while KOFF is set ----

// Image 4 writes KOFF 1 and KON 1 on voice 0, waits two ticks (128 samples),
// clears KOFF and waits four more. The key-on is taken at the poll with the
// key-off: the voice starts again in release from level 0 and stays silent;
// nothing keys it on once KOFF clears.
TEST(DspKeyOn, KeyOnUnderKeyOffIsTakenAndStaysSilent)
{
    ProgramRun r;
    r.upload(image(kKonUnderKoff));
    uint32_t p = poll_from(r.until_register(0x4C, 0x01));
    uint32_t cleared = r.until_register(0x5C, 0x00);
    ASSERT_GT(cleared, p + 100);
    r.through_sample(cleared + 600, 0x08);
    for (size_t n = 0; n < r.out.size(); n++)
        ASSERT_EQ(r.out[n].left, 0) << "sample " << n << " (KOFF cleared at " << cleared << ")";
    EXPECT_EQ(r.f.dsp()->voices[0].kon, 0) << "no key-on waits for KOFF to clear";
    EXPECT_EQ(dsp_read_register(r.f.dsp(), 0x08), 0);
}

// ---- (e) the attack's end ----

// Image 5: ADSR attack 14 (rate 29, 3 samples) adds 32 a step; the step that
// would pass $7FF sets 2,047 and starts the decay (rate 16), whose first
// tick takes 8 and falls below sustain level 7 (2,048).
TEST(DspKeyOn, AttackPeaksAtFullLevel)
{
    ProgramRun r;
    r.upload(image(kAttack14));
    uint32_t p = poll_from(r.until_register(0x4C, 0x01));
    int32_t level = 0;
    int mode = 0; // 0 attack, 1 decay, 2 sustain
    int peak = 0;
    for (uint32_t n = p; n < p + 5 + 300; n++) {
        if (n >= p + 5) {
            if (mode == 0 && fires(n, 29)) {
                level += 32;
                if (level > 2047) {
                    level = 2047;
                    mode = 1;
                }
            } else if (mode == 1 && fires(n, 16)) {
                level -= ((level - 1) >> 8) + 1;
                if (level < 2048)
                    mode = 2;
            }
        }
        uint8_t envx = r.through_sample(n, 0x08);
        ASSERT_EQ(envx, level >> 4) << "sample " << n - p << " after the key-on";
        peak = std::max(peak, (int)r.f.dsp()->voices[0].level);
    }
    EXPECT_EQ(peak, 2047);
    EXPECT_EQ(mode, 2);
}

// ---- (e) the sample on which an SPC700 write lands ----

struct LandingCase {
    const char *name;
    std::vector<uint8_t> fill; // code between the address write and the data write
    int last_clock;            // the data write's last clock
    uint32_t first_sample;     // the first sample that sees it
};

void PrintTo(const LandingCase &c, std::ostream *os) { *os << c.name; }

class DspWriteLanding : public ::testing::TestWithParam<LandingCase> {};

// A program placed at $0400 runs from clock 0 (sample n is made on clock
// 32 n): MOV $F2,#$07 (5 clocks), the fill, then MOV $F3,#$7F (5 clocks):
// voice 0's direct GAIN 127. Voice 0 plays the noise value with GAIN in use,
// so its output is 0 until a sample sees the write and -16,256 from then
// on. The write lands on the instruction's last clock: a sample made on or
// after that clock sees it, an earlier one does not.
TEST_P(DspWriteLanding, DataWriteLandsOnTheInstructionsLastClock)
{
    const LandingCase &c = GetParam();
    ApuFixture f;
    f.dsp_write(0x6C, 0x20);
    f.dsp_write(0x3D, 0x01); // NON: voice 0
    f.dsp_write(0x0C, 0x7F);
    f.dsp_write(0x1C, 0x7F);
    f.dsp_write(0x00, 0x7F);
    f.dsp_write(0x01, 0x7F);
    std::vector<uint8_t> code = {0x8F, 0x07, 0xF2};
    code.insert(code.end(), c.fill.begin(), c.fill.end());
    for (uint8_t b : {0x8F, 0x7F, 0xF3, 0x2F, 0xFE})
        code.push_back(b);
    int start = 5;
    for (size_t k = 0; k < c.fill.size();)
        if (c.fill[k] == 0x00) {
            start += 2;
            k += 1;
        } else {
            start += 3; // MOV A,dp
            k += 2;
        }
    ASSERT_EQ(start + 4, c.last_clock);
    f.load(0x0400, code);
    apu_run_cycles(f.apu, 32 * 4);
    ASSERT_EQ(dsp_ring_available(f.dsp()), 4u);
    for (uint32_t n = 0; n < 4; n++) {
        bool sees = n >= c.first_sample;
        EXPECT_EQ(dsp_ring_peek(f.dsp(), n).left != 0, sees) << "sample " << n;
    }
    EXPECT_EQ(f.dsp()->voices[0].output, -16256);
}

std::vector<uint8_t> nops(int n, bool three_clock_first = false)
{
    std::vector<uint8_t> v;
    if (three_clock_first) {
        v.push_back(0xE4); // MOV A,$00
        v.push_back(0x00);
    }
    for (int k = 0; k < n; k++)
        v.push_back(0x00);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, DspWriteLanding,
    ::testing::Values(LandingCase{"EndsBeforeTheSample", nops(11), 31, 1},
                      LandingCase{"EndsOnTheSamplesClock", nops(10, true), 32, 1},
                      LandingCase{"StartsBeforeTheSampleEndsAfterIt", nops(12), 33, 2}),
    [](const ::testing::TestParamInfo<LandingCase> &i) { return std::string(i.param.name); });

// ---- the new state in save states ----

// Two modules from the same state give the same next samples.
void expect_same_future(ProgramRun &a, ApuFixture &b, int samples)
{
    dsp_ring_consume(a.f.dsp(), DSP_RING_FRAMES);
    dsp_ring_consume(b.dsp(), DSP_RING_FRAMES);
    apu_run_cycles(a.f.apu, 32u * (uint32_t)samples);
    apu_run_cycles(b.apu, 32u * (uint32_t)samples);
    ASSERT_EQ(dsp_ring_available(b.dsp()), dsp_ring_available(a.f.dsp()));
    int nonzero = 0;
    for (uint32_t k = 0; k < dsp_ring_available(b.dsp()); k++) {
        DspFrame x = dsp_ring_peek(a.f.dsp(), k), y = dsp_ring_peek(b.dsp(), k);
        ASSERT_EQ(x.left, y.left) << "sample " << k;
        ASSERT_EQ(x.right, y.right) << "sample " << k;
        nonzero += x.left != 0;
    }
    EXPECT_GT(nonzero, samples / 2);
}

TEST(DspKeyOnState, StateTakenDuringTheKeyOnStartGoesOnTheSame)
{
    ProgramRun a;
    a.upload(image(kGainOnly));
    uint32_t p = poll_from(a.until_register(0x4C, 0x02));
    a.through_sample(p + 2, 0x18);
    ASSERT_GT(a.f.dsp()->voices[1].kon_delay, 1);
    std::vector<uint8_t> blob = apu_state_save(a.f.apu);
    ApuFixture b;
    ASSERT_TRUE(apu_state_load(b.apu, blob));
    EXPECT_EQ(b.dsp()->voices[1].kon_delay, a.f.dsp()->voices[1].kon_delay);
    EXPECT_EQ(b.dsp()->env_counter, a.f.dsp()->env_counter);
    expect_same_future(a, b, 2000);
}

TEST(DspKeyOnState, StateTakenWithAWriteWaitingForItsClockGoesOnTheSame)
{
    ProgramRun a;
    a.upload(image(kGainRate));
    for (int k = 0; k < 200000 && !a.f.apu->dsp_write_pending; k++)
        apu_cycle(a.f.apu);
    ASSERT_EQ(a.f.apu->dsp_write_pending, 1);
    std::vector<uint8_t> blob = apu_state_save(a.f.apu);
    ApuFixture b;
    ASSERT_TRUE(apu_state_load(b.apu, blob));
    EXPECT_EQ(b.apu->dsp_write_pending, 1);
    EXPECT_EQ(b.apu->dsp_write_addr, a.f.apu->dsp_write_addr);
    EXPECT_EQ(b.apu->dsp_write_value, a.f.apu->dsp_write_value);
    expect_same_future(a, b, 6000);
    EXPECT_EQ(std::memcmp(b.dsp()->regs, a.f.dsp()->regs, 128), 0);
}

// A state written before the key-on countdown, the shared counter and the
// waiting write existed has zeros in their bytes, and the model of then
// kept its own GAIN-in-use flag (clear until ADSR1 was written) and
// counters of its own. It loads with the new fields at their reset values
// and GAIN in use as the register file says.
TEST(DspKeyOnState, OlderStateLoadsTheNewFieldsAtTheirResetValues)
{
    ApuFixture a;
    a.dsp_write(0x6C, 0x20);
    a.dsp_write(0x0C, 0x7F);
    a.dsp_write(0x1C, 0x7F);
    a.dsp_write(0x00, 0x7F);
    a.dsp_write(0x01, 0x7F);
    a.dsp_write(0x3D, 0x01); // noise on voice 0
    a.dsp_write(0x07, 0x7F); // direct GAIN 127; ADSR1 never written
    std::vector<uint8_t> blob = apu_state_save(a.apu);
    const size_t dsp0 = 65576, voice0 = dsp0 + 128;
    for (int v = 0; v < 8; v++) {
        blob[voice0 + 86 * v + 5] = 0;    // key-on countdown
        blob[voice0 + 86 * v + 64] = 0x17; // the former envelope counter
        blob[voice0 + 86 * v + 70] = 0;    // GAIN in use as the former model kept it
    }
    blob[dsp0 + 828] = 0x05;               // the former noise counter
    blob[dsp0 + 33660] = blob[dsp0 + 33661] = 0;
    blob[65570] = blob[65571] = blob[65572] = 0;
    ApuFixture b;
    b.dsp()->voices[0].kon_delay = 4;
    b.dsp()->env_counter = 0x1234;
    b.apu->dsp_write_pending = 1;
    ASSERT_TRUE(apu_state_load(b.apu, blob));
    EXPECT_EQ(b.dsp()->voices[0].kon_delay, 0);
    EXPECT_EQ(b.dsp()->env_counter, 0);
    EXPECT_EQ(b.apu->dsp_write_pending, 0);
    EXPECT_EQ(b.dsp()->voices[0].gain_in_use, 1);
    EXPECT_EQ(b.dsp()->voices[0].direct_gain_level, 2032);
    dsp_cycle(b.dsp());
    EXPECT_EQ(b.dsp()->voices[0].level, 2032);
    EXPECT_EQ(b.dsp()->voices[0].output, -16256) << "level 2,032 x noise -16,384 >> 11";
    EXPECT_EQ(b.dsp()->env_counter, 0x77FF);
}

} // namespace
