// The SDD-1 on its own: tables, registers, the bank map, the decompressor on
// hand-worked streams, both output paths and the state block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/sdd1/sdd1.h"

namespace {

// Checks the SDD-1 through its C interface. Tests that need a chip build it with make, which fills
// a ROM vector held by the fixture and hands its storage to sdd1_create. The chip reads that
// storage in place, so bytes written later by put or std::fill reach the decoder, and the vector
// must not be resized while the chip lives. The tests go from pure tables to registers, bank
// mapping and decoding, then to the DMA and CPU output paths, which consume decoded blocks byte by
// byte, and end with the saved state.
class Sdd1 : public ::testing::Test {
protected:
    std::vector<uint8_t> rom;
    // Stays null in the two table tests, so TearDown then passes null to sdd1_destroy.
    Sdd1State *chip = nullptr;

    Sdd1State *make(uint32_t size)
    {
        rom.assign(size, 0);
        // The high part tells megabytes apart and the low nibble tells neighbours apart: offset
        // 0x100003 holds 0x11 + 3 = 0x14, so a lookup in the wrong page shows up as a wrong byte.
        for (uint32_t i = 0; i < size; i++)
            rom[i] = uint8_t((i >> 20) * 0x11 + (i & 0x0F));
        chip = sdd1_create(rom.data(), size);
        return chip;
    }
    void TearDown() override { sdd1_destroy(chip); }

