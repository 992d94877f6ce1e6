// The µPD77C25 interpreter's carry and second sign flag, instruction by
// instruction, with results worked out by hand from the instruction set:
// ADC, SBB and SHL1 take the carry of the other accumulator (A's operations
// use B's carry, B's use A's); SHL1 shifts bit 15 out into the carry; and
// S1, the sign that the SGN register's saturation value follows, takes the
// result's sign unless an overflow was already pending (OV1 set) when the
// operation began. So after an overflow S1 is the sign of the overflowed
// result and SGN reads $7FFF after a positive overflow (the result wrapped
// to negative), $8000 after a negative one; S1 keeps that sign until an
// operation starts with OV1 clear again.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "chips/dsp1/dsp1.h"
#include "dsp1_lle_program.h"

namespace {

using namespace dsp1prog;

// Register numbers and ALU functions beyond those of the shared program.
enum : uint32_t { S_SGN = 7, D_B = 2 };
enum : uint32_t { F_SUB = 4, F_ADD = 5, F_SBB = 6, F_ADC = 7, F_SHL1 = 0xC };
constexpr uint32_t ASL_B = 1u << 15;

class Dsp1CarrySign : public ::testing::Test {
protected:
    Dsp1State *d = dsp1_create_model(0);
    void TearDown() override { dsp1_destroy(d); }

    // The words from address 0, the rest of the program zero; then reset.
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
        ASSERT_EQ(dsp1_load_firmware(d, image.data(), image.size()), 1);
        dsp1_reset(d);
    }
    void step(int n)
    {
        for (int i = 0; i < n; i++)
            dsp1_lle_step(d);
    }
};

// Three instructions that leave B = 0 with its carry set (0xFFFF + 1) and
// A's carry clear.
#define CARRY_IN_B ld(0xFFFF, D_B), ld(0x0001, D_TR), op(P_IDB, F_ADD, S_TR, D_NON) | ASL_B
// Five that leave A = 0 with its carry set and B's carry clear (B OR 0).
#define CARRY_IN_A                                                                                                  \
    ld(0xFFFF, D_A), ld(0x0001, D_TR), op(P_IDB, F_ADD, S_TR, D_NON), ld(0x0000, D_TR),                            \
        op(P_IDB, F_OR, S_TR, D_NON) | ASL_B

// ADC and SBB on A with B's carry set and A's own clear, then the reverse.
TEST_F(Dsp1CarrySign, AdcAndSbbTakeTheOtherAccumulatorsCarry)
{
    load({CARRY_IN_B,
          ld(0x1234, D_A), ld(0x0001, D_TR), op(P_IDB, F_ADC, S_TR, D_NON),   // A = 0x1234 + 1 + 1
          ld(0x1234, D_A), op(P_IDB, F_SBB, S_TR, D_NON)});                  // A = 0x1234 - 1 - 1
    step(3);
    ASSERT_EQ(d->fb.c, 1);
    ASSERT_EQ(d->fa.c, 0);
    step(3);
    EXPECT_EQ(d->a, 0x1236) << "ADC adds B's carry";
    EXPECT_EQ(d->fb.c, 1) << "B's flags stay";
    step(2);
    EXPECT_EQ(d->a, 0x1232) << "SBB subtracts B's carry";

    // (each operation sets A's carry anew, so each one starts from CARRY_IN_A)
    load({CARRY_IN_A, ld(0x1234, D_A), ld(0x0001, D_TR), op(P_IDB, F_ADC, S_TR, D_NON),   // A = 0x1234 + 1 + 0
          CARRY_IN_A, ld(0x1234, D_A), ld(0x0001, D_TR), op(P_IDB, F_SBB, S_TR, D_NON)}); // A = 0x1234 - 1 - 0
    step(5);
    ASSERT_EQ(d->fa.c, 1);
    ASSERT_EQ(d->fb.c, 0);
    step(3);
    EXPECT_EQ(d->a, 0x1235) << "A's own carry is not added";
    step(5);
    ASSERT_EQ(d->fa.c, 1);
    ASSERT_EQ(d->fb.c, 0);
    step(3);
    EXPECT_EQ(d->a, 0x1233) << "A's own carry is not subtracted";

    // B's operations take A's carry: A's carry set, B = 0x0100 + 1 + 1.
    load({CARRY_IN_A, ld(0x0100, D_B), ld(0x0001, D_TR), op(P_IDB, F_ADC, S_TR, D_NON) | ASL_B});
    step(8);
    EXPECT_EQ(d->b, 0x0102);
}

struct Shl1Case {
    uint16_t in;
    bool other_carry;
    uint16_t out;
    uint8_t c, z, s0;
};

