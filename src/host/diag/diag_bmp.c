/* BMP writers and the per-frame pictures of ORVANE_FRAME_BMP. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/state/le_bytes.h"
#include "host/diag/diag_bmp.h"
#include "host/diag/diag_machine.h"
#include "platform/posix/env_switches.h"

/* Builds the 14-byte file header and the 40-byte info header in h. Fields not set here stay 0,
   which for the compression field means plain pixels. The sign of stored_height gives the row
   order: negative for top row first, positive for bottom row first. */
static void bmp_head(uint8_t *h, int width, int32_t stored_height, int bits, uint32_t image_size)
{
    memset(h, 0, BMP_HEAD_SIZE);
    h[0] = 'B';
    h[1] = 'M';
    le_put32(h + 2, BMP_HEAD_SIZE + image_size);
    le_put32(h + 10, BMP_HEAD_SIZE);
    le_put32(h + 14, 40);
    le_put32(h + 18, (uint32_t)width);
    le_put32(h + 22, (uint32_t)stored_height);
    le_put16(h + 26, 1);
    le_put16(h + 28, (uint16_t)bits);
    le_put32(h + 34, image_size);
}

/* Writes row by row through a buffer, so the file's byte order does not depend on the host. A
   failed allocation, a short write or a failed close all end in -1; the close counts because
   buffered data may only reach the file there. */
int bmp_write32_rows(const char *path, const uint32_t *pixels, uint32_t pitch, int width, int height)
{
    if (!path || !pixels || width <= 0 || height <= 0)
        return -1;
    FILE *f = fopen(path, "wb");
    if (!f)
        return -1;
    uint32_t row_bytes = (uint32_t)width * 4u;
    uint8_t head[BMP_HEAD_SIZE];
    bmp_head(head, width, -(int32_t)height, 32, row_bytes * (uint32_t)height);
    int ok = fwrite(head, 1, sizeof head, f) == sizeof head;
    uint8_t *row = malloc(row_bytes);
    ok = ok && row;
    for (int y = 0; ok && y < height; y++) {
        /* pitch is in bytes, so the step to row y is made on a byte pointer before going back to
           pixels. */
        const uint32_t *src = (const uint32_t *)((const uint8_t *)pixels + (size_t)y * pitch);
        for (int x = 0; x < width; x++)
            le_put32(row + x * 4, src[x]);
        ok = fwrite(row, 1, row_bytes, f) == row_bytes;
    }
    free(row);
    if (fclose(f) != 0)
        ok = 0;
    return ok ? 0 : -1;
}

int bmp_write32(const char *path, const uint32_t *pixels, int width, int height)
{
    if (width <= 0)
        return -1;
    return bmp_write32_rows(path, pixels, (uint32_t)width * 4u, width, height);
}

/* Leaves f open for the caller to close, which lets the state dump use its own file handling. left
   counts pixels while pitch counts bytes. */
int bmp_write24_stream(FILE *f, const uint32_t *pixels, uint32_t pitch, int left, int width, int height)
{
    if (!f || !pixels || width <= 0 || height <= 0 || left < 0)
        return -1;
    uint32_t row_bytes = (uint32_t)width * 3u;
    uint8_t head[BMP_HEAD_SIZE];
    bmp_head(head, width, height, 24, row_bytes * (uint32_t)height);
    int ok = fwrite(head, 1, sizeof head, f) == sizeof head;
    uint8_t *row = malloc(row_bytes);
    ok = ok && row;
    /* The header's height is positive here, so the last row has to be written first. */
    for (int y = height - 1; ok && y >= 0; y--) {
        const uint32_t *src = (const uint32_t *)((const uint8_t *)pixels + (size_t)y * pitch) + left;
        for (int x = 0; x < width; x++) {
            /* Blue, green, red: 0x00112233 becomes 33 22 11, and the top byte is dropped. */
            row[x * 3 + 0] = (uint8_t)src[x];
            row[x * 3 + 1] = (uint8_t)(src[x] >> 8);
            row[x * 3 + 2] = (uint8_t)(src[x] >> 16);
        }
        ok = fwrite(row, 1, row_bytes, f) == row_bytes;
    }
    free(row);
    return ok ? 0 : -1;
}

