// The S-DSP's key-on as the console makes it, through the sound module
// running the fixture's SPC700 programs (tests/roms/lorom_dsp_keyon.s),
// uploaded through the boot ROM's protocol: the tables against the
// published ones, KON and KOFF taken by a poll on every other sample at a
// fixed clock, the key-on's silent start, the BRR filter history a new
// sample builds on, the clock an SPC700 write lands on, and save states
// taken in the middle of all that.
//
// Expected samples come from the documented rules in dsp_reference.h: the
// poll for odd sample n is on clock 32 n - 2 and takes whatever KON holds
// then (a later write waits two samples); on the clock before, KON loses the
// bits the poll before took. The voice outputs the sample that takes the
// key-on as before; the five samples after are silent, the first of them
// restarts the sample and the last runs the envelope from 0; the next plays
// the sample from position 0 at the envelope's level. Source 0 (0 1 2 3 4 5
// 6 7 6 5 4 3 2 1 0 -1, x 2,048) at position k weighs entries k to k + 3
// by G[255], G[511], G[256] and G[0].
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dsp_program_run.h"
#include "dsp_reference.h"

using namespace dsprun;
using dspref::mixed;
using dspref::poll_after;

namespace {

// A voice playing source 0 at pitch $1000 with direct GAIN 127 from each of
// its key-ons: the output on sample m comes from the latest key-on before m.
int32_t gain_voice_at(const std::vector<uint32_t> &keyons, uint32_t m)
{
    const uint32_t *last = nullptr;
    for (const uint32_t &p : keyons)
        if (p < m)
            last = &p;
    if (!last || m - *last <= 5)
        return 0;
    return mixed(2032, source0_at((int)(m - *last - 6)));
}

// ---- the tables ----

// The model's tables are the published ones: the 32 rates, the 512-entry
// Gaussian table, and each rate's steps on the shared counter.
TEST(DspTables, MatchTheDocumentedTables)
{
    for (int r = 0; r < 32; r++)
        EXPECT_EQ(dsp_rate_table[r], dspref::kRates[r]) << "rate " << r;
    for (int k = 0; k < 512; k++)
        ASSERT_EQ(dsp_gauss_table[k], dspref::kGauss[k]) << "Gaussian entry " << k;
    for (int r = 1; r < 32; r++)
        for (uint32_t c = 0; c < 0x7800; c++)
            ASSERT_EQ(dsp_rate_fires((uint16_t)c, (unsigned)r) != 0,
                      (c + dspref::rate_offset(r)) % dspref::kRates[r] == 0)
                << "rate " << r << ", counter " << c;
    EXPECT_FALSE(dsp_rate_fires(0, 0));
}

// ---- the state after reset: GAIN in use ----

// Image 0 writes DIR, voice 1's volume, source, direct GAIN 127 and pitch
// $1000, then KON; ADSR1 reads 0 from the reset, so GAIN is in use. The
// voice is silent up to the poll that takes the KON and five samples more,
// then plays source 0 from position 0 at level 127 x 16 = 2,032, one source
// sample a sample.
TEST(DspKeyOn, VoiceWithOnlyGainWrittenSoundsAtTheDirectLevel)
{
    ProgramRun r;
    r.upload(image(kGainOnly));
    uint32_t p = poll_after(r.landing(0x4C));
    r.run_to_sample(p + 6 + 40);
    for (uint32_t n = 0; n < p + 6; n++) {
        ASSERT_EQ(r.out[n].left, 0) << "sample " << n << " (key-on at " << p << ")";
        ASSERT_EQ(r.out[n].right, 0) << "sample " << n;
    }
    for (int k = 0; k <= 40; k++) {
        int32_t want = mixed(2032, source0_at(k));
        ASSERT_EQ(r.out[p + 6 + k].left, want) << "audible sample " << k;
        ASSERT_EQ(r.out[p + 6 + k].right, want) << "audible sample " << k;
    }
    EXPECT_EQ(dsp_read_register(r.f.dsp(), 0x18), 2032 >> 4) << "ENVX";
}

// ---- key-on over an old note ----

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
        poll = poll_after(r.landing(0x4C, 2));
        r.run_to_sample(poll + 300);
    }
};

