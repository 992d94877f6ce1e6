/*
 * Keeps two schedules, one for guest frames and one for the presentations between them, as
 * absolute deadlines that advance by whole periods, so small delays do not add up. A caller asks
 * what is due, moves the matching deadline with pacer_next_deadline or pacer_advance, and sleeps
 * towards a target with pacer_wait_until. Unusable rates and NaN times fall back to defaults
 * instead of stalling the schedule.
 */
#include "host/pacer/frame_pacer.h"

#include <math.h>

#include <SDL3/SDL_timer.h>

static int usable_rate(double hz)
{
    return isfinite(hz) && hz > 0.0;
}

void pacer_reset(FramePacer *p, double now, double guest_rate, double present_rate)
{
    p->guest_rate = usable_rate(guest_rate) ? guest_rate : PACER_DEFAULT_GUEST_HZ;
    p->present_rate = usable_rate(present_rate) ? present_rate : PACER_DEFAULT_PRESENT_HZ;
    /* Both deadlines start at now, so the first frame and the first presentation are due
       immediately. */
    p->next_deadline = now;
    p->next_present = now;
    p->guest_frames = 0;
    p->presentations = 0;
    p->skipped_periods = 0;
}

int pacer_frame_due(const FramePacer *p, double now)
{
    return now >= p->next_deadline;
}

int pacer_present_due(const FramePacer *p, double now)
{
    return now >= p->next_present;
}

double pacer_next_present(const FramePacer *p)
{
    double present = isnan(p->next_present) ? p->next_deadline : p->next_present;
    return present < p->next_deadline ? present : p->next_deadline;
}

double pacer_alpha(const FramePacer *p, double now)
{
    /* The share of the guest period already passed: at 50 Hz with 5 ms left, 1 - 0.005 * 50 =
       0.75. */
    double a = 1.0 - (p->next_deadline - now) * p->guest_rate;
    if (isnan(a))
        return 1.0;
    if (a < 0.0)
        return 0.0;
    if (a > 1.0)
        return 1.0;
    return a;
}

double pacer_advance(FramePacer *p, double now)
{
    double rate = usable_rate(p->present_rate) ? p->present_rate : PACER_DEFAULT_PRESENT_HZ;
    double period = 1.0 / rate;
    double elapsed = now - p->next_present;
    if (isnan(elapsed) || elapsed < 0.0)
        elapsed = 0.0;
    /* Whole periods missed. At 50 Hz and 50 ms late, k is 2: two periods count as skipped and the
       deadline moves 60 ms, landing 10 ms ahead and still on the original grid. */
    double k = floor(elapsed / period);
    /* A huge gap (a clock jump) must not overflow the counter. */
    uint64_t skipped = k < 1e15 ? (uint64_t)k : (uint64_t)1e15;
    p->skipped_periods += skipped;
    p->presentations += 1;
    if (isnan(p->next_present))
        p->next_present = now;
    p->next_present += (k + 1.0) * period;
    return p->next_present;
}

double pacer_next_deadline(FramePacer *p, double now, int catch_up, double guest_periods)
{
    double rate = usable_rate(p->guest_rate) ? p->guest_rate : PACER_DEFAULT_GUEST_HZ;
    if (!isfinite(guest_periods) || guest_periods <= 0.0)
        guest_periods = 1.0;
    p->next_deadline += guest_periods / rate;
    /* Without catch_up a missed deadline is dropped and timing restarts one period from now. With
       it the deadline stays in the past, so the following frames are due at once until the lag is
       gone. */
    if (!catch_up && now > p->next_deadline)
        p->next_deadline = now + 1.0 / rate;
    p->guest_frames += 1;
    return p->next_deadline;
}

static double system_now(void *ctx)
{
    (void)ctx;
    return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency();
}

static void system_sleep(void *ctx, uint32_t ms)
{
    (void)ctx;
    if (ms == 0)
        SDL_DelayNS(0);
    else
        SDL_Delay(ms);
}

const HostClock *host_clock_system(void)
{
    static const HostClock clock = {system_now, system_sleep, 0};
    return &clock;
}

double pacer_wait_until(const HostClock *clock, double target)
{
    double now = clock->now(clock->ctx);
    while (now < target) {
        double remaining_ms = (target - now) * 1000.0;
        /* Above 1.5 ms the truncated sleep is at least 1 ms; the remainder is polled with
           zero-length sleeps to avoid overshooting. */
        if (remaining_ms > 1.5)
            clock->sleep_ms(clock->ctx, (uint32_t)(remaining_ms - 0.5));
        else
            clock->sleep_ms(clock->ctx, 0);
        now = clock->now(clock->ctx);
    }
    return now;
}
