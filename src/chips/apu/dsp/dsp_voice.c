/* S-DSP sample generation: BRR decoding, interpolation, key-on, the voice
 * mix, echo and the output ring. */
#include <string.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/dsp/dsp_shadow.h"
#include "core/diag/audio_log.h"

static inline int32_t clamp16(int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

/* Sound RAM words wrap each byte address at 64 KB. */
static inline uint16_t ram_word(const uint8_t *ram, uint16_t addr)
{
    return (uint16_t)(ram[addr] | ram[(uint16_t)(addr + 1)] << 8);
}

static void brr_decode(DspState *dsp, int vi)
{
    DspVoice *v = &dsp->voices[vi];
    const uint8_t *ram = dsp->ram;
    v->buf[0] = v->buf[16];
    v->buf[1] = v->buf[17];
    v->buf[2] = v->buf[18];
    if (v->header_flags & 1) {
        v->brr_addr = ram_word(ram, (uint16_t)(dsp->dir_base + v->srcn * 4 + 2));
        if (v->header_flags == 1) {
            v->env_mode = DSP_ENV_RELEASE;
            v->level = 0;
        }
        dsp->regs[0x7C] |= (uint8_t)(1u << vi);
    }
    uint8_t header = ram[v->brr_addr];
    v->brr_addr++;
    int shift = header >> 4;
    int filter = (header >> 2) & 3;
    v->header_flags = header & 3;
    int32_t p1 = v->hist1, p2 = v->hist2;
    for (int k = 0; k < 16; k++) {
        uint8_t byte = ram[(uint16_t)(v->brr_addr + (k >> 1))];
        int32_t n = (k & 1) ? (byte & 15) : (byte >> 4);
        n = (n ^ 8) - 8;
        int32_t s = shift <= 12 ? (n * (1 << shift)) >> 1 : (n < 0 ? -2048 : 0);
        switch (filter) {
        case 1: s += p1 + ((-p1) >> 4); break;
        case 2: s += 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4); break;
        case 3: s += 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4); break;
        default: break;
        }
        s = clamp16(s);
        s = (int16_t)(uint16_t)((uint32_t)s << 1) >> 1;
        v->buf[3 + k] = (int16_t)s;
        p2 = p1;
        p1 = s;
    }
    v->brr_addr = (uint16_t)(v->brr_addr + 8);
    v->hist1 = (int16_t)p1;
    v->hist2 = (int16_t)p2;
}

static int32_t gauss_sample(const DspVoice *v, uint32_t i, uint32_t f)
{
    const uint16_t *g = dsp_gauss_table;
    int32_t s = (v->buf[i] * g[255 - f]) >> 10;
    s += (v->buf[i + 1] * g[511 - f]) >> 10;
    s += (v->buf[i + 2] * g[256 + f]) >> 10;
    s = (int16_t)(uint16_t)s;
    s += (v->buf[i + 3] * g[f]) >> 10;
    return clamp16(s) >> 1;
}

/* The key-on's restart, on the first sample after the one that took it:
 * the voice goes back to the start of its sample, whose first block is
 * decoded; nothing of the former sample stays in its buffer. The BRR filter
 * history is the decoder's, as the former note left it: a first block with
 * filter 1 to 3 builds on it. */
static void restart(DspState *dsp, int vi)
{
    DspVoice *v = &dsp->voices[vi];
    v->header_flags = 0;
    v->brr_addr = ram_word(dsp->ram, (uint16_t)(dsp->dir_base + v->srcn * 4));
    memset(v->buf, 0, sizeof v->buf);
    dsp_sinc_clear_history(vi);
    brr_decode(dsp, vi);
    /* position 0 of the sample: the taps are its first four entries */
    v->counter = 0x3000;
}

/* A sample of the key-on start: silent, the envelope held at 0. */
static void key_on_step(DspState *dsp, int vi)
{
    DspVoice *v = &dsp->voices[vi];
    if (v->kon_delay == 5)
        restart(dsp, vi);
    v->level = 0;
    v->env_next = 0;
    v->kon_delay--;
}

/* What the last poll took, on the samples that follow a poll: KOFF puts the
 * voice into release; KON starts it again in attack (also under KOFF, which
 * releases it at the next poll if it is still set). */
static void key_poll(DspState *dsp, int vi)
{
    DspVoice *v = &dsp->voices[vi];
    if (v->koff)
        v->env_mode = DSP_ENV_RELEASE;
    if ((dsp->kon_taken >> vi) & 1) {
        v->kon_delay = 5;
        v->env_mode = DSP_ENV_ATTACK;
        dsp->regs[0x7C] &= (uint8_t)~(1u << vi); /* ENDX: the new sample has not ended */
    }
}

