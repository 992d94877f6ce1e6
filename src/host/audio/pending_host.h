/* Host services the audio output calls: the host log (main loop unit) and
 * the sound volume setting (settings unit). */
#ifndef ORVANE_HOST_AUDIO_PENDING_HOST_H
#define ORVANE_HOST_AUDIO_PENDING_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

void host_log(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/* g_config.volume ([Sound] Volume). */
int config_sound_volume(void);
void config_set_sound_volume(int volume);

#ifdef __cplusplus
}
#endif
#endif
