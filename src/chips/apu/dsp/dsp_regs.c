/* S-DSP register file: write effects, reads and reset. */
#include <string.h>

#include "chips/apu/dsp/dsp.h"
#include "core/diag/audio_log.h"

void dsp_init(DspState *dsp, uint8_t *ram)
{
    memset(dsp, 0, sizeof *dsp);
    dsp->ram = ram;
    dsp_reset(dsp);
}

static void adsr1_effect(DspVoice *v, uint8_t value)
{
    v->periods[0] = dsp_rate_table[(value & 15) * 2 + 1];
    v->periods[1] = dsp_rate_table[((value >> 4) & 7) * 2 + 16];
    v->gain_in_use = !(value & 0x80);
}

static void adsr2_effect(DspVoice *v, uint8_t value)
{
    v->periods[2] = dsp_rate_table[value & 31];
    v->sustain_level = (uint16_t)(((value >> 5) & 7) * 256 + 256);
}

static void gain_effect(DspVoice *v, uint8_t value)
{
    v->direct_gain = !(value & 0x80);
    if (value & 0x80) {
        v->gain_kind = (value >> 5) & 3;
        v->periods[3] = dsp_rate_table[value & 31];
    } else {
        v->direct_gain_level = (uint16_t)((value & 0x7F) * 16);
    }
}

/* The envelope reads ADSR1, ADSR2 and GAIN from the register file every
 * sample; these fields are their decoded view and follow the file. */
void dsp_voice_decode_envelope(DspState *dsp, int voice)
{
    DspVoice *v = &dsp->voices[voice & 7];
    const uint8_t *r = &dsp->regs[(voice & 7) << 4];
    adsr1_effect(v, r[5]);
    adsr2_effect(v, r[6]);
    gain_effect(v, r[7]);
}

void dsp_write_register(DspState *dsp, uint8_t addr, uint8_t value)
{
    if (!dsp || addr >= 0x80)
        return;
    audio_log_dsp_event(addr, value);
    int x = addr >> 4;
    DspVoice *v = &dsp->voices[x];
    switch (addr & 0x0F) {
    case 0x0: v->vol_l = (int8_t)value; break;
    case 0x1: v->vol_r = (int8_t)value; break;
    case 0x2: v->pitch = (uint16_t)((v->pitch & 0x3F00) | value); break;
    case 0x3: v->pitch = (uint16_t)(((value & 0x3F) << 8) | (v->pitch & 0xFF)); break;
    case 0x4: v->srcn = value; break;
    case 0x5: adsr1_effect(v, value); break;
    case 0x6: adsr2_effect(v, value); break;
    case 0x7: gain_effect(v, value); break;
    case 0xF: dsp->fir[x] = (int8_t)value; break;
    case 0xC:
        switch (x) {
        case 0: dsp->main_vol_l = (int8_t)value; break;
        case 1: dsp->main_vol_r = (int8_t)value; break;
        case 2: dsp->echo_vol_l = (int8_t)value; break;
        case 3: dsp->echo_vol_r = (int8_t)value; break;
        case 4:
            for (int k = 0; k < 8; k++)
                dsp->voices[k].kon = (value >> k) & 1;
            break;
        case 5:
            for (int k = 0; k < 8; k++)
                dsp->voices[k].koff = (value >> k) & 1;
            break;
        case 6:
            dsp->soft_reset = (value >> 7) & 1;
            dsp->mute = (value >> 6) & 1;
            dsp->echo_writes = !(value & 0x20);
            dsp->noise_period = dsp_rate_table[value & 31];
            break;
        case 7: value = 0; break; /* ENDX: cleared by any write */
        }
        break;
    case 0xD:
        switch (x) {
        case 0: dsp->echo_feedback = (int8_t)value; break;
        case 2:
            for (int k = 0; k < 8; k++)
                dsp->voices[k].pmon = (value >> k) & 1;
            break;
        case 3:
            for (int k = 0; k < 8; k++)
                dsp->voices[k].non = (value >> k) & 1;
            break;
        case 4:
            for (int k = 0; k < 8; k++)
                dsp->voices[k].eon = (value >> k) & 1;
            break;
        case 5: dsp->dir_base = (uint16_t)(value << 8); break;
        case 6: break; /* ESA: taken when the echo buffer next wraps */
        case 7: dsp->echo_length = (value & 15) ? (uint16_t)((value & 15) * 512) : 1; break;
        }
        break;
    default: break;
    }
    dsp->regs[addr] = value;
}

uint8_t dsp_read_register(const DspState *dsp, uint8_t addr)
{
    return dsp ? dsp->regs[addr & 0x7F] : 0;
}

static void reset_core(DspState *dsp)
{
    memset(dsp->regs, 0, sizeof dsp->regs);
    dsp->regs[0x7C] = 0xFF;
    memset(dsp->voices, 0, sizeof dsp->voices);
    /* every register reads 0: ADSR1 bit 7 clear puts GAIN in use, and GAIN 0
     * is a direct level of 0 */
    for (int v = 0; v < 8; v++)
        dsp_voice_decode_envelope(dsp, v);
    dsp->dir_base = 0;
    dsp->parity = 0;
    dsp->mute = 1;
    dsp->soft_reset = 1;
    dsp->main_vol_l = dsp->main_vol_r = 0;
    dsp->noise = (int16_t)0xC000; /* $4000 as a 15-bit value, sign-extended */
    dsp->noise_period = 0;
    dsp->env_counter = 0;
    dsp->echo_writes = 0;
    dsp->echo_vol_l = dsp->echo_vol_r = 0;
    dsp->echo_feedback = 0;
    dsp->echo_base = 0;
    dsp->echo_length = 1;
    dsp->echo_remaining = 1;
    dsp->echo_offset = 0;
    dsp->fir_pos = 0;
    memset(dsp->fir, 0, sizeof dsp->fir);
    memset(dsp->fir_hist_l, 0, sizeof dsp->fir_hist_l);
    memset(dsp->fir_hist_r, 0, sizeof dsp->fir_hist_r);
    memset(dsp->ring, 0, sizeof dsp->ring);
    dsp->ring_write = dsp->ring_read = 0;
}

void dsp_reset(DspState *dsp)
{
    if (!dsp)
        return;
    dsp->output_disabled = 0;
    if (dsp->companion) {
        DspCompanion *c = dsp->companion;
        uint8_t mask = c->mask;
        memset(c->ram, 0, sizeof c->ram);
        memset(&c->state, 0, sizeof c->state);
        c->state.ram = c->ram;
        reset_core(&c->state);
        c->mask = mask;
        c->paused = 0;
    }
    reset_core(dsp);
}
