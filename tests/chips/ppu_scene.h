// Building blocks of the picture tests: tile patterns, tilemaps, palettes.
#pragma once

#include <array>

#include "ppu_fixture.h"

namespace ppu_test {

using Pixels = std::array<uint8_t, 64>;

Pixels tile_solid(uint8_t v);
Pixels tile_checker(uint8_t a, uint8_t b, int cell);
Pixels tile_ring(uint8_t border, uint8_t inside);
Pixels tile_diag(uint8_t line, uint8_t other);
// An arrow pointing up-left, so flips and rotations show.
Pixels tile_arrow(uint8_t fg, uint8_t bg);
// pixel = base + y * 8 + x
Pixels tile_ramp(uint8_t base);

inline void tile(PpuState *p, uint32_t char_base, int number, int bpp, const Pixels &px)
{
    put_tile(p, char_base + (uint32_t)number * (uint32_t)(bpp * 4), bpp, px.data());
}

inline uint16_t map_entry(int tile, int pal = 0, bool prio = false, bool hflip = false, bool vflip = false)
{
    return (uint16_t)((tile & 0x3FF) | (pal & 7) << 10 | (prio ? 0x2000 : 0) | (hflip ? 0x4000 : 0) | (vflip ? 0x8000 : 0));
}

// Fills columns [c0, c1) and rows [r0, r1) of a 32x32 tilemap at word base.
void map_rect(PpuState *p, uint32_t base, int c0, int r0, int c1, int r1, uint16_t entry);

// Distinct colours: a hue ramp of n colours from index start.
void palette_ramp(PpuState *p, int start, int n, int phase);
inline void colour(PpuState *p, int index, int r, int g, int b) { p->cgram[index & 255] = bgr(r, g, b); }

// Sprite tiles: 4bpp tile at OBJ name base word address.
inline void obj_tile(PpuState *p, uint32_t name_base, int number, const Pixels &px)
{
    put_tile(p, name_base + 16u * (uint32_t)number, 4, px.data());
}

} // namespace ppu_test
