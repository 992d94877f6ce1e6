// The µPD77C25 interpreter instruction by instruction: small programs encoded
// by hand, stepped one instruction at a time, their results worked out by
// hand from the instruction set (ALU functions and flags, pointer modifiers,
// the multiplier, the register moves, every jump condition, calls and
// returns). No chip firmware is involved.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "chips/dsp1/dsp1.h"
#include "dsp1_lle_program.h"

namespace {

using namespace dsp1prog;

// Register numbers of the move field, both directions.
enum : uint32_t {
    S_B = 2, S_DP = 4, S_RP = 5, S_RO = 6, S_SGN = 7, S_K = 0xD, S_L = 0xE, S_MEM = 0xF,
    D_B = 2, D_DP = 4, D_RP = 5, D_KLR = 0xB, D_KLM = 0xC, D_TRB = 0xE, D_MEM = 0xF
};
// The ALU functions beyond those of the shared program.
enum : uint32_t {
    F_SUB = 4, F_ADD = 5, F_SBB = 6, F_ADC = 7, F_DEC = 8, F_INC = 9, F_CMP = 0xA,
    F_SHR1 = 0xB, F_SHL1 = 0xC, F_SHL2 = 0xD, F_SHL4 = 0xE
};
constexpr uint32_t P_N = 3;
constexpr uint32_t ASL_B = 1u << 15;
constexpr uint32_t dpl(uint32_t v) { return v << 13; }
constexpr uint32_t dphm(uint32_t v) { return v << 9; }
constexpr uint32_t RPDCR = 1u << 8;

class Dsp1Ops : public ::testing::Test {
protected:
    Dsp1State *d = dsp1_create_model(0);
    void TearDown() override { dsp1_destroy(d); }