/* The voice's output at its position, scaled by the envelope's level. */
static void voice_output(DspState *dsp, DspVoice *v, int vi)
{
    uint32_t i = v->counter >> 12, f = (v->counter >> 4) & 255;
    int32_t sample, alt;
    if (v->non) {
        sample = alt = dsp->noise;
    } else {
        sample = gauss_sample(v, i, f);
        alt = dsp_get_interpolation() == 0 ? sample : dsp_interp_alternative(dsp, vi, i, f);
    }
    dsp->regs[(vi << 4) | 8] = (uint8_t)(v->level >> 4);
    v->output = (int16_t)((v->level * sample) >> 11);
    dsp->regs[(vi << 4) | 9] = (uint8_t)(v->output >> 7);
    dsp_alt_output[vi] = (v->level * alt) >> 11;
}

/* Moves the pitch counter by the step, decoding the next block when it
 * crosses the end of this one. The position may run at most to the end of
 * the four-sample group after the current one (counted from the sample's
 * start at $3000). */
static void advance(DspState *dsp, int vi, uint32_t step)
{
    DspVoice *v = &dsp->voices[vi];
    uint32_t room = 0x7FFF - (((uint32_t)v->counter + 0x1000) & 0x3FFF);
    if (step > room)
        step = room;
    uint32_t counter = (uint32_t)v->counter + step;
    if (counter > 0xFFFF) {
        if (dsp_get_interpolation() == 2)
            dsp_sinc_save_history(vi, v->buf);
        brr_decode(dsp, vi);
    }
    v->counter = (uint16_t)counter;
}

/* One voice's sample: the output at the current position with the level
 * the envelope kept last; then the key-off and key-on the last poll took,
 * the envelope for the next sample and the step to the next position. */
static void voice_step(DspState *dsp, int vi, int32_t prev_output)
{
    DspVoice *v = &dsp->voices[vi];
    uint32_t step = v->pitch;
    if (vi > 0 && v->pmon) {
        int32_t t = (int32_t)(v->pitch * ((prev_output >> 4) + 1024)) >> 10;
        step = (uint32_t)t & 0xFFFF;
    }
    int starting = v->kon_delay != 0;
    if (starting)
        key_on_step(dsp, vi);
    voice_output(dsp, v, vi);
    if (dsp->soft_reset) {
        v->env_mode = DSP_ENV_RELEASE;
        v->level = 0;
    }
    if (dsp->parity)
        key_poll(dsp, vi);
    if (v->kon_delay == 0)
        dsp_envelope_run(dsp, vi);
    /* no pitch is added while a key-on starts, nor on the sample that takes it */
    if (!starting && v->kon_delay == 0)
        advance(dsp, vi, step);
}

/* Echo: reads the buffer into the FIR, adds the filtered echo to the pair,
 * writes the feedback back into sound RAM. */
static void echo(DspState *dsp, uint8_t *ram, int32_t *left, int32_t *right, const int32_t *voice_out)
{
    uint16_t a = (uint16_t)(dsp->echo_base + dsp->echo_offset * 4);
    uint8_t p = dsp->fir_pos & 7;
    dsp->fir_hist_l[p] = (int16_t)((int16_t)ram_word(ram, a) >> 1);
    dsp->fir_hist_r[p] = (int16_t)((int16_t)ram_word(ram, (uint16_t)(a + 2)) >> 1);

    int32_t in[2];
    const int16_t *hist[2] = {dsp->fir_hist_l, dsp->fir_hist_r};
    for (int ch = 0; ch < 2; ch++) {
        int32_t sum = 0;
        for (int k = 0; k < 7; k++)
            sum += (hist[ch][(p + 1 + k) & 7] * dsp->fir[k]) >> 6;
        sum = (int16_t)(uint16_t)sum;
        sum += (hist[ch][p] * dsp->fir[7]) >> 6;
        in[ch] = clamp16(sum);
    }
    *left = clamp16(*left + ((dsp->echo_vol_l * (in[0] & ~1)) >> 7));
    *right = clamp16(*right + ((dsp->echo_vol_r * (in[1] & ~1)) >> 7));

    int32_t fb_l = 0, fb_r = 0;
    for (int vi = 0; vi < 8; vi++) {
        const DspVoice *v = &dsp->voices[vi];
        if (!v->eon)
            continue;
        fb_l = clamp16(fb_l + ((voice_out[vi] * v->vol_l) >> 6));
        fb_r = clamp16(fb_r + ((voice_out[vi] * v->vol_r) >> 6));
    }
    fb_l = clamp16(fb_l + ((dsp->echo_feedback * (in[0] & ~1)) >> 7));
    fb_r = clamp16(fb_r + ((dsp->echo_feedback * (in[1] & ~1)) >> 7));
    if (dsp->echo_writes) {
        uint16_t l = (uint16_t)(fb_l & ~1), r = (uint16_t)(fb_r & ~1);
        ram[a] = (uint8_t)l;
        ram[(uint16_t)(a + 1)] = (uint8_t)(l >> 8);
        ram[(uint16_t)(a + 2)] = (uint8_t)r;
        ram[(uint16_t)(a + 3)] = (uint8_t)(r >> 8);
    }
    dsp->fir_pos = (uint8_t)((p + 1) & 7);
}

