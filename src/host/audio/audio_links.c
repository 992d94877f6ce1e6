/* The settings and sound-chip values the audio output works with. */
#include "chips/apu/dsp/dsp.h"
#include "host/audio/audio_output.h"
#include "host/audio/config_link.h"
#include "host/config/config.h"

int config_sound_volume(void) { return g_config.volume; }
void config_set_sound_volume(int volume) { g_config.volume = volume; }
void audio_set_interpolation(int mode) { dsp_set_interpolation(mode < 0 ? 0u : (uint32_t)mode); }
