// The interpreter core on a flat 16 MB memory: instruction edge cases,
// access order, decimal arithmetic, cycle counts and the saved form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/state/state_stream.h"
#include "interp_fixture.h"

namespace {

// ---------------------------------------------------------------- BRK, COP

TEST(InterpBrk, EmulationModePushesThreeBytesAndVectorsThroughFFFE)
{
    FlatCpu f;
    f.cpu.e = 1;
    f.cpu.s = 0x01FF;
    f.cpu.pb = 0;
    f.cpu.pc = 0x8000;
    f.cpu.c = 1;
    f.vec(0xFFFE, 0x9000);
    f.code({0x00, 0x42});
    unsigned cyc = f.step();
    EXPECT_EQ(cyc, 7u);
    EXPECT_EQ(f.cpu.s, 0x01FC);
    EXPECT_EQ(f.mem[0x01FF], 0x80); // PC high
    EXPECT_EQ(f.mem[0x01FE], 0x02); // PC low, past the signature
    EXPECT_EQ(f.mem[0x01FD], 0x35); // P: M, X (bit 4), I and C
    EXPECT_EQ(f.cpu.pc, 0x9000);
    EXPECT_EQ(f.cpu.pb, 0);
    EXPECT_EQ(f.cpu.i, 1);
    EXPECT_EQ(f.cpu.dec, 0);
}

TEST(InterpBrk, NativeModePushesFourBytesAndVectorsThroughFFE6)
{
    FlatCpu f;
    f.cpu.pb = 0x12;
    f.cpu.pc = 0x3456;
    f.cpu.dec = 1;
    f.vec(0xFFE6, 0xA000);
    f.code({0x00, 0x00});
    unsigned cyc = f.step();
    EXPECT_EQ(cyc, 8u);
    EXPECT_EQ(f.cpu.s, 0x01FB);
    EXPECT_EQ(f.mem[0x01FF], 0x12);
    EXPECT_EQ(f.word(0x01FD), 0x3458);
    EXPECT_EQ(f.mem[0x01FC] & 0x08, 0x08); // D pushed as it was
    EXPECT_EQ(f.cpu.dec, 0);
    EXPECT_EQ(f.pbpc(), 0x00A000u);
}

TEST(InterpBrk, ReportLineIsPrintedAtMostEightTimesPerProcess)
{
    FlatCpu f;
    f.cpu.brk_report = 1;
    f.vec(0xFFE6, 0x8000); // BRK at $8000 vectors to itself
    f.code({0x00, 0x00});
    // the count is process-wide: other tests may have printed some already
    int before = int(interp_profiles()->brk_reports);
    int printed = 0;
    for (int k = 0; k < 10; k++) {
        testing::internal::CaptureStderr();
        f.step();
        std::string err = testing::internal::GetCapturedStderr();
        if (!err.empty()) {
            EXPECT_EQ(err.rfind("[brk] architectural BRK at $00:8000 (m=1 x=1 e=0 sp=$", 0), 0u) << err;
            printed++;
        }
    }
    EXPECT_EQ(printed, 8 - before);
    EXPECT_EQ(interp_profiles()->brk_reports, 8u);
    testing::internal::CaptureStderr();
    f.step();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(InterpBrk, SetBrkReportIgnoresNullRecord)
{
    cpu_set_brk_report(nullptr, 1);
    FlatCpu f;
    cpu_set_brk_report(&f.cpu, 1);
    EXPECT_EQ(f.cpu.brk_report, 1);
    cpu_set_brk_report(&f.cpu, 0);
    EXPECT_EQ(f.cpu.brk_report, 0);
}

TEST(InterpCop, VectorsThroughFFE4InBothModesAndRtiReturns)
{
    for (int e = 0; e < 2; e++) {
        FlatCpu f;
        f.cpu.e = uint8_t(e);
        f.vec(0xFFE4, 0x9000);
        f.code({0x02, 0x07, 0xEA});
        f.put(0x9000, {0x40});
        EXPECT_EQ(f.step(), 8u);
        EXPECT_EQ(f.pbpc(), 0x9000u);
        EXPECT_EQ(f.cpu.s, e ? 0x01FC : 0x01FB);
        f.step(); // RTI
        EXPECT_EQ(f.pbpc(), 0x8002u) << "e=" << e;
        EXPECT_EQ(f.cpu.s, 0x01FF) << "e=" << e;
    }
}

// ------------------------------------------------------- interrupt entry

TEST(InterpInterrupt, NmiAndIrqTogetherServiceNmiFirst)
{
    FlatCpu f;
    f.cpu.i = 0;
    f.cpu.pb = 0x80;
    f.vec(0xFFEA, 0x9100);
    f.vec(0xFFEE, 0x9200);
    f.cpu.nmi_wanted = 1;
    f.cpu.irq_wanted = 1;
    EXPECT_EQ(f.step(), 8u);
    EXPECT_EQ(f.pbpc(), 0x9100u);
    EXPECT_EQ(f.cpu.nmi_wanted, 0);
    EXPECT_EQ(f.cpu.irq_wanted, 1);
    EXPECT_EQ(f.mem[0x01FF], 0x80); // PB
    EXPECT_EQ(f.word(0x01FD), 0x8000);
    EXPECT_EQ(f.cpu.i, 1);
    // with I now set the IRQ waits; clear I and it enters
    f.put(0x9100, {0x58}); // CLI
    f.step();
    EXPECT_EQ(f.step(), 8u);
    EXPECT_EQ(f.pbpc(), 0x9200u);
    EXPECT_EQ(f.cpu.irq_wanted, 0);
}

TEST(InterpInterrupt, EmulationModeFrameIsThreeBytesAndRtiMatchesIt)
{
    FlatCpu f;
    f.cpu.e = 1;
    f.cpu.i = 0;
    f.cpu.pc = 0x8123;
    f.vec(0xFFEE, 0x9000); // native vector used whatever E is
    f.put(0x9000, {0x40});
    f.cpu.irq_wanted = 1;
    EXPECT_EQ(f.step(), 8u);
    EXPECT_EQ(f.cpu.s, 0x01FC);
    EXPECT_EQ(f.word(0x01FE), 0x8123);
    EXPECT_EQ(f.step(), 7u); // RTI
    EXPECT_EQ(f.pbpc(), 0x8123u);
    EXPECT_EQ(f.cpu.s, 0x01FF);
}

TEST(InterpInterrupt, NativeRtiRestoresProgramBank)
{
    FlatCpu f;
    f.cpu.pb = 0x05;
    f.cpu.pc = 0x4321;
    f.cpu.m = 0;
    f.vec(0xFFEA, 0x9000);
    f.put(0x9000, {0xE2, 0x30, 0x40}); // SEP #$30 ; RTI
    f.cpu.nmi_wanted = 1;
    f.step();
    f.step();
    EXPECT_EQ(f.cpu.m, 1);
    EXPECT_EQ(f.step(), 7u);
    EXPECT_EQ(f.pbpc(), 0x054321u);
    EXPECT_EQ(f.cpu.m, 0); // P pulled back
    EXPECT_EQ(f.cpu.s, 0x01FF);
}

TEST(InterpWait, IrqWithISetEndsWaiNextInstructionRuns)
{
    FlatCpu f;
    f.cpu.i = 1;
    f.code({0xCB, 0xE8}); // WAI ; INX
    EXPECT_EQ(f.step(), 3u);
    EXPECT_EQ(f.cpu.waiting, 1);
    EXPECT_EQ(f.step(), 1u);
    EXPECT_EQ(f.step(), 1u);
    EXPECT_EQ(f.cpu.pc, 0x8001);
    f.cpu.irq_wanted = 1;
    EXPECT_EQ(f.step(), 2u); // INX, not the handler
    EXPECT_EQ(f.cpu.x, 1);
    EXPECT_EQ(f.cpu.waiting, 0);
    EXPECT_EQ(f.cpu.irq_wanted, 1);
}

TEST(InterpWait, NmiWakesIntoHandler)
{
    FlatCpu f;
    f.vec(0xFFEA, 0x9000);
    f.code({0xCB});
    f.step();
    f.cpu.nmi_wanted = 1;
    EXPECT_EQ(f.step(), 8u);
    EXPECT_EQ(f.pbpc(), 0x9000u);
    EXPECT_EQ(f.word(0x01FD), 0x8001); // resumes after the WAI
}

TEST(InterpStop, EveryCallCostsOneCycleUntilReset)
{
    FlatCpu f;
    f.vec(0xFFFC, 0x8800);
    f.code({0xDB, 0xE8});
    EXPECT_EQ(f.step(), 3u);
    f.cpu.nmi_wanted = 1;
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(f.step(), 1u);
    EXPECT_EQ(f.cpu.pc, 0x8001);
    cpu_reset(&f.cpu);
    EXPECT_EQ(f.cpu.stopped, 0);
    EXPECT_EQ(f.cpu.pc, 0x8800);
}

// -------------------------------------------------------------- MVN, MVP

TEST(InterpBlockMove, MvnWithZeroCountMovesOneByte)
{
    FlatCpu f;
    f.cpu.xf = 0;
    f.cpu.a = 0;
    f.cpu.x = 0x1000;
    f.cpu.y = 0x2000;
    f.put(0x7E1000, {0xAB});
    f.code({0x54, 0x7F, 0x7E}); // MVN $7F,$7E (dest, src)
    EXPECT_EQ(f.step(), 7u);
    EXPECT_EQ(f.mem[0x7F2000], 0xAB);
    EXPECT_EQ(f.cpu.a, 0xFFFF);
    EXPECT_EQ(f.cpu.x, 0x1001);
    EXPECT_EQ(f.cpu.y, 0x2001);
    EXPECT_EQ(f.cpu.db, 0x7F);
    EXPECT_EQ(f.cpu.pc, 0x8003);
}

TEST(InterpBlockMove, MvnCountTwoNeedsThreeCalls)
{
    FlatCpu f;
    f.cpu.xf = 0;
    f.cpu.a = 2;
    f.cpu.x = 0x1000;
    f.cpu.y = 0x2000;
    f.put(0x011000, {1, 2, 3});
    f.code({0x54, 0x02, 0x01});
    f.step();
    EXPECT_EQ(f.cpu.pc, 0x8000);
    f.step();
    EXPECT_EQ(f.cpu.pc, 0x8000);
    f.step();
    EXPECT_EQ(f.cpu.pc, 0x8003);
    EXPECT_EQ(f.mem[0x022000], 1);
    EXPECT_EQ(f.mem[0x022001], 2);
    EXPECT_EQ(f.mem[0x022002], 3);
}

TEST(InterpBlockMove, MvpMovesDownwardAndCutsIndexesTo8Bits)
{
    FlatCpu f;
    f.cpu.xf = 1;
    f.cpu.a = 1;
    f.cpu.x = 0x00;
    f.cpu.y = 0x10;
    f.put(0x010000, {0x55});
    f.put(0x0100FF, {0x66});
    f.code({0x44, 0x02, 0x01});
    f.step();
    f.step();
    EXPECT_EQ(f.mem[0x020010], 0x55);
    EXPECT_EQ(f.mem[0x02000F], 0x66);
    EXPECT_EQ(f.cpu.x, 0xFE);
    EXPECT_EQ(f.cpu.y, 0x0E);
    EXPECT_EQ(f.cpu.pc, 0x8003);
}

// ------------------------------------------------------------ stack rules

TEST(InterpStack, PeaClearYRuleOnlyForItsOperandAndOnlyWhenEnabled)
{
    struct Case { uint8_t lo, hi; uint8_t rule; uint16_t y; };
    const Case cases[] = {{0xAE, 0xC2, 1, 0}, {0xAF, 0xC2, 1, 0x34}, {0xAE, 0xC2, 0, 0x34}};
    for (const Case &k : cases) {
        FlatCpu f;
        f.cpu.pea_clear_y = k.rule;
        f.cpu.y = 0x34;
        f.code({0xF4, k.lo, k.hi});
        EXPECT_EQ(f.step(), 5u);
        EXPECT_EQ(f.cpu.y, k.y);
        EXPECT_EQ(f.word(0x01FE), uint16_t(k.lo | k.hi << 8));
    }
}

TEST(InterpStack, TxsInEmulationModeKeepsAllSixteenBitsUntilNextPush)
{
    FlatCpu f;
    f.cpu.e = 1;
    f.cpu.xf = 1;
    f.cpu.x = 0x0042;
    f.cpu.a = 0x99;
    f.code({0x9A, 0x48}); // TXS ; PHA
    f.step();
    EXPECT_EQ(f.cpu.s, 0x0042);
    f.step();
    EXPECT_EQ(f.mem[0x000042], 0x99);
    EXPECT_EQ(f.cpu.s, 0x0141);
}

TEST(InterpStack, EmulationModeJslWrapsInsidePageOne)
{
    FlatCpu f;
    f.cpu.e = 1;
    f.cpu.s = 0x0101;
    f.code({0x22, 0x00, 0x90, 0x01}); // JSL $019000
    f.step();
    EXPECT_EQ(f.mem[0x0101], 0x00); // PB
    EXPECT_EQ(f.mem[0x0100], 0x80); // return high
    EXPECT_EQ(f.mem[0x01FF], 0x03); // return low wrapped to $01FF
    EXPECT_EQ(f.cpu.s, 0x01FE);
    EXPECT_EQ(f.pbpc(), 0x019000u);
}

TEST(InterpStack, CallsAndReturnsRoundTrip)
{
    FlatCpu f;
    f.code({0x20, 0x00, 0x90, 0x22, 0x00, 0xA0, 0x02});
    f.put(0x9000, {0x60});
    f.put(0x02A000, {0x6B});
    EXPECT_EQ(f.step(), 6u);
    EXPECT_EQ(f.word(0x01FE), 0x8002);
    EXPECT_EQ(f.step(), 6u);
    EXPECT_EQ(f.pbpc(), 0x8003u);
    EXPECT_EQ(f.step(), 8u);
    EXPECT_EQ(f.pbpc(), 0x02A000u);
    EXPECT_EQ(f.step(), 6u);
    EXPECT_EQ(f.pbpc(), 0x8007u);
    EXPECT_EQ(f.cpu.s, 0x01FF);
}

TEST(InterpStack, PeiAndPerPushComputedWords)
{
    FlatCpu f;
    f.cpu.d = 0x0100;
    f.put(0x000120, {0x34, 0x12});
    f.code({0xD4, 0x20, 0x62, 0x10, 0x00}); // PEI ($20) ; PER +$10
    EXPECT_EQ(f.step(), 6u);
    EXPECT_EQ(f.word(0x01FE), 0x1234);
    f.step();
    EXPECT_EQ(f.word(0x01FC), 0x8015);
}

// ------------------------------------------------------------ P-setting

TEST(InterpFlags, SettingXClearsIndexHighBytesAndMKeepsB)
{
    FlatCpu f;
    f.cpu.m = 0;
    f.cpu.xf = 0;
    f.cpu.a = 0x1234;
    f.cpu.x = 0xABCD;
    f.cpu.y = 0x5678;
    f.code({0xE2, 0x30, 0xA9, 0x99}); // SEP #$30 ; LDA #$99
    f.step();
    EXPECT_EQ(f.cpu.x, 0xCD);
    EXPECT_EQ(f.cpu.y, 0x78);
    f.step();
    EXPECT_EQ(f.cpu.a, 0x1299);
}

TEST(InterpFlags, XceToEmulationForcesWidthsAndStackPage)
{
    FlatCpu f;
    f.cpu.m = 0;
    f.cpu.xf = 0;
    f.cpu.s = 0x1FF0;
    f.cpu.x = 0x1234;
    f.cpu.c = 1;
    f.code({0xFB, 0xFB});
    f.step();
    EXPECT_EQ(f.cpu.e, 1);
    EXPECT_EQ(f.cpu.c, 0);
    EXPECT_EQ(f.cpu.m, 1);
    EXPECT_EQ(f.cpu.xf, 1);
    EXPECT_EQ(f.cpu.s, 0x01F0);
    EXPECT_EQ(f.cpu.x, 0x34);
    f.step(); // back to native: C was 0, so E becomes 0 and C 1
    EXPECT_EQ(f.cpu.e, 0);
    EXPECT_EQ(f.cpu.c, 1);
    EXPECT_EQ(f.cpu.m, 1);
}

TEST(InterpFlags, PlpAndRepInEmulationModeKeepWidthsAtOne)
{
    FlatCpu f;
    f.cpu.e = 1;
    f.put(0x0100, {0x00}); // byte pulled by PLP (S wraps inside page $01)
    f.cpu.s = 0x01FF;
    f.code({0xC2, 0x30, 0x28});
    f.step();
    EXPECT_EQ(f.cpu.m, 1);
    EXPECT_EQ(f.cpu.xf, 1);
    f.step();
    EXPECT_EQ(f.cpu.m, 1);
    EXPECT_EQ(f.cpu.xf, 1);
    EXPECT_EQ(f.cpu.s, 0x0100);
}

// ------------------------------------------------------ 16-bit access order

TEST(InterpAccessOrder, WordReadStoreAndReadModifyWrite)
{
    FlatCpu f;
    f.cpu.m = 0;
    f.cpu.a = 0xBEEF;
    f.cpu.db = 0x7E;
    f.put(0x7E2000, {0x01, 0x80});
    f.code({0xAD, 0x00, 0x20, 0x8D, 0x10, 0x20, 0xEE, 0x00, 0x20});
    f.logging = true;
    f.step();
    ASSERT_EQ(f.log.size(), 5u);
    EXPECT_EQ(f.log[3], (Access{'r', 0x7E2000, 0x01}));
    EXPECT_EQ(f.log[4], (Access{'r', 0x7E2001, 0x80}));
    f.log.clear();
    f.step();
    EXPECT_EQ(f.writes(), (std::vector<Access>{{'w', 0x7E2010, 0x01}, {'w', 0x7E2011, 0x80}}));
    f.log.clear();
    f.step(); // INC $2000: $8001 -> $8002, high byte written first
    EXPECT_EQ(f.writes(), (std::vector<Access>{{'w', 0x7E2001, 0x80}, {'w', 0x7E2000, 0x02}}));
}

TEST(InterpAccessOrder, DirectPageWordWrapsInBankZeroLongWordCarries)
{
    FlatCpu f;
    f.cpu.m = 0;
    f.cpu.d = 0xFF00;
    f.put(0x00FFFF, {0x11});
    f.put(0x000000, {0x22});
    f.code({0xA5, 0xFF, 0xAF, 0xFF, 0xFF, 0x12});
    f.step();
    EXPECT_EQ(f.cpu.a, 0x2211);
    f.put(0x12FFFF, {0x33});
    f.put(0x130000, {0x44});
    f.step();
    EXPECT_EQ(f.cpu.a, 0x4433);
}

struct HookLog {
    int reads = 0, writes = 0;
    uint32_t lo = 0, hi = 0;
    int rmw = -1;
};
HookLog g_hook;

int hook_read16(void *, uint32_t lo, uint32_t hi, uint16_t *out)
{
    g_hook.reads++;
    g_hook.lo = lo;
    g_hook.hi = hi;
    *out = 0x5AA5;
    return 1;
}
int hook_write16(void *, uint32_t lo, uint32_t hi, uint16_t, int rmw)
{
    g_hook.writes++;
    g_hook.lo = lo;
    g_hook.hi = hi;
    g_hook.rmw = rmw;
    return rmw ? 0 : 1; // handle stores only
}

TEST(InterpAccessOrder, WordHooksAreOfferedFirst)
{
    g_hook = {};
    FlatCpu f;
    f.cpu.read16 = hook_read16;
    f.cpu.write16 = hook_write16;
    f.cpu.m = 0;
    f.cpu.d = 0x00FF;
    f.put(0x000000, {0x0F, 0x00});
    f.code({0xA5, 0xFF, 0x85, 0x10, 0x06, 0x20});
    f.step();
    EXPECT_EQ(f.cpu.a, 0x5AA5);
    EXPECT_EQ(g_hook.lo, 0x01FEu);
    EXPECT_EQ(g_hook.hi, 0x01FFu);
    f.logging = true;
    f.step(); // STA handled by the hook: no byte writes
    EXPECT_EQ(g_hook.rmw, 0);
    EXPECT_TRUE(f.writes().empty());
    f.log.clear();
    f.step(); // ASL: read through the hook, write offered with rmw=1, refused
    EXPECT_EQ(g_hook.rmw, 1);
    auto w = f.writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].addr, 0x0120u);
    EXPECT_EQ(w[1].addr, 0x011Fu);
}

