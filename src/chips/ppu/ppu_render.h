/* Line renderer internals shared by the sprite pass, the window spans, the
 * background drawers and the layer compositor. */
#ifndef ORVANE_CHIPS_PPU_RENDER_H
#define ORVANE_CHIPS_PPU_RENDER_H

#include "chips/ppu/ppu.h"

#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PPU_BACKDROP 0x0500u

/* Layer numbers of the window computation. */
enum { PPU_LAYER_BG1, PPU_LAYER_BG2, PPU_LAYER_BG3, PPU_LAYER_BG4, PPU_LAYER_OBJ, PPU_LAYER_COLOR };

/* Window spans of one layer on one line: span i covers [edge[i], edge[i+1]);
 * bit i of mask is set when span i is masked; screen x of span i shows the
 * layer at x + shift[i]. */
typedef struct PpuSpans {
    int16_t edge[9];
    uint8_t count;
    uint8_t mask;
    int16_t shift[8];
} PpuSpans;

/* Sets entries -left .. 255 + right of a line buffer to the backdrop. */
static inline void ppu_fill_backdrop(uint16_t *buf, int left, int right)
{
    uint16_t *p = buf + PPU_LINE_ORIGIN - left;
    int width = left + 256 + right;
    const uint64_t four = PPU_BACKDROP * 0x0001000100010001ull;
    int i = 0;
    for (; i + 4 <= width; i += 4)
        memcpy(p + i, &four, sizeof four);
    for (; i < width; i++)
        p[i] = PPU_BACKDROP;
}

void ppu_window_spans(const PpuState *ppu, int layer, int line, int left, int right, PpuSpans *out);
/* The spans a layer is drawn over on a screen (0 main, 1 sub): its window
 * spans when the screen's window enable has the layer, else one span. */
void ppu_layer_spans(const PpuState *ppu, int layer, int line, int screen, int left, int right, PpuSpans *out);

int ppu_draw_sprites(PpuState *ppu, int line);
void ppu_draw_backgrounds(PpuState *ppu, int line, int screen);
void ppu_compose_line(PpuState *ppu, int line);

/* Drawers: write value + colour where the entry there is below threshold. */
typedef struct PpuLayerDraw PpuLayerDraw;
struct PpuLayerDraw {
    int layer;            /* 0-3 */
    int bpp;              /* 2, 4 or 8 */
    uint16_t value_hi, value_lo;
    uint16_t threshold_hi, threshold_lo;
    int offset_per_tile;  /* mode 2 */
    int clip_columns;     /* the clip columns apply to this drawer */
};

void ppu_draw_tile_layer(PpuState *ppu, uint16_t *buf, int line, const PpuLayerDraw *d, const PpuSpans *spans);
void ppu_draw_mode7(PpuState *ppu, uint16_t *buf, int line, const PpuSpans *spans);
/* Mode 7: start of line y (already through vertical mosaic) in 1/256 pixel
 * units, and the pixel at a playfield position (0: transparent). */
void ppu_mode7_line_start(const PpuState *ppu, int32_t y, int32_t *x0, int32_t *y0);
uint8_t ppu_mode7_pixel(const PpuState *ppu, const uint16_t *vram, int32_t X, int32_t Y);

/* Output row of a line, or null when there is no frame buffer wide enough. */
uint8_t *ppu_output_row(PpuState *ppu, int line);
int ppu_compositor_draws(const PpuState *ppu);
/* Extended layer entry for BG1/BG2 (n 0-1) at screen x outside 0-255, tilemap
 * position (X, Y); 0 when VRAM's own entry is to be used. */
int ppu_widebg_fetch(const PpuState *ppu, int n, int x, int X, int Y, uint16_t *entry);
/* Colour of an OBJ entry at x: the overlay's direct colour when it set one,
 * else the given CGRAM colour. */
static inline uint16_t ppu_obj_direct_colour(const PpuState *ppu, int x, uint16_t entry, uint16_t cgram_colour)
{
    unsigned code = (entry >> 8) & 15;
    if (ppu->overlay && code >= 4 && code <= 6) {
        uint16_t d = ppu->overlay_direct[x + PPU_LINE_ORIGIN];
        if (d & 0x8000)
            return (uint16_t)(d & 0x7FFF);
    }
    return cgram_colour;
}
/* HUD boxes: where screen x of layer n takes its pixel from on this line
 * (x itself outside a box line), or PPU_HUD_HOLE when it shows nothing. */
