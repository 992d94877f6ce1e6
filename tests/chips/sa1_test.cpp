// The SA-1 on its own: the S-CPU's registers and memory map, the ROM mapper,
// I-RAM and BW-RAM protection, the DMA unit and both character conversions,
// the arithmetic unit and bit reads, the timers, interrupts both ways, the
// run loop with its native hook, and the state block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <random>
#include <vector>

#include "chips/sa1/sa1.h"
#include "core/coverage/coverage.h"
#include "test_util.h"

namespace {

// The unit is the master clock that chip->clock counts, two to an SA-1 cycle. The timer tests take
// a frame as 262 lines of 1,364 clocks. The 64-bit type keeps multiples such as 50 * kFrame in the
// width of the clock they are compared with.
constexpr uint64_t kFrame = SA1_FRAME_CLOCKS;

// Gives each test a new chip over ROM and BW-RAM that the test owns. The chip works on these
// vectors directly: sa1_map_pointer returns addresses inside them, and code placed with program()
// after creation is what the SA-1 executes. The vectors must therefore outlive the chip and must
// not be resized under it. A program runs once its bytes are in ROM, release() has set the reset
// vector and run_for() has advanced the clock.
class Sa1 : public ::testing::Test {
protected:
    std::vector<uint8_t> rom;
    std::vector<uint8_t> bw;
    Sa1State *chip = nullptr;

    // Does not free an earlier chip, and the assigns below may move the memory that chip points
    // into. A test that wants other sizes must call sa1_destroy, clear the pointer and only then
    // call this again.
    void make(uint32_t rom_size = 0x100000, uint32_t bw_size = 0x10000)
    {
        rom.assign(rom_size, 0);
        // Adds 7 for each 32 KB block to the low address byte, so a read from the wrong block
        // gives another value: offset $0001 holds 1 and $8001 holds 8. The multiples of 7 stay
        // distinct over the 256 blocks of an 8 MB ROM. Inside one block the pattern repeats every
        // 256 bytes.
        for (uint32_t i = 0; i < rom_size; i++)
            rom[i] = uint8_t((i >> 15) * 7 + (i & 0xFF));
        bw.assign(bw_size, 0);
        // A size of 0 goes with a null pointer, because data() of an empty vector need not be
        // null.
        chip = sa1_create(rom.data(), rom_size, bw_size ? bw.data() : nullptr, bw_size);
        ASSERT_NE(chip, nullptr);
    }
    void SetUp() override { make(); }
    void TearDown() override { sa1_destroy(chip); }

