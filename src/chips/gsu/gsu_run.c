/* The GSU's life: construction, reset, start and stop with the STOP ring, the
 * step and the catch-up loop. */
#include "chips/gsu/gsu_internal.h"

#include <stdlib.h>
#include <string.h>

/* Creates, resets, starts, stops and steps a GSU. gsu_run_to turns the advance of the console
   clock into a budget of clocks, which steps then use up. Opcodes pass through a one-byte
   pipeline: a step executes the byte fetched by the step before and fetches the next one. All
   instances share one stop ring; gsu_start opens an entry, and gsu_stop completes the newest one
   if the same instance was the last started. */
static GsuStopEntry g_stop_ring[GSU_STOP_RING_SIZE];
static uint32_t g_stop_count;
static const GsuState *g_last_started;

/* Works as an address mask only for powers of two: 0x10000 gives 0xFFFF. Size 0 gives 0. */
static uint32_t size_mask(uint32_t size) { return size ? size - 1 : 0; }

void gsu_clear_core(GsuState *g)
{
    uint8_t *rom = g->rom, *ram = g->ram;
    uint32_t rom_size = g->rom_size, ram_size = g->ram_size;
    /* Clears only the first GSU_CORE_SIZE bytes, so the memory pointers and sizes are saved around
       it. owns_ram must lie beyond that part, because gsu_create_on sets it before the reset. */
    memset(g, 0, GSU_CORE_SIZE);
    g->rom = rom;
    g->rom_size = rom_size;
    g->rom_mask = size_mask(rom_size);
    g->ram = ram;
    g->ram_size = ram_size;
    g->ram_mask = size_mask(ram_size);
}

void gsu_reset(GsuState *g)
{
    if (!g) return;
    gsu_clear_core(g);
    g->vcr = 4;
    g->pixel[0].position = GSU_NO_POSITION;
    g->pixel[1].position = GSU_NO_POSITION;
    /* The first step after a start executes this NOP while it fetches the first real opcode from
       R15. */
    g->pipeline = GSU_OP_NOP;
    g->current_address = GSU_NO_ADDRESS;
    g->hook_handled = 0;
    g->wide_armed = 0;
    g->wide_due = 0;
    g->wide_plotting = 0;
    if (g->shadow) {
        g->shadow->shadow_run_request = 0;
        g->shadow->shadow_running = 0;
    }
    /* the console clock may have been set back: the next catch-up is the base */
    g->rebase = 1;
}

GsuState *gsu_create_on(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size)
{
    GsuState *g = calloc(1, sizeof *g);
    if (!g) return 0;
    if (!ram && ram_size) {
        ram = calloc(1, ram_size);
        if (!ram) {
            free(g);
            return 0;
        }
        /* Marks RAM allocated here for gsu_destroy to free. RAM passed in, and the ROM, stay with
           the caller. */
        g->owns_ram = 1;
    }
    g->rom = rom;
    g->rom_size = rom ? rom_size : 0;
    g->ram = ram;
    g->ram_size = ram ? ram_size : 0;
    gsu_reset(g);
    return g;
}

GsuState *gsu_create(uint8_t *rom, uint32_t rom_size, uint32_t ram_size)
{
    return gsu_create_on(rom, rom_size, 0, ram_size);
}

void gsu_destroy(GsuState *g)
{
    if (!g) return;
    /* Otherwise a later GSU allocated at the same address could pass for the last one started. */
    if (g_last_started == g) g_last_started = 0;
    if (g->owns_ram) free(g->ram);
    if (g->owns_shadow_ram) free(g->shadow_ram);
    free(g);
}

void gsu_start(GsuState *g)
{
    GsuStopEntry *e = &g_stop_ring[g_stop_count % GSU_STOP_RING_SIZE];
    g->sfr |= GSU_SFR_GO;
    e->start_clock = g->clock_target;
    /* Stays 0 until gsu_stop fills it in. */
    e->stop_clock = 0;
    e->start_address = ((uint32_t)g->pbr << 16) | g->r[15];
    g_stop_count++;
    g_last_started = g;
    g->wide_start_r15 = g->r[15];
    gsu_shadow_at_go(g);
    gsu_replay_at_go(g);
}

