/* What the title's code may add to the GSU: native hooks that replace GSU
 * routines, a shadow GSU that re-runs a routine on a private RAM copy, and the
 * widescreen replay that re-renders an armed routine into wide buffers. */
#include "chips/gsu/gsu_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- native hooks ---- */

int gsu_native_hook_step(GsuState *g)
{
    uint16_t next;
    /* Returns 1 when a hook replaced the routine and 0 when the GSU should run its own code. The
       first entry matching the current address decides; later duplicates are not tried, even if it
       declines. */
    if (!g->hooks || !g->hook_count) return 0;
    for (uint16_t i = 0; i < g->hook_count; i++) {
        const GsuNativeHook *h = &g->hooks[i];
        if (h->address != g->current_address) continue;
        /* Cleared before the call, so a hook that does nothing counts as declining. */
        g->hook_handled = 0;
        if (h->fn) h->fn(g, g->current_address, h->context);
        if (!g->hook_handled) return 0;
        g->hook_handled = 0;
        next = g->hook_continue;
        /* PBR is read after the hook ran, so a hook may continue in another bank by changing it. */
        g->current_address = ((uint32_t)g->pbr << 16) | next;
        g->pipeline_address = next;
        g->pipeline = gsu_fetch(g, next);
        /* Leaves the state as between two instructions: the pipeline holds the byte at next and
           R15 is one past it. */
        g->r[15] = (uint16_t)(next + 1);
        return 1;
    }
    return 0;
}

/* ---- shadow GSU ---- */

static int shadow_ram_fits(GsuState *s, uint32_t size)
{
    uint8_t *grown;
    /* A large enough buffer is kept, whoever supplied it. A grown one starts without the old
       contents, which suits the caller because it copies the whole RAM in afterwards. */
    if (s->shadow_ram && s->shadow_ram_size >= size) return 1;
    grown = malloc(size ? size : 1);
    if (!grown) return 0;
    /* The old buffer goes only after the new allocation succeeded, and only if it was allocated
       here; a supplied buffer stays its owner's. */
    if (s->owns_shadow_ram) free(s->shadow_ram);
    s->shadow_ram = grown;
    s->shadow_ram_size = size;
    s->owns_shadow_ram = 1;
    return 1;
}

void gsu_shadow_at_go(GsuState *g)
{
    GsuState *s = g->shadow;
    if (g->mode != GSU_MODE_SHADOW || !s || !s->shadow_start) return;
    if (g->pbr != s->shadow_entry_bank || g->r[15] != s->shadow_entry_r15) return;
    if (!shadow_ram_fits(s, g->ram_size)) return;
    memcpy(s, g, GSU_CORE_SIZE);
    if (g->ram_size) memcpy(s->shadow_ram, g->ram, g->ram_size);
    /* The core copy brought along the main GSU's RAM pointer, so this must follow it; otherwise
       the shadow would write into the main RAM. */
    s->ram = s->shadow_ram;
    /* With no shadow, mode or hooks of its own, the shadow runs plain GSU code and cannot start a
       nested side run. */
    s->shadow = 0;
    s->mode = GSU_MODE_NONE;
    s->wide_armed = 0;
    s->wide_due = 0;
    s->wide_plotting = 0;
    s->hooks = 0;
    s->hook_count = 0;
    s->shadow_run_request = s->shadow_start(s->shadow_context, g, s->shadow_ram) ? 1 : 0;
    s->shadow_running = 0;
}

void gsu_shadow_at_stop(GsuState *g)
{
    GsuState *s = g->shadow;
    if (!s || !s->shadow_run_request) return;
    /* The request is used up here, so each accepted start leads to at most one run; gsu_shadow_run
       does the stepping later. */
    s->shadow_run_request = 0;
    s->shadow_running = 1;
}

void gsu_shadow_run(GsuState *g)
{
    GsuState *s = g->shadow;
    uint32_t steps = 0;
    s->shadow_running = 0;
    while ((s->sfr & GSU_SFR_GO) && steps < GSU_SIDE_RUN_GUARD) {
        gsu_step(s);
        steps++;
    }
    if (s->shadow_finish) s->shadow_finish(s->shadow_context, (s->sfr & GSU_SFR_GO) ? 0 : s);
}

/* ---- widescreen replay ---- */

uint32_t gsu_wide_height(const GsuState *g)
{
    uint32_t limit;
    /* Avoids dividing by zero before the first arming. The limit keeps all rows inside the buffer:
       at width 800 it is 192. */
    if (!g->wide_width) return 0;
    limit = GSU_WIDE_BUFFER_SIZE / g->wide_width;
    return g->wide_height < limit ? g->wide_height : limit;
}

void gsu_wide_plot(GsuState *g, uint16_t x, uint8_t y, uint8_t colour)
{
    uint32_t at;
    if (!g->wide_pixels || x >= g->wide_width || y >= gsu_wide_height(g)) return;
    at = (uint32_t)y * g->wide_width + x;
    g->wide_pixels[at] = colour;
    /* Colour 0 does not clear the mask, so a pixel once plotted in another colour stays marked
       even if it is later erased. */
    if (colour && g->wide_mask) g->wide_mask[at] = 1;
}

uint8_t gsu_wide_read(const GsuState *g, uint16_t x, uint8_t y)
{
    if (!g->wide_pixels || x >= g->wide_width || y >= gsu_wide_height(g)) return 0;
    return g->wide_pixels[(uint32_t)y * g->wide_width + x];
}

static uint16_t ram_word(const uint8_t *ram, uint32_t at)
{
    return (uint16_t)(ram[at] | (ram[at + 1] << 8));
}