    void scpu(uint16_t addr, uint8_t v) { sa1_write(chip, 0x00, addr, v); }
    // $EE is the value the caller offers for an unanswered read. The chip answers with its own
    // last bus byte instead, so an $EE in a failed check means that the offered value came
    // through.
    uint8_t scpu_read(uint8_t bank, uint16_t addr) { return sa1_read(chip, bank, addr, 0xEE); }
    void own(uint16_t addr, uint8_t v) { sa1_cpu_write(chip, addr, v); }
    uint8_t own_read(uint32_t addr) { return sa1_cpu_read(chip, addr); }
    // A program at ROM offset `at` (bank $00 from $8000).
    void program(uint32_t at, std::vector<uint8_t> bytes) { std::memcpy(&rom[at], bytes.data(), bytes.size()); }
    // Writes the vector before the reset bit changes, because the SA-1 takes its start address
    // when the bit goes from 1 to 0. Setting the bit first makes that edge happen whether the chip
    // was held or already running.
    void release(uint16_t reset)
    {
        scpu(0x2203, uint8_t(reset));
        scpu(0x2204, uint8_t(reset >> 8));
        scpu(0x2200, 0x20);
        scpu(0x2200, 0x00);
    }
    // The target is relative to the chip's present clock, which can lie a few clocks past the
    // previous target since instructions are run whole.
    void run_for(uint64_t clocks) { sa1_run_to(chip, chip->clock + clocks); }
};

// LDA #$FF; STA $222A (the SA-1 may write all of I-RAM); then the rest.
std::vector<uint8_t> with_iram(const std::vector<uint8_t> &rest)
{
    // The prefix is 5 bytes long, so with the program at ROM offset 0 the caller's first byte is
    // at $8005. Branch offsets inside the rest are relative and need no change.
    std::vector<uint8_t> p(5 + rest.size());
    const uint8_t head[5] = {0xA9, 0xFF, 0x8D, 0x2A, 0x22};
    for (size_t i = 0; i < p.size(); i++) p[i] = i < 5 ? head[i] : rest[i - 5];
    return p;
}

TEST_F(Sa1, ResetValues)
{
    EXPECT_EQ(chip->regs[SA1R_CCNT_RESET], 1);
    EXPECT_EQ(chip->regs[SA1R_BWPA], 15);
    EXPECT_EQ(chip->regs[106], 16);
    EXPECT_EQ(chip->open_bus, 0xFF);
    // Each of the four ROM areas has two entries in regs, the second being its 1 MB block. The
    // reset blocks 0, 1, 2, 3 are the same values the first rows of RomMapperCases write by hand.
    for (int r = 0; r < 4; r++) EXPECT_EQ(chip->regs[SA1R_XB + r * 2 + 1], r);
    EXPECT_EQ(chip->cpu.brk_report, 0);
    EXPECT_EQ(chip->cpu.pea_clear_y, 0);
}

TEST_F(Sa1, CcntReleaseStartsAtTheResetVectorWithBankZero)
{
    // Bank $00 shows ROM offset 0 at $8000, so offset $1234 is at $9234, the vector written below.
    // The program stores $42 in I-RAM byte 0 and then branches to itself.
    program(0x1234, with_iram({0xA9, 0x42, 0x8D, 0x00, 0x30, 0x80, 0xFE}));
    scpu(0x2203, 0x34);
    scpu(0x2204, 0x92);
    // The program bank and the window bank get values other than zero, so that the zeros checked
    // after the release can only come from the release.
    chip->cpu.pb = 0x55;
    chip->regs[SA1R_BMAP] = 9;
    run_for(10000);
    EXPECT_EQ(chip->instructions, 0u) << "held in reset";
    EXPECT_EQ(chip->clock, 10000u) << "the clock still advances";
    scpu(0x2200, 0x20);
    EXPECT_EQ(chip->regs[SA1R_CCNT_RESET], 1);
    scpu(0x2200, 0x00);
    EXPECT_EQ(chip->cpu.pc, 0x9234);
    EXPECT_EQ(chip->cpu.pb, 0);
    EXPECT_EQ(chip->cpu.db, 0);
    EXPECT_EQ(chip->regs[SA1R_BMAP], 0) << "the release clears the SA-1 window bank";
    run_for(200);
    EXPECT_GT(chip->instructions, 3u);
    EXPECT_EQ(chip->iram[0], 0x42);
    // wait (bit 6) halts it
    uint64_t n = chip->instructions;
    scpu(0x2200, 0x40);
    run_for(1000);
    EXPECT_EQ(chip->instructions, n);
}

TEST_F(Sa1, ScpuIramWritesFollowTheirPageEnables)
{
    // One enable bit covers 256 bytes of the 2 KB. The value $07 opens pages 0 to 2, so the write
    // to $3300 (page 3) is dropped while $3000 and $3280 (pages 0 and 2) are stored.
    scpu(0x2229, 0x07);
    sa1_write(chip, 0x00, 0x3300, 0x11);
    sa1_write(chip, 0x80, 0x3000, 0x22);
    sa1_write(chip, 0x3F, 0x3280, 0x33);
    EXPECT_EQ(chip->iram[0x300], 0);
    EXPECT_EQ(chip->iram[0x000], 0x22);
    EXPECT_EQ(chip->iram[0x280], 0x33);
    EXPECT_EQ(scpu_read(0x00, 0x3000), 0x22);
    // the SA-1's own enables are separate
    own(0x0001, 0x44);
    EXPECT_EQ(chip->iram[1], 0);
    // Opens page 0 for the SA-1 alone. The same write to $0001 that was dropped before is now
    // stored, and $3101 in page 1 is still refused.
    own(0x222A, 0x01);
    own(0x0001, 0x44);
    own(0x3101, 0x55);
    EXPECT_EQ(chip->iram[1], 0x44);
    EXPECT_EQ(chip->iram[0x101], 0);
}

TEST_F(Sa1, BwramProtectedAreaAndWriteEnables)
{
    scpu(0x2228, 0x00); // 256 bytes protected
    // $00FF is the last protected byte and $0100 the first free one, so this pair finds an area
    // that is one byte too long or too short.
    sa1_write(chip, 0x40, 0x00FF, 0x11);
    sa1_write(chip, 0x40, 0x0100, 0x22);
    EXPECT_EQ(bw[0xFF], 0);
    EXPECT_EQ(bw[0x100], 0x22);
    scpu(0x2226, 0x80);
    sa1_write(chip, 0x40, 0x00FF, 0x11);
    EXPECT_EQ(bw[0xFF], 0x11);
    // The S-CPU's enable is closed before the SA-1's is opened, so the next write can succeed only
    // through the SA-1's bit.
    scpu(0x2226, 0x00);
    own(0x2227, 0x80); // the SA-1's enable opens it too
    sa1_write(chip, 0x40, 0x0010, 0x33);
    EXPECT_EQ(bw[0x10], 0x33);
    // the window: bank 2 of 8 KB
    scpu(0x2224, 0x02);
    // The window offset is the bank times $2000 plus the low address: 2 x $2000 + 5 = $4005.
    sa1_write(chip, 0x00, 0x6005, 0x66);
    EXPECT_EQ(bw[0x4005], 0x66);
    EXPECT_EQ(scpu_read(0x80, 0x6005), 0x66);
    EXPECT_EQ(scpu_read(0x41, 0x4005), bw[0x4005]) << "64 KB of BW-RAM mirrors in bank $41";
}

TEST_F(Sa1, NoBwramMeansOpenBusAndDroppedWrites)
{
    sa1_destroy(chip);
    chip = nullptr;
    make(0x8000, 0);
    scpu(0x2226, 0x80);
    // Nothing stores the byte, but it has crossed the bus, and the read that follows finds it
    // there in place of the offered $5A.
    sa1_write(chip, 0x40, 0x1234, 0x77);
    EXPECT_EQ(sa1_read(chip, 0x40, 0x1234, 0x5A), 0x77) << "open bus: the last byte on the bus";
    EXPECT_EQ(sa1_map_pointer(chip, 0x40, 0x1234), nullptr);
    own(0x2230, 0x81); // plain DMA from BW-RAM to I-RAM
    own(0x2238, 0x10);
    own(0x2235, 0x00);
    own(0x2236, 0x00);
    // The DMA still completes and raises its flag, so an SA-1 program waiting for the flag is not
    // left hanging when the source memory is absent.
    EXPECT_EQ(chip->regs[SA1R_FLAG_DMA], 1);
}

TEST_F(Sa1, NoRomReadsOpenBus)
{
    sa1_destroy(chip);
    chip = sa1_create(nullptr, 0, nullptr, 0);
    ASSERT_NE(chip, nullptr);
    // All I-RAM pages are opened so that a known byte, $3C, can be written and left on the bus for
    // the ROM read to return.
    scpu(0x2229, 0xFF);
    sa1_write(chip, 0x00, 0x3000, 0x3C);
    EXPECT_EQ(scpu_read(0x00, 0x8000), 0x3C);
    EXPECT_EQ(sa1_map_pointer(chip, 0xC0, 0x0000), nullptr);
    release(0x8000);
    run_for(2000); // executes open-bus bytes without faulting
}

TEST_F(Sa1, VectorSubstitution)
{
    // In bank $00 address $FFEA is ROM offset $7FEA and $FFEE is $7FEE. These two bytes show
    // whether a read came from ROM or from the vector registers.
    rom[0x7FEA] = 0xAB;
    rom[0x7FEE] = 0xCD;
    EXPECT_EQ(scpu_read(0x00, 0xFFEA), 0xAB);
    own(0x220C, 0x34);
    own(0x220D, 0x12);
    own(0x220E, 0x78);
    own(0x220F, 0x56);
    own(0x2209, 0x10); // NMI switch
    EXPECT_EQ(scpu_read(0x00, 0xFFEA), 0x34);
    EXPECT_EQ(scpu_read(0x80, 0xFFEB), 0x12);
    EXPECT_EQ(scpu_read(0x01, 0xFFEA), rom[0xFFEA]) << "only banks $00 and $80";
    EXPECT_EQ(scpu_read(0x00, 0xFFEE), 0xCD);
    // A replaced vector has no byte in ROM to point at, so the lookup gives null and the caller
    // must use sa1_read. The IRQ vector next to it is not switched yet and still has a pointer.
    EXPECT_EQ(sa1_map_pointer(chip, 0x00, 0xFFEA), nullptr);
    EXPECT_EQ(sa1_map_pointer(chip, 0x00, 0xFFEE), &rom[0x7FEE]);
    own(0x2209, 0x40); // IRQ switch only
    EXPECT_EQ(scpu_read(0x00, 0xFFEA), 0xAB);
    EXPECT_EQ(scpu_read(0x00, 0xFFEF), 0x56);
    // Bits 6 and 4 of $2300 report the two switches. The write of $40 turned the IRQ switch on and
    // the NMI switch off together.
    EXPECT_EQ(scpu_read(0x00, 0x2300) & 0x50, 0x40);
}

// One row of the mapper table. The xb bytes go to $2220-$2223: the low bits choose a 1 MB block,
// and bit 7 makes the matching LoROM-like banks follow that choice.
struct MapCase {
    uint8_t xb[4];
    uint32_t rom_size;
    uint8_t bank;
    uint16_t addr;
    uint32_t offset; // after the reduction by the ROM size
};

TEST_F(Sa1, RomMapperCases)
{
    // With bit 7 clear, banks $00-$1F, $20-$3F, $80-$9F and $A0-$BF stay on megabytes 0 to 3,
    // whatever the low bits say. Banks $C0-$FF show the chosen blocks in 64 KB banks: $F3:4567
    // with block 7 is $700000 + $34567. An offset past the end is reduced by the ROM size:
    // $E1:0000 is $210000, and less $180000 it is $090000.
    const MapCase cases[] = {
        {{0x00, 0x01, 0x02, 0x03}, 0x800000, 0x00, 0x8000, 0x000000},
        {{0x00, 0x01, 0x02, 0x03}, 0x800000, 0x01, 0x8001, 0x008001},
        {{0x00, 0x01, 0x02, 0x03}, 0x800000, 0x20, 0x8000, 0x100000},
        {{0x00, 0x01, 0x02, 0x03}, 0x800000, 0x80, 0x8000, 0x200000},
        {{0x00, 0x01, 0x02, 0x03}, 0x800000, 0xBF, 0xFFFF, 0x3FFFFF},
        {{0x00, 0x01, 0x02, 0x03}, 0x800000, 0xC0, 0x1234, 0x001234},
        {{0x00, 0x01, 0x02, 0x03}, 0x800000, 0xDF, 0xFFFF, 0x1FFFFF},
        {{0x00, 0x81, 0x02, 0x03}, 0x800000, 0xD5, 0x0000, 0x150000},
        {{0x85, 0x01, 0x02, 0x03}, 0x800000, 0x00, 0x8000, 0x500000}, // CXB maps 1 MB block 5
        {{0x85, 0x01, 0x02, 0x03}, 0x800000, 0x1F, 0xFFFF, 0x5FFFFF},
        {{0x05, 0x01, 0x02, 0x03}, 0x800000, 0x00, 0x8000, 0x000000}, // mapping bit clear
        {{0x05, 0x01, 0x02, 0x03}, 0x800000, 0xC0, 0x0000, 0x500000}, // $C0-$FF always map
        {{0x00, 0x01, 0x02, 0x87}, 0x800000, 0xA0, 0x8000, 0x700000},
        {{0x00, 0x01, 0x02, 0x07}, 0x800000, 0xF3, 0x4567, 0x734567},
        {{0x00, 0x01, 0x02, 0x03}, 0x100000, 0x80, 0x8000, 0x000000}, // reduced by a 1 MB ROM
        {{0x00, 0x01, 0x02, 0x03}, 0x100000, 0xD0, 0x0010, 0x000010},
        {{0x00, 0x01, 0x02, 0x03}, 0x180000, 0x80, 0x8000, 0x080000}, // 1.5 MB: a remainder
        {{0x00, 0x01, 0x02, 0x03}, 0x180000, 0xE1, 0x0000, 0x090000},
    };
    for (const MapCase &c : cases) {
        // The ROM vector is rebuilt in a new size for each row, so the chip that points into it
        // has to go first.
        sa1_destroy(chip);
        chip = nullptr;
        make(c.rom_size);
        for (int r = 0; r < 4; r++) scpu(uint16_t(0x2220 + r), c.xb[r]);
        SCOPED_TRACE(testing::Message() << std::hex << "bank " << int(c.bank) << " addr " << c.addr << " size "
                                        << c.rom_size);
        // The offset is checked through the pointer as well as the byte, since the ROM pattern
        // repeats every 256 bytes within a block and equal bytes alone would not prove the
        // address.
        uint8_t *p = sa1_map_pointer(chip, c.bank, c.addr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uint32_t(p - rom.data()), c.offset);
        EXPECT_EQ(scpu_read(c.bank, c.addr), rom[c.offset]);
        EXPECT_EQ(own_read(uint32_t(c.bank) << 16 | c.addr), rom[c.offset]) << "the SA-1 sees the same mapper";
    }
}

TEST_F(Sa1, ScpuOpenBusAndUnmappedAddresses)
{
    // $2301 is a status register on the SA-1's side only. To the S-CPU it is unmapped and gives
    // the bus value.
    EXPECT_EQ(scpu_read(0x00, 0x2301), 0xFF) << "the reset open-bus value";
    // Leaves $A0 on the bus. The three reads that follow all return it, so an unmapped read does
    // not change the value.
    scpu(0x2201, 0xA0);
    EXPECT_EQ(scpu_read(0x00, 0x2305), 0xA0);
    EXPECT_EQ(scpu_read(0x00, 0x5000), 0xA0);
    EXPECT_EQ(scpu_read(0x50, 0x0000), 0xA0);
    EXPECT_EQ(sa1_map_pointer(chip, 0x00, 0x2300), nullptr);
    EXPECT_EQ(sa1_map_pointer(chip, 0x00, 0x3010), &chip->iram[0x10]);
    // Bank $44 is offset $40000 of the BW-RAM area, which 64 KB of memory reduces to 0.
    EXPECT_EQ(sa1_map_pointer(chip, 0x44, 0x0010), &bw[0x10]);
}

// Each call here must accept a null record: the read hands back the offered value, the queries
// give null or 0, and the others return without touching anything.
TEST_F(Sa1, NullRecordIsSafe)
{
    EXPECT_EQ(sa1_read(nullptr, 0, 0x2300, 0x5A), 0x5A);
    sa1_write(nullptr, 0, 0x2200, 0);
    EXPECT_EQ(sa1_map_pointer(nullptr, 0, 0x8000), nullptr);
    EXPECT_EQ(sa1_irq_pending(nullptr), 0);
    sa1_set_cpu_bus_address(nullptr, 1);
    sa1_run_to(nullptr, 100);
    sa1_reset(nullptr);
    sa1_serialize(nullptr, nullptr);
    sa1_destroy(nullptr);
}

TEST_F(Sa1, LengthZeroDmaCopies65536Bytes)
{
    scpu(0x2226, 0x80);
    own(0x2230, 0x84); // enabled, ROM to BW-RAM
    own(0x2232, 0x00);
    own(0x2233, 0x00);
    own(0x2234, 0xC1); // $C1:0000 = ROM $010000
    own(0x2238, 0x00);
    own(0x2239, 0x00);
    own(0x2235, 0x00);
    own(0x2236, 0x00);
    EXPECT_EQ(chip->regs[SA1R_FLAG_DMA], 0) << "to BW-RAM the high byte starts it";
    own(0x2237, 0x00);
    EXPECT_EQ(chip->regs[SA1R_FLAG_DMA], 1);
    // The source covers two 32 KB ROM blocks whose patterns start at 14 and 21, so a copy that
    // stopped or wrapped at 32 KB would not compare equal.
    EXPECT_EQ(std::memcmp(bw.data(), &rom[0x10000], 0x10000), 0);
    EXPECT_EQ(chip->regs[SA1R_DTC], 0);
    EXPECT_EQ(chip->regs[SA1R_DTC + 1], 0);
    EXPECT_EQ(chip->dma_owed, 0x20000u) << "two cycles a byte with BW-RAM on one side";
    EXPECT_EQ(own_read(0x2301) & 0x20, 0x20);
    own(0x220B, 0x20);
    EXPECT_EQ(own_read(0x2301) & 0x20, 0);
}

// Copies 32 bytes to I-RAM $0040 from ROM through both kinds of bank, from BW-RAM and from I-RAM
// itself. The low bits of the control byte select the source: 0 for ROM, 1 for BW-RAM, 2 for
// I-RAM.
TEST_F(Sa1, PlainDmaToIramFromEachSource)
{
    for (uint32_t i = 0; i < 64; i++) bw[0x300 + i] = uint8_t(0x80 + i);
    for (uint32_t i = 0; i < 64; i++) chip->iram[0x600 + i] = uint8_t(0xC0 + i);
    struct Case {
        uint8_t dcnt;
        uint32_t src;
        const uint8_t *want;
    } cases[] = {{0x80, 0x00A000, &rom[0x2000]}, {0x80, 0xC01000, &rom[0x1000]}, {0x81, 0x000300, &bw[0x300]},
                 {0x82, 0x003600, &chip->iram[0x600]}};
    for (const Case &c : cases) {
        std::vector<uint8_t> want(c.want, c.want + 32);
        own(0x2230, c.dcnt);
        for (int b = 0; b < 3; b++) own(uint16_t(0x2232 + b), uint8_t(c.src >> (8 * b)));
        own(0x2238, 32);
        own(0x2239, 0);
        // Only the low destination byte. For an I-RAM target the write of $2236 is the start, so
        // everything else must be set by then.
        own(0x2235, 0x40);
        scpu(0x2236, 0x00); // the S-CPU may start it too
        EXPECT_EQ(std::vector<uint8_t>(chip->iram + 0x40, chip->iram + 0x60), want) << std::hex << c.src;
        EXPECT_EQ(chip->regs[SA1R_FLAG_DMA], 1);
        // Clears the DMA flag, so that the next case finds it set only if its own copy ran.
        own(0x220B, 0x20);
    }
}

// A DMA the S-CPU starts keeps the chip's bus busy: its cycles are charged
// to the SA-1 before its next instruction.
TEST_F(Sa1, AnScpuStartedDmaIsChargedToTheChip)
{
    program(0x0000, with_iram({0x80, 0xFE}));
    release(0x8000);
    run_for(1000);
    own(0x2230, 0x81); // BW-RAM to I-RAM: two cycles a byte
    own(0x2238, 0xE8);
    own(0x2239, 0x03); // 1,000 bytes
    scpu(0x2235, 0x00);
    scpu(0x2236, 0x00);
    EXPECT_EQ(chip->dma_owed, 2000u);
    uint64_t n = chip->instructions, c = chip->clock;
    // The owed time is charged in one piece: 2,000 cycles are 4,000 clocks, so a target of 3,990
    // is passed by 10 with no instruction run. Only the following call gets to the program.
    sa1_run_to(chip, c + 3990);
    EXPECT_EQ(chip->instructions, n) << "4,000 master clocks are owed";
    EXPECT_EQ(chip->clock, c + 4000);
    EXPECT_EQ(chip->dma_owed, 0u);
    sa1_run_to(chip, c + 4100);
    EXPECT_GT(chip->instructions, n);
}

// Reference: the tile n of a packed bitmap (width 1 << w tiles, bpp bits) in
// planar SNES form.
std::vector<uint8_t> reference_tile(const std::vector<uint8_t> &bitmap, uint32_t n, unsigned w, unsigned bpp)
{
    unsigned tiles_a_line = 1u << w, line = tiles_a_line * 8 * bpp / 8;
    unsigned tx = n % tiles_a_line, ty = n / tiles_a_line;
    std::vector<uint8_t> out(bpp * 8, 0);
    for (unsigned r = 0; r < 8; r++)
        for (unsigned k = 0; k < 8; k++) {
            unsigned x = tx * 8 + k, y = ty * 8 + r;
            unsigned bit = x * bpp;
            // Pixels are packed low bits first. The depths used, 2, 4 and 8, divide a byte evenly,
            // so a pixel never crosses into the next one.
            unsigned v = (bitmap[y * line + bit / 8] >> (bit % 8)) & ((1u << bpp) - 1);
            // Planes are stored in pairs: planes 0 and 1 alternate in the first 16 bytes, 2 and 3
            // in the next 16. The leftmost pixel goes to bit 7.
            for (unsigned p = 0; p < bpp; p++)
                if (v >> p & 1) out[(p / 2) * 16 + r * 2 + (p & 1)] |= uint8_t(0x80 >> k);
        }
    return out;
}

struct ConvCase {
    uint8_t cdma; // depth bits 0-1, width bits 2-4
    unsigned w, bpp;
};

TEST_F(Sa1, TypeOneConversionTurnsBwramBitmapsIntoTiles)
{
    // The depth code counts downwards: 0 is 8 bits a pixel, 1 is 4 and 2 is 2. The width code is
    // the power of two: $0E is code 3 with depth code 2, so 8 tiles at 2 bits. The last row has
    // width code 7, which is limited to 5, or 32 tiles.
    const ConvCase cases[] = {{0x01, 0, 4}, {0x02, 0, 2}, {0x00, 0, 8}, {0x05, 1, 4}, {0x0E, 3, 2}, {0x1D, 5, 4}};
    std::mt19937 rng(7);
    for (const ConvCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "cdma " << int(c.cdma));
        const uint32_t source = 0x1000;
        std::vector<uint8_t> bitmap(0x8000);
        for (auto &b : bitmap) b = uint8_t(rng());
        std::memcpy(&bw[source], bitmap.data(), bitmap.size());
        own(0x2230, 0xB0); // enabled, character conversion type 1
        scpu(0x2231, c.cdma);
        scpu(0x2232, uint8_t(source));
        scpu(0x2233, uint8_t(source >> 8));
        scpu(0x2234, 0);
        scpu(0x2235, 0x80);
        EXPECT_EQ(scpu_read(0x00, 0x2300) & 0x20, 0);
        // The high destination byte starts the conversion, so source, depth and width are written
        // before it. The flag was checked as clear just above to show that the low byte alone
        // starts nothing.
        scpu(0x2236, 0x01); // I-RAM $0180
        EXPECT_EQ(chip->conv_active, 1);
        EXPECT_EQ(scpu_read(0x00, 0x2300) & 0x20, 0x20) << "the character-DMA flag";
        unsigned t = c.bpp * 8;
        // The S-CPU finds tile n at source + n x tile size, whatever the bitmap's width. The list
        // skips ahead, so tiles must come out right without their predecessors having been read,
        // including 9 and 33 on later tile rows of the narrower bitmaps.
        for (uint32_t n : {0u, 1u, 2u, 9u, 33u}) {
            std::vector<uint8_t> got(t);
            for (unsigned i = 0; i < t; i++) got[i] = sa1_read(chip, 0x40, uint16_t(source + n * t + i), 0);
            EXPECT_EQ(got, reference_tile(bitmap, n, c.w, c.bpp)) << "tile " << n;
        }
        EXPECT_EQ(sa1_map_pointer(chip, 0x40, 0x1000), nullptr) << "no pointer past the conversion";
        // The flag has to be cleared here, because the next case begins by expecting it to be 0.
        scpu(0x2202, 0x20);
        scpu(0x2231, 0x80); // end
        EXPECT_EQ(chip->conv_active, 0);
        EXPECT_EQ(scpu_read(0x40, uint16_t(source)), bitmap[0]);
    }
}

