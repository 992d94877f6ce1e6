/* Entry points of the interpreter and the recompiled call stack that the
 * diagnostics read. */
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

#ifdef __cplusplus
}
#endif
#endif
