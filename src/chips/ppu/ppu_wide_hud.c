/* Screen-edge HUD elements moved out to the widened picture's edges: the HUD
 * boxes of a layer (per pixel form). */
#include "chips/ppu/ppu_render.h"

static int in_range(int line, uint8_t start, uint8_t end) { return start < end && line >= start && line < end; }

/* The HUD box columns [s, e) that apply to layer n on a line; 0 when none. */
static int hud_box(const PpuState *ppu, int n, int line, int *s, int *e)
{
    const PpuWideHints *h = &ppu->wide;
    if (n < 0 || n > 3)
        return 0;
    if (in_range(line, h->hud_box1_start[n], h->hud_box1_end[n])) {
        *s = h->hud_box1_x0[n];
        *e = h->hud_box1_x1[n];
    } else if (in_range(line, h->hud_box2_start[n], h->hud_box2_end[n])) {
        *s = h->hud_box2_x0[n];
        *e = h->hud_box2_x1[n];
    } else {
        return 0;
    }
    return *s != 0 && *s < *e;
}

int ppu_hud_box_cols(const PpuState *ppu, int n, int line, int left, int right, int *s, int *e)
{
    return !(left == 0 && right == 0) && hud_box(ppu, n, line, s, e);
}

int ppu_hud_box_x(const PpuState *ppu, int n, int line, int x, int left, int right)
{
    int s, e;
    if (!ppu_hud_box_cols(ppu, n, line, left, right, &s, &e))
        return x;
    return ppu_hud_box_map(x, s, e, left, right);
}
