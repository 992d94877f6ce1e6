// Body table lookup, the work-RAM guard, the FastROM mirror rule, the bounce
// and the recompiled call stack.
#include <gtest/gtest.h>

#include <string>

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "core/hash/hash.h"
#include "test_machine.h"

namespace {

// Counts runs of body_ok, so a test can tell an executed body from a mere lookup. body_m0 and
// body_m1 are told apart by their addresses.
int g_body_calls;
int32_t body_ok(CpuState *) { g_body_calls++; return 0; }
int32_t body_m1(CpuState *) { return 11; }
int32_t body_m0(CpuState *) { return 10; }

class AotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmach::reset();
        g_body_calls = 0;
    }
    // The tables belong to the individual tests, so they are unhooked here before the next test
    // can look anything up in them.
    void TearDown() override { recomp_aot_set_tables(nullptr, 0, nullptr, 0); }
};

// The rows must be in ascending address order for the bisection. The four body slots are ordered
// by m first and xf second: m=0 picks from slots 0 and 1, m=1 from slots 2 and 3.
TEST_F(AotTest, FindBisectsSortedRowsAndChoosesBodyByWidths)
{
    static const AotEntry rows[] = {
        {0x008000, {nullptr, nullptr, nullptr, body_ok}, 0},
        {0x00A000, {body_m0, body_m0, body_m1, body_m1}, 0},
        {0x808123, {nullptr, nullptr, nullptr, body_ok}, 2},
        {0xC00000, {nullptr, nullptr, nullptr, body_ok}, 0},
    };
    recomp_aot_set_tables(rows, 4, nullptr, 0);
    for (const AotEntry &r : rows)
        EXPECT_EQ(recomp_aot_find(r.addr), &r);
    EXPECT_EQ(recomp_aot_find(0x008001), nullptr);
    EXPECT_EQ(recomp_aot_find(0xFFFFFF), nullptr);
    g_cpu.m = 0;
    EXPECT_EQ(recomp_aot_body_for(&g_cpu, 0x00A000), body_m0);
    g_cpu.m = 1;
    EXPECT_EQ(recomp_aot_body_for(&g_cpu, 0x00A000), body_m1);
    g_cpu.xf = 0;
    // With m=1 and xf=0 the choice is slot 2, which the row of $008000 leaves null: a row can
    // exist and still have no body for the current widths.
    EXPECT_EQ(recomp_aot_body_for(&g_cpu, 0x008000), nullptr);
    EXPECT_EQ(recomp_aot_entry_flag(0x808123), 2);
    // An address without a row gives flag 0, the same as a row whose flag is 0.
    EXPECT_EQ(recomp_aot_entry_flag(0x123456), 0);
}

TEST_F(AotTest, NoTableFindsNothing)
{
    recomp_aot_set_tables(nullptr, 0, nullptr, 0);
    EXPECT_EQ(recomp_aot_find(0x008000), nullptr);
    EXPECT_EQ(recomp_guard_find(0x7E0000), nullptr);
    // A bounce that finds nothing returns 0, which a body may return as well; only the hit and
    // miss counters tell the two apart.
    EXPECT_EQ(recomp_bounce(&g_cpu, 0x008000, 2), 0);
}

// The only row is in the upper half, at $809000. A lookup of $009000 reaches it by setting bank
// bit 7, and only while the mirrors are on.
TEST_F(AotTest, FastRomMirrorServesBothHalves)
{
    static const AotEntry rows[] = {{0x809000, {nullptr, nullptr, nullptr, body_ok}, 3}};
    recomp_aot_set_tables(rows, 1, nullptr, 0);
    tmach::set_fastrom_mirrors(false);
    EXPECT_FALSE(recomp_has_aot_body(&g_cpu, 0x009000));
    tmach::set_fastrom_mirrors(true);
    EXPECT_TRUE(recomp_has_aot_body(&g_cpu, 0x009000));
    EXPECT_EQ(recomp_aot_entry_flag(0x009000), 3);
    uint64_t hits = recomp_bounce_hits;
    EXPECT_EQ(recomp_bounce(&g_cpu, 0x009000, 3), 0);
    EXPECT_EQ(g_body_calls, 1);
    // The bounce passes its third argument on as the CPU's entry kind before the body's result
    // comes back.
    EXPECT_EQ(g_cpu.entry_kind, 3);
    EXPECT_EQ(recomp_bounce_hits, hits + 1);
}

TEST_F(AotTest, EntryFlagTriesMirrorWithoutMachine)
{
    static const AotEntry rows[] = {{0x809000, {nullptr, nullptr, nullptr, body_ok}, 5}};
    recomp_aot_set_tables(rows, 1, nullptr, 0);
    // With no machine there is no mirror setting to ask, and the flag lookup still tries $809000
    // for $009000.
    g_snes = nullptr;
    EXPECT_EQ(recomp_aot_entry_flag(0x009000), 5);
}

