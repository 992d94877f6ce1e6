/* Audio output entry points the desktop main calls. */
#ifndef ORVANE_HOST_APP_AUDIO_LINK_H
#define ORVANE_HOST_APP_AUDIO_LINK_H

#include "chips/apu/dsp/dsp.h"
#include "host/audio/audio_output.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Voice interpolation mode of the S-DSP (0 Gaussian). */
void audio_set_interpolation(int mode);

#ifdef __cplusplus
}
#endif
#endif
