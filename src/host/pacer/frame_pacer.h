/* Frame pacer: when the next guest frame is due and, for titles that present at
 * a rate of their own, when to present in between and with which blend factor.
 * Times are seconds of the host's high-resolution clock. */
#ifndef ORVANE_HOST_FRAME_PACER_H
#define ORVANE_HOST_FRAME_PACER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PACER_DEFAULT_GUEST_HZ 60.098811862
#define PACER_DEFAULT_PRESENT_HZ 60.0

typedef struct FramePacer {
    double next_deadline;       /* when the next guest frame is due */
    double next_present;        /* when the next in-between presentation is due */
    double guest_rate;          /* Hz */
    double present_rate;        /* Hz */
    uint64_t guest_frames;      /* guest frames advanced */
    uint64_t presentations;     /* presentations advanced */
    uint64_t skipped_periods;   /* presentation periods skipped */
} FramePacer;

void pacer_reset(FramePacer *p, double now, double guest_rate, double present_rate);
int pacer_frame_due(const FramePacer *p, double now);
int pacer_present_due(const FramePacer *p, double now);
double pacer_next_present(const FramePacer *p);
double pacer_alpha(const FramePacer *p, double now);
double pacer_advance(FramePacer *p, double now);
double pacer_next_deadline(FramePacer *p, double now, int catch_up, double guest_periods);

/* The clock and the sleep the pacing waits use; injected so that the timing
 * logic runs against a fake clock in tests. */
typedef struct HostClock {
    double (*now)(void *ctx);
    void (*sleep_ms)(void *ctx, uint32_t ms);
    void *ctx;
} HostClock;

/* The process's high-resolution clock and sleep. */
const HostClock *host_clock_system(void);

/* Waits until target: sleeps (remaining ms - 0.5, truncated) while more than
 * 1.5 ms remain, else sleeps 0 ms, reading the clock after each sleep.
 * Returns the last clock reading. */
double pacer_wait_until(const HostClock *clock, double target);

#ifdef __cplusplus
}
#endif
#endif
