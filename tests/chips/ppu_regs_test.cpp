// Register writes and reads of the picture processor: latches, data ports,
// address remapping, the counter latch and the multiplier.
#include <cstdio>
#include <functional>
#include <utility>

#include "ppu_fixture.h"

using namespace ppu_test;

namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

// VMAIN, then the VRAM word address low and high.
void set_vram_port(PpuState *p, uint8_t vmain, uint16_t address)
{
    wr(p, 0x2115, vmain);
    wr(p, 0x2116, (uint8_t)address);
    // The high byte goes last, so the prefetch that an address write reloads ends up taken from
    // the complete address.
    wr(p, 0x2117, (uint8_t)(address >> 8));
}

// One table row: the writes run in order, then the accessor picks the state to compare. It returns
// int, so signed fields such as M7A (-256) fit as well.
struct LatchCase {
    const char *name;
    Writes writes;
    std::function<int(const PpuState *)> field;
    int expected;
};

class PpuLatch : public PpuTest, public ::testing::WithParamInterface<LatchCase> {};

TEST_P(PpuLatch, WritesGiveValue)
{
    const LatchCase &c = GetParam();
    for (auto &w : c.writes)
        wr(ppu, w.first, w.second);
    EXPECT_EQ(c.field(ppu), c.expected);
}

// In the first row 0x12 then 0x01 gives 0x112: the second write supplies the high bits, the
// latched byte the low ones. The low three bits of a horizontal offset come from a separate latch
// that horizontal writes set, so 0x07 to $2111 and then 0x00 to $210F gives 7. In $2132 bits 5, 6
// and 7 select red, green and blue. The CgadsubBeforeCgwsel row pins the byte layout: offset 62
// holds the $2131 value, 63 the $2130 value.
INSTANTIATE_TEST_SUITE_P(
    Registers, PpuLatch,
    ::testing::Values(
        LatchCase{"Bg1HofsUsesBothLatches", {{0x210D, 0x12}, {0x210D, 0x01}}, [](const PpuState *p) { return p->r.hofs[0]; }, 0x112},
        LatchCase{"Mode7HscrollFromTwoWrites", {{0x210D, 0x12}, {0x210D, 0x01}}, [](const PpuState *p) { return p->r.m7hofs; }, 0x112},
        LatchCase{"HofsTenBits", {{0x210F, 0xFF}, {0x210F, 0xFF}}, [](const PpuState *p) { return p->r.hofs[1]; }, 0x3FF},
        LatchCase{"VofsTakesCommonLatch", {{0x2112, 0x34}, {0x2112, 0x02}}, [](const PpuState *p) { return p->r.vofs[2]; }, 0x234},
        LatchCase{"VofsLatchSharedWithHofs", {{0x2113, 0x56}, {0x2114, 0x01}}, [](const PpuState *p) { return p->r.vofs[3]; }, 0x156},
        LatchCase{"HofsKeepsFineFromHorizontalLatch", {{0x2110, 0xFF}, {0x2111, 0x07}, {0x210F, 0x00}},
                  [](const PpuState *p) { return p->r.hofs[1]; }, 0x007},
        LatchCase{"Mode7VscrollThirteenBits", {{0x210E, 0xFF}, {0x210E, 0xFF}}, [](const PpuState *p) { return p->r.m7vofs; }, 0x1FFF},
        LatchCase{"M7aSigned", {{0x211B, 0x00}, {0x211B, 0xFF}}, [](const PpuState *p) { return (int)p->r.m7a; }, -256},
        LatchCase{"M7xThirteenBits", {{0x211F, 0xFF}, {0x211F, 0xFF}}, [](const PpuState *p) { return p->r.m7x; }, 0x1FFF},
        LatchCase{"M7LatchSharedWithScroll", {{0x211B, 0x40}, {0x210D, 0x00}}, [](const PpuState *p) { return p->r.m7hofs; }, 0x40},
        LatchCase{"FixedColourBlueOnly", {{0x2132, 0x9F}}, [](const PpuState *p) { return p->r.fixed_color; }, 31 << 10},
        LatchCase{"FixedColourAllChannels", {{0x2132, 0xE5}}, [](const PpuState *p) { return p->r.fixed_color; }, 5 | 5 << 5 | 5 << 10},
        LatchCase{"FixedColourKeepsOthers", {{0x2132, 0x3F}, {0x2132, 0x41}}, [](const PpuState *p) { return p->r.fixed_color; }, 31 | 1 << 5},
        LatchCase{"VmainStep32", {{0x2115, 0x01}}, [](const PpuState *p) { return p->vram_step; }, 32},
        LatchCase{"VmainStep128", {{0x2115, 0x02}}, [](const PpuState *p) { return p->vram_step; }, 128},
        LatchCase{"VmainStep128Again", {{0x2115, 0x03}}, [](const PpuState *p) { return p->vram_step; }, 128},
        LatchCase{"VmainRemap", {{0x2115, 0x8C}}, [](const PpuState *p) { return p->vram_remap * 2 + p->vram_inc_high; }, 7},
        LatchCase{"OamAddressHigh", {{0x2102, 0x10}, {0x2103, 0x81}}, [](const PpuState *p) { return p->oam_addr + 256 * p->oam_high; }, 0x110},
        LatchCase{"OamAddlKeepsHighFlag", {{0x2103, 0x01}, {0x2102, 0x22}}, [](const PpuState *p) { return p->oam_addr + 256 * p->oam_high; }, 0x122},
        LatchCase{"WindowSelectsStored", {{0x2123, 0x12}, {0x2124, 0x34}, {0x2125, 0x56}},
                  [](const PpuState *p) { return p->r.wsel[0] | p->r.wsel[1] << 8 | p->r.wsel[2] << 16 | p->r.wsel_pad << 24; }, 0x563412},
        LatchCase{"CgadsubBeforeCgwsel", {{0x2130, 0x02}, {0x2131, 0x81}},
                  [](const PpuState *p) { return ((const uint8_t *)&p->r)[62] << 8 | ((const uint8_t *)&p->r)[63]; }, 0x8102},
        LatchCase{"RegistersAbove2133Ignored", {{0x2134, 0x55}, {0x21FF, 0x55}},
                  [](const PpuState *p) { return p->r.setini; }, 0}),
    [](const ::testing::TestParamInfo<LatchCase> &i) { return std::string(i.param.name); });

