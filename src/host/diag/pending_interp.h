/* Entry points of the interpreter and the recompiled call stack that the
 * diagnostics read. */
#ifndef ORVANE_HOST_DIAG_PENDING_INTERP_H
#define ORVANE_HOST_DIAG_PENDING_INTERP_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* PB:PC of the instruction being interpreted, 0 outside the interpreter. */
uint32_t interp_current_pc(void);
/* Name on top of the recompiled call stack, or null. */
const char *recomp_stack_top_name(void);
/* Set by the interpreter when it is linked in: prints its last count
 * interpreted steps on the stream. */
extern void (*interp_recent_dump_hook)(int count, FILE *out);

#ifdef __cplusplus
}
#endif
#endif