TEST_F(Sa1, Cdma4bppWidthZeroReadsEightRowsFourBytesApart)
{
    // 4bpp, one tile a line: row r of tile 0 is the 4 bytes at 4 x r. Read
    // through the S-CPU's window (bank 0: BW-RAM offset 0).
    std::vector<uint8_t> bitmap(64);
    for (int i = 0; i < 32; i++) bw[i] = bitmap[i] = uint8_t(i * 0x11);
    own(0x2230, 0xB0);
    scpu(0x2231, 0x01);
    // Clears the three source bytes and the low destination byte. $2236 is left for last since it
    // starts the conversion.
    for (uint16_t a = 0x2232; a <= 0x2235; a++) scpu(a, 0x00);
    scpu(0x2236, 0x00);
    std::vector<uint8_t> got(32);
    for (int i = 0; i < 32; i++) got[i] = sa1_read(chip, 0x00, uint16_t(0x6000 + i), 0);
    EXPECT_EQ(got, reference_tile(bitmap, 0, 0, 4));
    // row 0 is bytes 00 11 22 33: pixels 0,0,1,1,2,2,3,3 (low nibble
    // first), so plane 0 = 0b00110011 and plane 1 = 0b00001111
    EXPECT_EQ(got[0], 0x33);
    EXPECT_EQ(got[1], 0x0F);
    // row 1 (bytes 44 55 66 77) comes from 4 bytes further on
    EXPECT_EQ(got[2], 0x33);
    EXPECT_EQ(got[16], 0x00); // plane 2 of row 0
    EXPECT_EQ(got[18], 0xFF); // plane 2 of row 1: pixels 4-7 all have bit 2
}

