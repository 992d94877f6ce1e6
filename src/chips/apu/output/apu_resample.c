/* Dynamic-rate linear resampler over the S-DSP ring, with priming and fades
 * around underruns. */
#include "chips/apu/dsp/dsp.h"
#include "chips/apu/output/apu_output.h"
#include "core/diag/audio_log.h"
#include "core/runtime/game_info.h"

/* Turns the DSP ring into blocks at the host rate, reading slightly faster or slower to hold the
   ring near APU_PRIME_FRAMES. While priming, it plays a fading tail and then silence until the
   ring is full enough; an underrun returns it to that state. The record carries the fractional
   read position, the smoothed fill level and the fades from one block to the next. */
ApuResampler apu_resampler = {0.0, -1.0, 1, 0, 0, 0, {0, 0}};

void apu_resampler_reset(void)
{
    apu_resampler.position = 0.0;
    apu_resampler.smoothed = -1.0;
    apu_resampler.priming = 1;
    apu_resampler.fade_in_active = 1;
    apu_resampler.fade_in_step = 0;
    /* last is kept on purpose: the next block fades out from the frame heard last instead of
       cutting to silence. */
    apu_resampler.fade_out = APU_FADE_FRAMES;
}

void apu_fade_out(int16_t *block, int frames)
{
    ApuResampler *r = &apu_resampler;
    for (int i = 0; i < frames; i++) {
        int32_t factor = 0;
        /* The counter drops before use, so the gain runs from 63/64 down to 0. A last sample of
           6400 starts the tail at 6300. */
        if (r->fade_out > 0)
            factor = --r->fade_out;
        block[2 * i] = (int16_t)(r->last[0] * factor / APU_FADE_FRAMES);
        block[2 * i + 1] = (int16_t)(r->last[1] * factor / APU_FADE_FRAMES);
    }
    if (r->fade_out <= 0) {
        r->fade_out = 0;
        r->last[0] = r->last[1] = 0;
    }
}

void apu_resample(DspState *dsp, int16_t *block, int n)
{
    ApuResampler *r = &apu_resampler;
    if (n < 1 || !block)
        return;
    uint32_t avail = dsp_ring_available(dsp);
    if (r->priming) {
        /* Playback also waits for the fade-out to finish, so the tail is not cut off by new sound. */
        if (avail < APU_PRIME_FRAMES || r->fade_out != 0) {
            apu_fade_out(block, n);
            audio_log_priming(avail);
            return;
        }
        r->priming = 0;
        r->fade_in_active = 1;
        r->fade_in_step = 0;
        r->smoothed = (double)avail;
    } else if (r->smoothed >= 0.0) {
        /* Only a twentieth of the change is taken per block: at level 2136, a reading of 2236
           moves it to 2141. */
        r->smoothed += ((double)avail - r->smoothed) * 0.05;
    } else {
        r->smoothed = (double)avail;
    }
    /* At 2136 frames the ratio is 1.0. The limits of 0.995 and 1.005 are reached when the level is
       ten percent off. */
    double ratio = 1.0 + (r->smoothed - APU_PRIME_FRAMES) / APU_PRIME_FRAMES * 0.05;
    if (ratio < 0.995)
        ratio = 0.995;
    if (ratio > 1.005)
        ratio = 1.005;
    double rate = snes_get_output_rate();
    if (!(rate > 0.0))
        rate = 32040.0;
    double step = ratio * 32040.0 / rate;

    int frames = n;
    /* Interpolation reads frames k and k + 1, hence two more than the last whole index. */
    double need = (double)(uint64_t)((n - 1) * step + r->position) + 2.0;
    if ((double)avail < need) {
        double room = (double)avail - 2.0 - r->position;
        if (avail < 2 || room <= 0.0) {
            frames = 0;
        } else {
            /* With 10 frames available, position 0 and step 1, this gives 9 outputs, the last
               reading frames 8 and 9. */
            double f = (double)(uint64_t)(room / step) + 1.0;
            frames = f < (double)n ? (int)f : n;
        }
    }
    for (int i = 0; i < frames; i++) {
        double x = i * step + r->position;
        uint32_t k = (uint32_t)x;
        DspFrame s0 = dsp_ring_peek(dsp, k), s1 = dsp_ring_peek(dsp, k + 1);
        double frac = x - k;
        int32_t left = (int32_t)(s0.left + (s1.left - s0.left) * frac);
        int32_t right = (int32_t)(s0.right + (s1.right - s0.right) * frac);
        if (r->fade_in_active) {
            int32_t u = r->fade_in_step++;
            int32_t w = u < APU_FADE_FRAMES ? u : APU_FADE_FRAMES;
            left = left * w / APU_FADE_FRAMES;
            right = right * w / APU_FADE_FRAMES;
            if (u + 1 >= APU_FADE_FRAMES)
                r->fade_in_active = 0;
        }
        block[2 * i] = (int16_t)left;
        block[2 * i + 1] = (int16_t)right;
    }
    if (frames > 0) {
        r->last[0] = block[2 * (frames - 1)];
        r->last[1] = block[2 * (frames - 1) + 1];
    }
    double used = frames * step + r->position;
    uint32_t whole = (uint32_t)used;
    dsp_ring_consume(dsp, whole < avail ? whole : avail);
    /* The fraction stays for the next block, so the read position runs on without a jump. */
    r->position = used - whole;
    if (frames < n) {
        r->position = 0.0;
        r->fade_in_active = 1;
        r->fade_in_step = 0;
        r->priming = 1;
        r->fade_out = APU_FADE_FRAMES;
        audio_log_underflow(avail, (uint32_t)(n - frames));
        /* The missing end of the block is filled from the last frame just stored. */
        apu_fade_out(block + 2 * frames, n - frames);
    }
}
