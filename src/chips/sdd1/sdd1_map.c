/* SDD-1 memory map: the four 1 MB pages of banks $C0-$FF and the LoROM-style
 * offsets of the lower banks with the $4805/$4807 bit-7 rules. */
#include <stdio.h>

#include "chips/sdd1/sdd1_internal.h"

/* Turns 24-bit CPU addresses into offsets in the ROM image and reads bytes there. Two mappings
   coexist: one picks a 1 MB page through the four bank registers, the other shifts the bank number
   into 32 KB steps. Both return -1 when there is no ROM or the offset lies past its end. The bank
   registers are consulted on each call, so a register write takes effect at the next access. */
static int have_rom(const Sdd1State *sdd1)
{
    return sdd1 && sdd1->rom && sdd1->rom_size;
}

/* Pages whose mapping the MMC trace prints: 4 KB each. */
static int traced_page(uint32_t addr24)
{
    static const uint32_t pages[] = {0xC20000u, 0xC2D000u, 0xCA6000u};
    unsigned i;
    for (i = 0; i < sizeof pages / sizeof pages[0]; i++)
        if (addr24 >= pages[i] && addr24 < pages[i] + 0x1000u) return 1;
    return 0;
}

int32_t sdd1_map_rom(const Sdd1State *sdd1, uint32_t addr24)
{
    uint32_t page, off;
    addr24 &= 0xFFFFFFu;
    if (!have_rom(sdd1)) return -1;
    /* Bits 20-21 pick the register and its low four bits the megabyte: with bank[1] = 5, $D23456
       maps to offset 0x523456. */
    page = sdd1->bank[(addr24 >> 20) & 3] & 15u;
    off = (page << 20) | (addr24 & 0xFFFFFu);
    if (sdd1_mmc_map_enabled() && traced_page(addr24))
        fprintf(stderr, "[MMC_MAP] addr24=%06X off=%06X p4=%02X p5=%02X p6=%02X p7=%02X\n", (unsigned)addr24,
                (unsigned)off, sdd1->bank[0], sdd1->bank[1], sdd1->bank[2], sdd1->bank[3]);
    if (off >= sdd1->rom_size) return -1;
    return (int32_t)off;
}

int32_t sdd1_rom_offset(const Sdd1State *sdd1, uint8_t bank, uint16_t addr)
{
    uint32_t b, off;
    if (!have_rom(sdd1) || !(addr & 0x8000) || (bank & 0x40)) return -1;
    b = bank & 0x7Fu;
    /* With bit 7 of bank[1] set, banks $20-$3F fold onto $00-$1F: $25:8000 gives 0x028000 instead
       of 0x128000. */
    if (bank & 0x20) {
        if (bank < 0x80)
            b = (sdd1->bank[1] & 0x80) ? (bank & 31u) : (bank & 127u);
        else if (sdd1->bank[3] & 0x80)
            b = bank & 31u;
    }
    off = (b << 15) | (addr & 0x7FFFu);
    if (off >= sdd1->rom_size) return -1;
    return (int32_t)off;
}

uint8_t sdd1_read_rom(const Sdd1State *sdd1, uint32_t addr24)
{
    static unsigned lines;
    int32_t off = sdd1_map_rom(sdd1, addr24);
    /* An unmapped address reads as 0; the -1 also covers a null record, so rom is not touched
       then. */
    uint8_t v = off >= 0 ? sdd1->rom[off] : 0;
    if (sdd1_trace_allowed(&lines, 50)) {
        uint32_t linear = sdd1 ? (((uint32_t)(sdd1->bank[(addr24 >> 20) & 3] & 15u) << 20) | (addr24 & 0xFFFFFu)) : 0;
        fprintf(stderr,
                "[SDD1_MMC_READ] addr24=%06X -> linear_off=%06X rom_size=%u byte=%02X (r4804=%02X r4805=%02X "
                "r4806=%02X r4807=%02X)\n",
                (unsigned)(addr24 & 0xFFFFFFu), (unsigned)linear, sdd1 ? (unsigned)sdd1->rom_size : 0u,
                off >= 0 ? v : 0xFFu, sdd1 ? sdd1->bank[0] : 0, sdd1 ? sdd1->bank[1] : 0, sdd1 ? sdd1->bank[2] : 0,
                sdd1 ? sdd1->bank[3] : 0);
    }
    return v;
}
