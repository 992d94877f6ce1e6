/*
 * Builds 8x8 tile patterns as 64 colour numbers in row order, pixel (x, y) at index y * 8 + x, and
 * writes tilemap entries and colours straight into the PPU's vram and cgram arrays, not through
 * the register ports. The patterns come back by value; the header's inline helpers hand them on to
 * put_tile.
 */
#include "ppu_scene.h"


namespace ppu_test {

Pixels tile_solid(uint8_t v)
{
    Pixels p;
    p.fill(v);
    return p;
}

Pixels tile_checker(uint8_t a, uint8_t b, int cell)
{
    Pixels p;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            p[y * 8 + x] = ((x / cell + y / cell) & 1) ? b : a;
    return p;
}

Pixels tile_ring(uint8_t border, uint8_t inside)
{
    Pixels p;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            p[y * 8 + x] = (x == 0 || y == 0 || x == 7 || y == 7) ? border : inside;
    return p;
}

Pixels tile_diag(uint8_t line, uint8_t other)
{
    Pixels p;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            p[y * 8 + x] = ((x + y) % 4 < 2) ? line : other;
    return p;
}

Pixels tile_arrow(uint8_t fg, uint8_t bg)
{
    static const char *rows[8] = {
        "XXXXX...", "XX......", "X.X.....", "X..X....", "X...X...", ".....X..", "......X.", ".......X",
    };
    Pixels p;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            p[y * 8 + x] = rows[y][x] == 'X' ? fg : bg;
    return p;
}

Pixels tile_ramp(uint8_t base)
{
    Pixels p;
    for (int i = 0; i < 64; i++)
        p[i] = (uint8_t)(base + i);
    return p;
}

void map_rect(PpuState *p, uint32_t base, int c0, int r0, int c1, int r1, uint16_t entry)
{
    // The end column and row are excluded. Coordinates wrap inside the 32x32 map, so column 33
    // lands on column 1.
    for (int r = r0; r < r1; r++)
        for (int c = c0; c < c1; c++)
            p->vram[(base + (uint32_t)((r & 31) * 32 + (c & 31))) & 0x7FFF] = entry;
}

void palette_ramp(PpuState *p, int start, int n, int phase)
{
    for (int i = 0; i < n; i++) {
        // The hue circle has 192 steps in six sectors of 32. With n = 12 and phase 0, i = 3 gives
        // h = 48: sector 1, f = 16, colour (15, 31, 0).
        int h = (i * 192 / n + phase * 32) % 192, f = h % 32;
        int r, g, b;
        switch (h / 32) {
        case 0: r = 31, g = f, b = 0; break;
        case 1: r = 31 - f, g = 31, b = 0; break;
        case 2: r = 0, g = 31, b = f; break;
        case 3: r = 0, g = 31 - f, b = 31; break;
        case 4: r = f, g = 0, b = 31; break;
        default: r = 31, g = 0, b = 31 - f; break;
        }
        p->cgram[(start + i) & 255] = bgr(r, g, b);
    }
}

} // namespace ppu_test
