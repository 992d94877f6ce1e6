/* Replaced when the interpreter bridge, the recompiled call stack and the
 * SuperFX land: outside them nothing is being interpreted, no routine is
 * current and no GSU has run. */
#include <stddef.h>

#include "host/diag/pending_interp.h"

uint32_t interp_current_pc(void) { return 0; }

const char *recomp_stack_current_name(void) { return NULL; }

int gsu_copy_stop_ring(GsuStopEntry *out, int max)
{
    (void)out;
    (void)max;
    return 0;
}