TEST_F(Sa1, TypeTwoConversionFromTheBitmapRegisterFile)
{
    own(0x222A, 0xFF);
    own(0x2230, 0xA0); // enabled, character conversion type 2
    own(0x2231, 0x01); // 4bpp
    own(0x2235, 0x00);
    own(0x2236, 0x01); // I-RAM $0100
    std::vector<uint8_t> bitmap(32); // 8 x 8 pixels, 4bpp packed, for the reference
    for (unsigned r = 0; r < 9; r++) {
        unsigned row = r % 8;
        for (unsigned k = 0; k < 8; k++) {
            uint8_t px = uint8_t((r * 3 + k * 5) & 15);
            // Rows alternate between the two halves of the register file, $2240-$2247 and
            // $2248-$224F. There is no separate start write: once the eight rows have been
            // written, the finished tile is expected in I-RAM.
            own(uint16_t(0x2240 + (r & 1) * 8 + k), uint8_t(px | 0xF0)); // bits above the depth ignored
            // The ninth row is kept out of the reference, since its row index is 0 again and it
            // would be merged into the first row of the finished tile.
            if (r < 8) bitmap[row * 4 + k / 2] |= uint8_t(px << ((k & 1) * 4));
        }
        if (r == 7) {
            EXPECT_EQ(std::vector<uint8_t>(chip->iram + 0x100, chip->iram + 0x120), reference_tile(bitmap, 0, 0, 4));
        }
    }
    // the ninth row begins the second buffer
    std::vector<uint8_t> bm2(32);
    // The pixel formula for r = 8, where r x 3 is 24. The other rows of this reference stay empty,
    // so only the four plane bytes of row 0, at offsets 0, 1, 16 and 17, are compared. They lie at
    // $0120 because a 4bpp tile takes 32 bytes.
    for (unsigned k = 0; k < 8; k++) bm2[k / 2] |= uint8_t(((24 + k * 5) & 15) << ((k & 1) * 4));
    auto second = reference_tile(bm2, 0, 0, 4);
    for (unsigned p = 0; p < 4; p++) EXPECT_EQ(chip->iram[0x120 + (p / 2) * 16 + (p & 1)], second[(p / 2) * 16 + (p & 1)]);
}

