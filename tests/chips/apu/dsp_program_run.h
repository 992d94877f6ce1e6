// The sound module running one of the S-DSP fixture programs
// (tests/roms/lorom_dsp_keyon.s, the player of tests/roms/spc_player.inc),
// uploaded through the boot ROM's protocol and run clock by clock: every
// sample it makes and every S-DSP register write with the clock it landed
// on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "apu_fixture.h"
#include "dsp_reference.h"
#include "test_util.h"

namespace dsprun {

enum Image {
    kGainOnly = 0,
    kOldA = 1,
    kOldB = 2,
    kGainRate = 3,
    kKonUnderKoff = 4,
    kEnvelope = 5,
    kKeyTiming = 6,
    kKoffPulse = 7,
    kEchoPasses = 8,
    kBrrHistory = 9,
};

// Source 0 of the fixtures' directory: shift 12, filter 0, one looping block.
constexpr int kSource0[16] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1};

// Source 0's Gaussian sample at whole position k from its start (entries k
// to k + 3 of its looping stream, n x 2,048 each).
inline int32_t source0_at(int k)
{
    int32_t t[4];
    for (int j = 0; j < 4; j++)
        t[j] = kSource0[(k + j) % 16] * 2048;
    return dspref::gauss_phase0(t);
}

constexpr size_t kTable = 0x80;  // the table's offset in an image ($0280)
constexpr size_t kFineA = 0x60;  // fine delay A's slots ($0261)
constexpr size_t kFineB = 0x70;  // fine delay B's slots ($0271)

inline std::vector<uint8_t> image(int n)
{
    static const std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path("lorom_dsp_keyon"));
    return upload_image(rom, n);
}

// Sets pair `index` of the program's table.
inline void set_pair(std::vector<uint8_t> &img, size_t index, uint8_t reg, uint8_t value)
{
    ASSERT_LT(kTable + 2 * index + 1, img.size());
    img[kTable + 2 * index] = reg;
    img[kTable + 2 * index + 1] = value;
}

// The index of the nth pair (from 0) whose first byte is `reg`.
inline size_t pair_of(const std::vector<uint8_t> &img, uint8_t reg, int nth = 0)
{
    for (size_t i = 0; kTable + 2 * i + 1 < img.size() && img[kTable + 2 * i] != 0xFE; i++)
        if (img[kTable + 2 * i] == reg && nth-- == 0)
            return i;
    ADD_FAILURE() << "no table pair " << nth << " for register " << int(reg);
    return 0;
}

// Sets the value of the program's first table pair for `reg`.
inline void patch(std::vector<uint8_t> &img, uint8_t reg, uint8_t value, int nth = 0)
{
    size_t i = pair_of(img, reg, nth);
    img[kTable + 2 * i + 1] = value;
}

// Makes `shorter` of a fine delay's six NOP NOP slots MOV A,$00: each takes
// one clock off the delay.
inline void set_fine(std::vector<uint8_t> &img, size_t sled, int shorter)
{
    for (int k = 0; k < 6; k++) {
        img[sled + 1 + 2 * k] = k < shorter ? 0xE4 : 0x00;
        img[sled + 2 + 2 * k] = 0x00;
    }
}

struct DspWrite {
    uint32_t clock;
    uint8_t reg, value;
};

struct ProgramRun {
    ApuFixture f;
    std::vector<DspFrame> out;    // every sample since the reset, by number
    std::vector<DspWrite> writes; // S-DSP writes of the program, as they landed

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
        ASSERT_EQ(f.apu->dsp_write_pending, 0);
        collect();
    }
    uint32_t clock() const { return f.apu->clock_phase; }
    // One clock; a waiting S-DSP write that lands on it is recorded.
    void step()
    {
        ApuState *a = f.apu;
        bool waiting = a->dsp_write_pending;
        DspWrite w = {clock(), a->dsp_write_addr, a->dsp_write_value};
        apu_cycle(a);
        if (waiting && !a->dsp_write_pending)
            writes.push_back(w);
        if ((clock() & 4095) == 0)
            collect();
    }
    // The writes of `reg` so far, as the reference takes them.
    std::vector<dspref::RegWrite> of(uint8_t reg) const
    {
        std::vector<dspref::RegWrite> v;
        for (const DspWrite &w : writes)
            if (w.reg == reg)
                v.push_back({w.clock, w.value});
        return v;
    }
    // Runs until the nth write (from 0) of `reg` has landed; its clock.
    uint32_t landing(uint8_t reg, int nth = 0)
    {
        for (int k = 0; k < 4000000; k++) {
            std::vector<dspref::RegWrite> v = of(reg);
            if ((int)v.size() > nth)
                return v[(size_t)nth].clock;
            size_t before = writes.size();
            while (writes.size() == before && k < 4000000) {
                step();
                k++;
            }
        }
        ADD_FAILURE() << "register " << int(reg) << " was not written " << nth + 1 << " times";
        return 0;
    }
    // Runs until sample n is made (and collected).
    void run_to_sample(uint32_t n)
    {
        while (f.dsp()->ring_write <= n)
            step();
        collect();
    }
    // Runs to the end of sample n and returns S-DSP register `reg` then.
    uint8_t through_sample(uint32_t n, uint8_t reg)
    {
        run_to_sample(n);
        return dsp_read_register(f.dsp(), reg);
    }
};

// Two modules from the same state give the same next samples and the same
// sound RAM after them.
inline void expect_same_future(ProgramRun &a, ApuFixture &b, int samples)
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
        nonzero += x.left != 0 || x.right != 0;
    }
    EXPECT_GT(nonzero, samples / 2);
    EXPECT_EQ(std::memcmp(a.f.apu->ram, b.apu->ram, sizeof b.apu->ram), 0) << "sound RAM";
}

// A state of the module in the middle of a run, loaded into a second
// module, which writes the same state again and goes on the same.
inline void expect_state_goes_on(ProgramRun &a, int samples)
{
    std::vector<uint8_t> blob = apu_state_save(a.f.apu);
    ApuFixture b;
    ASSERT_TRUE(apu_state_load(b.apu, blob));
    EXPECT_TRUE(apu_state_save(b.apu) == blob) << "the loaded module writes another state";
    expect_same_future(a, b, samples);
}

} // namespace dsprun
