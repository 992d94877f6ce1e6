/* A general DMA on a channel that HDMA also runs. The console ends a
 * channel's general DMA, in progress or still waiting behind lower channels,
 * at that channel's next HDMA set-up (frame start) or HDMA transfer: the
 * bytes not moved by then are never moved, and the channel's size and
 * address counters stay where the last byte left them. The MDMAEN write still
 * runs the whole DMA at once; dma_plan works out, from the position of the
 * write, how many bytes of each channel come before that end and how long
 * the transfer takes. */
#include "core/dma/dma.h"
#include "core/dma/dma_internal.h"
#include "core/machine/snes_machine.h"

#define DMA_START_CLOCKS 12u
#define DMA_CHANNEL_CLOCKS 8u
#define DMA_BYTE_CLOCKS 8u
#define NEVER UINT64_MAX

/* A table byte read without side effects; 0 where none can be. */
static int peek(const DmaBlock *d, uint8_t bank, uint16_t addr, uint8_t *out)
{
    uint32_t run = 0;
    const uint8_t *p = dma_plain_source(d, bank, addr, &run);
    if (!p || !run) return 0;
    *out = *p;
    return 1;
}

/* The next table entry's line count into a copy of the channel (what
 * dma_hdma_reload does, without the indirect address). 0 when the table
 * cannot be read without side effects. */
static int peek_entry(const DmaBlock *d, DmaChannel *ch)
{
    if (!peek(d, ch->a_bank, ch->table_addr, &ch->line_counter)) return 0;
    ch->table_addr++;
    ch->terminated = ch->line_counter == 0;
    if (ch->indirect && !ch->terminated) ch->table_addr = (uint16_t)(ch->table_addr + 2);
    ch->do_transfer = !ch->terminated;
    return 1;
}

/* Whether the channel, set up at the frame start, still runs its table when
 * the HDMA of `line` comes: the table walked over the lines before it
 * without moving data. While the draw hook replays HDMA the channel's own
 * table state belongs to the picture drawn last, so it is worked out here.
 * A table that cannot be read without side effects counts as running. */
static int replayed_table_runs(const DmaBlock *d, const DmaChannel *channel, int line)
{
    DmaChannel ch = *channel;
    uint8_t length = g_dma_hdma_length[ch.mode & 7];
    int l;
    ch.table_addr = ch.a_addr;
    if (!peek_entry(d, &ch)) return 1;
    for (l = 0; l < line && !ch.terminated; l++) {
        if (ch.do_transfer && !ch.indirect) ch.table_addr = (uint16_t)(ch.table_addr + length);
        ch.line_counter--;
        ch.do_transfer = (ch.line_counter >> 7) & 1;
        if ((ch.line_counter & 0x7F) == 0 && !peek_entry(d, &ch)) return 1;
    }
    return !ch.terminated;
}

/* Master clocks from the machine's position to channel i's next HDMA set-up
 * or transfer; NEVER when its HDMA is off. */
static uint64_t clocks_to_channel_hdma(const DmaBlock *d, int i)
{
    const SnesMachine *m = d->machine;
    const DmaChannel *ch = &d->channels[i];
    uint32_t v = m->v < SNES_LINES_PER_FRAME ? m->v : 0;
    uint32_t h = m->h < SNES_CLOCKS_PER_LINE ? m->h : 0;
    uint64_t to_frame_start = (uint64_t)(SNES_LINES_PER_FRAME - v) * SNES_CLOCKS_PER_LINE - h;
    int line, runs;
    if (!ch->hdma_enabled) return NEVER;
    /* the next visible line whose HDMA point is still ahead */
    if (v <= 224 && h < SNES_HDMA_H) line = (int)v;
    else if (v < 224) line = (int)v + 1;
    else return to_frame_start;
    if (d->hdma_init_mask & (1u << i)) runs = 1; /* set up on that line */
    else if (m->replay_hdma) runs = replayed_table_runs(d, ch, line);
    else runs = !ch->terminated;
    if (!runs) return to_frame_start;
    return (uint64_t)(line - (int)v) * SNES_CLOCKS_PER_LINE + SNES_HDMA_H - h;
}

void dma_plan(const DmaBlock *d, uint8_t enable, DmaPlan *plan)
{
    uint64_t t = DMA_START_CLOCKS;
    int i;
    plan->cut = 0;
    for (i = 0; i < 8; i++) {
        const DmaChannel *ch = &d->channels[i];
        uint32_t n = ch->size ? ch->size : 0x10000u;
        uint64_t end;
        plan->bytes[i] = 0;
        if (!(enable & (1u << i))) continue;
        end = d->machine ? clocks_to_channel_hdma(d, i) : NEVER;
        if (t >= end) {
            /* ended while it waited for its turn */
            plan->cut |= (uint8_t)(1u << i);
            continue;
        }
        t += DMA_CHANNEL_CLOCKS;
        if (end != NEVER) {
            uint64_t fit = end > t ? (end - t) / DMA_BYTE_CLOCKS : 0;
            if (fit < n) {
                n = (uint32_t)fit;
                plan->cut |= (uint8_t)(1u << i);
            }
        }
        plan->bytes[i] = n;
        t += (uint64_t)DMA_BYTE_CLOCKS * n;
    }
    plan->clocks = t;
}
