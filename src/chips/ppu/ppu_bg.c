/* Tile background layers of modes 0-3 for the layer compositor: 8x8 and 16x16
 * tiles, 2/4/8 bits per pixel, mosaic and mode 2 offset-per-tile. */
#include "chips/ppu/ppu_render.h"
#include "chips/ppu/ppu_tile_row.h"

#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

static uint16_t tilemap_address(const PpuState *ppu, int layer, int big, int X, int y)
{
    uint8_t sc = ppu->r.bgsc[layer];
    int ts = big ? 4 : 3;
    uint32_t a = (uint32_t)(sc >> 2) * 1024u + (uint32_t)(((y >> ts) & 31) * 32 + ((X >> ts) & 31));
    if ((sc & 1) && ((X >> (ts + 5)) & 1))
        a += 1024;
    if ((sc & 2) && ((y >> (ts + 5)) & 1))
        a += (sc & 1) ? 2048 : 1024;
    return (uint16_t)(a & 0x7FFF);
}

static int char_base(const PpuState *ppu, int layer)
{
    uint8_t nba = layer < 2 ? ppu->r.bg12nba : ppu->r.bg34nba;
    return ((layer & 1) ? (nba >> 4) : (nba & 15)) * 4096;
}

typedef struct TileCache {
    int key_x, key_y;     /* 8-pixel column of X and the y of the cached row */
    uint16_t entry;
    uint8_t px[8];
    int valid;
} TileCache;

/* Pixel of the layer at tilemap position (X, y); 0 when transparent. A tile
 * reaching outside 0-255 on screen (tile_x its first screen column) may take
 * its entry from the extended layers. */
static uint8_t layer_pixel(const PpuState *ppu, const uint16_t *vram, int layer, int bpp, int big,
                           int X, int y, TileCache *tc, uint16_t *entry_out, int tile_x)
{
    int size = big ? 16 : 8;
    int extended = layer < 2 && g_widebg[layer].enabled && (tile_x < 0 || tile_x + size > 256);
    uint16_t wide_entry = 0;
    if (extended) {
        extended = ppu_widebg_fetch(ppu, layer, tile_x, X, y, &wide_entry);
        tc->valid = 0;
    }
    X &= 0x3FF;
    y &= 0x3FF;
    if (!tc->valid || tc->key_x != (X >> 3) || tc->key_y != y) {
        uint16_t e = extended ? wide_entry : vram[tilemap_address(ppu, layer, big, X, y)];
        int tile = e & 0x3FF;
        int hflip = (e >> 14) & 1, vflip = (e >> 15) & 1;
        int r;
        if (big) {
            int fy = y & 15, fx = X & 15;
            if (vflip)
                fy = 15 - fy;
            if (hflip)
                fx = 15 - fx;
            tile += (fy >= 8 ? 16 : 0) + (fx >= 8 ? 1 : 0);
            r = fy & 7;
        } else {
            r = vflip ? 7 - (y & 7) : (y & 7);
        }
        tile &= 0x3FF;
        uint32_t addr = (uint32_t)char_base(ppu, layer) + (uint32_t)tile * (uint32_t)(bpp * 4) + (uint32_t)r;
        ppu_decode_tile_row(vram, addr, bpp, hflip, tc->px);
        tc->entry = e;
        tc->key_x = X >> 3;
        tc->key_y = y;
        tc->valid = !extended;
    }
    *entry_out = tc->entry;
    return tc->px[X & 7];
}

/* One line of a layer walked a tile row at a time: the line's part of the
 * tilemap address and the character row settings, fixed for the line. */
typedef struct TileRowWalk {
    uint32_t row_base;    /* tilemap word address of the line's row, column 0 */
    uint32_t char_base;
    int ts;               /* tile shift: 3 (8x8) or 4 (16x16) */
    int big, bpp, size;
    int h_screen;         /* the map has a second screen to the right */
    int fy;               /* row within the tile before a vertical flip */
    int wide;             /* the extended layer may supply tiles outside 0-255 */
} TileRowWalk;

static void walk_setup(const PpuState *ppu, int layer, int big, int bpp, int y, TileRowWalk *w)
{
    uint8_t sc = ppu->r.bgsc[layer];
    int ts = big ? 4 : 3;
    y &= 0x3FF;
    uint32_t a = (uint32_t)(sc >> 2) * 1024u + (uint32_t)(((y >> ts) & 31) * 32);
    if ((sc & 2) && ((y >> (ts + 5)) & 1))
        a += (sc & 1) ? 2048 : 1024;
    w->row_base = a;
    w->char_base = (uint32_t)char_base(ppu, layer);
    w->ts = ts;
    w->big = big;
    w->bpp = bpp;
    w->size = big ? 16 : 8;
    w->h_screen = sc & 1;
    w->fy = big ? (y & 15) : (y & 7);
    w->wide = layer < 2 && g_widebg[layer].enabled;
}

/* Decodes the eight pixels of tile column X >> 3 into px; returns the entry.
 * The same row layer_pixel decodes for a VRAM entry. */
