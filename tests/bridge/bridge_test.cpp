// The interpreter bridge on the stand-in machine: run kinds and their exits,
// bounces into fake recompiled bodies, the unwind, the poll gate, forced
// targets, bus counters and the snapshot block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "test_machine.h"
#include "test_util.h"

namespace {

// The bridge keeps its switches, registrations, deadline, wait flag and resume history for the
// whole process. Each test therefore starts by clearing the ones that could change how a run ends.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmach::reset();
        unsetenv("ORVANE_INTERP_STEP_CAP");
        unsetenv("ORVANE_LLE_INTERP_TARGET");
        unsetenv("ORVANE_LLE_INTERP_TARGET_FILE");
        unsetenv("ORVANE_LLE_BOUNCE");
        interp_bridge_reset_switches();
        interp_clear_registrations();
        interp_set_deadline(0);
        // Taking the flag also clears it, so a WAI left over from an earlier test cannot be
        // mistaken for one of this test.
        interp_take_wait_flag();
        recomp_frame_begin();
        recomp_aot_set_tables(nullptr, 0, nullptr, 0);
    }
    void TearDown() override
    {
        recomp_aot_set_tables(nullptr, 0, nullptr, 0);
        interp_clear_registrations();
        unsetenv("ORVANE_INTERP_STEP_CAP");
        interp_bridge_reset_switches();
    }
    // Return address on the stack as a JSR would leave it, so that an RTS at
    // the routine's end leaves the run's frame.
    void enter_routine(uint16_t ret_minus_one)
    {
        tmach::mem(0x0001FF) = uint8_t(ret_minus_one >> 8);
        tmach::mem(0x0001FE) = uint8_t(ret_minus_one);
        g_cpu.s = 0x01FD;
    }
    // The value 500 is raised to 1,000 steps, as StepCapSwitchParsing shows. The reset is needed
    // because the bridge keeps the switch after reading it.
    void small_cap()
    {
        setenv("ORVANE_INTERP_STEP_CAP", "500", 1);
        interp_bridge_reset_switches();
    }
};

// --------------------------------------------------------- routine runs

TEST_F(BridgeTest, RoutineEndsWhenReturnLeavesItsFrame)
{
    enter_routine(0x7FFF);
    tmach::put(0x008000, {0x20, 0x00, 0x90, 0xE8, 0x60}); // JSR $9000 ; INX ; RTS
    tmach::put(0x009000, {0xE8, 0x60});                   // INX ; RTS (back to S = exit S: goes on)
    uint32_t ret = 0, first = 0;
    // The inner RTS only brings S back to $01FD, the exit S, so the run goes on. The outer RTS
    // lifts it to $01FF, above the exit S, and ends the run with result 1.
    int32_t r = interp_call(&g_cpu, 0x008000, g_cpu.s, &first, &ret, 0, 0, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(r, 1);
    // The stacked $7FFF plus one is the address the routine returns to.
    EXPECT_EQ(ret, 0x008000u);
    EXPECT_EQ(first, 0x009000u);
    // One INX from the called routine and one from the caller, so neither return cut the run
    // short.
    EXPECT_EQ(g_cpu.x, 2);
    EXPECT_EQ(g_cpu.s, 0x01FF);
    EXPECT_EQ(interp_bridge_inside(), 0);
    EXPECT_EQ(interp_bridge_info().depth, 0);
}

TEST_F(BridgeTest, StepCapSwitchParsing)
{
    struct Case { const char *value; int steps_to_bail; };
    // "500" and "abc" both give 1,000
    for (const char *v : {"500", "abc"}) {
        tmach::reset();
        setenv("ORVANE_INTERP_STEP_CAP", v, 1);
        interp_bridge_reset_switches();
        // A branch to itself is one step per pass and writes nothing, so only the cap can end this
        // run. Result 0 marks the bail, and the resume address stays on the loop.
        tmach::put(0x008000, {0x80, 0xFE}); // BRA self
        uint64_t before = interp_step_total();
        testing::internal::CaptureStderr();
        int32_t r = interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, 0) << v;
        EXPECT_EQ(interp_step_total() - before, 1000u) << v;
        EXPECT_EQ(interp_resume_pc(), 0x008000u);
    }
}

