/* The GSU's save-state block: 696 bytes, field by field, little-endian. */
#include "chips/gsu/gsu_internal.h"

/* Moves a GSU's registers, buffers and caches to or from a save state. transfer names the fields
   once, in block order, and the stream decides whether they are read or written. After a read,
   check_loaded forces the values into range and gsu_serialize rebuilds the fields that the block
   does not hold. The contents of RAM and ROM are not part of this block. */
static void transfer_pixel_cache(StateStream *s, GsuPixelCache *c)
{
    state_u16(s, &c->position);
    state_u8(s, &c->written);
    state_bytes(s, c->colour, sizeof c->colour);
}

static void transfer(GsuState *g, StateStream *s)
{
    /* The budget can be negative and travels as its two's complement bits: -4 goes out as
       0xFFFFFFFFFFFFFFFC and comes back as -4. */
    uint64_t budget = (uint64_t)g->budget;
    for (int i = 0; i < 16; i++) state_u16(s, &g->r[i]);
    state_bytes(s, g->r_written, sizeof g->r_written);
    state_u16(s, &g->sfr);
    state_u8(s, &g->pbr);
    state_u8(s, &g->rombr);
    state_u8(s, &g->rambr);
    state_u16(s, &g->cbr);
    state_u8(s, &g->scbr);
    state_u8(s, &g->scmr);
    state_u8(s, &g->colr);
    state_u8(s, &g->por);
    state_u8(s, &g->bramr);
    state_u8(s, &g->vcr);
    state_u8(s, &g->cfgr);
    state_u8(s, &g->clsr);
    state_u8(s, &g->pipeline);
    state_u16(s, &g->ram_address);
    state_u8(s, &g->sreg);
    state_u8(s, &g->dreg);
    state_i32(s, &g->rom_delay);
    state_u8(s, &g->rom_buffer);
    state_i32(s, &g->ram_delay);
    state_u16(s, &g->ram_write_address);
    state_u8(s, &g->ram_write_value);
    state_bytes(s, g->cache, sizeof g->cache);
    state_bytes(s, g->cache_valid, sizeof g->cache_valid);
    transfer_pixel_cache(s, &g->pixel[0]);
    transfer_pixel_cache(s, &g->pixel[1]);
    state_u64(s, &g->clock_target);
    state_u64(s, &budget);
    g->budget = (int64_t)budget;
    state_u8(s, &g->irq_line);
    /* The fields above take 663 bytes. A new field has to take its bytes from this pad, or the
       block changes size and what follows it shifts. */
    state_pad(s, 33); /* reserved: the block is 696 bytes */
}

static int32_t clamp_delay(int32_t d) { return d < 0 ? 0 : (d > 6 ? 6 : d); }

/* Loaded values back into their ranges. */
static void check_loaded(GsuState *g)
{
    for (int i = 0; i < 16; i++) g->r_written[i] &= 1u;
    g->pbr &= 0x7Fu;
    g->rombr &= 0x7Fu;
    g->rambr &= 1u;
    /* Keeps the cache base on a 16-byte line. */
    g->cbr &= 0xFFF0u;
    g->scmr &= 0x3Fu;
    g->por &= 0x1Fu;
    g->bramr &= 1u;
    g->cfgr &= 0xA0u;
    g->clsr &= 1u;
    /* Register numbers stay within the sixteen entries of r. */
    g->sreg &= 15u;
    g->dreg &= 15u;
    g->rom_delay = clamp_delay(g->rom_delay);
    g->ram_delay = clamp_delay(g->ram_delay);
    for (int i = 0; i < 32; i++) g->cache_valid[i] &= 1u;
    /* GSU_NO_POSITION is spared, since masking would turn it into a real place. Real positions
       need 13 bits: 255 * 32 + 31 = 0x1FFF. */
    for (int i = 0; i < 2; i++)
        if (g->pixel[i].position != GSU_NO_POSITION) g->pixel[i].position &= 0x1FFFu;
    g->irq_line &= 1u;
}

void gsu_serialize(GsuState *g, StateStream *s)
{
    if (!g || !s) return;
    transfer(g, s);
    if (!state_stream_is_reading(s)) return;
    check_loaded(g);
    /* Not in the block, so derived: gsu_step leaves R15 one past the fetched byte when the opcode
       did not write it. R15 0x8001 gives 0x8000. */
    g->pipeline_address = (uint16_t)(g->r[15] - 1);
    g->current_address = (g->sfr & GSU_SFR_GO) ? (((uint32_t)g->pbr << 16) | g->pipeline_address) : GSU_NO_ADDRESS;
    g->hook_handled = 0;
    /* the console clock comes back with the state: the next catch-up is the base */
    g->rebase = 1;
}
