/* The [Sound] Volume setting the audio output reads and writes. */
#ifndef ORVANE_HOST_AUDIO_CONFIG_LINK_H
#define ORVANE_HOST_AUDIO_CONFIG_LINK_H

#ifdef __cplusplus
extern "C" {
#endif

int config_sound_volume(void);
void config_set_sound_volume(int volume);

#ifdef __cplusplus
}
#endif
#endif
