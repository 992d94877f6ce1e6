/* The MSU-1 track mixer the output path calls. */
#ifndef ORVANE_CHIPS_APU_PENDING_MSU1_H
#define ORVANE_CHIPS_APU_PENDING_MSU1_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Adds the playing MSU-1 track to a stereo block. */
void msu1_mix(int16_t *block, int frames);

#ifdef __cplusplus
}
#endif
#endif
