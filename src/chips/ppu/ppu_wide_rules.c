/* Widescreen margin rules: which layers show margins on a line, margin scroll
 * offsets, BG3's HUD band and the HUD boxes as span lists, clip columns, and
 * the sprite rules (right margin, HUD sprites, the edge rule). */
#include "chips/ppu/ppu_render.h"
#include "platform/posix/env_switches.h"

#include <stdlib.h>

static int in_lines(int line, uint8_t start, uint8_t end) { return start < end && line >= start && line < end; }

/* Layer numbers outside 0-3 are not restricted by these hints and get 1. */
int ppu_layer_margin_allowed(const PpuState *ppu, int layer, int line)
{
    const PpuWideHints *h = &ppu->wide;
    if (layer < 0 || layer > 3)
        return 1;
    uint8_t bit = (uint8_t)(1u << layer);
    if (h->margin_layer_mask && !(h->margin_layer_mask & bit))
        return 0;
    /* Blanked layers show no margins of their own; wrapped, mirrored and stretched ones get theirs
       rebuilt by ppu_wide_fill_draw instead. */
    if ((h->blank_mask | h->mirror_mask | h->wrap_mask) & bit)
        return 0;
    if (in_lines(line, h->blank_start[layer], h->blank_end[layer]) ||
        in_lines(line, h->wrap_start[layer], h->wrap_end[layer]) ||
        in_lines(line, h->stretch_start[layer], h->stretch_end[layer]))
        return 0;
    if (layer == 2)
        return h->bg3_margin_start != 0 && line >= h->bg3_margin_start;
    return 1;
}

/* Replaces the spans with [e0, e1), [e1, e2), ... with the given masks and
 * shifts; at most eight. */
static void set_spans(PpuSpans *s, const int *edges, int count, uint8_t mask, const int *shift)
{
    s->count = (uint8_t)count;
    s->mask = mask;
    /* count spans need count + 1 edges, hence the inclusive bound. */
    for (int i = 0; i <= count; i++)
        s->edge[i] = (int16_t)edges[i];
    for (int i = 0; i < 8; i++)
        s->shift[i] = (int16_t)(i < count ? shift[i] : 0);
}

/* Cuts each span at screen x 0 and 256 and adds the scroll offset to the margin pieces only. With
   scroll_left 8 and scroll_right 16, an unshifted span [-40, 296) becomes [-40, 0) shifted -8, [0,
   256) unshifted and [256, 296) shifted +16. */
void ppu_wide_scroll_spans(const PpuState *ppu, int n, PpuSpans *spans)
{
    if (n < 0 || n > 3)
        return;
    int lo_off = -(int)ppu->wide.scroll_left[n], hi_off = ppu->wide.scroll_right[n];
    if (!lo_off && !hi_off)
        return;
    PpuSpans out;
    int count = 0;
    out.mask = 0;
    for (int s = 0; s < spans->count && count < 8; s++) {
        int a = spans->edge[s], b = spans->edge[s + 1];
        /* The candidates keep only values inside [a, b] that grow strictly, so no empty piece
           arises: [0, 256) yields just 0 and 256. */
        int cuts[4] = {a, 0, 256, b}, nc = 0, pts[4];
        for (int i = 0; i < 4; i++)
            if (cuts[i] >= a && cuts[i] <= b && (nc == 0 || cuts[i] > pts[nc - 1]))
                pts[nc++] = cuts[i];
        for (int i = 0; i + 1 < nc && count < 8; i++) {
            out.edge[count] = (int16_t)pts[i];
            out.shift[count] = (int16_t)(spans->shift[s] + (pts[i] < 0 ? lo_off : pts[i] >= 256 ? hi_off : 0));
            /* Each piece inherits the mask bit of the span it was cut from. */
            if ((spans->mask >> s) & 1)
                out.mask |= (uint8_t)(1u << count);
            count++;
            /* Closes the list after each piece; the next piece writes its own start over this
               edge. */
            out.edge[count] = (int16_t)pts[i + 1];
        }
    }
    if (count == 0)
        return;
    out.count = (uint8_t)count;
    for (int i = count; i < 8; i++)
        out.shift[i] = 0;
    *spans = out;
}

/* A set mask bit marks an empty span, so this holds only while nothing has split or hidden the
   layer's line. The HUD split discards the old list and would lose such cuts. */
static int single_open_span(const PpuSpans *s) { return s->count == 1 && !(s->mask & 1); }

/* The five spans of a HUD split: [lo, s - l) shifted +l, [s - l, s) empty,
 * [s, e) as is, [e, e + r) empty, [e + r, hi) shifted -r. */
static int hud_split(PpuSpans *spans, int s, int e, int l, int r)
{
    /* With s 64, e 192 and margins of 40 the edges are -40, 24, 64, 192, 232 and 296: columns 0-63
       appear from x -40, and columns 192-255 end at the right edge. */
    int lo = -l, hi = 256 + r;
    int edges[6] = {lo, s - l, s, e, e + r, hi};
    /* Edges out of order leave the spans untouched and return 0. */
    for (int i = 0; i < 5; i++)
        if (edges[i] > edges[i + 1])
            return 0;
    int shift[5] = {l, 0, 0, 0, -r};
    set_spans(spans, edges, 5, (uint8_t)((1u << 1) | (1u << 3)), shift);
    return 1;
}

/* Splits the lines above the band end at hud_left and hud_right. HUD mode replaces the spans even
   if they were already cut; otherwise one open span is required. */
