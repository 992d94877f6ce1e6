// S-DSP: voices, envelopes, BRR decoding, echo, the ring and its state block.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "apu_fixture.h"

namespace {

constexpr uint16_t kDir = 0x0200;
constexpr uint16_t kSample = 0x0300;

// One BRR block: header then eight bytes of nibbles.
void put_block(uint8_t *ram, uint16_t at, uint8_t header, uint8_t hi, uint8_t lo)
{
    ram[at] = header;
    for (int k = 0; k < 8; k++)
        ram[at + 1 + k] = k < 4 ? hi : lo;
}

void put_dir(uint8_t *ram, int srcn, uint16_t start, uint16_t loop)
{
    uint16_t e = (uint16_t)(kDir + srcn * 4);
    ram[e] = (uint8_t)start;
    ram[e + 1] = (uint8_t)(start >> 8);
    ram[e + 2] = (uint8_t)loop;
    ram[e + 3] = (uint8_t)(loop >> 8);
}

// Voice 0 playing a looping square sample at the native rate.
void start_tone(ApuFixture &f, uint8_t adsr1 = 0x8F, uint16_t pitch = 0x1000)
{
    uint8_t *ram = f.apu->ram;
    put_block(ram, kSample, 0xB3, 0x77, 0x99); // shift 11, END+LOOP
    put_dir(ram, 0, kSample, kSample);
    f.dsp_write(0x5D, kDir >> 8);
    f.dsp_write(0x6C, 0x20); // unmute, no reset, echo writes off
    f.dsp_write(0x0C, 0x7F);
    f.dsp_write(0x1C, 0x7F);
    f.dsp_write(0x00, 0x7F);
    f.dsp_write(0x01, 0x7F);
    f.dsp_write(0x02, (uint8_t)pitch);
    f.dsp_write(0x03, (uint8_t)(pitch >> 8));
    f.dsp_write(0x04, 0);
    f.dsp_write(0x05, adsr1);
    f.dsp_write(0x06, 0xE0);
    f.dsp_write(0x4C, 0x01);
}

void halt_spc(ApuFixture &f) { f.load(0x0400, {0xFF}); }

TEST(Dsp, KeyedLoopProducesOneFramePerThirtyTwoClocks)
{
    ApuFixture f;
    halt_spc(f);
    start_tone(f);
    apu_run_cycles(f.apu, APU_CLOCKS_PER_FRAME);
    EXPECT_EQ(dsp_ring_available(f.dsp()), 534u);
    int peak = 0;
    for (uint32_t k = 0; k < 534; k++) {
        DspFrame fr = dsp_ring_peek(f.dsp(), k);
        peak = std::max(peak, std::abs((int)fr.left));
        EXPECT_EQ(fr.left, fr.right);
    }
    EXPECT_GT(peak, 1000);
    apu_run_cycles(f.apu, APU_CLOCKS_PER_FRAME);
    EXPECT_EQ(dsp_ring_available(f.dsp()), 1068u);
}

// KON is written before sample 0; the poll before sample 1 (the odd samples
// take it) takes it. Up to then the voice's envelope runs as any voice's
// does (attack from the reset: 1,024 after sample 0), and the key-on stops
// it; samples 2 to 6 are silent with the envelope held at 0, and sample 6
// runs it after its output: attack 15 adds 1,024 where rate 31 fires,
// every sample. Sample 7 plays at 1,024; its run works out 2,048, past
// $7FF: 2,047 and the attack ends. Sample 8 plays at 2,047; its decay value
// 2,039 has bits 10-8 equal to the sustain level 7: sustain.
TEST(Dsp, AttackRateFifteenReachesFullInTwoSteps)
{
    ApuFixture f;
    start_tone(f);
    DspVoice *v = &f.dsp()->voices[0];
    dsp_cycle(f.dsp());
    dsp_cycle(f.dsp());
    EXPECT_EQ(v->level, 1024);
    EXPECT_EQ(v->kon_delay, 5);
    for (int k = 2; k < 6; k++) {
        dsp_cycle(f.dsp());
        EXPECT_EQ(v->level, 0) << "sample " << k;
        EXPECT_EQ(f.dsp()->regs[0x08], 0) << "sample " << k;
    }
    EXPECT_EQ(v->kon, 0) << "the bit the poll took is cleared at the next poll";
    dsp_cycle(f.dsp());
    EXPECT_EQ(f.dsp()->regs[0x08], 0);
    EXPECT_EQ(v->level, 1024);
    EXPECT_EQ(v->env_mode, DSP_ENV_ATTACK);
    dsp_cycle(f.dsp());
    EXPECT_EQ(f.dsp()->regs[0x08], 1024 >> 4);
    EXPECT_EQ(v->level, 2047);
    EXPECT_EQ(v->env_mode, DSP_ENV_DECAY);
    dsp_cycle(f.dsp());
    EXPECT_EQ(f.dsp()->regs[0x08], 2047 >> 4);
    EXPECT_EQ(v->env_mode, DSP_ENV_SUSTAIN);
}

TEST(Dsp, EndWithoutLoopSetsEndxReleasesAndGoesOnFromTheLoop)
{
    ApuFixture f;
    uint8_t *ram = f.apu->ram;
    start_tone(f);
    put_block(ram, kSample, 0xB1, 0x77, 0x99); // END only
    put_block(ram, 0x0400, 0xB0, 0x11, 0x11);
    put_dir(ram, 0, kSample, 0x0400);
    f.dsp_write(0x7C, 0x00);
    DspVoice *v = &f.dsp()->voices[0];
    // key-on at sample 1, the block from position 0 at sample 7; at one
    // source sample a sample the position leaves the block after playing
    // position 12 on sample 19
    for (int k = 0; k < 19; k++)
        dsp_cycle(f.dsp());
    EXPECT_GT(v->level, 0);
    EXPECT_EQ(f.dsp()->regs[0x7C] & 1, 0);
    dsp_cycle(f.dsp());
    EXPECT_EQ(f.dsp()->regs[0x7C] & 1, 1);
    EXPECT_EQ(v->env_mode, DSP_ENV_RELEASE);
    EXPECT_EQ(v->level, 0);
    EXPECT_EQ(v->brr_addr, 0x0400 + 9);

    // A key-on clears the voice's ENDX bit on the sample it is taken
    // (sample 21, an odd one); the bit comes back when the position leaves
    // the END block again.
    f.dsp_write(0x4C, 0x01);
    dsp_cycle(f.dsp());
    EXPECT_EQ(f.dsp()->regs[0x7C] & 1, 1);
    dsp_cycle(f.dsp());
    EXPECT_EQ(f.dsp()->regs[0x7C] & 1, 0);
    for (int k = 0; k < 17; k++)
        dsp_cycle(f.dsp());
    EXPECT_EQ(f.dsp()->regs[0x7C] & 1, 0);
    dsp_cycle(f.dsp());
    EXPECT_EQ(f.dsp()->regs[0x7C] & 1, 1);
}

// A KON written while KOFF is set is taken at the next poll all the same:
// the poll takes both, and the voice starts again in attack (its restart on
// sample 2 decodes the first block); the next poll, with KOFF still set,
// puts it into release while it is still silent. Clearing KOFF later starts
// nothing.
TEST(Dsp, EndxWriteReadsZeroAndKeyOnUnderKeyOffIsTaken)
{
    ApuFixture f;
    EXPECT_EQ(dsp_read_register(f.dsp(), 0x7C), 0xFF);
    f.dsp_write(0x7C, 0x5A);
    EXPECT_EQ(dsp_read_register(f.dsp(), 0x7C), 0);
    start_tone(f);
    f.dsp_write(0x5C, 0x01);
    DspVoice *v = &f.dsp()->voices[0];
    for (int k = 0; k < 2; k++)
        dsp_cycle(f.dsp());
    EXPECT_EQ(v->kon_delay, 5);
    EXPECT_EQ(v->env_mode, DSP_ENV_ATTACK);
    for (int k = 2; k < 4; k++)
        dsp_cycle(f.dsp());
    EXPECT_EQ(v->kon, 0);
    EXPECT_EQ(v->env_mode, DSP_ENV_RELEASE);
    EXPECT_EQ(v->brr_addr, kSample + 9) << "the key-on decoded the first block";
    f.dsp_write(0x5C, 0x00);
    for (int k = 0; k < 40; k++) {
        dsp_cycle(f.dsp());
        ASSERT_EQ(v->level, 0) << "sample " << k;
        ASSERT_EQ(v->output, 0) << "sample " << k;
    }
    EXPECT_EQ(v->env_mode, DSP_ENV_RELEASE);
}

// Registers whose write changes the state the S-DSP uses at once (ADSR1,
// ADSR2, GAIN, KOFF, ESA, EDL and FLG's noise rate are read where the
// S-DSP uses them; their effect on the output is tested there).
TEST(Dsp, RegisterWritesTakeEffect)
{
    ApuFixture f;
    DspState *d = f.dsp();
    f.dsp_write(0x13, 0xFF);
    f.dsp_write(0x12, 0x34);
    EXPECT_EQ(d->voices[1].pitch, 0x3F34);
    f.dsp_write(0x14, 0x21);
    EXPECT_EQ(d->voices[1].srcn, 0x21);
    f.dsp_write(0x6C, 0xDF);
    EXPECT_EQ(d->soft_reset, 1);
    EXPECT_EQ(d->mute, 1);
    EXPECT_EQ(d->echo_writes, 1);
    f.dsp_write(0x6C, 0x20);
    EXPECT_EQ(d->soft_reset, 0);
    EXPECT_EQ(d->mute, 0);
    EXPECT_EQ(d->echo_writes, 0);
    f.dsp_write(0x2D, 0x81);
    EXPECT_EQ(d->voices[0].pmon, 1);
    EXPECT_EQ(d->voices[7].pmon, 1);
    EXPECT_EQ(d->voices[1].pmon, 0);
    f.dsp_write(0x3D, 0x42);
    EXPECT_EQ(d->voices[1].non, 1);
    EXPECT_EQ(d->voices[6].non, 1);
    f.dsp_write(0x4D, 0x04);
    EXPECT_EQ(d->voices[2].eon, 1);
    f.dsp_write(0x5D, 0x12);
    EXPECT_EQ(d->dir_base, 0x1200);
    f.dsp_write(0x4C, 0x09);
    EXPECT_EQ(d->voices[0].kon, 1);
    EXPECT_EQ(d->voices[3].kon, 1);
    f.dsp_write(0x4C, 0x08);
    EXPECT_EQ(d->voices[0].kon, 0) << "a 0 bit withdraws a key-on not yet taken";
    // EDL: the pass under way (one frame after reset) ends with the first
    // sample, which fixes the next pass's length
    f.dsp_write(0x7D, 0x13);
    EXPECT_EQ(d->echo_length, 1);
    dsp_cycle(d);
    EXPECT_EQ(d->echo_length, 3 * 512);
    f.dsp_write(0x7D, 0x00);
    dsp_cycle(d);
    EXPECT_EQ(d->echo_length, 3 * 512) << "until the pass ends";
}

TEST(Dsp, EchoLengthZeroTouchesOnlyFourBytes)
{
    ApuFixture f;
    halt_spc(f);
    uint8_t *ram = f.apu->ram;
    for (int a = 0x3000; a < 0x6000; a++)
        ram[a] = 0xAA;
    start_tone(f);
    f.dsp_write(0x4D, 0x01); // echo on voice 0
    f.dsp_write(0x6D, 0x40); // ESA $4000
    f.dsp_write(0x7D, 0x00);
    f.dsp_write(0x0D, 0x40);
    f.dsp_write(0x0F, 0x7F);
    f.dsp_write(0x2C, 0x40);
    f.dsp_write(0x3C, 0x40);
    f.dsp_write(0x6C, 0x00); // echo writes on
    apu_run_cycles(f.apu, 32 * 400);
    for (int a = 0x3000; a < 0x6000; a++) {
        if (a >= 0x4000 && a < 0x4004)
            continue;
        ASSERT_EQ(ram[a], 0xAA) << std::hex << a;
    }
    EXPECT_FALSE(ram[0x4000] == 0xAA && ram[0x4001] == 0xAA && ram[0x4002] == 0xAA && ram[0x4003] == 0xAA);
}

TEST(Dsp, EchoBufferWrapsAtTheTopOfSoundRam)
{
    ApuFixture f;
    start_tone(f);
    f.dsp_write(0x4D, 0x01);
    f.dsp_write(0x6D, 0xFF); // ESA $FF00, 512 frames: runs past $FFFF
    f.dsp_write(0x7D, 0x01);
    f.dsp_write(0x6C, 0x00);
    for (int k = 0; k < 1100; k++)
        dsp_cycle(f.dsp());
    EXPECT_LT(f.dsp()->echo_offset, 512);
}

TEST(Dsp, FullRingDropsNewFrames)
{
    ApuFixture f;
    DspState *d = f.dsp();
    d->ring_read = 100;
    d->ring_write = 100 + DSP_RING_FRAMES;
    dsp_cycle(d);
    EXPECT_EQ(d->ring_write, 100 + DSP_RING_FRAMES);
    EXPECT_EQ(d->ring_read, 100u);
    dsp_ring_consume(d, 10);
    dsp_cycle(d);
    EXPECT_EQ(dsp_ring_available(d), DSP_RING_FRAMES - 9);
}

TEST(Dsp, RingIndicesAndSnapshots)
{
    ApuFixture f;
    DspState *d = f.dsp();
    for (int k = 0; k < 50; k++)
        dsp_cycle(d);
    EXPECT_EQ(dsp_ring_write_index(d), 50u);
    dsp_ring_consume(d, 1000);
    EXPECT_EQ(dsp_ring_available(d), 0u);
    dsp_ring_set_write_index(d, 10); // before the read index
    EXPECT_EQ(d->ring_write, 50u);
    auto snap = std::make_unique<DspRingSnapshot>();
    dsp_ring_save(d, snap.get());
    for (int k = 0; k < 5; k++)
        dsp_cycle(d);
    dsp_ring_load(d, snap.get());
    EXPECT_EQ(dsp_ring_write_index(d), 50u);
    dsp_ring_load(d, nullptr);
    dsp_ring_save(nullptr, snap.get());
    EXPECT_EQ(dsp_ring_available(nullptr), 0u);
}

TEST(Dsp, NoiseFollowsTheFifteenBitShiftRegister)
{
    ApuFixture f;
    DspState *d = f.dsp();
    f.dsp_write(0x6C, 0x1F); // noise every sample
    int32_t n = d->noise;
    for (int k = 0; k < 100; k++) {
        dsp_cycle(d);
        int32_t next = ((n >> 1) & 0x3FFF) | (((n ^ (n >> 1)) & 1) << 14);
        next = (next ^ 0x4000) - 0x4000;
        ASSERT_EQ(d->noise, next);
        n = next;
    }
}

TEST(Dsp, InterpolationModes)
{
    EXPECT_STREQ(dsp_interpolation_name(0), "Gaussian (hardware)");
    EXPECT_STREQ(dsp_interpolation_name(1), "Cubic");
    EXPECT_STREQ(dsp_interpolation_name(2), "Sinc (Lanczos)");
    EXPECT_STREQ(dsp_interpolation_name(3), "?");
    dsp_set_interpolation(7);
    EXPECT_EQ(dsp_get_interpolation(), 0u);
    for (uint32_t mode : {1u, 2u}) {
        ApuFixture f;
        halt_spc(f);
        start_tone(f, 0x8F, 0x0800);
        dsp_set_interpolation(mode);
        apu_run_cycles(f.apu, APU_CLOCKS_PER_FRAME);
        dsp_set_interpolation(0);
        int peak = 0;
        for (uint32_t k = 0; k < dsp_ring_available(f.dsp()); k++)
            peak = std::max(peak, std::abs((int)dsp_ring_peek(f.dsp(), k).left));
        EXPECT_GT(peak, 1000) << mode;
    }
}

TEST(Dsp, StateRoundTripReproducesTheNextTenThousandFrames)
{
    ApuFixture a;
    halt_spc(a);
    start_tone(a, 0x8A, 0x0A3D);
    a.dsp_write(0x4D, 0x01);
    a.dsp_write(0x6D, 0x60);
    a.dsp_write(0x7D, 0x02);
    a.dsp_write(0x0D, 0x50);
    for (int k = 0; k < 8; k++)
        a.dsp_write((uint8_t)(k << 4 | 0x0F), (uint8_t)(k == 0 ? 0x60 : 0x08));
    a.dsp_write(0x2C, 0x30);
    a.dsp_write(0x3C, 0x30);
    a.dsp_write(0x6C, 0x00);
    apu_run_cycles(a.apu, 32 * 3000 + 13);
    std::vector<uint8_t> blob = apu_state_save(a.apu);

    ApuFixture b;
    ASSERT_TRUE(apu_state_load(b.apu, blob));
    dsp_ring_consume(a.dsp(), DSP_RING_FRAMES);
    dsp_ring_consume(b.dsp(), DSP_RING_FRAMES);
    int nonzero = 0;
    for (int chunk = 0; chunk < 10; chunk++) {
        apu_run_cycles(a.apu, 32 * 1000);
        apu_run_cycles(b.apu, 32 * 1000);
        ASSERT_EQ(dsp_ring_available(a.dsp()), 1000u);
        ASSERT_EQ(dsp_ring_available(b.dsp()), 1000u);
        for (uint32_t k = 0; k < 1000; k++) {
            DspFrame x = dsp_ring_peek(a.dsp(), k), y = dsp_ring_peek(b.dsp(), k);
            ASSERT_EQ(x.left, y.left) << chunk << ":" << k;
            ASSERT_EQ(x.right, y.right) << chunk << ":" << k;
            nonzero += x.left != 0;
        }
        dsp_ring_consume(a.dsp(), 1000);
        dsp_ring_consume(b.dsp(), 1000);
    }
    EXPECT_GT(nonzero, 5000);
}

TEST(Dsp, LoadedStateValuesAreMasked)
{
    ApuFixture a;
    std::vector<uint8_t> blob = apu_state_save(a.apu);
    const size_t dsp0 = 65576;
    blob[dsp0 + 842] = 0xFF;            // FIR position
    blob[dsp0 + 836] = 0x34;            // echo length not a multiple of 512
    blob[dsp0 + 128 + 66] = 0x07;       // envelope mode
    blob[dsp0 + 128 + 76] = 0xFF;       // envelope level
    blob[dsp0 + 128 + 77] = 0xFF;
    blob[dsp0 + 33652] = 0x00;          // write index far past the read index
    blob[dsp0 + 33653] = 0x00;
    blob[dsp0 + 33654] = 0x01;
    ApuFixture b;
    apu_state_load(b.apu, blob);
    DspState *d = b.dsp();
    EXPECT_LT(d->fir_pos, 8);
    EXPECT_EQ(d->echo_length, 1);
    EXPECT_EQ(d->voices[0].env_mode, DSP_ENV_RELEASE);
    EXPECT_LE(d->voices[0].level, 2047);
    EXPECT_LE(dsp_ring_available(d), DSP_RING_FRAMES);
    for (int k = 0; k < 100; k++)
        dsp_cycle(d);
}

} // namespace