/* The voice-mask companion: a copy of this sample's state with some voices
 * silenced, mixed and echoed on its own history and sound RAM. */
static void companion_mix(DspState *dsp, int32_t *out_l, int32_t *out_r)
{
    DspCompanion *c = dsp->companion;
    DspState *cs = &c->state;
    memcpy(cs->regs, dsp->regs, sizeof cs->regs);
    memcpy(cs->voices, dsp->voices, sizeof cs->voices);
    cs->dir_base = dsp->dir_base;
    cs->parity = dsp->parity;
    cs->mute = dsp->mute;
    cs->soft_reset = dsp->soft_reset;
    cs->main_vol_l = dsp->main_vol_l;
    cs->main_vol_r = dsp->main_vol_r;
    cs->noise = dsp->noise;
    cs->env_counter = dsp->env_counter;
    cs->kon_taken = dsp->kon_taken;
    cs->echo_writes = dsp->echo_writes;
    cs->echo_vol_l = dsp->echo_vol_l;
    cs->echo_vol_r = dsp->echo_vol_r;
    cs->echo_feedback = dsp->echo_feedback;
    cs->echo_base = dsp->echo_base;
    cs->echo_length = dsp->echo_length;
    cs->echo_offset = dsp->echo_offset;
    cs->fir_pos = dsp->fir_pos;
    memcpy(cs->fir, dsp->fir, sizeof cs->fir);
    int32_t outs[8];
    int32_t l = 0, r = 0;
    for (int vi = 0; vi < 8; vi++) {
        if (!((c->mask >> vi) & 1))
            cs->voices[vi].output = 0;
        outs[vi] = cs->voices[vi].output;
        l = clamp16(l + ((outs[vi] * cs->voices[vi].vol_l) >> 6));
        r = clamp16(r + ((outs[vi] * cs->voices[vi].vol_r) >> 6));
    }
    l = clamp16((l * cs->main_vol_l) >> 7);
    r = clamp16((r * cs->main_vol_r) >> 7);
    echo(cs, c->ram, &l, &r, outs);
    *out_l = l;
    *out_r = r;
}

/* Clock 0: the stereo frame of this sample, into the ring. */
void dsp_make_sample(DspState *dsp)
{
    uint32_t mode = dsp_get_interpolation();
    int32_t left = 0, right = 0, prev = 0;
    int32_t outs[8];
    for (int vi = 0; vi < 8; vi++) {
        voice_step(dsp, vi, prev);
        DspVoice *v = &dsp->voices[vi];
        prev = v->output;
        outs[vi] = v->output;
        int32_t o = mode == 0 ? v->output : dsp_alt_output[vi];
        left = clamp16(left + ((o * v->vol_l) >> 6));
        right = clamp16(right + ((o * v->vol_r) >> 6));
    }
    left = clamp16((left * dsp->main_vol_l) >> 7);
    right = clamp16((right * dsp->main_vol_r) >> 7);
    if (dsp->shadow)
        dsp_shadow_filter(dsp->shadow, dsp, left, right, &left, &right);

    int32_t comp_l = 0, comp_r = 0;
    int use_companion = dsp->companion && dsp->companion->mask != 255 && !dsp->companion->paused;
    if (use_companion)
        companion_mix(dsp, &comp_l, &comp_r);
    echo(dsp, dsp->ram, &left, &right, outs);
    if (use_companion) {
        left = comp_l;
        right = comp_r;
    }
    if (dsp->mute)
        left = right = 0;

    uint32_t waiting = dsp->ring_write - dsp->ring_read;
    int dropped = 0;
    if (!dsp->output_disabled) {
        if (waiting < DSP_RING_FRAMES) {
            DspFrame *fr = &dsp->ring[dsp->ring_write & (DSP_RING_FRAMES - 1)];
            fr->left = (int16_t)left;
            fr->right = (int16_t)right;
            dsp->ring_write++;
            waiting++;
        } else {
            dropped = 1;
        }
        audio_stats_tick(left, right, dropped, waiting);
    }
    dsp->parity ^= 1;
}
