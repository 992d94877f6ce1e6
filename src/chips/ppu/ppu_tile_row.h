/* One 8-pixel row of a tile, decoded from its bitplanes at once: each plane
 * byte spreads to eight pixel bytes through a table, the planes are OR-ed in
 * at their bit positions, and a horizontal flip reverses the eight bytes. */
#ifndef ORVANE_CHIPS_PPU_TILE_ROW_H
#define ORVANE_CHIPS_PPU_TILE_ROW_H

#include <stdint.h>
#include <string.h>

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the tile-row decoder stores its eight pixel bytes as one little-endian word"
#endif

/* Byte k of entry b holds bit (7 - k) of b: one plane byte's pixels, left first. */
extern const uint64_t ppu_plane_spread[256];

/* Pixels of the row whose first plane word is at VRAM word address addr;
 * bpp is 2, 4 or 8 (planes in pairs, eight words apart). */
static inline void ppu_decode_tile_row(const uint16_t *vram, uint32_t addr, int bpp, int hflip, uint8_t out[8])
{
    uint64_t row = 0;
    for (int i = 0; i < bpp / 2; i++) {
        uint16_t w = vram[(addr + 8u * (uint32_t)i) & 0x7FFF];
        row |= ppu_plane_spread[w & 0xFF] << (2 * i);
        row |= ppu_plane_spread[w >> 8] << (2 * i + 1);
    }
    if (hflip)
        row = __builtin_bswap64(row);
    memcpy(out, &row, 8);
}

#endif