static inline __attribute__((always_inline)) uint16_t walk_row(const uint16_t *vram, const TileRowWalk *w, int bpp,
                                                                int X, uint8_t px[8])
{
    X &= 0x3FF;
    int ts = w->ts;
    uint32_t a = w->row_base + (uint32_t)((X >> ts) & 31);
    if (w->h_screen && ((X >> (ts + 5)) & 1))
        a += 1024;
    uint16_t e = vram[a & 0x7FFF];
    int tile = e & 0x3FF;
    int hflip = (e >> 14) & 1, vflip = (e >> 15) & 1;
    int r;
    if (w->big) {
        int fy = w->fy, fx = X & 15;
        if (vflip)
            fy = 15 - fy;
        if (hflip)
            fx = 15 - fx;
        tile += (fy >= 8 ? 16 : 0) + (fx >= 8 ? 1 : 0);
        r = fy & 7;
    } else {
        r = vflip ? 7 - w->fy : w->fy;
    }
    tile &= 0x3FF;
    uint32_t addr = w->char_base + (uint32_t)tile * (uint32_t)(bpp * 4) + (uint32_t)r;
    ppu_decode_tile_row(vram, addr, bpp, hflip, px);
    return e;
}

static inline int floor_mod(int a, int m)
{
    int r = a % m;
    return r < 0 ? r + m : r;
}

static inline int floor_div8(int a) { return (a - floor_mod(a, 8)) / 8; }

/* Mode 2: the scroll values of screen tile column k of BG1 or BG2. */
static void opt_scroll(const PpuState *ppu, const uint16_t *vram, int layer, int k, int *hofs, int *vofs)
{
    if (k < 1)
        return;
    int big3 = (ppu->r.bgmode >> 6) & 1;
    int m = big3 ? 1023 : 511, s = big3 ? 4 : 3;
    int p = 8 * k - (ppu->r.hofs[layer] & 7);
    int col = ((ppu->r.hofs[2] + p - 1) & m) >> s;
    int row_h = ((ppu->r.vofs[2] - 1) & m) >> s;
    int row_v = ((ppu->r.vofs[2] + 7) & m) >> s;
    /* the same map walk as BG3 itself, at tilemap pixel positions */
    uint16_t eh = vram[tilemap_address(ppu, 2, big3, col << s, row_h << s)];
    uint16_t ev = vram[tilemap_address(ppu, 2, big3, col << s, row_v << s)];
    uint16_t bit = (uint16_t)(layer == 0 ? 0x2000 : 0x4000);
    if (eh & bit)
        *hofs = (eh & 0x3F8) | (ppu->r.hofs[layer] & 7);
    if (ev & bit)
        *vofs = ((ev & 0x3FF) + 1) & 0x3FF;
}

/* A whole tile row: each opaque pixel p becomes value + p where the line
 * holds less than threshold. */
static inline void put_row8(uint16_t *dst, const uint8_t px[8], uint16_t value, uint16_t threshold)
{
#ifdef __SSE2__
    const __m128i flip = _mm_set1_epi16((short)0x8000);
    __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)px), _mm_setzero_si128());
    __m128i d = _mm_loadu_si128((const __m128i *)dst);
    /* unsigned d < threshold, through the signed compare */
    __m128i below = _mm_cmplt_epi16(_mm_xor_si128(d, flip), _mm_set1_epi16((short)(threshold ^ 0x8000u)));
    __m128i take = _mm_andnot_si128(_mm_cmpeq_epi16(p, _mm_setzero_si128()), below);
    __m128i v = _mm_add_epi16(p, _mm_set1_epi16((short)value));
    _mm_storeu_si128((__m128i *)dst, _mm_or_si128(_mm_and_si128(take, v), _mm_andnot_si128(take, d)));
#else
    for (int k = 0; k < 8; k++)
        if (px[k] && dst[k] < threshold)
            dst[k] = (uint16_t)(value + px[k]);
#endif
}

/* Pixels first .. first + count - 1 of a tile row onto the line at dst:
 * each opaque pixel p becomes value + p where the line holds less than
 * threshold. */
static inline void merge_row(uint16_t *dst, const uint8_t px[8], int first, int count, uint16_t value,
                             uint16_t threshold)
{
    uint64_t opaque;
    memcpy(&opaque, px, sizeof opaque);
    if (!opaque)
        return; /* a transparent row leaves the line alone */
    if (count == 8) {
        put_row8(dst, px, value, threshold);
        return;
    }
    for (int k = 0; k < count; k++) {
        uint8_t p = px[first + k];
        if (p && dst[k] < threshold)
            dst[k] = (uint16_t)(value + p);
    }
}

/* Screen columns [a, b) of tiles that all come from the tilemap, with the
 * depth fixed (a constant depth unrolls the plane loop). */
static inline __attribute__((always_inline)) void walk_map(const uint16_t *vram, const TileRowWalk *w, int bpp,
                                                              uint16_t *buf, int a, int b, int hofs,
                                                              const uint16_t *values, const uint16_t *thresholds)
{
    for (int x = a; x < b;) {
        int X = x + hofs;
        int first = X & 7, count = 8 - first;
        if (count > b - x)
            count = b - x;
        uint8_t px[8];
        uint16_t e = walk_row(vram, w, bpp, X, px);
        merge_row(&buf[x + PPU_LINE_ORIGIN], px, first, count, values[(e >> 10) & 15], thresholds[(e >> 10) & 15]);
        x += count;
    }
}

