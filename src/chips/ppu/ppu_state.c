/* Picture processor life cycle: creation, reset, the "PPU0" state chunk, the
 * host snapshot part, output set-up, margins and frame-start steps. */
#include "chips/ppu/ppu.h"

#include <stdlib.h>
#include <string.h>

#include "core/state/le_bytes.h"
#include "platform/posix/env_switches.h"

/* Creates, resets and frees the picture processor and moves its state in and out of three separate
   forms: the little-endian chunk with registers, palette, OAM and VRAM, a byte block of port
   latches, and a host struct with OAM port state and sprite tracking. Loading masks or clamps many
   fields to the range the rest of the code expects. Reset clears everything except output set-up
   and margins, which belong to the host. The remaining functions set the output and margins and
   latch values that must hold for a frame. */
_Static_assert(sizeof(PpuRegs) == 64, "register block is 64 bytes");
/* k_reg_words names these fields by literal offset, so a moved field would make packing convert
   the wrong bytes. */
_Static_assert(offsetof(PpuRegs, hofs) == 14, "hofs offset");
_Static_assert(offsetof(PpuRegs, m7a) == 30, "m7a offset");
_Static_assert(offsetof(PpuRegs, fixed_color) == 46, "fixed colour offset");
_Static_assert(offsetof(PpuRegs, wsel) == 48, "window select offset");
_Static_assert(offsetof(PpuRegs, cgadsub) == 62, "cgadsub offset");
/* The layout has a gap: track_x ends at 262 and track_key starts at 264 for alignment. Sixteen
   bytes of seen bits from 776 and 128 countdowns then end at 920. */
_Static_assert(sizeof(PpuHostState) == PPU_HOST_STATE_SIZE, "host state is 920 bytes");
_Static_assert(offsetof(PpuHostState, track_x) == 6, "host state last X offset");
_Static_assert(offsetof(PpuHostState, track_key) == 264, "host state key offset");
_Static_assert(offsetof(PpuHostState, track_seen) == 776, "host state seen offset");

PpuState *ppu_create(void)
{
    /* The memory must start zeroed, because ppu_reset reads the output and margin fields before it
       clears the rest. */
    PpuState *ppu = (PpuState *)calloc(1, sizeof(PpuState));
    if (ppu) {
        ppu_reset(ppu);
        /* The first instance becomes the global one; later instances leave it alone. */
        if (!g_ppu)
            g_ppu = ppu;
    }
    return ppu;
}

void ppu_destroy(PpuState *ppu)
{
    /* Clears the global pointer only when it refers to this instance. No other instance takes its
       place. */
    if (ppu && g_ppu == ppu)
        g_ppu = NULL;
    free(ppu);
}

void ppu_reset(PpuState *ppu)
{
    if (!ppu)
        return;
    /* These host settings are held in locals across the memset. Whatever is not saved here is
       lost, including the overlay, the VRAM override and the widescreen hints. */
    void *output = ppu->output;
    uint32_t pitch = ppu->pitch;
    uint32_t flags = ppu->render_flags;
    uint16_t ml = ppu->margin_left, mr = ppu->margin_right, mw = ppu->margin_widest;
    uint32_t *planes[PPU_PLANE_COUNT];
    uint32_t plane_pitch[PPU_PLANE_COUNT];
    memcpy(planes, ppu->plane_pixels, sizeof planes);
    memcpy(plane_pitch, ppu->plane_pitch, sizeof plane_pitch);
    uint32_t *ss = ppu->m7ss_pixels;
    uint32_t ss_pitch = ppu->m7ss_pitch;
    uint16_t ss_width = ppu->m7ss_width, ss_last = ppu->m7ss_last_line;
    uint8_t ss_scale = ppu->m7ss_scale;
    memset(ppu, 0, sizeof *ppu);
    ppu->output = output;
    ppu->pitch = pitch;
    ppu->render_flags = flags;
    memcpy(ppu->plane_pixels, planes, sizeof planes);
    memcpy(ppu->plane_pitch, plane_pitch, sizeof plane_pitch);
    ppu->m7ss_pixels = ss;
    ppu->m7ss_pitch = ss_pitch;
    ppu->m7ss_width = ss_width;
    ppu->m7ss_last_line = ss_last;
    ppu->m7ss_scale = ss_scale;
    /* the margins follow the output size, not the console */
    ppu->margin_left = ml;
    ppu->margin_right = mr;
    ppu->margin_widest = mw;
    ppu->vram_step = 1;
    /* -1 makes the next ppu_update_sprite_tracking call count as the start of a frame. */
    ppu->track_line = -1;
    ppu->track_on = 1;
}

