/* S-DSP shadow: a floating-point re-synthesis of the voice mix (cubic
 * interpolation) that runs beside the integer mix and stands in for it while
 * their loudness envelopes agree. Judged over windows of 65,536 samples; it
 * withdraws with one "[audio] SNES S-DSP shadow DEGRADED" line when it stops
 * matching. Not saved with states, not reset with the S-DSP. */
#ifndef ORVANE_CHIPS_DSP_SHADOW_H
#define ORVANE_CHIPS_DSP_SHADOW_H

#include <stdbool.h>
#include <stdint.h>

#include "chips/apu/dsp/dsp.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DSP_SHADOW_WINDOW 1024
#define DSP_SHADOW_DECIMATION 64
#define DSP_SHADOW_MESSAGE 160

typedef struct DspShadow {
    float follow[4]; /* canonical left, right, shadow left, right */
    float canon[DSP_SHADOW_WINDOW][2];
    float shadow[DSP_SHADOW_WINDOW][2];
    uint32_t fill;
    uint32_t decimation;
    uint32_t bad_windows;
    float gain;
    uint8_t calibrated;
    float calibration[3];
    uint32_t calibration_count;
    uint8_t trusted;
    uint32_t required_good;
    uint32_t good_windows;
    uint64_t degrade_count;
    char message[DSP_SHADOW_MESSAGE];
    float last_correlation;
    float last_level_ratio;
    uint8_t mismatch;
    uint8_t enabled;
} DspShadow;

/* A shadow with its starting values (required good windows kept to 1..16);
 * null when out of memory. */
DspShadow *dsp_shadow_create(int enabled, float gain, uint32_t required_good);
void dsp_shadow_destroy(DspShadow *shadow);

/* Called after the main volume: results start as the canonical pair and
 * become the shadow pair while the shadow is enabled and trusted. */
void dsp_shadow_filter(DspShadow *shadow, const DspState *dsp, int32_t left, int32_t right, int32_t *out_left,
                       int32_t *out_right);
void dsp_shadow_mix(const DspShadow *shadow, const DspState *dsp, float *left, float *right);
/* 0 no verdict, 1 good window, 2 bad window. */
int dsp_shadow_compare(DspShadow *shadow, float canon_left, float canon_right, float shadow_left,
                       float shadow_right);
bool dsp_shadow_window(DspShadow *shadow, float canon_left, float canon_right, float shadow_left,
                       float shadow_right, float *correlation, float *level_ratio);

#ifdef __cplusplus
}
#endif
#endif