TEST_F(BridgeTest, CapExitPrintsDiagLineOncePerAddress)
{
    small_cap();
    // An address of its own is needed: the diagnostic line comes once per address in the process,
    // and other tests also hit the cap at $008000.
    tmach::put(0x00A000, {0x80, 0xFE});
    testing::internal::CaptureStderr();
    interp_call(&g_cpu, 0x00A000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    interp_call(&g_cpu, 0x00A000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    std::string err = testing::internal::GetCapturedStderr();
    size_t first = err.find("[diag] PC=$00A000 op=$80");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("[diag] PC=$00A000", first + 1), std::string::npos);
    EXPECT_NE(err.find("[interp_cap] entry=$00A000 last=$00A000 op=$80"), std::string::npos);
}

// The same code runs under both run kinds. A routine treats WAI as an instruction to step past,
// while a slice stops right behind it at $008001 and raises the wait flag, which can be taken
// once.
TEST_F(BridgeTest, WaiPassesInRoutineEndsSlice)
{
    enter_routine(0x7FFF);
    tmach::put(0x008000, {0xCB, 0xE8, 0x60}); // WAI ; INX ; RTS
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(g_cpu.x, 1);
    EXPECT_EQ(interp_take_wait_flag(), 0);

    g_cpu.x = 0;
    EXPECT_EQ(interp_call_slice(&g_cpu, 0x008000), 1);
    EXPECT_EQ(g_cpu.x, 0);
    EXPECT_EQ(interp_resume_pc(), 0x008001u);
    EXPECT_EQ(interp_take_wait_flag(), 1);
    EXPECT_EQ(interp_take_wait_flag(), 0);
}

TEST_F(BridgeTest, InterruptRunEndsAtRtiAndHonoursDeadlineOnlyAfterLeavingFrame)
{
    // handler: INX ; RTI with a native frame of 4 bytes already pushed
    tmach::put(0x0001FC, {0x34, 0x00, 0x90, 0x00}); // P, PC low, PC high, PB
    // The four stacked bytes occupy $01FC to $01FF, so S is $01FB on entry and RTI brings it back
    // to $01FF.
    g_cpu.s = 0x01FB;
    tmach::put(0x00C000, {0xE8, 0x40});
    // An interrupt run that ends with RTI must leave the resume address of the interrupted code
    // alone.
    uint32_t resume = interp_resume_pc();
    interp_set_deadline(1); // already passed, but the run has not left its frame
    EXPECT_EQ(interp_call_interrupt(&g_cpu, 0x00C000), 1);
    interp_set_deadline(0);
    EXPECT_EQ(g_cpu.x, 1);
    EXPECT_EQ(g_cpu.s, 0x01FF);
    EXPECT_EQ(interp_resume_pc(), resume);

    // a handler that drops its frame without RTI: the deadline applies once
    // S has risen 3 or more above the exit S
    tmach::put(0x0001FC, {0x34, 0x00, 0xD0, 0x00});
    // S starts at $01FB again, and each 8-bit PLA raises it by 1. After the third it is $01FE, 3
    // above the exit S, so the deadline that has long passed takes effect at $00C103, before the
    // fourth pull.
    g_cpu.s = 0x01FB;
    tmach::put(0x00C100, {0x68, 0x68, 0x68, 0x68, 0x80, 0xFE}); // PLA x4 ; spin
    interp_set_deadline(g_cpu.master_clock + 1);
    EXPECT_EQ(interp_call_interrupt(&g_cpu, 0x00C100), 1);
    interp_set_deadline(0);
    EXPECT_EQ(interp_resume_pc(), 0x00C103u); // after the third pull
    EXPECT_EQ(interp_resume_at(interp_resume_total() - 1)->reason, INTERP_REASON_DEADLINE);
}

TEST_F(BridgeTest, SliceWhoseInstructionsWriteNeverHitsCap)
{
    small_cap();
    tmach::put(0x008000, {0x85, 0x10, 0x80, 0xFC}); // STA $10 ; BRA back
    uint32_t first = 0;
    // The loop needs 3 cycles for STA and 3 for BRA. The 1,000 steps of the cap thus last 3,000
    // cycles, at most 24,000 clocks, while the deadline lies 120,000 clocks ahead. Result 1 shows
    // that the deadline ended the run and not the cap.
    interp_set_deadline(g_cpu.master_clock + 3000 * 40);
    int32_t r = interp_call(&g_cpu, 0x008000, g_cpu.s, &first, nullptr, INTERP_MODE_SLICE, 0, 0, 0, nullptr, 0, 0);
    interp_set_deadline(0);
    EXPECT_EQ(r, 1);
    EXPECT_GE(g_cpu.cpu_cycles, 3000u);
    // The deadline can fall after either instruction of the loop, so both addresses are accepted.
    EXPECT_TRUE(first == 0x008002u || first == 0x008000u);
}

// The IRQ line is already active when the slice starts. CLI makes the interrupt acceptable, so the
// slice must stop before the first NOP and let the caller deliver it.
TEST_F(BridgeTest, SliceStopsForPendingIrqWhenIClear)
{
    tmach::put(0x008000, {0x58, 0xEA, 0xEA, 0xEA}); // CLI ; NOP...
    tmach::machine().irq_line = 1;
    EXPECT_EQ(interp_call_slice(&g_cpu, 0x008000), 1);
    EXPECT_EQ(interp_resume_pc(), 0x008001u);
    const InterpResumeRecord *rec = interp_resume_at(interp_resume_total() - 1);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->reason, INTERP_REASON_IRQ_PENDING);
}

// ------------------------------------------------------------ timing

