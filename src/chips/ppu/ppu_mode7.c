/* Mode 7 background for the layer compositor: one affine-mapped 8bpp layer
 * over a 1024x1024 playfield. */
#include "chips/ppu/ppu_render.h"

/* Samples a playfield through a matrix held in 8.8 fixed point. ppu_mode7_line_start gives the
   position of screen column 0, callers move on by A and C per column, and ppu_mode7_pixel looks up
   one texel. ppu_draw_mode7 does this over the unmasked spans of a line, while the per-pixel
   renderer calls the other two itself. */
static int32_t sext13(uint16_t v) { return (int32_t)((v & 0x1FFF) ^ 0x1000) - 0x1000; }

static int32_t clip10(int32_t d)
{
    /* Bit 13 is the sign here, as the difference of two 13-bit values stays within -8191..8191;
       1500 becomes 476 and -1500 becomes -476. */
    return (d & 0x2000) ? (d | ~0x3FF) : (d & 0x3FF);
}

uint8_t ppu_mode7_pixel(const PpuState *ppu, const uint16_t *vram, int32_t X, int32_t Y)
{
    uint32_t tile;
    /* As unsigned, a negative coordinate also exceeds 0x3FFFF, so one test covers both sides of
       the playfield. */
    if ((ppu->r.m7sel & 0x80) && (((uint32_t)X | (uint32_t)Y) > 0x3FFFFu)) {
        if (!(ppu->r.m7sel & 0x40))
            return 0;
        tile = 0;
    } else {
        uint32_t row = ((uint32_t)(Y >> 11) << 7) & 0x3FFF;
        uint32_t col = (uint32_t)(X >> 11) & 0x7F;
        tile = vram[row | col] & 0xFF;
    }
    /* X 0x1234 is pixel 18: map column 2, texel 2. */
    uint32_t addr = tile * 64u + (uint32_t)((Y >> 8) & 7) * 8u + (uint32_t)((X >> 8) & 7);
    return (uint8_t)(vram[addr & 0x7FFF] >> 8);
}

void ppu_mode7_line_start(const PpuState *ppu, int32_t y, int32_t *x0, int32_t *y0)
{
    const PpuRegs *r = &ppu->r;
    int32_t cx = sext13(r->m7x), cy = sext13(r->m7y);
    int32_t h = clip10(sext13(r->m7hofs) - cx);
    int32_t v = clip10(sext13(r->m7vofs) - cy);
    int32_t A = r->m7a, B = r->m7b, C = r->m7c, D = r->m7d;
    if (r->m7sel & 2)
        y = 255 - y;
    *x0 = ((y * B) & ~63) + ((h * A) & ~63) + ((v * B) & ~63) + cx * 256;
    *y0 = ((h * C) & ~63) + ((y * D) & ~63) + ((v * D) & ~63) + cy * 256;
}

void ppu_draw_mode7(PpuState *ppu, uint16_t *buf, int line, const PpuSpans *spans)
{
    const uint16_t *vram = ppu_vram_view(ppu);
    const PpuRegs *r = &ppu->r;
    int32_t A = r->m7a, C = r->m7c;
    int size = (r->mosaic >> 4) + 1;
    int mosaic = (r->mosaic & 1) && size > 1;
    int32_t y = (r->mosaic & 1) ? ppu->mosaic_table[line & 255] : line;
    int32_t X0, Y0;
    ppu_mode7_line_start(ppu, y, &X0, &Y0);
    int flip = r->m7sel & 1;
    int32_t dx = flip ? -A : A, dy = flip ? -C : C;

    for (int s = 0; s < spans->count; s++) {
        if (spans->mask & (1u << s))
            continue;
        int a = spans->edge[s], b = spans->edge[s + 1];
        int32_t x0 = flip ? 255 - a : a;
        int32_t X = X0 + x0 * A, Y = Y0 + x0 * C;
        uint8_t p = 0;
        for (int x = a; x < b; x++, X += dx, Y += dy) {
            /* A span's first column is sampled even inside a mosaic block, as p starts at 0 for
               each span. */
            if (!mosaic || x == a || ((x % size) + size) % size == 0)
                p = ppu_mode7_pixel(ppu, vram, X, Y);
            if (!p)
                continue;
            uint16_t *dst = &buf[x + PPU_LINE_ORIGIN];
            if (*dst < 0x5000)
                *dst = (uint16_t)(0x5000 + p);
        }
    }
}