/* ---- "PPU0" ---- */

#define CHUNK_TAG 0x30555050u
/* Bytes after the tag and length: 64 of registers, 512 of CGRAM, 512 + 32 of OAM and 65536 of
   VRAM. With the 8-byte header, VRAM starts at 1128 and the chunk ends at 66664. */
#define CHUNK_PAYLOAD 66656u

/* These buffers are shared by all instances, so two ppu_serialize calls must not overlap. */
static uint8_t s_chunk[PPU_STATE_CHUNK_SIZE];
static uint16_t s_vram_before[32768];
static uint8_t s_oam_before[512 + 32];

/* The register block is stored at its struct offsets: bytes as they are,
 * these little-endian words with the bits each register keeps. */
static const struct {
    uint8_t offset;
    /* Applied only when loading; pack_regs stores the word unmasked. */
    uint16_t mask;
} k_reg_words[] = {
    {14, 0x3FF}, {16, 0x3FF}, {18, 0x3FF}, {20, 0x3FF},         /* hofs */
    {22, 0x3FF}, {24, 0x3FF}, {26, 0x3FF}, {28, 0x3FF},         /* vofs */
    {30, 0xFFFF}, {32, 0xFFFF}, {34, 0xFFFF}, {36, 0xFFFF},     /* m7a-m7d */
    {38, 0x1FFF}, {40, 0x1FFF}, {42, 0x1FFF}, {44, 0x1FFF},     /* m7x, m7y, m7hofs, m7vofs */
    {46, 0x7FFF},                                               /* fixed colour */
};

/* Copies the block whole, then rewrites the word registers in little-endian order, so the chunk
   does not depend on the host's byte order. */
static void pack_regs(const PpuRegs *r, uint8_t *p)
{
    memcpy(p, r, sizeof *r);
    for (size_t i = 0; i < sizeof k_reg_words / sizeof k_reg_words[0]; i++) {
        uint16_t w;
        memcpy(&w, (const uint8_t *)r + k_reg_words[i].offset, 2);
        le_put16(p + k_reg_words[i].offset, w);
    }
    /* Padding is written as zero so that equal registers give equal bytes. */
    p[offsetof(PpuRegs, wsel_pad)] = 0;
}

/* Reverse of pack_regs. Words are cut to their mask, so 0xFFFF in a hofs slot loads as 0x3FF; byte
   registers are taken as stored. */
static void unpack_regs(PpuRegs *r, const uint8_t *p)
{
    memcpy(r, p, sizeof *r);
    for (size_t i = 0; i < sizeof k_reg_words / sizeof k_reg_words[0]; i++) {
        uint16_t w = (uint16_t)(le_get16(p + k_reg_words[i].offset) & k_reg_words[i].mask);
        memcpy((uint8_t *)r + k_reg_words[i].offset, &w, 2);
    }
    r->wsel_pad = 0;
}

/* Serves both directions: the stream decides whether state_bytes takes the packed chunk or fills
   it, and only a reading stream goes on to unpack. */
void ppu_serialize(PpuState *ppu, StateStream *s)
{
    if (!ppu || !s)
        return;
    uint8_t *p = s_chunk;
    /* Pack the live state first: a stream that reads nothing (a skipping
     * reader, or one that failed) then loads back what was there. */
    le_put32(p, CHUNK_TAG);
    le_put32(p + 4, CHUNK_PAYLOAD);
    pack_regs(&ppu->r, p + 8);
    for (int i = 0; i < 256; i++)
        le_put16(p + 72 + 2 * i, ppu->cgram[i]);
    memcpy(p + 584, ppu->oam, 512);
    memcpy(p + 1096, ppu->oam_hi, 32);
    for (int i = 0; i < 32768; i++)
        le_put16(p + 1128 + 2 * i, ppu->vram[i]);

    state_bytes(s, p, PPU_STATE_CHUNK_SIZE);
    if (!state_stream_is_reading(s))
        return;

    /* The tag and length are checked by the save-state reader. */
    memcpy(s_vram_before, ppu->vram, sizeof s_vram_before);
    memcpy(s_oam_before, ppu->oam, 512);
    memcpy(s_oam_before + 512, ppu->oam_hi, 32);
    unpack_regs(&ppu->r, p + 8);
    for (int i = 0; i < 256; i++)
        ppu->cgram[i] = le_get16(p + 72 + 2 * i);
    memcpy(ppu->oam, p + 584, 512);
    memcpy(ppu->oam_hi, p + 1096, 32);
    for (int i = 0; i < 32768; i++)
        ppu->vram[i] = le_get16(p + 1128 + 2 * i);
    /* The change counters move only when the contents differ, so loading identical memory does not
       look like a change. The copies compared against must therefore be taken before unpacking. */
    if (memcmp(s_vram_before, ppu->vram, sizeof s_vram_before) != 0)
        ppu->vram_changes++;
    if (memcmp(s_oam_before, ppu->oam, 512) != 0 || memcmp(s_oam_before + 512, ppu->oam_hi, 32) != 0)
        ppu->oam_changes++;
}

