/* Per-pixel renderer: every pixel walks the mode's layer order front to back,
 * takes the first visible candidate on the main and the sub screen, then
 * applies the colour window, colour math and brightness. */
#include "chips/ppu/ppu_pixel.h"

#include <string.h>

/* Candidate codes of the layer order tables. */
#define C_OBJ(n) (0x10 | (n))                 /* sprites of priority n */
#define C_BG(n, hi) (0x20 | ((n) << 1) | (hi)) /* layer n, tile priority bit */
#define C_M7 0x40                             /* mode 7 BG1 */
#define C_EXT(hi) (0x50 | (hi))               /* EXTBG, pixel bit 7 */

/* Each table lists candidates front to back and ends with 0, which no candidate code equals. A
   tiled background appears twice, once per tile priority, so that sprites can go between its two
   halves. */
static const uint8_t k_order0[] = {C_OBJ(3), C_BG(0, 1), C_BG(1, 1), C_OBJ(2), C_BG(0, 0), C_BG(1, 0), C_OBJ(1),
                                   C_BG(2, 1), C_BG(3, 1), C_OBJ(0), C_BG(2, 0), C_BG(3, 0), 0};
static const uint8_t k_order1[] = {C_OBJ(3), C_BG(0, 1), C_BG(1, 1), C_OBJ(2), C_BG(0, 0), C_BG(1, 0),
                                   C_OBJ(1), C_BG(2, 1), C_OBJ(0), C_BG(2, 0), 0};
/* Bit 3 of bgmode brings BG3's priority tiles in front of the sprites; its other tiles stay at the
   back. */
static const uint8_t k_order1_bg3[] = {C_BG(2, 1), C_OBJ(3), C_BG(0, 1), C_BG(1, 1), C_OBJ(2),
                                       C_BG(0, 0), C_BG(1, 0), C_OBJ(1), C_OBJ(0), C_BG(2, 0), 0};
static const uint8_t k_order2[] = {C_OBJ(3), C_BG(0, 1), C_OBJ(2), C_BG(1, 1),
                                   C_OBJ(1), C_BG(0, 0), C_OBJ(0), C_BG(1, 0), 0};
static const uint8_t k_order6[] = {C_OBJ(3), C_BG(0, 1), C_OBJ(2), C_OBJ(1), C_BG(0, 0), C_OBJ(0), 0};
static const uint8_t k_order7[] = {C_OBJ(3), C_OBJ(2), C_OBJ(1), C_M7, C_OBJ(0), 0};
static const uint8_t k_order7_ext[] = {C_OBJ(3), C_OBJ(2), C_EXT(1), C_OBJ(1), C_M7, C_OBJ(0), C_EXT(0), 0};

static const uint8_t *layer_order(const PpuState *ppu)
{
    switch (ppu->r.bgmode & 7) {
    case 0: return k_order0;
    case 1: return (ppu->r.bgmode & 8) ? k_order1_bg3 : k_order1;
    case 6: return k_order6;
    case 7: return (ppu->r.setini & 0x40) ? k_order7_ext : k_order7;
    default: return k_order2;
    }
}

/* Edges are half-open, so a column on an edge belongs to the span on its right; a column outside
   the list counts as unmasked. */
int ppu_spans_masked(const PpuSpans *s, int x)
{
    if (!s->mask)
        return 0;
    for (int i = 0; i < s->count; i++)
        if (x >= s->edge[i] && x < s->edge[i + 1])
            return (s->mask >> i) & 1;
    return 0;
}

/* C's remainder takes the sign of a, so a line above mosaic_start would give a negative offset; -3
   with size 4 gives 1 here. */
static inline int floor_mod(int a, int m)
{
    int r = a % m;
    return r < 0 ? r + m : r;
}

/* EXTBG counts as layer 1, so BG2's enable and window bits govern it. 0x25, BG3 with priority,
   gives (0x25 >> 1) & 3 = 2. */
