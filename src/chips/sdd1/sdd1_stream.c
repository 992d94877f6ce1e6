/* SDD-1 output paths: the DMA path (a block decompressed on its first byte,
 * then served byte by byte) and the CPU-read path over the mirrored
 * source and size of each enabled channel. */
#include <stdio.h>
#include <stdlib.h>

#include "chips/sdd1/sdd1_internal.h"

/* Delivers decompressed bytes over two independent paths. For DMA, sdd1_arm_channel records source
   and size, the first sdd1_dma_read expands the whole block, and later reads step through it. For
   CPU reads, a read at an enabled channel's mirrored source address expands the block, and
   following reads drain it. Both paths need the channel's bit in $4800 and $4801, and both clear
   the $4801 bit once the block is used up. */
void sdd1_arm_channel(Sdd1State *sdd1, int channel, uint32_t source, uint32_t size)
{
    Sdd1DmaChannel *ch;
    uint8_t bit;
    if (!sdd1 || channel < 0 || channel > 7) return;
    bit = (uint8_t)(1u << channel);
    if (!(sdd1->r4800 & sdd1->r4801 & bit) || !sdd1->rom || !sdd1->rom_size) return;
    ch = &sdd1->dma[channel];
    sdd1_release_dma(ch);
    ch->armed = 1;
    ch->source = ch->current = source & 0xFFFFFFu;
    /* A size of 0 asks for the largest block, and bigger requests are cut to the same limit. */
    ch->remaining = (size == 0 || size > SDD1_MAX_BLOCK) ? SDD1_MAX_BLOCK : size;
    ch->decompressed = 0;
}

int sdd1_channel_armed(const Sdd1State *sdd1, int channel)
{
    if (!sdd1 || channel < 0 || channel > 7) return 0;
    return sdd1->dma[channel].armed && sdd1->dma[channel].remaining;
}

static void disarm(Sdd1State *sdd1, int channel)
{
    sdd1->dma[channel].armed = 0;
    /* The channel cannot be armed again until the guest sets its $4801 bit once more. */
    sdd1->r4801 &= (uint8_t)~(1u << channel);
}

/* Decompresses the channel's whole block; 0 when the buffer could not be had. */
static int decompress_dma_block(Sdd1State *sdd1, int channel)
{
    static unsigned lines;
    Sdd1DmaChannel *ch = &sdd1->dma[channel];
    uint32_t n = ch->remaining < SDD1_MAX_BLOCK ? ch->remaining : SDD1_MAX_BLOCK;
    uint8_t *buffer = malloc(n ? n : 1);
    if (!buffer) return 0;
    /* Saved for the trace, since the next line moves current to the address the decompressor
       returns. */
    uint32_t from = ch->current;
    ch->current = sdd1_decompress(sdd1, from, n, buffer);
    /* Has to precede the assignments below, because releasing also zeroes length and position. */
    sdd1_release_dma(ch);
    ch->buffer = buffer;
    ch->length = n;
    ch->position = 0;
    ch->decompressed = 1;
    if (sdd1_trace_allowed(&lines, 10)) {
        fprintf(stderr, "[SDD1_DECOMP] ch%d src=%06X size=%u decomp=%u ", channel, (unsigned)from, (unsigned)n,
                (unsigned)n);
        sdd1_trace_first16(buffer, n);
    }
    return 1;
}

uint8_t sdd1_dma_read(Sdd1State *sdd1, int channel)
{
    Sdd1DmaChannel *ch;
    uint8_t v = 0;
    if (!sdd1 || channel < 0 || channel > 7) return 0;
    ch = &sdd1->dma[channel];
    if (!ch->armed) return 0;
    if (!ch->decompressed && !decompress_dma_block(sdd1, channel)) {
        disarm(sdd1, channel);
        return 0;
    }
    /* Without a buffer the byte stays 0, yet remaining still counts down, so the transfer ends
       after the same number of bytes. */
    if (ch->buffer && ch->position < ch->length) v = ch->buffer[ch->position++];
    if (ch->remaining) ch->remaining--;
    /* Only the enable state is dropped here; the spent buffer stays until a later arm, reset, load
       or destroy frees it. */
    if (!ch->remaining) disarm(sdd1, channel);
    return v;
}

/* Serves the channel's next CPU-read byte; the last one releases the buffer
 * and clears the channel's $4801 bit. */
static uint8_t serve_cpu_byte(Sdd1State *sdd1, int channel)
{
    Sdd1CpuChannel *ch = &sdd1->cpu[channel];
    /* The caller must have checked that a buffer exists and position is below length. */
    uint8_t v = ch->buffer[ch->position++];
    if (ch->position >= ch->length) {
        sdd1_release_cpu(ch);
        ch->armed = 0;
        sdd1->r4801 &= (uint8_t)~(1u << channel);
    }
    return v;
}

static void decompress_cpu_block(const Sdd1State *sdd1, Sdd1CpuChannel *ch, int channel, uint32_t addr24)
{
    static unsigned lines;
    uint32_t n = ch->size ? ch->size : SDD1_MAX_BLOCK;
    uint8_t *buffer = malloc(n);
    /* On failure the channel stays without a buffer, so the next read at its source address tries
       again. */
    if (!buffer) return;
    sdd1_decompress(sdd1, addr24, n, buffer);
    ch->buffer = buffer;
    ch->length = n;
    ch->position = 0;
    if (sdd1_trace_allowed(&lines, 10)) {
        fprintf(stderr, "[SDD1_CPU_DECOMP] ch%d addr=%06X size=%u ", channel, (unsigned)addr24, (unsigned)n);
        sdd1_trace_first16(buffer, n);
    }
}

int sdd1_cpu_read(Sdd1State *sdd1, uint32_t addr24, uint8_t *result)
{
    static unsigned lines;
    uint8_t enabled;
    int i;
    if (!sdd1 || !result) return 0;
    addr24 &= 0xFFFFFFu;
    enabled = sdd1->r4800 & sdd1->r4801;
    if (sdd1_trace_allowed(&lines, 20))
        fprintf(stderr, "[SDD1_CPU_READ] addr=%06X en=$%02X r4800=$%02X r4801=$%02X\n", (unsigned)addr24, enabled,
                sdd1->r4800, sdd1->r4801);
    if (!enabled || !sdd1->rom || !sdd1->rom_size) return 0;
    for (i = 0; i < 8; i++) {
        Sdd1CpuChannel *ch = &sdd1->cpu[i];
        if (!(enabled & (1u << i))) continue;
        /* The address matters only for starting a block. Once a buffer exists, the test below
           hands out its next byte whatever address is read, and the lowest enabled channel holding
           data wins. */
        if (ch->source == addr24 && !ch->buffer) decompress_cpu_block(sdd1, ch, i, addr24);
        if (ch->buffer && ch->position < ch->length) {
            *result = serve_cpu_byte(sdd1, i);
            return 1;
        }
    }
    /* Tells the caller that no byte was delivered; *result is left untouched. */
    return 0;
}