/* ---- ports and latches ---- */

void ppu_ports_save(const PpuState *ppu, uint8_t out[PPU_PORTS_BYTES])
{
    /* Clearing first leaves byte 5, which no field uses, at zero and gives a null PPU an all-zero
       block. */
    memset(out, 0, PPU_PORTS_BYTES);
    if (!ppu)
        return;
    le_put16(out + 0, ppu->vram_addr);
    out[2] = ppu->vram_inc_high;
    out[3] = ppu->vram_remap;
    out[4] = ppu->vram_step;
    le_put16(out + 6, ppu->vram_prefetch);
    out[8] = ppu->cg_addr;
    out[9] = ppu->cg_flip;
    out[10] = ppu->cg_latch;
    out[11] = ppu->oam_addr;
    out[12] = ppu->oam_high;
    out[13] = ppu->oam_flip;
    out[14] = ppu->oam_latch;
    out[15] = ppu->time_over;
    out[16] = ppu->range_over;
    out[17] = ppu->bg_latch;
    out[18] = ppu->hofs_latch;
    out[19] = ppu->mosaic_start;
    out[20] = ppu->m7_latch;
    out[21] = ppu->interlace_field;
    out[22] = ppu->overscan;
    out[23] = ppu->interlace;
    le_put16(out + 24, ppu->hlatch);
    le_put16(out + 26, ppu->vlatch);
    out[28] = ppu->hflip;
    out[29] = ppu->vflip;
    out[30] = ppu->counters_latched;
}

/* Reads the offsets ppu_ports_save writes. Flags are cut to one bit and the H and V latches to
   nine, so odd input cannot put them out of range. */
void ppu_ports_load(PpuState *ppu, const uint8_t in[PPU_PORTS_BYTES])
{
    if (!ppu)
        return;
    ppu->vram_addr = le_get16(in + 0);
    ppu->vram_inc_high = in[2] & 1;
    ppu->vram_remap = in[3] & 3;
    /* Only steps of 1, 32 and 128 exist; a stored 0 or 7 becomes 1, so the address step is never
       zero. */
    ppu->vram_step = in[4] == 32 || in[4] == 128 ? in[4] : 1;
    ppu->vram_prefetch = le_get16(in + 6);
    ppu->cg_addr = in[8];
    ppu->cg_flip = in[9] & 1;
    ppu->cg_latch = in[10];
    ppu->oam_addr = in[11];
    ppu->oam_high = in[12] & 1;
    ppu->oam_flip = in[13] & 1;
    ppu->oam_latch = in[14];
    ppu->time_over = in[15] & 1;
    ppu->range_over = in[16] & 1;
    ppu->bg_latch = in[17];
    ppu->hofs_latch = in[18];
    ppu->mosaic_start = in[19];
    ppu->m7_latch = in[20];
    ppu->interlace_field = in[21] & 1;
    ppu->overscan = in[22] & 1;
    ppu->interlace = in[23] & 1;
    ppu->hlatch = le_get16(in + 24) & 0x1FF;
    ppu->vlatch = le_get16(in + 26) & 0x1FF;
    ppu->hflip = in[28] & 1;
    ppu->vflip = in[29] & 1;
    ppu->counters_latched = in[30] & 1;
}

/* ---- host snapshot part ---- */

void ppu_host_state_save(const PpuState *ppu, PpuHostState *out)
{
    if (!ppu || !out)
        return;
    memset(out, 0, sizeof *out);
    /* The four OAM port fields are also in the ports block, so when both are loaded the later load
       decides them. */
    out->oam_addr = ppu->oam_addr;
    out->oam_high = ppu->oam_high ? 1 : 0;
    out->oam_flip = ppu->oam_flip ? 1 : 0;
    out->oam_latch = ppu->oam_latch;
    out->track_line = ppu->track_line;
    memcpy(out->track_x, ppu->track_x, sizeof out->track_x);
    memcpy(out->track_key, ppu->track_key, sizeof out->track_key);
    memcpy(out->track_seen, ppu->track_seen, sizeof out->track_seen);
    memcpy(out->track_countdown, ppu->track_countdown, sizeof out->track_countdown);
}