TEST_F(BridgeTest, MasterClockIsBusClocksPlusSixPerInternalCycle)
{
    tmach::put(0x008000, {0xAD, 0x37, 0x21, 0x80, 0xFE}); // LDA $2137
    uint64_t m0 = g_cpu.master_clock;
    interp_set_deadline(m0 + 1); // stops at the first check after one instruction
    interp_call_slice(&g_cpu, 0x008000);
    // Three instruction bytes from slow ROM at 8 clocks and one read of $2137 at 6 clocks: 24 + 6
    // = 30.
    EXPECT_EQ(g_cpu.master_clock - m0, 30u);
    EXPECT_EQ(tmach::machine().master_clock, g_cpu.master_clock);

    tmach::set_fastrom(true);
    tmach::put(0x808000, {0xAD, 0x37, 0x21, 0x80, 0xFE});
    m0 = g_cpu.master_clock;
    interp_set_deadline(m0 + 1);
    interp_call_slice(&g_cpu, 0x808000);
    // With FastROM the three instruction bytes cost 6 clocks each: 18 + 6 = 24.
    EXPECT_EQ(g_cpu.master_clock - m0, 24u);

    tmach::set_fastrom(false);
    tmach::put(0x008100, {0xEB, 0x80, 0xFE}); // XBA: 1 access (opcode), 2 internal cycles
    m0 = g_cpu.master_clock;
    interp_set_deadline(m0 + 1);
    interp_call_slice(&g_cpu, 0x008100);
    interp_set_deadline(0);
    EXPECT_EQ(g_cpu.master_clock - m0, 8u + 2 * 6u);
}

// -------------------------------------------------------------- bounces

int g_inside_during_body = -1;
// Lets a test choose what body_status returns: 0 for a normal return, anything else for a
// non-local one.
int32_t g_status_to_return;
int g_calls;

// Plays a recompiled routine. It must drop the two return bytes that JSR pushed, or the
// interpreter would go on with a wrong S.
int32_t body_status(CpuState *cpu)
{
    g_inside_during_body = interp_bridge_inside();
    g_calls++;
    cpu->s = uint16_t(cpu->s + 2); // its RTS
    return g_status_to_return;
}

// The same body fills all four width slots, so the m and xf flags do not matter to the tests that
// use it.
const AotEntry kBodyRows[] = {{0x009000, {body_status, body_status, body_status, body_status}, 0}};

TEST_F(BridgeTest, BounceRunsBodyWithInsideFlagClearAndContinuesAfterCall)
{
    recomp_aot_set_tables(kBodyRows, 1, nullptr, 0);
    enter_routine(0x7FFF);
    tmach::put(0x008000, {0x20, 0x00, 0x90, 0xE8, 0x60});
    g_status_to_return = 0;
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), 1);
    // The body counts as being outside the interpreter, so the inside flag has to be down while it
    // runs.
    EXPECT_EQ(g_inside_during_body, 0);
    EXPECT_EQ(g_cpu.x, 1);
    // A bounce made from a JSR leaves entry kind 2; the stop list test below gets 0.
    EXPECT_EQ(g_cpu.entry_kind, 2);
}

// A run with a yield address acts as a scheduler and does not let a body's non-local return end
// the caller's frame. Status 1 goes on behind the JSR, status 2 gives up with result 0 before the
// INX.
TEST_F(BridgeTest, SchedulerContainsNonLocalReturns)
{
    recomp_aot_set_tables(kBodyRows, 1, nullptr, 0);
    // JSR body ; INX ; then the yield point, whose flag is already wanted
    tmach::put(0x008000, {0x20, 0x00, 0x90, 0xE8, 0x80, 0xFE});
    // The yield flag already has the wanted value 1, so the run ends as soon as it reaches
    // $008004.
    tmach::mem(0x000010) = 1;
    g_status_to_return = 1; // continues after the call
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0x008004, 0x0010, 1, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(g_cpu.x, 1);
    EXPECT_EQ(interp_resume_pc(), 0x008004u);
    g_status_to_return = 2; // leaves: contained bail
    g_cpu.x = 0;
    g_cpu.s = 0x01FF;
    testing::internal::CaptureStderr();
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0x008004, 0x0010, 1, 0, nullptr, 0, 0), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu.x, 0);
    // printed for at most the first 8 such exits of the process
    if (!err.empty()) {
        EXPECT_NE(err.find("[interp_bridge] yield-mode NLR exit (non-unwind) _air=2 target=$009000"), std::string::npos);
    }
}