void gsu_stop(GsuState *g)
{
    g->sfr &= (uint16_t)~GSU_SFR_GO;
    if (!(g->cfgr & 0x80)) {
        g->irq_line = 1;
        g->sfr |= GSU_SFR_IRQ;
    }
    /* the last RAM byte lands before the S-CPU can look */
    gsu_wait_ram_buffer(g);
    if (g_last_started == g && g_stop_count) {
        /* clock_target is the end of the current catch-up, and the unspent budget tells how far
           before it the stop came: target 1000 with 40 clocks left records 960. */
        int64_t owed = g->budget > 0 ? g->budget : 0;
        g_stop_ring[(g_stop_count - 1) % GSU_STOP_RING_SIZE].stop_clock = g->clock_target - (uint64_t)owed;
    }
    g->pipeline = GSU_OP_NOP;
    g->current_address = GSU_NO_ADDRESS;
    gsu_shadow_at_stop(g);
    gsu_replay_at_stop(g);
}

int gsu_copy_stop_ring(GsuStopEntry *out, int max)
{
    uint32_t n = g_stop_count < GSU_STOP_RING_SIZE ? g_stop_count : GSU_STOP_RING_SIZE;
    if (!out || max <= 0) return 0;
    if (n > (uint32_t)max) n = (uint32_t)max;
    /* Copies the newest n entries, oldest first: after 10 starts, n = 3 yields the starts numbered
       7, 8 and 9 from zero. */
    for (uint32_t i = 0; i < n; i++) out[i] = g_stop_ring[(g_stop_count - n + i) % GSU_STOP_RING_SIZE];
    return (int)n;
}

void gsu_clear_stop_ring(void)
{
    memset(g_stop_ring, 0, sizeof g_stop_ring);
    g_stop_count = 0;
    g_last_started = 0;
}

static void trace(GsuState *g)
{
    GsuTraceEntry *t = &g->trace[g->steps % GSU_TRACE_SIZE];
    t->step = g->steps;
    t->r15 = g->r[15];
    t->sfr = g->sfr;
    t->pbr = g->pbr;
    t->opcode = g->pipeline;
}

void gsu_step(GsuState *g)
{
    uint8_t op;
    if (!(g->sfr & GSU_SFR_GO)) {
        gsu_spend(g, 6);
        return;
    }
    g->current_address = ((uint32_t)g->pbr << 16) | g->pipeline_address;
    /* A non-zero result ends the step here: no opcode is executed and steps does not count it. */
    if (gsu_native_hook_step(g)) return;
    /* Cleared before the opcode runs, so the tests of R14 and R15 below see only what this opcode
       wrote. */
    memset(g->r_written, 0, sizeof g->r_written);
    g->steps++;
    trace(g);
    op = g->pipeline;
    g->pipeline_address = g->r[15];
    /* Fetched before the opcode runs, so the byte after a jump is already in the pipeline and
       still executes. */
    g->pipeline = gsu_fetch(g, g->r[15]);
    gsu_execute(g, op);
    if (g->r_written[14]) gsu_start_rom_buffer(g, gsu_cycle(g));
    /* A jump has put its target in R15, which must stay as it is for the next fetch. */
    if (!g->r_written[15]) g->r[15]++;
}

/* An idle GSU spends its budget 6 clocks at a time; all at once here. */
static uint32_t idle(GsuState *g, uint32_t steps_left)
{
    /* A budget of 100 makes 16 idle steps, spends 96 clocks and leaves 4 for the next catch-up. */
    int64_t n = g->budget / 6;
    if (n > (int64_t)steps_left) n = steps_left;
    gsu_spend(g, n * 6);
    return (uint32_t)n;
}

void gsu_run_to(GsuState *g, uint64_t target)
{
    uint32_t steps = 0;
    if (!g) return;
    if (g->rebase) {
        g->rebase = 0;
        g->clock_target = target;
    }
    /* A clock that went backwards drops the remaining budget and becomes the new base. */
    if (target < g->clock_target) {
        g->budget = 0;
        g->clock_target = target;
        return;
    }
    /* Added, not assigned: clocks left over from the last call still count, and an overspent
       budget is paid back first. */
    g->budget += (int64_t)(target - g->clock_target);
    g->clock_target = target;
    /* The guard bounds the steps of one call; budget left when it strikes stays for the next. */
    while (g->budget >= 6 && steps < GSU_STEP_GUARD) {
        if (!(g->sfr & GSU_SFR_GO)) {
            steps += idle(g, GSU_STEP_GUARD - steps);
            continue;
        }
        gsu_step(g);
        steps++;
        if (g->shadow && g->shadow->shadow_running) gsu_shadow_run(g);
        if (g->wide_due) gsu_replay_run(g);
    }
}
