// Port-write queue, running to guest time, bounded synchronisation and the
// guest-clock target.
#include <gtest/gtest.h>

#include "apu_fixture.h"

extern "C" {
#include "core/lock/emulation_lock.h"
#include "core/runtime/game_info.h"
}

namespace {

// wait: cmp $f4,#$42 ; bne wait ; stop
const std::vector<uint8_t> kWaitFor42 = {0x78, 0x42, 0xF4, 0xD0, 0xFB, 0xFF};

TEST(ApuQueue, WriteIsSeenAtItsDueTimeAndWithinOneInstruction)
{
    ApuFixture f;
    f.load(0x0400, kWaitFor42);
    ASSERT_TRUE(apu_queue_port_write(f.apu, 1, 0x00, 0)); // sets the time bases at clock 0
    apu_run_cycles(f.apu, 100);
    ASSERT_TRUE(apu_queue_port_write(f.apu, 0, 0x42, 1000));
    EXPECT_EQ(f.apu->sync.queue[1].due, 1000u);
    uint64_t seen = 0, halted = 0;
    while (f.apu->sync.clock < 2000 && !halted) {
        apu_cycle(f.apu);
        if (!seen && f.apu->in_ports[0] == 0x42)
            seen = f.apu->sync.clock - 1; // applied at the start of that clock
        if (f.spc()->halted)
            halted = f.apu->sync.clock;
    }
    EXPECT_EQ(seen, 1000u);
    ASSERT_NE(halted, 0u);
    // one compare-and-branch loop is 5 + 4 clocks: the SPC notices it in the
    // first compare that starts after the due time
    EXPECT_LE(halted, 1000u + 9 + 5 + 3);
}

TEST(ApuQueue, BatchedRunStopsExactlyAtTheDueTime)
{
    ApuFixture f;
    f.load(0x0400, kWaitFor42);
    ASSERT_TRUE(apu_queue_port_write(f.apu, 1, 0x00, 0));
    ASSERT_TRUE(apu_queue_port_write(f.apu, 0, 0x42, 777));
    apu_run_cycles(f.apu, 777);
    EXPECT_NE(f.apu->in_ports[0], 0x42);
    apu_run_cycles(f.apu, 1);
    EXPECT_EQ(f.apu->in_ports[0], 0x42);
}

TEST(ApuQueue, EarlyWriteIsDueAtOnceAndRebases)
{
    ApuFixture f;
    ASSERT_TRUE(apu_queue_port_write(f.apu, 0, 1, 5000));
    apu_run_cycles(f.apu, 3000);
    // guest time went backwards (a new frame base): re-based at the clock
    ASSERT_TRUE(apu_queue_port_write(f.apu, 1, 2, 100));
    EXPECT_EQ(f.apu->sync.queue[1].due, 3000u);
    EXPECT_EQ(f.apu->sync.base_guest, 100u);
    EXPECT_EQ(f.apu->sync.base_clock, 3000u);
    ASSERT_TRUE(apu_queue_port_write(f.apu, 2, 3, 150));
    EXPECT_EQ(f.apu->sync.queue[2].due, 3050u);
    // a later write mapped below the last due time keeps queue order
    f.apu->sync.base_clock = 0;
    ASSERT_TRUE(apu_queue_port_write(f.apu, 3, 4, 160));
    EXPECT_GE(f.apu->sync.queue[3].due, 3050u);
}

TEST(ApuQueue, FullQueueRefusesThenAcceptsAfterStepping)
{
    ApuFixture f;
    for (uint32_t k = 0; k < APU_QUEUE_SIZE; k++)
        ASSERT_TRUE(apu_queue_port_write(f.apu, (uint8_t)k, (uint8_t)k, 10 + k));
    EXPECT_FALSE(apu_queue_port_write(f.apu, 0, 0xEE, 5000));
    int steps = 0;
    while (!apu_queue_port_write(f.apu, 0, 0xEE, 5000)) {
        apu_cycle(f.apu);
        ASSERT_LT(++steps, 100);
    }
    EXPECT_EQ(steps, 1); // the first write set the bases: due at clock 0
    EXPECT_EQ(apu_queue_count(f.apu), APU_QUEUE_SIZE);
}

TEST(ApuRunTo, ReachesTheMappedClockAndReportsTimeOuts)
{
    ApuFixture f;
    EXPECT_TRUE(apu_run_to(f.apu, 123456, 10)); // no bases yet
    EXPECT_EQ(f.apu->sync.clock, 0u);
    ASSERT_TRUE(apu_queue_port_write(f.apu, 0, 1, 1000));
    EXPECT_FALSE(apu_run_to(f.apu, 50000, 20000));
    EXPECT_EQ(f.apu->sync.clock, 20000u);
    EXPECT_TRUE(apu_run_to(f.apu, 50000, 100000));
    EXPECT_EQ(f.apu->sync.clock, 49000u);
    EXPECT_TRUE(apu_run_to(f.apu, 10, 100)); // before the base
}

int g_releases;
void count_release() { g_releases++; }

TEST(ApuSync, BoundedSyncReleasesTheLockBetweenSlices)
{
    ApuFixture f;
    ASSERT_TRUE(apu_queue_port_write(f.apu, 0, 1, 0));
    g_releases = 0;
    emulation_lock_set_release_hook(count_release);
    emulation_lock();
    emulation_lock_thread()->run_throttle = 1;
    EXPECT_TRUE(apu_sync_module_to(f.apu, 100000));
    EXPECT_EQ(emulation_lock_thread()->depth, 1);
    emulation_lock_thread()->run_throttle = 0;
    emulation_unlock();
    emulation_lock_set_release_hook(nullptr);
    EXPECT_EQ(f.apu->sync.clock, 100000u);
    EXPECT_EQ(g_releases, 5); // 100,000 clocks = 6 slices of at most 17,088
}

TEST(ApuSync, SyncGivesUpAfterTheClockLimit)
{
    ApuFixture f;
    ASSERT_TRUE(apu_queue_port_write(f.apu, 0, 1, 0));
    EXPECT_FALSE(apu_sync_module_to(f.apu, 5000000));
    EXPECT_EQ(f.apu->sync.clock, APU_SYNC_LIMIT);
    EXPECT_TRUE(apu_sync_module_to(nullptr, 5));
}

TEST(ApuSync, GuestClockTargetInBothForms)
{
    snes_frame = 3;
    frame_start_clock = 1000;
    continuous_apu = 0;
    // frame form reads the CPU master clock (0 here): clamps to the frame start
    EXPECT_EQ(apu_guest_clock_target(), 3u * 17088u);
    continuous_apu = 1;
    continuous_start_clock = 0;
    frame_start_apu = 777;
    EXPECT_EQ(apu_guest_clock_target(), 777u);
    EXPECT_TRUE(apu_continuous_clock());
    continuous_apu = 0;
    snes_frame = 0;
    frame_start_clock = 0;
    frame_start_apu = 0;
    guest_sync_active = 1;
    EXPECT_TRUE(apu_guest_sync_active());
    guest_sync_active = 0;
}

TEST(ApuSync, PortReadHooksPassThroughWithoutHooks)
{
    EXPECT_EQ(apu_apply_port_read_hooks(0x2140, 0x5A), 0x5A);
}

} // namespace

