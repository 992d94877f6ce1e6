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

/* ADSR1, ADSR2 and GAIN are read by the envelope every sample, KOFF by the
 * poll, ESA and EDL by the echo's clock 29 and FLG's noise rate at clock 30:
 * those registers are only stored here. */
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
        case 6:
            dsp->soft_reset = (value >> 7) & 1;
            dsp->mute = (value >> 6) & 1;
            dsp->echo_writes = !(value & 0x20);
            break;
        case 7: value = 0; break; /* ENDX: cleared by any write */
        default: break;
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
        default: break;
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
    /* every register reads 0: ADSR1 bit 7 clear puts GAIN in use, and GAIN 0
     * is a direct level of 0 */
    memset(dsp->voices, 0, sizeof dsp->voices);
    dsp->dir_base = 0;
    dsp->parity = 0;
    dsp->mute = 1;
    dsp->soft_reset = 1;
    dsp->main_vol_l = dsp->main_vol_r = 0;
    dsp->noise = (int16_t)0xC000; /* $4000 as a 15-bit value, sign-extended */
    dsp->env_counter = 0;
    dsp->kon_taken = 0;
    dsp->echo_writes = 0;
    dsp->echo_vol_l = dsp->echo_vol_r = 0;
    dsp->echo_feedback = 0;
    dsp->echo_base = 0;
    dsp->echo_length = 1;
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