namespace {

int32_t clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

TEST(DspVoice, GaussianTapsAndEnvelopeScaleTheOutput)
{
    ApuFixture f;
    f.dsp_write(0x6C, 0x20);
    f.dsp_write(0x07, 0x7F); // direct GAIN $7F: level 2032
    f.dsp_write(0x05, 0x00); // GAIN in use
    DspVoice *v = &f.dsp()->voices[0];
    const int16_t taps[19] = {0, 9000, -12000, 16383, -16384, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::memcpy(v->buf, taps, sizeof taps);
    v->counter = 0x1230; // sample 1, phase $23, pitch 0 keeps it
    dsp_cycle(f.dsp());  // the envelope takes the direct level after the output
    EXPECT_EQ(v->output, 0);
    dsp_cycle(f.dsp());
    const uint16_t *g = dsp_gauss_table;
    int i = 1, ph = 0x23;
    int32_t s = (taps[i] * g[255 - ph]) >> 10;
    s += (taps[i + 1] * g[511 - ph]) >> 10;
    s += (taps[i + 2] * g[256 + ph]) >> 10;
    s = (int16_t)s;
    s += (taps[i + 3] * g[ph]) >> 10;
    s = clamp16(s) >> 1;
    EXPECT_EQ(v->level, 2032);
    EXPECT_EQ(v->output, (int16_t)((2032 * s) >> 11));
    EXPECT_EQ(f.dsp()->regs[0x09], (uint8_t)(v->output >> 7));
}

struct BrrCase {
    const char *name;
    uint8_t filter;
};

void PrintTo(const BrrCase &c, std::ostream *os) { *os << c.name; }

class DspBrr : public ::testing::TestWithParam<BrrCase> {};

TEST_P(DspBrr, FiltersFollowTheirRecurrences)
{
    ApuFixture f;
    uint8_t *ram = f.apu->ram;
    uint8_t header = (uint8_t)(0x90 | GetParam().filter << 2); // shift 9
    const uint8_t data[8] = {0x7F, 0x18, 0x80, 0x3C, 0xE2, 0x05, 0x9A, 0x4D};
    ram[0x0500] = header;
    std::memcpy(&ram[0x0501], data, 8);
    put_dir(ram, 0, 0x0500, 0x0500);
    f.dsp_write(0x5D, kDir >> 8);
    DspVoice *v = &f.dsp()->voices[0];
    v->brr_addr = 0x0500;
    v->hist1 = 1200;
    v->hist2 = -800;
    v->pitch = 0x1000;
    v->counter = 0xF000; // crosses the block boundary on the next sample
    dsp_cycle(f.dsp());
    int32_t p1 = 1200, p2 = -800;
    for (int k = 0; k < 16; k++) {
        int32_t n = (k & 1) ? data[k / 2] & 15 : data[k / 2] >> 4;
        n = (n ^ 8) - 8;
        int32_t s = (n * 512) >> 1;
        switch (GetParam().filter) {
        case 1: s += p1 + ((-p1) >> 4); break;
        case 2: s += 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4); break;
        case 3: s += 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4); break;
        }
        s = clamp16(s);
        s = (int16_t)(s * 2) >> 1;
        ASSERT_EQ(v->buf[3 + k], s) << k;
        p2 = p1;
        p1 = s;
    }
    EXPECT_EQ(v->brr_addr, 0x0509);
}

