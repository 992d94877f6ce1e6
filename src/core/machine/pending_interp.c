/* Replaced when the interpreter bridge and call stack land: never inside. */
#include "core/machine/pending_interp.h"

int interp_bridge_inside(void) { return 0; }
uint32_t interp_current_pc(void) { return 0; }
const char *recomp_stack_top_name(void) { return 0; }