int ppu_wide_hud_band(const PpuState *ppu, int line, PpuSpans *spans)
{
    const PpuWideHints *h = &ppu->wide;
    int hud_mode = (h->hud_flags & 0x80) != 0;
    int band = h->hud_flags & 0x7F;
    int w = ppu->margin_widest;
    if (!(hud_mode || single_open_span(spans)) || line >= band || w == 0)
        return 0;
    int L = h->hud_left, R = h->hud_right;
    if (L > R)
        return 0;
    return hud_split(spans, L, R, w, w);
}

static int remap_area_for(const PpuState *ppu, int n, int line)
{
    for (int a = 0; a < 6; a++)
        if (in_lines(line, ppu->wide.remap_start[a][n], ppu->wide.remap_end[a][n]) && ppu->wide.remap_count[a][n])
            return 1;
    return 0;
}

/* Box 1 is preferred, and once its lines match, box 2 is not tried even if box 1's columns are
   unusable. Remapped lines are refused, since fill_remap places their columns itself. */
int ppu_wide_hud_box_spans(const PpuState *ppu, int n, int line, PpuSpans *spans)
{
    const PpuWideHints *h = &ppu->wide;
    if (n < 0 || n > 3 || !single_open_span(spans) || remap_area_for(ppu, n, line))
        return 0;
    int s, e;
    if (in_lines(line, h->hud_box1_start[n], h->hud_box1_end[n])) {
        s = h->hud_box1_x0[n];
        e = h->hud_box1_x1[n];
    } else if (in_lines(line, h->hud_box2_start[n], h->hud_box2_end[n])) {
        s = h->hud_box2_x0[n];
        e = h->hud_box2_x1[n];
    } else {
        return 0;
    }
    /* A start of 0 counts as no box. */
    if (s == 0 || s >= e)
        return 0;
    int hud_mode = (h->hud_flags & 0x80) != 0;
    int l = hud_mode ? ppu->margin_widest : ppu->margin_left;
    int r = hud_mode ? ppu->margin_widest : ppu->margin_right;
    if (l == 0 && r == 0)
        return 0;
    return hud_split(spans, s, e, l, r);
}

/* Writes lo and hi only when returning 1. Clips of 8 and 16 give [8, 240). With both clips 0, BG1
   is held to the native 256 columns while BG2 stays unrestricted. */
int ppu_wide_clip_columns(const PpuState *ppu, int n, int *lo, int *hi)
{
    if (!ppu->wide_clip || n < 0 || n > 1)
        return 0;
    int l = ppu->wide.clip_left[n], r = ppu->wide.clip_right[n];
    if (l || r) {
        *lo = l;
        *hi = 256 - r;
        return 1;
    }
    if (n == 0) {
        *lo = 0;
        *hi = 256;
        return 1;
    }
    return 0;
}

/* ---- sprites ---- */

static int bit_of(const uint8_t *bitmap, int n) { return (bitmap[(n >> 3) & 15] >> (n & 7)) & 1; }

/* The distance wraps at 256, so a sprite below first falls far outside: sprite 2 with first 120
   gives 138, beyond a count of 16. */
static int in_group(int n, int first, int count) { return count && ((n - first) & 0xFF) < count; }

int ppu_wide_sprite_right_x(const PpuState *ppu, int n, int x9)
{
    /* X values from 256 up normally stand for positions left of the screen: 500 becomes -12. Those
       within the right margin are kept, but when right_list_on is set only for sprites in
       right_list. */
    if (x9 >= 256 && !(x9 < 256 + ppu->margin_right && (!ppu->right_list_on || bit_of(ppu->right_list, n))))
        return x9 - 512;
    return x9;
}

int ppu_wide_sprite_x(const PpuState *ppu, int n, int x9, int y)
{
    int x = ppu_wide_sprite_right_x(ppu, n, x9);
    const PpuWideHints *h = &ppu->wide;
    int hud_line = h->hud_sprite_band_end && (y < h->hud_sprite_band_end || y >= 224);
    /* Only sprites of the two HUD groups on a HUD line move; others keep the position settled
       above. */
    if (!hud_line || !(in_group(n, h->hud_sprite1_first, h->hud_sprite1_count) ||
                       in_group(n, h->hud_sprite2_first, h->hud_sprite2_count)))
        return x;
    int hud_mode = (h->hud_flags & 0x80) != 0;
    if (x < h->hud_left)
        return x - (hud_mode ? ppu->margin_widest : ppu->margin_left);
    /* Sprites already in the right margin, at 256 or beyond, are not pushed out a second time. */
    if (x >= h->hud_right && x < 256)
        return x + (hud_mode ? ppu->margin_widest : ppu->margin_right);
    return x;
}

/* The environment is read on the first call and the answer kept. The rule is on unless the value
   starts with '0', so an unset variable leaves it on. */
int ppu_wide_edge_switch(void)
{
    static int value = -1;
    if (value < 0) {
        const char *v = plat_env_switch("ORVANE_WS_OBJ_EDGE_CLIP");
        value = !(v && v[0] == '0');
    }
    return value;
}

/* Returns 1 when the edge rule applies to sprite n. Exempt sprites escape it, and so do tracked
   ones as long as their countdown is not 0. */
int ppu_wide_edge_rule(const PpuState *ppu, int n)
{
    if (!ppu->edge_clip || !ppu_wide_edge_switch() || bit_of(ppu->edge_exempt, n))
        return 0;
    int moving = ppu->track_on && ppu->track_countdown[n & 127] != 0;
    return !moving;
}
