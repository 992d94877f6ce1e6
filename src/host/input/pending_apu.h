/* Sound entry points the hotkeys call. */
#ifndef ORVANE_HOST_INPUT_APU_LINK_H
#define ORVANE_HOST_INPUT_APU_LINK_H

#include "chips/apu/dsp/dsp.h"
#include "host/audio/audio_output.h"

#endif
