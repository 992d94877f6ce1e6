/* Host profile: nine stage accumulators and, with FRAME_TIMING, one timing row
 * per presentation written at exit. */
#ifndef ORVANE_HOST_PROFILE_H
#define ORVANE_HOST_PROFILE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PROFILE_GUEST,
    PROFILE_RASTER_CAPTURE,
    PROFILE_SURFACE_ACQUIRE,
    PROFILE_COMPOSE,
    PROFILE_UPLOAD_PRESENT,
    PROFILE_STATE_TRACE,
    PROFILE_GAME_HOOK,
    PROFILE_EVENT_PUMP,
    PROFILE_DEADLINE_WAIT,
    PROFILE_STAGE_COUNT
};

#define FRAME_TIMING_MAX_ROWS 36000

typedef struct HostProfileStage {
    double total;
    double longest;
    uint32_t count;
    uint32_t longest_frame;
} HostProfileStage;

typedef struct FrameTimingRecord {
    uint32_t frame;
    double present_time;
    double guest_periods;
    double stage[PROFILE_STAGE_COUNT];
} FrameTimingRecord;

typedef struct HostProfile {
    int enabled;                 /* HOST_PROFILE or FRAME_TIMING */
    int active;                  /* the window has started */
    uint32_t start_frame;        /* HOST_PROFILE_START_FRAME */
    double window_start;         /* clock time the window started */
    uint32_t current_frame;      /* simulated frames + 1 */
    double guest_periods;        /* guest periods of the last frame */
    HostProfileStage stages[PROFILE_STAGE_COUNT];
    FrameTimingRecord *rows;     /* FRAME_TIMING rows, or none */
    uint32_t row_count;
    double row_totals[PROFILE_STAGE_COUNT]; /* totals at the previous row */
} HostProfile;

extern const char *const host_profile_stage_names[PROFILE_STAGE_COUNT];

HostProfile *host_profile(void);
/* Clears everything and frees the rows. */
void host_profile_clear(void);
/* Allocates the timing rows. Returns 0 on allocation failure. */
int host_profile_alloc_rows(void);
/* Adds a measured stage duration while the profile window is active. */
void host_profile_add(int stage, double seconds);
/* Appends a timing row for a simulated frame presented at clock time now
 * (fewer than 36,000 rows). */
void host_profile_timing_row(uint32_t frame, double now);
/* Writes the frame-timing file. Returns 1 on success. */
int host_profile_write_timing(const char *path);
void host_profile_write_timing_stream(FILE *f);

#ifdef __cplusplus
}
#endif
#endif
