/* Replaced when the MSU-1 unit lands: no track plays. */
#include "chips/apu/pending_msu1.h"

void msu1_mix(int16_t *block, int frames)
{
    (void)block;
    (void)frames;
}
