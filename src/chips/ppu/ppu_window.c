/* Window spans: the two windows of a layer split the line at their edges and
 * combine by the layer's window logic. */
#include "chips/ppu/ppu_render.h"

/* Cuts a line into spans over which the state of both windows stays constant and sets one mask bit
   for each span the window logic masks. ppu_layer_spans emits a single unmasked span when the
   layer's bit in tmw or tsw is clear; otherwise ppu_window_spans collects the window edges, sorts
   them and evaluates the spans between them. Coordinates run from -left to 256 + right, so the
   margins beside the 256 pixels take part too. */
static int window_logic(const PpuState *ppu, int layer)
{
    if (layer < 4)
        return (ppu->r.wbglog >> (2 * layer)) & 3;
    return (ppu->r.wobjlog >> (2 * (layer - 4))) & 3;
}

static int window_select(const PpuState *ppu, int layer)
{
    uint32_t word = (uint32_t)ppu->r.wsel[0] | ((uint32_t)ppu->r.wsel[1] << 8) | ((uint32_t)ppu->r.wsel[2] << 16);
    return (int)((word >> (4 * layer)) & 15);
}

static void add_edge(int16_t *edges, int *n, int e, int lo, int hi)
{
    /* Edges on or beyond the ends, like repeated ones, would only create spans of zero width, so
       they are dropped. */
    if (e <= lo || e >= hi)
        return;
    for (int i = 0; i < *n; i++)
        if (edges[i] == e)
            return;
    edges[(*n)++] = (int16_t)e;
}

void ppu_window_spans(const PpuState *ppu, int layer, int line, int left, int right, PpuSpans *out)
{
    (void)line;
    int lo = -left, hi = 256 + right;
    int sel = window_select(ppu, layer);
    /* With sel = 11 (binary 1011) both windows are enabled and only the first is inverted. */
    int en[2] = {(sel >> 1) & 1, (sel >> 3) & 1};
    int inv[2] = {sel & 1, (sel >> 2) & 1};
    int wl[2], wr[2], empty[2];
    int16_t inner[4];
    int n = 0;

    const PpuWideHints *h = &ppu->wide;
    int widen = layer < 6 && ((h->window_ext_mask >> layer) & 1);
    for (int w = 0; w < 2; w++) {
        int l = ppu->r.wh[w * 2], r = ppu->r.wh[w * 2 + 1];
        /* Emptiness is judged on the raw registers, before the edges are stretched into the
           margins. */
        empty[w] = l > r;
        if (l == 0)
            l = lo;
        if (r == 255)
            r = 255 + right;
        if (widen && ((h->window_ext_flags >> w) & 1) && !empty[w]) {
            /* With left = 40, an edge at 100 moves to 60, while one already at -40 stays there. */
            l = l - left < lo ? lo : l - left;
            r = r + right > 255 + right ? 255 + right : r + right;
        }
        wl[w] = l;
        wr[w] = r;
        if (en[w] && !empty[w]) {
            add_edge(inner, &n, l, lo, hi);
            /* The right edge is inclusive, so the next span starts one pixel later. */
            add_edge(inner, &n, r + 1, lo, hi);
        }
    }
    /* sort the inner edges (at most four) */
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && inner[j - 1] > inner[j]; j--) {
            int16_t t = inner[j];
            inner[j] = inner[j - 1];
            inner[j - 1] = t;
        }
    out->edge[0] = (int16_t)lo;
    for (int i = 0; i < n; i++)
        out->edge[1 + i] = inner[i];
    out->edge[n + 1] = (int16_t)hi;
    out->count = (uint8_t)(n + 1);
    out->mask = 0;
    for (int i = 0; i < 8; i++)
        out->shift[i] = 0;
    if (!en[0] && !en[1])
        return;

    int logic = window_logic(ppu, layer);
    for (int s = 0; s < out->count; s++) {
        /* No edge lies inside a span, so its first pixel decides for all of it. */
        int x = out->edge[s];
        int m[2];
        for (int w = 0; w < 2; w++)
            m[w] = (!empty[w] && x >= wl[w] && x <= wr[w]) ^ inv[w];
        int masked;
        if (en[0] && en[1]) {
            switch (logic) {
            case 0: masked = m[0] | m[1]; break;
            case 1: masked = m[0] & m[1]; break;
            case 2: masked = m[0] ^ m[1]; break;
            default: masked = !(m[0] ^ m[1]); break;
            }
        } else {
            masked = en[0] ? m[0] : m[1];
        }
        if (masked)
            out->mask |= (uint8_t)(1u << s);
    }
}

void ppu_layer_spans(const PpuState *ppu, int layer, int line, int screen, int left, int right, PpuSpans *out)
{
    uint8_t wen = screen ? ppu->r.tsw : ppu->r.tmw;
    if (wen & (1u << layer)) {
        ppu_window_spans(ppu, layer, line, left, right, out);
        return;
    }
    out->edge[0] = (int16_t)-left;
    out->edge[1] = (int16_t)(256 + right);
    out->count = 1;
    out->mask = 0;
    for (int i = 0; i < 8; i++)
        out->shift[i] = 0;
}
