/* Drawing primitives: blits, rectangles, circles, glyphs and text. Every
 * primitive clips to its buffer; nothing is written outside it. */
#include <stddef.h>

#include "host/osd/osd.h"

/* The step is made on a byte pointer because row_bytes counts bytes; added to a uint32_t pointer
   it would move four times too far. */
static uint32_t *row_at(uint32_t *base, int row_bytes, int y)
{
    return (uint32_t *)((uint8_t *)base + (size_t)y * (size_t)row_bytes);
}

/* Clips one pixel at a time. The buffer is taken as packed, with row y starting at y * width,
   unlike the blits, whose target has its own row size in bytes. */
static void put(uint32_t *buf, int width, int height, int x, int y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < width && y < height)
        buf[(size_t)y * (size_t)width + (size_t)x] = colour;
}

/* Lays src over dst by src's alpha and returns an opaque pixel whatever alpha dst had. A channel
   of 32 at alpha 192 over 255 gives (32 * 192 + 255 * 63) / 255 = 87. */
static uint32_t blend_pixel(uint32_t src, uint32_t dst)
{
    uint32_t a = src >> 24;
    if (a == 255)
        return src;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a)) / 255) << shift;
    }
    return out;
}

/* Nearest-neighbour scaling of a packed src into the dw by dh rectangle at x, y. Clipping skips
   target pixels but keeps i and j counting, so a picture partly off the edge keeps its scale. */
void osd_blit(uint32_t *dst, int dst_row_bytes, int width, int height, const uint32_t *src, int src_w, int src_h,
              int x, int y, int dw, int dh)
{
    if (!dst || !src || width <= 0 || height <= 0 || src_w <= 0 || src_h <= 0 || dw <= 0 || dh <= 0)
        return;
    for (int i = 0; i < dh; i++) {
        int ty = y + i;
        if (ty < 0 || ty >= height)
            continue;
        /* With src_h 24 and dh 12, i = 5 reads source row 10. Since i stays below dh, the row
           stays below src_h; the 64-bit product cannot overflow on the way. */
        const uint32_t *srow = src + (size_t)((int64_t)src_h * i / dh) * (size_t)src_w;
        uint32_t *drow = row_at(dst, dst_row_bytes, ty);
        for (int j = 0; j < dw; j++) {
            int tx = x + j;
            if (tx < 0 || tx >= width)
                continue;
            uint32_t p = srow[(int64_t)src_w * j / dw];
            /* Skipping leaves the target's alpha alone too; blend_pixel would set it to 255. */
            if ((p >> 24) == 0)
                continue;
            drow[tx] = blend_pixel(p, drow[tx]);
        }
    }
}

/* Finds the largest size that keeps the picture's proportions and centres it. For 256x224 in
   512x480 the width limits: dw = 512, dh = 448, and the top lands at y = 16. A fit so narrow that
   it rounds to 0 draws nothing, as osd_blit returns on it. */
void osd_blit_scaled(uint32_t *dst, int dst_row_bytes, int width, int height, const uint32_t *src, int src_w,
                     int src_h)
{
    if (width < 1 || height < 1 || src_w < 1 || src_h < 1)
        return;
    int64_t dw, dh;
    if ((int64_t)width * src_h < (int64_t)height * src_w)
        dw = width;
    else
        dw = (int64_t)height * src_w / src_h;
    dh = (int64_t)src_h * dw / src_w;
    if (dh > height) {
        dh = height;
        dw = (int64_t)height * src_w / src_h;
    }
    osd_blit(dst, dst_row_bytes, width, height, src, src_w, src_h, (int)((width - dw) / 2), (int)((height - dh) / 2),
             (int)dw, (int)dh);
}

/* Stores colour as it is, alpha included, without blending. A zero or negative w or h leaves the
   loops empty. */
void osd_fill_rect(uint32_t *buf, int width, int height, int x, int y, int w, int h, uint32_t colour)
{
    if (!buf)
        return;
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    /* The far corner is formed in 64 bits so that x + w cannot overflow. With x = -3 and w = 5, x0
       is 0 and x1 is 2, so two columns are filled. */
    int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
    if (x1 > width)
        x1 = width;
    if (y1 > height)
        y1 = height;
    for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++)
            buf[(size_t)yy * (size_t)width + (size_t)xx] = colour;
}