int bmp_write24_rows(const char *path, const uint32_t *pixels, uint32_t pitch, int left, int width, int height)
{
    if (!path)
        return -1;
    FILE *f = fopen(path, "wb");
    if (!f)
        return -1;
    int ok = bmp_write24_stream(f, pixels, pitch, left, width, height) == 0;
    if (fclose(f) != 0)
        ok = 0;
    return ok ? 0 : -1;
}

/* ---- ORVANE_FRAME_BMP ---- */

static struct {
    int read;
    const char *file;
    long once_frame;   /* -1: every 60th call */
    int once_done;
    uint32_t calls;
    const char *dir;
    long long next, end, step;
} g_fb;

/* An unset or empty switch gives the fallback, but text without a leading number gives 0, as
   strtoll does. */
static long long env_number(const char *name, long long fallback)
{
    const char *v = plat_env_switch(name);
    if (!v || !*v)
        return fallback;
    return strtoll(v, NULL, 10);
}

static void framebmp_read_switches(void)
{
    g_fb.read = 1;
    const char *file = plat_env_switch("ORVANE_FRAME_BMP");
    g_fb.file = file && *file ? file : NULL;
    g_fb.once_frame = (long)env_number("ORVANE_FRAME_BMP_FRAME", -1);
    /* Any negative number selects the periodic mode, the same as leaving the switch unset. */
    if (g_fb.once_frame < 0)
        g_fb.once_frame = -1;
    const char *dir = plat_env_switch("ORVANE_FRAME_BMP_DIR");
    g_fb.dir = dir && *dir ? dir : NULL;
    g_fb.next = env_number("ORVANE_FRAME_BMP_START", 0);
    g_fb.end = env_number("ORVANE_FRAME_BMP_END", 2147483647LL);
    g_fb.step = env_number("ORVANE_FRAME_BMP_STEP", 60);
    /* A step below 1 would keep the series in framebmp_present from moving forward. */
    if (g_fb.step < 1)
        g_fb.step = 60;
}

/* Clearing the read flag makes the next framebmp_present call read the switches again. */
void framebmp_reset_for_tests(void) { memset(&g_fb, 0, sizeof g_fb); }

void framebmp_present(uint32_t *dest, uint32_t dest_pitch, const uint32_t *frame, int width, int height)
{
    if (!frame || width <= 0 || height <= 0)
        return;
    if (dest) {
        for (int y = 0; y < height; y++)
            memcpy((uint8_t *)dest + (size_t)y * dest_pitch, frame + (size_t)y * (size_t)width,
                   (size_t)width * 4u);
    }
    if (!g_fb.read)
        framebmp_read_switches();
    uint32_t now = diag_frame();
    if (g_fb.file) {
        g_fb.calls++;
        if (g_fb.once_frame >= 0) {
            /* Compares with >= so that the picture is still taken when the exact frame number is
               never presented. */
            if (!g_fb.once_done && (long long)now >= g_fb.once_frame) {
                g_fb.once_done = 1;
                bmp_write32(g_fb.file, frame, width, height);
            }
        } else if (g_fb.calls % 60u == 0) {
            /* Counts calls, not guest frames, and each picture replaces the one before it in the
               same file. */
            bmp_write32(g_fb.file, frame, width, height);
        }
    }
    if (g_fb.dir && (long long)now >= g_fb.next) {
        /* Catches up on steps that were passed over, using the current picture for each. With
           start 0, step 60 and a first call at frame 130, it writes files 0, 60 and 120 and leaves
           next at 180. Once next is beyond end, nothing more is written. */
        while (g_fb.next <= g_fb.end) {
            char path[1024];
            snprintf(path, sizeof path, "%s/frame_%06d.bmp", g_fb.dir, (int)g_fb.next);
            bmp_write32(path, frame, width, height);
            g_fb.next += g_fb.step;
            if (g_fb.next > (long long)now)
                break;
        }
    }
}
