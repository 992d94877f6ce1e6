/* Per-pixel renderer: one background pixel straight from VRAM, with mosaic,
 * the 512-pixel modes, offset-per-tile, 16-pixel tiles, direct colour, mode 7
 * and its second layer (EXTBG). */
#include "chips/ppu/ppu_pixel.h"
#include "chips/ppu/ppu_tile_row.h"
#include "chips/ppu/ppu_wide.h"

/* Produces background pixels for the line context in two ways. ppu_pixel_layers_setup settles each
   layer's fixed inputs; ppu_pixel_bg_rows then decodes whole lines for the layers that need no
   per-column care, and ppu_pixel_bg fetches a single pixel for the rest. Both must pick the same
   map entry, tile and colour, so a change to the address or palette arithmetic belongs in both.
   Mode 7 has its own fetch and relies on the line origin stored in ppu beforehand. */
static inline int floor_mod(int a, int m)
{
    int r = a % m;
    return r < 0 ? r + m : r;
}

/* Rounds down for negative columns too: -3 by 8 gives -1, not 0. */
static inline int floor_div(int a, int m) { return (a - floor_mod(a, m)) / m; }

/* Bits per pixel of layer n in a mode; 0 when the mode has no such layer. */
static int layer_bpp(int mode, int n)
{
    /* The mode 7 row is 0 because its layers come through ppu_pixel_mode7. */
    static const uint8_t k_bpp[8][4] = {
        {2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0},
        {8, 2, 0, 0}, {4, 2, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0},
    };
    return k_bpp[mode & 7][n & 3];
}

/* Tilemap word address of (X, Y) with tile shifts sx (columns) and sy (rows). */
static inline uint16_t map_address(const PpuState *ppu, int layer, int sx, int sy, int X, int Y)
{
    uint8_t sc = ppu->r.bgsc[layer];
    /* Bits 0 and 1 of sc add a second screen across and down; the lower ones start 2048 words on
       when both are set. With sc 0x13 and 8-pixel tiles, (300, 300) gives 4096 + 5 * 32 + 5 + 1024
       + 2048 = 7333. */
    uint32_t a = (uint32_t)(sc >> 2) * 1024u + (uint32_t)(((Y >> sy) & 31) * 32 + ((X >> sx) & 31));
    if ((sc & 1) && ((X >> (sx + 5)) & 1))
        a += 1024;
    if ((sc & 2) && ((Y >> (sy + 5)) & 1))
        a += (sc & 1) ? 2048 : 1024;
    return (uint16_t)(a & 0x7FFF);
}

static uint16_t direct_colour(int p, int pal)
{
    /* The palette supplies one more low bit per channel: p 0xFF with palette 7 gives 30, 30, 28. */
    int r = ((p & 7) << 2) | ((pal & 1) << 1);
    int g = (((p >> 3) & 7) << 2) | (((pal >> 1) & 1) << 1);
    int b = (((p >> 6) & 3) << 3) | (((pal >> 2) & 1) << 2);
    return (uint16_t)(r | g << 5 | b << 10);
}

/* Offset-per-tile of modes 2, 4 and 6: the entries of BG3's map for screen
 * tile column k replace the scroll of BG1 or BG2 in that column. */
static void offset_per_tile(PpuPixelLine *pl, int n, int sx, int y, int *X, int *Y)
{
    const PpuState *ppu = pl->ppu;
    const PpuRegs *r = &ppu->r;
    int k = floor_div(sx + (r->hofs[n] & 7), 8);
    /* Column 0 and the left margin keep the layer's own scroll. */
    if (k < 1)
        return;
    PpuPixelLayer *L = &pl->layer[n];
    uint16_t apply = (uint16_t)(n == 0 ? 0x2000 : 0x4000);
    if (L->opt_k != k) {
        int s3 = ((r->bgmode >> 6) & 1) ? 4 : 3;
        int col = (r->hofs[2] + (k - 1) * 8) & 0x3FF;
        uint16_t eh = pl->vram[map_address(ppu, 2, s3, s3, col, r->vofs[2] & 0x3FF)];
        uint16_t ev = 0;
        /* Mode 4 has one entry per column, whose bit 15 makes it vertical; modes 2 and 6 take a
           second entry 8 lines further down. */
        if (pl->mode == 4) {
            if (eh & 0x8000) {
                ev = eh;
                eh = 0;
            }
        } else {
            ev = pl->vram[map_address(ppu, 2, s3, s3, col, (r->vofs[2] + 8) & 0x3FF)];
        }
        L->opt_k = k;
        L->opt_eh = eh;
        L->opt_ev = ev;
    }
    uint16_t eh = L->opt_eh, ev = L->opt_ev;
    if (eh & apply) {
        /* The entry replaces the scroll by whole tiles while the fine bits of X stay; column 2
           with entry offset 16 and X & 7 = 3 gives 35. */
        int coarse = k * 8 + (eh & 0x3F8);
        *X = pl->mode == 6 ? ((*X & 15) | (coarse * 2)) : ((*X & 7) | coarse);
    }
    if (ev & apply)
        *Y = y + (ev & 0x3FF);
}