// mcnt 0 multiplies and 1 divides. mb is held unsigned because a divisor is unsigned; a
// multiplication reads the same bits as signed, so $FFFF is -1. After a division mr has the
// quotient in its low 16 bits and the remainder in the next 16.
struct MathCase {
    uint8_t mcnt;
    int16_t ma;
    uint16_t mb;
    uint64_t mr;
};

TEST_F(Sa1, ArithmeticTable)
{
    // Division rounds down, so the remainder is not negative: -7 / 2 is -4 ($FFFC) remainder 1,
    // giving $0001FFFC. With divisor 40,000 the dividend 1,000 is all remainder, $03E8 above a
    // zero quotient. Dividing by zero gives 0 for both.
    const MathCase cases[] = {
        {0, 3, 4, 12},
        {0, -3, 4, 0xFFFFFFFFF4ull},
        {0, 0x7FFF, 0x7FFF, 0x3FFF0001},
        {0, -32768, 0x8000, 0x40000000},
        {0, 1234, 0xFFFF, 0xFFFFFFFB2Eull}, // x -1
        {1, 100, 7, 0x0002000E},             // 14 remainder 2
        {1, -7, 2, 0x0001FFFC},              // -4 remainder 1
        {1, 0x7FFF, 1, 0x00007FFF},
        {1, 1000, 40000, 0x03E80000},        // unsigned divisor above 32767
        {1, 5, 0, 0},                        // by zero
    };
    for (const MathCase &c : cases) {
        own(0x2250, c.mcnt);
        own(0x2251, uint8_t(c.ma));
        own(0x2252, uint8_t(uint16_t(c.ma) >> 8));
        own(0x2253, uint8_t(c.mb));
        // The high byte of the second operand runs the operation, so it must be the last of the
        // four writes.
        own(0x2254, uint8_t(c.mb >> 8));
        uint64_t mr = 0;
        for (int i = 4; i >= 0; i--) mr = mr << 8 | own_read(uint32_t(0x2306 + i));
        EXPECT_EQ(mr, c.mr) << int(c.mcnt) << " " << c.ma << " " << c.mb;
    }
}

TEST_F(Sa1, CumulativeSumAndItsOverflow)
{
    own(0x2250, 0x02);
    int64_t want = 0;
    for (int i = 1; i <= 8; i++) {
        // The first operand runs from -3,000 to 4,000 while the second stays negative, so products
        // of both signs are added. The total is -321 x 60,000 = -19,260,000, which also tests the
        // sign in the top bytes of the 40-bit result.
        int16_t a = int16_t(i * 1000 - 4000), b = int16_t(-i * 321);
        own(0x2251, uint8_t(a));
        own(0x2252, uint8_t(uint16_t(a) >> 8));
        own(0x2253, uint8_t(b));
        own(0x2254, uint8_t(uint16_t(b) >> 8));
        want += int64_t(a) * b;
    }
    uint64_t mr = 0;
    for (int i = 4; i >= 0; i--) mr = mr << 8 | own_read(uint32_t(0x2306 + i));
    EXPECT_EQ(mr, uint64_t(want) & 0xFFFFFFFFFFull);
    EXPECT_EQ(own_read(0x230B), 0);
    // 512 products of 2^30 reach 2^39: out of the signed 40-bit range
    own(0x2250, 0x02);
    own(0x2251, 0x00);
    own(0x2252, 0x80);
    own(0x2253, 0x00);
    // The other operand bytes keep their values between steps, so repeating the last write alone
    // adds the same product again.
    for (int i = 0; i < 512; i++) own(0x2254, 0x80);
    EXPECT_EQ(own_read(0x230B), 0x80);
    EXPECT_EQ(own_read(0x230A), 0x80);
    own(0x2250, 0x02);
    EXPECT_EQ(own_read(0x230B), 0) << "starting a new sum clears it";
    EXPECT_EQ(own_read(0x230A), 0);
}

