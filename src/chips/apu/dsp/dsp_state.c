/* S-DSP save-state block (33,664 bytes), written and read field by field.
 * Loaded values are masked or clamped before use. The key-on countdown, the
 * shared envelope counter and the KON bits the last poll took sit in bytes
 * that states written before them left 0, their reset value. The envelope's
 * last worked-out value has the bytes of the former per-voice envelope
 * counter. The decoded envelope fields, the noise period and the former
 * noise counter are written as 0 and ignored on load: the envelope and the
 * noise read their registers. */
#include "chips/apu/dsp/dsp.h"

static void voice_block(StateStream *s, DspVoice *v)
{
    state_u16(s, &v->pitch);
    state_u16(s, &v->counter);
    state_u8(s, &v->pmon);
    state_u8(s, &v->kon_delay);
    for (int k = 0; k < 19; k++)
        state_i16(s, &v->buf[k]);
    state_u8(s, &v->srcn);
    state_pad(s, 1);
    state_u16(s, &v->brr_addr);
    state_u8(s, &v->header_flags);
    state_pad(s, 1);
    state_i16(s, &v->hist1);
    state_i16(s, &v->hist2);
    state_u8(s, &v->non);
    state_pad(s, 1 + 8);
    state_i16(s, &v->env_next);
    state_u8(s, &v->env_mode);
    state_pad(s, 1 + 8);
    state_u16(s, &v->level);
    state_u8(s, &v->kon);
    state_u8(s, &v->koff);
    state_i16(s, &v->output);
    state_u8(s, (uint8_t *)&v->vol_l);
    state_u8(s, (uint8_t *)&v->vol_r);
    state_u8(s, &v->eon);
    state_pad(s, 1);
}

static void sanitise_voice(DspVoice *v)
{
    v->pitch &= 0x3FFF;
    v->pmon &= 1;
    v->header_flags &= 3;
    v->non &= 1;
    if (v->env_mode != DSP_ENV_ATTACK && v->env_mode != DSP_ENV_DECAY && v->env_mode != DSP_ENV_SUSTAIN)
        v->env_mode = DSP_ENV_RELEASE;
    if (v->level > 2047)
        v->level = 2047;
    v->kon &= 1;
    v->koff &= 1;
    if (v->kon_delay > 5)
        v->kon_delay = 5;
    v->eon &= 1;
    /* BRR samples are 15-bit values */
    for (int k = 0; k < 19; k++)
        v->buf[k] = (int16_t)(((v->buf[k] & 0x7FFF) ^ 0x4000) - 0x4000);
}

/* The echo pass under way: its length is the frames done plus the frames
 * remaining (as states written before the length was fixed per pass also
 * have it), else the length field. */
static void sanitise_echo(DspState *dsp, uint16_t remaining)
{
    uint32_t pass = (uint32_t)dsp->echo_offset + remaining;
    if (pass == 1 || (pass % 512 == 0 && pass >= 512 && pass <= 7680))
        dsp->echo_length = (uint16_t)pass;
    if (dsp->echo_length == 0 || (dsp->echo_length != 1 && (dsp->echo_length % 512 || dsp->echo_length > 7680)))
        dsp->echo_length = 1;
    if (dsp->echo_offset >= dsp->echo_length)
        dsp->echo_offset = 0;
}

void dsp_serialize(DspState *dsp, StateStream *s)
{
    state_bytes(s, dsp->regs, sizeof dsp->regs);
    for (int v = 0; v < 8; v++)
        voice_block(s, &dsp->voices[v]);
    state_u16(s, &dsp->dir_base);
    state_u8(s, &dsp->parity);
    state_u8(s, &dsp->mute);
    state_u8(s, &dsp->soft_reset);
    state_u8(s, (uint8_t *)&dsp->main_vol_l);
    state_u8(s, (uint8_t *)&dsp->main_vol_r);
    state_u8(s, &dsp->kon_taken);
    state_i16(s, &dsp->noise);
    state_pad(s, 2 + 2);
    state_u8(s, &dsp->echo_writes);
    state_u8(s, (uint8_t *)&dsp->echo_vol_l);
    state_u8(s, (uint8_t *)&dsp->echo_vol_r);
    state_u8(s, (uint8_t *)&dsp->echo_feedback);
    state_u16(s, &dsp->echo_base);
    state_u16(s, &dsp->echo_length);
    uint16_t remaining = (uint16_t)(dsp->echo_length - dsp->echo_offset);
    state_u16(s, &remaining);
    state_u16(s, &dsp->echo_offset);
    state_u8(s, &dsp->fir_pos);
    for (int k = 0; k < 8; k++)
        state_u8(s, (uint8_t *)&dsp->fir[k]);
    state_pad(s, 1);
    for (int k = 0; k < 8; k++)
        state_i16(s, &dsp->fir_hist_l[k]);
    for (int k = 0; k < 8; k++)
        state_i16(s, &dsp->fir_hist_r[k]);
    for (uint32_t k = 0; k < DSP_RING_FRAMES; k++) {
        state_i16(s, &dsp->ring[k].left);
        state_i16(s, &dsp->ring[k].right);
    }
    state_u32(s, &dsp->ring_write);
    state_u32(s, &dsp->ring_read);
    state_u16(s, &dsp->env_counter);
    state_pad(s, 2);

    if (!state_stream_is_reading(s))
        return;
    for (int v = 0; v < 8; v++)
        sanitise_voice(&dsp->voices[v]);
    if (dsp->env_counter > 0x77FF)
        dsp->env_counter = 0;
    dsp->parity &= 1;
    dsp->mute &= 1;
    dsp->soft_reset &= 1;
    dsp->noise = (int16_t)(((dsp->noise & 0x7FFF) ^ 0x4000) - 0x4000);
    dsp->echo_writes &= 1;
    sanitise_echo(dsp, remaining);
    dsp->fir_pos &= 7;
    if (dsp->ring_write - dsp->ring_read > DSP_RING_FRAMES)
        dsp->ring_read = dsp->ring_write - DSP_RING_FRAMES;
}
