/* The rewind filmstrip's 512 x 176 picture: the age of the selection, the
 * position bar, six thumbnails around the selection and the pad badges. */
#include <stdio.h>
#include <string.h>

#include "host/osd/osd.h"
#include "host/overlays/overlays.h"
#include "host/saves/snapshot.h"

/* Paints the rewind filmstrip into one static buffer and hands out a pointer to it, so the next
   call overwrites the picture a caller still holds. rewind_draw_strip takes the live rewind state
   and passes it to rewind_strip_render, which works from its arguments alone. A larger selection
   number means an older snapshot, and older ones stand further left. */
#define YELLOW 0xFFFFD24Du

static uint32_t g_strip[STRIP_W * STRIP_H];

void rewind_strip_age_text(char *out, size_t size, int interval, int k)
{
    /* The interval counts frames at 60 per second: interval 15 with k 3 is 0.75 s and prints as
       "-0.8S". */
    float s = (float)interval * (float)k / 60.0f;
    int whole = (int)s;
    int tenths = (int)((s - (float)whole) * 10.0f + 0.5f);
    /* Rounding can carry into the seconds: 59/60 s gives tenths of 10, which must print as "-1.0S"
       and not "-0.10S". */
    if (tenths == 10) {
        whole++;
        tenths = 0;
    }
    snprintf(out, size, "-%d.%dS", whole, tenths);
}

int rewind_strip_bar_width(int k, int count)
{
    if (count <= 1)
        return 0;
    /* The newest selection fills all 488 pixels and the oldest would give 0, so 2 pixels stay
       visible. With 11 snapshots and k 5 the width is 488 - 244 = 244. */
    int w = 488 - k * 488 / (count - 1);
    return w < 2 ? 2 : w;
}

static void draw_thumb(uint32_t *px, int x, const uint32_t *t)
{
    for (int r = 0; r < 63; r++)
        for (int c = 0; c < 72; c++) {
            int tx = x + c;
            if (tx < 0 || tx >= STRIP_W)
                continue;
            /* Nearest-pixel scaling to 72 x 63; only columns are clipped, as rows 42 to 104 lie
               within the strip. */
            px[(42 + r) * STRIP_W + tx] = t[(REWIND_THUMB_H * r / 63) * REWIND_THUMB_W + REWIND_THUMB_W * c / 72];
        }
}

void rewind_strip_render(uint32_t *px, int k, int count, int interval, const uint32_t *(*thumb)(int))
{
    osd_fill_rect(px, STRIP_W, STRIP_H, 0, 0, STRIP_W, STRIP_H, 0xE0101014u);
    osd_draw_text_scaled(px, STRIP_W, STRIP_H, 12, 10, "REWIND", YELLOW, 2);
    char age[24];
    rewind_strip_age_text(age, sizeof age, interval, k);
    /* Each character takes 16 pixels at scale 2, so the text ends at x 500, level with the bar's
       right end. */
    osd_draw_text_scaled(px, STRIP_W, STRIP_H, 500 - 16 * (int)strlen(age), 10, age, 0xFFE2E5EBu, 2);

    osd_fill_rect(px, STRIP_W, STRIP_H, 12, 30, 488, 4, 0xFF303030u);
    int bar = rewind_strip_bar_width(k, count);
    if (bar > 0)
        osd_fill_rect(px, STRIP_W, STRIP_H, 12, 30, bar, 4, 0xFFE0E0E0u);

    osd_fill_rect(px, STRIP_W, STRIP_H, 0, 132, 512, 44, 0xFF171B25u);
    osd_draw_badge(px, STRIP_W, STRIP_H, 12, 145, 'A', 0xFF6BE06Bu);
    osd_draw_text_scaled(px, STRIP_W, STRIP_H, 36, 150, "SELECT", 0xFFE2E5EBu, 1);
    osd_draw_badge(px, STRIP_W, STRIP_H, 120, 145, 'B', 0xFFFF6B6Bu);
    osd_draw_text_scaled(px, STRIP_W, STRIP_H, 144, 150, "BACK", 0xFFE2E5EBu, 1);

    /* Selections g (newest of the window, position 5) to g + 5 (oldest,
     * position 0); with fewer snapshots the left positions stay empty. */
    int g = k - 3 > 0 ? k - 3 : 0;
    /* Stops the window at the oldest snapshot: k 10 of 12 would start at 7, but starts at 6 and
       shows 6 to 11. */
    if (g > count - 6)
        g = count - 6;
    /* With 4 snapshots the line above gives -2; starting at 0 puts selections 3 to 0 in positions
       2 to 5. */
    if (g < 0)
        g = 0;
    for (int p = 0; p < 6; p++) {
        int sel = g + 5 - p;
        if (sel >= count)
            continue;
        int x = 12 + 78 * p;
        const uint32_t *t = thumb ? thumb(sel) : 0;
        if (t)
            draw_thumb(px, x, t);
        else
            osd_fill_rect(px, STRIP_W, STRIP_H, x, 42, 72, 63, 0xFF202028u);
        if (sel == k) {
            /* Two nested frames give the selection a border two pixels wide. */
            osd_frame_rect(px, STRIP_W, STRIP_H, x - 1, 41, 74, 65, 0xFFFFFFFFu);
            osd_frame_rect(px, STRIP_W, STRIP_H, x - 2, 40, 76, 67, 0xFFFFFFFFu);
        } else {
            osd_frame_rect(px, STRIP_W, STRIP_H, x - 1, 41, 74, 65, 0xFF404048u);
        }
    }
}

int rewind_draw_strip(const uint32_t **pixels, int *width, int *height)
{
    if (!rewind_is_open()) {
        *pixels = 0;
        *width = *height = 0;
        return 0;
    }
    rewind_strip_render(g_strip, rewind_selection(), rewind_count(), rewind_interval(), rewind_thumbnail);
    *pixels = g_strip;
    *width = STRIP_W;
    *height = STRIP_H;
    return 1;
}
