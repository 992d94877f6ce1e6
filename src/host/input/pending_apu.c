/* Replaced when the audio output and the S-DSP land. */
#include "host/input/pending_apu.h"

void dsp_set_interpolation(uint32_t mode) { (void)mode; }
uint32_t dsp_get_interpolation(void) { return 0; }
const char *dsp_interpolation_name(uint32_t mode) { (void)mode; return "?"; }