// With bit 7 of VMAIN set, the low-byte write leaves the address alone, so both halves land in the
// same word.
TEST_F(PpuTest, VramWriteAfterHighByteStepsOnce)
{
    set_vram_port(ppu, 0x80, 0x1000);
    wr(ppu, 0x2118, 0x34);
    EXPECT_EQ(ppu->vram_addr, 0x1000);
    wr(ppu, 0x2119, 0x12);
    EXPECT_EQ(ppu->vram[0x1000], 0x1234);
    EXPECT_EQ(ppu->vram_addr, 0x1001);
    EXPECT_EQ(ppu->vram_changes, 2u);
}

// The step between the two writes splits the pair: 0xAA lands in the low half of word 0, 0xBB in
// the high half of word 32.
TEST_F(PpuTest, VramWriteAfterLowByteStepsOnLow)
{
    set_vram_port(ppu, 0x01, 0x0000); // step 32, after low byte
    wr(ppu, 0x2118, 0xAA);
    EXPECT_EQ(ppu->vram_addr, 32);
    wr(ppu, 0x2119, 0xBB);
    EXPECT_EQ(ppu->vram[0], 0x00AA);
    EXPECT_EQ(ppu->vram[32], 0xBB00);
    EXPECT_EQ(ppu->vram_addr, 32);
}

struct RemapCase {
    uint8_t vmain;
    uint16_t address;
    uint16_t word;
};

class PpuRemap : public PpuTest, public ::testing::WithParamInterface<RemapCase> {};

TEST_P(PpuRemap, WritesRemappedWord)
{
    const RemapCase &c = GetParam();
    set_vram_port(ppu, c.vmain, c.address);
    wr(ppu, 0x2118, 0x5A);
    EXPECT_EQ(ppu->vram[c.word] & 0xFF, 0x5A);
}