// A body that falls back into the interpreter for a nested routine run.
int32_t g_nested_result;
// Stands for a recompiled routine that needs the interpreter again. It drops its own return
// address first, so the nested run's exit S is that of the caller.
int32_t nested_body(CpuState *cpu)
{
    cpu->s = uint16_t(cpu->s + 2);
    g_nested_result = interp_call(cpu, 0x00A000, cpu->s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    return 0;
}

// How a non-local return is reported depends on how deep the runs are nested. The outermost run
// absorbs it and ends with 1; a nested run has a recompiled caller to inform and returns the
// status plus 2.
TEST_F(BridgeTest, NonLocalReturnPassesUpByDepth)
{
    const AotEntry rows[] = {
        {0x009000, {body_status, body_status, body_status, body_status}, 0},
        {0x009100, {nested_body, nested_body, nested_body, nested_body}, 0},
    };
    recomp_aot_set_tables(rows, 2, nullptr, 0);
    g_status_to_return = 5;
    // depth 1: a routine whose bounce returns 5 ends with 1
    tmach::put(0x008000, {0x20, 0x00, 0x90, 0x60});
    enter_routine(0x7FFF);
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), 1);
    // depth 2: the nested run returns 5 + 2
    tmach::put(0x00A000, {0x20, 0x00, 0x90, 0x60});
    tmach::put(0x008100, {0x20, 0x00, 0x91, 0x60});
    enter_routine(0x7FFF);
    EXPECT_EQ(interp_call(&g_cpu, 0x008100, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), 1);
    // The nested run saw status 5 and so returned 7. nested_body then returns 0 itself, which lets
    // the outer routine end normally.
    EXPECT_EQ(g_nested_result, 7);
}

TEST_F(BridgeTest, ResetAfterBounceRestartsStepCount)
{
    small_cap();
    recomp_aot_set_tables(kBodyRows, 1, nullptr, 0);
    // loop: JSR body ; BRA loop -- 2 steps per pass; the body ends the run
    // with a non-local return on its 2,000th call
    tmach::put(0x008000, {0x20, 0x00, 0x90, 0x80, 0xFB});
    struct Local {
        static int32_t body(CpuState *cpu)
        {
            cpu->s = uint16_t(cpu->s + 2);
            return ++g_calls >= 2000 ? 9 : 0;
        }
    };
    const AotEntry rows[] = {{0x009000, {Local::body, Local::body, Local::body, Local::body}, 0}};
    recomp_aot_set_tables(rows, 1, nullptr, 0);
    g_calls = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), 0);
    testing::internal::GetCapturedStderr();
    // At 2 steps per pass the cap of 1,000 steps is reached after about 500 calls, long before the
    // body's 2,000th.
    EXPECT_LT(g_calls, 1000); // the cap came first
    g_calls = 0;
    // The ninth argument is now 1, which restarts the step count after each bounce. No stretch is
    // then longer than a few steps, and the run lasts until the body returns 9.
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 1, nullptr, 0, 0), 1);
    EXPECT_EQ(g_calls, 2000);
}

// A forced target is interpreted even though it has a body. The variable names $809000 and the
// code calls $009000, so the match must leave out bank bit 7.
TEST_F(BridgeTest, ForcedTargetFromEnvironmentIgnoresBankBit7)
{
    recomp_aot_set_tables(kBodyRows, 1, nullptr, 0);
    setenv("ORVANE_LLE_INTERP_TARGET", "809000", 1);
    interp_bridge_reset_switches();
    enter_routine(0x7FFF);
    tmach::put(0x008000, {0x20, 0x00, 0x90, 0x60});
    tmach::put(0x009000, {0xE8, 0x60});
    g_calls = 0;
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(g_calls, 0);
    // The INX at $009000 was interpreted, which together with no body call proves that the bounce
    // was refused.
    EXPECT_EQ(g_cpu.x, 1);
    unsetenv("ORVANE_LLE_INTERP_TARGET");
}

TEST_F(BridgeTest, ForcedTargetsFromFileAndRegistration)
{
    testutil::TempDir dir;
    // The wanted target stands last, behind a line that is no number and one of 70 digits, so a
    // reader that stopped at a bad line would miss it.
    std::string lines = "zz not a number\n" + std::string(70, '9') + "\n00a000\n009000\n";
    testutil::write_text(dir / "targets.txt", lines);
    setenv("ORVANE_LLE_INTERP_TARGET_FILE", (dir / "targets.txt").c_str(), 1);
    interp_bridge_reset_switches();
    recomp_aot_set_tables(kBodyRows, 1, nullptr, 0);
    enter_routine(0x7FFF);
    tmach::put(0x008000, {0x20, 0x00, 0x90, 0x60});
    tmach::put(0x009000, {0xE8, 0x60});
    g_calls = 0;
    interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(g_calls, 0);
    unsetenv("ORVANE_LLE_INTERP_TARGET_FILE");
    // Drops the targets read from the file, so that the next part depends on the registration
    // alone.
    interp_bridge_reset_switches();

    // a registered target (23-bit compare)
    interp_register_forced_target(0x809000);
    enter_routine(0x7FFF);
    interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(g_calls, 0);
    // The last part is the counter-check: with the registration gone, the same code bounces into
    // the body again.
    interp_clear_registrations();
    enter_routine(0x7FFF);
    interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(g_calls, 1);
}

TEST_F(BridgeTest, OverlongTargetLineIsDiscardedWhole)
{
    testutil::TempDir dir;
    // 64 characters, the first six of which would parse as $009000
    std::string lines = "009000" + std::string(58, ' ') + "\n";
    testutil::write_text(dir / "targets.txt", lines);
    setenv("ORVANE_LLE_INTERP_TARGET_FILE", (dir / "targets.txt").c_str(), 1);
    interp_bridge_reset_switches();
    recomp_aot_set_tables(kBodyRows, 1, nullptr, 0);
    enter_routine(0x7FFF);
    tmach::put(0x008000, {0x20, 0x00, 0x90, 0x60});
    g_calls = 0;
    g_status_to_return = 0;
    interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(g_calls, 1); // bounced: the line was not a target
    unsetenv("ORVANE_LLE_INTERP_TARGET_FILE");
}

