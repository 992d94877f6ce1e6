// SPC700 core, boot ROM and the $F0-$FF registers.
#include <gtest/gtest.h>

#include "apu_fixture.h"

namespace {

TEST(Spc700, ResetStartsInBootRomWithZeroStack)
{
    ApuFixture f;
    // SP is still 0 here; the boot ROM code itself moves it to $EF, which the next test checks
    // once the code has run.
    EXPECT_EQ(f.spc()->pc, 0xFFC0);
    EXPECT_EQ(f.spc()->sp, 0);
    EXPECT_EQ(f.apu->instr_left, 7);
}

TEST(Spc700, BootRomAnnouncesItselfOnPortsZeroAndOne)
{
    ApuFixture f;
    // The test keys on port 0 and then reads port 1 and SP without stepping further, so the boot
    // ROM must have set up both by the time $AA shows.
    ASSERT_TRUE(run_until_port(f.apu, 0, 0xAA));
    EXPECT_EQ(apu_cpu_port_read(f.apu, 1), 0xBB);
    EXPECT_EQ(f.spc()->sp, 0xEF);
}

TEST(Spc700, UploadedProgramRunsAndAnswersOnAPort)
{
    // The program spins while port 1 reads 0, so the upload has to leave that port at 0 or the
    // program would answer early. The branch operand $FC is -4: from $0304 back to $0300.
    ApuFixture f;
    // wait: mov a,$f5 ; beq wait ; eor a,#$ff ; mov $f6,a ; mov $f4,#$5a ; bra *
    std::vector<uint8_t> prog = {0xE4, 0xF5, 0xF0, 0xFC, 0x48, 0xFF, 0xC4, 0xF6, 0x8F, 0x5A, 0xF4, 0x2F, 0xFE};
    ASSERT_TRUE(ipl_upload(f.apu, 0x0300, prog, 0x0300));
    apu_set_port(f.apu, 1, 0x0F);
    ASSERT_TRUE(run_until_port(f.apu, 0, 0x5A));
    // $0F EOR $FF is $F0. The program writes port 2 before it writes $5A to port 0, so once port 0
    // shows $5A the answer is already in place.
    EXPECT_EQ(apu_cpu_port_read(f.apu, 2), 0xF0);
    for (size_t k = 0; k < prog.size(); k++)
        EXPECT_EQ(f.apu->ram[0x300 + k], prog[k]);
}

struct DivCase {
    const char *name;
    uint8_t y, a, x;
    uint8_t qa, ry;
    uint8_t v, h;
};

void PrintTo(const DivCase &c, std::ostream *os) { *os << c.name; }

class Spc700Div : public ::testing::TestWithParam<DivCase> {};

TEST_P(Spc700Div, MatchesTheChip)
{
    const DivCase &c = GetParam();
    ApuFixture f;
    f.load(0x0400, {0x9E});
    // The registers are set after load and before the step, so the single DIV opcode works on YA
    // divided by X with no setup code in front of it.
    f.spc()->y = c.y;
    f.spc()->a = c.a;
    f.spc()->x = c.x;
    EXPECT_EQ(f.step(), 12);
    EXPECT_EQ(f.spc()->a, c.qa);
    EXPECT_EQ(f.spc()->y, c.ry);
    EXPECT_EQ(f.spc()->v, c.v);
    EXPECT_EQ(f.spc()->h, c.h);
    // Z and N follow the quotient byte left in A, not the remainder in Y: Exact leaves Y at 0 yet
    // expects Z = 0.
    EXPECT_EQ(f.spc()->z, c.qa == 0);
    EXPECT_EQ(f.spc()->n, c.qa >> 7);
}

// V is 1 when the quotient needs more than eight bits: $1000 / $0F is $111, so A keeps $11 and V
// is set. When Y reaches twice X, the result is no longer the true quotient. For $1234 by 5, $1234
// - 5 * 512 is 2100; 2100 / 251 is 8 remainder 92, giving A = 255 - 8 = $F7 and Y = 5 + 92 = $61.
INSTANTIATE_TEST_SUITE_P(Cases, Spc700Div,
                         ::testing::Values(DivCase{"ByZero", 0x00, 0x34, 0x00, 0xFF, 0x34, 1, 1},
                                           DivCase{"WithRemainder", 0x01, 0x23, 0x10, 0x12, 0x03, 0, 1},
                                           DivCase{"Exact", 0x00, 0x07, 0x07, 0x01, 0x00, 0, 0},
                                           DivCase{"LargestFitting", 0x0F, 0x00, 0x10, 0xF0, 0x00, 0, 1},
                                           DivCase{"HighYChipResult", 0x12, 0x34, 0x05, 0xF7, 0x61, 1, 0},
                                           DivCase{"NineBitQuotient", 0x10, 0x00, 0x0F, 0x11, 0x01, 1, 0}),
                         [](const ::testing::TestParamInfo<DivCase> &info) { return std::string(info.param.name); });

TEST(Spc700, MultiplySetsFlagsFromHighByte)
{
    ApuFixture f;
    f.load(0x0400, {0xCF});
    // $80 * $02 is $0100, so the low byte in A is 0 and the high byte in Y is 1. Z taken from A
    // would come out as 1 and fail.
    f.spc()->y = 0x80;
    f.spc()->a = 0x02;
    EXPECT_EQ(f.step(), 9);
    EXPECT_EQ(f.spc()->a, 0x00);
    EXPECT_EQ(f.spc()->y, 0x01);
    EXPECT_EQ(f.spc()->z, 0);
    EXPECT_EQ(f.spc()->n, 0);
}

TEST(Spc700, DecimalAdjustAfterAddAndSubtract)
{
    ApuFixture f;
    // clrc ; mov a,#$19 ; adc a,#$29 ; daa a -> $48
    f.load(0x0400, {0x60, 0xE8, 0x19, 0x88, 0x29, 0xDF, 0x80, 0xE8, 0x50, 0xA8, 0x25, 0xBE});
    for (int k = 0; k < 4; k++)
        f.step();
    // $19 + $29 is $42 in binary with a half carry out of 9 + 9, so DAA adds 6 to reach $48.
    EXPECT_EQ(f.spc()->a, 0x48);
    EXPECT_EQ(f.spc()->c, 0);
    // setc ; mov a,#$50 ; sbc a,#$25 ; das a -> $25
    for (int k = 0; k < 4; k++)
        f.step();
    // The second half runs on from where the first stopped, in the same loaded block. $50 - $25 is
    // $2B with a borrow out of the low digit, so DAS takes off 6. C = 1 means no borrow overall.
    EXPECT_EQ(f.spc()->a, 0x25);
    EXPECT_EQ(f.spc()->c, 1);
}

TEST(Spc700, TakenBranchCostsTwoMore)
{
    ApuFixture f;
    f.load(0x0400, {0xD0, 0x02, 0xD0, 0x02});
    // Z is forced by hand so that the same BNE opcode is first passed over and then taken. The
    // taken one sits at $0402: its offset counts from the next instruction, $0404 + 2 = $0406.
    f.spc()->z = 1;
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.spc()->pc, 0x0402);
    f.spc()->z = 0;
    EXPECT_EQ(f.step(), 4);
    EXPECT_EQ(f.spc()->pc, 0x0406);
}

