/*
 * Expands the 256-entry spread table at compile time through nested macros, so that
 * ppu_decode_tile_row turns a plane byte into eight pixel bytes with one lookup.
 */
#include "chips/ppu/ppu_tile_row.h"

/* 0x81, for example, becomes 0x0100000000000001: the leftmost pixel lands in the lowest byte. */
#define SPREAD(b)                                                                                                  \
    ((uint64_t)(((b) >> 7) & 1) | (uint64_t)(((b) >> 6) & 1) << 8 | (uint64_t)(((b) >> 5) & 1) << 16 |           \
     (uint64_t)(((b) >> 4) & 1) << 24 | (uint64_t)(((b) >> 3) & 1) << 32 | (uint64_t)(((b) >> 2) & 1) << 40 |     \
     (uint64_t)(((b) >> 1) & 1) << 48 | (uint64_t)((b) & 1) << 56)
#define SPREAD4(b) SPREAD(b), SPREAD((b) + 1), SPREAD((b) + 2), SPREAD((b) + 3)
#define SPREAD16(b) SPREAD4(b), SPREAD4((b) + 4), SPREAD4((b) + 8), SPREAD4((b) + 12)
#define SPREAD64(b) SPREAD16(b), SPREAD16((b) + 16), SPREAD16((b) + 32), SPREAD16((b) + 48)

const uint64_t ppu_plane_spread[256] = {SPREAD64(0), SPREAD64(64), SPREAD64(128), SPREAD64(192)};
