// The Cx4 on its own: the console window and register window, instructions
// and their flags, the call stack, programs run from ROM through the cache,
// DMA, interrupts, the data ROM and the state block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chips/cx4/cx4.h"

namespace {

// Builds an instruction word with the opcode in the high byte and the operand in the low byte;
// put_program stores it in ROM low byte first.
constexpr uint16_t W(uint8_t hi, uint8_t lo) { return uint16_t(hi << 8 | lo); }

class Cx4 : public ::testing::Test {
protected:
    // The chip works on these buffers directly: tests fill rom after SetUp has created the chip,
    // and read DMA results back from sram. Resizing either one while a chip exists would leave it
    // with a dangling pointer.
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x80000, 0);
    std::vector<uint8_t> sram = std::vector<uint8_t>(0x2000, 0);
    Cx4State *x = nullptr;
    // Absolute master clock. cx4_run_to takes a point in time, not a duration, so run adds its
    // argument here first and passes the total.
    uint64_t clock = 1000;

    void SetUp() override { make(true); }
    void TearDown() override { cx4_destroy(x); }
    // Can be called again in the middle of a test to swap the chip. ROM, SRAM and the clock keep
    // their values, but the chip's own RAM and registers belong to the old object and must be set
    // again.
    void make(bool with_sram)
    {
        cx4_destroy(x);
        x = cx4_create_with(rom.data(), uint32_t(rom.size()), with_sram ? sram.data() : nullptr,
                            with_sram ? uint32_t(sram.size()) : 0, 0);
        // Brings the new chip up to the fixture's clock before a program is started, so a later
        // run covers only the time it asks for.
        cx4_run_to(x, clock);
    }
    void run(uint64_t master) { clock += master; cx4_run_to(x, clock); }
    // Registers are 24 bits wide, three bytes each, low byte first: register 2 occupies $7F86 to
    // $7F88.
    uint32_t reg(int n) { return cx4_read(x, uint16_t(0x7F80 + n * 3)) | cx4_read(x, uint16_t(0x7F81 + n * 3)) << 8 | cx4_read(x, uint16_t(0x7F82 + n * 3)) << 16; }
    void set_reg(int n, uint32_t v)
    {
        for (int i = 0; i < 3; i++) cx4_write(x, uint16_t(0x7F80 + n * 3 + i), uint8_t(v >> (8 * i)));
    }
    // Places a program at a ROM offset (LoROM: bank offset / $8000, $8000 up).
    void put_program(uint32_t offset, std::vector<uint16_t> words)
    {
        for (size_t i = 0; i < words.size(); i++) {
            rom[offset + i * 2] = uint8_t(words[i]);
            rom[offset + i * 2 + 1] = uint8_t(words[i] >> 8);
        }
    }
    // Starts execution at page 0 of a program base, IP 0.
    void start(uint32_t base)
    {
        // The base is an address as the console sees it, not a ROM offset: a program put at offset
        // $100 starts with base $008100.
        cx4_write(x, 0x7F49, uint8_t(base));
        cx4_write(x, 0x7F4A, uint8_t(base >> 8));
        cx4_write(x, 0x7F4B, uint8_t(base >> 16));
        cx4_write(x, 0x7F4D, 0);
        cx4_write(x, 0x7F4E, 0);
        // The start IP goes last because this write sets an idle chip running; base and page must
        // already be in place.
        cx4_write(x, 0x7F4F, 0);
    }
};

TEST_F(Cx4, ResetValues)
{
    EXPECT_EQ(x->idle, 1);
    EXPECT_EQ(cx4_read(x, 0x7F52), 1);
    EXPECT_EQ(cx4_read(x, 0x7F50), 0x33);
    EXPECT_EQ(x->tag[0], CX4_TAG_INVALID);
    EXPECT_EQ(cx4_read(x, 0x7F5E), 0x00); // idle status
}

