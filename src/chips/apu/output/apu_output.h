/* Audio output path: the S-DSP ring resampled to the host rate in stereo
 * blocks, with priming, fades, the MSU-1 track, host sound effects and a
 * cross-fade stage. Runs on the audio thread under the emulation lock. */
#ifndef ORVANE_CHIPS_APU_OUTPUT_H
#define ORVANE_CHIPS_APU_OUTPUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct DspState;

#define APU_PRIME_FRAMES 2136
#define APU_FADE_FRAMES 64
#define APU_SFX_SLOTS 64
#define APU_SFX_VOICES 8

typedef struct ApuResampler {
    double position;
    double smoothed;
    uint8_t priming;
    int32_t fade_in_active;
    int32_t fade_in_step;
    int32_t fade_out;
    int16_t last[2];
} ApuResampler;

typedef struct ApuCrossFade {
    int32_t counter;
    int16_t from[2];
    int16_t prev_last[2];
} ApuCrossFade;

typedef struct ApuSfxSound {
    const int16_t *samples;
    uint32_t frames;
    uint32_t rate;
    uint32_t channels;
} ApuSfxSound;

typedef struct ApuSfxVoice {
    int32_t id;
    uint64_t position; /* frames in the upper 32 bits, fraction below */
    int32_t volume;
    int32_t speed;
    int32_t loop;
    uint32_t loop_start;
    uint32_t loop_end;
} ApuSfxVoice;

extern ApuResampler apu_resampler;
extern ApuCrossFade apu_crossfade;
/* Slot of sound id n is apu_sfx_sounds[n - 1]. */
extern ApuSfxSound apu_sfx_sounds[APU_SFX_SLOTS];
extern ApuSfxVoice apu_sfx_voices[APU_SFX_VOICES];

/* Renders one block from the machine's S-DSP (frames x 2 samples). */
void apu_render_audio(int16_t *block, int frames, int channels);
/* The same from a given S-DSP (no lock taken). */
void apu_render_block(struct DspState *dsp, int16_t *block, int frames, int channels);
void apu_resample(struct DspState *dsp, int16_t *block, int frames);
void apu_fade_out(int16_t *block, int frames);
void apu_sfx_mix(int16_t *block, int frames, int output_rate, int channels);
int32_t apu_sfx_sample_at(const ApuSfxSound *sound, uint32_t frame, uint32_t fraction, uint32_t channel);
void apu_sfx_stop_all(void);
/* Resampler back to priming (state loads that drop the ring). */
void apu_resampler_reset(void);
/* Console reset: the resampler and the cross-fade stage. */
void apu_output_reset(void);

#ifdef __cplusplus
}
#endif
#endif
