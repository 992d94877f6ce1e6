/* DMA channel registers $43x0-$43xF and the block's reset values. */
#include <stdio.h>
#include <stdlib.h>

#include "core/dma/dma.h"
#include "platform/posix/env_switches.h"

DmaBlock *g_dma;
uint8_t g_write_source_tag;
DmaVramHook g_dma_vram_hook;

/* B-bus offsets added to b_addr, indexed by mode and then by unit. Mode 1 with b_addr 0x18 goes to
   0x18, 0x19, 0x18, 0x19. General DMA cycles through all four entries, while HDMA starts at entry
   0 and stops after the mode's g_dma_hdma_length. */
const uint8_t g_dma_pattern[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};
/* Bytes HDMA moves per transferring line for each mode. No entry may exceed 4, because
   dma_hdma_run_line uses the count to index a row of g_dma_pattern. */
const uint8_t g_dma_hdma_length[8] = {1, 2, 2, 4, 4, 4, 2, 4};

int dma_debug_enabled(void)
{
    static int cached = -1;
    /* The environment is asked on the first call only; -1 marks "not asked yet", so a later change
       to the switch has no effect. */
    if (cached < 0) cached = plat_env_switch("ORVANE_DMA_DEBUG") != NULL;
    return cached;
}

/* Leaves the machine pointer alone, so it can run on a block that is already attached. */
void dma_reset(DmaBlock *d)
{
    int i;
    d->hdma_init_mask = 0;
    for (i = 0; i < 8; i++) {
        DmaChannel *ch = &d->channels[i];
        /* dma_run takes the smaller of size and limit, so the highest value leaves the size in
           charge until dma_start sets real limits. */
        d->general_limit[i] = DMA_NO_LIMIT;
        ch->b_addr = 0xFF;
        ch->pad0 = ch->pad1 = ch->pad2 = ch->pad3 = 0;
        ch->a_addr = 0xFFFF;
        ch->a_bank = 0xFF;
        ch->size = 0xFFFF;
        ch->ind_bank = 0xFF;
        ch->table_addr = 0xFFFF;
        ch->line_counter = 0xFF;
        ch->spare_reg = 0xFF;
        ch->dma_enabled = ch->hdma_enabled = 0;
        ch->mode = 7;
        /* With mode 7 and these flags all set, $43x0 reads back as 0xFF, like the other registers
           set here. */
        ch->fixed = ch->decrement = ch->indirect = ch->from_b = ch->dmap_bit5 = 1;
        ch->do_transfer = ch->terminated = ch->unit = 0;
    }
    d->dma_wait = 0;
    d->dma_active = 0;
    d->open_bus = 0;
}

uint8_t dma_read_register(DmaBlock *d, uint16_t addr)
{
    /* Bits 4-6 of the address pick the channel and the low four bits the register: $4325 is
       channel 2, register 5, the low size byte. */
    const DmaChannel *ch = &d->channels[(addr >> 4) & 7];
    switch (addr & 0xF) {
    case 0x0:
        return (uint8_t)((ch->mode & 7) | (ch->fixed ? 0x08 : 0) | (ch->decrement ? 0x10 : 0) |
                         (ch->dmap_bit5 ? 0x20 : 0) | (ch->indirect ? 0x40 : 0) | (ch->from_b ? 0x80 : 0));
    case 0x1: return ch->b_addr;
    case 0x2: return (uint8_t)ch->a_addr;
    case 0x3: return (uint8_t)(ch->a_addr >> 8);
    case 0x4: return ch->a_bank;
    /* This is the live counter: a general DMA counts it down, and indirect HDMA keeps its current
       data address in it. */
    case 0x5: return (uint8_t)ch->size;
    case 0x6: return (uint8_t)(ch->size >> 8);
    case 0x7: return ch->ind_bank;
    case 0x8: return (uint8_t)ch->table_addr;
    case 0x9: return (uint8_t)(ch->table_addr >> 8);
    case 0xA: return ch->line_counter;
    case 0xB:
    case 0xF: return ch->spare_reg;
    default: return 0;
    }
}


void dma_write_register(DmaBlock *d, uint16_t addr, uint8_t value)
{
    int n = (addr >> 4) & 7;
    unsigned reg = addr & 0xF;
    DmaChannel *ch = &d->channels[n];
    /* These line counts are shared by all eight channels, so one busy channel can use up the debug
       output of the others. */
    static unsigned lo_lines, hi_lines, bank_lines;
    switch (reg) {
    case 0x0:
        /* The byte is split into single fields that dma_read_register packs again: 0x41 gives mode
           1 with indirect set and the other flags clear. */
        ch->mode = value & 7;
        ch->fixed = (value >> 3) & 1;
        ch->decrement = (value >> 4) & 1;
        ch->dmap_bit5 = (value >> 5) & 1;
        ch->indirect = (value >> 6) & 1;
        ch->from_b = (value >> 7) & 1;
        break;
    case 0x1: ch->b_addr = value; break;
    case 0x2:
        /* Only one half changes: 0x1234 with 0x80 written becomes 0x1280. */
        ch->a_addr = (uint16_t)((ch->a_addr & 0xFF00) | value);
        if (dma_debug_enabled() && lo_lines < 40) {
            lo_lines++;
            fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_lo)=$%02X -> aAdr=$%04X\n", n, reg, value, ch->a_addr);
        }
        break;
    case 0x3:
        ch->a_addr = (uint16_t)((ch->a_addr & 0x00FF) | (value << 8));
        if (dma_debug_enabled() && hi_lines < 40) {
            hi_lines++;
            fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_hi)=$%02X -> aAdr=$%04X\n", n, reg, value, ch->a_addr);
        }
        break;
    case 0x4: {
        uint8_t was = ch->a_bank;
        ch->a_bank = value;
        if (dma_debug_enabled() && bank_lines < 40) {
            bank_lines++;
            fprintf(stderr, "[DMA_CFG] ch%d $43%01X(bank)=$%02X (was $%02X) src=$%02X:%04X\n", n, reg, value,
                    was, ch->a_bank, ch->a_addr);
        }
        break;
    }
    case 0x5: ch->size = (uint16_t)((ch->size & 0xFF00) | value); break;
    case 0x6: ch->size = (uint16_t)((ch->size & 0x00FF) | (value << 8)); break;
    case 0x7: ch->ind_bank = value; break;
    case 0x8: ch->table_addr = (uint16_t)((ch->table_addr & 0xFF00) | value); break;
    case 0x9: ch->table_addr = (uint16_t)((ch->table_addr & 0x00FF) | (value << 8)); break;
    case 0xA: ch->line_counter = value; break;
    case 0xB:
    case 0xF: ch->spare_reg = value; break;
    default: break;
    }
}

/* A set bit marks a channel newly enabled for HDMA whose table is not loaded yet; the HDMA set-up
   clears it. dma_serialize does not carry this mask. */
uint8_t dma_get_hdma_mask(const DmaBlock *d) { return d->hdma_init_mask; }
void dma_set_hdma_mask(DmaBlock *d, uint8_t mask) { d->hdma_init_mask = mask; }