TEST_F(Cx4, ConsoleWindowAndMirrors)
{
    cx4_write(x, 0x6000, 0x11);
    cx4_write(x, 0x6BFF, 0x22);
    EXPECT_EQ(cx4_read(x, 0x7000), 0x11);
    EXPECT_EQ(cx4_read(x, 0x7BFF), 0x22);
    EXPECT_EQ(*cx4_ram_pointer(x, 0x6000), 0x11);
    // The chip's RAM is 3 KB, $6000 to $6BFF. Just outside either end the pointer is null, so
    // callers have to check it before use.
    EXPECT_EQ(cx4_ram_pointer(x, 0x6C00), nullptr);
    EXPECT_EQ(cx4_ram_pointer(x, 0x5FFF), nullptr);
    set_reg(2, 0xABCDEF);
    EXPECT_EQ(reg(2), 0xABCDEFu);
    EXPECT_EQ(cx4_read(x, 0x7FC6), 0xEF); // second view of the registers
    // $6F86 and $7F86 share the low ten bits $386, so both reach the low byte of register 2.
    EXPECT_EQ(cx4_read(x, 0x6F86), 0xEF); // mirror with the low 10 bits
    EXPECT_EQ(cx4_read(x, 0x7FB0), 0);
    EXPECT_EQ(cx4_read(x, 0x7FF5), 0);
    EXPECT_EQ(cx4_read(x, 0x8000), 0);
    cx4_write(x, 0x7F4E, 0xFF);
    // This is the high byte of the start page, which keeps seven bits, so a page number cannot
    // exceed $7FFF.
    EXPECT_EQ(cx4_read(x, 0x7F4E), 0x7F);
    cx4_write(x, 0x7F50, 0xFF);
    // Each half of this register keeps three bits, so $FF reads back as $77.
    EXPECT_EQ(cx4_read(x, 0x7F50), 0x77);
    cx4_write(x, 0x7F4C, 3);
    EXPECT_EQ(cx4_read(x, 0x7F4C), 3);
    cx4_write(x, 0x7F6A, 0x5A);
    EXPECT_EQ(cx4_read(x, 0x7F6A), 0x5A);
}

TEST_F(Cx4, StatusReadsAndSuspend)
{
    // The address picks the length and the value written plays no part. Each address up adds 32
    // cycles: $7F57 gives 64, and $7F5C, five further on, gives 64 + 5 * 32 = 224.
    cx4_write(x, 0x7F57, 0); // suspend 64 cycles
    EXPECT_EQ(cx4_read(x, 0x7F59), 0x01);
    EXPECT_EQ(cx4_read(x, 0x7F58), 0x00);
    EXPECT_EQ(cx4_read(x, 0x7F5A), 0x00);
    // Status was read at $7F58 to $7F5A just before, and a read there must not restart the
    // suspension as a write would.
    EXPECT_EQ(x->suspend_cycles, 64);
    run(1000);
    EXPECT_EQ(x->suspended, 0);
    cx4_write(x, 0x7F5C, 0);
    EXPECT_EQ(x->suspend_cycles, 224);
    // Ends the suspension at once; the check below passes without the clock having moved.
    cx4_write(x, 0x7F5D, 0);
    EXPECT_EQ(x->suspended, 0);
}

struct ShiftCase {
    uint16_t word;
    uint32_t a, want;
};

TEST_F(Cx4, ShiftCounts)
{
    // Counts up to 24 shift and 25 leaves A alone, so SHR 24 gives 0 while SHR 25 keeps $123456.
    // ROR 4 brings the low digit to the top: $123456 becomes $612345. ASR 24 fills the word with
    // copies of bit 23.
    const ShiftCase cases[] = {
        {W(0xD4, 25), 0x123456, 0x123456}, // ROR 25: no shift
        {W(0xC4, 25), 0x123456, 0x123456}, // SHR 25
        {W(0xC4, 24), 0x123456, 0x000000},
        {W(0xD4, 24), 0x123456, 0x123456}, // ROR 24 changes nothing
        {W(0xCC, 24), 0x800001, 0xFFFFFF}, // ASR 24
        {W(0xCC, 24), 0x400001, 0x000000},
        {W(0xCC, 4), 0x800000, 0xF80000},
        {W(0xD4, 4), 0x123456, 0x612345},
        {W(0xDC, 4), 0x123456, 0x234560},
        {W(0xC4, 4), 0x123456, 0x012345},
    };
    for (const auto &c : cases) {
        x->a = c.a;
        cx4_execute(x, c.word);
        EXPECT_EQ(x->a, c.want) << std::hex << c.word;
        EXPECT_EQ(x->z, c.want == 0);
        EXPECT_EQ(x->n, (c.want >> 23) & 1);
    }
    // Operand $60 + n names register n, here as the source of the count. The limit of 24 applies
    // to this form too.
    x->r[3] = 25;
    x->a = 0xABCDEF;
    cx4_execute(x, W(0xC0, 0x63)); // SHR by R3
    EXPECT_EQ(x->a, 0xABCDEFu);
}

