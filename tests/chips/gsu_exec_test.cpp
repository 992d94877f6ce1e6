// The GSU instruction set on hand-computed programs: arithmetic and its flags,
// shifts, multiplies with their timing, memory, the ROM buffer, branches with
// their delay slot, LJMP and the code cache.
#include "gsu_fixture.h"

namespace {

using Gsu = GsuTest;

// Runs short assembled programs on the GSU core and compares registers, flags, memory and cycle
// costs with values worked out by hand. A table test builds the same program for each row, loads
// it, presets flags where the row needs them, starts it and reads the results after it stops.
// Other tests write chip registers directly, to check the CPU's side of the ROM buffer, the code
// cache and the register window. The chip lives in the fixture, so rows of one table run one after
// another on the same chip, and each program loads the registers it depends on.
struct ArithCase {
    const char *name;
    std::vector<int> op;  // prefixes and opcode, source R1, operand R2, destination R3
    uint16_t a, b;
    bool cy_in;
    uint16_t result;
    bool cy, ov, s, z;
};

// Carry after a subtraction means "no borrow": 0 - 1 leaves CY clear, 0x8000 - 1 sets it. SBC
// therefore takes off one more when CY is clear on entry: 5 - 3 - 1 = 1, but 5 - 3 = 2 with CY
// set.
TEST_F(Gsu, AddSubtractCompareFlags)
{
    const ArithCase cases[] = {
        {"ADD signed overflow", {0x52}, 0x7FFF, 0x0001, false, 0x8000, false, true, true, false},
        {"ADD carry to zero", {0x52}, 0xFFFF, 0x0001, false, 0x0000, true, false, false, true},
        {"ADC adds carry", {0x3D, 0x52}, 0x0001, 0x0001, true, 0x0003, false, false, false, false},
        {"ADC carry out", {0x3D, 0x52}, 0xFFFF, 0x0000, true, 0x0000, true, false, false, true},
        {"ADD #n", {0x3E, 0x55}, 0x00FE, 0, false, 0x0103, false, false, false, false},
        {"ADC #n", {0x3F, 0x51}, 0xFFFE, 0, true, 0x0000, true, false, false, true},
        {"SUB borrow", {0x62}, 0x0000, 0x0001, false, 0xFFFF, false, false, true, false},
        {"SUB signed overflow", {0x62}, 0x8000, 0x0001, false, 0x7FFF, true, true, false, false},
        {"SBC without carry", {0x3D, 0x62}, 0x0005, 0x0003, false, 0x0001, true, false, false, false},
        {"SBC with carry", {0x3D, 0x62}, 0x0005, 0x0003, true, 0x0002, true, false, false, false},
        {"SBC borrow through", {0x3D, 0x62}, 0x0000, 0x0000, false, 0xFFFF, false, false, true, false},
        {"SUB #n", {0x3E, 0x64}, 0x0003, 0, false, 0xFFFF, false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GsuAsm a;
        // FROM and TO come last because they hold only for the next real instruction; an IWT after
        // them would use them up. The ALT prefixes in op may still follow.
        a.iwt(1, c.a).iwt(2, c.b).iwt(3, 0).from(1).to(3);
        for (int byte : c.op) a.b({byte});
        a.stop();
        load(a.done());
        // The carry goes in through the status register before the start, and the IWTs ahead of
        // the tested opcode leave flags alone, so the opcode sees this value.
        gsu_write_register(g, 0x3030, c.cy_in ? GSU_SFR_CY : 0);
        start(0x8000);
        ASSERT_TRUE(run());
        EXPECT_EQ(reg(3), c.result);
        EXPECT_EQ(flag(GSU_SFR_CY), c.cy);
        EXPECT_EQ(flag(GSU_SFR_OV), c.ov);
        EXPECT_EQ(flag(GSU_SFR_S), c.s);
        EXPECT_EQ(flag(GSU_SFR_Z), c.z);
    }
}

TEST_F(Gsu, CompareSetsFlagsWithoutStoring)
{
    const struct { uint16_t a, b; bool cy, ov, s, z; } cases[] = {
        {5, 5, true, false, false, true},
        {3, 5, false, false, true, false},
        {0x8000, 1, true, true, false, false},
    };
    for (const auto &c : cases) {
        GsuAsm a;
        // ALT3 turns opcode 0x62 into CMP. R3 is named as destination on purpose: it has to keep
        // 0x1234 although TO selected it.
        a.iwt(1, c.a).iwt(2, c.b).iwt(3, 0x1234).from(1).to(3).alt3().b({0x62}).stop();
        load(a.done());
        start(0x8000);
        ASSERT_TRUE(run());
        EXPECT_EQ(reg(3), 0x1234);
        EXPECT_EQ(flag(GSU_SFR_CY), c.cy) << c.a << " " << c.b;
        EXPECT_EQ(flag(GSU_SFR_OV), c.ov) << c.a << " " << c.b;
        EXPECT_EQ(flag(GSU_SFR_S), c.s) << c.a << " " << c.b;
        EXPECT_EQ(flag(GSU_SFR_Z), c.z) << c.a << " " << c.b;
    }
}

// The one-operand counterpart of ArithCase. It has no OV field, so overflow is not compared for
// these operations.
struct UnaryCase {
    const char *name;
    std::vector<int> op;
    uint16_t a;
    bool cy_in;
    uint16_t result;
    int cy;  // -1: not checked
    bool s, z;
};

// ASR and DIV2 differ only at -1: ASR keeps 0xFFFF, DIV2 gives 0, and both shift a 1 into CY. For
// LOB and HIB the sign comes from bit 7 of the resulting byte, so 0x00F0 sets S although bit 15 is
// clear.
TEST_F(Gsu, ShiftsAndByteOperations)
{
    const UnaryCase cases[] = {
        {"LSR", {0x03}, 0x8001, false, 0x4000, 1, false, false},
        {"ROL", {0x04}, 0x8001, false, 0x0002, 1, false, false},
        {"ROL carry in", {0x04}, 0x0001, true, 0x0003, 0, false, false},
        {"ROR carry in", {0x97}, 0x0001, true, 0x8000, 1, true, false},
        {"ROR", {0x97}, 0x0002, false, 0x0001, 0, false, false},
        {"ASR", {0x96}, 0x8001, false, 0xC000, 1, true, false},
        {"ASR of -1", {0x96}, 0xFFFF, false, 0xFFFF, 1, true, false},
        {"DIV2 of -1", {0x3D, 0x96}, 0xFFFF, false, 0x0000, 1, false, true},
        {"DIV2 of -2", {0x3D, 0x96}, 0xFFFE, false, 0xFFFF, 0, true, false},
        {"LOB", {0x9E}, 0x12F0, false, 0x00F0, -1, true, false},
        {"LOB zero", {0x9E}, 0x1200, false, 0x0000, -1, false, true},
        {"HIB", {0xC0}, 0x8012, false, 0x0080, -1, true, false},
        {"HIB small", {0xC0}, 0x1234, false, 0x0012, -1, false, false},
        {"SEX negative", {0x95}, 0x0080, false, 0xFF80, -1, true, false},
        {"SEX positive", {0x95}, 0x127F, false, 0x007F, -1, false, false},
        {"SWAP", {0x4D}, 0x1234, false, 0x3412, -1, false, false},
        {"NOT", {0x4F}, 0x00FF, false, 0xFF00, -1, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GsuAsm a;
        a.iwt(1, c.a).iwt(3, 0).from(1).to(3);
        for (int byte : c.op) a.b({byte});
        a.stop();
        load(a.done());
        gsu_write_register(g, 0x3030, c.cy_in ? GSU_SFR_CY : 0);
        start(0x8000);
        ASSERT_TRUE(run());
        EXPECT_EQ(reg(3), c.result);
        if (c.cy >= 0) {
            EXPECT_EQ(flag(GSU_SFR_CY), c.cy == 1);
        }
        EXPECT_EQ(flag(GSU_SFR_S), c.s);
        EXPECT_EQ(flag(GSU_SFR_Z), c.z);
    }
}

// MERGE joins the high bytes of R7 and R8: 0x8000 and 0x4000 give 0x8040. Its flags test the top
// bits of both result bytes: S bit 7, OV bits 7-6, CY bits 7-5, Z bits 7-4. Z is set when any of
// those bits is set, the reverse of its usual sense, so 0x1000 sets Z alone.
TEST_F(Gsu, MergeFlags)
{
    const struct { uint16_t r7, r8, result; bool ov, s, cy, z; } cases[] = {
        {0x8000, 0x4000, 0x8040, true, true, true, true},
        {0x0100, 0x0200, 0x0102, false, false, false, false},
        {0x2000, 0x0000, 0x2000, false, false, true, true},
        {0x4000, 0x0000, 0x4000, true, false, true, true},
        {0x1000, 0x0000, 0x1000, false, false, false, true},
    };
    for (const auto &c : cases) {
        GsuAsm a;
        a.iwt(7, c.r7).iwt(8, c.r8).to(3).b({0x70}).stop();
        load(a.done());
        start(0x8000);
        ASSERT_TRUE(run());
        EXPECT_EQ(reg(3), c.result);
        EXPECT_EQ(flag(GSU_SFR_OV), c.ov) << std::hex << c.result;
        EXPECT_EQ(flag(GSU_SFR_S), c.s) << std::hex << c.result;
        EXPECT_EQ(flag(GSU_SFR_CY), c.cy) << std::hex << c.result;
        EXPECT_EQ(flag(GSU_SFR_Z), c.z) << std::hex << c.result;
    }
}

TEST_F(Gsu, MultipliesAndTheirCfgrTiming)
{
    // MULT works on signed low bytes, so 0xFF x 5 is -5 (0xFFFB), while UMULT gives 255 x 5 =
    // 0x04FB. FMULT keeps the high word of a signed 32-bit product: -1 x -32768 = 0x00008000,
    // whose high word is 0. The field extra_fast is the cost saved by fast multiply when CLSR is
    // 1.
    const struct { const char *name; std::vector<int> op; uint16_t r1, r2, r6, result; int extra_fast; } cases[] = {
        {"MULT", {0x82}, 0x00FF, 0x0005, 0, 0xFFFB, 1},
        {"UMULT", {0x3D, 0x82}, 0x00FF, 0x0005, 0, 0x04FB, 1},
        {"MULT #n", {0x3E, 0x83}, 0x00FE, 0, 0, 0xFFFA, 1},
        {"UMULT #n", {0x3F, 0x83}, 0x00FE, 0, 0, 0x02FA, 1},
        {"FMULT", {0x9F}, 0x1234, 0, 0x5678, 0x0626, 4},
        {"FMULT sign", {0x9F}, 0xFFFF, 0, 0x8000, 0x0000, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GsuAsm a;
        a.iwt(1, c.r1).iwt(2, c.r2).iwt(6, c.r6).from(1).to(3);
        for (int byte : c.op) a.b({byte});
        a.stop();
        load(a.done());
        int64_t cost[2][2];  // [clsr][cfgr fast multiply]
        for (int clsr = 0; clsr < 2; clsr++) {
            for (int fast = 0; fast < 2; fast++) {
                gsu_write_register(g, 0x3039, uint8_t(clsr));
                gsu_write_register(g, 0x3037, fast ? 0x20 : 0x00);
                start(0x8000);
                cost[clsr][fast] = step_to_stop();
                // A negative cost would make the differences below meaningless, so the test ends
                // here.
                ASSERT_GE(cost[clsr][fast], 0);
                EXPECT_EQ(reg(3), c.result);
            }
        }
        // Subtracting two runs of the same program cancels fetches and setup, leaving only the
        // multiply. With CLSR = 0 each cycle costs twice as much, so FMULT saves 8 there instead
        // of 4.
        EXPECT_EQ(cost[1][0] - cost[1][1], c.extra_fast);
        EXPECT_EQ(cost[0][0] - cost[0][1], 2 * c.extra_fast);
    }
}

TEST_F(Gsu, FmultCarryAndLmultLowWord)
{
    GsuAsm a;
    a.iwt(1, 0xFFFF).iwt(6, 0x8000).from(1).to(3).b({0x9F});       // FMULT: 32768
    a.iwt(1, 0x1234).iwt(6, 0x5678).from(1).to(5).alt1().b({0x9F});  // LMULT: 0x06260060
    a.stop();
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_EQ(reg(3), 0x0000);
    EXPECT_EQ(reg(5), 0x0626);
    EXPECT_EQ(reg(4), 0x0060);
    // The flags belong to the LMULT, which ran last: bit 15 of 0x06260060 is clear, so CY is clear
    // even though the FMULT product 0x8000 had that bit set.
    EXPECT_FALSE(flag(GSU_SFR_CY));
    EXPECT_FALSE(flag(GSU_SFR_Z));
}

TEST_F(Gsu, WordStoreAtOddAddressAndLoads)
{
    GsuAsm a;
    // A word at an odd address puts its high byte at the address with bit 0 flipped, not at the
    // next one: 0xBEEF at $0101 stores EF at $0101 and BE at $0100.
    a.iwt(1, 0x0101).iwt(2, 0xBEEF).from(2).b({0x31});         // STW (R1)
    a.iwt(5, 0x0200).iwt(2, 0x1234).from(2).alt1().b({0x35});  // STB (R5)
    a.to(3).b({0x41});                                         // LDW (R1)
    a.to(4).alt1().b({0x41});                                  // LDB (R1)
    // SBK writes to the address of the latest RAM access, so it has to come after the two loads
    // from (R1) and before the SM to $0300.
    a.iwt(6, 0xCAFE).from(6).b({0x90});                        // SBK: last address (R1)
    a.alt2().b({0xF7, 0x00, 0x03});                            // SM ($0300), R7
    // The short form stores half the address: 0x80 x 2 = $0100.
    a.alt1().b({0xA8, 0x80});                                  // LMS R8, ($0100)
    a.stop();
    set_reg(7, 0x5A5B);
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_EQ(g->ram[0x101], 0xFE);  // SBK rewrote the word at $0101
    EXPECT_EQ(g->ram[0x100], 0xCA);
    EXPECT_EQ(g->ram[0x200], 0x34);
    EXPECT_EQ(g->ram[0x201], 0x00);
    EXPECT_EQ(reg(3), 0xBEEF);
    EXPECT_EQ(reg(4), 0x00EF);
    EXPECT_EQ(g->ram[0x300], 0x5B);
    EXPECT_EQ(g->ram[0x301], 0x5A);
    EXPECT_EQ(reg(8), 0xFECA);  // $0100 low, $0101 high
}

TEST_F(Gsu, GetbAndGetcThroughTheRomBuffer)
{
    rom[0x100] = 0x80;
    rom[0x8000] = 0x3C;  // bank $01:$8000
    GsuAsm a;
    // Writing R14 starts the ROM read and the GET opcodes take the buffered byte. R14 then stays
    // put, so the next four reads all see 0x80. GETBH puts it above R5's low byte (0x8034), GETBL
    // below R5's high byte (0x1280), and GETBS extends its sign (0xFF80).
    a.iwt(14, 0x8100).to(3).b({0xEF});           // GETB
    a.iwt(5, 0x1234).from(5).to(6).alt1().b({0xEF});  // GETBH
    a.from(5).to(7).alt2().b({0xEF});            // GETBL
    a.to(8).alt3().b({0xEF});                    // GETBS
    a.b({0xDF});                                 // GETC
    a.ibt(9, 1).from(9).alt3().b({0xDF});        // ROMB
    // R14 is written again after ROMB because that write is what fetches a byte from the new bank.
    a.iwt(14, 0x8000).to(10).b({0xEF});          // GETB from bank $01
    a.stop();
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_EQ(reg(3), 0x0080);
    EXPECT_EQ(reg(6), 0x8034);
    EXPECT_EQ(reg(7), 0x1280);
    EXPECT_EQ(reg(8), 0xFF80);
    EXPECT_EQ(g->colr, 0x80);
    EXPECT_EQ(g->rombr, 1);
    EXPECT_EQ(reg(10), 0x003C);
    EXPECT_EQ(gsu_read_register(g, 0x3036), 1);
}

TEST_F(Gsu, CpuWriteOfR14LoadsTheRomBufferAfterItsDelay)
{
    rom[0x100] = 0x77;
    for (int clsr = 0; clsr < 2; clsr++) {
        gsu_write_register(g, 0x3039, uint8_t(clsr));
        // Without this, the byte left by the first round could satisfy the check in the second.
        g->rom_buffer = 0;
        set_reg(14, 0x8100);
        EXPECT_TRUE(flag(GSU_SFR_R));
        EXPECT_EQ(g->rom_delay, clsr ? 5 : 6);
        // Six clocks cover the longer of the two delays, so one step serves both speeds.
        clock += 6;
        gsu_run_to(g, clock);
        EXPECT_FALSE(flag(GSU_SFR_R));
        EXPECT_EQ(g->rom_buffer, 0x77);
    }
}

TEST_F(Gsu, TakenBranchRunsItsDelaySlot)
{
    GsuAsm a;
    a.ibt(1, 0).ibt(2, 0);
    // R1 ends at 1 only if the delay slot ran and both later increments were skipped.
    a.br(BRA, "target").inc(1);  // delay slot runs
    a.inc(1).inc(1);             // skipped
    a.label("target").inc(2);
    // With no ALT prefix 0x64 subtracts register R4, not the number 4, so 1 - 1 sets Z and BNE
    // falls through. Had it been taken, R2 would be 9.
    a.ibt(4, 1).from(4).b({0x64}).br(BNE, "never").nop();  // SUB R4: zero, untaken
    a.stop();
    a.label("never").ibt(2, 9).stop();
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_EQ(reg(1), 1);
    EXPECT_EQ(reg(2), 1);
}

TEST_F(Gsu, ConditionalBranchTable)
{
    // Each branch after a flag setting; R1 counts the taken ones.
    const struct { int op; uint16_t sfr; bool taken; } cases[] = {
        {BGE, 0, true}, {BGE, GSU_SFR_S, false}, {BGE, GSU_SFR_S | GSU_SFR_OV, true},
        {BLT, GSU_SFR_S, true}, {BLT, 0, false}, {BNE, 0, true}, {BNE, GSU_SFR_Z, false},
        {BEQ, GSU_SFR_Z, true}, {BPL, GSU_SFR_S, false}, {BMI, GSU_SFR_S, true},
        {BCC, GSU_SFR_CY, false}, {BCS, GSU_SFR_CY, true}, {BVC, GSU_SFR_OV, false},
        {BVS, GSU_SFR_OV, true},
    };
    for (const auto &c : cases) {
        GsuAsm a;
        // The branch is the first instruction, so it sees the flags exactly as written. R1 ends as
        // 2 on the taken path and 1 on the other; the NOP fills the delay slot on both.
        a.br(c.op, "t").nop().ibt(1, 1).stop();
        a.label("t").ibt(1, 2).stop();
        load(a.done());
        gsu_write_register(g, 0x3030, uint8_t(c.sfr));
        start(0x8000);
        ASSERT_TRUE(run());
        EXPECT_EQ(reg(1), c.taken ? 2 : 1) << std::hex << c.op << " " << c.sfr;
    }
}

TEST_F(Gsu, LinkJumpAndReturn)
{
    GsuAsm a;
    a.ibt(1, 0);
    // LINK sits at $8002, so R11 becomes $8003 + 4 = $8007. That skips the three-byte IWT to R15
    // and its delay slot and lands on the INC. The subroutine adds 2 and the return point 1,
    // giving 3.
    a.b({0x94});               // LINK #4
    a.iwt(15, 0x8020).nop();   // call, delay slot
    a.inc(1).stop();           // return point
    while (a.here() < 0x20) a.nop();
    a.inc(1).inc(1).b({0x9B}).nop();  // JMP R11
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_EQ(reg(1), 3);
}

TEST_F(Gsu, PrefixesAndMoves)
{
    GsuAsm a;
    a.iwt(1, 0x0080).iwt(2, 0x1111);
    a.with(1).to(5);            // MOVE R5 = R1 (B set: TO is a move)
    a.with(2).from(1);          // MOVES R2 = R1: OV from bit 7
    a.stop();
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_EQ(reg(5), 0x0080);
    EXPECT_EQ(reg(2), 0x0080);
    EXPECT_TRUE(flag(GSU_SFR_OV));
    // Prefix state has to be gone after MOVES; a leftover B would turn the next TO or FROM into a
    // move.
    EXPECT_EQ(g->sfr & (GSU_SFR_B | GSU_SFR_ALT1 | GSU_SFR_ALT2), 0);
}

TEST_F(Gsu, Alt1ThenAlt2GivesAlt3)
{
    GsuAsm a;
    // The two prefixes have to add up. If ALT2 replaced ALT1, 0x62 would be SUB #2 and R3 would
    // hold 3 instead of 0x4444.
    a.iwt(1, 5).iwt(2, 5).iwt(3, 0x4444).from(1).to(3).alt1().alt2().b({0x62}).stop();  // CMP
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_EQ(reg(3), 0x4444);
    EXPECT_TRUE(flag(GSU_SFR_Z));
}

TEST_F(Gsu, LjmpSwitchesBankAndInvalidatesTheCache)
{
    GsuAsm a;
    // LJMP takes the bank from R8 and the address from R9, and the NOP fills its delay slot.
    a.cache().iwt(8, 1).iwt(9, 0x8010).from(9).alt1().b({0x98}).nop();
    load(a.done());
    GsuAsm far;
    far.ibt(3, 0x55).stop();
    // This goes to ROM offset 0x8010, which is bank $01:$8010, the target of the jump.
    load(far.done(), 0x8010);
    start(0x8000);
    ASSERT_TRUE(run());
    EXPECT_EQ(reg(3), 0x55);
    EXPECT_EQ(g->pbr, 1);
    EXPECT_EQ(g->cbr, 0x8010);
    EXPECT_EQ(gsu_read_register(g, 0x303E), 0x10);
    EXPECT_EQ(gsu_read_register(g, 0x303F), 0x80);
    EXPECT_EQ(g->cache_valid[0], 0);  // the bank-0 line is gone
    EXPECT_EQ(g->cache_valid[1], 1);  // refilled from bank 1
    EXPECT_EQ(g->cache[0x10], 0xA3);
}

TEST_F(Gsu, CachedLoopCostsLessOnTheSecondPass)
{
    GsuAsm a;
    // CACHE takes one byte and the three IWTs nine, so the loop body starts at $800A, the value
    // put in R13; the ASSERT guards that sum. LOOP counts R12 down from 4 and jumps to R13 until
    // it reaches 0.
    a.cache().iwt(1, 0).iwt(12, 4).iwt(13, 0x800A);
    ASSERT_EQ(a.here(), 0x0Au);
    a.inc(1).loop().nop().stop();
    load(a.done());
    start(0x8000);
    int64_t first = step_to_stop();
    EXPECT_EQ(reg(1), 4);
    EXPECT_EQ(reg(12), 0);
    start(0x8000, -1);
    int64_t second = step_to_stop();
    EXPECT_EQ(reg(1), 4);
    EXPECT_GT(first, 0);
    // The whole program is 15 bytes and fits one 16-byte cache line, so the second pass can fetch
    // it without the slower ROM reads.
    EXPECT_LT(second, first);
    EXPECT_EQ(g->cbr, 0x8000);
}

TEST_F(Gsu, CodeCacheWindowRunsAProgramTheCpuWrote)
{
    // The line holds IBT R3,#$42, then STOP with its NOP, then padding. All 16 bytes are written
    // because validity is kept per line, not per byte.
    const uint8_t line[16] = {0xA3, 0x42, 0x00, 0x01, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    gsu_write_register(g, 0x3034, 0x7F);  // no bus behind bank $7F: only the cache holds code
    for (int i = 0; i < 16; i++) gsu_write_register(g, uint16_t(0x3100 + i), line[i]);
    EXPECT_EQ(g->cache_valid[0], 1);
    EXPECT_EQ(gsu_read_register(g, 0x3101), 0x42);
    start(0x0000, -1);
    ASSERT_TRUE(run());
    EXPECT_EQ(reg(3), 0x42);
}

TEST_F(Gsu, RegisterWindowBytes)
{
    // Register n sits at $3000 + 2n, low byte first, so R3 is at $3006 and $3007.
    set_reg(3, 0xA1B2);
    EXPECT_EQ(gsu_read_register(g, 0x3006), 0xB2);
    EXPECT_EQ(gsu_read_register(g, 0x3007), 0xA1);
    // Writing all ones shows which bits each register keeps: 7 and 5 in CFGR, the low six in SCMR,
    // the low seven in the program bank and one in CLSR.
    gsu_write_register(g, 0x3037, 0xFF);
    gsu_write_register(g, 0x303A, 0xFF);
    gsu_write_register(g, 0x3034, 0xFF);
    gsu_write_register(g, 0x3039, 0xFF);
    EXPECT_EQ(g->cfgr, 0xA0);
    EXPECT_EQ(g->scmr, 0x3F);
    EXPECT_EQ(gsu_read_register(g, 0x3034), 0x7F);
    EXPECT_EQ(g->clsr, 1);
    EXPECT_EQ(gsu_read_register(g, 0x303B), 4);  // VCR
    EXPECT_EQ(gsu_read_register(g, 0x3032), 0);  // unused
    EXPECT_EQ(gsu_read_register(g, 0x3400 + 0x06), 0xB2);  // mirrored AND $3FF
}

}  // namespace