TEST(Spc700, CallAndReturnThroughStackInPageOne)
{
    ApuFixture f;
    // mov x,#$ff ; mov sp,x ; call $0500 ; nop   /  $0500: mov a,#$77 ; ret
    f.load(0x0400, {0xCD, 0xFF, 0xBD, 0x3F, 0x00, 0x05, 0x00});
    f.apu->ram[0x500] = 0xE8;
    f.apu->ram[0x501] = 0x77;
    f.apu->ram[0x502] = 0x6F;
    f.step();
    f.step();
    EXPECT_EQ(f.step(), 8);
    EXPECT_EQ(f.spc()->pc, 0x0500);
    // The three-byte CALL sits at $0403, so the return address is $0406. The high byte is pushed
    // first, at $01FF, and the low byte below it; RET must pop them in the opposite order.
    EXPECT_EQ(f.apu->ram[0x1FF], 0x04);
    EXPECT_EQ(f.apu->ram[0x1FE], 0x06);
    f.step();
    f.step();
    EXPECT_EQ(f.spc()->pc, 0x0406);
    EXPECT_EQ(f.spc()->a, 0x77);
    EXPECT_EQ(f.spc()->sp, 0xFF);
}

TEST(Spc700, DirectPageIndexWrapsInsideThePage)
{
    ApuFixture f;
    // setp ; mov x,#$10 ; mov a,$f8+x  -> reads $0108 (page 1), not $0208
    f.load(0x0400, {0x40, 0xCD, 0x10, 0xF4, 0xF8});
    // Two different bytes tell the cases apart: $F8 + $10 is $108, of which only $08 is kept
    // within page 1. A carry into the page would fetch $99.
    f.apu->ram[0x0108] = 0x42;
    f.apu->ram[0x0208] = 0x99;
    for (int k = 0; k < 3; k++)
        f.step();
    EXPECT_EQ(f.spc()->a, 0x42);
}