TEST(DspKeyOn, SameNoteAfterTwoDifferentOldNotesSoundsTheSame)
{
    KeyOver a(kOldA), b(kOldB);
    ASSERT_EQ(a.poll, b.poll);
    int differ = 0, loud = 0;
    for (uint32_t n = a.poll - 200; n <= a.poll; n++) {
        differ += a.r.out[n].left != b.r.out[n].left;
        loud += std::abs(a.r.out[n].left) > 4000;
    }
    EXPECT_GT(differ, 100) << "the old notes differ";
    EXPECT_GT(loud, 50) << "the old note plays up to the key-on";
    for (uint32_t n = a.poll + 1; n <= a.poll + 300; n++) {
        ASSERT_EQ(a.r.out[n].left, b.r.out[n].left) << "sample " << n - a.poll << " after the key-on";
        ASSERT_EQ(a.r.out[n].right, b.r.out[n].right) << "sample " << n - a.poll << " after the key-on";
    }
}

// The sample that takes the key-on still plays the old note; then five
// samples of silence; then source 0 from position 0 at level 1,024 (attack
// 15 adds 1,024 where rate 31 fires: every sample); then 2,047 (the value
// 2,048 passes $7FF: clamped, and the attack ends). The decay's first value
// 2,047 - 1 - 7 = 2,039 has bits 10-8 equal to the sustain level 7: the
// envelope is in sustain at once; 2,039 is kept only if decay rate 0 (rate
// 16) fires on that sample, and sustain rate 0 never fires.
TEST(DspKeyOn, NothingOfTheOldNoteReachesTheOutput)
{
    KeyOver a(kOldA);
    const uint32_t p = a.poll;
    EXPECT_NE(a.r.out[p].left, 0) << "the old note on the sample that takes the key-on";
    for (uint32_t n = p + 1; n <= p + 5; n++)
        ASSERT_EQ(a.r.out[n].left, 0) << "silent sample " << n - p;
    EXPECT_EQ(a.r.out[p + 6].left, mixed(1024, source0_at(0)));
    EXPECT_EQ(a.r.out[p + 7].left, mixed(2047, source0_at(1)));
    int32_t held = dspref::fires(p + 7, 16) ? 2039 : 2047;
    for (uint32_t n = p + 8; n <= p + 300; n++)
        ASSERT_EQ(a.r.out[n].left, mixed(held, source0_at((int)(n - p - 6)))) << "sample " << n - p;
}

// Image 4 writes KOFF 1 and KON 1 on voice 0, waits two ticks (128
// samples), clears KOFF and waits four more. The poll takes both: the key-on
// starts the voice in attack, and the next poll, with KOFF still set, puts
// it into release while it is still silent; its envelope starts from 0 in
// release and stays there. Nothing keys it on once KOFF clears.
TEST(DspKeyOn, KeyOnUnderKeyOffIsTakenAndStaysSilent)
{
    ProgramRun r;
    r.upload(image(kKonUnderKoff));
    uint32_t p = poll_after(r.landing(0x4C));
    r.run_to_sample(p + 1);
    EXPECT_EQ(r.f.dsp()->voices[0].kon_delay, 4) << "the key-on was taken";
    uint32_t cleared = r.landing(0x5C, 2) / 32;
    ASSERT_GT(cleared, p + 100);
    r.run_to_sample(cleared + 600);
    for (size_t n = 0; n < r.out.size(); n++)
        ASSERT_EQ(r.out[n].left, 0) << "sample " << n << " (KOFF cleared at " << cleared << ")";
    EXPECT_EQ(r.f.dsp()->voices[0].env_mode, DSP_ENV_RELEASE);
    EXPECT_EQ(dsp_read_register(r.f.dsp(), 0x08), 0);
}

// ---- the BRR filter history a key-on keeps ----

