/* S-DSP shadow: the float re-synthesis and the per-sample filter. */
#include <stdio.h>
#include <stdlib.h>

#include "chips/apu/dsp/dsp_shadow.h"

static uint32_t clamp_required(uint32_t n)
{
    return n < 1 ? 1 : n > 16 ? 16 : n;
}

DspShadow *dsp_shadow_create(int enabled, float gain, uint32_t required_good)
{
    /* Zeroed memory means the shadow starts untrusted and uncalibrated, with empty windows and no
       message pending. */
    DspShadow *s = calloc(1, sizeof *s);
    if (!s)
        return NULL;
    s->enabled = enabled ? 1 : 0;
    s->gain = gain;
    s->required_good = clamp_required(required_good);
    return s;
}

void dsp_shadow_destroy(DspShadow *shadow)
{
    free(shadow);
}

/* Catmull-Rom over the three newest taps with the last one repeated. */
static float cubic_sample(const DspVoice *v)
{
    /* The top four bits give i from 0 to 15, so buf[i + 3] ends at the last entry, 18. The next
       eight bits are the fraction: counter $3480 gives i = 3 and 72 / 256. */
    uint32_t i = (uint32_t)v->counter >> 12;
    float t = (float)(((uint32_t)v->counter >> 4) & 255u) / 256.0f;
    float a = (float)v->buf[i + 1], b = (float)v->buf[i + 2], d = (float)v->buf[i + 3];
    float t2 = t * t, t3 = t2 * t;
    return 0.25f * ((2.0f * a - 5.0f * b + 4.0f * d - d) * t2 + (d - a) * t + 2.0f * b +
                    (3.0f * b - a - 3.0f * d + d) * t3);
}

/* Sums the voices from their present level, volumes and counter, in 16-bit sample units; echo is
   not part of it. It changes no state, so it can run beside the integer mix. */
void dsp_shadow_mix(const DspShadow *shadow, const DspState *dsp, float *left, float *right)
{
    float sum_l = 0.0f, sum_r = 0.0f;
    for (int vi = 0; vi < 8; vi++) {
        const DspVoice *v = &dsp->voices[vi];
        float sample = v->non ? (float)dsp->noise : cubic_sample(v);
        float contribution = (float)v->level / 2048.0f * sample;
        sum_l += (float)v->vol_l / 64.0f * contribution;
        sum_r += (float)v->vol_r / 64.0f * contribution;
    }
    *left = (float)dsp->main_vol_l / 128.0f * shadow->gain * sum_l;
    *right = (float)dsp->main_vol_r / 128.0f * shadow->gain * sum_r;
}

static int32_t to_sample(float v)
{
    /* Clamping comes before the cast because converting a float outside the integer's range is
       undefined in C. */
    if (v <= -32768.0f)
        return -32768;
    if (v >= 32767.0f)
        return 32767;
    return (int32_t)v;
}

void dsp_shadow_filter(DspShadow *shadow, const DspState *dsp, int32_t left, int32_t right, int32_t *out_left,
                       int32_t *out_right)
{
    *out_left = left;
    *out_right = right;
    if (!shadow || !shadow->enabled)
        return;
    float sl, sr;
    /* The mix is worked out even while untrusted, since the comparison is the only way for the
       shadow to earn trust. */
    dsp_shadow_mix(shadow, dsp, &sl, &sr);
    dsp_shadow_compare(shadow, (float)left / 32768.0f, (float)right / 32768.0f, sl / 32768.0f, sr / 32768.0f);
    /* A non-empty message marks a withdrawal not yet reported; emptying it keeps the line from
       repeating on every sample. */
    if (shadow->message[0]) {
        fprintf(stderr, "[audio] SNES S-DSP shadow DEGRADED: %s\n", shadow->message);
        shadow->message[0] = '\0';
    }
    /* Read after the comparison, so a withdrawal puts the canonical pair back on this very sample. */
    if (shadow->trusted) {
        *out_left = to_sample(sl);
        *out_right = to_sample(sr);
    }
}
