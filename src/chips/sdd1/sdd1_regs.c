/* SDD-1 registers $4800-$4807 and the mirror of the DMA registers. */
#include <stdio.h>

#include "chips/sdd1/sdd1_internal.h"

/* Decodes CPU accesses to the enable masks and page registers, and mirrors DMA register writes
   into each channel's source and size. The ROM mapping uses the page values, while the two masks
   ANDed together decide which channels may decompress. Registers are picked by the low address
   bits alone, so the caller must already have chosen the right address range. */
uint8_t sdd1_read_register(const Sdd1State *sdd1, uint16_t addr)
{
    if (!sdd1 || (addr & 8)) return 0;
    switch (addr & 7) {
    case 0: return sdd1->r4800;
    case 1: return sdd1->r4801;
    case 4: case 5: case 6: case 7: return sdd1->bank[addr & 3];
    default: return 0;
    }
}

uint8_t sdd1_bank_register(const Sdd1State *sdd1, int page)
{
    if (!sdd1 || page < 0 || page > 3) return 0;
    return sdd1->bank[page];
}

/* $4801: enabled channels (set in both registers) are marked for CPU reads;
 * a channel whose $4801 bit is clear gives up its CPU-read buffer. */
static void write_4801(Sdd1State *sdd1, uint8_t value)
{
    int i;
    sdd1->r4801 = value;
    for (i = 0; i < 8; i++) {
        uint8_t bit = (uint8_t)(1u << i);
        Sdd1CpuChannel *ch = &sdd1->cpu[i];
        /* With r4800 = $01 and value = $03, channel 0 is armed, channels 2-7 are released, and
           channel 1 keeps its state because neither branch applies. */
        if (sdd1->r4800 & value & bit) {
            ch->armed = 1;
        } else if (!(value & bit)) {
            sdd1_release_cpu(ch);
            ch->armed = 0;
        }
    }
}

void sdd1_write_register(Sdd1State *sdd1, uint16_t addr, uint8_t value)
{
    static unsigned lines;
    if (!sdd1 || (addr & 8)) return;
    switch (addr & 7) {
    case 0:
    case 1:
        if (sdd1_trace_allowed(&lines, 30))
            fprintf(stderr, "[SDD1_WRITE] $480%d=$%02X (raw=$%04X)\n", addr & 1, value, addr);
        /* A $4800 write is only stored; the armed marks change at the next $4801 write. */
        if (addr & 1) write_4801(sdd1, value);
        else sdd1->r4800 = value;
        return;
    case 4: case 5: case 6: case 7:
        /* Keeps the page number and the bit 7 that the lower banks test, so $F5 is stored as $85. */
        sdd1->bank[addr & 3] = value & 0x8F;
        return;
    default:
        return;
    }
}

void sdd1_note_dma_register(Sdd1State *sdd1, uint16_t addr, uint8_t value)
{
    static unsigned lines;
    Sdd1CpuChannel *ch;
    /* For $4325 this gives register 5 of channel 2, the low byte of its size. */
    unsigned reg = addr & 0xF;
    int channel = (addr >> 4) & 7;
    if (!sdd1 || reg < 2 || reg > 6) return;
    ch = &sdd1->cpu[channel];
    if (sdd1_trace_allowed(&lines, 30)) fprintf(stderr, "[SDD1_CH_WRITE] ch%d $%04X=$%02X\n", channel, addr, value);
    switch (reg) {
    /* Each write replaces one byte and keeps the others, so the guest may set them in any order. */
    case 2: ch->source = (ch->source & 0xFFFF00u) | value; break;
    case 3: ch->source = (ch->source & 0xFF00FFu) | ((uint32_t)value << 8); break;
    case 4: ch->source = (ch->source & 0x00FFFFu) | ((uint32_t)value << 16); break;
    case 5: ch->size = (uint16_t)((ch->size & 0xFF00u) | value); break;
    default: ch->size = (uint16_t)((ch->size & 0x00FFu) | ((uint16_t)value << 8)); break;
    }
}