// -------------------------------------------------- scheduler and unwind

TEST_F(BridgeTest, SchedulerYieldsAtItsYieldAddressWhenFlagIsWanted)
{
    // yield point at $00:8010: LDA $0010 ; BNE back (the byte-poll pattern)
    tmach::put(0x008000, {0x80, 0x0E});
    // The BRA at $008000 ends at $008002 and jumps $0E further, which is this address.
    tmach::put(0x008010, {0xAD, 0x10, 0x00, 0xD0, 0xFB});
    tmach::mem(0x000010) = 1;
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0x008010, 0x0010, 1, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(interp_resume_pc(), 0x008010u);
    const InterpResumeRecord *rec = interp_resume_at(interp_resume_total() - 1);
    EXPECT_EQ(rec->reason, INTERP_REASON_YIELD_FLAG);
    // not wanted: the pattern runs 16 steps then hands over without a record
    tmach::mem(0x000010) = 2;
    g_cpu.db = 0x7E;
    // The poll gate would end the unchanged loop by itself, so it is switched off to let the
    // 16-step rule be seen.
    setenv("ORVANE_NO_POLLGATE", "1", 1);
    interp_bridge_reset_switches();
    uint64_t records = interp_resume_total();
    EXPECT_EQ(interp_call(&g_cpu, 0x008010, g_cpu.s, nullptr, nullptr, 0x008010, 0x0010, 0, 0, nullptr, 0, 0), 1);
    // This hand-over adds no record to the resume history, unlike a yield whose flag was wanted.
    EXPECT_EQ(interp_resume_total(), records);
    // The data bank was set to $7E before the run, so 0 here shows that the hand-over resets it.
    EXPECT_EQ(g_cpu.db, 0x00);
    unsetenv("ORVANE_NO_POLLGATE");
}

int32_t g_handoff_result;
// Turns any hand-off of the nested run into status 1, which tells the scheduler above that this
// body did not return normally.
int32_t handoff_body(CpuState *cpu)
{
    cpu->s = uint16_t(cpu->s + 2);
    // a nested routine reaches the scheduler's yield point with the flag set
    g_handoff_result = interp_call(cpu, 0x00B000, cpu->s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    return g_handoff_result ? 1 : 0;
}

// The scheduler bounces into a body, whose nested run arrives at the scheduler's yield address.
// The nested run cannot yield for its owner, so it arms an unwind and returns. The scheduler
// consumes the unwind, goes on at $00B020 and yields there itself.
TEST_F(BridgeTest, NestedHandOffUnwindsToTheOwningScheduler)
{
    const AotEntry rows[] = {{0x009000, {handoff_body, handoff_body, handoff_body, handoff_body}, 0}};
    recomp_aot_set_tables(rows, 1, nullptr, 0);
    tmach::put(0x008000, {0x20, 0x00, 0x90, 0x80, 0xFE}); // JSR body ; spin
    tmach::put(0x00B000, {0xEA, 0x4C, 0x20, 0xB0});       // NOP ; JMP $B020
    tmach::put(0x00B020, {0xAD, 0x10, 0x00, 0xD0, 0xFB}); // the yield point
    tmach::mem(0x000010) = 1;
    int32_t r = interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0x00B020, 0x0010, 1, 0, nullptr, 0, 0);
    EXPECT_EQ(g_handoff_result, 1);
    EXPECT_EQ(r, 1);
    // the scheduler continued at the hand-off address and yielded there
    EXPECT_EQ(interp_resume_pc(), 0x00B020u);
    EXPECT_EQ(interp_bridge_info().unwind_armed, 0);
    bool consumed = false, armed = false;
    // Arming, consuming and the final yield make the last three records, so the search goes back
    // just that far.
    for (uint64_t k = interp_resume_total() - 3; k < interp_resume_total(); k++) {
        const InterpResumeRecord *rec = interp_resume_at(k);
        armed |= rec->action == INTERP_ACTION_UNWIND_ARM && rec->reason == INTERP_REASON_NESTED_HANDOFF;
        consumed |= rec->action == INTERP_ACTION_UNWIND_CONSUME && rec->reason == INTERP_REASON_YIELD_UNWIND;
    }
    EXPECT_TRUE(armed);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(interp_bridge_info().scheduler_count, 0);
}

TEST_F(BridgeTest, PollGateEndsStableLoop)
{
    // Nothing in the run changes $10, so each pass reads the same 0 and branches back. The yield
    // address $00F000 is out of reach, which leaves the poll gate as the way out.
    tmach::put(0x008000, {0xA5, 0x10, 0xF0, 0xFC}); // LDA $10 ; BEQ back
    int32_t r = interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0x00F000, 0x0020, 1, 0, nullptr, 0, 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(interp_resume_pc(), 0x008000u);
    EXPECT_EQ(interp_resume_at(interp_resume_total() - 1)->reason, INTERP_REASON_STABLE_POLL);
}