void ppu_pixel_layers_setup(PpuPixelLine *pl)
{
    const PpuState *ppu = pl->ppu;
    const PpuRegs *r = &ppu->r;
    pl->hires = pl->mode == 5 || pl->mode == 6;
    for (int n = 0; n < 4; n++) {
        PpuPixelLayer *L = &pl->layer[n];
        int bpp = layer_bpp(pl->mode, n);
        int big = (r->bgmode >> (4 + n)) & 1;
        uint8_t nba = n < 2 ? r->bg12nba : r->bg34nba;
        L->bpp = (uint8_t)bpp;
        L->mosaic = ((r->mosaic >> n) & 1) && pl->mosaic_size > 1;
        L->offset_per_tile = n < 2 && (pl->mode == 2 || pl->mode == 4 || pl->mode == 6);
        L->tsx = (uint8_t)((big || pl->hires) ? 4 : 3);
        L->tsy = (uint8_t)(big ? 4 : 3);
        L->direct = bpp == 8 && (r->cgwsel & 1);
        L->hud = (uint8_t)ppu_hud_box_cols(ppu, n, pl->line, pl->left, pl->right, &L->hud_s, &L->hud_e);
        L->char_base = (uint32_t)((n & 1) ? (nba >> 4) : (nba & 15)) * 4096u;
        /* In mode 0 each layer has 32 colours of its own: palette 3 of layer 2, value 1, lands on
           index 1 + (16 + 3) * 4 = 77. */
        L->palette_base = pl->mode == 0 ? n * 8 : 0;
        L->opt_k = 0; /* columns below 1 never look up BG3 */
    }
}

void ppu_pixel_bg(PpuPixelLine *pl, int n, int x, int screen, PpuBgPixel *out)
{
    /* Callers have to test value first, as high and colour stay unset when the pixel is
       transparent. */
    out->value = 0;
    out->palette = 0;
    const PpuPixelLayer *L = &pl->layer[n];
    int bpp = L->bpp;
    if (!bpp)
        return;
    if (!pl->margin_ok[n] && (x < 0 || x >= 256))
        return;
    if (L->hud) {
        x = ppu_hud_box_map(x, L->hud_s, L->hud_e, pl->left, pl->right);
        if (x == PPU_HUD_HOLE)
            return;
    }
    const PpuState *ppu = pl->ppu;
    const PpuRegs *r = &ppu->r;
    int mos = L->mosaic;
    int sx = mos ? x - floor_mod(x, pl->mosaic_size) : x;
    int y = pl->ymos[n];
    int X = sx + r->hofs[n];
    int Y = y + r->vofs[n];
    if (pl->hires) {
        /* Each screen column holds two pixels, the odd one on the main screen and the even one on
           the sub; mosaic gives both the even one. */
        X = 2 * X + ((screen == 0 && !mos) ? 1 : 0);
        if (r->setini & 1)
            Y = 2 * Y + ((!mos && ppu->interlace_field == 0) ? 1 : 0);
    }
    if (L->offset_per_tile)
        offset_per_tile(pl, n, sx, y, &X, &Y);

    int tsx = L->tsx, tsy = L->tsy;
    X &= 0x3FF;
    Y &= 0x3FF;
    uint16_t e = pl->vram[map_address(ppu, n, tsx, tsy, X, Y)];
    int fx = X & ((1 << tsx) - 1), fy = Y & ((1 << tsy) - 1);
    /* Flipping happens before the split into 8x8 parts, so a 16-pixel tile turns as a whole.
       Offsets 9 and 10 then pick tile + 1 + 16. */
    if (e & 0x4000)
        fx = (1 << tsx) - 1 - fx;
    if (e & 0x8000)
        fy = (1 << tsy) - 1 - fy;
    int tile = ((e & 0x3FF) + (fx >> 3) + 16 * (fy >> 3)) & 0x3FF;
    uint32_t addr = L->char_base + (uint32_t)tile * (uint32_t)(bpp * 4) + (uint32_t)(fy & 7);
    /* Set ahead of the transparency test, because ppu_capture_planes_line stores the palette of
       transparent pixels too. */
    out->palette = (uint8_t)((e >> 10) & 7);
    /* Bit 31 keeps the key from being 0, the mark of an empty cache. The horizontal flip is left
       to fx, so flipped and unflipped tiles can share a decoded row. */
    uint32_t key = 0x80000000u | (uint32_t)bpp << 16 | (addr & 0x7FFF);
    if (pl->row_key[n] != key) {
        pl->row_key[n] = key;
        ppu_decode_tile_row(pl->vram, addr, bpp, 0, pl->row_px[n]);
    }
    int p = pl->row_px[n][fx & 7];
    if (!p)
        return;
    int pal = (e >> 10) & 7;
    out->value = (uint8_t)p;
    out->high = (uint8_t)((e >> 13) & 1);
    if (L->direct) {
        out->colour = direct_colour(p, pal);
        return;
    }
    int index = p + (L->palette_base + pal) * (1 << bpp);
    out->colour = ppu->cgram[index & 0xFF];
}

