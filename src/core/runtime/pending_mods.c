/* Replaced when the mod runtime and tier-2 capture units land. */
#include "core/runtime/pending_mods.h"

void snes_mod_runtime_frame_tick_c(void) {}
void recomp_coverage_set_title_default(int on) { (void)on; }
void recomp_coverage_frame_tick(void) {}