static int candidate_layer(int code)
{
    return code < 0x20 ? PPU_LAYER_OBJ : code >= 0x50 ? 1 : code >= 0x40 ? 0 : (code >> 1) & 3;
}

/* The candidates of the layer order that screen shows on this line. */
static void shown_order(PpuPixelLine *pl, int screen)
{
    const PpuState *ppu = pl->ppu;
    uint8_t en = (uint8_t)((screen ? ppu->r.ts : ppu->r.tm) & ppu_layer_mask);
    int k = 0;
    for (const uint8_t *c = layer_order(ppu); *c; c++) {
        int layer = candidate_layer(*c);
        if (!(en & (1u << layer)))
            continue;
        pl->order[screen][k] = *c;
        pl->order_layer[screen][k] = (uint8_t)layer;
        k++;
    }
    pl->order[screen][k] = 0;
}

/* The calls build on each other: the layer set-up needs mode, margins and mosaic_size, and the row
   fill needs its result plus ymos and margin_ok. row_key has to be cleared because the callers
   pass an uninitialised local. */
void ppu_pixel_line_setup(PpuPixelLine *pl, PpuState *ppu, int line)
{
    pl->ppu = ppu;
    pl->vram = ppu_vram_view(ppu);
    pl->line = line;
    pl->mode = ppu->r.bgmode & 7;
    pl->left = ppu->margin_left;
    pl->right = ppu->margin_right;
    memset(pl->row_key, 0, sizeof pl->row_key);
    int size = (ppu->r.mosaic >> 4) + 1;
    pl->mosaic_size = size;
    for (int n = 0; n < 4; n++) {
        int mos = ((ppu->r.mosaic >> n) & 1) && size > 1;
        pl->ymos[n] = mos ? line - floor_mod(line - ppu->mosaic_start, size) : line;
        pl->margin_ok[n] = ppu_layer_margin_allowed(ppu, n, line);
    }
    for (int l = 0; l < 6; l++)
        ppu_window_spans(ppu, l, line, pl->left, pl->right, &pl->win[l]);
    ppu_pixel_layers_setup(pl);
    ppu_pixel_bg_rows(pl);
    shown_order(pl, 0);
    shown_order(pl, 1);
    /* The origin is kept in ppu, where ppu_pixel_mode7 reads it for BG1 and EXTBG alike, so both
       follow BG1's vertical mosaic. */
    if (pl->mode == 7)
        ppu_mode7_line_start(ppu, pl->ymos[0], &ppu->m7_line_x, &ppu->m7_line_y);
}

/* A resolved screen pixel. */
typedef struct ScreenPixel {
    uint16_t colour; /* BGR555 */
    uint8_t code;    /* layer code 0-6 */
    uint8_t backdrop;
} ScreenPixel;

static uint16_t obj_colour(const PpuState *ppu, int x, uint16_t entry)
{
    return ppu_obj_direct_colour(ppu, x, entry, ppu->cgram[entry & 0xFF]);
}

