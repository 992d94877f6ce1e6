// Frame pacer rules and the deadline wait, against a fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

extern "C" {
#include "host/pacer/frame_pacer.h"
}

namespace {

// The guest rate pacer_reset must fall back to when it is given zero, a negative, NaN or infinity;
// other tests pass it in as an ordinary valid rate.
constexpr double kGuest = 60.098811862;

// Time stands still here except inside sleep(), so a wait loop ends only if it keeps sleeping, and
// each run gives the same list of sleeps.
struct FakeClock {
    double t = 0.0;
    std::vector<uint32_t> sleeps;
    // The HostClock carries a bare pointer to this object as its context, so the FakeClock must
    // stay in place for as long as the HostClock is used.
    HostClock clock() { return HostClock{now, sleep, this}; }
    static double now(void *ctx) { return static_cast<FakeClock *>(ctx)->t; }
    static void sleep(void *ctx, uint32_t ms)
    {
        auto *c = static_cast<FakeClock *>(ctx);
        c->sleeps.push_back(ms);
        // A zero sleep still lets a little time pass.
        c->t += ms ? ms / 1000.0 : 0.0001;
    }
};

TEST(Pacer, ResetReplacesUnusableRates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double guest, present, want_guest, want_present;
    } cases[] = {
        {0.0, 0.0, kGuest, 60.0},   {-1.0, -5.0, kGuest, 60.0}, {nan, nan, kGuest, 60.0},
        {inf, inf, kGuest, 60.0},   {50.0, 120.0, 50.0, 120.0},
    };
    for (const Case &c : cases) {
        FramePacer p;
        // Nonzero counters beforehand, so the zero checks below prove that the reset clears them.
        p.guest_frames = 9;
        p.presentations = 9;
        p.skipped_periods = 9;
        pacer_reset(&p, 5.0, c.guest, c.present);
        EXPECT_DOUBLE_EQ(p.guest_rate, c.want_guest);
        EXPECT_DOUBLE_EQ(p.present_rate, c.want_present);
        // Both deadlines start at the reset time itself, not one period later, so a frame and a
        // presentation are due at once.
        EXPECT_DOUBLE_EQ(p.next_deadline, 5.0);
        EXPECT_DOUBLE_EQ(p.next_present, 5.0);
        EXPECT_EQ(p.guest_frames, 0u);
        EXPECT_EQ(p.presentations, 0u);
        EXPECT_EQ(p.skipped_periods, 0u);
    }
}

TEST(Pacer, DueAndNextPresent)
{
    FramePacer p;
    pacer_reset(&p, 1.0, kGuest, 120.0);
    // The limit is inclusive: a frame is due at exactly its deadline.
    EXPECT_TRUE(pacer_frame_due(&p, 1.0));
    EXPECT_FALSE(pacer_frame_due(&p, 0.999));
    p.next_deadline = 2.0;
    p.next_present = 1.5;
    EXPECT_DOUBLE_EQ(pacer_next_present(&p), 1.5);
    p.next_present = 2.5;
    EXPECT_DOUBLE_EQ(pacer_next_present(&p), 2.0);
    // A NaN presentation time must not spread: the guest deadline is returned alone, and no
    // presentation ever counts as due.
    p.next_present = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(pacer_next_present(&p), 2.0);
    EXPECT_FALSE(pacer_present_due(&p, 10.0));
}

TEST(Pacer, BlendFactorRisesTowardsTheDeadline)
{
    FramePacer p;
    pacer_reset(&p, 0.0, 60.0, 120.0);
    // Alpha is one minus the time left in guest periods: a quarter of 1/60 s before the deadline
    // gives 0.75. The 120 Hz present rate has no part in it.
    p.next_deadline = 1.0;
    struct Case {
        double now, alpha;
    } cases[] = {
        {0.0, 0.0},            // a whole frame or more away
        {1.0 - 1.0 / 60.0, 0.0},
        {1.0 - 0.5 / 60.0, 0.5},
        {1.0 - 0.25 / 60.0, 0.75},
        {1.0, 1.0},
        {2.0, 1.0},             // late: clamped
    };
    for (const Case &c : cases)
        EXPECT_NEAR(pacer_alpha(&p, c.now), c.alpha, 1e-9) << c.now;
    p.next_deadline = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(pacer_alpha(&p, 0.0), 1.0);
}