TEST_F(Sa1, VariableLengthBitReads)
{
    const uint8_t stream[] = {0xB4, 0x5A, 0xC3, 0x0F, 0x96, 0x69, 0x3C, 0xE1, 0x77, 0x12, 0x88, 0x4D};
    std::memcpy(&rom[0x2345], stream, sizeof stream);
    // Gives the 16 bits the chip should show from a bit position, lowest bit first. The stream
    // starts B4 5A C3, so position 4 gives $35AB. The furthest read, three steps of 16 bits, ends
    // at bit 64, inside the 12 bytes.
    auto bits_at = [&](unsigned bit) {
        uint32_t v = 0;
        for (unsigned i = 0; i < 16; i++) {
            unsigned b = bit + i;
            v |= uint32_t((stream[b / 8] >> (b % 8)) & 1) << i;
        }
        return v;
    };
    for (unsigned len : {1u, 4u, 7u, 13u, 16u}) {
        SCOPED_TRACE(len);
        // auto-increment: each read of $230D steps
        own(0x2258, uint8_t(0x80 | (len & 15)));
        own(0x2259, 0x45);
        own(0x225A, 0x23);
        own(0x225B, 0xC0);
        for (unsigned k = 0; k < 4; k++) {
            uint32_t lo = own_read(0x230C), hi = own_read(0x230D);
            EXPECT_EQ(lo | hi << 8, bits_at(k * len)) << k;
        }
        // fixed: a write of $2258 steps
        own(0x2258, uint8_t(len & 15));
        own(0x2259, 0x45);
        own(0x225A, 0x23);
        own(0x225B, 0xC0);
        for (unsigned k = 0; k < 3; k++) {
            uint32_t lo = own_read(0x230C), hi = own_read(0x230D);
            EXPECT_EQ(lo | hi << 8, bits_at(k * len)) << k;
            own(0x2258, uint8_t(len & 15));
        }
    }
    // the same stream seen through bank $00 (LoROM-like): $00:A345
    own(0x2258, 0x88);
    own(0x2259, 0x45);
    own(0x225A, 0xA3);
    own(0x225B, 0x00);
    EXPECT_EQ(own_read(0x230C), 0xB4);
}

// One timer setup and the time to run. The bits of tmc enable H (bit 0) and V (bit 1), and bit 7
// selects the linear counter. fires is the state of the flag afterwards, not a number of matches.
struct TimerCase {
    uint8_t tmc;
    uint16_t hcnt, vcnt;
    uint64_t clocks;
    int fires;
};

TEST_F(Sa1, TimersNoticeEveryMatchTheyPass)
{
    // The H counter advances every 4 clocks, so 100 matches at clock 400 and not at 398. An H/V
    // line has 1,364 clocks and a linear one 2,048: H = 400 falls at clock 1,600, within a linear
    // line but past the end of an H/V one.
    const TimerCase cases[] = {
        {0x01, 100, 0, 398, 0},
        {0x01, 100, 0, 400, 1},
        {0x01, 100, 0, 1000, 1},       // passed in the middle of one advance
        {0x01, 100, 0, 1364 + 398, 1}, // passed on line 0, one advance
        {0x02, 0, 3, 1364 * 3 - 2, 0},
        {0x02, 0, 3, 1364 * 3, 1},
        {0x03, 10, 2, 1364 * 2 + 38, 0},
        {0x03, 10, 2, 1364 * 2 + 40, 1},
        {0x03, 10, 2, 1364 * 200, 1},
        {0x03, 10, 300, 1364 * 262, 0}, // V beyond 261 never matches in H/V mode
        {0x81, 511, 0, 2042, 0},       // linear
        {0x81, 511, 0, 2044, 1},
        {0x82, 0, 1, 2048, 1},
        {0x81, 400, 0, 300000, 1},
        {0x01, 400, 0, 300000, 0},     // 1,600 is past the H/V line
        {0x00, 0, 0, 300000, 0},       // no timer enabled
    };
    for (const TimerCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "tmc " << int(c.tmc) << " h " << c.hcnt << " v " << c.vcnt << " clocks "
                                        << c.clocks);
        // Brings the clock back to 0, since c.clocks is an absolute target, and drops the flag
        // left by the case before.
        sa1_reset(chip);
        own(0x2210, c.tmc);
        own(0x2212, uint8_t(c.hcnt));
        own(0x2213, uint8_t(c.hcnt >> 8));
        own(0x2214, uint8_t(c.vcnt));
        own(0x2215, uint8_t(c.vcnt >> 8));
        sa1_run_to(chip, c.clocks); // held in reset: the whole gap in one advance
        EXPECT_EQ(chip->clock, c.clocks);
        EXPECT_EQ((own_read(0x2301) >> 6) & 1, c.fires);
    }
}

TEST_F(Sa1, CounterReadsAndRestart)
{
    sa1_run_to(chip, 1364 * 5 + 400);
    EXPECT_EQ(own_read(0x2302), 100);
    EXPECT_EQ(own_read(0x2303), 0);
    EXPECT_EQ(own_read(0x2304), 5);
    EXPECT_EQ(own_read(0x2305), 0);
    // The restart happens at clock 7,220, so the later counts show that both counters run from the
    // restart and not from clock 0.
    own(0x2211, 0);
    EXPECT_EQ(own_read(0x2302), 0);
    EXPECT_EQ(own_read(0x2304), 0);
    own(0x2210, 0x80);
    sa1_run_to(chip, chip->clock + 2048 * 300 / 2);
    sa1_run_to(chip, chip->clock + 2048 * 300 / 2 + 2044);
    EXPECT_EQ(own_read(0x2302) | own_read(0x2303) << 8, 511);
    EXPECT_EQ(own_read(0x2304) | own_read(0x2305) << 8, 300);
}

TEST_F(Sa1, InterruptsTowardsTheScpu)
{
    // The request is recorded while its enable is still off, and enabling it later makes it
    // pending at once. The acknowledgement clears bit 7 and leaves the message, turning $85 into
    // $05.
    own(0x2209, 0x85); // IRQ to the S-CPU, message 5
    EXPECT_EQ(sa1_irq_pending(chip), 0) << "not enabled";
    EXPECT_EQ(scpu_read(0x00, 0x2300), 0x85);
    scpu(0x2201, 0x80);
    EXPECT_EQ(sa1_irq_pending(chip), 1);
    scpu(0x2202, 0x80);
    EXPECT_EQ(sa1_irq_pending(chip), 0);
    EXPECT_EQ(scpu_read(0x00, 0x2300), 0x05);
    // character DMA
    scpu(0x2201, 0x20);
    own(0x2230, 0xB0);
    scpu(0x2236, 0x00);
    EXPECT_EQ(sa1_irq_pending(chip), 1);
    scpu(0x2202, 0x20);
    EXPECT_EQ(sa1_irq_pending(chip), 0);
}

TEST_F(Sa1, IrqFromTheScpuIsTakenAndCleared)
{
    // main: CIE = $80; CLI; BRA *.  handler: INC $3000; CIC $80; RTI
    program(0x0000, with_iram({0xA9, 0x80, 0x8D, 0x0A, 0x22, 0x58, 0x80, 0xFE}));
    // ROM offset $0100 is $8100, the IRQ vector set below. The handler must clear its source
    // before RTI, or the request would still be there and the handler would be entered again.
    program(0x0100, {0xEE, 0x00, 0x30, 0xA9, 0x80, 0x8D, 0x0B, 0x22, 0x40});
    scpu(0x2207, 0x00);
    scpu(0x2208, 0x81);
    release(0x8000);
    run_for(2000);
    EXPECT_EQ(chip->iram[0], 0);
    scpu(0x2200, 0x83); // IRQ to the SA-1, message 3
    EXPECT_EQ(own_read(0x2301), 0x83);
    run_for(2000);
    EXPECT_EQ(chip->iram[0], 1);
    EXPECT_EQ(own_read(0x2301) & 0x80, 0);
    run_for(20000);
    EXPECT_EQ(chip->iram[0], 1) << "a cleared source interrupts no more";
}