struct AluCase {
    uint16_t word;
    uint32_t a, r0;
    uint32_t want;
    uint8_t n, z, c, v;
};

TEST_F(Cx4, ArithmeticFlags)
{
    // C after a subtraction means no borrow: 5 - 3 sets it, 3 - 5 clears it and wraps to $FFFFFE.
    // An immediate is eight bits extended with zeros, so AND $F0 also clears the upper 16 bits of
    // A. Opcode $82 shifts A before the addition: 1 << 8 plus 0 is $100.
    const AluCase cases[] = {
        {W(0x80, 0x60), 0x7FFFFF, 1, 0x800000, 1, 0, 0, 1},   // ADD overflow
        {W(0x80, 0x60), 0xFFFFFF, 1, 0x000000, 0, 1, 1, 0},   // ADD carry
        {W(0x84, 0x10), 0x000001, 0, 0x000011, 0, 0, 0, 0},   // ADD imm
        {W(0x82, 0x60), 0x000001, 0, 0x000100, 0, 0, 0, 0},   // ADD with A << 8
        {W(0x90, 0x60), 0x000005, 3, 0x000002, 0, 0, 1, 0},   // A - r, no borrow
        {W(0x90, 0x60), 0x000003, 5, 0xFFFFFE, 1, 0, 0, 1},   // borrow; V from NOT y XOR x
        {W(0x88, 0x60), 0x000003, 5, 0x000002, 0, 0, 1, 0},   // r - A
        {W(0x94, 0x01), 0x800000, 0, 0x7FFFFF, 0, 0, 1, 0},   // A - imm
        {W(0xB4, 0xF0), 0xFFFF8F, 0, 0x000080, 0, 0, 0, 0},   // AND imm: low 8 bits, N = 0
        {W(0xB0, 0x60), 0xFFFF8F, 0xF00000, 0xF00000, 1, 0, 0, 0},
        {W(0xBC, 0x01), 0x800000, 0, 0x800001, 1, 0, 0, 0},   // OR imm
        {W(0xAC, 0xFF), 0x0000FF, 0, 0x000000, 0, 1, 0, 0},   // XOR imm
        {W(0xA4, 0x00), 0x000000, 0, 0xFFFFFF, 1, 0, 0, 0},   // XNOR imm
    };
    for (const auto &c : cases) {
        x->a = c.a;
        x->r[0] = c.r0;
        // Cleared for each row so that a carry or overflow left by the row before cannot satisfy a
        // check.
        x->c = x->v = 0;
        cx4_execute(x, c.word);
        EXPECT_EQ(x->a, c.want) << std::hex << c.word;
        EXPECT_EQ(x->n, c.n) << std::hex << c.word;
        EXPECT_EQ(x->z, c.z) << std::hex << c.word;
        // Opcodes from $A0 up are the logic rows, whose C and V are not checked; the zeros in
        // those two columns are only fillers.
        if ((c.word >> 8) < 0xA0) {
            EXPECT_EQ(x->c, c.c) << std::hex << c.word;
            EXPECT_EQ(x->v, c.v) << std::hex << c.word;
        }
    }
    // compare sets flags only
    x->a = 5;
    cx4_execute(x, W(0x54, 5));
    EXPECT_EQ(x->a, 5u);
    EXPECT_EQ(x->z, 1);
    EXPECT_EQ(x->c, 1);
}