void osd_frame_rect(uint32_t *buf, int width, int height, int x, int y, int w, int h, uint32_t colour)
{
    /* Without this test a width of 0 would still draw the right edge, at x - 1. */
    if (w <= 0 || h <= 0)
        return;
    osd_fill_rect(buf, width, height, x, y, w, 1, colour);
    osd_fill_rect(buf, width, height, x, y + h - 1, w, 1, colour);
    osd_fill_rect(buf, width, height, x, y, 1, h, colour);
    osd_fill_rect(buf, width, height, x + w - 1, y, 1, h, colour);
}

/* Tests each offset in the enclosing square against the radius, so the disc is 2 * radius + 1
   pixels across and radius 0 gives one pixel. */
void osd_fill_circle(uint32_t *buf, int width, int height, int cx, int cy, int radius, uint32_t colour)
{
    if (!buf || radius < 0)
        return;
    for (int dy = -radius; dy <= radius; dy++)
        for (int dx = -radius; dx <= radius; dx++)
            if (dx * dx + dy * dy <= radius * radius)
                put(buf, width, height, cx + dx, cy + dy, colour);
}

/* Bit 0 of a row byte is the leftmost pixel, and each set bit becomes a scale by scale block. A
   row of 0x03 at scale 2 fills the four leftmost columns. */
static void draw_rows(uint32_t *buf, int width, int height, int x, int y, const uint8_t *rows, uint32_t colour,
                      int scale)
{
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            if (rows[r] & (1u << c))
                osd_fill_rect(buf, width, height, x + c * scale, y + r * scale, scale, scale, colour);
}

void osd_draw_glyph(uint32_t *buf, int width, int height, int x, int y, int ch, uint32_t colour, int scale)
{
    if (!buf || scale < 1)
        return;
    draw_rows(buf, width, height, x, y, osd_overlay_glyph(ch), colour, scale);
}

/* Characters advance by 8 * scale with no wrapping; what runs past the edge is clipped. The
   unsigned char cast keeps bytes above 127 from becoming negative glyph codes. */
void osd_draw_text_scaled(uint32_t *buf, int width, int height, int x, int y, const char *text, uint32_t colour,
                          int scale)
{
    if (!text)
        return;
    for (int i = 0; text[i]; i++)
        osd_draw_glyph(buf, width, height, x + i * 8 * scale, y, (unsigned char)text[i], colour, scale);
}

/* The ring is what the second, smaller disc leaves of the first, so the order of the calls
   matters. */
void osd_draw_badge(uint32_t *buf, int width, int height, int x, int y, int letter, uint32_t colour)
{
    osd_fill_circle(buf, width, height, x + 9, y + 9, 9, colour);
    osd_fill_circle(buf, width, height, x + 9, y + 9, 8, 0xFF171B25u);
    osd_draw_glyph(buf, width, height, x + 5, y + 5, letter, colour, 1);
}

/* Stretches src over the whole target without keeping proportions, and forces alpha to 255 instead
   of blending. */
void osd_scale_copy(uint32_t *dst, int dst_row_bytes, int width, int height, const uint32_t *src, int src_row_bytes,
                    int src_w, int src_h)
{
    if (!dst || !src || width <= 0 || height <= 0 || src_w <= 0 || src_h <= 0)
        return;
    for (int y = 0; y < height; y++) {
        const uint32_t *srow = (const uint32_t *)((const uint8_t *)src +
                                                  (size_t)((int64_t)src_h * y / height) * (size_t)src_row_bytes);
        uint32_t *drow = row_at(dst, dst_row_bytes, y);
        for (int x = 0; x < width; x++)
            drow[x] = srow[(int64_t)src_w * x / width] | 0xFF000000u;
    }
}

/* Here x and y count units of two pixels: x = 2, y = 11 starts at pixel 4, 22. Each font bit is a
   2x2 block, so a character takes 16 pixels, and drawing stops after 64 characters. */
void osd_draw_text(uint32_t *pixels, int width, int height, int x, int y, const char *text, uint32_t colour)
{
    if (!pixels || !text)
        return;
    for (int i = 0; i < 64 && text[i]; i++) {
        const uint8_t *rows = osd_glyph((unsigned char)text[i]);
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++)
                if (rows[r] & (1u << c))
                    osd_fill_rect(pixels, width, height, 2 * (x + 8 * i) + 2 * c, 2 * (y + r), 2, 2, colour);
    }
}