// For 0x84 the low eight bits 0x21 (0010 0001) become 0x09 (0000 1001) and the upper bits stay,
// giving 0x1009. For 0x88 the low nine bits 0x141 become 0x00D, and for 0x8C the low ten bits
// 0x2C3 become 0x21D.
INSTANTIATE_TEST_SUITE_P(Modes, PpuRemap,
                         ::testing::Values(RemapCase{0x80, 0x1234, 0x1234},
                                           // low 8, 9 or 10 bits rotated left by 3
                                           RemapCase{0x84, 0x1021, 0x1009},
                                           RemapCase{0x88, 0x1141, 0x100D},
                                           RemapCase{0x8C, 0x12C3, 0x121D},
                                           // bit 15 of the address is dropped
                                           RemapCase{0x80, 0x8005, 0x0005}),
                         [](const ::testing::TestParamInfo<RemapCase> &i) {
                             char b[32];
                             std::snprintf(b, sizeof b, "Vmain%02X_Addr%04X", i.param.vmain, i.param.address);
                             return std::string(b);
                         });

// Changing only the high byte must replace the word 0xBEEF already fetched from 0x0100; otherwise
// the first read would return stale data.
TEST_F(PpuTest, AddressWriteReloadsPrefetch)
{
    ppu->vram[0x0100] = 0xBEEF;
    ppu->vram[0x0200] = 0xCAFE;
    set_vram_port(ppu, 0x80, 0x0100);
    wr(ppu, 0x2117, 0x02); // the prefetch follows the new address
    EXPECT_EQ(rd(ppu, 0x2139), 0xFE);
    EXPECT_EQ(rd(ppu, 0x213A), 0xCA);
    EXPECT_EQ(ppu->vram_addr, 0x0201);
}

// The low-byte read returns the buffered byte, refills the buffer from the current address and
// then steps. The first read therefore refills from 0x10 again, and only the third refills from
// 0x11, which the fourth returns as 0x44.
TEST_F(PpuTest, VramReadStepsOnSelectedByte)
{
    ppu->vram[0x10] = 0x1122;
    ppu->vram[0x11] = 0x3344;
    set_vram_port(ppu, 0x00, 0x0010); // after the low byte
    EXPECT_EQ(rd(ppu, 0x2139), 0x22);
    EXPECT_EQ(ppu->vram_addr, 0x11);
    EXPECT_EQ(rd(ppu, 0x213A), 0x11);
    EXPECT_EQ(ppu->vram_addr, 0x11);
    EXPECT_EQ(rd(ppu, 0x2139), 0x22); // prefetched from 0x10 before the step
    EXPECT_EQ(rd(ppu, 0x2139), 0x44);
}

// 512 bytes fill the low table and switch to the high table; the high table
// is addressed by the low four bits of the word address, so 32 bytes fill it
// and 256 words later the address wraps back to the low table.
TEST_F(PpuTest, OamUploadFillsLowThenHighTable)
{
    wr(ppu, 0x2102, 0);
    wr(ppu, 0x2103, 0);
    for (int i = 0; i < 512; i++)
        wr(ppu, 0x2104, (uint8_t)i);
    EXPECT_EQ(ppu->oam[0], 0);
    EXPECT_EQ(ppu->oam[511], 0xFF);
    EXPECT_EQ(ppu->oam_high, 1);
    EXPECT_EQ(ppu->oam_addr, 0);
    for (int i = 0; i < 32; i++)
        wr(ppu, 0x2104, (uint8_t)(0xA0 + i));
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(ppu->oam_hi[i], 0xA0 + i);
    EXPECT_EQ(ppu->oam_high, 1);
    EXPECT_EQ(ppu->oam_addr, 16);
    // The low table counts one change per pair of bytes, 512 / 2 = 256, while the high table
    // counts each of its 32 bytes.
    EXPECT_EQ(ppu->oam_changes, 256u + 32u);
    // The address stands at 16; 480 more bytes are 240 words, which bring it to 256 and so back to
    // word 0 of the low table.
    for (int i = 0; i < 480; i++)
        wr(ppu, 0x2104, 0x00);
    EXPECT_EQ(ppu->oam_high, 0);
    EXPECT_EQ(ppu->oam_addr, 0);
    wr(ppu, 0x2104, 0x77);
    wr(ppu, 0x2104, 0x66);
    EXPECT_EQ(ppu->oam[0], 0x77);
    EXPECT_EQ(ppu->oam[1], 0x66);
}

