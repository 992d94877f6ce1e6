/* Replaced when the tier-2 capture unit lands. */
#include "core/runtime/pending_mods.h"

void recomp_coverage_set_title_default(int on) { (void)on; }
void recomp_coverage_frame_tick(void) {}
