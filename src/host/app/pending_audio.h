/* Host audio entry points the desktop main calls; declared here until the
 * audio unit lands. */
#ifndef ORVANE_HOST_APP_PENDING_AUDIO_H
#define ORVANE_HOST_APP_PENDING_AUDIO_H

#ifdef __cplusplus
extern "C" {
#endif

void audio_set_volume(void);
void audio_throttle(void);
/* Opens the default playback device; false when none. Fills the device's
 * rate and channel count. */
int audio_open_stream(int freq, int channels, int samples, int *device_rate, int *device_channels);
void audio_set_interpolation(int mode);

#ifdef __cplusplus
}
#endif
#endif