TEST_F(BridgeTest, JoypadWaitPatternHandsOver)
{
    // LDA $4218 ; BNE +5 ; LDA $4219 ; BEQ back to the first LDA
    tmach::put(0x008000, {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42, 0xF0, 0xF6});
    int32_t r = interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0x00F000, 0x0020, 1, 0, nullptr, 0, 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(interp_resume_pc(), 0x008000u);
    EXPECT_EQ(interp_resume_at(interp_resume_total() - 1)->reason, INTERP_REASON_JOYPAD_WAIT);
}

TEST_F(BridgeTest, StopListHandsOverToBody)
{
    recomp_aot_set_tables(kBodyRows, 1, nullptr, 0);
    // The body is reached by a JMP, not a call, so it is the stop list that makes the run hand
    // over. The list says $809000 and the code jumps to $009000: bank bit 7 is left out here as
    // well.
    tmach::put(0x008000, {0xE8, 0x4C, 0x00, 0x90});
    const uint32_t stops[] = {0x809000};
    g_calls = 0;
    g_status_to_return = 0;
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, stops, 1, 0), 1);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_cpu.entry_kind, 0);
}

// Runs before the instruction at the hooked address and sends the run to $00:8100 in its place.
void redirect_hook(CpuState *cpu, uint32_t)
{
    cpu->y = 0x77;
    interp_request_redirect(0x8100, 0x00);
}

TEST_F(BridgeTest, AddressHookRedirects)
{
    interp_register_address_hook(0x808000, redirect_hook);
    enter_routine(0x7FFF);
    tmach::put(0x008000, {0xE8, 0x60});
    tmach::put(0x008100, {0xC8, 0x60});
    EXPECT_EQ(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), 1);
    // X is still 0, so the INX at the hooked address was skipped. Y went from the hook's $77 to
    // $78 through the INY at the new address.
    EXPECT_EQ(g_cpu.x, 0);
    EXPECT_EQ(g_cpu.y, 0x78);
}

// ------------------------------------------------------------- bus

TEST_F(BridgeTest, VolatileReadsAndRecentReadCache)
{
    tmach::mem(0x004212) = 0x80;
    uint64_t vol = g_interp_bus.volatile_reads, changed = g_interp_bus.changed_volatile_reads;
    interp_bus_read8(&g_cpu, 0x004212);
    interp_bus_read8(&g_cpu, 0x004212);
    EXPECT_EQ(g_interp_bus.volatile_reads - vol, 2u);
    // The first read may differ from a value remembered from an earlier test; the second repeats
    // the first and must not count as changed.
    EXPECT_LE(g_interp_bus.changed_volatile_reads - changed, 1u);
    changed = g_interp_bus.changed_volatile_reads;
    tmach::mem(0x004212) = 0x00;
    interp_bus_read8(&g_cpu, 0x004212);
    EXPECT_EQ(g_interp_bus.changed_volatile_reads - changed, 1u);
    // The registers $4210 and $4218 are left out of the I/O test, while $1000 in a system bank
    // counts as I/O. The same offset in bank $7E does not.
    EXPECT_FALSE(interp_is_io_address(0x004210));
    EXPECT_FALSE(interp_is_io_address(0x004218));
    EXPECT_TRUE(interp_is_io_address(0x802140));
    EXPECT_TRUE(interp_is_io_address(0x001000));
    EXPECT_FALSE(interp_is_io_address(0x7E1000));
}

TEST_F(BridgeTest, WordAccessesInIoRangeUseOneBusCall)
{
    struct Case { uint32_t lo, hi; int rmw; bool handled; };
    // A word is taken as one access only if both bytes lie in $2000-$5FFF of a system bank, the
    // addresses are consecutive and it is no read-modify-write. The pairs at $1FFE and $5FFF test
    // the two edges from outside.
    const Case cases[] = {
        {0x002116, 0x002117, 0, true}, {0x805FFE, 0x805FFF, 0, true}, {0x001FFE, 0x001FFF, 0, false},
        {0x005FFF, 0x006000, 0, false}, {0x7E2000, 0x7E2001, 0, false}, {0xC02000, 0xC02001, 0, false},
        {0x002116, 0x002118, 0, false}, {0x002116, 0x002117, 1, false},
    };
    for (const Case &c : cases) {
        uint16_t v = 0;
        EXPECT_EQ(interp_bus_write16(&g_cpu, c.lo, c.hi, 0x1234, c.rmw) != 0, c.handled) << std::hex << c.lo;
        if (!c.rmw) {
            EXPECT_EQ(interp_bus_read16(&g_cpu, c.lo, c.hi, &v) != 0, c.handled) << std::hex << c.lo;
        }
        if (c.handled) {
            EXPECT_EQ(v, 0x1234);
        }
    }
    // through the interpreter: a 16-bit STA to $2116 is one word write
    tmach::put(0x008000, {0xC2, 0x20, 0xA9, 0x34, 0x12, 0x8D, 0x16, 0x21, 0x80, 0xFE});
    int before = tmach::counters().write16;
    // REP takes 22 clocks and LDA 24, which makes 46 and is still short of 60. The STA then passes
    // the deadline, so the slice ends right after the one word write.
    interp_set_deadline(g_cpu.master_clock + 60);
    interp_call_slice(&g_cpu, 0x008000);
    interp_set_deadline(0);
    EXPECT_EQ(tmach::counters().write16 - before, 1);
}

