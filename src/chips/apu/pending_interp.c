/* Replaced when the interpreter bridge lands: never inside a bridge run. */
#include "chips/apu/pending_interp.h"

int interp_bridge_inside(void) { return 0; }