static void put_ram_word(uint8_t *ram, uint32_t at, uint16_t v)
{
    ram[at] = (uint8_t)v;
    ram[at + 1] = (uint8_t)(v >> 8);
}

void gsu_replay_at_go(GsuState *g)
{
    uint16_t first, second;
    uint32_t width;
    if (g->mode != GSU_MODE_WIDE_REPLAY || !g->wide_extra) return;
    if (g->pbr != g->wide_entry_bank || g->r[15] != g->wide_entry_r15) return;
    if (!g->wide_pixels || !g->wide_mask || !g->state_copy || !g->ram_copy) return;
    /* Each word takes two bytes, so offset + 1 must also lie inside the RAM. */
    if (!g->ram || (uint32_t)g->wide_first_offset + 1 >= g->ram_size || (uint32_t)g->wide_second_offset + 1 >= g->ram_size)
        return;
    first = ram_word(g->ram, g->wide_first_offset);
    second = ram_word(g->ram, g->wide_second_offset);
    /* The second word is the last column, inclusive, hence the + 1: extra 40 and second 223 give
       80 + 223 + 1 = 304. */
    width = 2u * g->wide_extra + second + 1u;
    if (width > GSU_WIDE_MAX_WIDTH || second < first) return;
    g->wide_first = first;
    g->wide_second = second;
    g->wide_width = (uint16_t)width;
    /* Core and RAM are saved at the start, because by the time the replay runs the routine has
       changed both. */
    memcpy(g->state_copy, g, GSU_CORE_SIZE);
    memcpy(g->ram_copy, g->ram, g->ram_size);
    g->wide_armed = 1;
}

void gsu_replay_at_stop(GsuState *g)
{
    if (!g->wide_armed) return;
    g->wide_armed = 0;
    if (g->mode == GSU_MODE_WIDE_REPLAY) g->wide_due = 1;
}

/* The private GSU: the armed core on a RAM copy, plotting wide. */
static void build_private(GsuState *p, const GsuState *g, uint8_t *ram)
{
    memcpy(p, g->state_copy, GSU_CORE_SIZE);
    memcpy(ram, g->ram_copy, g->ram_size);
    p->ram = ram;
    p->ram_size = g->ram_size;
    /* Works as a mask only when the RAM size is a power of two. */
    p->ram_mask = g->ram_size - 1;
    /* The wide buffers are shared with the main GSU, so the picture outlives the private one and
       must not be freed with it. */
    p->wide_pixels = g->wide_pixels;
    p->wide_mask = g->wide_mask;
    p->wide_width = g->wide_width;
    p->wide_height = g->wide_height;
    p->wide_extra = g->wide_extra;
    p->wide_first = g->wide_first;
    p->wide_second = g->wide_second;
    p->wide_plotting = 1;
}

/* The picture already in the bitplane screen goes to the wide buffer, shifted
 * right by the extra width. */
static void copy_screen(GsuState *p)
{
    uint32_t height = gsu_wide_height(p);
    /* gsu_read_pixel takes an 8-bit x, so columns past 255 cannot be read. Pixels are stored
       directly, leaving the mask for what the replay itself plots. */
    uint32_t last = p->wide_second < 255 ? p->wide_second : 255;
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x <= last; x++)
            p->wide_pixels[y * p->wide_width + x + p->wide_extra] = gsu_read_pixel(p, (uint8_t)x, (uint8_t)y);
}

static int replay(GsuState *g)
{
    GsuState *p;
    uint8_t *ram;
    uint32_t steps = 0;
    int stopped;
    if (!g->ram_size || !g->state_copy || !g->ram_copy) return 0;
    if ((uint32_t)g->wide_first_offset + 1 >= g->ram_size || (uint32_t)g->wide_second_offset + 1 >= g->ram_size)
        return 0;
    ram = malloc(g->ram_size);
    p = calloc(1, sizeof *p);
    if (!ram || !p) {
        free(ram);
        free(p);
        return 0;
    }
    build_private(p, g, ram);
    for (unsigned i = 0; i < g->wide_offset_count && i < GSU_WIDE_MAX_OFFSETS; i++)
        if ((uint32_t)g->wide_offsets[i] + 1 < g->ram_size) put_ram_word(ram, g->wide_offsets[i], 0);
    /* Pixels still in the caches must reach the private RAM first, or copy_screen would miss them. */
    gsu_flush_pixel_caches(p);
    copy_screen(p);
    /* Widens the routine's bounds: with extra 40, a range of 0 to 223 becomes 40 to 303, the
       latter being the last column of a 304-wide picture. */
    put_ram_word(ram, g->wide_first_offset, (uint16_t)(g->wide_extra + g->wide_first));
    put_ram_word(ram, g->wide_second_offset, (uint16_t)(2u * g->wide_extra + g->wide_second));
    while ((p->sfr & GSU_SFR_GO) && steps < GSU_SIDE_RUN_GUARD) {
        gsu_step(p);
        steps++;
    }
    stopped = !(p->sfr & GSU_SFR_GO);
    if (!stopped) fputs("[superfx] widescreen replay exceeded guard\n", stderr);
    free(ram);
    free(p);
    return stopped;
}

void gsu_replay_run(GsuState *g)
{
    g->wide_due = 0;
    /* Both buffers are cleared whole before the attempt, so a replay that fails early leaves them
       blank with wide_result 0, not showing the previous picture. */
    if (g->wide_pixels) memset(g->wide_pixels, 0, GSU_WIDE_BUFFER_SIZE);
    if (g->wide_mask) memset(g->wide_mask, 0, GSU_WIDE_BUFFER_SIZE);
    g->wide_result = (uint8_t)replay(g);
}