namespace {

uint32_t g_now_ms;
uint32_t fake_clock() { return g_now_ms; }

struct PacingTest : ::testing::Test {
    void SetUp() override
    {
        unsetenv("ORVANE_APU_TOUCH_CYCLES");
        g_now_ms = 1000;
        apu_pacing_set_clock(fake_clock);
    }
    void TearDown() override
    {
        unsetenv("ORVANE_APU_TOUCH_CYCLES");
        apu_pacing_set_clock(nullptr);
    }
};

TEST_F(PacingTest, PortTouchesCountAsCpuCycles)
{
    ApuFixture f;
    // ten accesses of 256 each: 2,560 CPU cycles at 3.5 per sound clock
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 2560, 500), 2560.0 * 2 / 7);
    EXPECT_EQ(apu_pacing_point(), 500u);
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 2560, 600), 0.0); // no growth, no time passed
    setenv("ORVANE_APU_TOUCH_CYCLES", "512", 1);
    apu_pacing_set_clock(fake_clock);
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 256, 0), 512.0 * 2 / 7);
    setenv("ORVANE_APU_TOUCH_CYCLES", "-3", 1);
    apu_pacing_set_clock(fake_clock);
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 256, 0), 256.0 * 2 / 7);
}

TEST_F(PacingTest, WallClockFallbackIsCappedAndStopsWhileTheDeviceDrains)
{
    ApuFixture f;
    apu_pacing_estimate(f.apu, 0, 0); // first tick only remembers the time
    g_now_ms += 10;
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 0, 0), 10.0 * 1024);
    g_now_ms += 5000;
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 0, 0), 32768.0);
    // the ring's read index moves: the device consumes, no fallback
    f.dsp()->ring_write = 100;
    dsp_ring_consume(f.dsp(), 50);
    g_now_ms += 20;
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 0, 0), 0.0);
    g_now_ms += 249;
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 0, 0), 0.0);
    g_now_ms += 1; // 250 ms without movement
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 0, 0), 1024.0);
}

TEST_F(PacingTest, ConsoleResetRestartsTheTouchCount)
{
    ApuFixture f;
    apu_pacing_estimate(f.apu, 100000, 0);
    apu_reset_pacing(4242);
    EXPECT_EQ(apu_pacing_point(), 4242u);
    EXPECT_DOUBLE_EQ(apu_pacing_estimate(f.apu, 256, 0), 256.0 * 2 / 7);
}

} // namespace
