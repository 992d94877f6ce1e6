/* Replaced when the audio unit lands: no stream can be opened yet. */
#include "host/app/pending_audio.h"

void audio_set_volume(void) {}
void audio_throttle(void) {}
int audio_open_stream(int freq, int channels, int samples, int *device_rate, int *device_channels)
{
    (void)freq;
    (void)channels;
    (void)samples;
    (void)device_rate;
    (void)device_channels;
    return 0;
}
void audio_set_interpolation(int mode) { (void)mode; }
