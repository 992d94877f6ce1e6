/* Layer compositor: draws the main and sub screens into line buffers, then
 * applies clipping, colour math and brightness into the frame buffer row. */
#include "chips/ppu/ppu_render.h"

#include <stddef.h>
#include <string.h>

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the compositor stores an output pixel's four bytes as one little-endian word"
#endif

/* Builds one output row from 16-bit line entries whose low byte is a CGRAM index, whose bits 8 to
   11 name the layer for colour math and whose top bits rank it. ppu_compose_line fills the main
   line with backdrop and has ppu_draw_backgrounds merge sprites and tile layers into it, then does
   the same for the sub line if colour math needs it. It then walks the colour window's spans,
   taking a palette shortcut where nothing alters the colour and math_pixel elsewhere. The sprite
   line must be ready beforehand, which ppu_draw_line sees to. */
static int layer_on(const PpuState *ppu, int layer, int screen)
{
    uint8_t en = screen ? ppu->r.ts : ppu->r.tm;
    return (en & ppu_layer_mask & (1u << layer)) != 0;
}

static void draw_bg(PpuState *ppu, uint16_t *buf, int line, int screen, const PpuLayerDraw *d)
{
    int n = d->layer;
    if (!layer_on(ppu, n, screen))
        return;
    /* A layer not allowed in the margins on this line gets zero margin widths, so its spans cover
       only the 256 centre pixels. */
    int allowed = ppu_layer_margin_allowed(ppu, n, line);
    PpuSpans spans;
    ppu_layer_spans(ppu, n, line, screen, allowed ? ppu->margin_left : 0, allowed ? ppu->margin_right : 0, &spans);
    ppu_wide_scroll_spans(ppu, n, &spans);
    int big = (ppu->r.bgmode >> (4 + n)) & 1;
    /* The high nibble holds the mosaic size less one, so 0 means 1x1 blocks and the layer can be
       drawn as if mosaic were off. */
    int mosaic = ((ppu->r.mosaic >> n) & 1) && (ppu->r.mosaic >> 4) > 0;
    if (!big && !mosaic) {
        if (n == 2 && d->bpp == 2)
            ppu_wide_hud_band(ppu, line, &spans);
        else if (d->bpp == 4 || d->offset_per_tile)
            ppu_wide_hud_box_spans(ppu, n, line, &spans);
    }
    /* The caller reuses its descriptor for the next layer, so the per-layer clip_columns setting
       goes into a copy. */
    PpuLayerDraw dd = *d;
    dd.clip_columns = !big && d->bpp == 4 && n < 2 && (ppu->r.bgmode & 7) >= 1 && (ppu->r.bgmode & 7) <= 3 &&
                      !((ppu->r.bgmode & 7) == 3 && n == 0);
    int plane = ppu_plane_applies(ppu, n, line);
    uint16_t *target = buf;
    /* A layer with its own plane is drawn alone into a zeroed line, so the plane row holds just
       that layer's pixels. ppu_plane_merge then brings it into the screen buffer, which the other
       layers still share. */
    if (plane) {
        target = ppu->plane_line[n];
        memset(target, 0, sizeof ppu->plane_line[n]);
    }
    int fill = ppu_wide_fill_kind(ppu, n, line);
    if (fill)
        ppu_wide_fill_draw(ppu, target, line, fill, &dd, &spans);
    else
        ppu_draw_tile_layer(ppu, target, line, &dd, &spans);
    if (plane) {
        /* The plane row is stored from the main screen pass only; the sub screen pass would
           otherwise write the same row a second time. */
        if (screen == 0)
            ppu_plane_write_row(ppu, n, line, target);
        ppu_plane_merge(ppu, n, buf, &dd);
    }
}

static void merge_sprites(PpuState *ppu, uint16_t *buf, int line, int screen, int take_larger)
{
    if (!ppu->line_has_sprites || !layer_on(ppu, PPU_LAYER_OBJ, screen))
        return;
    PpuSpans spans;
    ppu_layer_spans(ppu, PPU_LAYER_OBJ, line, screen, ppu->margin_left, ppu->margin_right, &spans);
    for (int s = 0; s < spans.count; s++) {
        /* A set mask bit marks a span where the window hides the sprites. */
        if (spans.mask & (1u << s))
            continue;
        for (int x = spans.edge[s]; x < spans.edge[s + 1]; x++) {
            uint16_t o = ppu->line_obj[x + PPU_LINE_ORIGIN];
            uint16_t *dst = &buf[x + PPU_LINE_ORIGIN];
            /* Overwriting is enough when sprites go in first, because the buffer then holds
               nothing but backdrop and line_obj is backdrop wherever no sprite lies. In mode 7 the
               playfield is already there, so the larger entry must win. */
            if (!take_larger || o > *dst)
                *dst = o;
        }
    }
}

