/* Bridge process state: accessors, frame reset and the "SRBI" snapshot. */
#include <string.h>

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "core/bridge/bridge_internal.h"
#include "core/state/le_bytes.h"

/* Keeps the bridge's process-wide record and copies part of it, with the bus counters and the read
   cache, in and out of a fixed byte layout. Frame reset clears the run bookkeeping but not the
   resume point, so the guest can go on across frames. Save and restore mirror each other by byte
   offset, so a change to one needs the same change in the other. */
BridgeProcess g_bridge;

void interp_set_deadline(uint64_t master_clock)
{
    g_bridge.deadline = master_clock;
}

uint32_t interp_resume_pc(void)
{
    return g_bridge.resume_pc;
}

/* Reading consumes the flag: a second call returns 0 until something sets it again, so ask once
   after a run and keep the answer. */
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

/* Leaves resume_pc, wai_flag and deadline alone, and of the bus fields clears only the counting
   switch. */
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

void interp_bridge_save(BridgeState *dest)
{
    if (!dest)
        return;
    uint8_t *b = dest->bytes;
    /* Zeroing first gives the gaps, such as bytes 4 to 7 and the last two of each cache entry, a
       fixed value. */
    memset(b, 0, INTERP_BRIDGE_STATE_SIZE);
    le_put32(b + 0, INTERP_BRIDGE_STATE_MAGIC);
    le_put64(b + 8, g_interp_bus.pending_apu_clocks);
    le_put64(b + 16, g_interp_bus.bus_writes);
    le_put64(b + 24, g_interp_bus.volatile_reads);
    le_put64(b + 32, g_interp_bus.changed_volatile_reads);
    le_put64(b + 40, g_interp_bus.insn_bus_clocks);
    le_put32(b + 48, g_interp_bus.insn_bus_accesses);
    le_put32(b + 52, g_interp_bus.counting);
    le_put32(b + 56, g_bridge.resume_pc);
    le_put32(b + 60, (uint32_t)g_bridge.wai_flag);
    le_put64(b + 64, g_bridge.deadline);
    for (unsigned k = 0; k < INTERP_READ_CACHE; k++) {
        /* Entries take 8 bytes from offset 72: k = 2 starts at 88, with its value at 92 and its
           valid mark at 93. */
        uint8_t *e = b + 72 + k * 8;
        le_put32(e, g_interp_read_cache[k].addr);
        e[4] = g_interp_read_cache[k].value;
        e[5] = g_interp_read_cache[k].valid;
    }
}

void interp_bridge_restore(const BridgeState *src)
{
    if (!src)
        return;
    const uint8_t *b = src->bytes;
    /* Checked before any field is written, so a block without the magic leaves the current state
       as it was. */
    if (le_get32(b) != INTERP_BRIDGE_STATE_MAGIC)
        return;
    uint32_t resume = le_get32(b + 56) & 0xFFFFFF;
    /* Has to run before resume_pc is overwritten below, because the record takes both the old and
       the new address. */
    if (resume != g_bridge.resume_pc)
        interp_append_resume_record(g_bridge.resume_pc, resume, 0, INTERP_REASON_ROLLBACK, INTERP_ACTION_RESTORE);
    g_interp_bus.pending_apu_clocks = le_get64(b + 8);
    g_interp_bus.bus_writes = le_get64(b + 16);
    g_interp_bus.volatile_reads = le_get64(b + 24);
    g_interp_bus.changed_volatile_reads = le_get64(b + 32);
    g_interp_bus.insn_bus_clocks = le_get64(b + 40);
    g_interp_bus.insn_bus_accesses = le_get32(b + 48);
    g_interp_bus.counting = le_get32(b + 52) ? 1 : 0;
    g_bridge.resume_pc = resume;
    g_bridge.wai_flag = le_get32(b + 60) ? 1 : 0;
    g_bridge.deadline = le_get64(b + 64);
    for (unsigned k = 0; k < INTERP_READ_CACHE; k++) {
        const uint8_t *e = b + 72 + k * 8;
        g_interp_read_cache[k].addr = le_get32(e) & 0xFFFFFF;
        g_interp_read_cache[k].value = e[4];
        g_interp_read_cache[k].valid = e[5] ? 1 : 0;
    }
}