int ppu_hud_box_x(const PpuState *ppu, int n, int line, int x, int left, int right);
/* The HUD box columns [s, e) of layer n on a line; 0 when no box applies. */
int ppu_hud_box_cols(const PpuState *ppu, int n, int line, int left, int right, int *s, int *e);
/* Where screen x takes its pixel from inside a box line with columns [s, e). */
static inline int ppu_hud_box_map(int x, int s, int e, int left, int right)
{
    if (x < s - left)
        return x + left;
    if (x < s)
        return PPU_HUD_HOLE;
    if (x < e)
        return x;
    if (x < e + right)
        return PPU_HUD_HOLE;
    return x - right;
}
void ppu_update_sprite_tracking(PpuState *ppu, int line);
int ppu_layer_margin_allowed(const PpuState *ppu, int layer, int line);

/* Widescreen rules of the compositor's background drawers. */
/* Splits spans at 0 and 256 for the layer's margin scroll offsets. */
void ppu_wide_scroll_spans(const PpuState *ppu, int n, PpuSpans *spans);
/* BG3's HUD band (2bpp 8x8 tiles, no mosaic); 1 when it replaced the spans. */
int ppu_wide_hud_band(const PpuState *ppu, int line, PpuSpans *spans);
/* HUD boxes (4bpp 8x8 tiles, no mosaic, and mode 2); 1 when applied. */
int ppu_wide_hud_box_spans(const PpuState *ppu, int n, int line, PpuSpans *spans);
/* Margin fill of layer n on a line (modes 0 and 1): 0 none, else the kind. */
int ppu_wide_fill_kind(const PpuState *ppu, int n, int line);
/* Draws through the scratch buffer with the fill, merging into buf. */
void ppu_wide_fill_draw(PpuState *ppu, uint16_t *buf, int line, int kind, const PpuLayerDraw *d,
                        const PpuSpans *spans);
/* Clip columns of the 4bpp 8x8 drawers: [lo, hi) of x + shift drawn. */
int ppu_wide_clip_columns(const PpuState *ppu, int n, int *lo, int *hi);
/* Sprites: X after the right-margin rule, and also after the HUD relocation. */
int ppu_wide_sprite_right_x(const PpuState *ppu, int n, int x9);
int ppu_wide_sprite_x(const PpuState *ppu, int n, int x9, int y);
/* Edge rule in force for sprite n. */
int ppu_wide_edge_rule(const PpuState *ppu, int n);
int ppu_wide_edge_switch(void);

/* Colour math and brightness of one compositor pixel: main entry m, sub
 * entry sm (used when use_sub), clipped and math-allowed flags. */
/* Whether a window region setting (0 never, 1 outside, 2 inside, 3 always)
 * applies at a pixel inside or outside the window. */
static inline int ppu_region_applies(int sel, int inside)
{
    switch (sel & 3) {
    case 0: return 0;
    case 1: return !inside;
    case 2: return inside;
    default: return 1;
    }
}

/* Writes one output pixel (B, G, R, 0) through the brightness table T: the
 * main colour's channels, with the other colour (15-bit BGR) added or, with
 * subtract, taken away when math applies, and halved when half. */
static inline void ppu_store_pixel(const uint8_t *T, int cr, int cg, int cb, int math, uint16_t other, int subtract,
                                   int half, uint8_t *px)
{
    int base = 0;
    if (math) {
        int orr = other & 31, og = (other >> 5) & 31, ob = (other >> 10) & 31;
        if (subtract) {
            cr = cr > orr ? cr - orr : 0;
            cg = cg > og ? cg - og : 0;
            cb = cb > ob ? cb - ob : 0;
        } else {
            cr += orr;
            cg += og;
            cb += ob;
        }
        base = half ? 63 : 0;
    }
    px[0] = T[base + cb];
    px[1] = T[base + cg];
    px[2] = T[base + cr];
    px[3] = 0;
}

void ppu_math_pixel(const PpuState *ppu, int x, uint16_t m, uint16_t sm, int use_sub, int clip, int math,
                    uint8_t *px);

/* Optional outputs. */
int ppu_plane_applies(const PpuState *ppu, int plane, int line);
void ppu_planes_clear_rows(PpuState *ppu, int line);
void ppu_plane_write_row(PpuState *ppu, int plane, int line, const uint16_t *buf);
/* Merges a plane's line buffer into a screen buffer (exclusive planes keep
 * their rectangle out of it). */
void ppu_plane_merge(const PpuState *ppu, int plane, uint16_t *buf, const PpuLayerDraw *d);
int ppu_draw_overlay_sprites(PpuState *ppu, int line, int first);
void ppu_capture_planes_line(PpuState *ppu, int line);
void ppu_m7ss_line(PpuState *ppu, int line);

static inline const uint16_t *ppu_vram_view(const PpuState *ppu)
{
    return ppu->vram_override ? ppu->vram_override : ppu->vram;
}

#ifdef __cplusplus
}
#endif
#endif
