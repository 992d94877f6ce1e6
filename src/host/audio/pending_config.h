/* The [Sound] Volume setting (settings unit: g_config.volume). */
#ifndef ORVANE_HOST_AUDIO_PENDING_CONFIG_H
#define ORVANE_HOST_AUDIO_PENDING_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

int config_sound_volume(void);
void config_set_sound_volume(int volume);

#ifdef __cplusplus
}
#endif
#endif