/* Layer n's pixels over the whole line, a tile row at a time; the same
 * pixels ppu_pixel_bg fetches one at a time. */
static void bg_row(PpuPixelLine *pl, int n)
{
    const PpuState *ppu = pl->ppu;
    const PpuRegs *r = &ppu->r;
    const PpuPixelLayer *L = &pl->layer[n];
    PpuBgPixel *out = pl->px[n] + PPU_LINE_ORIGIN;
    int bpp = L->bpp;
    int first_x = -pl->left, end_x = 256 + pl->right;
    int lo = first_x, hi = end_x;
    /* px is not cleared per line, so margin columns this layer may not show are made transparent
       here. */
    if (!pl->margin_ok[n]) {
        lo = 0;
        hi = 256;
        for (int x = first_x; x < 0; x++)
            out[x].value = out[x].palette = 0;
        for (int x = 256; x < end_x; x++)
            out[x].value = out[x].palette = 0;
    }
    int tsx = L->tsx, tsy = L->tsy;
    int mx = (1 << tsx) - 1, my = (1 << tsy) - 1;
    int Y = (pl->ymos[n] + r->vofs[n]) & 0x3FF;
    int hofs = r->hofs[n];
    int colours = 1 << bpp;
    const uint16_t *cgram = ppu->cgram;
    for (int x = lo; x < hi;) {
        int X = (x + hofs) & 0x3FF;
        /* A run stops at the next 8-pixel boundary: x -3 with no scroll wraps to X 1021 and gives
           a run of 3. */
        int count = 8 - (X & 7);
        if (count > hi - x)
            count = hi - x;
        uint16_t e = pl->vram[map_address(ppu, n, tsx, tsy, X, Y)];
        int hflip = (e >> 14) & 1;
        int fx = X & mx, fy = Y & my;
        if (hflip)
            fx = mx - fx;
        if (e & 0x8000)
            fy = my - fy;
        int tile = ((e & 0x3FF) + (fx >> 3) + 16 * (fy >> 3)) & 0x3FF;
        uint32_t addr = L->char_base + (uint32_t)tile * (uint32_t)(bpp * 4) + (uint32_t)(fy & 7);
        uint8_t row[8];
        /* The decoder applies the flip, so src below is indexed with the unflipped X; fx serves to
           choose the half of a wide tile. */
        ppu_decode_tile_row(pl->vram, addr, bpp, hflip, row);
        int pal = (e >> 10) & 7;
        uint8_t high = (uint8_t)((e >> 13) & 1);
        int base = (L->palette_base + pal) * colours;
        const uint8_t *src = row + (X & 7);
        PpuBgPixel *dst = out + x;
        for (int k = 0; k < count; k++) {
            int p = src[k];
            dst[k].value = (uint8_t)p;
            dst[k].palette = (uint8_t)pal;
            if (!p)
                continue;
            dst[k].high = high;
            dst[k].colour = L->direct ? direct_colour(p, pal) : cgram[(p + base) & 0xFF];
        }
        x += count;
    }
}

void ppu_pixel_bg_rows(PpuPixelLine *pl)
{
    const PpuState *ppu = pl->ppu;
    pl->rows_ready = 0;
    if (pl->hires || pl->mode == 7)
        return;
    uint8_t en = (uint8_t)((ppu->r.tm | ppu->r.ts) & ppu_layer_mask);
    for (int n = 0; n < 4; n++) {
        const PpuPixelLayer *L = &pl->layer[n];
        if (!L->bpp || !(en & (1u << n)) || L->mosaic || L->offset_per_tile || L->hud)
            continue;
        bg_row(pl, n);
        pl->rows_ready |= (uint8_t)(1u << n);
    }
}

void ppu_pixel_mode7(const PpuPixelLine *pl, int ext, int x, PpuBgPixel *out)
{
    out->value = 0;
    const PpuState *ppu = pl->ppu;
    const PpuRegs *r = &ppu->r;
    /* BG1 and EXTBG answer to mosaic bits 0 and 1. */
    int mos = ((r->mosaic >> ext) & 1) && pl->mosaic_size > 1;
    int sx = mos ? x - floor_mod(x, pl->mosaic_size) : x;
    int32_t col = (r->m7sel & 1) ? 255 - sx : sx;
    int32_t X = r->m7a * col + ppu->m7_line_x;
    int32_t Y = r->m7c * col + ppu->m7_line_y;
    int p = ppu_mode7_pixel(ppu, pl->vram, X, Y);
    out->high = 0;
    if (ext) {
        /* Bit 7 is the priority, so 0x80 is a transparent pixel. */
        out->high = (uint8_t)(p >> 7);
        p &= 0x7F;
    }
    if (!p)
        return;
    out->value = (uint8_t)p;
    out->colour = (!ext && (r->cgwsel & 1)) ? direct_colour(p, 0) : ppu->cgram[p];
}
