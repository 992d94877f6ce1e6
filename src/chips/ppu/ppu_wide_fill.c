/* Margin fills of modes 0 and 1: a layer is drawn into a scratch buffer over
 * its own width, then its line is rebuilt from it (remapped areas, mirrored
 * regions, stretched lines, wrapped or mirrored margins) and merged into the
 * screen buffer. */
#include "chips/ppu/ppu_render.h"

#include <string.h>

enum { FILL_NONE, FILL_REMAP, FILL_MIRROR_REGION, FILL_STRETCH, FILL_WRAP, FILL_MIRROR };

static int in_lines(int line, uint8_t start, uint8_t end) { return start < end && line >= start && line < end; }

/* The lowest-numbered area that covers the line and has items for this layer wins; -1 when there
   is none. */
static int remap_area(const PpuState *ppu, int n, int line)
{
    for (int a = 0; a < 6; a++)
        if (in_lines(line, ppu->wide.remap_start[a][n], ppu->wide.remap_end[a][n]) && ppu->wide.remap_count[a][n])
            return a;
    return -1;
}

/* Mirror region 1 or 2 of the line: its x start and end; 0 when none. */
static int mirror_region(const PpuState *ppu, int n, int line, int *x0, int *x1)
{
    const PpuWideHints *h = &ppu->wide;
    /* Region 1 wins where both cover the line, but if its x range is empty the test falls through
       to region 2. */
    if (in_lines(line, h->mirror1_start[n], h->mirror1_end[n]) && h->mirror_x0_1[n] < h->mirror_x1_1[n]) {
        *x0 = h->mirror_x0_1[n];
        *x1 = h->mirror_x1_1[n];
        return 1;
    }
    if (in_lines(line, h->mirror2_start[n], h->mirror2_end[n]) && h->mirror_x0_2[n] < h->mirror_x1_2[n]) {
        *x0 = h->mirror_x0_2[n];
        *x1 = h->mirror_x1_2[n];
        return 1;
    }
    return 0;
}

/* The first match wins, in the order of the tests. Remapping also needs ppu_layer_margin_allowed,
   which refuses blanked, wrapped, stretched and mirror_mask layers, so on those lines the later
   kinds are chosen even if a remap area matches. */
int ppu_wide_fill_kind(const PpuState *ppu, int n, int line)
{
    int mode = ppu->r.bgmode & 7;
    if (n < 0 || n > 3 || mode > 1 || (mode == 1 && n == 3))
        return FILL_NONE;
    const PpuWideHints *h = &ppu->wide;
    uint8_t bit = (uint8_t)(1u << n);
    int x0, x1;
    if (remap_area(ppu, n, line) >= 0 && ppu_layer_margin_allowed(ppu, n, line))
        return FILL_REMAP;
    if (mirror_region(ppu, n, line, &x0, &x1))
        return FILL_MIRROR_REGION;
    if (in_lines(line, h->stretch_start[n], h->stretch_end[n]))
        return FILL_STRETCH;
    if (in_lines(line, h->wrap_start[n], h->wrap_end[n]) || (h->wrap_mask & bit))
        return FILL_WRAP;
    if (h->mirror_mask & bit)
        return FILL_MIRROR;
    return FILL_NONE;
}

/* Scratch entry at screen x, 0 outside the line buffer. */
static inline uint16_t at(const uint16_t *b, int x)
{
    return (x >= -PPU_LINE_ORIGIN && x < PPU_LINE_WIDTH - PPU_LINE_ORIGIN) ? b[x + PPU_LINE_ORIGIN] : 0;
}

/* Columns outside the line buffer are dropped, so the fills can loop over a margin without
   checking its width against the buffer. */
static inline void set(uint16_t *b, int x, uint16_t v)
{
    if (x >= -PPU_LINE_ORIGIN && x < PPU_LINE_WIDTH - PPU_LINE_ORIGIN)
        b[x + PPU_LINE_ORIGIN] = v;
}

static void copy_centre(const uint16_t *src, uint16_t *dst)
{
    memcpy(dst + PPU_LINE_ORIGIN, src + PPU_LINE_ORIGIN, 256 * sizeof *dst);
}

/* Starts from the unchanged centre and lays the items over it in order, so a later item overwrites
   an earlier one where their targets overlap. */
static void fill_remap(const PpuState *ppu, int n, int line, const uint16_t *src, uint16_t *dst)
{
    int a = remap_area(ppu, n, line);
    int left = ppu->margin_left, right = ppu->margin_right;
    copy_centre(src, dst);
    int count = ppu->wide.remap_count[a][n];
    /* remap_items holds eight items per area and layer, so a larger count must not reach the loop. */
    if (count > 8)
        count = 8;
    for (int i = 0; i < count; i++) {
        const int16_t *it = ppu->wide.remap_items[a][n][i];
        int64_t s0 = it[0], s1 = it[1], t0 = it[2], t1 = it[3];
        /* Skipping an empty target also keeps the divisor below from being zero. */
        if (t1 <= t0)
            continue;
        int64_t from = t0 > -left ? t0 : -left, to = t1 < 256 + right ? t1 : 256 + right;
        for (int64_t x = from; x < to; x++) {
            /* Samples at pixel centres. Source 0-8 onto target -16 to 0 gives 8 / 32 = 0 at x -16
               and 248 / 32 = 7 at x -1. */
            int64_t sx = s0 + ((2 * (x - t0) + 1) * (s1 - s0)) / (2 * (t1 - t0));
            /* A transparent source pixel is written as well and clears the centre copy under it; a
               source column off the 256-pixel screen leaves the target as it was. */
            if (sx >= 0 && sx <= 255)
                set(dst, (int)x, at(src, (int)sx));
        }
    }
}

