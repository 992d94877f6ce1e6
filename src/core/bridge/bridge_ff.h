/* Fast-forwards of slice steps: the title's table, the switches and the
 * three fast-forwards, shared between their files. */
#ifndef ORVANE_CORE_BRIDGE_FF_H
#define ORVANE_CORE_BRIDGE_FF_H

#include <stdint.h>

#include "core/bridge/bridge_run.h"

typedef struct IdleLoopTable {
    uint32_t d9_loop;
    uint8_t d9_guard[4];
    uint32_t d9_byte;
    uint16_t d9_vtime;
    uint32_t polls[INTERP_MAX_VBLANK_POLLS];
    int poll_count;
    /* answer of the D9 byte test: -1 not made yet, else 0 or 1 */
    int d9_guard_ok;
} IdleLoopTable;
extern IdleLoopTable g_idle_loops;

typedef struct FfSwitches {
    int read;
    int no_d9;
    int no_vblank;
    int vff_log;
} FfSwitches;
extern FfSwitches g_ff;

/* aux_clock = master_clock, then the machine and the coprocessors to it. */
void ff_catch_up(CpuState *cpu);
/* An exit of a fast-forward: resume record, registers back, sound fed. */
int ff_exit(Run *run, uint32_t addr, uint8_t reason, int32_t *result);

/* Each returns FF_CONTINUE when it did not end the step. */
int ff_d9_wait(Run *run, int32_t *result);
void ff_vblank_jump(Run *run);
int ff_idle_detect(Run *run, uint64_t j, uint64_t cap, int32_t *result);

#endif