TEST_F(Sa1, NmiIsEnteredOncePerRequest)
{
    // main: CIE = $10; BRA *.  handler: INC $3000; RTI (the flag stays set)
    program(0x0000, with_iram({0xA9, 0x10, 0x8D, 0x0A, 0x22, 0x80, 0xFE}));
    // The handler leaves the flag set on purpose. The count still stays at 1 until $2200 is
    // written again, so it is the write that causes an entry and not the level of the flag.
    program(0x0100, {0xEE, 0x00, 0x30, 0x40});
    scpu(0x2205, 0x00);
    scpu(0x2206, 0x81);
    release(0x8000);
    run_for(2000);
    scpu(0x2200, 0x10);
    run_for(20000);
    EXPECT_EQ(chip->iram[0], 1);
    EXPECT_EQ(own_read(0x2301) & 0x10, 0x10);
    scpu(0x2200, 0x10);
    run_for(20000);
    EXPECT_EQ(chip->iram[0], 2);
}

TEST_F(Sa1, TimerIrqWakesAWaitingCpu)
{
    // CIE timer; TMC H/V with V; VCNT 10; CLI; WAI; INC $3000; CIC $40; BRA back to WAI
    program(0x0000, with_iram({0xA9, 0x40, 0x8D, 0x0A, 0x22, 0xA9, 0x0A, 0x8D, 0x14, 0x22, 0xA9, 0x02, 0x8D, 0x10,
                               0x22, 0x78, 0xCB, 0xEE, 0x00, 0x30, 0xA9, 0x40, 0x8D, 0x0B, 0x22, 0x80, 0xF5}));
    release(0x8000);
    run_for(kFrame - 1000);
    run_for(kFrame);
    run_for(kFrame);
    EXPECT_EQ(chip->iram[0], 3) << "one match a frame of 262 lines";
}

struct HookLog {
    int calls = 0;
    Sa1HookInfo last{};
    uint32_t count = 0;
};

// Copies the record so that the test can examine it after the run has finished.
void record_hook(void *ctx, const Sa1HookInfo *info, uint32_t count)
{
    auto *log = static_cast<HookLog *>(ctx);
    log->calls++;
    log->last = *info;
    log->count = count;
}

TEST_F(Sa1, NativeHookSeesListedAddresses)
{
    // LDX #$77; NOP at $8007; STP
    program(0x0000, with_iram({0xA2, 0x77, 0xEA, 0xDB}));
    HookLog log;
    chip->hook = record_hook;
    chip->hook_context = &log;
    // An address that is never executed comes first, so the call proves that the list is searched
    // beyond its first entry. NOP is at $8007, after the 5-byte prefix and the 2-byte LDX, and X
    // must already hold $77 there.
    chip->hook_addrs[0] = 0x009999;
    chip->hook_addrs[1] = 0x008007;
    chip->hook_count = 2;
    release(0x8000);
    run_for(4000);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last.address, 0x008007u);
    EXPECT_EQ(log.last.x, 0x77);
    EXPECT_EQ(log.last.iram, chip->iram);
    EXPECT_EQ(log.last.bwram, bw.data());
    EXPECT_EQ(log.last.iram_size, 2048u);
    EXPECT_EQ(log.last.bwram_size, bw.size());
    EXPECT_EQ(log.count, 2u);
    EXPECT_EQ(chip->cpu.stopped, 1);
}

// With coverage capture on, every SA-1 instruction is a cost sample of
// processor 1 with its address, (M << 1) | X, E and cycles.
TEST_F(Sa1, CoverageCostSamplesOfProcessorOne)
{
    testutil::TempDir dir;
    const char *names[] = {"ORVANE_TIER2_CAPTURE", "ORVANE_TIER2", "ORVANE_TIER2_JOURNAL", "ORVANE_TIER2_MANIFEST",
                           "ORVANE_COVERAGE_DIR"};
    // An optional keeps a variable that was unset apart from one that was empty. The text is
    // copied before unsetenv, after which the pointer from getenv may no longer be valid.
    std::optional<std::string> saved[5];
    for (int i = 0; i < 5; i++) {
        if (const char *v = getenv(names[i])) saved[i] = v;
        unsetenv(names[i]);
    }
    setenv("ORVANE_COVERAGE_DIR", (dir / "coverage").c_str(), 1);
    recomp_coverage_reset();
    recomp_coverage_configure(0, 1, -1);
    recomp_coverage_set_identity("abc", nullptr, nullptr, nullptr, nullptr);
    program(0x0000, with_iram({0x80, 0xFE})); // LDA #$FF once, then BRA * forever
    release(0x8000);
    run_for(2000);
    std::string path = (dir / "m.json").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(recomp_coverage_write_checkpoint(path.c_str(), "t"), 1);
    (void)testing::internal::GetCapturedStderr();
    std::string text = testutil::read_text(path);
    // LDA at $8000 runs once, so its whole row is known: one instruction of 2 cycles in emulation
    // mode. How often the branch at $8005 repeats depends on the length of the run, so only its
    // address is looked for.
    EXPECT_NE(text.find("\"processor\":\"sa1\",\"target_pc24\":\"0x008000\",\"entry_mx\":\"M1X1\","
                        "\"emulation\":1,\"interpreted_instructions\":1,\"guest_cycles\":2}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"processor\":\"sa1\",\"target_pc24\":\"0x008005\""), std::string::npos);
    recomp_coverage_reset();
    for (int i = 0; i < 5; i++) {
        if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
        else unsetenv(names[i]);
    }
    recomp_coverage_reset();
}

// A console reset (the chip's clock back to 0 while the console's keeps its
// time) and a state saved later in the run: each call takes bounded work and
// the SA-1 goes on running.
TEST_F(Sa1, ClockRebasesOnResetAndOnALoadedLaterState)
{
    program(0x0000, with_iram({0xEE, 0x00, 0x30, 0x80, 0xFB}));
    release(0x8000);
    sa1_run_to(chip, kFrame);
    sa1_run_to(chip, 2 * kFrame);
    uint64_t now = 2 * kFrame;
    // save later in the run
    sa1_run_to(chip, 5 * kFrame);
    StateStreamBuffer w;
    std::vector<uint8_t> saved(4096);
    savestate_stream_buffer(&w, saved.data(), saved.size(), 1);
    sa1_serialize(chip, &w.base);
    // console reset at 5 frames: the chip restarts from clock 0
    sa1_reset(chip);
    release(0x8000);
    uint64_t before = chip->instructions;
    // The first run after a reset finds its target 50 frames away. The clock jumps there without
    // executing anything, and the next call runs a normal frame.
    sa1_run_to(chip, 50 * kFrame);
    EXPECT_EQ(chip->clock, 50 * kFrame) << "rebased, not ground through";
    EXPECT_EQ(chip->instructions, before);
    sa1_run_to(chip, 51 * kFrame);
    EXPECT_GT(chip->instructions, before + 1000) << "and it keeps running";
    // load the state saved at 5 frames while the console is at 2 frames
    StateStreamBuffer r;
    savestate_stream_buffer(&r, saved.data(), saved.size(), 0);
    sa1_serialize(chip, &r.base);
    EXPECT_GE(chip->clock, 5 * kFrame);
    EXPECT_LT(chip->clock, 5 * kFrame + 100);
    // The loaded clock is three frames ahead of the target, so it is moved back to the target.
    // Without this the SA-1 would stand still until the console had caught up with it.
    sa1_run_to(chip, now);
    EXPECT_EQ(chip->clock, now);
    uint64_t n = chip->instructions;
    sa1_run_to(chip, now + kFrame);
    EXPECT_GT(chip->instructions, n + 1000);
    // a target a little behind (the last instruction's overshoot) changes nothing
    uint64_t c = chip->clock;
    sa1_run_to(chip, c - 4);
    EXPECT_EQ(chip->clock, c);
}

