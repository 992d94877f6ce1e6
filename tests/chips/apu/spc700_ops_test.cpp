// SPC700 instruction semantics: small programs with their expected registers,
// flags, memory and clocks.
#include <gtest/gtest.h>

#include <functional>

#include "apu_fixture.h"

namespace {

// Runs short SPC700 machine-code programs in an APU fixture and compares the registers, flags and
// sound RAM they leave behind. The table of programs feeds one parameterised test, which loads the
// bytes, applies the row's setup, steps the CPU a fixed number of times and calls the row's check.
// Every program gets a new fixture, so no row depends on another. Clock counts are not measured by
// the programs; a separate test reads them from the base clock table.
struct OpCase {
    const char *name;
    std::vector<uint8_t> code;
    // Instructions executed, not bytes or listed opcodes: a loop counts once per pass, and
    // instructions jumped over do not count.
    int steps;
    std::function<void(ApuFixture &)> setup;
    std::function<void(ApuFixture &)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure;
// otherwise it would dump the raw bytes of the struct.
void PrintTo(const OpCase &c, std::ostream *os) { *os << c.name; }

// Expects a local SpcState pointer named s where it is used. The do/while wrapper makes the four
// checks one statement.
#define FLAGS(nn, vv, zz, cc)                                                                                  \
    do {                                                                                                       \
        EXPECT_EQ(s->n, nn);                                                                                   \
        EXPECT_EQ(s->v, vv);                                                                                   \
        EXPECT_EQ(s->z, zz);                                                                                   \
        EXPECT_EQ(s->c, cc);                                                                                   \
    } while (0)

std::vector<OpCase> cases()
{
    // A callable that does nothing, because calling an empty std::function would throw.
    auto none = [](ApuFixture &) {};
    return {
        {"AdcOverflow", {0x60, 0xE8, 0x7F, 0x88, 0x01}, 3, none,
         [](ApuFixture &f) {
             SpcState *s = f.spc();
             EXPECT_EQ(s->a, 0x80);
             FLAGS(1, 1, 0, 0);
             EXPECT_EQ(s->h, 1);
         }},
        {"SbcBorrow", {0x80, 0xE8, 0x00, 0xA8, 0x01}, 3, none,
         [](ApuFixture &f) {
             SpcState *s = f.spc();
             EXPECT_EQ(s->a, 0xFF);
             // Carry is the inverse of borrow: 0 - 1 with carry set on entry wraps to $FF and
             // leaves carry 0.
             FLAGS(1, 0, 0, 0);
         }},
        {"CompareX", {0xCD, 0x10, 0xC8, 0x20}, 2, none,
         [](ApuFixture &f) {
             SpcState *s = f.spc();
             EXPECT_EQ(s->x, 0x10);
             // $10 - $20 gives $F0, hence N; the borrow clears carry.
             FLAGS(1, 0, 0, 0);
         }},
        {"Rotates", {0x80, 0xE8, 0x81, 0x3C, 0x5C, 0x7C}, 5, none,
         [](ApuFixture &f) {
             SpcState *s = f.spc();
             EXPECT_EQ(s->a, 0x80); // rol: $03 c1, lsr: $01 c1, ror: $80 c1
             EXPECT_EQ(s->c, 1);
             EXPECT_EQ(s->n, 1);
         }},
        {"SetClearBranchOnBit", {0x02, 0x20, 0x52, 0x20, 0x03, 0x20, 0x02, 0x00, 0x00, 0xE8, 0x11}, 4,
         [](ApuFixture &f) { f.apu->ram[0x20] = 0x04; },
         [](ApuFixture &f) {
             // set1 on bit 0 turns $04 into $05, then clr1 on bit 2 leaves $01, so the bbs on bit
             // 0 is taken.
             EXPECT_EQ(f.apu->ram[0x20], 0x01);
             EXPECT_EQ(f.spc()->a, 0x11); // the branch skipped the two NOPs
         }},
        {"MemoryBitOps",
         {0x60, 0x0A, 0x21, 0xE0, 0x6A, 0x21, 0xE0, 0x8A, 0x21, 0xE0, 0xEA, 0x21, 0xE0, 0xCA, 0x21, 0x00, 0xAA, 0x21,
          0x20},
         7, [](ApuFixture &f) { f.apu->ram[0x21] = 0x80; },
         [](ApuFixture &f) {
             // The operand word holds the bit number in its top three bits: $E021 is bit 7 of
             // $0021. Carry goes 0, 1 (or1), 0 (and1 with the inverted bit), 1 (eor1); not1 then
             // clears bit 7 and mov1 stores carry in bit 0. The last mov1 reads bit 1, which is 0.
             EXPECT_EQ(f.apu->ram[0x21], 0x01);
             EXPECT_EQ(f.spc()->c, 0);
         }},
        {"TestAndSetClear", {0xE8, 0xF0, 0x0E, 0x00, 0x03}, 2, [](ApuFixture &f) { f.apu->ram[0x300] = 0x0F; },
         [](ApuFixture &f) {
             SpcState *s = f.spc();
             EXPECT_EQ(f.apu->ram[0x300], 0xFF);
             EXPECT_EQ(s->n, 1);
             // The flags come from A - memory, $F0 - $0F = $E1. A test of A AND memory would give
             // 0 and set Z.
             EXPECT_EQ(s->z, 0);
             EXPECT_EQ(s->a, 0xF0);
         }},
        {"TestAndClear", {0xE8, 0xF0, 0x4E, 0x00, 0x03}, 2, [](ApuFixture &f) { f.apu->ram[0x300] = 0xFF; },
         [](ApuFixture &f) { EXPECT_EQ(f.apu->ram[0x300], 0x0F); }},
        {"DecrementAndBranch", {0x6E, 0x22, 0xFD, 0xE8, 0x44}, 4, [](ApuFixture &f) { f.apu->ram[0x22] = 3; },
         [](ApuFixture &f) {
             // Offset $FD is -3, so dbnz branches to itself: 3, 2, 1, 0 takes three steps, and the
             // fourth loads A.
             EXPECT_EQ(f.apu->ram[0x22], 0);
             EXPECT_EQ(f.spc()->a, 0x44);
         }},
        {"CompareBranchNotEqual", {0xE8, 0x05, 0x2E, 0x23, 0x02, 0x00, 0x00, 0x8D, 0x09}, 3,
         [](ApuFixture &f) { f.apu->ram[0x23] = 0x06; },
         [](ApuFixture &f) { EXPECT_EQ(f.spc()->y, 0x09); }},
        {"PageCall", {0xCD, 0xEF, 0xBD, 0x4F, 0x10}, 3, none,
         [](ApuFixture &f) {
             EXPECT_EQ(f.spc()->pc, 0xFF10);
             // The return address $0405 is pushed high byte first, so the stack holds it in
             // little-endian order.
             EXPECT_EQ(f.apu->ram[0x1EF], 0x04);
             EXPECT_EQ(f.apu->ram[0x1EE], 0x05);
         }},
        {"TableCall", {0xCD, 0xEF, 0xBD, 0x31}, 3,
         [](ApuFixture &f) {
             f.apu->ram[0xFFD8] = 0x00; // TCALL 3: $FFDE - 6
             f.apu->ram[0xFFD9] = 0x07;
         },
         [](ApuFixture &f) { EXPECT_EQ(f.spc()->pc, 0x0700); }},
        {"BreakAndReturnFromInterrupt", {0xCD, 0xEF, 0xBD, 0xA0, 0x80, 0x0F, 0xE8, 0x66}, 7,
         [](ApuFixture &f) {
             f.apu->ram[0xFFDE] = 0x00;
             f.apu->ram[0xFFDF] = 0x06;
             f.apu->ram[0x600] = 0x7F; // reti
         },
         [](ApuFixture &f) {
             SpcState *s = f.spc();
             EXPECT_EQ(s->a, 0x66);
             EXPECT_EQ(s->i, 1);
             EXPECT_EQ(s->c, 1);
             // brk pushes the status before setting B and clearing I, so reti brings back B = 0
             // and I = 1. N is not checked because the final load of $66 changes it.
             EXPECT_EQ(s->b, 0);
             EXPECT_EQ(s->sp, 0xEF);
             EXPECT_EQ(f.apu->ram[0x1ED], 0x85); // PSW pushed: N (from mov x,#$ef), I and C
         }},
        {"ExchangeNibbles", {0xE8, 0xA5, 0x9F}, 2, none,
         [](ApuFixture &f) {
             EXPECT_EQ(f.spc()->a, 0x5A);
             EXPECT_EQ(f.spc()->n, 0);
         }},
        {"PushPopStatus", {0xCD, 0xEF, 0xBD, 0x80, 0x0D, 0x60, 0x8E}, 6, none,
         [](ApuFixture &f) {
             // clrc runs between the push and the pop, so a set carry can only have come from the
             // stack.
             EXPECT_EQ(f.spc()->c, 1);
             EXPECT_EQ(f.spc()->sp, 0xEF);
         }},
        {"AutoIncrementMoves", {0xCD, 0x30, 0xBF, 0xAF}, 3, [](ApuFixture &f) { f.apu->ram[0x30] = 0x99; },
         [](ApuFixture &f) {
             EXPECT_EQ(f.spc()->a, 0x99);
             EXPECT_EQ(f.spc()->x, 0x32);
             EXPECT_EQ(f.apu->ram[0x31], 0x99);
         }},
        {"StackPointerMoves", {0xCD, 0x42, 0xBD, 0xCD, 0x00, 0x9D}, 4, none,
         [](ApuFixture &f) {
             EXPECT_EQ(f.spc()->sp, 0x42);
             // X is zeroed before the stack pointer is read back, so $42 must come from SP.
             EXPECT_EQ(f.spc()->x, 0x42);
         }},
        {"CompareIndirectDoesNotWrite", {0xCD, 0x40, 0x8D, 0x41, 0x79, 0x99}, 4,
         [](ApuFixture &f) {
             f.apu->ram[0x40] = 0x10;
             f.apu->ram[0x41] = 0x20;
         },
         [](ApuFixture &f) {
             // cmp (x),(y) left $40 alone and cleared carry; adc (x),(y) adds into (x)
             EXPECT_EQ(f.apu->ram[0x40], 0x30);
             EXPECT_EQ(f.apu->ram[0x41], 0x20);
             EXPECT_EQ(f.spc()->c, 0);
         }},
        {"SubtractWord", {0xE8, 0x00, 0x8D, 0x10, 0x9A, 0x50}, 3,
         [](ApuFixture &f) {
             f.apu->ram[0x50] = 0x01;
             f.apu->ram[0x51] = 0x00;
         },
         [](ApuFixture &f) {
             SpcState *s = f.spc();
             EXPECT_EQ(s->a, 0xFF);
             EXPECT_EQ(s->y, 0x0F);
             EXPECT_EQ(s->c, 1);
             // $1000 - $0001 = $0FFF. H reports the borrow out of bit 11 of the word, so it is 0
             // while carry stays 1.
             EXPECT_EQ(s->h, 0);
             EXPECT_EQ(s->z, 0);
         }},
        {"IndirectIndexedStore", {0xE8, 0x77, 0x8D, 0x02, 0xD7, 0x60}, 3,
         [](ApuFixture &f) {
             f.apu->ram[0x60] = 0x00;
             f.apu->ram[0x61] = 0x08;
         },
         [](ApuFixture &f) { EXPECT_EQ(f.apu->ram[0x802], 0x77); }},
        {"IndexedIndirectLoad", {0xCD, 0x04, 0xE7, 0x60}, 2,
         [](ApuFixture &f) {
             // X is added before the pointer is fetched, so it lies at $60 + 4, not at $60.
             f.apu->ram[0x64] = 0x34;
             f.apu->ram[0x65] = 0x12;
             f.apu->ram[0x1234] = 0xAB;
         },
         [](ApuFixture &f) { EXPECT_EQ(f.spc()->a, 0xAB); }},
        {"JumpIndexedIndirect", {0xCD, 0x02, 0x1F, 0x00, 0x09}, 2,
         [](ApuFixture &f) {
             f.apu->ram[0x902] = 0x21;
             f.apu->ram[0x903] = 0x43;
         },
         [](ApuFixture &f) { EXPECT_EQ(f.spc()->pc, 0x4321); }},
    };
}

class Spc700Ops : public ::testing::TestWithParam<OpCase> {};

TEST_P(Spc700Ops, Program)
{
    const OpCase &c = GetParam();
    ApuFixture f;
    f.load(0x0400, c.code);
    // Setup runs after the load, so a row can also overwrite program bytes from $0400 on.
    c.setup(f);
    for (int k = 0; k < c.steps; k++)
        f.step();
    c.check(f);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Programs, Spc700Ops, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<OpCase> &info) { return std::string(info.param.name); });

// The programs register under the prefix Programs/, so this plain test can share their suite name.
TEST(Spc700Ops, ClockTable)
{
    struct Clocks {
        uint8_t op;
        // For the conditional branches $FE, $6E and $DE these are the clocks when the branch is
        // not taken.
        int clocks;
    } table[] = {{0x00, 2}, {0x01, 8}, {0x0F, 8}, {0xCF, 9}, {0x9E, 12}, {0x3F, 8}, {0x6F, 5}, {0x7F, 6},
                 {0xC7, 7}, {0xD7, 7}, {0xFA, 5}, {0x8F, 5}, {0x2F, 4}, {0xFE, 4}, {0x6E, 5}, {0xDE, 6}};
    for (const Clocks &c : table)
        EXPECT_EQ(spc_base_clocks(c.op), c.clocks) << std::hex << int(c.op);
    // An int counter is needed: a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int op = 0; op < 256; op++) {
        EXPECT_GE(spc_base_clocks((uint8_t)op), 2);
        EXPECT_LE(spc_base_clocks((uint8_t)op), 12);
    }
}

} // namespace