// The address counts words: word 4 covers bytes 8 and 9, and it moves on after the second byte.
// With bit 0 of $2103 set, word 1 covers high-table bytes 2 and 3.
TEST_F(PpuTest, OamReadBack)
{
    ppu->oam[8] = 0x11;
    ppu->oam[9] = 0x22;
    ppu->oam_hi[3] = 0x33;
    wr(ppu, 0x2102, 4);
    wr(ppu, 0x2103, 0);
    EXPECT_EQ(rd(ppu, 0x2138), 0x11);
    EXPECT_EQ(rd(ppu, 0x2138), 0x22);
    EXPECT_EQ(ppu->oam_addr, 5);
    wr(ppu, 0x2102, 1);
    wr(ppu, 0x2103, 1);
    EXPECT_EQ(rd(ppu, 0x2138), 0x00);
    EXPECT_EQ(rd(ppu, 0x2138), 0x33);
    EXPECT_EQ(ppu->oam_addr, 2);
}

// All 16 bits are stored, but the high-byte read drops bit 15: 0xF2 AND 0x7F = 0x72.
TEST_F(PpuTest, CgramKeepsBit15ReadMasksIt)
{
    wr(ppu, 0x2121, 5);
    wr(ppu, 0x2122, 0x34);
    wr(ppu, 0x2122, 0xF2);
    EXPECT_EQ(ppu->cgram[5], 0xF234);
    EXPECT_EQ(ppu->cg_addr, 6);
    wr(ppu, 0x2121, 5);
    EXPECT_EQ(rd(ppu, 0x213B), 0x34);
    EXPECT_EQ(rd(ppu, 0x213B), 0x72);
    EXPECT_EQ(ppu->cg_addr, 6);
}

TEST_F(PpuTest, CgramAddressWraps)
{
    wr(ppu, 0x2121, 255);
    wr(ppu, 0x2122, 0x01);
    wr(ppu, 0x2122, 0x02);
    EXPECT_EQ(ppu->cgram[255], 0x0201);
    EXPECT_EQ(ppu->cg_addr, 0);
}

// Reading $2137 latches both counters. 1300 / 4 = 325 = 0x145 reads as 0x45, then 1, and a third
// read returns to the low byte. Bit 6 of $213F reports the latch and is cleared by reading it.
TEST_F(PpuTest, CounterLatchAndStatus)
{
    link_machine(ppu);
    machine().h = 1300; // dot 325
    machine().v = 261;
    EXPECT_EQ(rd(ppu, 0x2137), 0);
    EXPECT_EQ(rd(ppu, 0x213C), 325 & 0xFF);
    EXPECT_EQ(rd(ppu, 0x213C), 1);
    EXPECT_EQ(rd(ppu, 0x213C), 325 & 0xFF);
    EXPECT_EQ(rd(ppu, 0x213D), 261 & 0xFF);
    EXPECT_EQ(rd(ppu, 0x213D), 1);
    // Three $213C reads leave the high bit next in turn, so the low byte returned at the end
    // proves that $213F restarted the sequence.
    EXPECT_EQ(rd(ppu, 0x213F) & 0x40, 0x40);
    EXPECT_EQ(rd(ppu, 0x213F) & 0x40, 0x00);
    // $213F also restarted both read flips
    EXPECT_EQ(rd(ppu, 0x213C), 325 & 0xFF);
}

// $213E has time over in bit 7 and range over in bit 6, so both on top of 0x01 make 0xC1. $213F
// shows the field in bit 7.
TEST_F(PpuTest, StatusBitsAndUnmappedReads)
{
    EXPECT_EQ(rd(ppu, 0x213E), 0x01);
    ppu->time_over = 1;
    ppu->range_over = 1;
    EXPECT_EQ(rd(ppu, 0x213E), 0xC1);
    ppu->interlace_field = 1;
    EXPECT_EQ(rd(ppu, 0x213F), 0x83);
    EXPECT_EQ(rd(ppu, 0x2140), 0);
    EXPECT_EQ(rd(ppu, 0x2100), 0);
    EXPECT_EQ(rd(ppu, 0x2137), 0);
}