// ---------------------------------------------------------- decimal mode

TEST(InterpDecimal, AdcNinetyNinePlusOne)
{
    FlatCpu f;
    f.cpu.dec = 1;
    f.cpu.a = 0x99;
    f.code({0x69, 0x01});
    f.step();
    EXPECT_EQ(f.cpu.a & 0xFF, 0x00);
    EXPECT_EQ(f.cpu.c, 1);
    EXPECT_EQ(f.cpu.z, 1);
}

// An independent digit-by-digit model: each digit is added (or subtracted)
// with the carry of the digit below, and folded back by ten.
struct DigitResult {
    uint8_t value, c, v;
};

DigitResult digit_model(uint8_t a, uint8_t b, int carry, bool subtract)
{
    int lo_a = a & 15, hi_a = a >> 4, lo_b = b & 15, hi_b = b >> 4;
    int lo, hi, carry_mid;
    if (!subtract) {
        lo = lo_a + lo_b + carry;
        carry_mid = lo > 9;
        if (carry_mid)
            lo -= 10;
        hi = hi_a + hi_b + carry_mid;
    } else {
        lo = lo_a - lo_b - (1 - carry);
        carry_mid = lo >= 0;
        if (!carry_mid)
            lo += 10;
        hi = hi_a - hi_b - (1 - carry_mid);
    }
    // overflow: signed overflow of the binary addition of a and b (or ~b)
    // with the low digit already corrected
    int b_eff = subtract ? (~b & 0xFF) : b;
    int hi_bin = subtract ? hi_a + (15 - hi_b) + carry_mid : hi;
    int r7 = (hi_bin >> 3) & 1;
    int a7 = a >> 7, b7 = b_eff >> 7;
    uint8_t v = (a7 == b7) && (r7 != a7);
    uint8_t c;
    if (!subtract) {
        c = hi > 9;
        if (c)
            hi -= 10;
    } else {
        c = hi >= 0;
        if (!c)
            hi += 10;
    }
    return {uint8_t(((hi & 15) << 4) | (lo & 15)), c, v};
}

