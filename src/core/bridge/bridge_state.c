/* Bridge process state: accessors, frame reset and the "SRBI" snapshot. */
#include <string.h>

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "core/bridge/bridge_internal.h"

BridgeProcess g_bridge;

void interp_set_deadline(uint64_t master_clock)
{
    g_bridge.deadline = master_clock;
}

uint32_t interp_resume_pc(void)
{
    return g_bridge.resume_pc;
}

int32_t interp_take_wait_flag(void)
{
    int32_t f = g_bridge.wai_flag;
    g_bridge.wai_flag = 0;
    return f;
}

int interp_bridge_inside(void)
{
    return g_bridge.inside;
}

void interp_bridge_set_inside(int inside)
{
    g_bridge.inside = inside ? 1 : 0;
}

uint32_t interp_current_pc(void)
{
    return g_bridge.current_pc;
}

InterpBridgeInfo interp_bridge_info(void)
{
    InterpBridgeInfo i;
    i.depth = g_bridge.depth;
    i.scheduler_count = g_bridge.sched_count;
    i.yield_addr = g_bridge.yield_addr;
    i.yield_flag_addr = g_bridge.yield_flag_addr;
    i.yield_value = g_bridge.yield_value;
    i.unwind_armed = g_bridge.unwind_armed;
    i.unwind_resume = g_bridge.unwind_resume;
    i.unwind_owner = g_bridge.unwind_owner;
    i.deadline = g_bridge.deadline;
    return i;
}

void interp_bridge_frame_reset(void)
{
    g_bridge.depth = 0;
    g_bridge.sched_count = 0;
    g_bridge.inside = 0;
    g_bridge.yield_addr = 0;
    g_bridge.yield_flag_addr = 0;
    g_bridge.yield_value = 0;
    g_bridge.run_frame_s = 0;
    g_bridge.run_active = 0;
    g_bridge.run_mode_nonzero = 0;
    g_bridge.unwind_armed = 0;
    g_bridge.unwind_owner = 0;
    g_bridge.current_pc = 0;
    g_bridge.listed_flag = 0;
    g_interp_bus.counting = 0;
    g_recomp_stack.current_name = "(none)";
}

static void put32(uint8_t *p, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        p[k] = (uint8_t)(v >> (8 * k));
}

static void put64(uint8_t *p, uint64_t v)
{
    for (int k = 0; k < 8; k++)
        p[k] = (uint8_t)(v >> (8 * k));
}

static uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t get64(const uint8_t *p)
{
    return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32;
}

void interp_bridge_save(BridgeState *dest)
{
    if (!dest)
        return;
    uint8_t *b = dest->bytes;
    memset(b, 0, INTERP_BRIDGE_STATE_SIZE);
    put32(b + 0, INTERP_BRIDGE_STATE_MAGIC);
    put64(b + 8, g_interp_bus.pending_apu_clocks);
    put64(b + 16, g_interp_bus.bus_writes);
    put64(b + 24, g_interp_bus.volatile_reads);
    put64(b + 32, g_interp_bus.changed_volatile_reads);
    put64(b + 40, g_interp_bus.insn_bus_clocks);
    put32(b + 48, g_interp_bus.insn_bus_accesses);
    put32(b + 52, g_interp_bus.counting);
    put32(b + 56, g_bridge.resume_pc);
    put32(b + 60, (uint32_t)g_bridge.wai_flag);
    put64(b + 64, g_bridge.deadline);
    for (unsigned k = 0; k < INTERP_READ_CACHE; k++) {
        uint8_t *e = b + 72 + k * 8;
        put32(e, g_interp_read_cache[k].addr);
        e[4] = g_interp_read_cache[k].value;
        e[5] = g_interp_read_cache[k].valid;
    }
}

void interp_bridge_restore(const BridgeState *src)
{
    if (!src)
        return;
    const uint8_t *b = src->bytes;
    if (get32(b) != INTERP_BRIDGE_STATE_MAGIC)
        return;
    uint32_t resume = get32(b + 56) & 0xFFFFFF;
    if (resume != g_bridge.resume_pc)
        interp_append_resume_record(g_bridge.resume_pc, resume, 0, INTERP_REASON_ROLLBACK, INTERP_ACTION_RESTORE);
    g_interp_bus.pending_apu_clocks = get64(b + 8);
    g_interp_bus.bus_writes = get64(b + 16);
    g_interp_bus.volatile_reads = get64(b + 24);
    g_interp_bus.changed_volatile_reads = get64(b + 32);
    g_interp_bus.insn_bus_clocks = get64(b + 40);
    g_interp_bus.insn_bus_accesses = get32(b + 48);
    g_interp_bus.counting = get32(b + 52) ? 1 : 0;
    g_bridge.resume_pc = resume;
    g_bridge.wai_flag = get32(b + 60) ? 1 : 0;
    g_bridge.deadline = get64(b + 64);
    for (unsigned k = 0; k < INTERP_READ_CACHE; k++) {
        const uint8_t *e = b + 72 + k * 8;
        g_interp_read_cache[k].addr = get32(e) & 0xFFFFFF;
        g_interp_read_cache[k].value = e[4];
        g_interp_read_cache[k].valid = e[5] ? 1 : 0;
    }
}