TEST_F(Cx4, MultiplyAndMoves)
{
    x->a = 0xFFFFFE; // -2
    x->r[1] = 0x000003;
    cx4_execute(x, W(0x98, 0x61));
    // The product is signed and 48 bits wide: -2 * 3 is -6, or $FFFFFFFFFFFA. The next two moves
    // read its upper and lower 24 bits through operands $01 and $02.
    EXPECT_EQ(x->mac, 0xFFFFFFFFFFFAull);
    cx4_execute(x, W(0x60, 0x01));
    EXPECT_EQ(x->a, 0xFFFFFFu);
    cx4_execute(x, W(0x60, 0x02));
    EXPECT_EQ(x->a, 0xFFFFFAu);
    cx4_execute(x, W(0x60, 0x56)); // constant $800000
    EXPECT_EQ(x->a, 0x800000u);
    x->a = 0x1234F0;
    // Sign-extends the low byte: $F0 has bit 7 set, so the upper 16 bits become ones. The $5A form
    // below does so from bit 15, and $7FF0 is positive, so the $12 above it is replaced by zeros.
    cx4_execute(x, W(0x59, 0));
    EXPECT_EQ(x->a, 0xFFFFF0u);
    x->a = 0x127FF0;
    cx4_execute(x, W(0x5A, 0));
    EXPECT_EQ(x->a, 0x007FF0u);
    cx4_execute(x, W(0x7C, 0x34));
    // P is loaded in two halves, and the high half keeps seven bits: $F2 becomes $72.
    cx4_execute(x, W(0x7D, 0xF2));
    EXPECT_EQ(x->p, 0x7234);
    x->a = 0x00ABCD;
    x->r[5] = 0x111111;
    cx4_execute(x, W(0xF0, 5));
    EXPECT_EQ(x->a, 0x111111u);
    EXPECT_EQ(x->r[5], 0x00ABCDu);
    // RAM by A and by DPR, the top kilobyte folding down
    x->ram_data = 0x332211;
    // RAM ends at $BFF, so address $C10 folds down by $400 to $810. The low opcode bits choose
    // which byte of the RAM data register moves: $E9 stores byte 1, which is $22.
    x->a = 0xC10;
    cx4_execute(x, W(0xE9, 0));
    EXPECT_EQ(x->ram[0x810], 0x22);
    x->dpr = 0x100;
    cx4_execute(x, W(0xEC, 0x05));
    EXPECT_EQ(x->ram[0x105], 0x11);
    // Cleared first so the load shows that it fills only byte 2 and leaves the other two bytes as
    // they were.
    x->ram_data = 0;
    cx4_execute(x, W(0x6E, 0x05));
    EXPECT_EQ(x->ram_data, 0x110000u);
    cx4_execute(x, W(0xF8, 0));
    EXPECT_EQ(x->a | x->p | x->ram_data | x->dpr, 0u);
}

// The stack holds eight return points. Nine calls push IP $10 to $18 with pages 0 to 8, so the
// first pair drops off the end. Eight returns bring back the rest, newest first, and a return from
// the empty stack yields page 0, IP 0.
TEST_F(Cx4, NinthCallLosesTheOldestReturn)
{
    x->idle = 0;
    for (int i = 0; i < 9; i++) {
        // The IP set here is exactly what the return brings back: cx4_execute adds nothing to it,
        // so the caller must have moved IP past the call word beforehand.
        x->ip = uint8_t(0x10 + i);
        x->pc_page = uint16_t(i);
        cx4_execute(x, W(0x28, 0x80));
        EXPECT_EQ(x->ip, 0x80);
    }
    for (int i = 8; i >= 1; i--) {
        cx4_execute(x, W(0x3C, 0));
        EXPECT_EQ(x->ip, 0x10 + i);
        EXPECT_EQ(x->pc_page, i);
    }
    cx4_execute(x, W(0x3C, 0));
    EXPECT_EQ(x->ip, 0);
    EXPECT_EQ(x->pc_page, 0);
    // conditional forms: not taken keeps IP and the stack
    x->ip = 5;
    x->z = 0;
    cx4_execute(x, W(0x2C, 0x40));
    EXPECT_EQ(x->ip, 5);
    // The returns above left the stack empty, so a call that is not taken must leave a zero in the
    // top slot.
    EXPECT_EQ(x->stack[0], 0u);
    x->p = 0x22;
    x->z = 1;
    cx4_execute(x, W(0x0E, 0x40)); // JZ with bit 9: page from P
    EXPECT_EQ(x->ip, 0x40);
    EXPECT_EQ(x->pc_page, 0x22);
}