    // The source is a 24-bit bus address that goes through the bank registers, not a ROM offset.
    std::vector<uint8_t> decode(uint32_t source, uint32_t n)
    {
        std::vector<uint8_t> out(n);
        sdd1_decompress(chip, source, n, out.data());
        return out;
    }
    // Places a stream at a ROM offset (bank $C0 upward with the reset banks).
    void put(uint32_t offset, std::vector<uint8_t> bytes)
    {
        // There is no range check here, so offset plus length has to stay within the size given to
        // make.
        std::memcpy(rom.data() + offset, bytes.data(), bytes.size());
    }
};

TEST_F(Sdd1, RunCountTable)
{
    // The expected count is the bits below the leading 1, inverted and then reversed. For 6 = 1|10
    // that gives 01, reversed 10 = 2; for 129 = 1|0000001 it gives 1111110, reversed 0111111 = 63.
    // Values 0 and 1 have no such bits and give 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 3}, {5, 1}, {6, 2}, {7, 0}, {128, 127}, {129, 63}, {255, 0}};
    for (auto [i, want] : cases)
        EXPECT_EQ(sdd1_run_count(uint8_t(i)), want) << i;
}

TEST_F(Sdd1, EvolutionTable)
{
    // Each row holds the code size, the next state after an MPS and the next state after an LPS.
    // State 0 goes to 25 either way; 25 to 32 raise the code size by one per MPS, and an LPS there
    // drops into the slower ladder of states 1 to 24. State 24 is the top and stays put on an MPS.
    const uint8_t table[33][3] = {
        {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
        {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
        {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
        {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
        {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22}};
    for (uint8_t s = 0; s < 33; s++) {
        uint8_t code, mps, lps;
        sdd1_evolution(s, &code, &mps, &lps);
        EXPECT_EQ(code, table[s][0]) << int(s);
        EXPECT_EQ(mps, table[s][1]) << int(s);
        EXPECT_EQ(lps, table[s][2]) << int(s);
    }
}

TEST_F(Sdd1, RegistersKeepTheirBitsAndTheRestReadsZero)
{
    make(0x100000);
    EXPECT_EQ(sdd1_read_register(chip, 0x4804), 0);
    EXPECT_EQ(sdd1_read_register(chip, 0x4807), 3) << "reset banks 0-3";
    // Bits 4-6 are not stored: 0xFF & 0x8F = 0x8F. The page nibble and bit 7 survive.
    sdd1_write_register(chip, 0x4804, 0xFF);
    EXPECT_EQ(sdd1_read_register(chip, 0x4804), 0x8F);
    EXPECT_EQ(sdd1_bank_register(chip, 0), 0x8F);
    sdd1_write_register(chip, 0x4800, 0xA5);
    sdd1_write_register(chip, 0x4801, 0x5A);
    EXPECT_EQ(sdd1_read_register(chip, 0x4800), 0xA5);
    EXPECT_EQ(sdd1_read_register(chip, 0x4801), 0x5A);
    sdd1_write_register(chip, 0x4802, 0x77);
    // Decoding just the low three address bits would turn this into a write to $4804, since 0xC &
    // 7 = 4; the check after the loop catches that.
    sdd1_write_register(chip, 0x480C, 0x77);
    for (uint16_t a : {0x4802, 0x4803, 0x4808, 0x4809, 0x480C, 0x480F})
        EXPECT_EQ(sdd1_read_register(chip, a), 0) << std::hex << a;
    EXPECT_EQ(sdd1_read_register(chip, 0x4804), 0x8F) << "$480C is not $4804";
    EXPECT_EQ(sdd1_read_register(chip, 0x4800), 0xA5);
    // Reset must put back the bank defaults 0-3 as well as clear $4800, or the high banks would
    // keep the old pages.
    sdd1_reset(chip);
    EXPECT_EQ(sdd1_read_register(chip, 0x4800), 0);
    EXPECT_EQ(sdd1_read_register(chip, 0x4804), 0);
    EXPECT_EQ(sdd1_read_register(chip, 0x4806), 2);
}

// Each bank register picks the 1 MB page for sixteen banks: $4804 for $C0-$CF up to $4807 for
// $F0-$FF. The offset is page * 0x100000 plus the low 20 address bits, and a page past the end of
// the ROM gives -1 instead of a mirror.
TEST_F(Sdd1, HighBanksFollowTheBankRegisters)
{
    make(0x200000);
    EXPECT_EQ(sdd1_map_rom(chip, 0xC01234), 0x001234);
    EXPECT_EQ(sdd1_map_rom(chip, 0xD01234), 0x101234);
    EXPECT_EQ(sdd1_map_rom(chip, 0xE00000), -1) << "page 2 lies beyond a 2 MB ROM";
    sdd1_write_register(chip, 0x4806, 1);
    sdd1_write_register(chip, 0x4804, 1);
    sdd1_write_register(chip, 0x4805, 0x80);
    EXPECT_EQ(sdd1_map_rom(chip, 0xE0ABCD), 0x10ABCD);
    EXPECT_EQ(sdd1_map_rom(chip, 0xC00010), 0x100010);
    EXPECT_EQ(sdd1_map_rom(chip, 0xDFFFFF), 0x0FFFFF) << "bit 7 does not take part in the page";
    // $4806 now selects page 1, so this reads the pattern byte 0x14.
    EXPECT_EQ(sdd1_read_rom(chip, 0xE00003), rom[0x100003]);
    EXPECT_EQ(sdd1_read_rom(chip, 0xF00003), 0) << "page 3 is beyond the ROM";
    sdd1_write_register(chip, 0x4807, 0x0F);
    EXPECT_EQ(sdd1_map_rom(chip, 0xF00000), -1);
}

// The plain rule is (bank & 0x3F) * 0x8000 plus the low 15 address bits, so $25:8000 gives
// 0x128000. Bit 7 of $4805 cuts the bank to five bits for $20-$3F, giving 5 * 0x8000 = 0x028000;
// bit 7 of $4807 does the same for $A0-$BF. The rows with the other register's bit set prove that
// the two do not mix.
TEST_F(Sdd1, LowBanksUseTheBit7Rules)
{
    make(0x200000);
    struct Case {
        uint8_t r4805, r4807, bank;
        uint16_t addr;
        int32_t want;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x00, 0x8000, 0x000000},
        {0x00, 0x00, 0x05, 0x9234, 0x029234},
        {0x00, 0x00, 0x25, 0x8000, 0x128000},
        {0x80, 0x00, 0x25, 0x8000, 0x028000},
        {0x80, 0x00, 0x3F, 0xFFFF, 0x0FFFFF},
        {0x00, 0x00, 0xA5, 0x8000, 0x128000},
        {0x00, 0x80, 0xA5, 0x8000, 0x028000},
        {0x80, 0x00, 0xA5, 0x8000, 0x128000},
        {0x00, 0x80, 0x25, 0x8000, 0x128000},
        {0x00, 0x00, 0x85, 0x8000, 0x028000},
        {0x00, 0x00, 0x05, 0x7FFF, -1},
        {0x00, 0x00, 0x45, 0x8000, -1},
        {0x00, 0x00, 0xC0, 0x8000, -1},
    };
    for (const Case &c : cases) {
        sdd1_write_register(chip, 0x4805, c.r4805);
        sdd1_write_register(chip, 0x4807, c.r4807);
        EXPECT_EQ(sdd1_rom_offset(chip, c.bank, c.addr), c.want) << std::hex << int(c.bank) << ":" << c.addr;
    }
    // make overwrites chip and refills rom, so the first chip has to go before the second is made.
    sdd1_destroy(chip);
    chip = nullptr;
    make(0x80000);
    // 0x0F * 0x8000 + 0x7FFF = 0x7FFFF is the last byte of 512 KB; the next bank starts exactly at
    // the size and must fail.
    EXPECT_EQ(sdd1_rom_offset(chip, 0x0F, 0xFFFF), 0x7FFFF);
    EXPECT_EQ(sdd1_rom_offset(chip, 0x10, 0x8000), -1) << "beyond a 512 KB ROM";
}

TEST_F(Sdd1, WithoutAnyRomNothingMaps)
{
    chip = sdd1_create(nullptr, 0);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(sdd1_map_rom(chip, 0xC00000), -1);
    EXPECT_EQ(sdd1_rom_offset(chip, 0x00, 0x8000), -1);
    EXPECT_EQ(sdd1_read_rom(chip, 0xC00000), 0);
    sdd1_write_register(chip, 0x4800, 1);
    sdd1_write_register(chip, 0x4801, 1);
    // Both enable bits are set, so the missing ROM is the one thing left that can refuse the
    // channel.
    sdd1_arm_channel(chip, 0, 0xC00000, 16);
    EXPECT_EQ(sdd1_channel_armed(chip, 0), 0) << "nothing to decompress";
    EXPECT_EQ(sdd1_dma_read(chip, 0), 0);
    uint8_t v = 0xEE;
    // A result of 0 means that the chip did not serve the read.
    EXPECT_EQ(sdd1_cpu_read(chip, 0xC00000, &v), 0);
}

// Streams worked out by hand from the algorithm: all-zero input gives zeros
// of every type; one LPS codeword right after a type-$00 header sets the MPS
// of context 0, which alternates with context 1 along bitplane 0 until the
// three bits 6-8 back in its history clear again (16 bits later).
TEST_F(Sdd1, HandWorkedStreams)
{
    make(0x100000);
    for (uint8_t header : {0x00, 0x40, 0x80, 0xC0, 0x30, 0xF0})
    {
        put(0x1000, {header, 0, 0, 0});
        EXPECT_EQ(decode(0xC01000, 9), std::vector<uint8_t>(9, 0)) << std::hex << int(header);
    }
    // The pattern from make leaves 4, 5, 6 and so on from 0x1004 up. The longer decodes below read
    // further into the stream, which must be zero after its first byte.
    std::fill(rom.begin() + 0x1000, rom.begin() + 0x3000, 0);
    // The high nibble is the header; the first data bit after it is the 1 in 1000, a one-bit LPS
    // codeword.
    put(0x1000, {0x08});
    EXPECT_EQ(decode(0xC01000, 10), (std::vector<uint8_t>{0xAA, 0, 0, 0, 0xAA, 0, 0, 0, 0xAA, 0}));
    put(0x1000, {0xC8});
    // Type $C0 builds a byte from one bit of each of eight planes, lowest first. Context 0 serves
    // the even planes, hence 0x55, and the alternation seen along the bits above now runs from
    // byte to byte.
    EXPECT_EQ(decode(0xC01000, 18), (std::vector<uint8_t>{0x55, 0, 0x55, 0, 0x55, 0, 0x55, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0x55, 0}));
}

// The all-$FF stream: type $C0, context kind $30, and every codeword an LPS
// run of length 0, so every generator bit is 1 and ends its run. A context's
// results go 1 (state 0, MPS flips to 1), 0 (state 25), then alternate 0, 1,
// 0, ... at state 1 where each LPS flips the MPS. Byte 0 uses contexts 0 and
// 16 by turns (no history yet); byte 1 uses 1/17 for planes whose first bit
// was 1 and 0/16 for the others.
TEST_F(Sdd1, AllOnesStreamFirstBytes)
{
    make(0x100000);
    std::fill(rom.begin(), rom.begin() + 0x4000, 0xFF);
    // Contexts 0 and 16 each yield 1, 0, 0, 1 in byte 0, which sets planes 0, 1, 6 and 7: 0xC3. In
    // byte 1 those planes use the fresh contexts 1 and 17 and get 1, 1, 0, 0, while planes 2-5
    // continue with 0, 0, 1, 1: 0x33.
    EXPECT_EQ(decode(0xC00000, 2), (std::vector<uint8_t>{0xC3, 0x33}));
}

TEST_F(Sdd1, DmaPathServesTheBlockThenDisarms)
{
    make(0x100000);
    std::fill(rom.begin() + 0x1000, rom.begin() + 0x3000, 0);
    put(0x1000, {0x08});
    // Bit n of $4800 and $4801 stands for channel n, so 0x04 admits channel 2.
    sdd1_write_register(chip, 0x4800, 0x04);
    sdd1_write_register(chip, 0x4801, 0x04);
    sdd1_arm_channel(chip, 1, 0xC01000, 4);
    EXPECT_EQ(sdd1_channel_armed(chip, 1), 0) << "channel 1 is not enabled";
    sdd1_arm_channel(chip, 2, 0xC01000, 6);
    ASSERT_EQ(sdd1_channel_armed(chip, 2), 1);
    const uint8_t want[] = {0xAA, 0, 0, 0, 0xAA, 0};
    for (int i = 0; i < 6; i++) {
        // Checked before each read, so the channel must stay armed until the sixth byte has been
        // taken.
        EXPECT_EQ(sdd1_channel_armed(chip, 2), 1) << i;
        EXPECT_EQ(sdd1_dma_read(chip, 2), want[i]) << i;
    }
    EXPECT_EQ(sdd1_channel_armed(chip, 2), 0);
    EXPECT_EQ(sdd1_read_register(chip, 0x4801), 0) << "the channel's $4801 bit clears at the end";
    EXPECT_EQ(sdd1_dma_read(chip, 2), 0);
    EXPECT_GT(chip->dma[2].current, 0xC01000u) << "the input address moved on";
}

TEST_F(Sdd1, DmaSizeZeroIsAWholeBank)
{
    make(0x100000);
    sdd1_write_register(chip, 0x4800, 1);
    sdd1_write_register(chip, 0x4801, 1);
    // As in SNES DMA, a size of 0 means 65,536 bytes.
    sdd1_arm_channel(chip, 0, 0xC20000, 0);
    EXPECT_EQ(chip->dma[0].remaining, 0x10000u);
    for (int i = 0; i < 0x10000; i++) sdd1_dma_read(chip, 0);
    // The length of the decompressed block still stands after the last read; the count that runs
    // down is remaining.
    EXPECT_EQ(chip->dma[0].length, 0x10000u);
    EXPECT_EQ(sdd1_channel_armed(chip, 0), 0);
}

TEST_F(Sdd1, CpuPathServesItsBlockAndReleasesIt)
{
    make(0x100000);
    std::fill(rom.begin() + 0x1000, rom.begin() + 0x3000, 0);
    put(0x1000, {0x08});
    // Channel 3's source $C0:1000 and size 5 as the DMA registers set them.
    sdd1_note_dma_register(chip, 0x4332, 0x00);
    sdd1_note_dma_register(chip, 0x4333, 0x10);
    sdd1_note_dma_register(chip, 0x4334, 0xC0);
    sdd1_note_dma_register(chip, 0x4335, 0x05);
    sdd1_note_dma_register(chip, 0x4336, 0x00);
    // $43x7 is not part of the size, so 0x99 must leave it at 5.
    sdd1_note_dma_register(chip, 0x4337, 0x99);
    EXPECT_EQ(chip->cpu[3].source, 0xC01000u);
    EXPECT_EQ(chip->cpu[3].size, 5u);
    uint8_t v = 0;
    EXPECT_EQ(sdd1_cpu_read(chip, 0xC01000, &v), 0) << "not enabled yet";
    sdd1_write_register(chip, 0x4800, 0x08);
    // On this path the $4801 write itself arms the channel from the noted registers;
    // sdd1_arm_channel is not called.
    sdd1_write_register(chip, 0x4801, 0x08);
    EXPECT_EQ(chip->cpu[3].armed, 1);
    EXPECT_EQ(sdd1_cpu_read(chip, 0xC01001, &v), 0) << "another address starts nothing";
    const uint8_t want[] = {0xAA, 0, 0, 0, 0xAA};
    for (int i = 0; i < 5; i++) {
        // The first read has to hit the noted source address exactly, because it starts
        // decompression. Later reads pass $C09999 and still get the next byte in order.
        ASSERT_EQ(sdd1_cpu_read(chip, i == 0 ? 0xC01000 : 0xC09999, &v), 1) << i;
        EXPECT_EQ(v, want[i]) << "a live buffer serves any claimed address";
    }
    EXPECT_EQ(chip->cpu[3].buffer, nullptr);
    EXPECT_EQ(chip->cpu[3].armed, 0);
    EXPECT_EQ(sdd1_read_register(chip, 0x4801), 0);
    EXPECT_EQ(sdd1_cpu_read(chip, 0xC01000, &v), 0);
}

TEST_F(Sdd1, ClearingA4801BitReleasesTheCpuBuffer)
{
    make(0x100000);
    sdd1_note_dma_register(chip, 0x4312, 0x00);
    sdd1_note_dma_register(chip, 0x4313, 0x20);
    sdd1_note_dma_register(chip, 0x4314, 0xC0);
    sdd1_note_dma_register(chip, 0x4315, 0x10);
    sdd1_write_register(chip, 0x4800, 0x03);
    sdd1_write_register(chip, 0x4801, 0x03);
    uint8_t v;
    ASSERT_EQ(sdd1_cpu_read(chip, 0xC02000, &v), 1);
    ASSERT_NE(chip->cpu[1].buffer, nullptr);
    // Bit 1 goes from 1 to 0 with the block partly read, which must free the buffer; bit 0 is
    // written as 1 again, so channel 0 is untouched.
    sdd1_write_register(chip, 0x4801, 0x01);
    EXPECT_EQ(chip->cpu[1].buffer, nullptr);
    EXPECT_EQ(chip->cpu[1].length, 0u);
    EXPECT_EQ(chip->cpu[1].armed, 0);
    EXPECT_EQ(chip->cpu[0].armed, 1) << "channel 0 keeps its mark";
    EXPECT_EQ(sdd1_cpu_read(chip, 0xC02001, &v), 0);
}

// Runs the serializer twice: first with no memory, to learn the size from position, then into a
// vector of exactly that size. The last argument of savestate_stream_buffer is 1 for saving and 0
// for loading.
std::vector<uint8_t> save_block(Sdd1State *chip)
{
    StateStreamBuffer count;
    savestate_stream_buffer(&count, nullptr, 0, 1);
    sdd1_serialize(chip, &count.base);
    std::vector<uint8_t> out(count.position);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, out.data(), out.size(), 1);
    sdd1_serialize(chip, &w.base);
    return out;
}

// Loading uses the same sdd1_serialize as saving, so the two directions share one field order.
void load_block(Sdd1State *chip, std::vector<uint8_t> bytes)
{
    StateStreamBuffer r;
    savestate_stream_buffer(&r, bytes.data(), bytes.size(), 0);
    sdd1_serialize(chip, &r.base);
}

TEST_F(Sdd1, StateBlockLayoutAndRoundTrip)
{
    make(0x100000);
    sdd1_write_register(chip, 0x4800, 0x81);
    sdd1_write_register(chip, 0x4801, 0x80);
    sdd1_write_register(chip, 0x4804, 0x83);
    sdd1_write_register(chip, 0x4807, 0x0E);
    sdd1_arm_channel(chip, 7, 0xC12345, 300);
    // One byte of 300 is consumed, so the saved remaining count is 299 and the decompressed flag
    // is set.
    sdd1_dma_read(chip, 7);
    std::vector<uint8_t> a = save_block(chip);
    ASSERT_EQ(a.size(), SDD1_STATE_SIZE);
    EXPECT_EQ(a[0], 0x81);
    EXPECT_EQ(a[1], 0x80);
    EXPECT_EQ(a[2], 0x83);
    EXPECT_EQ(a[5], 0x0E);
    // Six register bytes come first, then 14 bytes per channel, which puts channel 7 at 104.
    // Multi-byte fields are little-endian.
    const uint8_t *ch7 = a.data() + 6 + 7 * 14;
    EXPECT_EQ(ch7[0], 1);
    EXPECT_EQ(ch7[1] | ch7[2] << 8 | ch7[3] << 16 | ch7[4] << 24, 0xC12345);
    EXPECT_EQ(ch7[9] | ch7[10] << 8 | ch7[11] << 16 | ch7[12] << 24, 299);
    EXPECT_EQ(ch7[13], 1);

    // Clears the live values first, so that the second save can match only through what load_block
    // restored.
    sdd1_reset(chip);
    load_block(chip, a);
    EXPECT_EQ(save_block(chip), a);
    // Restored decompressed without a buffer: zeros, never an old buffer.
    EXPECT_EQ(chip->dma[7].buffer, nullptr);
    EXPECT_EQ(sdd1_dma_read(chip, 7), 0);
}

TEST_F(Sdd1, GarbageStateLoadsSafely)
{
    make(0x100000);
    sdd1_write_register(chip, 0x4800, 0xFF);
    sdd1_write_register(chip, 0x4801, 0xFF);
    // Gives the channels live buffers before the load, so that it has old blocks to replace.
    for (int i = 0; i < 8; i++) {
        sdd1_arm_channel(chip, i, 0xC00000 + 0x100 * i, 64);
        sdd1_dma_read(chip, i);
    }
    std::vector<uint8_t> junk(SDD1_STATE_SIZE);
    for (size_t i = 0; i < junk.size(); i++) junk[i] = uint8_t(0xFF - i * 7);
    load_block(chip, junk);
    for (int i = 0; i < 8; i++) {
        EXPECT_LE(chip->dma[i].remaining, 0x10000u);
        EXPECT_LE(chip->dma[i].armed, 1);
        EXPECT_EQ(chip->dma[i].source & ~0xFFFFFFu, 0u);
        // The bound lies above the largest legal count, 65,536, so a capped channel can run dry,
        // and one that never disarms fails the next check instead of hanging the test.
        for (int k = 0; k < 70000 && sdd1_channel_armed(chip, i); k++) sdd1_dma_read(chip, i);
        EXPECT_EQ(sdd1_channel_armed(chip, i), 0);
    }
    // Loaded bank values must obey the same 0x8F mask as register writes.
    for (int b = 0; b < 4; b++) EXPECT_EQ(chip->bank[b] & 0x70, 0);
}

} // namespace