static void fill_mirror_region(const PpuState *ppu, int n, int line, const uint16_t *src, uint16_t *dst)
{
    int x0 = 0, x1 = 0;
    mirror_region(ppu, n, line, &x0, &x1);
    int left = ppu->margin_left, right = ppu->margin_right;
    /* The region is given in the layer's scrolled coordinates; subtracting the scroll makes it
       screen columns. */
    int a = x0 - ppu->r.hofs[n], b = x1 - ppu->r.hofs[n];
    for (int x = -left; x < 256 + right; x++) {
        /* Reflects about the region's edges and repeats the edge column: with a = 0, x -1 reads 0
           and x -3 reads 2. Columns further out than one region width find no source and stay 0. */
        int sx = x < a ? 2 * a - x - 1 : x >= b ? 2 * b - x - 1 : x;
        if (sx >= a && sx < b && sx >= -left && sx < 256 + right)
            set(dst, x, at(src, sx));
    }
}

static void fill_stretch(const PpuState *ppu, const uint16_t *src, uint16_t *dst)
{
    int w = ppu->margin_widest;
    for (int x = -w; x < 256 + w; x++) {
        /* Spreads the 256 screen columns over the whole widened line, centre included. With w =
           64, x -64 reads 0, x 0 reads 42 and x 319 reads 255. */
        int sx = ((w + x) * 256) / (2 * w + 256);
        sx = sx < 0 ? 0 : sx > 255 ? 255 : sx;
        set(dst, x, at(src, sx));
    }
}

static void fill_margins(const uint16_t *src, uint16_t *dst, int lw, int rw, int mirror)
{
    copy_centre(src, dst);
    /* Wrapping reads 255 for x -1 and 0 for x 256. Mirroring reads 1 and 254, so unlike
       fill_mirror_region it does not repeat the edge column. */
    for (int x = -lw; x < 0; x++)
        set(dst, x, at(src, mirror ? -x : x + 256));
    for (int x = 256; x < 256 + rw; x++)
        set(dst, x, at(src, mirror ? 510 - x : x - 256));
}

static void merge(uint16_t *buf, const uint16_t *fill, const PpuLayerDraw *d)
{
    for (int i = 0; i < PPU_LINE_WIDTH; i++) {
        uint16_t v = fill[i];
        if (!v)
            continue;
        /* The top four bits show which of the layer's two priorities the pixel was drawn with, so
           a moved pixel still competes at its own priority. */
        uint16_t threshold = (v & 0xF000) == (d->value_hi & 0xF000) ? d->threshold_hi : d->threshold_lo;
        if (buf[i] < threshold)
            buf[i] = v;
    }
}

/* kind must be what ppu_wide_fill_kind gives for this layer and line, because fill_remap looks its
   area up again and expects to find one. Both work buffers belong to ppu and are overwritten on
   each call. */
void ppu_wide_fill_draw(PpuState *ppu, uint16_t *buf, int line, int kind, const PpuLayerDraw *d,
                        const PpuSpans *spans)
{
    uint16_t *scratch = ppu->line_scratch, *fill = ppu->line_fill;
    int n = d->layer;
    /* Zero means transparent: whatever a fill leaves unwritten must be 0 for merge to skip it. */
    memset(scratch, 0, sizeof ppu->line_scratch);
    memset(fill, 0, sizeof ppu->line_fill);
    ppu_draw_tile_layer(ppu, scratch, line, d, spans);
    const PpuWideHints *h = &ppu->wide;
    switch (kind) {
    case FILL_REMAP: fill_remap(ppu, n, line, scratch, fill); break;
    case FILL_MIRROR_REGION: fill_mirror_region(ppu, n, line, scratch, fill); break;
    case FILL_STRETCH: fill_stretch(ppu, scratch, fill); break;
    case FILL_WRAP: {
        /* Wrapping by line range fills the widest margin, while wrapping by wrap_mask fills only
           the current left and right margins. */
        int lines = in_lines(line, h->wrap_start[n], h->wrap_end[n]);
        int lw = lines ? ppu->margin_widest : ppu->margin_left;
        int rw = lines ? ppu->margin_widest : ppu->margin_right;
        fill_margins(scratch, fill, lw, rw, 0);
        break;
    }
    case FILL_MIRROR: fill_margins(scratch, fill, ppu->margin_left, ppu->margin_right, 1); break;
    default: memcpy(fill, scratch, sizeof ppu->line_fill); break;
    }
    merge(buf, fill, d);
}