TEST_F(Cx4, ProgramFromRomMultipliesAndHaltsWithIrq)
{
    // Loads 5 into A, stores it in R0, loads 7, multiplies A by R0, moves the low 24 bits of the
    // product to A and on to R1, then halts. R1 ends as 35.
    put_program(0x100, {W(0x64, 5), W(0xE0, 0x60), W(0x64, 7), W(0x98, 0x60), W(0x60, 0x02), W(0xE0, 0x61),
                        W(0xFC, 0)});
    start(0x008100);
    EXPECT_EQ(x->idle, 0);
    EXPECT_EQ(cx4_read(x, 0x7F5E) & 0x40, 0x40);
    run(20000);
    EXPECT_EQ(reg(1), 35u);
    EXPECT_EQ(x->idle, 1);
    EXPECT_TRUE(cx4_irq_pending(x));
    EXPECT_EQ(cx4_read(x, 0x7F5E) & 0x02, 0x02);
    // There are two cache pages, each tagged with the ROM address it was filled from. Either may
    // have taken the program, so the test accepts both.
    EXPECT_EQ(x->tag[0] == 0x008100u || x->tag[1] == 0x008100u, true);
    cx4_write(x, 0x7F5E, 0); // the flag clears, the line stays
    EXPECT_EQ(cx4_read(x, 0x7F5F) & 0x02, 0);
    EXPECT_TRUE(cx4_irq_pending(x));
    // Setting bit 0 disables the interrupt, and that is what drops a line already raised; clearing
    // the status flag alone did not.
    cx4_write(x, 0x7F51, 1);
    EXPECT_FALSE(cx4_irq_pending(x));
}

TEST_F(Cx4, HaltWithIrqDisabledKeepsTheLineLow)
{
    put_program(0x100, {W(0xFC, 0)});
    cx4_write(x, 0x7F51, 1);
    start(0x008100);
    run(20000);
    EXPECT_EQ(x->idle, 1);
    EXPECT_FALSE(cx4_irq_pending(x));
    // With the interrupt disabled, HALT leaves the status flag clear too, so nothing is held back
    // to fire later.
    EXPECT_EQ(x->irq_flag, 0);
}

TEST_F(Cx4, StartIpWriteWhileRunningChangesOnlyTheStartIp)
{
    // A full page of 256 words, though only the first four ever run: three that do nothing and a
    // jump back to 0. IP therefore stays between 0 and 3 for as long as the chip runs.
    std::vector<uint16_t> loop(256, W(0x00, 0));
    loop[3] = W(0x08, 0x00); // JMP 0
    put_program(0x200, loop);
    start(0x008200);
    run(1000);
    ASSERT_EQ(x->idle, 0);
    uint16_t page = x->pc_page;
    cx4_write(x, 0x7F4D, 0x12);
    cx4_write(x, 0x7F4F, 0x77);
    EXPECT_EQ(x->start_ip, 0x77);
    EXPECT_EQ(x->pc_page, page);
    // Still inside the loop: the new start IP $77 is kept for a later start and does not move the
    // running program.
    EXPECT_LT(x->ip, 4);
    EXPECT_EQ(x->idle, 0);
}

TEST_F(Cx4, EndOfTheSecondPageIdlesTheChip)
{
    // page 0 sets P = 1 and runs off its end into page 1, whose end idles
    put_program(0, {W(0x67, 1)});
    // The words after the first are zeros and do nothing, so IP simply counts to the end of each
    // 256-word page. Leaving the first cache page moves on to the second, filled from the page in
    // P; leaving the second has nowhere to go and ends like a HALT, interrupt included.
    start(0x008000);
    run(200000);
    EXPECT_EQ(x->idle, 1);
    EXPECT_TRUE(cx4_irq_pending(x));
    EXPECT_EQ(x->cache_page, 1);
}

TEST_F(Cx4, BothPagesLockedFailsTheFetch)
{
    // One lock bit for each cache page. With both set there is no page to load the program into,
    // so the start must end idle with an interrupt instead of waiting forever.
    cx4_write(x, 0x7F4C, 3);
    start(0x008000);
    run(2000);
    EXPECT_EQ(x->idle, 1);
    EXPECT_TRUE(cx4_irq_pending(x));
}

