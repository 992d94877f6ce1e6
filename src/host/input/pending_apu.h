/* Audio output and S-DSP entry points used by the hotkeys before those units
 * exist. */
#ifndef ORVANE_HOST_INPUT_PENDING_APU_H
#define ORVANE_HOST_INPUT_PENDING_APU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Clamps [Sound] Volume and sets the mixer scale from it. */
void audio_set_volume(void);
void dsp_set_interpolation(uint32_t mode);
uint32_t dsp_get_interpolation(void);
const char *dsp_interpolation_name(uint32_t mode);

#ifdef __cplusplus
}
#endif
#endif
