/* SA-1 record: construction, reset and the save-state block. */
#include <stdlib.h>
#include <string.h>

#include "chips/sa1/sa1_internal.h"

/* Builds the chip's record, puts it in its starting state and moves it to or from a save state.
   The record keeps the caller's ROM and BW-RAM pointers, so those buffers must outlive it;
   destroying it frees the record alone. Reset leaves these pointers in place. Saving and loading
   run through the same field list, and a load is then brought within range before the chip runs
   again. */
Sa1State *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *bwram, uint32_t bwram_size)
{
    Sa1State *s = calloc(1, sizeof *s);
    if (!s) return NULL;
    /* Pointer and size stay in step: if either is missing, both become empty. */
    s->rom = rom_size ? rom : NULL;
    s->rom_size = rom ? rom_size : 0;
    s->bwram = bwram_size ? bwram : NULL;
    s->bwram_size = bwram ? bwram_size : 0;
    s->cpu.context = s;
    s->cpu.read = sa1_cpu_read;
    s->cpu.write = sa1_cpu_write;
    sa1_reset(s);
    return s;
}

void sa1_destroy(Sa1State *sa1)
{
    free(sa1);
}

void sa1_reset(Sa1State *sa1)
{
    Sa1State *s = sa1;
    if (!s) return;
    memset(s->regs, 0, sizeof s->regs);
    memset(s->iram, 0, sizeof s->iram);
    cpu_set_brk_report(&s->cpu, 0);
    s->cpu.pea_clear_y = 0;
    cpu_reset(&s->cpu);
    /* The chip starts held in reset: sa1_run_to just moves its clock until the S-CPU clears bit 5
       of $2200. */
    s->regs[SA1R_CCNT_RESET] = 1;
    s->clock = 0;
    s->instructions = 0;
    s->timer_h = 0;
    s->timer_v = 0;
    s->brf_row = 0;
    s->conv_active = 0;
    s->int_kind = 0;
    s->dma_owed = 0;
    s->bus_address = 0;
    /* Lets the first catch-up jump to a target more than a frame ahead instead of executing all
       that time. */
    s->rebase = 1;
    /* Banks 0 to 3 start out selecting their own number, with the mode bit clear. */
    for (int r = 0; r < 4; r++) s->regs[SA1R_XB + r * 2 + 1] = (uint8_t)r;
    s->regs[SA1R_BWPA] = 15;
    s->regs[SA1R_VBD_LEN] = 16;
    s->open_bus = 0xFF;
}

/* Every register byte that holds a flag. */
static const uint8_t k_flag_offsets[] = {
    SA1R_CCNT_IRQ,      SA1R_CCNT_WAIT,     SA1R_CCNT_RESET,    SA1R_CCNT_NMI,      SA1R_SIE_SA1_IRQ,
    SA1R_SIE_CHDMA_IRQ, SA1R_SCNT_IRQ_SWITCH, SA1R_SCNT_NMI_SWITCH, SA1R_CIE_SCPU_IRQ, SA1R_CIE_TIMER,
    SA1R_CIE_DMA,       SA1R_CIE_NMI,       SA1R_TMC_LINEAR,    SA1R_TMC_HEN,       SA1R_TMC_VEN,
    SA1R_SBWE,          SA1R_CBWE,          SA1R_DCNT_ENABLE,   SA1R_DCNT_CHAR,     SA1R_DCNT_TYPE1,
    SA1R_DCNT_DEST_BW,  SA1R_CDMA_END,      SA1R_BMAP_BITMAP,   SA1R_BBF_2BPP,      SA1R_DCNT_PRIORITY,
    SA1R_FLAG_SA1_IRQ,  SA1R_FLAG_CHDMA,    SA1R_FLAG_SCPU_IRQ, SA1R_FLAG_TIMER,    SA1R_FLAG_DMA,
    SA1R_FLAG_NMI,      SA1R_NMI_TAKEN,     SA1R_OF,            SA1R_VBD_AUTO,
};

/* A loaded block keeps every code and index within what its register write
 * allows, so nothing reads past a table or shifts by an undefined amount. */
static void settle_loaded(Sa1State *s)
{
    uint8_t *r = s->regs;
    uint32_t h_wrap = r[SA1R_TMC_LINEAR] ? 2048u : 1364u, v_wrap = r[SA1R_TMC_LINEAR] ? 512u : 262u;
    /* Readers such as $2301 shift these bytes into place, so a loaded 2 would spill into the
       neighbouring bit. */
    for (size_t i = 0; i < sizeof k_flag_offsets; i++) r[k_flag_offsets[i]] = r[k_flag_offsets[i]] ? 1 : 0;
    for (int k = 0; k < 4; k++) r[SA1R_XB + k * 2 + 1] &= 7;
    r[SA1R_MSG_TO_SA1] &= 15;
    r[SA1R_MSG_TO_SCPU] &= 15;
    r[SA1R_HCNT + 1] &= 1;
    r[SA1R_VCNT + 1] &= 1;
    r[SA1R_BMAPS] &= 0x1F;
    r[SA1R_BWPA] &= 15;
    r[SA1R_DCNT_SRC] &= 3;
    if (r[SA1R_CDMA_WIDTH] > 5) r[SA1R_CDMA_WIDTH] = 5;
    if (r[SA1R_CDMA_DEPTH] > 2) r[SA1R_CDMA_DEPTH] = 2;
    r[SA1R_BMAP] &= 0x7F;
    r[SA1R_MCNT] &= 3;
    r[SA1R_VBIT] &= 7;
    /* A write can store just 1 to 16, with 16 standing for a written 0. */
    if (r[SA1R_VBD_LEN] == 0 || r[SA1R_VBD_LEN] > 16) r[SA1R_VBD_LEN] = 16;
    /* Wraps with the loaded mode's geometry: 1400 in a 1364-clock line becomes 36. */
    s->timer_h %= h_wrap;
    s->timer_v = (uint16_t)(s->timer_v % v_wrap);
    s->brf_row &= 15;
    s->conv_active = s->conv_active ? 1 : 0;
    /* Known kinds are 0 for none, 1 for NMI and 2 for IRQ. */
    if (s->int_kind > 2) s->int_kind = 0;
    if (s->dma_owed > 0x20000u) s->dma_owed = 0x20000u;
    s->bus_address &= 0xFFFFFF;
    s->rebase = 1;
}

void sa1_serialize(Sa1State *sa1, StateStream *s)
{
    if (!sa1 || !s) return;
    cpu_serialize(&sa1->cpu, s);
    /* The order and widths of these calls are the block's layout, so changing them breaks existing
       states. BW-RAM is not included. */
    state_bytes(s, sa1->regs, SA1_REG_BLOCK_SIZE);
    state_bytes(s, sa1->iram, SA1_IRAM_SIZE);
    state_u64(s, &sa1->clock);
    state_u64(s, &sa1->instructions);
    state_u32(s, &sa1->timer_h);
    state_u16(s, &sa1->timer_v);
    state_u8(s, &sa1->brf_row);
    state_u8(s, &sa1->conv_active);
    state_u8(s, &sa1->open_bus);
    state_u8(s, &sa1->int_kind);
    state_u32(s, &sa1->dma_owed);
    state_u32(s, &sa1->bus_address);
    if (state_stream_is_reading(s)) settle_loaded(sa1);
}