TEST_F(Cx4, DmaCopiesRomToRamWhileTheVectorsComeFromTheChip)
{
    for (int i = 0; i < 16; i++) rom[0x3000 + i] = uint8_t(0xA0 + i);
    cx4_write(x, 0x7F6A, 0x34); // $FFEA
    // Source $00B000, length 16, destination $006200, each low byte first. The source maps to ROM
    // offset $3000 and the destination to chip RAM $200. The bytes are written in ascending order
    // because the last one, at $7F47, starts the transfer.
    const uint8_t regs[] = {0x00, 0xB0, 0x00, 16, 0, 0x00, 0x62, 0x00};
    for (int i = 0; i < 8; i++) cx4_write(x, uint16_t(0x7F40 + i), regs[i]);
    EXPECT_TRUE(cx4_vectors_active(x));
    // The byte stored at $7F6A stands in for $FFEA while the ROM is taken up by the transfer; the
    // low four address bits pick it.
    EXPECT_EQ(cx4_read_vector(x, 0xFFEA), 0x34);
    EXPECT_EQ(cx4_read(x, 0x7F5E) & 0xC0, 0xC0);
    run(5000);
    EXPECT_FALSE(cx4_vectors_active(x));
    for (int i = 0; i < 16; i++) EXPECT_EQ(x->ram[0x200 + i], 0xA0 + i);
}

TEST_F(Cx4, RomToRomDmaStopsTheChipUntilCleared)
{
    // Source $008000 and destination $009000 both lie in ROM. The transfer ends at once as far as
    // dma_active goes, but leaves the chip stopped.
    const uint8_t regs[] = {0x00, 0x80, 0x00, 4, 0, 0x00, 0x90, 0x00};
    for (int i = 0; i < 8; i++) cx4_write(x, uint16_t(0x7F40 + i), regs[i]);
    run(5000);
    EXPECT_EQ(x->stopped, 1);
    EXPECT_EQ(x->dma_active, 0);
    // a stopped chip does not start programs
    put_program(0x100, {W(0x64, 9), W(0xFC, 0)});
    run(5000);
    EXPECT_EQ(x->stopped, 1);
    // A write to $7F53 lifts the stop immediately. Only then does the start below lead to a
    // running program.
    cx4_write(x, 0x7F53, 0);
    EXPECT_EQ(x->stopped, 0);
    start(0x008100);
    run(20000);
    EXPECT_EQ(x->a, 9u);
}

TEST_F(Cx4, SramOfSizeZeroReadsZeroAndDropsWrites)
{
    make(false);
    // DMA from the chip's RAM into the SRAM area and back
    x->ram[0] = 0x5A;
    // Copies one byte from $006000, the chip's RAM, to $700000, the SRAM area. The second block,
    // back, reverses it into RAM at $10.
    const uint8_t out[] = {0x00, 0x60, 0x00, 1, 0, 0x00, 0x00, 0x70};
    for (int i = 0; i < 8; i++) cx4_write(x, uint16_t(0x7F40 + i), out[i]);
    run(2000);
    const uint8_t back[] = {0x00, 0x00, 0x70, 1, 0, 0x10, 0x60, 0x00};
    // A nonzero marker, so the 0 expected below proves that the transfer really wrote a zero
    // there.
    x->ram[0x10] = 0xEE;
    for (int i = 0; i < 8; i++) cx4_write(x, uint16_t(0x7F40 + i), back[i]);
    run(2000);
    EXPECT_EQ(x->ram[0x10], 0);
    make(true);
    // make created a new chip, so the byte has to be placed in its RAM again before the same
    // transfer is repeated.
    x->ram[0] = 0x5A;
    for (int i = 0; i < 8; i++) cx4_write(x, uint16_t(0x7F40 + i), out[i]);
    run(2000);
    EXPECT_EQ(sram[0], 0x5A);
}