INSTANTIATE_TEST_SUITE_P(Filters, DspBrr,
                         ::testing::Values(BrrCase{"None", 0}, BrrCase{"One", 1}, BrrCase{"Two", 2},
                                           BrrCase{"Three", 3}),
                         [](const ::testing::TestParamInfo<BrrCase> &info) { return std::string(info.param.name); });

TEST(DspVoice, BrrBlockReadsWrapAtTheTopOfSoundRam)
{
    ApuFixture f;
    uint8_t *ram = f.apu->ram;
    ram[0xFFFC] = 0xC0; // shift 12
    for (int k = 0; k < 8; k++)
        ram[(uint16_t)(0xFFFD + k)] = 0x11;
    DspVoice *v = &f.dsp()->voices[0];
    v->brr_addr = 0xFFFC;
    v->pitch = 0x1000;
    v->counter = 0xF000;
    dsp_cycle(f.dsp());
    EXPECT_EQ(v->buf[3], (1 << 12) >> 1);
    EXPECT_EQ(v->buf[18], (1 << 12) >> 1);
    EXPECT_EQ(v->brr_addr, 0x0005);
}

TEST(DspVoice, VoiceMaskCompanionSilencesMaskedVoices)
{
    for (uint8_t mask : {0x00, 0x01, 0xFF}) {
        ApuFixture f;
        auto comp = std::make_unique<DspCompanion>();
        comp->mask = mask;
        comp->paused = 0;
        f.dsp()->companion = comp.get();
        dsp_reset(f.dsp());
        EXPECT_EQ(comp->mask, mask);
        halt_spc(f);
        start_tone(f);
        apu_run_cycles(f.apu, APU_CLOCKS_PER_FRAME);
        int peak = 0;
        for (uint32_t k = 0; k < dsp_ring_available(f.dsp()); k++)
            peak = std::max(peak, std::abs((int)dsp_ring_peek(f.dsp(), k).left));
        if (mask == 0x00)
            EXPECT_EQ(peak, 0);
        else
            EXPECT_GT(peak, 1000) << int(mask);
        f.dsp()->companion = nullptr;
    }
}

} // namespace
