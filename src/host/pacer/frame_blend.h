/* Frame blending: each new guest frame shown as the per-byte average of itself
 * and the previous one. Pixels are 32-bit 0x00RRGGBB words. */
#ifndef ORVANE_HOST_FRAME_BLEND_H
#define ORVANE_HOST_FRAME_BLEND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FrameBlendState {
    uint32_t *previous;     /* previous frame, unblended, width x height words */
    int64_t capacity;       /* pixels the buffer holds */
    int width;
    int height;
    int previous_valid;
    uint32_t *older;        /* the frame before the previous one, for repeats */
    int older_valid;
} FrameBlendState;

FrameBlendState *video_frame_blend_create(void);
void video_frame_blend_destroy(FrameBlendState *s);
void video_frame_blend_reset(FrameBlendState *s);
/* A new guest frame: blends it in place with the stored one and stores the
 * unblended frame. Returns 1 when the pixels were blended. */
int video_frame_blend_apply(FrameBlendState *s, uint32_t *pixels, int width, int height, int pitch);
/* The same guest frame presented again: shows the same average as when it
 * was first blended; the stored frames stay as they are. */
int video_frame_blend_repeat(FrameBlendState *s, uint32_t *pixels, int width, int height, int pitch);

/* Per-byte average of two pixels, rounded down. */
static inline uint32_t frame_blend_average(uint32_t a, uint32_t b)
{
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

/* The process's blending state (none until blending was enabled once). */
FrameBlendState *video_frame_blend_state(void);
/* Follows [Graphics] FrameBlend: creates the state when on, and forgets the
 * previous frame and the last blended frame number. */
void video_frame_blend_enable(void);
/* Frees the process's blending state (shut-down). */
void video_frame_blend_shutdown(void);

#ifdef __cplusplus
}
#endif
#endif