TEST_F(Cx4, BusAccessThroughMarWaitsAndFills)
{
    rom[0x10] = 0x77;
    x->mar = 0x008010;
    x->idle = 0;
    cx4_execute(x, W(0x60, 0x2E)); // start a ROM read
    EXPECT_TRUE(cx4_vectors_active(x));
    // Starting the read does not deliver the byte; it reaches MDR only when the access finishes,
    // and WAIT runs the chip up to that point. Until then the ROM is busy and the vectors come
    // from the chip.
    cx4_execute(x, W(0x1C, 0)); // WAIT
    EXPECT_FALSE(cx4_vectors_active(x));
    EXPECT_EQ(x->mdr & 0xFF, 0x77u);
    // Address $006600 falls in the chip's own RAM at $600, so the write, once waited for, can be
    // seen in x->ram.
    x->mar = 0x000600 | 0x6000;
    x->mdr = 0x42;
    cx4_execute(x, W(0xE0, 0x2F)); // start a write
    cx4_execute(x, W(0x1C, 0));
    EXPECT_EQ(x->ram[0x600], 0x42);
}

TEST_F(Cx4, RdromWithoutDataRomWarnsOnce)
{
    testing::internal::CaptureStderr();
    cx4_execute(x, W(0x74, 0x05));
    cx4_execute(x, W(0x74, 0x06));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[cx4] RDROM executed before the HG51B S169 data ROM was initialized \xE2\x80\x94\n"
                   "[cx4] every result derived from it will be wrong (reading zeros).\n"
                   "[cx4] Call cx4_load_firmware() during cartridge initialization.\n");
    EXPECT_EQ(x->rom_data, 0u);
    // 1024 entries of three bytes, low byte first. Entry i is $C00000 + i, so the value read back
    // reveals which index was used.
    std::vector<uint8_t> data(3072);
    for (int i = 0; i < 1024; i++) {
        data[i * 3] = uint8_t(i);
        data[i * 3 + 1] = uint8_t(i >> 8);
        data[i * 3 + 2] = 0xC0;
    }
    ASSERT_EQ(cx4_load_data_rom(x, data.data(), data.size()), 1);
    x->a = 0x1405;
    cx4_execute(x, W(0x70, 0));
    EXPECT_EQ(x->rom_data, 0xC00005u); // index A AND $3FF
    // The index takes its two top bits from the opcode byte: $77FF AND $3FF is $3FF, the last
    // entry.
    cx4_execute(x, W(0x77, 0xFF)); // low 10 bits of the word: $3FF
    EXPECT_EQ(x->rom_data, 0xC003FFu);
}

std::vector<uint8_t> save(Cx4State *x)
{
    std::vector<uint8_t> out(CX4_STATE_SIZE);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, out.data(), out.size(), 1);
    cx4_serialize(x, &w.base);
    // A field added to cx4_serialize fails here until CX4_STATE_SIZE is changed to match. It is an
    // EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(w.position, CX4_STATE_SIZE);
    return out;
}

// Takes the bytes by value because the stream wants a writable pointer even when reading; the
// caller's copy stays intact for comparison.
void load(Cx4State *x, std::vector<uint8_t> bytes)
{
    StateStreamBuffer r;
    savestate_stream_buffer(&r, bytes.data(), bytes.size(), 0);
    cx4_serialize(x, &r.base);
}

TEST_F(Cx4, StateRoundTripIsByteIdentical)
{
    put_program(0x100, {W(0x64, 5), W(0xE0, 0x60), W(0x64, 7), W(0x98, 0x60), W(0x60, 0x02), W(0xE0, 0x61),
                        W(0xFC, 0)});
    start(0x008100);
    run(100);
    std::vector<uint8_t> a = save(x);
    load(x, a);
    EXPECT_EQ(save(x), a);
    // the loaded chip resumes under a clock far ahead and finishes
    clock = 9'000'000'000ull;
    cx4_run_to(x, clock);
    run(50000);
    EXPECT_EQ(reg(1), 35u);
}