// A guard holds an address, a length and the FNV-1a hash of the bytes the body was made from. A
// check gives 0 when the body may run and 1 when it is refused.
TEST_F(AotTest, RamGuardAllowsMatchingBytesAndReportsRefusalsAtPowersOfTwo)
{
    tmach::put(0x7E2000, {0xA9, 0x01, 0x60});
    const uint8_t bytes[] = {0xA9, 0x01, 0x60};
    static AotGuard guards[2];
    guards[0] = {0x7E2000, 3, fnv1a32(bytes, 3)};
    guards[1] = {0x7E3000, 1, 0};
    static const AotEntry rows[] = {
        {0x7E2000, {nullptr, nullptr, nullptr, body_ok}, 0},
        {0x7E3000, {nullptr, nullptr, nullptr, body_ok}, 0},
        {0x7E4000, {nullptr, nullptr, nullptr, body_ok}, 0},
    };
    recomp_aot_set_tables(rows, 3, guards, 2);
    EXPECT_EQ(recomp_ram_guard_check(&g_cpu, 0x7E2000), 0);
    EXPECT_EQ(recomp_ram_guard_check(&g_cpu, 0x008000), 0); // other banks are not guarded
    EXPECT_TRUE(recomp_has_aot_body(&g_cpu, 0x7E2000));

    // One changed byte alters the hash of the three guarded bytes, so the body lookup must now
    // return null.
    tmach::mem(0x7E2001) = 0x02; // live code changed
    std::vector<std::string> lines;
    // Each lookup is captured by itself because the refusal count decides whether a line is
    // printed: counts 1, 2 and 4 print, count 3 is silent.
    for (int k = 0; k < 4; k++) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(recomp_aot_body_for(&g_cpu, 0x7E2000), nullptr);
        lines.push_back(testing::internal::GetCapturedStderr());
    }
    EXPECT_NE(lines[0].find("[ram-guard] $7E2000 live WRAM bytes no longer match the recompiled snapshot"),
              std::string::npos);
    EXPECT_NE(lines[0].find("[x1]"), std::string::npos);
    EXPECT_NE(lines[1].find("[x2]"), std::string::npos);
    EXPECT_EQ(lines[2], "");
    EXPECT_NE(lines[3].find("[x4]"), std::string::npos);

    testing::internal::CaptureStderr();
    // $7E4000 has a body row but no guard record. In work RAM that is a refusal too, and its own
    // count starts at x1.
    EXPECT_EQ(recomp_ram_guard_check(&g_cpu, 0x7E4000), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ram-guard] $7E4000 has an AOT body but no guard record; refusing to bounce, running interpreter "
              "floor [x1]\n");
}

// The site table outlives a single test, so filling starts at the number of records already used.
// Once it is full, a new address is counted in record 0.
TEST_F(AotTest, GuardSiteCountersShareFirstRecordWhenFull)
{
    // fill the process-wide table with fresh addresses (bank $7F, unused elsewhere)
    int used_before = recomp_guard_site_used;
    uint32_t a = 0x7F1000;
    for (int k = used_before; k < RECOMP_GUARD_SITES; k++)
        EXPECT_EQ(recomp_guard_site_count(a + uint32_t(k)), 1u);
    EXPECT_EQ(recomp_guard_site_used, RECOMP_GUARD_SITES);
    uint64_t first = recomp_guard_sites[0].count;
    EXPECT_EQ(recomp_guard_site_count(0x7F9999), first + 1);
    EXPECT_EQ(recomp_guard_sites[0].count, first + 1);
}

TEST_F(AotTest, BounceMissCountsAndReturnsZero)
{
    uint64_t misses = recomp_bounce_misses;
    EXPECT_EQ(recomp_bounce(&g_cpu, 0x123456, 2), 0);
    EXPECT_EQ(recomp_bounce_misses, misses + 1);
}

// ---------------------------------------------------------------- stack