// The factors are the whole 16-bit M7A and the last byte written to M7B, both signed: 0x1234 * -2
// = -0x2468, whose low 24 bits 0xFFDB98 read back as 0x98, 0xDB, 0xFF.
TEST_F(PpuTest, Mode7Multiplier)
{
    wr(ppu, 0x211B, 0x34);
    wr(ppu, 0x211B, 0x12);
    wr(ppu, 0x211C, 0x00);
    wr(ppu, 0x211C, 0xFE); // high byte -2
    int32_t product = 0x1234 * -2;
    EXPECT_EQ(rd(ppu, 0x2134), (uint8_t)product);
    EXPECT_EQ(rd(ppu, 0x2135), (uint8_t)(product >> 8));
    EXPECT_EQ(rd(ppu, 0x2136), (uint8_t)(product >> 16));
}

// The 16-bit data-port write of recompiled code.
struct WordCase {
    const char *name;
    uint8_t vmain;
    uint16_t addr;
    std::vector<std::pair<uint16_t, uint16_t>> words; // VRAM word, value after
    // The port address before remapping: in the Remapped row the data goes to word 0x0009, yet the
    // address steps from 0x0021 to 0x0022.
    uint16_t addr_after;
    // A word stored whole counts once; the rows that step after the low byte or remap the address
    // count each byte.
    uint32_t changes;
};

// The hook signature has no context argument, so its calls collect in a global. A test must clear
// it first, or calls from an earlier one would be counted.
std::vector<std::pair<uint32_t, uint8_t>> g_hook_calls;
void record_hook(uint32_t byte_address, uint8_t value) { g_hook_calls.emplace_back(byte_address, value); }

class PpuVramWord : public PpuTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(PpuVramWord, MatchesByteWrites)
{
    const WordCase &c = GetParam();
    g_hook_calls.clear();
    ppu_vram_write_hook = record_hook;
    set_vram_port(ppu, c.vmain, c.addr);
    ppu_vram_write_word_direct(ppu, 0x1234);
    for (auto &w : c.words)
        EXPECT_EQ(ppu->vram[w.first], w.second) << std::hex << w.first;
    EXPECT_EQ(ppu->vram_addr, c.addr_after);
    ASSERT_EQ(g_hook_calls.size(), 2u);
    EXPECT_EQ(g_hook_calls[0].second, 0x34);
    EXPECT_EQ(g_hook_calls[1].second, 0x12);
    EXPECT_EQ(ppu->vram_changes, c.changes);
}

// AfterLow steps between the halves of 0x1234: 0x34 goes to word 0x0400 and 0x12 to the high half
// of 0x0401, where the address then stays.
INSTANTIATE_TEST_SUITE_P(
    Modes, PpuVramWord,
    ::testing::Values(WordCase{"AfterHigh", 0x80, 0x0400, {{0x0400, 0x1234}}, 0x0401, 1},
                      WordCase{"AfterHighStep32", 0x81, 0x0400, {{0x0400, 0x1234}}, 0x0420, 1},
                      WordCase{"AfterLow", 0x00, 0x0400, {{0x0400, 0x0034}, {0x0401, 0x1200}}, 0x0401, 2},
                      WordCase{"Remapped", 0x84, 0x0021, {{0x0009, 0x1234}}, 0x0022, 2}),
    [](const ::testing::TestParamInfo<WordCase> &i) { return std::string(i.param.name); });

// The hook address counts bytes, not words: word 3 gives 3 * 2 = 6 for the low byte and 7 for the
// high byte.
TEST_F(PpuTest, VramHookGetsByteAddress)
{
    g_hook_calls.clear();
    ppu_vram_write_hook = record_hook;
    set_vram_port(ppu, 0x80, 0x0003);
    wr(ppu, 0x2118, 0xAB);
    wr(ppu, 0x2119, 0xCD);
    ASSERT_EQ(g_hook_calls.size(), 2u);
    EXPECT_EQ(g_hook_calls[0], std::make_pair(6u, (uint8_t)0xAB));
    EXPECT_EQ(g_hook_calls[1], std::make_pair(7u, (uint8_t)0xCD));
}

// With a null pointer the read gives 0; the two write calls are checked only by not crashing.
TEST_F(PpuTest, NullPpuIsIgnored)
{
    ppu_write_register(nullptr, 0x00, 0x0F);
    EXPECT_EQ(ppu_read_register(nullptr, 0x3E), 0);
    ppu_vram_write_word_direct(nullptr, 0x1234);
}

} // namespace
