/* The S-DSP's work at its clocks inside a sample. Clock 0 makes the sample.
 * On every other sample the S-DSP takes KON and KOFF at clock 30 (a write
 * after that clock waits for the poll two samples later): at clock 29 it
 * first clears from KON the bits its last poll took, so a bit is taken
 * once unless written again. Clock 29 also ends the echo step: ESA is read
 * for the next sample, EDL on the first sample of a pass. Clock 30 then
 * counts the shared envelope and noise counter and steps the noise. The
 * sample parity flips at the end of clock 0: from then on it tells whether
 * the next sample follows a poll. */
#include "chips/apu/dsp/dsp.h"

static void key_clear_taken(DspState *dsp)
{
    if (!dsp->parity)
        return;
    for (int vi = 0; vi < 8; vi++)
        if ((dsp->kon_taken >> vi) & 1)
            dsp->voices[vi].kon = 0;
}

static void key_latch(DspState *dsp)
{
    if (!dsp->parity)
        return;
    uint8_t taken = 0;
    for (int vi = 0; vi < 8; vi++) {
        DspVoice *v = &dsp->voices[vi];
        taken |= (uint8_t)((v->kon & 1) << vi);
        v->koff = (dsp->regs[0x5C] >> vi) & 1;
    }
    dsp->kon_taken = taken;
}

/* The next sample's echo frame; a pass's first sample fixes its length. */
static void echo_pass_step(DspState *dsp)
{
    dsp->echo_base = (uint16_t)(dsp->regs[0x6D] << 8);
    if (dsp->echo_offset == 0) {
        uint16_t edl = dsp->regs[0x7D] & 15;
        dsp->echo_length = edl ? (uint16_t)(edl * 512) : 1;
    }
    dsp->echo_offset++;
    if (dsp->echo_offset >= dsp->echo_length)
        dsp->echo_offset = 0;
}

static void counter_and_noise_step(DspState *dsp)
{
    dsp->env_counter = dsp->env_counter ? (uint16_t)(dsp->env_counter - 1) : 0x77FF;
    if (dsp_rate_fires(dsp->env_counter, dsp->regs[0x6C] & 31)) {
        int32_t n = dsp->noise;
        int32_t next = ((n >> 1) & 0x3FFF) | (((n ^ (n >> 1)) & 1) << 14);
        dsp->noise = (int16_t)((next ^ 0x4000) - 0x4000);
    }
}

void dsp_clock(DspState *dsp, uint32_t clock)
{
    if (!dsp)
        return;
    switch (clock & 31) {
    case DSP_CLOCK_SAMPLE:
        dsp_make_sample(dsp);
        break;
    case DSP_CLOCK_PASS:
        key_clear_taken(dsp);
        echo_pass_step(dsp);
        break;
    case DSP_CLOCK_POLL:
        key_latch(dsp);
        counter_and_noise_step(dsp);
        break;
    default:
        break;
    }
}

uint32_t dsp_clocks_to_work(uint32_t clock)
{
    clock &= 31;
    if (clock < DSP_CLOCK_PASS)
        return DSP_CLOCK_PASS - clock;
    if (clock == DSP_CLOCK_PASS)
        return 1;
    return 32 - clock;
}

void dsp_cycle(DspState *dsp)
{
    dsp_clock(dsp, DSP_CLOCK_SAMPLE);
    dsp_clock(dsp, DSP_CLOCK_PASS);
    dsp_clock(dsp, DSP_CLOCK_POLL);
}
