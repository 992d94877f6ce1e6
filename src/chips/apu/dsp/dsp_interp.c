/* Alternative voice interpolation (cubic and windowed sinc), a program-wide
 * setting beside the hardware Gaussian. */
#include <math.h>
#include <string.h>

#include "chips/apu/dsp/dsp.h"

static uint32_t g_mode;
/* One row for each 1/256 step of the sample position, eight weights a row. It stays all zero until
   build_sinc runs, so g_sinc_built must be checked before a row is read. */
static float g_sinc[256][8];
static int g_sinc_built;
static int16_t g_sinc_hist[8][19];
int32_t dsp_alt_output[8];

static const char *const k_names[3] = {"Gaussian (hardware)", "Cubic", "Sinc (Lanczos)"};

static double lanczos(double x)
{
    /* Tap 3 at fraction 0 lands exactly here; without this case 0 / 0 would put a NaN in the row
       and in its sum. */
    if (x == 0.0)
        return 1.0;
    const double pi = 3.14159265358979323846;
    double a = pi * x, b = pi * x / 4.0;
    return (sin(a) / a) * (sin(b) / b);
}

static void build_sinc(void)
{
    for (int f = 0; f < 256; f++) {
        float sum = 0.0f;
        for (int k = 0; k < 8; k++) {
            g_sinc[f][k] = (float)lanczos(k - 3 - f / 256.0);
            sum += g_sinc[f][k];
        }
        /* Eight sampled weights do not add up to exactly 1. Dividing by their sum keeps a steady
           input at its own level for every fraction. */
        for (int k = 0; k < 8; k++)
            g_sinc[f][k] /= sum;
    }
    g_sinc_built = 1;
}

void dsp_set_interpolation(uint32_t mode)
{
    if (mode > 2)
        mode = 0;
    if (mode == 2 && !g_sinc_built)
        build_sinc();
    if (mode != g_mode)
        memset(g_sinc_hist, 0, sizeof g_sinc_hist);
    g_mode = mode;
}

uint32_t dsp_get_interpolation(void)
{
    return g_mode;
}

const char *dsp_interpolation_name(uint32_t mode)
{
    return mode <= 2 ? k_names[mode] : "?";
}

void dsp_sinc_save_history(int voice, const int16_t buf[19])
{
    memcpy(g_sinc_hist[voice & 7], buf, sizeof g_sinc_hist[0]);
}

void dsp_sinc_clear_history(int voice)
{
    memset(g_sinc_hist[voice & 7], 0, sizeof g_sinc_hist[0]);
}

static int16_t to_sample(float v)
{
    /* The cast below truncates towards zero, so half a step is added away from zero first: 2.6
       becomes 3.1, then 3. */
    float r = v < 0.0f ? v - 0.5f : v + 0.5f;
    if (r <= -16384.0f)
        return -16384;
    if (r >= 16383.0f)
        return 16383;
    return (int16_t)(int32_t)r;
}

/* Cubic reads buf[i] to buf[i + 3] and sinc buf[i - 4] to buf[i + 3], so i may not exceed 15; f
   indexes a table row and must stay within 0-255. */
int16_t dsp_interp_alternative(const DspState *dsp, int voice, uint32_t i, uint32_t f)
{
    const int16_t *b = dsp->voices[voice].buf;
    if (g_mode == 1) {
        float p0 = b[i], p1 = b[i + 1], p2 = b[i + 2], p3 = b[i + 3];
        float t = (float)f / 256.0f;
        float v = 0.5f * ((2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t + (p2 - p0) * t + 2 * p1 +
                          (3 * (p1 - p2) + p3 - p0) * t * t * t);
        return to_sample(v);
    }
    if (!g_sinc_built)
        build_sinc();
    const int16_t *h = g_sinc_hist[voice & 7];
    float sum = 0.0f;
    for (int k = 0; k < 8; k++) {
        int idx = (int)i - 4 + k;
        /* Taps before the buffer come from the saved one, whose entry 16 lines up with b[0]: with
           i = 1 and k = 0, idx is -3 and h[13] is read. */
        float s = idx >= 0 ? b[idx] : h[16 + idx];
        sum += g_sinc[f][k] * s;
    }
    return to_sample(sum);
}