// ------------------------------------------------------------ snapshot

TEST_F(BridgeTest, SnapshotBlockRoundTrip)
{
    BridgeState a;
    // Eight different bytes make the byte order visible: the lowest, $88, must be at offset 8 and
    // the highest, $11, at offset 15.
    g_interp_bus.pending_apu_clocks = 0x1122334455667788ull;
    interp_bus_read8(&g_cpu, 0x004212);
    interp_bridge_save(&a);
    EXPECT_EQ(std::memcmp(a.bytes, "SRBI", 4), 0);
    EXPECT_EQ(a.bytes[8], 0x88);
    EXPECT_EQ(a.bytes[15], 0x11);
    // $4212 ^ $42 is $4250, and modulo 64 that is slot 16. Slots are 8 bytes long and start at 72,
    // so this one is at offset 200.
    uint32_t idx = (0x4212 ^ 0x42 ^ 0) % 64;
    EXPECT_EQ(a.bytes[72 + idx * 8 + 0], 0x12);
    EXPECT_EQ(a.bytes[72 + idx * 8 + 1], 0x42);
    EXPECT_EQ(a.bytes[72 + idx * 8 + 5], 1);

    BridgeState wrong = a;
    wrong.bytes[0] = 'X';
    // A value the block does not hold shows whether a restore took place. Both the wrong signature
    // and the null pointer must leave it at 5.
    g_interp_bus.pending_apu_clocks = 5;
    uint64_t records = interp_resume_total();
    interp_bridge_restore(&wrong);
    interp_bridge_restore(nullptr);
    EXPECT_EQ(g_interp_bus.pending_apu_clocks, 5u);
    EXPECT_EQ(interp_resume_total(), records);

    // a block with another resume address adds one rollback record
    BridgeState other = a;
    uint32_t old = interp_resume_pc();
    // Adding $10 makes sure the address differs from the current one, as an equal one would add no
    // record; the mask keeps it within 24 bits.
    uint32_t next = (old + 0x10) & 0xFFFFFF;
    other.bytes[56] = uint8_t(next);
    other.bytes[57] = uint8_t(next >> 8);
    other.bytes[58] = uint8_t(next >> 16);
    interp_bridge_restore(&other);
    EXPECT_EQ(interp_resume_total(), records + 1);
    // Records are numbered from 0, so the old total is the index of the new record.
    const InterpResumeRecord *rec = interp_resume_at(records);
    EXPECT_EQ(rec->reason, INTERP_REASON_ROLLBACK);
    EXPECT_EQ(rec->action, INTERP_ACTION_RESTORE);
    EXPECT_EQ(rec->previous, old);
    EXPECT_EQ(rec->next, next);
    EXPECT_EQ(interp_resume_pc(), next);
    EXPECT_EQ(g_interp_bus.pending_apu_clocks, 0x1122334455667788ull);
    BridgeState again;
    interp_bridge_save(&again);
    // Saving right after a restore must give back the same bytes, so no field of the block is lost
    // on the way.
    EXPECT_EQ(std::memcmp(again.bytes, other.bytes, sizeof other.bytes), 0);
    // The count is shared by the whole process, and a later test must not start with this huge
    // debt of sound clocks.
    g_interp_bus.pending_apu_clocks = 0;
}

// ------------------------------------------------------------ histories

TEST_F(BridgeTest, EdgeHistoryMergesRepeatsAndDumpCounts)
{
    // The two edges of a loop alternate, so merging has to look further back than the last record.
    // Ten notes leave two records with a count of 5 each.
    for (int k = 0; k < 5; k++) {
        interp_note_edge(0x118000, 0x118010, INTERP_EDGE_BRANCH, 0xD0, 0x1FF);
        interp_note_edge(0x118010, 0x118000, INTERP_EDGE_BRANCH, 0x80, 0x1FF);
    }
    const InterpEdgeRecord *e = interp_edge_at(interp_edge_total() - 1);
    EXPECT_EQ(e->count, 5u);
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    interp_dump_edges(2, f);
    interp_dump_resume(0, f);
    fclose(f);
    std::string out(buf, len);
    free(buf);
    EXPECT_NE(out.find("[interp_edges] last 2 control transfers (of "), std::string::npos);
    EXPECT_NE(out.find("branch   $118010 -> $118000 op=80 sp=01FF x5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[interp_resume] last "), std::string::npos);
}

