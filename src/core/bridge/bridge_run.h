/* One bridge run: the per-run record the loop and the fast-forwards share. */
#ifndef ORVANE_CORE_BRIDGE_RUN_H
#define ORVANE_CORE_BRIDGE_RUN_H

#include <stdint.h>

#include "core/bridge/bridge.h"
#include "core/bridge/bridge_internal.h"

/* Poll-gate record of a loop head. */
typedef struct PollRecord {
    uint32_t addr;
    uint16_t a, x, y, s, d;
    uint8_t db, c, z, v, n, i, dec, m, xf, e;
    uint64_t bus_writes;
    uint64_t non_memory;
    uint64_t step;
} PollRecord;

/* Timing of the instruction of step j, at entry j modulo 64. */
#define INTERP_TIMING_RING 64u
typedef struct TimingEntry {
    uint64_t delta;
    uint8_t cyc;
    uint8_t open_bus;
} TimingEntry;

/* Processor state before a slice step, for the stable-poll and quiescence
 * detection. */
#define INTERP_IDLE_HISTORY 64u
#define INTERP_IDLE_NO_TAG 255u
typedef struct IdleRecord {
    uint32_t addr;
    uint16_t a, x, y, s, d;
    uint8_t db, pb;
    uint8_t c, z, v, n, i, dec, m, xf, e;
    uint64_t bus_writes;
    uint64_t volatile_reads;
    uint64_t volatile_unlisted;
    uint64_t non_memory;
    int32_t step;
    int32_t quiescent_repeats;
    int32_t stable_repeats;
} IdleRecord;

typedef struct IdleHistory {
    IdleRecord slots[INTERP_IDLE_HISTORY];
    uint8_t tags[INTERP_IDLE_HISTORY];
    uint64_t masks[INTERP_IDLE_HISTORY];
} IdleHistory;

typedef struct Run {
    CpuState *cpu;
    InterpCpu r;
    uint32_t start;
    uint16_t exit_s;
    int32_t mode;
    uint16_t yield_flag_addr;
    uint8_t yield_value;
    int irq_mode;
    int watched;
    int frame_left;
    InterpPathEntry path[8];
    InterpPathEntry spin[256];
    PollRecord polls[4];
    uint32_t poll_counter;
    TimingEntry timing[INTERP_TIMING_RING];
    IdleHistory idle;
    /* the D9 wait gave up on this run (no interrupt came) */
    int d9_off;
    long executed;
} Run;

static inline uint32_t run_pbpc(const InterpCpu *r)
{
    return ((uint32_t)r->pb << 16) | r->pc;
}

static inline void run_write_back(Run *run)
{
    cpu_copy_to_state(&run->r, run->cpu);
}

/* An exit: registers back into the CpuState, the sound module fed. */
static inline int32_t run_finish(Run *run, int flush)
{
    run_write_back(run);
    if (flush)
        interp_apu_flush(run->cpu);
    return INTERP_RESULT_DONE;
}

/* The step-cap exit; `report` adds the "[interp_cap]" lines. Returns the
 * bail result. */
int32_t run_cap_exit(Run *run, int report);

/* ---- fast-forwards of slice steps ---- */
enum { FF_CONTINUE = 0, FF_STEP_DONE = 1, FF_EXIT = 2 };

/* Clears the detection history of a fresh run. */
void interp_ff_run_start(Run *run);
/* Before slice step j: FF_EXIT with *result set ends the run, FF_STEP_DONE
 * ends the step without an instruction, FF_CONTINUE goes on with it. */
int interp_ff_step(Run *run, uint64_t j, uint64_t cap, int32_t *result);

#endif