void ppu_draw_tile_layer(PpuState *ppu, uint16_t *buf, int line, const PpuLayerDraw *d, const PpuSpans *spans)
{
    const uint16_t *vram = ppu_vram_view(ppu);
    int n = d->layer;
    int big = (ppu->r.bgmode >> (4 + n)) & 1;
    int size = (ppu->r.mosaic >> 4) + 1;
    int mosaic = ((ppu->r.mosaic >> n) & 1) && size > 1;
    int vline = mosaic ? ppu->mosaic_table[line & 255] : line;
    TileCache tc = {0, 0, 0, {0}, 0};
    /* one column's offset-per-tile scroll, fetched once per column */
    int opt_k = 0x7FFFFFFF, opt_h = 0, opt_v = 0;

    int clip_lo = -PPU_LINE_ORIGIN, clip_hi = PPU_LINE_WIDTH;
    if (d->clip_columns && !ppu_wide_clip_columns(ppu, n, &clip_lo, &clip_hi)) {
        clip_lo = -PPU_LINE_ORIGIN;
        clip_hi = PPU_LINE_WIDTH;
    }

    for (int s = 0; s < spans->count; s++) {
        if (spans->mask & (1u << s))
            continue;
        int a = spans->edge[s], b = spans->edge[s + 1];
        int shift = spans->shift[s];
        opt_k = 0x7FFFFFFF;
        /* clip columns limit x + shift */
        if (a < clip_lo - shift)
            a = clip_lo - shift;
        if (b > clip_hi - shift)
            b = clip_hi - shift;
        if (a >= b)
            continue;
        if (!mosaic && !d->offset_per_tile) {
            /* a tile row (eight pixels) per tilemap fetch */
            int hofs = ppu->r.hofs[n] + shift, y = vline + ppu->r.vofs[n];
            TileRowWalk w;
            walk_setup(ppu, n, big, d->bpp, y, &w);
            /* entry bits 10-13 (palette, priority): the line value base and threshold */
            uint16_t values[16], thresholds[16];
            for (int k = 0; k < 16; k++) {
                int hi = k >> 3, pal = k & 7;
                thresholds[k] = hi ? d->threshold_hi : d->threshold_lo;
                values[k] = (uint16_t)((hi ? d->value_hi : d->value_lo) +
                                       (d->bpp == 2 ? pal * 4 : d->bpp == 4 ? pal * 16 : 0));
            }
            if (!w.wide) {
                switch (d->bpp) {
                case 2: walk_map(vram, &w, 2, buf, a, b, hofs, values, thresholds); continue;
                case 4: walk_map(vram, &w, 4, buf, a, b, hofs, values, thresholds); continue;
                case 8: walk_map(vram, &w, 8, buf, a, b, hofs, values, thresholds); continue;
                default: break;
                }
            }
            for (int x = a; x < b;) {
                int X = x + hofs;
                uint16_t e;
                int first = X & 7, count = 8 - first;
                if (w.wide && (x - first < 0 || x - first + w.size > 256))
                    layer_pixel(ppu, vram, n, d->bpp, big, X, y, &tc, &e, x - first);
                else
                    e = walk_row(vram, &w, w.bpp, X, tc.px);
                if (count > b - x)
                    count = b - x;
                merge_row(&buf[x + PPU_LINE_ORIGIN], tc.px, first, count, values[(e >> 10) & 15],
                          thresholds[(e >> 10) & 15]);
                x += count;
            }
            continue;
        }
        for (int x = a; x < b; x++) {
            int sx = mosaic ? x - floor_mod(x, size) : x;
            int hofs = ppu->r.hofs[n] + shift, vofs = ppu->r.vofs[n];
            if (d->offset_per_tile) {
                int k = floor_div8(sx + (hofs & 7));
                if (k != opt_k) {
                    opt_k = k;
                    opt_h = hofs;
                    opt_v = vofs;
                    opt_scroll(ppu, vram, n, k, &opt_h, &opt_v);
                }
                hofs = opt_h;
                vofs = opt_v;
            }
            uint16_t e;
            int tsz = big ? 16 : 8;
            uint8_t p = layer_pixel(ppu, vram, n, d->bpp, big, sx + hofs, vline + vofs, &tc, &e,
                                    sx - floor_mod(sx + hofs, tsz));
            if (!p)
                continue;
            int hi = (e >> 13) & 1;
            uint16_t threshold = hi ? d->threshold_hi : d->threshold_lo;
            uint16_t *dst = &buf[x + PPU_LINE_ORIGIN];
            if (*dst >= threshold)
                continue;
            int pal = (e >> 10) & 7;
            int colour = d->bpp == 2 ? pal * 4 + p : d->bpp == 4 ? pal * 16 + p : p;
            *dst = (uint16_t)((hi ? d->value_hi : d->value_lo) + colour);
        }
    }
}