// Outside a reset or a load every gap is run, however long: one catch-up
// over three frames executes what twelve quarter-frame catch-ups execute.
TEST_F(Sa1, CatchUpsLongerThanAFrameRunTheWholeGap)
{
    // The second chip has BW-RAM of its own, so neither run can affect the other. The ROM can be
    // shared because both only execute from it.
    std::vector<uint8_t> bw2(bw.size(), 0);
    Sa1State *other = sa1_create(rom.data(), uint32_t(rom.size()), bw2.data(), uint32_t(bw2.size()));
    ASSERT_NE(other, nullptr);
    program(0x0000, with_iram({0xEE, 0x00, 0x30, 0x80, 0xFB}));
    for (Sa1State *s : {chip, other}) {
        sa1_write(s, 0x00, 0x2203, 0x00);
        sa1_write(s, 0x00, 0x2204, 0x80);
        sa1_write(s, 0x00, 0x2200, 0x20);
        sa1_write(s, 0x00, 0x2200, 0x00);
        // Brings both chips to the same point after their release, so that what follows compares
        // only the long catch-up with the short ones.
        sa1_run_to(s, kFrame);
    }
    uint64_t before = chip->instructions;
    ASSERT_EQ(other->instructions, before);
    sa1_run_to(chip, 4 * kFrame);
    for (int q = 1; q <= 12; q++)
        sa1_run_to(other, kFrame + q * kFrame / 4);
    // The loop is INC and BRA, two instructions in 9 cycles or 18 clocks. A frame of 357,368
    // clocks holds about 39,700 instructions, so 30,000 a frame leaves a margin and still fails if
    // a frame is skipped.
    EXPECT_GT(chip->instructions, before + 3 * 30000) << "three frames of a loop of 9 cycles";
    EXPECT_EQ(chip->instructions, other->instructions);
    EXPECT_EQ(chip->clock, other->clock);
    EXPECT_EQ(chip->iram[0], other->iram[0]);
    sa1_destroy(other);
}

TEST_F(Sa1, StateRoundTripsByteForByte)
{
    program(0x0000, with_iram({0xEE, 0x00, 0x30, 0xA9, 0x03, 0x8D, 0x10, 0x22, 0x80, 0xF6}));
    release(0x8000);
    own(0x2251, 0x12);
    scpu(0x2231, 0x15);
    run_for(50000);
    chip->bus_address = 0x123456;
    StateStreamBuffer count;
    // With no buffer the stream stores nothing and only advances its position, which gives the
    // size needed for the real buffers: 2,238 bytes. The last argument is 1 for saving and 0 for
    // loading.
    savestate_stream_buffer(&count, nullptr, 0, 1);
    sa1_serialize(chip, &count.base);
    EXPECT_EQ(count.position, 28u + 128u + 2048u + 8 + 8 + 4 + 2 + 1 + 1 + 1 + 1 + 4 + 4);
    std::vector<uint8_t> a(count.position), b(count.position);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, a.data(), a.size(), 1);
    sa1_serialize(chip, &w.base);
    Sa1State *other = sa1_create(rom.data(), uint32_t(rom.size()), bw.data(), uint32_t(bw.size()));
    StateStreamBuffer r;
    savestate_stream_buffer(&r, a.data(), a.size(), 0);
    sa1_serialize(other, &r.base);
    EXPECT_FALSE(r.failed);
    StateStreamBuffer w2;
    savestate_stream_buffer(&w2, b.data(), b.size(), 1);
    // Saving the loaded chip again and comparing the bytes covers every field in the block,
    // including those that have no check of their own.
    sa1_serialize(other, &w2.base);
    EXPECT_EQ(a, b);
    // both go on the same way
    sa1_run_to(chip, chip->clock + 10000);
    sa1_run_to(other, other->clock + 10000);
    EXPECT_EQ(chip->instructions, other->instructions);
    EXPECT_EQ(std::memcmp(chip->iram, other->iram, SA1_IRAM_SIZE), 0);
    sa1_destroy(other);
}

TEST_F(Sa1, CorruptedStatesLoadIntoSafeValues)
{
    std::mt19937 rng(99);
    const size_t size = 28 + 128 + 2048 + 8 + 8 + 4 + 2 + 1 + 1 + 1 + 1 + 4 + 4;
    for (int round = 0; round < 40; round++) {
        // The junk is exactly one state long, so the load gets all its bytes and the test is about
        // bad values, not a short stream. Every fourth round is all $FF, each field at its
        // extreme, and the fixed seed keeps the other rounds repeatable.
        std::vector<uint8_t> junk(size);
        for (auto &b : junk) b = round % 4 == 0 ? 0xFF : uint8_t(rng());
        StateStreamBuffer r;
        savestate_stream_buffer(&r, junk.data(), junk.size(), 0);
        sa1_serialize(chip, &r.base);
        // These fields must be brought into range by the load itself, since the conversion, bit
        // reader and register file go on to use them. An all-$FF state, for instance, must give a
        // width of at most 5 and a bus address of at most 24 bits.
        EXPECT_LE(chip->regs[SA1R_CDMA_WIDTH], 5);
        EXPECT_LE(chip->regs[SA1R_CDMA_DEPTH], 2);
        EXPECT_LE(chip->regs[SA1R_BWPA], 15);
        EXPECT_LE(chip->regs[106], 16);
        EXPECT_GE(chip->regs[106], 1);
        EXPECT_LE(chip->brf_row, 15);
        EXPECT_LE(chip->bus_address, 0xFFFFFFu);
        // everything works on what was loaded
        sa1_run_to(chip, chip->clock + 3000);
        for (uint16_t a = 0x2300; a < 0x2310; a++) sa1_read(chip, 0x00, a, 0);
        for (uint16_t a = 0x2300; a < 0x2310; a++) own_read(a);
        own(0x2247, 0x12);
        own(0x224F, 0x34);
        own(0x2254, 0x56);
        own(0x2258, 0x00);
        sa1_read(chip, 0x40, 0x0000, 0);
        sa1_read(chip, 0x00, 0x6000, 0);
        sa1_write(chip, 0x00, 0x2236, 0);
        sa1_map_pointer(chip, 0xFF, 0xFFFF);
    }
    sa1_reset(chip);
}

} // namespace