// Runs last in this file: it fills the process-wide frame-name table.
TEST_F(BridgeTest, FrameNameTableFillsThenNamesTableFull)
{
    // Static, because the observer is a plain function pointer and cannot capture a local
    // variable.
    static std::string seen;
    struct Obs {
        static void step(uint32_t, uint8_t, uint8_t) { seen = g_recomp_stack.current_name; }
    };
    interp_set_step_observer(Obs::step);
    enter_routine(0x7FFF);
    uint16_t s = g_cpu.s;
    int full_at = -1;
    // Names are never more than 4,096, so 4,200 fresh addresses must fill the table. Earlier tests
    // have used some entries already, which is why the exact point is not fixed.
    for (int k = 0; k < 4200 && full_at < 0; k++) {
        uint32_t a = 0x400000 + uint32_t(k) * 4;
        tmach::mem(a) = 0x60;
        g_cpu.s = s;
        interp_call(&g_cpu, a, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
        if (seen == "interp@(table full)")
            full_at = k;
        else
            EXPECT_EQ(seen, "interp@$" + [&] { char b[8]; snprintf(b, sizeof b, "%06X", a); return std::string(b); }());
    }
    ASSERT_GE(full_at, 0);
    EXPECT_LE(full_at, 4096);
    g_cpu.s = s;
    // A full table still finds the names it holds, so an address from the beginning keeps its own
    // name.
    interp_call(&g_cpu, 0x400000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(seen, "interp@$400000");
}

} // namespace

namespace {

// Collects a dump in memory. The string is built only after fclose, which is when buf and len are
// final.
std::string dump_to_string(void (*fn)(int, FILE *), int n)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    fn(n, f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

// Returns the word that follows head, up to the next space: for the head "[interp_edges] last "
// and a line that goes on with "128 control", that is "128". A missing head gives an empty string,
// which matches no expected count.
std::string head_count(const std::string &s, const char *head)
{
    size_t at = s.find(head);
    if (at == std::string::npos)
        return "";
    at += strlen(head);
    return s.substr(at, s.find(' ', at) - at);
}

TEST(BridgeHistory, DumpCountsFollowTheirRules)
{
    // Each history gets more entries than a dump of 512 shows of it: 600 steps, 200 edges and 70
    // resumes. The counts of 512, 128 and 64 are therefore limits of the dump and not a lack of
    // entries.
    for (int k = 0; k < 600; k++)
        interp_note_step(0x008000u + uint32_t(k), 0x1FF, 0xEA);
    // Every edge here has its own address pair, so none merges into a counted repeat.
    for (int k = 0; k < 200; k++)
        interp_note_edge(0x300000u + uint32_t(k), 0x300001u + uint32_t(k), INTERP_EDGE_JUMP, 0x4C, 0x1FF);
    for (int k = 0; k < 70; k++)
        interp_note_resume(0x008000u + uint32_t(k), INTERP_REASON_EXTERNAL, 0x1FF);

    std::string s = dump_to_string(interp_dump_recent, 512);
    EXPECT_EQ(head_count(s, "[interp_recent] last "), "512");
    EXPECT_EQ(head_count(s, "[interp_edges] last "), "128");
    EXPECT_EQ(head_count(s, "[interp_resume] last "), "64");
    // A small request also limits the edges, to 3 here, below their own ceiling of 128.
    s = dump_to_string(interp_dump_recent, 3);
    EXPECT_EQ(head_count(s, "[interp_recent] last "), "3");
    EXPECT_EQ(head_count(s, "[interp_edges] last "), "3");
    // out of range: the smaller of the total and the ring
    uint64_t total = interp_step_total();
    // The step total counts the whole process, and the ring keeps 8,192 steps, so the expected
    // number depends on which tests ran before. Requests of 10,000 and of 0 both fall back to it.
    std::string want = std::to_string(total < 8192 ? total : 8192);
    EXPECT_EQ(head_count(dump_to_string(interp_dump_recent, 10000), "[interp_recent] last "), want);
    EXPECT_EQ(head_count(dump_to_string(interp_dump_recent, 0), "[interp_recent] last "), want);
    s = dump_to_string(interp_dump_resume, 2);
    // The last of the 70 notes had k = 69, which is $45, and its predecessor is $008044.
    EXPECT_NE(s.find("external        set            $008044 -> $008045 sp=01FF"), std::string::npos) << s;
    // unknown reason, action and kind print "?"
    interp_append_resume_record(1, 2, 0, 16, 4);
    s = dump_to_string(interp_dump_resume, 1);
    EXPECT_NE(s.find("  f0      ?               ?              $000001 -> $000002"), std::string::npos) << s;
    // Kind 9 has no name, so the dump must print a question mark in its place.
    interp_note_edge(0x5, 0x6, 9, 0, 0);
    s = dump_to_string(interp_dump_edges, 1);
    EXPECT_NE(s.find(" ?        $000005 -> $000006"), std::string::npos) << s;
    EXPECT_EQ(interp_recent_dump_hook, interp_dump_recent);
}

} // namespace
