/* Replaced when the interpreter bridge and the recompiled call stack land:
 * nothing is being interpreted, no routine is current and no step history
 * can be printed. */
#include <stddef.h>

#include "host/diag/pending_interp.h"

void (*interp_recent_dump_hook)(int count, FILE *out);
