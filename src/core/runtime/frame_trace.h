/* Per-frame diagnostic traces of the frame runner (file switches). */
#ifndef ORVANE_CORE_RUNTIME_FRAME_TRACE_H
#define ORVANE_CORE_RUNTIME_FRAME_TRACE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One byte-array trace: JSON lines for bytes that changed since last frame. */
typedef struct FrameByteTrace {
    const char *env_name;
    uint32_t size;
    int8_t state;      /* -1 unread, 0 off, 1 on */
    FILE *file;
    uint32_t counter;
    uint8_t *shadow;
} FrameByteTrace;

/* Runs one frame of the trace over bytes (nothing when bytes is null). */
void frame_trace_bytes(FrameByteTrace *t, const uint8_t *bytes);
/* Writes the trace lines for one frame to f; first marks the first frame. */
void frame_trace_write_lines(FILE *f, uint32_t counter, const uint8_t *bytes, uint8_t *shadow,
                             uint32_t size, int first);

/* The traces of the frame runner, in their order. */
void frame_traces_run(void);
/* Closes every trace file (tests and shut-down). */
void frame_traces_close(void);

#ifdef __cplusplus
}
#endif
#endif