// SHL1: A << 1 with the other accumulator's carry in bit 0, the carry out
// being A's old bit 15 (not bit 0, not bit 14).
TEST_F(Dsp1CarrySign, Shl1CarriesBitFifteenOutAndTheOtherCarryIn)
{
    const Shl1Case cases[] = {
        {0x8000, false, 0x0000, 1, 1, 0},
        {0x7FFF, false, 0xFFFE, 0, 0, 1},
        {0x0001, false, 0x0002, 0, 0, 0},
        {0x4000, false, 0x8000, 0, 0, 1},
        {0xC001, false, 0x8002, 1, 0, 1},
        {0x0101, true, 0x0203, 0, 0, 0},
        {0x8000, true, 0x0001, 1, 0, 0},
    };
    for (const Shl1Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "A = 0x" << c.in << (c.other_carry ? ", B's carry set" : ""));
        if (c.other_carry)
            load({CARRY_IN_B, ld(c.in, D_A), op(P_IDB, F_SHL1, S_TRB, D_NON)});
        else
            load({ld(c.in, D_A), op(P_IDB, F_SHL1, S_TRB, D_NON)});
        step(c.other_carry ? 5 : 2);
        EXPECT_EQ(d->a, c.out);
        EXPECT_EQ(d->fa.c, c.c) << "C";
        EXPECT_EQ(d->fa.z, c.z) << "Z";
        EXPECT_EQ(d->fa.s0, c.s0) << "S0";
    }
}

// A positive overflow, a result inside the range while the overflow is
// pending, then an overflow back the other way.
TEST_F(Dsp1CarrySign, S1KeepsTheSignOfTheOverflowedResult)
{
    load({ld(0x7FFF, D_A), ld(0x0001, D_TR), op(P_IDB, F_ADD, S_TR, D_NON), // 2: A = 0x8000, overflow
          op(P_IDB, F_NOP, S_SGN, D_B),                                     // 3: B = SGN
          ld(0x8000, D_TR), op(P_IDB, F_SUB, S_TR, D_NON),                  // 5: A = 0, no overflow
          op(P_IDB, F_NOP, S_SGN, D_B),                                     // 6: B = SGN
          ld(0x8000, D_A), ld(0x0001, D_TR), op(P_IDB, F_SUB, S_TR, D_NON), // 9: A = 0x7FFF, overflow
          ld(0x0000, D_TR), op(P_IDB, F_OR, S_TR, D_NON),                   // 11: A = 0x7FFF, no overflow
          op(P_IDB, F_NOP, S_SGN, D_B)});                                   // 12: B = SGN
    step(3);
    ASSERT_EQ(d->a, 0x8000);
    EXPECT_EQ(d->fa.ov0, 1);
    EXPECT_EQ(d->fa.ov1, 1);
    EXPECT_EQ(d->fa.s0, 1);
    EXPECT_EQ(d->fa.s1, 1) << "S1 is the overflowed result's sign";
    step(1);
    EXPECT_EQ(d->b, 0x7FFF) << "a positive overflow saturates to 0x7FFF";
    step(2);
    ASSERT_EQ(d->a, 0x0000);
    EXPECT_EQ(d->fa.ov0, 0);
    EXPECT_EQ(d->fa.ov1, 1) << "the overflow is still pending";
    EXPECT_EQ(d->fa.s0, 0);
    EXPECT_EQ(d->fa.s1, 1) << "S1 keeps its sign while OV1 is set";
    step(1);
    EXPECT_EQ(d->b, 0x7FFF);
    step(3);
    ASSERT_EQ(d->a, 0x7FFF);
    EXPECT_EQ(d->fa.ov0, 1);
    EXPECT_EQ(d->fa.ov1, 0) << "the second overflow cancels the first";
    EXPECT_EQ(d->fa.s0, 0);
    EXPECT_EQ(d->fa.s1, 1) << "this operation began with OV1 set";
    step(2);
    EXPECT_EQ(d->fa.s1, 0) << "an operation begun with OV1 clear takes S0 again";
    step(1);
    EXPECT_EQ(d->b, 0x8000);
}

// A negative overflow first: S1 clear, SGN the negative limit. B's flags
// are apart: B's overflow sets B's S1, not A's.
TEST_F(Dsp1CarrySign, NegativeOverflowGivesTheNegativeLimit)
{
    load({ld(0x0005, D_A), ld(0x0001, D_TR), op(P_IDB, F_SUB, S_TR, D_NON), // 2: A = 4: S1 clear
          ld(0x8000, D_A), op(P_IDB, F_SUB, S_TR, D_NON),                   // 4: A = 0x7FFF, overflow
          op(P_IDB, F_NOP, S_SGN, D_B),                                     // 5: B = SGN
          ld(0x7FFF, D_B), op(P_IDB, F_ADD, S_TR, D_NON) | ASL_B,           // 7: B = 0x8000, overflow
          op(P_IDB, F_NOP, S_SGN, D_TR)});                                  // 8: TR = SGN (A's S1)
    step(5);
    ASSERT_EQ(d->a, 0x7FFF);
    EXPECT_EQ(d->fa.ov1, 1);
    EXPECT_EQ(d->fa.s1, 0);
    step(1);
    EXPECT_EQ(d->b, 0x8000) << "a negative overflow saturates to 0x8000";
    step(2);
    EXPECT_EQ(d->fb.ov1, 1);
    EXPECT_EQ(d->fb.s1, 1);
    EXPECT_EQ(d->fa.s1, 0);
    step(1);
    EXPECT_EQ(d->tr, 0x8000) << "SGN follows A's S1 only";
}

} // namespace
