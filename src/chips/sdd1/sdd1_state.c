/* SDD-1 record: construction, reset and the save-state block. */
#include <stdlib.h>
#include <string.h>

#include "chips/sdd1/sdd1_internal.h"

/* Manages the lifetime of the record and its save-state block. Each channel owns a heap buffer,
   and the release functions null the pointer so that releasing twice does no harm. The ROM is
   borrowed: reset keeps it and destroy does not free it. */
void sdd1_release_dma(Sdd1DmaChannel *ch)
{
    free(ch->buffer);
    ch->buffer = NULL;
    ch->length = 0;
    ch->position = 0;
}

void sdd1_release_cpu(Sdd1CpuChannel *ch)
{
    free(ch->buffer);
    ch->buffer = NULL;
    ch->length = 0;
    ch->position = 0;
}

static void release_all(Sdd1State *sdd1)
{
    int i;
    for (i = 0; i < 8; i++) {
        sdd1_release_dma(&sdd1->dma[i]);
        sdd1_release_cpu(&sdd1->cpu[i]);
    }
}

static void reset_record(Sdd1State *sdd1)
{
    int i;
    /* Must come before the memsets below, which would wipe the buffer pointers and leak their
       memory. */
    release_all(sdd1);
    sdd1->r4800 = 0;
    sdd1->r4801 = 0;
    /* Page i starts on megabyte i, so $C00000 maps to offset 0. */
    for (i = 0; i < 4; i++) sdd1->bank[i] = (uint8_t)i;
    memset(sdd1->dma, 0, sizeof sdd1->dma);
    memset(sdd1->cpu, 0, sizeof sdd1->cpu);
}

Sdd1State *sdd1_create(uint8_t *rom, uint32_t rom_size)
{
    Sdd1State *sdd1 = calloc(1, sizeof *sdd1);
    if (!sdd1) return NULL;
    /* Pointer and size stand or fall together: if either is missing, both are cleared. */
    sdd1->rom = rom_size ? rom : NULL;
    sdd1->rom_size = rom ? rom_size : 0;
    reset_record(sdd1);
    return sdd1;
}

void sdd1_destroy(Sdd1State *sdd1)
{
    if (!sdd1) return;
    release_all(sdd1);
    free(sdd1);
}

void sdd1_reset(Sdd1State *sdd1)
{
    if (sdd1) reset_record(sdd1);
}

/* A loaded channel never keeps a buffer of the block it had before the load:
 * a decompressed channel without one serves zeros. */
static void settle_loaded_channel(Sdd1DmaChannel *ch)
{
    sdd1_release_dma(ch);
    ch->armed = ch->armed ? 1 : 0;
    ch->decompressed = ch->decompressed ? 1 : 0;
    ch->source &= 0xFFFFFFu;
    ch->current &= 0xFFFFFFu;
    /* The count comes from the stream, so it is held to the limit that arming applies. */
    if (ch->remaining > SDD1_MAX_BLOCK) ch->remaining = SDD1_MAX_BLOCK;
}

void sdd1_serialize(Sdd1State *sdd1, StateStream *s)
{
    int i;
    if (!sdd1 || !s) return;
    state_u8(s, &sdd1->r4800);
    state_u8(s, &sdd1->r4801);
    for (i = 0; i < 4; i++) state_u8(s, &sdd1->bank[i]);
    for (i = 0; i < 8; i++) {
        Sdd1DmaChannel *ch = &sdd1->dma[i];
        state_u8(s, &ch->armed);
        state_u32(s, &ch->source);
        state_u32(s, &ch->current);
        state_u32(s, &ch->remaining);
        state_u8(s, &ch->decompressed);
    }
    /* Saving stops here, because the steps below drop live buffers and may only follow a load. */
    if (!state_stream_is_reading(s)) return;
    for (i = 0; i < 4; i++) sdd1->bank[i] &= 0x8F;
    for (i = 0; i < 8; i++) settle_loaded_channel(&sdd1->dma[i]);
}