// Image 9 keys source 3 on voice 0 (every nibble 1, shift 9, filter 1: each
// sample is 256 + p1 + (-p1 >> 4), which climbs to a value it then keeps)
// and, four ticks later, source 4 over it (all nibbles 0, shift 8, filter
// 2). A key-on leaves the decoder's filter history as the former note left
// it, so source 4's first block is 2 p1 + (-3 p1 >> 5) - p2 + (p2 >> 4) on
// the old note's steady value, and the blocks after build on their own.
TEST(DspKeyOn, FirstBlockBuildsOnTheFormerNotesFilterHistory)
{
    const uint8_t ones[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}, zeros[8] = {};
    int32_t p1 = 0, p2 = 0;
    std::vector<int32_t> old_note;
    for (int block = 0; block < 24; block++)
        for (int32_t s : dspref::brr_block(0x97, ones, p1, p2))
            old_note.push_back(s);
    const int32_t steady = old_note.back();
    size_t settled = old_note.size();
    while (settled > 0 && old_note[settled - 1] == steady)
        settled--;
    ASSERT_LT(settled, 200u) << "the old note's decoder settles";
    ASSERT_GT(steady, 4000);
    std::vector<int32_t> new_note;
    for (int block = 0; block < 4; block++)
        for (int32_t s : dspref::brr_block(0x8B, zeros, p1, p2))
            new_note.push_back(s);

    ProgramRun r;
    r.upload(image(kBrrHistory));
    uint32_t first = poll_after(r.landing(0x4C, 0));
    uint32_t p = poll_after(r.landing(0x4C, 1));
    ASSERT_GT(p, first + 6 + settled + 32) << "the old note played past the sample its decoder settled on";
    r.run_to_sample(p + 6 + 40);
    for (int k = 0; k <= 40; k++)
        ASSERT_EQ(r.out[p + 6 + k].left, mixed(2032, dspref::gauss_at(new_note, (size_t)k)))
            << "sample " << k << " of the new note";
    EXPECT_GT(std::abs(r.out[p + 6].left), 3000);
}

// ---- KON: the poll point, a replaced write, bits taken once ----