TEST(Spc700, WordOperations)
{
    ApuFixture f;
    // movw ya,$10 ; addw ya,$12 ; movw $14,ya ; incw $14 ; cmpw ya,$12
    f.load(0x0400, {0xBA, 0x10, 0x7A, 0x12, 0xDA, 0x14, 0x3A, 0x14, 0x5A, 0x12});
    f.apu->ram[0x10] = 0xF0;
    f.apu->ram[0x11] = 0x0F;
    f.apu->ram[0x12] = 0x20;
    f.apu->ram[0x13] = 0x01;
    f.spc()->c = 1; // ADDW ignores the carry
    for (int k = 0; k < 4; k++)
        f.step();
    // $0FF0 + $0120 is $1110, and INCW makes the stored word $1111. Had ADDW added the carry set
    // above, the word would end as $1112. H comes from the high bytes: $0F + $01 plus the carry
    // from the low bytes passes bit 3.
    EXPECT_EQ(f.apu->ram[0x14], 0x11);
    EXPECT_EQ(f.apu->ram[0x15], 0x11);
    EXPECT_EQ(f.spc()->h, 1);
    f.step();
    // INCW changed memory only, so YA is still $1110. Comparing it with $0120 needs no borrow,
    // which leaves C at 1.
    EXPECT_EQ(f.spc()->c, 1);
}

TEST(Spc700, StoresReadTheirDestinationFirst)
{
    ApuFixture f;
    f.apu->timers[0].output = 5;
    f.apu->timers[1].output = 6;
    // mov $fd,a (reads: clears timer 0) ; mov $fe,$00 (dp,dp: no read)
    f.load(0x0400, {0xC4, 0xFD, 0xFA, 0x00, 0xFE});
    f.step();
    EXPECT_EQ(f.apu->timers[0].output, 0);
    f.step();
    EXPECT_EQ(f.apu->timers[1].output, 6);
}

TEST(Spc700, StopHaltsAndPrintsTheTraceOnce)
{
    ApuFixture f;
    spc_trace_set_enabled(1);
    f.load(0x0400, {0x00, 0xFF});
    // Capture has to begin before STOP executes, since that is when the trace is printed. The two
    // steps after it cost one cycle each and must add no output.
    testing::internal::CaptureStderr();
    f.step();
    f.step();
    EXPECT_EQ(f.step(), 1);
    EXPECT_EQ(f.step(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    // The trace switch takes no chip argument, so it is turned off again before the checks and
    // does not stay on for later tests.
    spc_trace_set_enabled(0);
    EXPECT_EQ(err, "[spc] HALT at pc=0401 opcode=ff (STOP) after 2 traced insns\n"
                   "[spc] 0400: 00\n[spc] 0401: ff\n");
    EXPECT_EQ(f.spc()->halted, 1);
}

TEST(Spc700, StateBlockRoundTrips)
{
    ApuFixture f;
    SpcState *s = f.spc();
    s->a = 1; s->x = 2; s->y = 3; s->sp = 4; s->pc = 0x1234; s->n = 1; s->h = 1; s->halted = 1;
    uint8_t buf[15];
    StateStreamBuffer w;
    savestate_stream_buffer(&w, buf, sizeof buf, 1);
    spc_serialize(s, &w.base);
    ASSERT_EQ(w.position, 15u);
    // The program counter is stored low byte first at bytes 4 and 5, and the halted flag closes
    // the block at byte 14.
    EXPECT_EQ(buf[4], 0x34);
    EXPECT_EQ(buf[5], 0x12);
    EXPECT_EQ(buf[9], 1);
    EXPECT_EQ(buf[14], 1);
    buf[6] = 0xFF; // out-of-range flag byte is masked
    // Loading goes into a zeroed struct, so each value checked below can only have come from the
    // buffer. Byte 6 is the carry, and $FF there must load as 1.
    SpcState t{};
    StateStreamBuffer r;
    savestate_stream_buffer(&r, buf, sizeof buf, 0);
    spc_serialize(&t, &r.base);
    EXPECT_EQ(t.pc, 0x1234);
    EXPECT_EQ(t.c, 1);
    EXPECT_EQ(t.halted, 1);
}

} // namespace
