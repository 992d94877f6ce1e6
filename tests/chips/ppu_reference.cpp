#include "ppu_reference.h"

#include <algorithm>

namespace ppu_test {

uint32_t out_rgb(int r, int g, int b, int brightness)
{
    auto c = [brightness](int v) { return (uint32_t)(((v << 3) | (v >> 2)) * brightness / 15); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t out_colour(uint16_t bgr555, int brightness)
{
    return out_rgb(bgr555 & 31, (bgr555 >> 5) & 31, (bgr555 >> 10) & 31, brightness);
}

uint32_t out_cgram(const PpuState *p, int i) { return out_colour(p->cgram[i & 255]); }

uint16_t math_colour(uint16_t a, uint16_t b, bool subtract, bool half)
{
    uint16_t out = 0;
    for (int shift : {0, 5, 10}) {
        int x = (a >> shift) & 31, y = (b >> shift) & 31;
        int v = subtract ? std::max(0, x - y) : x + y;
        v = half ? v >> 1 : std::min(31, v);
        out = (uint16_t)(out | v << shift);
    }
    return out;
}

namespace {

int bits_per_pixel(int mode, int n)
{
    static const int table[7][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0},
                                    {8, 2, 0, 0}, {4, 2, 0, 0}, {4, 0, 0, 0}};
    return mode < 7 ? table[mode][n & 3] : 0;
}

// Pixel (column fx, row fy) of a tile whose first row word is at word.
int planar_pixel(const PpuState *p, uint32_t word, int bpp, int fx, int fy)
{
    int v = 0;
    for (int pair = 0; pair < bpp / 2; pair++) {
        uint16_t w = p->vram[(word + (uint32_t)fy + 8u * (uint32_t)pair) & 0x7FFF];
        v |= ((w >> (7 - fx)) & 1) << (2 * pair);
        v |= ((w >> (15 - fx)) & 1) << (2 * pair + 1);
    }
    return v;
}

} // namespace

int ref_bg_at(const PpuState *p, int n, int X, int Y, bool *high, int *palette)
{
    int mode = p->r.bgmode & 7;
    int bpp = bits_per_pixel(mode, n);
    int wide = (mode == 5 || mode == 6) ? 4 : 3; // 16-pixel tiles across in the 512-pixel modes
    X &= 0x3FF;
    Y &= 0x3FF;
    uint8_t sc = p->r.bgsc[n];
    uint32_t map = (uint32_t)(sc >> 2) * 1024u + (uint32_t)((Y >> 3) & 31) * 32u + (uint32_t)((X >> wide) & 31);
    if ((sc & 1) && ((X >> (wide + 5)) & 1))
        map += 1024;
    if ((sc & 2) && Y >= 256)
        map += (sc & 1) ? 2048 : 1024;
    uint16_t e = p->vram[map & 0x7FFF];
    int fx = X & ((1 << wide) - 1), fy = Y & 7;
    if (e & 0x4000)
        fx = (1 << wide) - 1 - fx;
    if (e & 0x8000)
        fy = 7 - fy;
    uint8_t nba = n < 2 ? p->r.bg12nba : p->r.bg34nba;
    uint32_t base = (uint32_t)((n & 1) ? nba >> 4 : nba & 15) * 4096u;
    uint32_t tile = (uint32_t)((e & 0x3FF) + (fx >> 3)) & 0x3FF;
    int v = planar_pixel(p, base + tile * (uint32_t)(bpp * 4), bpp, fx & 7, fy);
    if (high)
        *high = (e & 0x2000) != 0;
    if (palette)
        *palette = (e >> 10) & 7;
    if (!v)
        return -1;
    if (bpp == 8)
        return v;
    return (v + ((mode == 0 ? n * 8 : 0) + ((e >> 10) & 7)) * (1 << bpp)) & 255;
}

int ref_bg(const PpuState *p, int n, int x, int line, bool *high)
{
    return ref_bg_at(p, n, x + p->r.hofs[n], line + p->r.vofs[n], high);
}

int ref_obj(const PpuState *p, int n, int x, int line)
{
    static const int sizes[8][2] = {{8, 16}, {8, 32}, {8, 64}, {16, 32}, {16, 64}, {32, 64}, {16, 32}, {16, 32}};
    const uint8_t *o = &p->oam[n * 4];
    int hi = (p->oam_hi[n >> 2] >> ((n & 3) * 2)) & 3;
    int size = sizes[p->r.obsel >> 5][(hi >> 1) & 1];
    int sx = o[0] | (hi & 1) << 8;
    int col = (x - sx) & 511;
    int row = (line - 1 - o[1]) & 255;
    if (col >= size || row >= size)
        return -1;
    int attr = o[3];
    if (attr & 0x40)
        col = size - 1 - col;
    if (attr & 0x80)
        row = size - 1 - row;
    uint32_t base = (uint32_t)(p->r.obsel & 7) * 8192u;
    if (attr & 1)
        base += (uint32_t)(((p->r.obsel >> 3) & 3) + 1) * 4096u;
    int tile = (o[2] & 0xF0) + 16 * (row / 8) + ((o[2] + col / 8) & 15);
    int v = planar_pixel(p, base + 16u * (uint32_t)tile, 4, col & 7, row & 7);
    if (!v)
        return -1;
    return 128 + ((attr >> 1) & 7) * 16 + v;
}

uint16_t direct_colour(int pixel, int palette)
{
    int r = ((pixel & 7) << 2) | ((palette & 1) << 1);
    int g = (((pixel >> 3) & 7) << 2) | (((palette >> 1) & 1) << 1);
    int b = (((pixel >> 6) & 3) << 3) | (((palette >> 2) & 1) << 2);
    return (uint16_t)(r | g << 5 | b << 10);
}

int ref_mode7(const PpuState *p, int x, int line)
{
    const PpuRegs &r = p->r;
    auto sext13 = [](int v) { return (v & 0x1000) ? (v & 0x1FFF) - 0x2000 : (v & 0x1FFF); };
    auto clip10 = [](int d) { return (d & 0x2000) ? (d | ~0x3FF) : (d & 0x3FF); };
    int cx = sext13(r.m7x), cy = sext13(r.m7y);
    int h = clip10(sext13(r.m7hofs) - cx), v = clip10(sext13(r.m7vofs) - cy);
    int y = (r.m7sel & 2) ? 255 - line : line;
    int32_t X = ((y * r.m7b) & ~63) + ((h * r.m7a) & ~63) + ((v * r.m7b) & ~63) + cx * 256;
    int32_t Y = ((h * r.m7c) & ~63) + ((y * r.m7d) & ~63) + ((v * r.m7d) & ~63) + cy * 256;
    int x0 = (r.m7sel & 1) ? 255 - x : x;
    X += x0 * r.m7a;
    Y += x0 * r.m7c;
    int tile;
    if ((r.m7sel & 0x80) && ((uint32_t)X | (uint32_t)Y) > 0x3FFFF) {
        if (!(r.m7sel & 0x40))
            return -1;
        tile = 0;
    } else {
        tile = p->vram[(((Y >> 11) << 7) & 0x3FFF) | ((X >> 11) & 0x7F)] & 0xFF;
    }
    int pixel = p->vram[(tile * 64 + ((Y >> 8) & 7) * 8 + ((X >> 8) & 7)) & 0x7FFF] >> 8;
    return pixel ? pixel : -1;
}

} // namespace ppu_test