TEST_F(Cx4, CorruptedStatesLoadWithinRange)
{
    // A fixed seed makes a given build repeat the same random states, so a failing round can be
    // reproduced.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; round++) {
        std::vector<uint8_t> bytes(CX4_STATE_SIZE);
        for (auto &b : bytes) b = uint8_t(rng());
        load(x, bytes);
        // Loading must force fields into range, whatever the bytes say: cache_page selects one of
        // two pages, pc_page has 15 bits and A has 24.
        EXPECT_LE(x->cache_page, 1);
        EXPECT_LE(x->pc_page, 0x7FFF);
        EXPECT_LE(x->a, 0xFFFFFFu);
        // Every round moves the clock on by 2^30, so each damaged state also has to cope with a
        // long catch-up before the shorter runs.
        clock += 1ull << 30;
        cx4_run_to(x, clock);
        for (int i = 0; i < 8; i++) {
            // Nothing is checked in this loop; the point is that runs, reads and register writes
            // on a damaged state return at all. The writes cover $7F40 to $7FFF, so they can also
            // start transfers, programs and suspensions.
            run(rng() % 20000);
            cx4_read(x, uint16_t(0x6000 + rng() % 0x2000));
            cx4_write(x, uint16_t(0x7F40 + rng() % 0xC0), uint8_t(rng()));
        }
    }
}

// A program of about two frames (a 24-bit count down from $020000, five
// cycles a pass: SUB, JZ not taken, JMP with its two extra cycles) then
// HALT. One catch-up over three frames owes the whole time and the program
// ends within it; a catch-up of one frame leaves it counting.
TEST_F(Cx4, CatchUpsLongerThanAFrameRunTheWholeGap)
{
    const uint64_t frame = 357368;
    put_program(0x100, {W(0x64, 0x02), W(0xDC, 16),     // A = 2 << 16
                        W(0x94, 0x01), W(0x0C, 0x05),    // 2: A = A - 1; JZ 5
                        W(0x08, 0x02), W(0xFC, 0)});     // 4: JMP 2; 5: HALT
    start(0x008100);
    run(frame);
    EXPECT_EQ(x->idle, 0) << "one frame is about 332,785 cycles: still counting";
    EXPECT_GT(x->a, 0u);
    // At five cycles a pass, 332,785 cycles allow about 66,500 passes. Requiring 60,000 leaves
    // room for loading the program, yet fails if the catch-up drops a good part of the frame.
    EXPECT_LT(x->a, 0x020000u - 60000u);
    run(3 * frame);
    EXPECT_EQ(x->idle, 1);
    EXPECT_EQ(x->a, 0u);
    EXPECT_TRUE(cx4_irq_pending(x));
    EXPECT_EQ(x->budget, 0) << "an idle chip keeps no budget";

    // the same in a single catch-up of three frames
    make(true);
    // The program is still in the fixture's ROM, so the new chip only needs to be started. The
    // whole count takes 131,072 * 5 = 655,360 cycles, just under two frames.
    start(0x008100);
    run(3 * frame);
    EXPECT_EQ(x->idle, 1);
    EXPECT_EQ(x->a, 0u);
}

TEST_F(Cx4, ResetAndEarlierClocksNeverStall)
{
    std::vector<uint16_t> loop(4, W(0x00, 0));
    loop[3] = W(0x08, 0x00);
    put_program(0x200, loop);
    clock = 500'000'000'000ull;
    cx4_run_to(x, clock);
    start(0x008200);
    run(1000);
    uint64_t before = uint64_t(x->budget);
    (void)before;
    // After the reset the clock restarts far below its old value. If the chip still measured from
    // 500,000,000,000, the run to 20,010 would owe it nothing and the program would never reach
    // its HALT.
    cx4_reset(x);
    clock = 10;
    cx4_run_to(x, clock);
    put_program(0x100, {W(0x64, 3), W(0xFC, 0)});
    start(0x008100);
    run(20000);
    EXPECT_EQ(x->a, 3u);
    EXPECT_EQ(x->idle, 1);
}

TEST(Cx4Header, MappingModeFollowsTheMapModeByte)
{
    std::vector<uint8_t> rom(0x8000, 0);
    // The low bit of the byte at $7FD5 decides between these two: $20 gives mode 0 and $21 gives
    // mode 1.
    rom[0x7FD5] = 0x20;
    EXPECT_EQ(cx4_header_mapping_mode(rom.data(), uint32_t(rom.size())), 0);
    rom[0x7FD5] = 0x21;
    EXPECT_EQ(cx4_header_mapping_mode(rom.data(), uint32_t(rom.size())), 1);
    // The byte still holds $21, so the 0 comes from the size: an image of $100 bytes ends before
    // $7FD5, and the header must not be read past its end.
    EXPECT_EQ(cx4_header_mapping_mode(rom.data(), 0x100), 0);
}

} // namespace
