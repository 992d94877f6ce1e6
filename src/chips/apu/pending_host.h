/* Host units the sound module calls: run-ahead state and the MSU-1 mixer. */
#ifndef ORVANE_CHIPS_APU_PENDING_HOST_H
#define ORVANE_CHIPS_APU_PENDING_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Run-ahead is on and a machine exists. */
int runahead_active(void);
/* Adds the playing MSU-1 track to a stereo block. */
void msu1_mix(int16_t *block, int frames);

#ifdef __cplusplus
}
#endif
#endif
