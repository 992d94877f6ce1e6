/* Replaced when the interpreter bridge and the recompiled call stack land:
 * nothing is being interpreted, no routine is current and no step history
 * can be printed. */
#include <stddef.h>

#include "host/diag/pending_interp.h"

uint32_t interp_current_pc(void) { return 0; }

const char *recomp_stack_top_name(void) { return NULL; }

void (*interp_recent_dump_hook)(int count, FILE *out);