void ppu_draw_backgrounds(PpuState *ppu, int line, int screen)
{
    uint16_t *buf = screen ? ppu->line_sub : ppu->line_main;
    int mode = ppu->r.bgmode & 7;
    if (mode == 7) {
        if (layer_on(ppu, PPU_LAYER_BG1, screen)) {
            PpuSpans spans;
            ppu_layer_spans(ppu, PPU_LAYER_BG1, line, screen, ppu->margin_left, ppu->margin_right, &spans);
            ppu_draw_mode7(ppu, buf, line, &spans);
        }
        merge_sprites(ppu, buf, line, screen, 1);
        return;
    }
    /* Modes 4 to 6 would leave the bare backdrop here; ppu_compositor_draws keeps them away from
       this path. */
    if (mode > 3)
        return;
    /* Done in the main screen pass alone, so that it happens once per line even when the sub
       screen is drawn too. */
    if (screen == 0 && (mode == 1 || mode == 2))
        ppu_capture_planes_line(ppu, line);
    merge_sprites(ppu, buf, line, screen, 0);
    PpuLayerDraw d;
    d.offset_per_tile = 0;
    d.clip_columns = 0;
    switch (mode) {
    case 0: {
        static const uint16_t hi[3] = {0xC000, 0xB120, 0x3240}, lo[3] = {0x8000, 0x7120, 0x1240};
        d.bpp = 2;
        for (int n = 0; n < 3; n++) {
            d.layer = n;
            d.value_hi = hi[n];
            d.value_lo = lo[n];
            /* The threshold drops the low byte, which is the layer's palette base and not part of
               its rank: BG2's 0xB120 gives threshold 0xB100 and base 0x20. */
            d.threshold_hi = hi[n] & 0xFF00;
            d.threshold_lo = lo[n] & 0xFF00;
            draw_bg(ppu, buf, line, screen, &d);
        }
        /* BG4 ranks with BG3 but only in front of lower ranks */
        d.layer = 3;
        d.value_hi = 0x3360;
        d.value_lo = 0x1360;
        /* Masking the value as for the other layers would give 0x3300, which is above BG3's
           0x3240. Clearing the layer digit as well gives 0x3000, so BG3 pixels of equal rank stay
           in front. */
        d.threshold_hi = 0x3000;
        d.threshold_lo = 0x1000;
        draw_bg(ppu, buf, line, screen, &d);
        break;
    }
    case 1: {
        d.bpp = 4;
        d.layer = 0;
        d.value_hi = d.threshold_hi = 0xC000;
        d.value_lo = d.threshold_lo = 0x8000;
        draw_bg(ppu, buf, line, screen, &d);
        d.layer = 1;
        d.value_hi = d.threshold_hi = 0xB100;
        d.value_lo = d.threshold_lo = 0x7100;
        draw_bg(ppu, buf, line, screen, &d);
        d.bpp = 2;
        d.layer = 2;
        /* Bit 3 of bgmode lifts BG3's high-priority tiles from 0x3200 to 0xF200, above BG1's
           0xC000. */
        d.value_hi = d.threshold_hi = (ppu->r.bgmode & 8) ? 0xF200 : 0x3200;
        d.value_lo = d.threshold_lo = 0x1200;
        draw_bg(ppu, buf, line, screen, &d);
        break;
    }
    default: {
        d.offset_per_tile = mode == 2;
        d.bpp = mode == 3 ? 8 : 4;
        d.layer = 0;
        d.value_hi = d.threshold_hi = 0xC000;
        d.value_lo = d.threshold_lo = 0x8000;
        draw_bg(ppu, buf, line, screen, &d);
        d.bpp = 4;
        d.layer = 1;
        d.value_hi = d.threshold_hi = 0xB100;
        d.value_lo = d.threshold_lo = 0x7100;
        draw_bg(ppu, buf, line, screen, &d);
        break;
    }
    }
}

/* Inlined into the line loop below; ppu_math_pixel is its out-of-line form. */
static inline void math_pixel(const PpuState *ppu, int x, uint16_t m, uint16_t sm, int use_sub, int clip, int math,
                              uint8_t *px)
{
    const PpuRegs *r = &ppu->r;
    const uint8_t *T = ppu->bright;
    int cr = 0, cg = 0, cb = 0;
    /* A clipped pixel starts as black but still goes through the blend, so the other colour can
       show in its place. */
    if (!clip) {
        uint16_t c = ppu_obj_direct_colour(ppu, x, m, ppu->cgram[m & 0xFF]);
        cr = c & 31;
        cg = (c >> 5) & 31;
        cb = (c >> 10) & 31;
    }
    int code = (m >> 8) & 15;
    /* Codes 0 to 5 pick the matching enable bit of cgadsub. Higher codes must not be looked up,
       since bits 6 and 7 of that register select halving and subtraction. */
    int blend = math && code <= 5 && ((r->cgadsub >> code) & 1);
    uint16_t other = r->fixed_color;
    int h = 0;
    if (blend) {
        int half = (r->cgadsub & 0x40) != 0;
        /* With the sub screen selected, a transparent sub pixel falls back to the fixed colour
           without halving. With cgadsub 0x41 and cgwsel 2, a sub entry with low byte 0 gives h =
           0, while a non-zero one gives h = 1. */
        h = half && !(r->cgwsel & 2);
        if (use_sub && (sm & 0xFF)) {
            other = ppu_obj_direct_colour(ppu, x, sm, ppu->cgram[sm & 0xFF]);
            h = half;
        }
    }
    ppu_store_pixel(T, cr, cg, cb, blend, other, r->cgadsub & 0x80, h, px);
}

