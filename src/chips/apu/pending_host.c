/* Replaced when run-ahead and the MSU-1 unit land: run-ahead off, no track. */
#include "chips/apu/pending_host.h"

int runahead_active(void) { return 0; }
void msu1_mix(int16_t *block, int frames) { (void)block; (void)frames; }
