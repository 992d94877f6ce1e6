/* Replaced when the tier-2 capture and MSU-1 units land. */
#include "core/runtime/pending_mods.h"

void recomp_coverage_set_title_default(int on) { (void)on; }
void recomp_coverage_frame_tick(void) {}
void msu1_init_from_environment(void) {}
