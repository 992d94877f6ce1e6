/* Entry points of the interpreter, the recompiled call stack and the SuperFX
 * that the diagnostics read. */
#ifndef ORVANE_HOST_DIAG_PENDING_INTERP_H
#define ORVANE_HOST_DIAG_PENDING_INTERP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* PB:PC of the instruction being interpreted, 0 outside the interpreter. */
uint32_t interp_current_pc(void);
/* Name of the innermost recompiled routine, or null. */
const char *recomp_stack_current_name(void);

/* One entry of the SuperFX STOP ring. */
typedef struct GsuStopEntry {
    uint64_t start_clock;
    uint64_t stop_clock;      /* 0 until the GSU stops */
    uint32_t start_address;   /* PBR << 16 | R15 */
} GsuStopEntry;
/* The newest entries, oldest first; returns their number. */
int gsu_copy_stop_ring(GsuStopEntry *out, int max);

#ifdef __cplusplus
}
#endif
#endif
