/* SA-1 DMA unit: plain DMA between ROM, BW-RAM and I-RAM, and the two
 * character conversions (type 1: a BW-RAM bitmap read as tiles; type 2:
 * rows of pixels written to the bitmap register file). */
#include "chips/sa1/sa1_internal.h"

/* Copies blocks for plain DMA and builds planar tiles in I-RAM for both character conversions.
   sa1_dma_run moves its whole block in one call and adds the cost to dma_owed. Type 1 converts a
   complete tile when a read hits the tile's first byte, while type 2 stores one row a call and
   keeps its place in brf_row. Both conversions write through store_planar_row, which wraps
   addresses within the 2 KB of I-RAM. */
enum { SRC_ROM = 0, SRC_BWRAM = 1, SRC_IRAM = 2 };

static uint8_t dma_source_byte(Sa1State *s, uint32_t src)
{
    switch (s->regs[SA1R_DCNT_SRC] & 3) {
    case SRC_ROM:
        return sa1_rom_read24(s, src);
    case SRC_BWRAM:
        return sa1_bw_read(s, src);
    case SRC_IRAM:
        return s->iram[src & 0x7FF];
    default:
        return s->open_bus;
    }
}

void sa1_dma_run(Sa1State *s)
{
    uint32_t src = sa1_reg24(s, SA1R_SDA), dst = sa1_reg24(s, SA1R_DDA);
    uint32_t n = sa1_reg16(s, SA1R_DTC), i;
    int to_bw = s->regs[SA1R_DCNT_DEST_BW] != 0;
    /* BW-RAM on either side doubles the charge to two cycles a byte. */
    uint32_t per_byte = (to_bw || (s->regs[SA1R_DCNT_SRC] & 3) == SRC_BWRAM) ? 2 : 1;
    if (n == 0) n = 0x10000;
    for (i = 0; i < n; i++) {
        uint8_t v = dma_source_byte(s, src);
        src = (src + 1) & 0xFFFFFF;
        if (to_bw) sa1_bw_write(s, dst, v);
        else s->iram[dst & 0x7FF] = v;
        dst = (dst + 1) & 0xFFFFFF;
    }
    /* The advanced addresses are written back, so a later transfer continues from there unless
       they are reloaded. */
    for (i = 0; i < 3; i++) {
        s->regs[SA1R_SDA + i] = (uint8_t)(src >> (8 * i));
        s->regs[SA1R_DDA + i] = (uint8_t)(dst >> (8 * i));
    }
    s->dma_owed += n * per_byte;
    sa1_set_reg16(s, SA1R_DTC, 0);
    s->regs[SA1R_FLAG_DMA] = 1;
}

static unsigned depth_bits(const Sa1State *s)
{
    static const unsigned bpp[3] = {8, 4, 2};
    return bpp[s->regs[SA1R_CDMA_DEPTH] > 2 ? 2 : s->regs[SA1R_CDMA_DEPTH]];
}

/* Stores one row of eight pixels as planar tile bytes: plane p of row i at
 * base + (p / 2) x 16 + i x 2 + (p AND 1). */
static void store_planar_row(Sa1State *s, uint32_t base, unsigned row, const uint8_t px[8], unsigned bpp)
{
    for (unsigned p = 0; p < bpp; p++) {
        uint8_t plane = 0;
        for (unsigned k = 0; k < 8; k++) plane |= (uint8_t)(((px[k] >> p) & 1) << (7 - k));
        /* For 4bpp and row 2, planes 0 and 1 go to base + 4 and + 5, planes 2 and 3 to base + 20
           and + 21. */
        s->iram[(base + (p / 2) * 16 + row * 2 + (p & 1)) & 0x7FF] = plane;
    }
}

static void convert_tile(Sa1State *s, uint32_t a, unsigned tile_size, unsigned bpp)
{
    uint32_t source = sa1_reg24(s, SA1R_SDA), dest = sa1_reg24(s, SA1R_DDA);
    unsigned width = s->regs[SA1R_CDMA_WIDTH] > 5 ? 5 : s->regs[SA1R_CDMA_WIDTH];
    unsigned depth = s->regs[SA1R_CDMA_DEPTH] > 2 ? 2 : s->regs[SA1R_CDMA_DEPTH];
    /* Eight pixels take bpp bytes, so width code 5 makes a line of 256 bytes at 8bpp and 128 at
       4bpp. */
    uint32_t line = (8u << width) >> depth, row_bytes = bpp;
    uint32_t e = a - source, n, at;
    int64_t reduced = sa1_bw_index(s, e);
    if (reduced >= 0) e = (uint32_t)reduced;
    n = e / tile_size;
    /* At 4bpp with width code 2, e = 192 is tile 6: second tile row, third column, hence source +
       128 + 8. */
    at = source + (n >> width) * 8 * line + (n & ((1u << width) - 1)) * row_bytes;
    for (unsigned row = 0; row < 8; row++) {
        uint8_t px[8];
        for (unsigned b = 0; b < row_bytes; b++) {
            uint8_t byte = sa1_bw_read(s, at + b);
            unsigned per_byte = 8 / bpp;
            for (unsigned k = 0; k < per_byte; k++)
                px[b * per_byte + k] = (uint8_t)((byte >> (k * bpp)) & ((1u << bpp) - 1));
        }
        store_planar_row(s, dest, row, px, bpp);
        at += line;
    }
}

uint8_t sa1_convert_type1_read(Sa1State *s, uint32_t a)
{
    unsigned bpp = depth_bits(s), tile_size = bpp * 8;
    /* The remaining bytes of a tile come from the I-RAM copy, so a reader has to start at the
       tile's first byte. */
    if ((a & (tile_size - 1)) == 0) convert_tile(s, a, tile_size, bpp);
    return s->iram[(sa1_reg24(s, SA1R_DDA) + (a & (tile_size - 1))) & 0x7FF];
}

void sa1_convert_type2_row(Sa1State *s, int half)
{
    unsigned bpp = depth_bits(s), tile_size = bpp * 8;
    unsigned row = s->brf_row & 7, buffer = (s->brf_row >> 3) & 1;
    uint8_t px[8];
    for (unsigned k = 0; k < 8; k++) px[k] = (uint8_t)(s->regs[SA1R_BRF + half * 8 + k] & ((1u << bpp) - 1));
    /* The second buffer follows the first by one tile: at 4bpp, brf_row 10 is row 2 at offset 32. */
    store_planar_row(s, sa1_reg24(s, SA1R_DDA) + buffer * tile_size, row, px, bpp);
    s->brf_row = (uint8_t)((s->brf_row + 1) & 15);
}