/* The front visible candidate at x on screen 0 (main) or 1 (sub). */
static void resolve(PpuPixelLine *pl, int x, int screen, ScreenPixel *out)
{
    const PpuState *ppu = pl->ppu;
    uint8_t wen = screen ? ppu->r.tsw : ppu->r.tmw;
    PpuBgPixel bg[5];
    const PpuBgPixel *got[5];
    uint8_t fetched = 0;
    const uint8_t *order = pl->order[screen], *order_layer = pl->order_layer[screen];
    for (int k = 0; order[k]; k++) {
        int code = order[k];
        int layer = order_layer[k];
        if ((wen & (1u << layer)) && ppu_spans_masked(&pl->win[layer], x))
            continue;
        if (layer == PPU_LAYER_OBJ) {
            uint16_t e = ppu->line_obj[x + PPU_LINE_ORIGIN];
            /* The top nibble of a sprite entry is 2 + 4 * priority, so priority 3 is 14; an entry
               of 0 matches no candidate. */
            if ((e >> 12) != 2 + 4 * (code & 3))
                continue;
            out->colour = obj_colour(ppu, x, e);
            /* Code 6 keeps sprites with a colour index below 0xC0 out of colour math, as
               write_pixel accepts codes up to 5. */
            out->code = (uint8_t)((e & 0xFF) < 0xC0 ? 6 : 4);
            out->backdrop = 0;
            return;
        }
        /* slot 4 keeps the EXTBG pixel apart from BG2's tile fetch */
        int slot = code >= 0x50 ? 4 : layer;
        /* The same layer can come up for both priorities; its pixel is fetched once and the second
           visit reuses it through got. */
        if (!(fetched & (1u << slot))) {
            fetched |= (uint8_t)(1u << slot);
            got[slot] = &bg[slot];
            if (code >= 0x40)
                ppu_pixel_mode7(pl, code >= 0x50, x, &bg[slot]);
            else if (pl->rows_ready & (1u << layer))
                got[slot] = &pl->px[layer][x + PPU_LINE_ORIGIN];
            else
                ppu_pixel_bg(pl, layer, x, screen, &bg[slot]);
        }
        const PpuBgPixel *b = got[slot];
        if (!b->value)
            continue;
        /* high may be unset for a transparent pixel, so this test has to follow the value test. */
        if (code != C_M7 && b->high != (code & 1))
            continue;
        out->colour = b->colour;
        out->code = (uint8_t)layer;
        out->backdrop = 0;
        return;
    }
    out->colour = ppu->cgram[0];
    /* Code 5 selects the backdrop's enable bit in cgadsub. */
    out->code = 5;
    out->backdrop = 1;
}

static void write_pixel(PpuPixelLine *pl, int x, uint8_t *px)
{
    const PpuState *ppu = pl->ppu;
    const PpuRegs *r = &ppu->r;
    const uint8_t *T = ppu->bright;
    ScreenPixel m;
    resolve(pl, x, 0, &m);
    int inside = ppu_spans_masked(&pl->win[PPU_LAYER_COLOR], x);
    int cr = 0, cg = 0, cb = 0;
    /* This region blackens the main colour but does not stop the math, which has its own region in
       bits 4 and 5. */
    if (!ppu_region_applies(r->cgwsel >> 6, inside)) {
        cr = m.colour & 31;
        cg = (m.colour >> 5) & 31;
        cb = (m.colour >> 10) & 31;
    }
    int math = !ppu_region_applies(r->cgwsel >> 4, inside) && m.code <= 5 && ((r->cgadsub >> m.code) & 1);
    uint16_t other = r->fixed_color;
    int h = 0;
    if (math) {
        int half = (r->cgadsub & 0x40) != 0;
        /* The fixed colour is halved when it is the chosen operand. With the sub screen chosen,
           halving comes back only if a real sub pixel is found, so a sub backdrop falls back to
           the fixed colour unhalved. */
        h = half && !(r->cgwsel & 2);
        if (r->cgwsel & 2) {
            ScreenPixel s;
            resolve(pl, x, 1, &s);
            if (!s.backdrop) {
                other = s.colour;
                h = half;
            }
        }
    }
    ppu_store_pixel(T, cr, cg, cb, math, other, r->cgadsub & 0x80, h, px);
}

void ppu_render_line_pixelwise(PpuState *ppu, int line)
{
    if (!ppu || line < 1 || line > 224)
        return;
    uint8_t *row = ppu_output_row(ppu, line);
    if (!row)
        return;
    size_t width = (size_t)ppu->margin_left + 256u + ppu->margin_right;
    if (ppu->r.inidisp & 0x80) {
        memset(row, 0, width * 4u);
        return;
    }
    PpuPixelLine pl;
    ppu_pixel_line_setup(&pl, ppu, line);
    /* x starts at -left while the row starts at its leftmost margin pixel, hence the shift by
       left. */
    for (int x = -pl.left; x < 256 + pl.right; x++)
        write_pixel(&pl, x, row + (size_t)(x + pl.left) * 4u);
}