struct KeyCase {
    const char *name;
    uint8_t second_reg, second;  // the pair after fine delay B
    uint8_t between_reg, between; // in place of fine delay B (0: the delay)
    int fine_b;                  // slots of fine delay B made shorter
    std::vector<std::string> need; // what some run of the sweep must show
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class DspKeyTiming : public ::testing::TestWithParam<KeyCase> {};

// Image 6: voice 0 (left only) and voice 1 (right only), both source 0 at
// pitch $1000 with direct GAIN 127; after idle A and fine delay A, KON 1;
// then fine delay B (or another pair in its place) and the case's second
// pair. Idle A (6 clocks a turn) and fine delay A (1 clock a slot) move the
// first write over two samples clock by clock; every run is checked against
// the key-ons the poll rule gives for the clocks the writes landed on.
TEST_P(DspKeyTiming, KeyOnsFollowThePoll)
{
    const KeyCase &c = GetParam();
    std::set<std::string> seen;
    int runs = 0;
    for (int idle = 1; idle <= 12; idle++) {
        for (int fine = 0; fine < 6; fine++) {
            std::vector<uint8_t> img = image(kKeyTiming);
            patch(img, 0xFD, (uint8_t)idle);
            set_fine(img, kFineA, fine);
            set_fine(img, kFineB, c.fine_b);
            size_t b = pair_of(img, 0xFB);
            if (c.between_reg)
                set_pair(img, b, c.between_reg, c.between);
            set_pair(img, b + 1, c.second_reg, c.second);
            ProgramRun r;
            r.upload(img);
            r.landing(0x4C, c.second_reg == 0x4C || c.between_reg == 0x4C ? 1 : 0);
            std::vector<dspref::RegWrite> kon = r.of(0x4C);
            const uint32_t c1 = kon[0].clock, last = kon.back().clock / 32 + 2 + 40;
            r.run_to_sample(last);
            std::vector<uint8_t> taken = dspref::kon_taken(kon, last);
            std::vector<uint32_t> on[2];
            for (uint32_t n = 0; n <= last; n++)
                for (int v = 0; v < 2; v++)
                    if ((taken[n] >> v) & 1)
                        on[v].push_back(n);
            for (uint32_t m = c1 / 32; m <= last; m++) {
                ASSERT_EQ(r.out[m].left, gain_voice_at(on[0], m))
                    << c.name << ": idle " << idle << ", fine " << fine << ", first KON on clock " << c1 << ", sample "
                    << m;
                ASSERT_EQ(r.out[m].right, gain_voice_at(on[1], m))
                    << c.name << ": idle " << idle << ", fine " << fine << ", sample " << m;
            }
            // what this run showed
            uint32_t poll = 32 * poll_after(c1) - 2;
            seen.insert("first " + std::to_string(c1 % 64));
            if (on[0].size() == 2)
                seen.insert("retaken");
            if (on[0].size() == 1 && kon.size() > 1 && kon[1].value == 0x01 && kon[1].clock > poll)
                seen.insert("not retaken");
            if (on[0].empty() && !on[1].empty())
                seen.insert("replaced");
            if (on[0].size() == 1 && on[1].size() == 1 && on[1][0] == on[0][0] + 2)
                seen.insert("after the poll");
            runs++;
        }
    }
    for (const std::string &n : c.need)
        EXPECT_TRUE(seen.count(n)) << c.name << ": no run showed \"" << n << "\"";
    EXPECT_EQ(runs, 72);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DspKeyTiming,
    ::testing::Values(
        // One KON: the polls are on the clocks 30 mod 64; a write landing on
        // a poll's clock is taken by it, one a clock or two later waits for
        // the poll two samples on.
        KeyCase{"PollPoint", 0x2C, 0x00, 0, 0, 0, {"first 29", "first 30", "first 31", "first 32"}},
        // KON 1 and, 30 clocks later, KON 2: with no poll between, the second
        // replaces the first and only voice 1 starts; with one between,
        // voice 0 starts and voice 1 two samples later.
        KeyCase{"SecondWriteReplacesTheFirst", 0x2C, 0x00, 0x4C, 0x02, 0, {"replaced", "after the poll"}},
        // KON 1 twice, some 90 clocks apart: a second write after the poll
        // that took the first and before the clock that clears what it took
        // is not taken; one after that clock is taken by the next poll.
        KeyCase{"BitsTakenAreNotTakenAgain", 0x4C, 0x01, 0, 0, 3, {"not retaken", "retaken"}}),
    [](const ::testing::TestParamInfo<KeyCase> &i) { return std::string(i.param.name); });

// ---- KOFF ----

// Image 7: voice 0 sounds (direct GAIN 127, both sides); after idle A and
// fine delay A, KOFF 1 and, 30 clocks later, KOFF 0. Only a poll between the
// two sees the key-off: the voice goes into release on the sample after that
// poll, after its output, and loses 8 a sample from there. Without a poll
// between, the voice never hears of it.
TEST(DspKeyOff, OnlyAPollBetweenSetAndClearSeesIt)
{
    bool released = false, missed = false;
    for (int idle = 1; idle <= 12; idle++) {
        for (int fine = 0; fine < 6; fine += 2) {
            std::vector<uint8_t> img = image(kKoffPulse);
            patch(img, 0xFD, (uint8_t)idle);
            set_fine(img, kFineA, fine);
            ProgramRun r;
            r.upload(img);
            uint32_t start = poll_after(r.landing(0x4C));
            uint32_t set = r.landing(0x5C, 1), clear = r.landing(0x5C, 2);
            uint32_t last = clear / 32 + 300;
            r.run_to_sample(last);
            // the poll (if any) between the two writes
            uint32_t off = 0;
            for (uint32_t n = poll_after(set); 32 * n - 2 < clear; n += 2)
                off = n;
            (off ? released : missed) = true;
            for (uint32_t m = start + 6; m <= last; m++) {
                int32_t level = off && m > off ? std::max(0, 2032 - 8 * (int32_t)(m - off)) : 2032;
                ASSERT_EQ(r.out[m].left, mixed(level, source0_at((int)(m - start - 6))))
                    << "idle " << idle << ", fine " << fine << ", KOFF on clocks " << set << "-" << clear
                    << ", sample " << m;
            }
        }
    }
    EXPECT_TRUE(released) << "no run had a poll between the writes";
    EXPECT_TRUE(missed) << "every run had a poll between the writes";
}

// A state taken on the clock after the poll that took the key-off, before
// the sample that acts on it: the taken key-off is in the state.
TEST(DspKeyOffState, StateTakenAfterThePollThatTookAKeyOffGoesOnTheSame)
{
    for (int idle = 1; idle <= 12; idle++) {
        std::vector<uint8_t> img = image(kKoffPulse);
        patch(img, 0xFD, (uint8_t)idle);
        ProgramRun a;
        a.upload(img);
        uint32_t poll = 32 * poll_after(a.landing(0x5C, 1)) - 2;
        while (a.clock() <= poll + 1)
            a.step();
        std::vector<dspref::RegWrite> koff = a.of(0x5C);
        if (koff.size() > 2 && koff[2].clock <= poll)
            continue; // KOFF was clear again at the poll in this run
        ASSERT_EQ(a.f.dsp()->voices[0].koff, 1);
        ASSERT_NE(a.f.dsp()->voices[0].env_mode, DSP_ENV_RELEASE) << "the sample after the poll is still to come";
        expect_state_goes_on(a, 300); // the release reaches 0 within 254 samples
        return;
    }
    FAIL() << "no run had a poll between the KOFF writes";
}

// ---- the sample on which an SPC700 write lands ----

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
// voice 0's direct GAIN 127. Voice 0 plays the noise value with GAIN in use.
// The write lands on the instruction's last clock: a sample made on or after
// that clock sees it, and its envelope takes the level 2,032 for the next
// sample, whose output is -16,256; an earlier sample does not.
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
        bool sounds = n > c.first_sample;
        EXPECT_EQ(dsp_ring_peek(f.dsp(), n).left != 0, sounds) << "sample " << n;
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

// ---- runs in stretches ----

// The game runs the sound module many clocks at a time, so the S-DSP's
// clocks 29 and 30 and the writes landing around them fall inside a
// stretch. The program of the states fixture (tests/roms/lorom_dsp_states.s)
// writes KON every 90 clocks or so and EDL between passes; with its first
// idle made fine delay A one clock short, its loop takes an odd number of
// clocks, so its writes land on every clock around the polls as it goes.
// Run in stretches of many lengths it is, at the end of every stretch, in
// the state of a run clock by clock, and it makes the same samples.
TEST(DspBatchedRun, StretchesOfAnyLengthAgreeWithAClockByClockRun)
{
    std::vector<uint8_t> img = upload_image(testutil::read_file(testutil::rom_path("lorom_dsp_states")), 0);
    set_pair(img, pair_of(img, 0xFD), 0xFC, 0);
    set_fine(img, kFineA, 1);
    ProgramRun a, b;
    a.upload(img);
    b.upload(img);
    ASSERT_EQ(a.clock(), b.clock());
    const uint32_t lengths[] = {1, 2, 3, 5, 7, 11, 13, 28, 29, 30, 31, 32, 33, 63, 64, 65, 97, 1000};
    const uint32_t end = a.clock() + 32 * 3000;
    for (size_t k = 0; b.clock() < end; k++) {
        apu_run_cycles(b.f.apu, lengths[k % (sizeof lengths / sizeof lengths[0])]);
        b.collect();
        while (a.clock() < b.clock())
            a.step();
        a.collect();
        ASSERT_TRUE(apu_state_save(a.f.apu) == apu_state_save(b.f.apu))
            << "states differ at clock " << b.clock() << " (stretch " << k << ")";
    }
    ASSERT_EQ(a.out.size(), b.out.size());
    int loud = 0;
    for (size_t n = 0; n < a.out.size(); n++) {
        ASSERT_EQ(a.out[n].left, b.out[n].left) << "sample " << n;
        ASSERT_EQ(a.out[n].right, b.out[n].right) << "sample " << n;
        loud += a.out[n].left != 0;
    }
    EXPECT_GT(loud, 1000);
    // the KON writes landed on the clocks around the polls (30 mod 64), and
    // EDL changed
    std::set<uint32_t> around;
    for (const dspref::RegWrite &w : a.of(0x4C))
        if (w.clock % 64 >= 28 && w.clock % 64 <= 32)
            around.insert(w.clock % 64);
    EXPECT_EQ(around, (std::set<uint32_t>{28, 29, 30, 31, 32}));
    EXPECT_GT(a.of(0x7D).size(), 10u);
}

// ---- save states ----

TEST(DspKeyOnState, StateTakenDuringTheKeyOnStartGoesOnTheSame)
{
    ProgramRun a;
    a.upload(image(kGainOnly));
    uint32_t p = poll_after(a.landing(0x4C));
    a.run_to_sample(p + 2);
    ASSERT_EQ(a.f.dsp()->voices[1].kon_delay, 3);
    expect_state_goes_on(a, 2000);
}

// Between a KON write and the poll that takes it: the written bits wait in
// the state (image 6's first write, voice 0 on the left).
TEST(DspKeyOnState, StateTakenBetweenAKonWriteAndItsPollGoesOnTheSame)
{
    std::vector<uint8_t> img = image(kKeyTiming);
    set_pair(img, pair_of(img, 0x4C, 1), 0x2C, 0x00);
    ProgramRun a;
    a.upload(img);
    uint32_t c = a.landing(0x4C);
    ASSERT_LT(a.clock(), 32 * poll_after(c) - 2);
    EXPECT_EQ(a.f.dsp()->voices[0].kon, 1);
    EXPECT_EQ(a.f.dsp()->kon_taken, 0);
    expect_state_goes_on(a, 2000);
}

// After the poll took the bits and before the clock that clears them: a KON
// write of the same bit then is not taken, also after a load.
TEST(DspKeyOnState, StateTakenAfterThePollBeforeTheClearGoesOnTheSame)
{
    ProgramRun a;
    a.upload(image(kKeyTiming));
    uint32_t p = poll_after(a.landing(0x4C));
    while (a.clock() < 32 * p - 1)
        a.step();
    ASSERT_EQ(a.f.dsp()->kon_taken, 0x01);
    expect_state_goes_on(a, 2000);
}

TEST(DspKeyOnState, StateTakenWithAWriteWaitingForItsClockGoesOnTheSame)
{
    ProgramRun a;
    a.upload(image(kGainRate));
    for (int k = 0; k < 200000 && !a.f.apu->dsp_write_pending; k++)
        a.step();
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

// A state written before the key-on countdown, the shared counter, the
// taken KON bits and the waiting write existed has zeros in their bytes, and
// the model of then kept decoded envelope fields (GAIN in use clear until
// ADSR1 was written) and counters of its own. It loads with the new fields
// at their reset values and GAIN in use as the register file says: the
// direct level 2,032 is the voice's from its next sample on.
// The former model fixed EDL's length when it was written and kept the
// frames remaining of the pass under way: a state it wrote in the middle of
// a pass after an EDL write (length field 1,024, 100 frames done, 412 to
// go) loads with that pass's 512 frames; the next pass takes EDL.
TEST(DspKeyOnState, OlderStateKeepsTheEchoPassUnderWay)
{
    ApuFixture a;
    a.dsp_write(0x7D, 0x02);
    std::vector<uint8_t> blob = apu_state_save(a.apu);
    const size_t dsp0 = 65576;
    auto put16 = [&](size_t at, uint16_t v) {
        blob[dsp0 + at] = (uint8_t)v;
        blob[dsp0 + at + 1] = (uint8_t)(v >> 8);
    };
    put16(836, 1024); // length as the former model set it on the write
    put16(838, 412);  // frames remaining
    put16(840, 100);  // frames done
    ApuFixture b;
    ASSERT_TRUE(apu_state_load(b.apu, blob));
    EXPECT_EQ(b.dsp()->echo_length, 512);
    EXPECT_EQ(b.dsp()->echo_offset, 100);
    for (int k = 0; k < 412; k++)
        dsp_cycle(b.dsp());
    EXPECT_EQ(b.dsp()->echo_offset, 0);
    dsp_cycle(b.dsp());
    EXPECT_EQ(b.dsp()->echo_length, 1024);
    EXPECT_EQ(b.dsp()->echo_offset, 1);
}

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
        blob[voice0 + 86 * v + 56] = 0x40; // the former attack period
        blob[voice0 + 86 * v + 70] = 0;    // GAIN in use as the former model kept it
        blob[voice0 + 86 * v + 74] = 0x10; // the former direct GAIN level
    }
    blob[dsp0 + 823] = 0;                  // the KON bits the last poll took
    blob[dsp0 + 826] = 0x05;               // the former noise period
    blob[dsp0 + 828] = 0x05;               // the former noise counter
    blob[dsp0 + 33660] = blob[dsp0 + 33661] = 0;
    blob[65570] = blob[65571] = blob[65572] = 0;
    ApuFixture b;
    b.dsp()->voices[0].kon_delay = 4;
    b.dsp()->kon_taken = 0xFF;
    b.dsp()->env_counter = 0x1234;
    b.apu->dsp_write_pending = 1;
    ASSERT_TRUE(apu_state_load(b.apu, blob));
    EXPECT_EQ(b.dsp()->voices[0].kon_delay, 0);
    EXPECT_EQ(b.dsp()->kon_taken, 0);
    EXPECT_EQ(b.dsp()->env_counter, 0);
    EXPECT_EQ(b.apu->dsp_write_pending, 0);
    dsp_cycle(b.dsp());
    EXPECT_EQ(b.dsp()->voices[0].level, 2032);
    EXPECT_EQ(b.dsp()->env_counter, 0x77FF);
    dsp_cycle(b.dsp());
    EXPECT_EQ(b.dsp()->voices[0].output, -16256) << "level 2,032 x noise -16,384 >> 11";
    std::vector<uint8_t> again = apu_state_save(b.apu);
    for (int v = 0; v < 8; v++)
        for (size_t k : {56, 70, 74})
            EXPECT_EQ(again[voice0 + 86 * v + k], 0) << "voice " << v << ", byte " << k << " is written as 0";
    EXPECT_EQ(again[dsp0 + 826], 0);
    EXPECT_EQ(again[dsp0 + 828], 0);
}

} // namespace
