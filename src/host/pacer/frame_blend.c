/*
 * Averages each new guest frame with the one before it, in the caller's own pixels, and keeps
 * unblended copies of the last two frames so a repeated presentation can rebuild the same picture.
 * A new frame goes through video_frame_blend_apply, which rotates the two buffers;
 * video_frame_blend_repeat blends against the older one. The valid flags, not the pointers, say
 * whether a buffer holds a usable frame, so a reset or a size change forgets the history without
 * freeing memory. g_blend keeps the process's state from the first enable until shutdown.
 */
#include "host/pacer/frame_blend.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/video/video_output.h"
#include "host/config/config.h"
#include "host/crash/host_log.h"

FrameBlendState *video_frame_blend_create(void)
{
    return (FrameBlendState *)calloc(1, sizeof(FrameBlendState));
}

void video_frame_blend_destroy(FrameBlendState *s)
{
    if (!s)
        return;
    free(s->previous);
    free(s->older);
    free(s);
}

void video_frame_blend_reset(FrameBlendState *s)
{
    if (s) {
        s->previous_valid = 0;
        s->older_valid = 0;
    }
}

static int blend_args_ok(const FrameBlendState *s, const uint32_t *pixels, int width, int height, int pitch)
{
    /* The product is taken in 64 bits because width * 4 could overflow an int. */
    return s && pixels && width > 0 && height > 0 && (int64_t)pitch >= (int64_t)width * 4;
}

static void blend_row(uint32_t *row, const uint32_t *old, int width)
{
    for (int x = 0; x < width; x++)
        row[x] = frame_blend_average(old[x], row[x]);
}

/* Makes the buffer fit width x height; a change forgets the previous frame.
 * Returns 0 when the buffer cannot grow. */
static int blend_fit(FrameBlendState *s, int width, int height)
{
    int64_t need = (int64_t)width * height;
    if (s->previous && s->width == width && s->height == height)
        return 1;
    /* A smaller picture reuses the buffers, so capacity may exceed width x height. */
    if (!s->previous || !s->older || s->capacity < need) {
        uint32_t *grown = (uint32_t *)realloc(s->previous, (size_t)need * sizeof(uint32_t));
        if (!grown)
            return 0;
        /* Stored at once, since realloc has already released the old block. The capacity rises
           only after both buffers have grown, so a failure in between never overstates either. */
        s->previous = grown;
        grown = (uint32_t *)realloc(s->older, (size_t)need * sizeof(uint32_t));
        if (!grown)
            return 0;
        s->older = grown;
        s->capacity = need;
    }
    s->width = width;
    s->height = height;
    s->previous_valid = 0;
    s->older_valid = 0;
    return 1;
}

int video_frame_blend_apply(FrameBlendState *s, uint32_t *pixels, int width, int height, int pitch)
{
    if (!blend_args_ok(s, pixels, width, height, pitch))
        return 0;
    if (!blend_fit(s, width, height))
        return 0;
    int blended = s->previous_valid;
    if (blended) {
        /* The stored frame becomes the older one; the new frame is stored. */
        uint32_t *t = s->older;
        /* With frames A, B, C: when C arrives, B moves to older and A's buffer is overwritten with
           C. The first frame skips the swap and is shown as it came. */
        s->older = s->previous;
        s->previous = t;
    }
    for (int y = 0; y < height; y++) {
        uint32_t *row = (uint32_t *)((uint8_t *)pixels + (size_t)y * (size_t)pitch);
        uint32_t *store = s->previous + (size_t)y * (size_t)width;
        /* Copied before blend_row overwrites the row; otherwise averages would feed into later
           averages. */
        memcpy(store, row, (size_t)width * 4);
        if (blended)
            blend_row(row, s->older + (size_t)y * (size_t)width, width);
    }
    s->older_valid = blended;
    s->previous_valid = 1;
    return blended;
}

int video_frame_blend_repeat(FrameBlendState *s, uint32_t *pixels, int width, int height, int pitch)
{
    if (!blend_args_ok(s, pixels, width, height, pitch))
        return 0;
    /* After a size change nothing stored matches, so the pixels stay untouched and the next new
       frame starts the history. */
    if (!s->previous || !s->older || s->width != width || s->height != height) {
        blend_fit(s, width, height);
        return 0;
    }
    /* A repeat of the very first frame stays unblended, just as it was first shown. */
    if (!s->previous_valid || !s->older_valid)
        return 0;
    for (int y = 0; y < height; y++) {
        uint32_t *row = (uint32_t *)((uint8_t *)pixels + (size_t)y * (size_t)pitch);
        blend_row(row, s->older + (size_t)y * (size_t)width, width);
    }
    return 1;
}

static FrameBlendState *g_blend;

FrameBlendState *video_frame_blend_state(void)
{
    return g_blend;
}

void video_frame_blend_enable(void)
{
    if (g_config.frame_blend) {
        if (!g_blend)
            g_blend = video_frame_blend_create();
        if (!g_blend) {
            fprintf(stderr, "[video] frame blending unavailable (out of memory)\n");
            g_config.frame_blend = false;
            return;
        }
        video_frame_blend_reset(g_blend);
        video_present_forget_blended();
        crash_host_log("frame blending on ([Graphics] FrameBlend)");
    } else if (g_blend) {
        /* Blending was on before: the state stays for a later switch back. */
        video_frame_blend_reset(g_blend);
        crash_host_log("frame blending off ([Graphics] FrameBlend)");
    }
}

void video_frame_blend_shutdown(void)
{
    video_frame_blend_destroy(g_blend);
    /* Cleared so that a later enable creates a new state instead of using freed memory. */
    g_blend = 0;
}