    // Loads words at address 0 (the rest of the program is zero, an OP that
    // moves TRB nowhere) and a data ROM of data_rom[i] = 0x1000 + 3i, then
    // resets the chip.
    void load(std::initializer_list<uint32_t> words)
    {
        std::vector<uint8_t> image(DSP1_FIRMWARE_SIZE, 0);
        size_t i = 0;
        for (uint32_t w : words) {
            image[i * 3] = uint8_t(w);
            image[i * 3 + 1] = uint8_t(w >> 8);
            image[i * 3 + 2] = uint8_t(w >> 16);
            i++;
        }
        for (size_t k = 0; k < 1024; k++) {
            uint16_t v = uint16_t(0x1000 + 3 * k);
            image[6144 + k * 2] = uint8_t(v);
            image[6144 + k * 2 + 1] = uint8_t(v >> 8);
        }
        ASSERT_EQ(dsp1_load_firmware(d, image.data(), image.size()), 1);
        dsp1_reset(d);
    }
    void step(int n)
    {
        for (int i = 0; i < n; i++)
            dsp1_lle_step(d);
    }
};

// ---- ALU: results and flags of accumulator A ----

struct AluCase {
    const char *name;
    uint32_t fn;
    uint16_t acc, p;
    uint16_t want;
    uint8_t z, c, s0, ov0;
};

class Dsp1Alu : public Dsp1Ops, public ::testing::WithParamInterface<AluCase> {};

// A = acc; TR = p; ALU on A with P = IDB (TR).
TEST_P(Dsp1Alu, ResultAndFlags)
{
    const AluCase &c = GetParam();
    load({ld(c.acc, D_A), ld(c.p, D_TR), op(P_IDB, c.fn, S_TR, D_NON)});
    step(3);
    EXPECT_EQ(d->a, c.want);
    EXPECT_EQ(d->fa.z, c.z) << "Z";
    EXPECT_EQ(d->fa.c, c.c) << "C";
    EXPECT_EQ(d->fa.s0, c.s0) << "S0";
    EXPECT_EQ(d->fa.ov0, c.ov0) << "OV0";
    EXPECT_EQ(d->tr, c.p) << "the move still happens";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Dsp1Alu,
    ::testing::Values(
        // add: carry out of bit 15, overflow when both inputs share a sign the sum lacks
        AluCase{"add", F_ADD, 0x1234, 0x0001, 0x1235, 0, 0, 0, 0},
        AluCase{"add_overflow", F_ADD, 0x7FFF, 0x0001, 0x8000, 0, 0, 1, 1},
        AluCase{"add_carry", F_ADD, 0xFFFF, 0x0001, 0x0000, 1, 1, 0, 0},
        AluCase{"add_both", F_ADD, 0x8000, 0x8000, 0x0000, 1, 1, 0, 1},
        AluCase{"add_negative", F_ADD, 0xFFF0, 0x0008, 0xFFF8, 0, 0, 1, 0},
        // subtract: C is the borrow
        AluCase{"sub", F_SUB, 0x0005, 0x0003, 0x0002, 0, 0, 0, 0},
        AluCase{"sub_borrow", F_SUB, 0x0003, 0x0005, 0xFFFE, 0, 1, 1, 0},
        AluCase{"sub_overflow", F_SUB, 0x8000, 0x0001, 0x7FFF, 0, 0, 0, 1},
        AluCase{"sub_to_zero", F_SUB, 0x1234, 0x1234, 0x0000, 1, 0, 0, 0},
        AluCase{"sub_negative_overflow", F_SUB, 0x7FFF, 0xFFFF, 0x8000, 0, 1, 1, 1},
        // with B's carry clear, SBB and ADC are SUB and ADD
        AluCase{"sbb", F_SBB, 0x0100, 0x0001, 0x00FF, 0, 0, 0, 0},
        AluCase{"adc", F_ADC, 0x0100, 0x0001, 0x0101, 0, 0, 0, 0},
        // increment and decrement ignore P
        AluCase{"inc", F_INC, 0x7FFF, 0x5555, 0x8000, 0, 0, 1, 1},
        AluCase{"inc_wrap", F_INC, 0xFFFF, 0x5555, 0x0000, 1, 1, 0, 0},
        AluCase{"dec", F_DEC, 0x0001, 0x5555, 0x0000, 1, 0, 0, 0},
        AluCase{"dec_borrow", F_DEC, 0x0000, 0x5555, 0xFFFF, 0, 1, 1, 0},
        // logic: C and OV0 clear
        AluCase{"or", F_OR, 0xF0F0, 0x0FF0, 0xFFF0, 0, 0, 1, 0},
        AluCase{"and", F_AND, 0xF0F0, 0x0FF0, 0x00F0, 0, 0, 0, 0},
        AluCase{"and_zero", F_AND, 0xF0F0, 0x0F0F, 0x0000, 1, 0, 0, 0},
        AluCase{"xor", F_XOR, 0xF0F0, 0xFF00, 0x0FF0, 0, 0, 0, 0},
        AluCase{"cmp", F_CMP, 0x1234, 0x0000, 0xEDCB, 0, 0, 1, 0},
        // shifts ignore P: SHR1 keeps the sign and shifts bit 0 into C,
        // SHL1 shifts bit 15 into C (B's carry, clear, fills bit 0), SHL2
        // and SHL4 fill the new low bits with ones, XCHG swaps the bytes
        AluCase{"shr1", F_SHR1, 0x8003, 0x0000, 0xC001, 0, 1, 1, 0},
        AluCase{"shr1_positive", F_SHR1, 0x0002, 0x0000, 0x0001, 0, 0, 0, 0},
        AluCase{"shl1", F_SHL1, 0x8001, 0x0000, 0x0002, 0, 1, 0, 0},
        AluCase{"shl1_sign", F_SHL1, 0x4000, 0x0000, 0x8000, 0, 0, 1, 0},
        AluCase{"shl2", F_SHL2, 0x1234, 0x0000, 0x48D3, 0, 0, 0, 0},
        AluCase{"shl2_top_bits", F_SHL2, 0xC000, 0x0000, 0x0003, 0, 0, 0, 0},
        AluCase{"shl4", F_SHL4, 0x1234, 0x0000, 0x234F, 0, 0, 0, 0},
        AluCase{"shl4_sign", F_SHL4, 0x0800, 0x0000, 0x800F, 0, 0, 1, 0},
        AluCase{"xchg", F_XCHG, 0x1234, 0x0000, 0x3412, 0, 0, 0, 0},
        AluCase{"nop", F_NOP, 0x1234, 0xFFFF, 0x1234, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<AluCase> &i) { return std::string(i.param.name); });

// The ALU's P input: RAM at DP, the bus (the table above), M or N.
TEST_F(Dsp1Ops, AluTakesItsOperandFromRamMOrN)
{
    load({ld(0x0005, D_DP), ld(0x0300, D_TR),
          op(P_RAM, F_NOP, S_TR, D_MEM),              // 2: RAM[5] = 0x300
          ld(0x0010, D_A),
          op(P_RAM, F_ADD, S_TRB, D_NON),             // 4: A = 0x10 + RAM[5]
          ld(0x0003, D_K), ld(0x0005, D_L),           // 6: N = 3 x 5 x 2 = 30
          ld(0x0001, D_B),
          op(P_N, F_ADD, S_TRB, D_NON) | ASL_B,       // 8: B = 1 + N
          ld(0x4000, D_K), ld(0x4000, D_L),           // 10: M = 0x4000 x 0x4000 >> 15
          op(P_M, F_OR, S_TRB, D_NON)});              // 11: A |= M
    step(5);
    EXPECT_EQ(d->ram[5], 0x0300);
    EXPECT_EQ(d->a, 0x0310);
    step(4);
    EXPECT_EQ(d->b, 31);
    step(3);
    EXPECT_EQ(d->a, 0x2310);
}

// Accumulator B has its own flags; A and its flags stay.
TEST_F(Dsp1Ops, AccumulatorBKeepsItsOwnFlags)
{
    load({ld(0x7FFF, D_A), ld(0x0001, D_TR), op(P_IDB, F_ADD, S_TR, D_NON),  // A overflows
          ld(0xFFFF, D_B), op(P_IDB, F_ADD, S_TR, D_NON) | ASL_B});          // B carries
    step(5);
    EXPECT_EQ(d->a, 0x8000);
    EXPECT_EQ(d->b, 0x0000);
    EXPECT_EQ(d->fa.ov0, 1);
    EXPECT_EQ(d->fa.c, 0);
    EXPECT_EQ(d->fa.z, 0);
    EXPECT_EQ(d->fb.ov0, 0);
    EXPECT_EQ(d->fb.c, 1);
    EXPECT_EQ(d->fb.z, 1);
}

// OV1 counts overflows: an odd number of them in a row sets it; S1 follows
// S0 while OV1 is clear. SGN reads $7FFF with S1 set, else $8000.
TEST_F(Dsp1Ops, SecondOverflowFlagCountsOverflows)
{
    load({ld(0x7FFF, D_A), ld(0x0001, D_TR), op(P_IDB, F_ADD, S_TR, D_NON), // 0x8000: overflow 1
          ld(0x8000, D_TR), op(P_IDB, F_ADD, S_TR, D_NON),                  // 0x0000: overflow 2
          ld(0x0001, D_TR), op(P_IDB, F_SUB, S_TR, D_NON),                  // 0xFFFF: none
          op(P_IDB, F_NOP, S_SGN, D_B)});
    step(3);
    EXPECT_EQ(d->fa.ov0, 1);
    EXPECT_EQ(d->fa.ov1, 1);
    step(2);
    EXPECT_EQ(d->a, 0x0000);
    EXPECT_EQ(d->fa.ov0, 1);
    EXPECT_EQ(d->fa.ov1, 0) << "two overflows cancel";
    step(2);
    EXPECT_EQ(d->a, 0xFFFF);
    EXPECT_EQ(d->fa.ov0, 0);
    EXPECT_EQ(d->fa.ov1, 0);
    EXPECT_EQ(d->fa.s1, 1) << "S1 follows S0 without a pending overflow";
    step(1);
    EXPECT_EQ(d->b, 0x7FFF);
}

// ---- pointer modifiers ----

struct PointerCase {
    uint16_t dp, rp;
    uint32_t mods;
    uint16_t want_dp, want_rp;
};

class Dsp1Pointers : public Dsp1Ops, public ::testing::WithParamInterface<PointerCase> {};

// DPL: 1 increments and 2 decrements DP's low nibble (wrapping inside it),
// 3 clears it; DPHM is XORed into DP's high nibble; RPDCR decrements RP (10
// bits). The move reads DP and RP before they change.
TEST_P(Dsp1Pointers, ModifyAfterTheMove)
{
    const PointerCase &c = GetParam();
    load({ld(c.dp, D_DP), ld(c.rp, D_RP), op(P_RAM, F_NOP, S_DP, D_TR) | c.mods, op(P_RAM, F_NOP, S_RP, D_TRB)});
    step(3);
    EXPECT_EQ(d->tr, c.dp);
    EXPECT_EQ(d->dp, c.want_dp);
    EXPECT_EQ(d->rp, c.want_rp);
    step(1);
    EXPECT_EQ(d->trb, c.want_rp);
}

INSTANTIATE_TEST_SUITE_P(Table, Dsp1Pointers,
                         ::testing::Values(PointerCase{0x35, 0x100, dpl(1), 0x36, 0x100},
                                           PointerCase{0x3F, 0x100, dpl(1), 0x30, 0x100},
                                           PointerCase{0x30, 0x100, dpl(2), 0x3F, 0x100},
                                           PointerCase{0x36, 0x100, dpl(2), 0x35, 0x100},
                                           PointerCase{0x5A, 0x100, dpl(3), 0x50, 0x100},
                                           PointerCase{0x12, 0x100, dphm(0x5), 0x42, 0x100},
                                           PointerCase{0xF2, 0x100, dphm(0xF), 0x02, 0x100},
                                           PointerCase{0x1F, 0x100, dpl(1) | dphm(0xF), 0xE0, 0x100},
                                           PointerCase{0x12, 0x123, RPDCR, 0x12, 0x122},
                                           PointerCase{0x12, 0x000, RPDCR, 0x12, 0x3FF},
                                           PointerCase{0x12, 0x123, 0, 0x12, 0x123}));

// A loop over DP's low nibble: sixteen words of the data ROM, read from RP
// downwards, land in RAM[0..15] in reverse order.
TEST_F(Dsp1Ops, CopyLoopRunsUntilTheLowNibbleWrapsToZero)
{
    load({ld(0x00, D_DP), ld(0x0F, D_RP),
          op(P_RAM, F_NOP, S_RO, D_MEM) | dpl(1) | RPDCR, // 2: RAM[DP] = ROM[RP]; DP++; RP--
          jp(0x0B1, 0x002),                                // 3: again while DP's low nibble is not 0
          jp(B_JMP, 0x004)});                              // 4: done
    step(2 + 16 * 2 + 1);
    EXPECT_EQ(d->pc, 4);
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(d->ram[k], 0x1000 + 3 * (15 - k)) << k;
    EXPECT_EQ(d->ram[16], 0);
    EXPECT_EQ(d->rp, 0x3FF);
    EXPECT_EQ(d->dp, 0x00);
}

// ---- the multiplier and the K/L loads ----

TEST_F(Dsp1Ops, MultiplierFollowsEveryInstruction)
{
    load({ld(0xFFFE, D_K), ld(0x4001, D_L),             // K = -2, L = 0x4001
          ld(0x0005, D_RP), ld(0x1234, D_TR),
          op(P_RAM, F_NOP, S_TR, D_KLR),                // 4: K = 0x1234, L = ROM[5] = 0x100F
          ld(0x0085, D_DP), ld(0x1111, D_TR),
          op(P_RAM, F_NOP, S_TR, D_MEM),                // 7: RAM[0x85] = 0x1111
          ld(0x00C5, D_DP), ld(0x7FFF, D_TR),
          op(P_RAM, F_NOP, S_TR, D_MEM),                // 10: RAM[0xC5] = 0x7FFF
          ld(0x0085, D_DP), ld(0x0002, D_TR),
          op(P_RAM, F_NOP, S_TR, D_KLM)});              // 13: L = 2, K = RAM[(0x85 AND 0xBF) OR 0x40]
    step(2);
    // -2 x 0x4001 = -32770: M = -32770 >> 15 = -2, N = -65540 in 16 bits
    EXPECT_EQ(d->m, 0xFFFE);
    EXPECT_EQ(d->n, 0xFFFC);
    step(3);
    EXPECT_EQ(d->k, 0x1234);
    EXPECT_EQ(d->l, 0x100F);
    // 0x1234 x 0x100F = 0x0124510C: M = 0x248, N = 0xA218
    EXPECT_EQ(d->m, 0x0248);
    EXPECT_EQ(d->n, 0xA218);
    step(9);
    EXPECT_EQ(d->l, 0x0002);
    EXPECT_EQ(d->k, 0x7FFF) << "KLM reads RAM with DP bit 6 set";
    // 0x7FFF x 2 = 0xFFFE: M = 1, N = 0xFFFC
    EXPECT_EQ(d->m, 0x0001);
    EXPECT_EQ(d->n, 0xFFFC);
}

// ---- jumps ----

struct JumpCase {
    uint32_t brch;
    const char *what;
    void (*make)(Dsp1State *, bool);  // makes the condition true or false
};

// A flag condition, taken when the flag has value v.
#define FLAG_JUMP(code, text, field, v) \
    JumpCase{code, text, [](Dsp1State *s, bool t) { s->field = uint8_t(t ? (v) : !(v)); }}
// A condition on DP's low nibble: DP low nibble yes (taken) or no.
#define DP_JUMP(code, text, yes, no) \
    JumpCase{code, text, [](Dsp1State *s, bool t) { s->dp = uint16_t(0x70 | (t ? (yes) : (no))); }}

const JumpCase kJumps[] = {
    FLAG_JUMP(0x080, "JNCA", fa.c, 0), FLAG_JUMP(0x082, "JCA", fa.c, 1),
    FLAG_JUMP(0x084, "JNCB", fb.c, 0), FLAG_JUMP(0x086, "JCB", fb.c, 1),
    FLAG_JUMP(0x088, "JNZA", fa.z, 0), FLAG_JUMP(0x08A, "JZA", fa.z, 1),
    FLAG_JUMP(0x08C, "JNZB", fb.z, 0), FLAG_JUMP(0x08E, "JZB", fb.z, 1),
    FLAG_JUMP(0x090, "JNOVA0", fa.ov0, 0), FLAG_JUMP(0x092, "JOVA0", fa.ov0, 1),
    FLAG_JUMP(0x094, "JNOVB0", fb.ov0, 0), FLAG_JUMP(0x096, "JOVB0", fb.ov0, 1),
    FLAG_JUMP(0x098, "JNOVA1", fa.ov1, 0), FLAG_JUMP(0x09A, "JOVA1", fa.ov1, 1),
    FLAG_JUMP(0x09C, "JNOVB1", fb.ov1, 0), FLAG_JUMP(0x09E, "JOVB1", fb.ov1, 1),
    FLAG_JUMP(0x0A0, "JNSA0", fa.s0, 0), FLAG_JUMP(0x0A2, "JSA0", fa.s0, 1),
    FLAG_JUMP(0x0A4, "JNSB0", fb.s0, 0), FLAG_JUMP(0x0A6, "JSB0", fb.s0, 1),
    FLAG_JUMP(0x0A8, "JNSA1", fa.s1, 0), FLAG_JUMP(0x0AA, "JSA1", fa.s1, 1),
    FLAG_JUMP(0x0AC, "JNSB1", fb.s1, 0), FLAG_JUMP(0x0AE, "JSB1", fb.s1, 1),
    DP_JUMP(0x0B0, "JDPL0", 0x0, 0x1), DP_JUMP(0x0B1, "JDPLN0", 0x1, 0x0),
    DP_JUMP(0x0B2, "JDPLF", 0xF, 0xE), DP_JUMP(0x0B3, "JDPLNF", 0xE, 0xF),
    FLAG_JUMP(0x0B4, "JNSIAK", siak, 0), FLAG_JUMP(0x0B6, "JSIAK", siak, 1),
    FLAG_JUMP(0x0B8, "JNSOAK", soak, 0), FLAG_JUMP(0x0BA, "JSOAK", soak, 1),
    FLAG_JUMP(0x0BC, "JNRQM", rqm, 0), FLAG_JUMP(0x0BE, "JRQM", rqm, 1),
};

// Every condition taken and not taken, over a background of all other flags
// clear and of all of them set (DP's low nibble 5): a condition that looked
// at another flag, or at its own one the wrong way round, fails one of them.
// The flags and DP are set straight in the record: the program is one JP.
TEST_F(Dsp1Ops, EveryJumpConditionTestsItsOwnFlag)
{
    for (const JumpCase &j : kJumps) {
        for (int background : {0, 1}) {
            for (bool taken : {false, true}) {
                SCOPED_TRACE(testing::Message() << j.what << " background " << background << " taken " << taken);
                load({jp(j.brch, 0x123)});
                uint8_t b = uint8_t(background);
                d->fa = d->fb = Dsp1Flags{b, b, b, b, b, b};
                d->siak = d->soak = d->rqm = b;
                d->dp = 0x75;
                j.make(d, taken);
                step(1);
                EXPECT_EQ(d->pc, taken ? 0x123 : 1);
            }
        }
    }
}

TEST_F(Dsp1Ops, JmpAlwaysAndUnknownConditionsNever)
{
    load({jp(B_JMP, 0x200)});
    step(1);
    EXPECT_EQ(d->pc, 0x200);
    for (uint32_t code : {0x000u, 0x081u, 0x0C0u, 0x1FFu}) {
        load({jp(code, 0x200)});
        d->fa = d->fb = Dsp1Flags{1, 1, 1, 1, 1, 1};
        step(1);
        EXPECT_EQ(d->pc, 1) << std::hex << code;
    }
}

// CALL pushes the address after it; RT runs its OP, then returns.
TEST_F(Dsp1Ops, CallAndReturnNest)
{
    load({jp(B_CALL, 0x010),           // 0
          ld(0x0001, D_B),             // 1: after the return
          jp(B_JMP, 0x002)});          // 2
    // 0x010: A = 0x10; call 0x020; return with A + 1
    // 0x020: return with A shifted left by 4 (SHL4 fills 0xF)
    d->program[0x010] = ld(0x0010, D_A);
    d->program[0x011] = jp(B_CALL, 0x020);
    d->program[0x012] = rt(P_IDB, F_INC, S_TRB, D_NON);
    d->program[0x020] = rt(P_IDB, F_SHL4, S_TRB, D_NON);
    step(1);
    EXPECT_EQ(d->pc, 0x010);
    EXPECT_EQ(d->sp, 1);
    EXPECT_EQ(d->stack[0], 1);
    step(2);
    EXPECT_EQ(d->pc, 0x020);
    EXPECT_EQ(d->sp, 2);
    EXPECT_EQ(d->stack[1], 0x012);
    step(1);
    EXPECT_EQ(d->pc, 0x012);
    EXPECT_EQ(d->a, 0x010F);
    step(1);
    EXPECT_EQ(d->pc, 1);
    EXPECT_EQ(d->sp, 0);
    EXPECT_EQ(d->a, 0x0110);
    step(1);
    EXPECT_EQ(d->b, 1);
}

// A counting loop: B counts the passes while A counts down to zero.
TEST_F(Dsp1Ops, CountingLoopEndsOnZero)
{
    load({ld(0x0005, D_A), ld(0x0000, D_B),
          op(P_IDB, F_INC, S_TRB, D_NON) | ASL_B, // 2: B++
          op(P_IDB, F_DEC, S_TRB, D_NON),         // 3: A--
          jp(0x088, 0x002),                       // 4: JNZA 2
          jp(B_JMP, 0x005)});                     // 5
    step(2 + 5 * 3 + 1);
    EXPECT_EQ(d->pc, 5);
    EXPECT_EQ(d->a, 0);
    EXPECT_EQ(d->b, 5);
}

} // namespace