TEST(Pacer, AdvanceCountsSkippedPeriods)
{
    FramePacer p;
    pacer_reset(&p, 0.0, kGuest, 100.0); // period 10 ms
    // The steps share one pacer, so their order matters and skipped is a running total. In the
    // last, the deadline is 20 ms and now is 55 ms: three skipped periods plus the usual one give
    // 60 ms, still on the 10 ms grid.
    struct Step {
        double now;
        double next;
        uint64_t skipped;
    } steps[] = {
        {0.0, 0.010, 0},     // on time
        {0.004, 0.020, 0},   // early: nothing skipped
        {0.055, 0.060, 3},   // 35 ms late: three whole periods skipped
    };
    uint64_t presentations = 0;
    for (const Step &s : steps) {
        EXPECT_NEAR(pacer_advance(&p, s.now), s.next, 1e-12);
        EXPECT_EQ(p.skipped_periods, s.skipped);
        // Skipped periods do not count as presentations: each call adds exactly one.
        EXPECT_EQ(p.presentations, ++presentations);
    }
}

TEST(Pacer, StallDropsTheBacklogUnlessCatchingUp)
{
    // A 2 s stall with catch-up off yields one frame, then normal pacing.
    FramePacer p;
    pacer_reset(&p, 0.0, 60.0, 60.0);
    // The new deadline is measured from now, not from the old deadline of 0, which would leave
    // about 120 frames due.
    double deadline = pacer_next_deadline(&p, 2.0, 0, 1.0);
    EXPECT_NEAR(deadline, 2.0 + 1.0 / 60.0, 1e-12);
    EXPECT_FALSE(pacer_frame_due(&p, 2.0));

    // With catch-up on the deadline only moves by one period per frame, so
    // frames stay due until it has passed the present again.
    pacer_reset(&p, 0.0, 60.0, 60.0);
    int frames = 0;
    // The cap of 1000 ends the loop if the deadline ever stops moving.
    while (pacer_frame_due(&p, 2.0) && frames < 1000) {
        pacer_next_deadline(&p, 2.0, 1, 1.0);
        frames++;
    }
    // Frames fall due at 0/60, 1/60 and so on up to 120/60, both ends included.
    EXPECT_EQ(frames, 121);
    EXPECT_EQ(p.guest_frames, 121u);
}

TEST(Pacer, LongFramesMoveTheDeadlineByTheirPeriods)
{
    FramePacer p;
    pacer_reset(&p, 0.0, 60.0, 60.0);
    EXPECT_NEAR(pacer_next_deadline(&p, 0.0, 0, 1.5), 1.5 / 60.0, 1e-12);
    // Time has not moved, so this period is added to the earlier deadline: 1.5 + 1.0 = 2.5
    // periods.
    EXPECT_NEAR(pacer_next_deadline(&p, 0.0, 0, 1.0), 2.5 / 60.0, 1e-12);
}

TEST(Pacer, WaitSleepsShortOfTheTarget)
{
    FakeClock c;
    HostClock hc = c.clock();
    double end = pacer_wait_until(&hc, 0.0102);
    EXPECT_GE(end, 0.0102);
    ASSERT_FALSE(c.sleeps.empty());
    EXPECT_EQ(c.sleeps.front(), 9u);   // 10.2 ms - 0.5, truncated
    // The last stretch below 1.5 ms is spun with zero sleeps.
    EXPECT_EQ(c.sleeps.back(), 0u);
    // After the 9 ms sleep 1.2 ms remain, so no later sleep may be long enough to overshoot.
    for (size_t i = 1; i < c.sleeps.size(); i++)
        EXPECT_LE(c.sleeps[i], 1u);

    // A target already in the past returns without even a zero sleep.
    FakeClock late;
    late.t = 5.0;
    HostClock lc = late.clock();
    pacer_wait_until(&lc, 4.0);
    EXPECT_TRUE(late.sleeps.empty());
}

} // namespace
