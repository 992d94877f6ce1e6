/* MSU-1 track mixing: 44,100 Hz frames resampled linearly to the output
 * rate, with up to eight frames carried between blocks instead of seeking
 * back. Runs on the audio thread under the emulation lock. */
#include <string.h>

#include "chips/msu1/msu1.h"
#include "core/runtime/game_info.h"

/* Reads up to count frames into dst; returns the whole frames read. */
static int32_t read_frames(FILE *f, int16_t *dst, int32_t count)
{
    int32_t done = 0;
    uint8_t bytes[1024];
    while (done < count) {
        int32_t want = count - done;
        if (want > (int32_t)(sizeof bytes / 4))
            want = (int32_t)(sizeof bytes / 4);
        size_t got = fread(bytes, 4, (size_t)want, f);
        for (size_t i = 0; i < got; i++) {
            dst[2 * (done + (int32_t)i)] = (int16_t)(uint16_t)(bytes[4 * i] | bytes[4 * i + 1] << 8);
            dst[2 * (done + (int32_t)i) + 1] = (int16_t)(uint16_t)(bytes[4 * i + 2] | bytes[4 * i + 3] << 8);
        }
        done += (int32_t)got;
        if ((int32_t)got < want)
            break;
    }
    return done;
}

/* Fills the first frames frames of the mixing buffer: the carry-over, then
 * the track, looping once when repeat is on. */
static void fill_buffer(Msu1State *m, int32_t frames)
{
    int32_t have = m->carry_count < frames ? m->carry_count : frames;
    memcpy(m->mix, m->carry, (size_t)have * 2 * sizeof(int16_t));
    have += read_frames(m->track, m->mix + 2 * have, frames - have);
    if (have < frames && m->repeat) {
        int64_t loop = (int64_t)m->data_start + (int64_t)m->loop_point * 4;
        if (fseeko(m->track, (off_t)loop, SEEK_SET) == 0)
            have += read_frames(m->track, m->mix + 2 * have, frames - have);
    }
    if (have < frames) {
        m->playing = 0;
        memset(m->mix + 2 * have, 0, (size_t)(frames - have) * 2 * sizeof(int16_t));
    }
}

static int16_t clamp16(int32_t v)
{
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

void msu1_mix(Msu1State *m, int16_t *block, int frames)
{
    if (!msu1_is_active(m) || !m->playing || !m->track || frames < 1 || !block)
        return;
    double rate = snes_get_output_rate();
    double step = (double)MSU1_TRACK_RATE / (rate < 1.0 ? (double)MSU1_TRACK_RATE : rate);
    int32_t needed = (int32_t)((double)(frames - 1) * step + m->position) + 2;
    if (needed > m->mix_capacity)
        return; /* never grown here: a block this large is skipped */
    fill_buffer(m, needed);

    if (m->volume != 0) {
        int32_t last = needed < 2 ? 1 : needed - 1;
        for (int i = 0; i < frames; i++) {
            double x = (double)i * step + m->position;
            int32_t k = (int32_t)x;
            const int16_t *s0 = m->mix + 2 * (k < last ? k : last);
            const int16_t *s1 = m->mix + 2 * (k + 1 < last ? k + 1 : last);
            for (int c = 0; c < 2; c++) {
                int32_t v = (int32_t)((double)(s1[c] - s0[c]) * (x - k) + s0[c]);
                block[2 * i + c] = clamp16(block[2 * i + c] + m->volume * v / 255);
            }
        }
    }

    double end = (double)frames * step + m->position;
    int32_t used = (int32_t)end < needed ? (int32_t)end : needed;
    int32_t keep = needed - used < MSU1_CARRY_FRAMES ? needed - used : MSU1_CARRY_FRAMES;
    memcpy(m->carry, m->mix + 2 * used, (size_t)keep * 2 * sizeof(int16_t));
    m->carry_count = keep;
    m->position = end - used;
}
