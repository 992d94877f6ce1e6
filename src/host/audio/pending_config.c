/* Replaced when the settings unit lands: the volume keeps its default of 100
 * until set. */
#include "host/audio/pending_config.h"

static int g_volume = 100;

int config_sound_volume(void) { return g_volume; }
void config_set_sound_volume(int volume) { g_volume = volume; }