/* Lets supersample_line blend its samples by the same rules as the frame's pixels. */
void ppu_math_pixel(const PpuState *ppu, int x, uint16_t m, uint16_t sm, int use_sub, int clip, int math,
                    uint8_t *px)
{
    math_pixel(ppu, x, m, sm, use_sub, clip, math, px);
}

/* The output word of every CGRAM entry at the current brightness, rebuilt
 * when CGRAM or the brightness differ from what it was built from. */
static const uint32_t *current_palette(PpuState *ppu)
{
    /* The whole CGRAM is compared, so code that changes it has no flag to set. */
    if (ppu->palette_valid && ppu->palette_bright == ppu->bright_cache &&
        memcmp(ppu->palette_cgram, ppu->cgram, sizeof ppu->cgram) == 0)
        return ppu->palette;
    const uint8_t *T = ppu->bright;
    for (int k = 0; k < 256; k++) {
        uint16_t c = ppu->cgram[k];
        /* Red is in the low five bits of a CGRAM word but goes to the third byte: 0x001F at full
           brightness becomes 0x00FF0000, stored as blue, green, red, 0. */
        ppu->palette[k] = (uint32_t)T[(c >> 10) & 31] | (uint32_t)T[(c >> 5) & 31] << 8 | (uint32_t)T[c & 31] << 16;
    }
    memcpy(ppu->palette_cgram, ppu->cgram, sizeof ppu->cgram);
    ppu->palette_bright = ppu->bright_cache;
    ppu->palette_valid = 1;
    return ppu->palette;
}

void ppu_compose_line(PpuState *ppu, int line)
{
    int left = ppu->margin_left, right = ppu->margin_right;
    /* Comes before the early returns, so a line with no output row or in forced blank does not
       keep an older frame's plane pixels. */
    ppu_planes_clear_rows(ppu, line);
    uint8_t *row = ppu_output_row(ppu, line);
    if (!row)
        return;
    if (ppu->r.inidisp & 0x80) {
        memset(row, 0, ((size_t)left + 256u + right) * 4u);
        return;
    }
    ppu_fill_backdrop(ppu->line_main, left, right);
    ppu_draw_backgrounds(ppu, line, 0);

    const PpuRegs *r = &ppu->r;
    /* The sub screen is drawn only if it can matter: math is not prevented everywhere, the sub
       screen is selected as operand and at least one layer has math enabled. */
    int use_sub = (r->cgwsel & 0x30) != 0x30 && (r->cgwsel & 2) && (r->cgadsub & 0x3F);
    if (use_sub) {
        ppu_fill_backdrop(ppu->line_sub, left, right);
        if (r->ts)
            ppu_draw_backgrounds(ppu, line, 1);
    }

    PpuSpans cw;
    ppu_window_spans(ppu, PPU_LAYER_COLOR, line, left, right, &cw);
    /* Adding or subtracting a black fixed colour without halving changes nothing, so math can be
       skipped for the whole line. */
    int plain = r->fixed_color == 0 && !(r->cgadsub & 0x40) && !use_sub;
    for (int s = 0; s < cw.count; s++) {
        int inside = (cw.mask >> s) & 1;
        int clip = ppu_region_applies(r->cgwsel >> 6, inside);
        int math = !plain && !ppu_region_applies(r->cgwsel >> 4, inside);
        /* An overlay forces the slow path, because only math_pixel asks ppu_obj_direct_colour for
           replacement colours. */
        if (!math && !clip && !ppu->overlay) {
            /* no math, no clip, no direct colours: CGRAM through brightness */
            const uint32_t *pal = current_palette(ppu);
            const uint16_t *src = ppu->line_main + PPU_LINE_ORIGIN;
            uint8_t *out = row + (size_t)left * 4u;
            int x = cw.edge[s], end = cw.edge[s + 1];
            for (; x + 4 <= end; x += 4) {
                uint32_t four[4] = {pal[src[x] & 0xFF], pal[src[x + 1] & 0xFF], pal[src[x + 2] & 0xFF],
                                    pal[src[x + 3] & 0xFF]};
                memcpy(out + (ptrdiff_t)x * 4, four, sizeof four); /* x < 0 in the left margin */
            }
            /* Finishes the zero to three pixels left over: a span from 0 to 10 is written as two
               groups of four, then x = 8 and 9. */
            for (; x < end; x++)
                memcpy(out + (ptrdiff_t)x * 4, &pal[src[x] & 0xFF], 4);
            continue;
        }
        for (int x = cw.edge[s]; x < cw.edge[s + 1]; x++)
            math_pixel(ppu, x, ppu->line_main[x + PPU_LINE_ORIGIN],
                       use_sub ? ppu->line_sub[x + PPU_LINE_ORIGIN] : 0, use_sub, clip, math,
                       row + (size_t)(x + left) * 4u);
    }
    ppu_plane_write_row(ppu, PPU_PLANE_OBJ, line, ppu->plane_line[PPU_PLANE_OBJ]);
}
