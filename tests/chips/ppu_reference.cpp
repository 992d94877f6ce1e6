#include "ppu_reference.h"

#include <algorithm>
#include <cstdio>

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

namespace {

// The sprite sizes, small/large, for OBSEL bits 5-7 as the rule lists
// them: 0 8/16, 1 8/32, 2 8/64, 3 16/32, 4 16/64, 5 32/64, 6 16/32, 7 16/32.
struct ObjSizes {
    int small[8] = {}, large[8] = {};
    ObjSizes()
    {
        const char *at = "0 8/16, 1 8/32, 2 8/64, 3 16/32, 4 16/64, 5 32/64, 6 16/32, 7 16/32";
        int select = 0, s = 0, l = 0, used = 0;
        while (std::sscanf(at, "%d %d/%d%n", &select, &s, &l, &used) == 3 && select >= 0 && select < 8) {
            small[select] = s;
            large[select] = l;
            at += used;
            if (*at == ',')
                at++;
        }
    }
};

int obj_size(uint8_t obsel, bool large)
{
    static const ObjSizes sizes;
    int select = (obsel >> 5) & 7;
    return large ? sizes.large[select] : sizes.small[select];
}

} // namespace

int ref_obj(const PpuState *p, int n, int x, int line)
{
    const uint8_t *o = &p->oam[n * 4];
    int hi = (p->oam_hi[n >> 2] >> ((n & 3) * 2)) & 3;
    int size = obj_size(p->r.obsel, (hi & 2) != 0);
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

namespace {

// Mode 7 arithmetic in 64-bit integers, step by step as the rule states it.

// A 13-bit register value as a signed number (-4096 to 4095).
int64_t signed13(int v)
{
    v &= 0x1FFF;
    return v >= 0x1000 ? v - 0x2000 : v;
}

// x mod m in 0..m-1 for any x (the bits an AND with m - 1 keeps).
int64_t low_part(int64_t x, int64_t m) { return ((x % m) + m) % m; }

// "Reduced to a signed 10-bit value": the low 10 bits, with every bit above
// them set when bit 13 of the difference is set.
int64_t signed10(int64_t d)
{
    int64_t low = low_part(d, 1024);
    return low_part(d >> 13, 2) ? low - 1024 : low;
}

// "AND NOT 63": down to a multiple of 64.
int64_t floor64(int64_t v) { return v - low_part(v, 64); }

// x / m rounded down (an arithmetic shift right).
int64_t floor_div(int64_t x, int64_t m) { return (x - low_part(x, m)) / m; }

} // namespace

int ref_mode7(const PpuState *p, int x, int line)
{
    const PpuRegs &r = p->r;
    // 1. centre and scroll
    int64_t cx = signed13(r.m7x), cy = signed13(r.m7y);
    int64_t h = signed10(signed13(r.m7hofs) - cx);
    int64_t v = signed10(signed13(r.m7vofs) - cy);
    int64_t a = r.m7a, b = r.m7b, c = r.m7c, d = r.m7d;
    // 2. the line, flipped vertically with M7SEL bit 1
    int64_t y = (r.m7sel & 2) ? 255 - line : line;
    // 3. the line's start in 1/256 pixels
    int64_t X = floor64(y * b) + floor64(h * a) + floor64(v * b) + cx * 256;
    int64_t Y = floor64(h * c) + floor64(y * d) + floor64(v * d) + cy * 256;
    // 4. the column, counted from the right with M7SEL bit 0
    int64_t column = (r.m7sel & 1) ? 255 - x : x;
    X += column * a;
    Y += column * c;
    // 5. outside the 1024 x 1024 playfield (2^18 in 1/256 pixels)
    bool outside = X < 0 || Y < 0 || X >= (1 << 18) || Y >= (1 << 18);
    int tile;
    if ((r.m7sel & 0x80) && outside) {
        if (!(r.m7sel & 0x40))
            return -1;
        tile = 0;
    } else {
        // 6. 128 x 128 tiles of 8 x 8 pixels, the map repeating
        int64_t tile_row = low_part(floor_div(Y, 2048), 128);
        int64_t tile_col = low_part(floor_div(X, 2048), 128);
        tile = p->vram[tile_row * 128 + tile_col] & 0xFF;
    }
    // the pixel inside the tile, one pixel being 256 units
    int64_t row_in_tile = low_part(floor_div(Y, 256), 8);
    int64_t col_in_tile = low_part(floor_div(X, 256), 8);
    int pixel = p->vram[tile * 64 + row_in_tile * 8 + col_in_tile] >> 8;
    return pixel ? pixel : -1;
}

} // namespace ppu_test
