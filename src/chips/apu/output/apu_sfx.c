/* Host sound-effect mixer: up to eight voices over 64 sound slots, mixed
 * into the output block with linear interpolation. */
#include <string.h>

#include "chips/apu/output/apu_output.h"
#include "core/lock/emulation_lock.h"

/* Mixes up to eight effect voices into a finished block, one output frame at a time. A voice names
   its sound by slot number plus one, and id 0 marks it free. Its position is a 32.32 fixed-point
   frame index that advances by the ratio of the rates times the speed. Voices that end, overflow
   or no longer fit their sound are cleared to free. */
ApuSfxSound apu_sfx_sounds[APU_SFX_SLOTS];
ApuSfxVoice apu_sfx_voices[APU_SFX_VOICES];

void apu_sfx_stop_all(void)
{
    emulation_lock();
    memset(apu_sfx_voices, 0, sizeof apu_sfx_voices);
    emulation_unlock();
}

int32_t apu_sfx_sample_at(const ApuSfxSound *snd, uint32_t frame, uint32_t fraction, uint32_t channel)
{
    uint32_t k = snd->channels;
    uint64_t idx = (uint64_t)frame * k + (k == 1 ? 0 : channel);
    /* The sound's last frame is blended with itself, so nothing past its end is read. */
    uint64_t next = frame + 1 < snd->frames ? idx + k : idx;
    int64_t s0 = snd->samples[idx], s1 = snd->samples[next];
    /* The fraction is in units of 2^-32: samples 100 and 200 with fraction 0x80000000 give 150. */
    return (int32_t)(s0 + ((s1 - s0) * (int64_t)fraction) / 4294967296LL);
}

static int voice_playable(const ApuSfxVoice *v)
{
    if (v->id < 1 || v->id > APU_SFX_SLOTS)
        return 0;
    const ApuSfxSound *snd = &apu_sfx_sounds[v->id - 1];
    if (!snd->samples || snd->frames == 0 || (snd->channels != 1 && snd->channels != 2))
        return 0;
    return (v->position >> 32) < snd->frames;
}

void apu_sfx_mix(int16_t *block, int frames, int rate, int channels)
{
    if (!block || frames < 1 || rate < 8000 || rate > 192000 || (channels != 1 && channels != 2))
        return;
    for (int f = 0; f < frames; f++) {
        int64_t sum[2] = {0, 0};
        for (int c = 0; c < channels; c++)
            sum[c] = block[f * channels + c];
        for (int vi = 0; vi < APU_SFX_VOICES; vi++) {
            ApuSfxVoice *v = &apu_sfx_voices[vi];
            if (v->id == 0)
                continue;
            /* Checked on each frame, so a loop start beyond the sound's end also frees the voice
               here before any sample is read. */
            if (!voice_playable(v)) {
                memset(v, 0, sizeof *v);
                continue;
            }
            const ApuSfxSound *snd = &apu_sfx_sounds[v->id - 1];
            uint32_t frame = (uint32_t)(v->position >> 32), frac = (uint32_t)v->position;
            for (int c = 0; c < channels; c++) {
                int32_t s;
                if (channels == 1 && snd->channels == 2)
                    s = (apu_sfx_sample_at(snd, frame, frac, 0) + apu_sfx_sample_at(snd, frame, frac, 1)) / 2;
                else
                    s = apu_sfx_sample_at(snd, frame, frac, snd->channels == 1 ? 0 : (uint32_t)c);
                sum[c] += (int64_t)s * v->volume / 100;
            }
            /* 128-bit step: rate << 32 times the speed does not fit 64 bits */
            int32_t speed = v->speed > 0 ? v->speed : 1024;
            /* Speed 1024 is normal pitch. A 16000 Hz sound at a 32000 Hz output steps 0x80000000,
               half a frame; speed 2048 makes it a whole one. */
            unsigned __int128 step = ((((unsigned __int128)snd->rate << 32) / (unsigned)rate) * (unsigned)speed) >> 10;
            if (step > (unsigned __int128)(UINT64_MAX - v->position)) {
                memset(v, 0, sizeof *v);
                continue;
            }
            v->position += (uint64_t)step;
            uint32_t now = (uint32_t)(v->position >> 32);
            if (v->loop) {
                if (now >= v->loop_end) {
                    /* With a loop from 40 to 100, position 103 becomes 43 and keeps its fraction.
                       If one step overshoots by more than the loop's length, the check below
                       restarts it at loop_start. */
                    if (v->loop_end > v->loop_start)
                        v->position -= (uint64_t)(v->loop_end - v->loop_start) << 32;
                    now = (uint32_t)(v->position >> 32);
                    if (now < v->loop_start || now >= v->loop_end)
                        v->position = (uint64_t)v->loop_start << 32;
                }
            } else if (now >= snd->frames) {
                memset(v, 0, sizeof *v);
            }
        }
        for (int c = 0; c < channels; c++) {
            int64_t s = sum[c];
            /* Clipping waits until all voices are summed, so loud voices of opposite sign can
               still cancel. */
            block[f * channels + c] = (int16_t)(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
        }
    }
}
