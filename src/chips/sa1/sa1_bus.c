/* The SA-1 CPU's own bus: I-RAM at $0000-$07FF and $3000-$37FF, its
 * registers at $2200-$23FF, the BW-RAM window (plain or the bitmap view),
 * ROM through the mapper with its own vectors, BW-RAM banks $40-$4F and the
 * bitmap view of BW-RAM in banks $60-$6F. */
#include "chips/sa1/sa1_internal.h"

/* Decodes the SA-1 CPU's 24-bit addresses, first by bank and then by address within the bank.
   sa1_cpu_read and sa1_cpu_write are the entry points, and both leave the transferred value in
   open_bus, which later reads of unmapped addresses return. The $6000-$7FFF window and banks
   $60-$6F share the bitmap helpers, which turn a pixel number into a BW-RAM byte and a shift. */
static int is_system_bank(uint8_t bank) { return (bank & 0x40) == 0; }

/* Bitmap view: each byte of the view is one pixel of a 4bpp (or 2bpp)
 * packed BW-RAM bitmap, the lowest bits holding the first pixel. */
static uint8_t bitmap_read(Sa1State *s, uint32_t pixel)
{
    unsigned two = s->regs[SA1R_BBF_2BPP] != 0;
    /* In 2bpp, pixel 6 is in byte 1 at shift 4; in 4bpp, pixel 5 is in byte 2 at shift 4. */
    unsigned shift = two ? (pixel & 3) * 2 : (pixel & 1) * 4;
    uint8_t byte = sa1_bw_read(s, two ? pixel >> 2 : pixel >> 1);
    return (uint8_t)((byte >> shift) & (two ? 3 : 15));
}

static void bitmap_write(Sa1State *s, uint32_t pixel, uint8_t value)
{
    unsigned two = s->regs[SA1R_BBF_2BPP] != 0;
    unsigned shift = two ? (pixel & 3) * 2 : (pixel & 1) * 4;
    uint8_t mask = (uint8_t)((two ? 3u : 15u) << shift);
    uint32_t offset = two ? pixel >> 2 : pixel >> 1;
    int64_t i = sa1_bw_index(s, offset);
    /* Without BW-RAM the index is -1, so this must come before bwram[i] is read for the merge. */
    if (i < 0) return;
    /* The neighbouring pixels in the byte are kept, and the merged byte goes through sa1_bw_write
       so that the protected area still applies. */
    sa1_bw_write(s, offset, (uint8_t)((s->bwram[i] & ~mask) | ((value << shift) & mask)));
}

static uint32_t window_offset(const Sa1State *s, uint16_t addr)
{
    /* The bank counts 8 KB steps, of pixels in the bitmap view and of bytes otherwise: plain bank
       2 with address $6123 gives offset 0x4123. */
    uint32_t bank = s->regs[SA1R_BMAP] & (s->regs[SA1R_BMAP_BITMAP] ? 0x7F : 0x1F);
    return (bank << 13) + (addr & 0x1FFF);
}

static int own_vector(const Sa1State *s, uint8_t bank, uint16_t addr, uint8_t *out)
{
    int off;
    if (bank != 0x00 && bank != 0x80) return 0;
    /* Dropping bit 0 matches both bytes of a vector; that bit then selects the low or high
       register byte. */
    switch (addr & 0xFFFE) {
    case 0xFFEA: off = SA1R_CNV; break;
    case 0xFFEE: off = SA1R_CIV; break;
    case 0xFFFC: off = SA1R_CRV; break;
    default: return 0;
    }
    *out = s->regs[off + (addr & 1)];
    return 1;
}

static uint8_t system_bank_read(Sa1State *s, uint8_t bank, uint16_t addr)
{
    uint8_t v;
    if (addr < 0x0800) return s->iram[addr];
    if (addr >= 0x2200 && addr < 0x2400) return sa1_own_register_read(s, addr);
    if (addr >= 0x3000 && addr < 0x3800) return s->iram[addr & 0x7FF];
    if (addr >= 0x6000 && addr < 0x8000) {
        if (s->regs[SA1R_BMAP_BITMAP]) return bitmap_read(s, window_offset(s, addr));
        return sa1_bw_read(s, window_offset(s, addr));
    }
    if (addr >= 0x8000) {
        /* The vector registers are tried before ROM, so the ROM bytes at these addresses stay
           hidden from the SA-1. */
        if (own_vector(s, bank, addr, &v)) return v;
        return sa1_rom_byte(s, sa1_rom_linear(s, bank, addr));
    }
    return s->open_bus;
}

uint8_t sa1_cpu_read(void *context, uint32_t addr24)
{
    Sa1State *s = context;
    uint8_t bank = (uint8_t)(addr24 >> 16), v;
    uint16_t addr = (uint16_t)addr24;
    if (is_system_bank(bank)) v = system_bank_read(s, bank, addr);
    else if (bank >= 0x40 && bank <= 0x4F) v = sa1_bw_read(s, ((uint32_t)(bank & 15) << 16) + addr);
    else if (bank >= 0x60 && bank <= 0x6F) v = bitmap_read(s, ((uint32_t)(bank & 15) << 16) + addr);
    else if (bank >= 0xC0) v = sa1_rom_byte(s, sa1_rom_linear(s, bank, addr));
    else v = s->open_bus;
    /* Stored only after the decode, because unmapped branches return the previous value. */
    s->open_bus = v;
    return v;
}

static void iram_write(Sa1State *s, uint16_t addr, uint8_t value)
{
    /* Each enable bit guards 256 bytes: $3456 needs bit 4 and lands at I-RAM offset 0x456. */
    if (s->regs[SA1R_CIWP] & (1u << ((addr >> 8) & 7))) s->iram[addr & 0x7FF] = value;
}

void sa1_cpu_write(void *context, uint32_t addr24, uint8_t value)
{
    Sa1State *s = context;
    uint8_t bank = (uint8_t)(addr24 >> 16);
    uint16_t addr = (uint16_t)addr24;
    s->open_bus = value;
    if (is_system_bank(bank)) {
        if (addr < 0x0800 || (addr >= 0x3000 && addr < 0x3800)) {
            iram_write(s, addr, value);
        } else if (addr >= 0x2200 && addr < 0x2400) {
            sa1_own_register_write(s, addr, value);
        } else if (addr >= 0x6000 && addr < 0x8000) {
            if (s->regs[SA1R_BMAP_BITMAP]) bitmap_write(s, window_offset(s, addr), value);
            else sa1_bw_write(s, window_offset(s, addr), value);
        }
        return;
    }
    if (bank >= 0x40 && bank <= 0x4F) sa1_bw_write(s, ((uint32_t)(bank & 15) << 16) + addr, value);
    else if (bank >= 0x60 && bank <= 0x6F) bitmap_write(s, ((uint32_t)(bank & 15) << 16) + addr, value);
}