void ppu_host_state_load(PpuState *ppu, const PpuHostState *in)
{
    if (!ppu || !in)
        return;
    ppu->oam_addr = in->oam_addr;
    ppu->oam_high = in->oam_high ? 1 : 0;
    ppu->oam_flip = in->oam_flip ? 1 : 0;
    ppu->oam_latch = in->oam_latch;
    /* A line outside -1 to 225 becomes -1, which restarts tracking at the next line instead of
       comparing with a line that cannot occur. */
    ppu->track_line = in->track_line < -1 || in->track_line > 225 ? -1 : in->track_line;
    memcpy(ppu->track_x, in->track_x, sizeof ppu->track_x);
    memcpy(ppu->track_key, in->track_key, sizeof ppu->track_key);
    memcpy(ppu->track_seen, in->track_seen, sizeof ppu->track_seen);
    /* 4 is the highest value tracking itself sets, so a stored 200 loads as 4. */
    for (int i = 0; i < 128; i++)
        ppu->track_countdown[i] = in->track_countdown[i] > 4 ? 4 : in->track_countdown[i];
}

/* Also turns tracking on. With the seen bits cleared, the next frame records each sprite afresh
   with a countdown of 0 instead of comparing it with old positions. */
void ppu_reset_sprite_tracking(PpuState *ppu)
{
    if (!ppu)
        return;
    ppu->track_on = 1;
    ppu->track_line = -1;
    memset(ppu->track_x, 0, sizeof ppu->track_x);
    memset(ppu->track_key, 0, sizeof ppu->track_key);
    memset(ppu->track_seen, 0, sizeof ppu->track_seen);
    memset(ppu->track_countdown, 0, sizeof ppu->track_countdown);
}

/* ---- output and frame start ---- */

void ppu_set_output(PpuState *ppu, void *pixels, uint32_t pitch, uint32_t render_flags)
{
    /* The environment switch is read on the first call only, even when that call passes a null
       PPU; later changes to it have no effect. */
    static int mask_read;
    if (!mask_read) {
        mask_read = 1;
        const char *v = plat_env_switch("ORVANE_LAYER_MASK");
        if (v && *v) {
            char *end = NULL;
            /* Base 0 accepts 0x1F, 31 and 037 alike. Text without a leading number leaves end at v
               and the mask unchanged. */
            long m = strtol(v, &end, 0);
            if (end != v)
                ppu_layer_mask = (uint8_t)(m & 0xFF);
        }
    }
    if (!ppu)
        return;
    /* The buffer stays the caller's: ppu_destroy does not free it, and ppu_reset keeps the
       pointer. */
    ppu->output = pixels;
    ppu->pitch = pitch;
    ppu->render_flags = render_flags;
}

/* Clamps the margin to 0 through PPU_MAX_MARGIN and uses it for both sides. Hints have to be set
   after this call, since even an unchanged margin clears them. */
void ppu_set_wide_margin(PpuState *ppu, int margin)
{
    if (!ppu)
        return;
    if (margin < 0)
        margin = 0;
    if (margin > PPU_MAX_MARGIN)
        margin = PPU_MAX_MARGIN;
    ppu->margin_left = ppu->margin_right = ppu->margin_widest = (uint16_t)margin;
    /* hints are laid out for one margin: a new margin starts without them */
    memset(&ppu->wide, 0, sizeof ppu->wide);
}

/* Copies setini bit 2, so a later write to the register does not change ppu->overscan until the
   next call. */
void ppu_latch_overscan(PpuState *ppu)
{
    if (ppu)
        ppu->overscan = (ppu->r.setini >> 2) & 1;
}

void ppu_reload_oam_address(PpuState *ppu)
{
    if (!ppu)
        return;
    /* The address is reloaded only while forced blank, inidisp bit 7, is off. Clearing oam_flip
       makes the next access start at the first byte of a pair. */
    if (!(ppu->r.inidisp & 0x80)) {
        ppu->oam_addr = ppu->r.oamaddl;
        ppu->oam_high = ppu->r.oamaddh & 1;
        ppu->oam_flip = 0;
    }
    /* Latched whether or not forced blank is on. */
    ppu->interlace = ppu->r.setini & 1;
}
