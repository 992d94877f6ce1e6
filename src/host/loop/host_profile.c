/*
 * Accumulates stage durations in one static HostProfile, which callers reach and switch on through
 * host_profile. During a frame, durations are added to the stage totals; host_profile_timing_row
 * then stores how much each total grew since the previous row. The writers turn the stored rows
 * into CSV text.
 */
#include "host/loop/host_profile.h"

#include <stdlib.h>
#include <string.h>

const char *const host_profile_stage_names[PROFILE_STAGE_COUNT] = {
    "guest", "raster-capture", "surface-acquire", "compose", "upload-present",
    "state-trace", "game-hook", "event-pump", "deadline-wait",
};

static HostProfile g_profile;

HostProfile *host_profile(void)
{
    return &g_profile;
}

void host_profile_clear(void)
{
    free(g_profile.rows);
    memset(&g_profile, 0, sizeof g_profile);
    /* Zero bytes are not the right start for these two: the window starts at frame 1 and a frame
       lasts one guest period. */
    g_profile.start_frame = 1;
    g_profile.guest_periods = 1.0;
}

int host_profile_alloc_rows(void)
{
    /* A second call keeps the existing block and only empties it, so old rows are overwritten from
       index 0. */
    if (!g_profile.rows)
        g_profile.rows = (FrameTimingRecord *)calloc(FRAME_TIMING_MAX_ROWS, sizeof(FrameTimingRecord));
    g_profile.row_count = 0;
    return g_profile.rows != 0;
}

void host_profile_add(int stage, double seconds)
{
    if (!g_profile.active || stage < 0 || stage >= PROFILE_STAGE_COUNT)
        return;
    /* A negative duration adds no time but still counts as a measurement. */
    if (seconds < 0.0)
        seconds = 0.0;
    HostProfileStage *s = &g_profile.stages[stage];
    s->total += seconds;
    s->count += 1;
    if (seconds > s->longest) {
        s->longest = seconds;
        s->longest_frame = g_profile.current_frame;
    }
}

void host_profile_timing_row(uint32_t frame, double now)
{
    if (!g_profile.rows || g_profile.row_count >= FRAME_TIMING_MAX_ROWS)
        return;
    FrameTimingRecord *r = &g_profile.rows[g_profile.row_count++];
    r->frame = frame;
    r->present_time = now;
    r->guest_periods = g_profile.guest_periods;
    for (int i = 0; i < PROFILE_STAGE_COUNT; i++) {
        /* A total of 0.050 s with 0.034 s at the previous row gives 0.016 s, written later as
           16.000000 ms. */
        r->stage[i] = g_profile.stages[i].total - g_profile.row_totals[i];
        g_profile.row_totals[i] = g_profile.stages[i].total;
    }
}

void host_profile_write_timing_stream(FILE *f)
{
    fputs("frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,present_ms,"
          "trace_ms,hook_ms,events_ms,wait_ms\n",
          f);
    for (uint32_t i = 0; i < g_profile.row_count; i++) {
        const FrameTimingRecord *r = &g_profile.rows[i];
        fprintf(f, "%u,%.9f,%.6f", r->frame, r->present_time - g_profile.window_start, r->guest_periods);
        for (int s = 0; s < PROFILE_STAGE_COUNT; s++)
            fprintf(f, ",%.6f", r->stage[s] * 1000.0);
        fputc('\n', f);
    }
}

int host_profile_write_timing(const char *path)
{
    FILE *f = fopen(path, "w");
    if (!f)
        return 0;
    host_profile_write_timing_stream(f);
    int ok = ferror(f) == 0;
    /* Buffered text may fail to reach the disk only here, so a clean ferror is not enough for
       success. */
    if (fclose(f) != 0)
        ok = 0;
    return ok;
}
