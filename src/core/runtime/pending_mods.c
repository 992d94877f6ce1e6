/* Replaced when the mod runtime and MSU-1 units land. */
#include "core/runtime/pending_mods.h"

void snes_mod_runtime_frame_tick_c(void) {}
void msu1_init_from_environment(void) {}
