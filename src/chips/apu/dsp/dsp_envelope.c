/* S-DSP envelope: ADSR and GAIN as the console runs them. Every sample the
 * envelope works out its next value and decides its mode changes on it; the
 * value is kept only on samples where the mode's rate fires on the shared
 * counter. Release steps every sample. */
#include "chips/apu/dsp/dsp.h"

/* One exponential step down: one less, then 1/256 of that less again. */
static int32_t exp_decrease(int32_t level)
{
    level -= 1;
    return level - (level >> 8);
}

/* The next value under GAIN and the rate that keeps it. */
static int32_t gain_next(const DspVoice *v, int32_t level, uint8_t gain, unsigned *rate)
{
    if (!(gain & 0x80)) {
        *rate = 31; /* direct: the level itself, every sample */
        return (gain & 0x7F) * 16;
    }
    *rate = gain & 31;
    switch ((gain >> 5) & 3) {
    case 0: return level - 32;
    case 1: return exp_decrease(level);
    case 2: return level + 32;
    default: /* bent line: slower once the value worked out last time reached $600 */
        return level + ((uint16_t)v->env_next >= 0x600 ? 8 : 32);
    }
}

/* The next value under ADSR and the rate that keeps it. */
static int32_t adsr_next(const DspVoice *v, int32_t level, uint8_t adsr1, uint8_t adsr2, unsigned *rate)
{
    if (v->env_mode == DSP_ENV_ATTACK) {
        *rate = (adsr1 & 15) * 2 + 1;
        return level + (*rate == 31 ? 1024 : 32);
    }
    *rate = v->env_mode == DSP_ENV_DECAY ? ((adsr1 >> 4) & 7) * 2 + 16 : adsr2 & 31;
    return exp_decrease(level);
}

void dsp_envelope_run(DspState *dsp, int vi)
{
    DspVoice *v = &dsp->voices[vi];
    const uint8_t *r = &dsp->regs[vi << 4];
    int32_t level = v->level;
    if (v->env_mode == DSP_ENV_RELEASE) {
        level -= 8;
        v->level = (uint16_t)(level < 0 ? 0 : level);
        return;
    }
    /* ADSR2 with ADSR in use, else GAIN: its bits 7-5 are the sustain level
     * a decay compares with */
    unsigned rate;
    uint8_t sustain_reg;
    if (r[5] & 0x80) {
        sustain_reg = r[6];
        level = adsr_next(v, level, r[5], r[6], &rate);
    } else {
        sustain_reg = r[7];
        level = gain_next(v, level, r[7], &rate);
    }
    if (v->env_mode == DSP_ENV_DECAY && (level >> 8) == (sustain_reg >> 5))
        v->env_mode = DSP_ENV_SUSTAIN;
    v->env_next = (int16_t)level;
    /* outside 0-$7FF: clamped; an attack that passes $7FF ends */
    if ((uint32_t)level > 0x7FF) {
        level = level < 0 ? 0 : 0x7FF;
        if (v->env_mode == DSP_ENV_ATTACK)
            v->env_mode = DSP_ENV_DECAY;
    }
    if (dsp_rate_fires(dsp->env_counter, rate))
        v->level = (uint16_t)level;
}