TEST_F(AotTest, StackPushPopAndCap)
{
    recomp_frame_begin();
    EXPECT_EQ(g_recomp_stack.depth, 0);
    g_cpu.entry_kind = 3;
    g_cpu.s = 0x1F00;
    recomp_stack_push("outer");
    EXPECT_EQ(g_recomp_stack.entry_kinds[0], 3);
    EXPECT_EQ(g_recomp_stack.saved_s[0], 0x1F00);
    g_cpu.entry_kind = 1;
    recomp_stack_push("inner");
    // Entry kind 3 was stored as it stood, while kind 1 is stored as 0.
    EXPECT_EQ(g_recomp_stack.entry_kinds[1], 0);
    EXPECT_STREQ(recomp_stack_top_name(), "inner");
    // A pop returns the name that is on top afterwards, not the one removed. Popping an empty
    // stack is allowed and keeps the depth at 0.
    EXPECT_STREQ(recomp_stack_pop(), "outer");
    EXPECT_STREQ(recomp_stack_pop(), "(none)");
    EXPECT_STREQ(recomp_stack_pop(), "(none)");
    EXPECT_EQ(g_recomp_stack.depth, 0);
    EXPECT_EQ(recomp_stack_top_name(), nullptr);

    for (int k = 0; k < 64; k++)
        recomp_stack_push("f");
    // The 65th push stores no new level, so the depth stays at 64, but the current name still
    // changes.
    recomp_stack_push("sixty-fifth");
    EXPECT_EQ(g_recomp_stack.depth, 64);
    EXPECT_STREQ(g_recomp_stack.current_name, "sixty-fifth");
    recomp_frame_begin();
    EXPECT_EQ(g_recomp_stack.depth, 0);
}

TEST_F(AotTest, PrintCallStackInnermostFirst)
{
    recomp_frame_begin();
    recomp_stack_push("a");
    recomp_stack_push("b");
    testing::internal::CaptureStderr();
    recomp_print_call_stack();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recomp call stack (2 deep):\n  [0] b\n  [1] a\n");
    recomp_frame_begin();
}

// A jump out of the middle of a frame skips the pops and the clearing of the inside flag. The next
// frame must therefore start by dropping both.
TEST_F(AotTest, FrameBeginClearsAbandonedBridgeState)
{
    interp_bridge_set_inside(1);
    recomp_stack_push("left by a jump");
    recomp_frame_begin();
    EXPECT_EQ(interp_bridge_inside(), 0);
    InterpBridgeInfo info = interp_bridge_info();
    EXPECT_EQ(info.depth, 0);
    EXPECT_EQ(info.scheduler_count, 0);
    EXPECT_EQ(info.yield_addr, 0);
    EXPECT_STREQ(g_recomp_stack.current_name, "(none)");
    EXPECT_EQ(g_recomp_stack.frame_active, 1u);
}

// -------------------------------------------------------- crash sections

std::string capture(void (*fn)(FILE *))
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    fn(f);
    // The stream sets buf and len when it is closed, so they are read only after this. The buffer
    // comes from malloc and is released by hand.
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

TEST_F(AotTest, CrashSections)
{
    // The crash writers read process-wide counters, so the test fills them directly: two sites
    // with 5 and 2 hits, a total of 7.
    recomp_abandon_distinct = 2;
    recomp_abandon_total_hits = 7;
    recomp_abandon_overflowed_hits = 1;
    recomp_abandon_sites[0] = {0x008123, 5, 3, 9, 2};
    recomp_abandon_sites[1] = {0xC01000, 2, 4, 4, 0};
    EXPECT_EQ(capture(recomp_write_abandons_json),
              "  \"unresolved_abandons\": {\n    \"total_hits\": 7,\n    \"distinct_sites\": 2,\n    "
              "\"overflowed_hits\": 1,\n    \"sites\": [\n      {\"site\": \"0x008123\", \"hits\": 5, "
              "\"first_frame\": 3, \"last_frame\": 9, \"last_hrv\": 2},\n      {\"site\": \"0xC01000\", \"hits\": 2, "
              "\"first_frame\": 4, \"last_frame\": 4, \"last_hrv\": 0}\n    ]\n  },\n");
    recomp_abandon_distinct = 0;
    EXPECT_EQ(capture(recomp_write_stack_balance_json),
              "  \"stack_balance\": [],\n  \"stack_balance_disabled\": true,\n");
    EXPECT_EQ(capture(recomp_write_dispatch_log_json),
              "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
    // With no CPU cycles counted, both percentages come out as 0 and there is no division by zero.
    g_cpu.cpu_cycles = 0;
    std::string share = capture(recomp_write_execution_share_json);
    EXPECT_NE(share.find("\"interp_cycle_pct\": 0.0000, \"aot_cycle_pct\": 0.0000}"), std::string::npos) << share;
    g_cpu.cpu_cycles = 1; // fewer CPU cycles than interpreted ones: capped at 100
    share = capture(recomp_write_execution_share_json);
    // When this test runs alone nothing may have been interpreted yet, and then there is no share
    // to cap.
    if (interp_total_cycles() > 0) {
        EXPECT_NE(share.find("\"interp_cycle_pct\": 100.0000, \"aot_cycle_pct\": 0.0000}"), std::string::npos)
            << share;
    }
}

} // namespace
