/* Host audio: the SDL audio stream fed in whole blocks from the sound
 * module's output ring, volume, throttle and resynchronisation.
 * The stream operations (open, close, pause, resync) must be called without
 * holding the emulation lock: the callback takes it. */
#ifndef ORVANE_HOST_AUDIO_OUTPUT_H
#define ORVANE_HOST_AUDIO_OUTPUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ApuState;
struct SDL_AudioStream;

/* Opens the default playback device as a signed 16-bit stereo stream at
 * `freq` and starts it; 0 when no device results. The stream's own rate and
 * channel count are returned (they drive the output rate and block size). */
int audio_open_stream(int freq, int channels, int samples, int *device_rate, int *device_channels);
void audio_close(void);
/* Pauses or resumes the device of the stream. */
void audio_pause(int paused);
int audio_frames_per_block(void);

void audio_set_volume(void);
/* Voice interpolation mode of the S-DSP (0 Gaussian). */
void audio_set_interpolation(int mode);
int audio_mixer_scale(void);
void audio_stream_callback(void *userdata, struct SDL_AudioStream *stream, int additional, int total);
/* Fills n bytes under the emulation lock from `apu` (the callback's body). */
int audio_fill(uint8_t *dst, int n, struct ApuState *apu);
void audio_throttle(void);
void audio_resync(void);
/* Where the sound module comes from (null: the machine's). */
void audio_set_module_source(struct ApuState *(*source)(void));

#ifdef __cplusplus
}
#endif
#endif