TEST(InterpDecimal, ExhaustiveEightBitAdcAndSbcMatchDigitModel)
{
    FlatCpu f;
    f.cpu.dec = 1;
    f.code({0x69, 0x00});
    int mismatches = 0;
    for (int sub = 0; sub < 2; sub++) {
        f.mem[0x8000] = sub ? 0xE9 : 0x69;
        for (int a = 0; a < 256; a++)
            for (int b = 0; b < 256; b++)
                for (int c = 0; c < 2; c++) {
                    f.cpu.pc = 0x8000;
                    f.cpu.a = uint16_t(0x5500 | a);
                    f.cpu.c = uint8_t(c);
                    f.mem[0x8001] = uint8_t(b);
                    f.step();
                    DigitResult want = digit_model(uint8_t(a), uint8_t(b), c, sub);
                    bool ok = (f.cpu.a & 0xFF) == want.value && f.cpu.c == want.c && f.cpu.v == want.v &&
                              f.cpu.z == (want.value == 0) && f.cpu.n == (want.value >> 7) &&
                              (f.cpu.a >> 8) == 0x55;
                    if (!ok && ++mismatches < 5)
                        ADD_FAILURE() << (sub ? "SBC" : "ADC") << " a=" << a << " b=" << b << " c=" << c
                                      << " got=" << (f.cpu.a & 0xFF) << " want=" << int(want.value);
                    // valid BCD operands also match plain decimal arithmetic
                    if (a % 16 < 10 && a / 16 < 10 && b % 16 < 10 && b / 16 < 10) {
                        int da = a / 16 * 10 + a % 16, db = b / 16 * 10 + b % 16;
                        int r = sub ? da - db - (1 - c) : da + db + c;
                        int cc = sub ? r >= 0 : r >= 100;
                        r = (r + 100) % 100;
                        EXPECT_EQ(f.cpu.a & 0xFF, (r / 10) << 4 | (r % 10));
                        EXPECT_EQ(f.cpu.c, cc);
                    }
                }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(InterpDecimal, SixteenBitCases)
{
    struct Case { uint8_t op; uint16_t a, b; uint8_t c; uint16_t r; uint8_t rc; };
    const Case cases[] = {
        {0x69, 0x9999, 0x0001, 0, 0x0000, 1},
        {0x69, 0x1234, 0x8766, 0, 0x0000, 1},
        {0x69, 0x0999, 0x0001, 0, 0x1000, 0},
        {0x69, 0x4999, 0x4999, 1, 0x9999, 0},
        {0xE9, 0x0000, 0x0001, 1, 0x9999, 0},
        {0xE9, 0x1000, 0x0001, 1, 0x0999, 1},
        {0xE9, 0x5000, 0x2501, 0, 0x2498, 1},
    };
    for (const Case &k : cases) {
        FlatCpu f;
        f.cpu.dec = 1;
        f.cpu.m = 0;
        f.cpu.a = k.a;
        f.cpu.c = k.c;
        f.code({k.op, uint8_t(k.b), uint8_t(k.b >> 8)});
        EXPECT_EQ(f.step(), 3u);
        EXPECT_EQ(f.cpu.a, k.r) << std::hex << k.a << " " << k.b;
        EXPECT_EQ(f.cpu.c, k.rc) << std::hex << k.a << " " << k.b;
    }
}

TEST(InterpBinary, SixteenBitAdcSbcFlags)
{
    FlatCpu f;
    f.cpu.m = 0;
    f.cpu.a = 0x7FFF;
    f.code({0x69, 0x01, 0x00, 0x38, 0xE9, 0x01, 0x00});
    f.step();
    EXPECT_EQ(f.cpu.a, 0x8000);
    EXPECT_EQ(f.cpu.v, 1);
    EXPECT_EQ(f.cpu.n, 1);
    EXPECT_EQ(f.cpu.c, 0);
    f.step();
    f.step();
    EXPECT_EQ(f.cpu.a, 0x7FFF);
    EXPECT_EQ(f.cpu.v, 1);
    EXPECT_EQ(f.cpu.c, 1);
}

// ----------------------------------------------------------- cycle counts

struct CycleCase {
    const char *name;
    std::vector<uint8_t> bytes;
    uint8_t m, xf, e;
    uint16_t d, x, y;
    unsigned cycles;
};

class InterpCycles : public ::testing::TestWithParam<CycleCase> {};

TEST_P(InterpCycles, MatchesCount)
{
    const CycleCase &k = GetParam();
    FlatCpu f;
    f.cpu.m = k.m;
    f.cpu.xf = k.xf;
    f.cpu.e = k.e;
    f.cpu.d = k.d;
    f.cpu.x = k.x;
    f.cpu.y = k.y;
    f.put(0x0010, {0xF0, 0x20, 0x00}); // (dp) pointer $20F0
    for (size_t i = 0; i < k.bytes.size(); i++)
        f.mem[0x8000 + i] = k.bytes[i];
    EXPECT_EQ(f.step(), k.cycles);
}

const CycleCase kCycleCases[] = {
    {"lda_imm8", {0xA9, 0}, 1, 1, 0, 0, 0, 0, 2},
    {"lda_imm16", {0xA9, 0, 0}, 0, 1, 0, 0, 0, 0, 3},
    {"lda_dp", {0xA5, 0x10}, 1, 1, 0, 0, 0, 0, 3},
    {"lda_dp_dl", {0xA5, 0x10}, 1, 1, 0, 0x0001, 0, 0, 4},
    {"lda_dp_m16", {0xA5, 0x10}, 0, 1, 0, 0, 0, 0, 4},
    {"lda_dpx_dl", {0xB5, 0x12}, 1, 1, 0, 0x0001, 0, 0, 5},
    {"lda_dpi", {0xB2, 0x10}, 1, 1, 0, 0, 0, 0, 5},
    {"lda_dpix", {0xA1, 0x10}, 1, 1, 0, 0, 0, 0, 6},
    {"lda_dpiy", {0xB1, 0x10}, 1, 1, 0, 0, 0, 0x01, 5},
    {"lda_dpiy_cross", {0xB1, 0x10}, 1, 1, 0, 0, 0, 0x20, 6},
    {"lda_dpiy_x16", {0xB1, 0x10}, 1, 0, 0, 0, 0, 0x01, 6},
    {"lda_dpil", {0xA7, 0x10}, 1, 1, 0, 0, 0, 0, 6},
    {"lda_dpily", {0xB7, 0x10}, 1, 1, 0, 0, 0, 0x20, 6},
    {"lda_abs", {0xAD, 0, 0x20}, 1, 1, 0, 0, 0, 0, 4},
    {"lda_absx", {0xBD, 0x34, 0x12}, 1, 1, 0, 0, 0x10, 0, 4},
    {"lda_absx_cross", {0xBD, 0x34, 0x12}, 1, 1, 0, 0, 0xF0, 0, 5},
    {"lda_absx_x16", {0xBD, 0x34, 0x12}, 1, 0, 0, 0, 0x10, 0, 5},
    {"lda_absy_cross", {0xB9, 0xFF, 0x12}, 1, 1, 0, 0, 0, 0x01, 5},
    {"lda_long", {0xAF, 0, 0, 0x7E}, 1, 1, 0, 0, 0, 0, 5},
    {"lda_longx", {0xBF, 0xFF, 0, 0x7E}, 1, 1, 0, 0, 0x01, 0, 5},
    {"lda_sr", {0xA3, 0x01}, 1, 1, 0, 0, 0, 0, 4},
    {"lda_sriy", {0xB3, 0x01}, 1, 1, 0, 0, 0, 0, 7},
    {"sta_absx_cross", {0x9D, 0x34, 0x12}, 1, 1, 0, 0, 0xF0, 0, 5},
    {"sta_absx_m16", {0x9D, 0x34, 0x12}, 0, 1, 0, 0, 0x01, 0, 6},
    {"sta_dpiy_cross", {0x91, 0x10}, 1, 1, 0, 0, 0, 0x20, 6},
    {"stz_abs_m16", {0x9C, 0, 0x20}, 0, 1, 0, 0, 0, 0, 5},
    {"stx_dp_x16", {0x86, 0x10}, 1, 0, 0, 0, 0, 0, 4},
    {"asl_dp", {0x06, 0x10}, 1, 1, 0, 0, 0, 0, 5},
    {"asl_dp_m16_dl", {0x06, 0x10}, 0, 1, 0, 0x0001, 0, 0, 8},
    {"inc_absx_m16", {0xFE, 0, 0x20}, 0, 1, 0, 0, 0xF0, 0, 9},
    {"tsb_abs_m16", {0x0C, 0, 0x20}, 0, 1, 0, 0, 0, 0, 8},
    {"ldx_imm16", {0xA2, 0, 0}, 1, 0, 0, 0, 0, 0, 3},
    {"cpy_abs16", {0xCC, 0, 0x20}, 1, 0, 0, 0, 0, 0, 5},
    {"bit_imm16", {0x89, 0, 0}, 0, 1, 0, 0, 0, 0, 3},
    {"bne_taken", {0xD0, 0x10}, 1, 1, 0, 0, 0, 0, 3},
    {"beq_not_taken", {0xF0, 0x10}, 1, 1, 0, 0, 0, 0, 2},
    {"bne_taken_cross_emulation", {0xD0, 0x80}, 1, 1, 1, 0, 0, 0, 3},
    {"bra", {0x80, 0x10}, 1, 1, 0, 0, 0, 0, 3},
    {"brl", {0x82, 0x10, 0}, 1, 1, 0, 0, 0, 0, 4},
    {"pha8", {0x48}, 1, 1, 0, 0, 0, 0, 3},
    {"pha16", {0x48}, 0, 1, 0, 0, 0, 0, 4},
    {"pla16", {0x68}, 0, 1, 0, 0, 0, 0, 5},
    {"phx16", {0xDA}, 1, 0, 0, 0, 0, 0, 4},
    {"ply8", {0x7A}, 1, 1, 0, 0, 0, 0, 4},
    {"pei_dl", {0xD4, 0x10}, 1, 1, 0, 0x0001, 0, 0, 7},
    {"phd", {0x0B}, 1, 1, 0, 0, 0, 0, 4},
    {"pld", {0x2B}, 1, 1, 0, 0, 0, 0, 5},
    {"jsr", {0x20, 0, 0x90}, 1, 1, 0, 0, 0, 0, 6},
    {"jsl", {0x22, 0, 0x90, 0}, 1, 1, 0, 0, 0, 0, 8},
    {"jsr_absx", {0xFC, 0, 0x90}, 1, 1, 0, 0, 0, 0, 8},
    {"jmp_ind", {0x6C, 0x10, 0}, 1, 1, 0, 0, 0, 0, 5},
    {"jml_ind", {0xDC, 0x10, 0}, 1, 1, 0, 0, 0, 0, 6},
    {"rti_native", {0x40}, 1, 1, 0, 0, 0, 0, 7},
    {"brk_emulation", {0x00, 0}, 1, 1, 1, 0, 0, 0, 7},
    {"brk_native", {0x00, 0}, 1, 1, 0, 0, 0, 0, 8},
    {"cop", {0x02, 0}, 1, 1, 0, 0, 0, 0, 8},
    {"mvn", {0x54, 0, 0}, 1, 1, 0, 0, 0, 0, 7},
    {"rep", {0xC2, 0}, 1, 1, 0, 0, 0, 0, 3},
    {"xba", {0xEB}, 1, 1, 0, 0, 0, 0, 3},
    {"xce", {0xFB}, 1, 1, 0, 0, 0, 0, 2},
    {"wai", {0xCB}, 1, 1, 0, 0, 0, 0, 3},
    {"nop", {0xEA}, 1, 1, 0, 0, 0, 0, 2},
    {"wdm", {0x42, 0}, 1, 1, 0, 0, 0, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(Modes, InterpCycles, ::testing::ValuesIn(kCycleCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(InterpCycles, EveryOpcodeCostsAtLeastItsBaseCount)
{
    for (int op = 0; op < 256; op++) {
        FlatCpu f;
        f.mem[0x8000] = uint8_t(op);
        unsigned cyc = f.step();
        EXPECT_GE(cyc, interp_base_cycles[op]) << "op " << op;
        EXPECT_LE(cyc, interp_base_cycles[op] + 3u) << "op " << op;
    }
}

// ------------------------------------------------------------ addressing

TEST(InterpAddressing, WrapsAndBanks)
{
    { // abs,X carries into the next bank
        FlatCpu f;
        f.cpu.db = 0x12;
        f.cpu.xf = 0;
        f.cpu.x = 0x0010;
        f.put(0x130008, {0x77});
        f.code({0xBD, 0xF8, 0xFF});
        f.step();
        EXPECT_EQ(f.cpu.a & 0xFF, 0x77);
    }
    { // long,X wraps at 16 MB
        FlatCpu f;
        f.cpu.x = 0x02;
        f.put(0x000001, {0x66});
        f.code({0xBF, 0xFF, 0xFF, 0xFF});
        f.step();
        EXPECT_EQ(f.cpu.a & 0xFF, 0x66);
    }
    { // (dp) pointer high byte at $0000 after $FFFF, data in DB
        FlatCpu f;
        f.cpu.d = 0xFF00;
        f.cpu.db = 0x7E;
        f.put(0x00FFFF, {0x34});
        f.put(0x000000, {0x12});
        f.put(0x7E1234, {0x55});
        f.code({0xB2, 0xFF});
        f.step();
        EXPECT_EQ(f.cpu.a & 0xFF, 0x55);
    }
    { // JMP (abs,X) reads its pointer in bank PB, JMP (abs) in bank 0
        FlatCpu f;
        f.cpu.pb = 0x05;
        f.cpu.x = 2;
        f.put(0x059002, {0x00, 0xA0});
        f.put(0x009002, {0x00, 0xB0});
        f.code({0x7C, 0x00, 0x90});
        f.step();
        EXPECT_EQ(f.pbpc(), 0x05A000u);
        f.code({0x6C, 0x02, 0x90});
        f.step();
        EXPECT_EQ(f.pbpc(), 0x05B000u);
    }
    { // (sr,S),Y: pointer from bank 0 at S+offset, data bank DB
        FlatCpu f;
        f.cpu.s = 0x01F0;
        f.cpu.db = 0x02;
        f.cpu.y = 0x05;
        f.put(0x0001F2, {0x00, 0x30});
        f.put(0x023005, {0x44});
        f.code({0xB3, 0x02});
        f.step();
        EXPECT_EQ(f.cpu.a & 0xFF, 0x44);
    }
    { // branch stays in its bank
        FlatCpu f;
        f.cpu.pb = 0x03;
        f.cpu.pc = 0xFFFE;
        f.put(0x03FFFE, {0x80, 0x02});
        f.step();
        EXPECT_EQ(f.pbpc(), 0x030002u);
    }
}

// ------------------------------------------------------ deliberate choices

// The places where this core departs from the published processor on purpose;
// the bridge depends on them.
TEST(InterpDeviations, Listed)
{
    { // TCS in emulation mode copies all 16 bits
        FlatCpu f;
        f.cpu.e = 1;
        f.cpu.a = 0x1234;
        f.code({0x1B});
        f.step();
        EXPECT_EQ(f.cpu.s, 0x1234);
    }
    { // direct page does not wrap inside its page in emulation mode
        FlatCpu f;
        f.cpu.e = 1;
        f.cpu.d = 0x0000;
        f.cpu.x = 0x20;
        f.put(0x000110, {0x99});
        f.code({0xB5, 0xF0});
        f.step();
        EXPECT_EQ(f.cpu.a & 0xFF, 0x99);
    }
    { // IRQ in emulation mode uses the native vector
        FlatCpu f;
        f.cpu.e = 1;
        f.cpu.i = 0;
        f.vec(0xFFEE, 0x9100);
        f.vec(0xFFFE, 0x9200);
        f.cpu.irq_wanted = 1;
        f.step();
        EXPECT_EQ(f.cpu.pc, 0x9100);
    }
    { // PEA rule is per record
        FlatCpu f;
        EXPECT_EQ(f.cpu.pea_clear_y, 0);
    }
    { // WDM skips its operand byte
        FlatCpu f;
        f.code({0x42, 0xEA, 0xE8});
        f.step();
        EXPECT_EQ(f.cpu.pc, 0x8002);
    }
}

// ---------------------------------------------------- reset and saved form

TEST(InterpState, ResetLoadsVectorAndKeepsBrkReport)
{
    FlatCpu f;
    f.vec(0xFFFC, 0x8123);
    f.cpu.brk_report = 1;
    f.cpu.a = 5;
    f.cpu.waiting = 1;
    f.cpu.dec = 1;
    cpu_reset(&f.cpu);
    EXPECT_EQ(f.cpu.pc, 0x8123);
    EXPECT_EQ(f.cpu.s, 0x0100);
    EXPECT_EQ(f.cpu.a, 0);
    EXPECT_EQ(f.cpu.e, 1);
    EXPECT_EQ(f.cpu.m, 1);
    EXPECT_EQ(f.cpu.i, 1);
    EXPECT_EQ(f.cpu.dec, 0);
    EXPECT_EQ(f.cpu.waiting, 0);
    EXPECT_EQ(f.cpu.brk_report, 1);
}

TEST(InterpState, SavedFormIsTwentyEightBytesInFieldOrder)
{
    FlatCpu f;
    f.cpu.a = 0x1122;
    f.cpu.x = 0x0033;
    f.cpu.y = 0x0044;
    f.cpu.s = 0x1FF5;
    f.cpu.pc = 0x8765;
    f.cpu.d = 0x0300;
    f.cpu.pb = 0x81;
    f.cpu.db = 0x7E;
    f.cpu.c = 1;
    f.cpu.n = 1;
    f.cpu.nmi_wanted = 1;
    f.cpu.brk_report = 1;

    StateStreamBuffer counter;
    savestate_stream_buffer(&counter, nullptr, 0, 1);
    cpu_serialize(&f.cpu, &counter.base);
    EXPECT_EQ(counter.position, 28u);

    uint8_t buf[28];
    StateStreamBuffer w;
    savestate_stream_buffer(&w, buf, sizeof buf, 1);
    cpu_serialize(&f.cpu, &w.base);
    const uint8_t want[28] = {0x22, 0x11, 0x33, 0, 0x44, 0, 0xF5, 0x1F, 0x65, 0x87, 0x00, 0x03, 0x81, 0x7E,
                              1,    0,    0,    1, 1,    0, 1,    1,    0,    0,    1,    0,    0,    1};
    EXPECT_EQ(0, std::memcmp(buf, want, 28));

    FlatCpu g;
    StateStreamBuffer r;
    savestate_stream_buffer(&r, buf, sizeof buf, 0);
    cpu_serialize(&g.cpu, &r.base);
    EXPECT_EQ(g.cpu.a, 0x1122);
    EXPECT_EQ(g.cpu.s, 0x1FF5);
    EXPECT_EQ(g.cpu.pb, 0x81);
    EXPECT_EQ(g.cpu.nmi_wanted, 1);
    EXPECT_EQ(g.cpu.brk_report, 1);
    EXPECT_EQ(g.cpu.e, 0);
}

TEST(InterpState, LoadedFlagsAreNormalised)
{
    uint8_t buf[28] = {0};
    buf[2] = 0x34; buf[3] = 0x12; // X = $1234
    for (int k = 14; k < 28; k++)
        buf[k] = 0xFF;
    FlatCpu g;
    StateStreamBuffer r;
    savestate_stream_buffer(&r, buf, sizeof buf, 0);
    cpu_serialize(&g.cpu, &r.base);
    EXPECT_EQ(g.cpu.c, 1);
    EXPECT_EQ(g.cpu.e, 1);
    EXPECT_EQ(g.cpu.x, 0x34); // index width 8 clears the high byte
}

TEST(InterpStats, TotalsAndPageProfileCount)
{
    FlatCpu f;
    f.cpu.pb = 0x42;
    f.code({0xEA, 0xE8});
    uint64_t i0 = interp_total_instructions(), c0 = interp_total_cycles();
    uint64_t p0 = interp_profiles()->pages[0x4280].count;
    f.step();
    f.step();
    EXPECT_EQ(interp_total_instructions() - i0, 2u);
    EXPECT_EQ(interp_total_cycles() - c0, 4u);
    EXPECT_EQ(interp_profiles()->pages[0x4280].count - p0, 2u);
    EXPECT_EQ(interp_last_opcode_address(), 0x428001u);
    // an interrupt entry is not an instruction
    f.cpu.nmi_wanted = 1;
    f.step();
    EXPECT_EQ(interp_total_instructions() - i0, 2u);
    EXPECT_GT(cpu_clock_ns(), 0u);
}

} // namespace
