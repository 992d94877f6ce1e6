/* The DMA block's part of a save state: channel records field by field. */
#include <string.h>

#include "core/dma/dma.h"
#include "core/state/le_bytes.h"

/* Writes n filler bytes, or skips them on reading, in pieces of at most 8. */
static void zeros(StateStream *s, unsigned n)
{
    uint8_t z[8] = {0};
    while (n) {
        unsigned k = n > sizeof z ? (unsigned)sizeof z : n;
        /* A reading stream stores into z, so it is cleared again before each piece. */
        memset(z, 0, sizeof z);
        state_bytes(s, z, k);
        n -= k;
    }
}

/* The order and widths here are the saved format, 26 bytes a channel; both block forms share it. */
static void channel_state(DmaChannel *ch, StateStream *s)
{
    state_u8(s, &ch->b_addr);
    state_u8(s, &ch->pad0);
    state_u16(s, &ch->a_addr);
    state_u8(s, &ch->a_bank);
    state_u8(s, &ch->pad1);
    state_u16(s, &ch->size);
    state_u8(s, &ch->ind_bank);
    state_u8(s, &ch->pad2);
    state_u16(s, &ch->table_addr);
    state_u8(s, &ch->line_counter);
    state_u8(s, &ch->spare_reg);
    state_u8(s, &ch->dma_enabled);
    state_u8(s, &ch->hdma_enabled);
    state_u8(s, &ch->mode);
    state_u8(s, &ch->fixed);
    state_u8(s, &ch->decrement);
    state_u8(s, &ch->indirect);
    state_u8(s, &ch->from_b);
    state_u8(s, &ch->dmap_bit5);
    state_u8(s, &ch->do_transfer);
    state_u8(s, &ch->terminated);
    state_u8(s, &ch->unit);
    state_u8(s, &ch->pad3);
}

/* Loaded values are brought back into range before anything uses them. */
static void sanitize(DmaBlock *d)
{
    int i;
    for (i = 0; i < 8; i++) {
        DmaChannel *ch = &d->channels[i];
        /* mode and unit index the tables of transfer patterns and lengths, so a loaded value must
           stay within 0-7 and 0-3. */
        ch->mode &= 7;
        ch->unit &= 3;
        ch->fixed &= 1;
        ch->decrement &= 1;
        ch->indirect &= 1;
        ch->from_b &= 1;
        ch->dmap_bit5 &= 1;
        ch->dma_enabled &= 1;
        ch->hdma_enabled &= 1;
        ch->do_transfer &= 1;
        ch->terminated &= 1;
    }
    /* the wait never exceeds one arming plus a byte and a channel end */
    if (d->dma_wait > 0xFFFF) d->dma_wait = 0;
    /* Arming, bytes and channel ends add 16, 6 and 8, and dma_step takes off 2, so the wait is
       kept even. */
    d->dma_wait &= ~1u;
    d->dma_active &= 1;
}

/* Eight channels take 208 bytes; 2 + 4 + 1 + 7 more make the 222 of DMA_STATE_SIZE. */
void dma_serialize(DmaBlock *d, StateStream *s)
{
    int i;
    for (i = 0; i < 8; i++) channel_state(&d->channels[i], s);
    zeros(s, 2);
    state_u32(s, &d->dma_wait);
    state_u8(s, &d->dma_active);
    zeros(s, 7);
    if (state_stream_is_reading(s)) sanitize(d);
}

/* No gap before the wait and a shorter tail: 208 + 4 + 1 + 3 = 216 bytes. */
void dma_serialize_old(DmaBlock *d, StateStream *s)
{
    int i;
    for (i = 0; i < 8; i++) channel_state(&d->channels[i], s);
    state_u32(s, &d->dma_wait);
    state_u8(s, &d->dma_active);
    zeros(s, 3);
    if (state_stream_is_reading(s)) sanitize(d);
}

/* Must be asked before the block is read. The old form is known by the header that follows it at
   offset 216; a stream that cannot look ahead counts as the newer form. */
int dma_state_is_old_form(StateStream *s)
{
    uint8_t b[8];
    if (!s->peek || !s->peek(s, DMA_STATE_SIZE_OLD, b, sizeof b)) return 0;
    return memcmp(b, "PPU0", 4) == 0 && le_get32(b + 4) == 66656u;
}
