/* Replaced when the interpreter bridge and the recompiled call stack land:
 * nothing is being interpreted and no routine is current. */
#include <stddef.h>

#include "host/diag/pending_interp.h"

uint32_t interp_current_pc(void) { return 0; }

const char *recomp_stack_current_name(void) { return NULL; }
