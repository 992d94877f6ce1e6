/* SDL audio stream callback, volume, throttle and resync. */
#include <SDL3/SDL.h>
#include <string.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/output/apu_output.h"
#include "core/diag/audio_log.h"
#include "core/lock/emulation_lock.h"
#include "core/machine/machine_access.h"
#include "host/audio/audio_output.h"
#include "host/audio/config_link.h"
#include "host/crash/host_log.h"
#include "platform/posix/crash_layer.h"

/* Feeds SDL's playback stream from the sound module's output ring. SDL's audio thread enters
   through the stream callback, where audio_fill copies bytes out of one rendered block and has it
   refilled, with sound or with silence, whenever it runs out. The block, its cursors and the
   draining flag are shared with the threads that open, close and resync, so those change them
   under the emulation mutex; the volume scale is atomic instead. The throttle works from the other
   side and holds back the producing thread while the ring is too full. */
#define AUDIO_DRAIN_START 2135u  /* start draining above this many frames */
#define AUDIO_DRAIN_STOP 4u      /* go back to silence below this */
#define AUDIO_THROTTLE_FILL 4096u
#define AUDIO_THROTTLE_MS 249u

static SDL_AudioStream *g_stream;
static int g_channels = 2;
static int g_frames_per_block;
static int16_t *g_block;
/* The bytes from g_cursor up to g_end are still to be played; when the two are equal, the next
   fill renders a new block. */
static int g_cursor; /* bytes */
static int g_end;    /* bytes */
static bool g_draining;
static uint8_t *g_scratch;
static int g_scratch_size;
static SDL_AtomicInt g_first_callback;
static SDL_AtomicInt g_mixer_scale = {128};
static struct ApuState *(*g_source)(void) = snes_machine_apu;

void audio_set_module_source(struct ApuState *(*source)(void))
{
    g_source = source ? source : snes_machine_apu;
}

static DspState *module_dsp(ApuState *apu)
{
    return apu ? apu->dsp : NULL;
}

static int block_bytes(void)
{
    return g_channels * g_frames_per_block * (int)sizeof(int16_t);
}

static void refill(ApuState *apu)
{
    DspState *dsp = module_dsp(apu);
    uint32_t avail = dsp_ring_available(dsp);
    /* Two thresholds keep the output from flickering between sound and silence: a ring of 2000
       frames stays silent, one of 2136 starts draining, and draining then carries on through 2000
       until a block leaves fewer than 4 frames. */
    if (g_draining || avail > AUDIO_DRAIN_START) {
        g_draining = true;
        apu_render_block(dsp, g_block, g_frames_per_block, g_channels);
        if (dsp_ring_available(dsp) < AUDIO_DRAIN_STOP)
            g_draining = false;
    } else {
        memset(g_block, 0, (size_t)block_bytes());
        audio_log_underflow(avail, (uint32_t)g_frames_per_block);
    }
    g_cursor = 0;
    g_end = block_bytes();
}

int audio_fill(uint8_t *dst, int n, ApuState *apu)
{
    if (n < 1 || !g_block || g_frames_per_block < 1)
        return 0;
    int scale = SDL_GetAtomicInt(&g_mixer_scale);
    emulation_lock();
    int done = 0;
    while (done < n) {
        if (g_cursor >= g_end)
            refill(apu);
        /* Requests and blocks need not line up: with 3200-byte blocks, a first request for 4000
           bytes takes one whole block and 800 bytes of the next, and the following request goes on
           from byte 800. */
        int len = g_end - g_cursor;
        if (len > n - done)
            len = n - done;
        const uint8_t *src = (const uint8_t *)g_block + g_cursor;
        if (scale == 128) {
            memcpy(dst + done, src, (size_t)len);
        } else {
            /* SDL_MixAudio adds to what the destination holds, so without clearing it old scratch
               bytes would be heard. */
            memset(dst + done, 0, (size_t)len);
            SDL_MixAudio(dst + done, src, SDL_AUDIO_S16LE, (Uint32)len, (float)scale / 128.0f);
        }
        g_cursor += len;
        done += len;
    }
    emulation_unlock();
    return done;
}

void audio_stream_callback(void *userdata, SDL_AudioStream *stream, int additional, int total)
{
    (void)userdata;
    (void)total;
    /* SDL's audio thread runs this: it gets its crash stack on the first call. */
    plat_crash_thread_enter();
    int n = additional;
    if (n < 1)
        return;
    if (n > g_scratch_size) {
        /* When this fails, the old buffer and its size still match, and only this request goes
           unanswered. */
        uint8_t *grown = SDL_realloc(g_scratch, (size_t)n);
        if (!grown)
            return;
        g_scratch = grown;
        g_scratch_size = n;
    }
    if (SDL_CompareAndSwapAtomicInt(&g_first_callback, 0, 1))
        crash_host_log("first audio callback (len=%d)", n);
    int got = audio_fill(g_scratch, n, g_source());
    if (got > 0)
        SDL_PutAudioStreamData(stream, g_scratch, got);
}

int audio_open_stream(int freq, int channels, int samples, int *device_rate, int *device_channels)
{
    (void)channels; /* the output path renders stereo blocks */
    (void)samples;
    SDL_AudioSpec spec;
    spec.format = SDL_AUDIO_S16LE;
    spec.channels = 2;
    spec.freq = freq;
    SDL_AudioStream *stream =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, audio_stream_callback, NULL);
    if (!stream)
        return 0;
    /* the stream's own input side is what the callback produces */
    SDL_AudioSpec src, dst;
    if (SDL_GetAudioStreamFormat(stream, &src, &dst))
        spec = src;
    int rate = spec.freq;
    /* Scales 534 frames at 32040 Hz to the stream's rate, rounded to the nearest frame: 48000 Hz
       gives 800. A rate below 30 gives 0 frames and is refused below. */
    int frames = (int)(((int64_t)rate * 534 + 16020) / 32040);
    int16_t *block = SDL_calloc((size_t)spec.channels * (size_t)frames, sizeof(int16_t));
    if (!block || frames < 1) {
        SDL_free(block);
        SDL_DestroyAudioStream(stream);
        return 0;
    }
    /* The block and its size change in one locked step, so a fill cannot pair the new buffer with
       the old length. */
    emulation_mutex_lock();
    SDL_free(g_block);
    g_block = block;
    g_channels = spec.channels;
    g_frames_per_block = frames;
    g_cursor = g_end = 0;
    g_draining = false;
    emulation_mutex_unlock();
    g_stream = stream;
    if (device_rate)
        *device_rate = rate;
    if (device_channels)
        *device_channels = spec.channels;
    SDL_ResumeAudioStreamDevice(stream); /* device streams open paused */
    return 1;
}

void audio_close(void)
{
    if (g_stream) {
        SDL_DestroyAudioStream(g_stream); /* stops the callback first */
        g_stream = NULL;
    }
    emulation_mutex_lock();
    SDL_free(g_block);
    g_block = NULL;
    g_frames_per_block = 0;
    g_cursor = g_end = 0;
    g_draining = false;
    emulation_mutex_unlock();
    /* The scratch buffer needs no lock: only the callback uses it, and its stream is already gone. */
    SDL_free(g_scratch);
    g_scratch = NULL;
    g_scratch_size = 0;
    SDL_SetAtomicInt(&g_first_callback, 0);
}

void audio_pause(int paused)
{
    if (!g_stream)
        return;
    if (paused)
        SDL_PauseAudioStreamDevice(g_stream);
    else
        SDL_ResumeAudioStreamDevice(g_stream);
}

int audio_frames_per_block(void)
{
    return g_frames_per_block;
}

void audio_set_volume(void)
{
    int v = config_sound_volume();
    if (v < 0)
        v = 0;
    if (v > 100)
        v = 100;
    /* The clamped value is written back, so a setting of 150 becomes 100. The scale is rounded: 50
       gives 64, and 100 gives exactly 128, which audio_fill treats as a plain copy. */
    config_set_sound_volume(v);
    SDL_SetAtomicInt(&g_mixer_scale, (v * 128 + 50) / 100);
}

int audio_mixer_scale(void)
{
    return SDL_GetAtomicInt(&g_mixer_scale);
}

/* Waits in 1 ms steps until the ring holds at most 4096 frames, giving up after about 249 ms. A
   timeout notes the ring's read position, and later calls return at once while it has not moved,
   so a stalled device costs one long wait rather than one per call. */
void audio_throttle(void)
{
    EmulationLockThread *me = emulation_lock_thread();
    if (!me->run_throttle)
        return;
    ApuState *apu = g_source();
    if (!apu || !apu->dsp)
        return;
    Uint64 start = SDL_GetTicks();
    for (;;) {
        /* Held only to sample the ring, because the callback needs this lock to drain what the
           loop is waiting on. */
        emulation_mutex_lock();
        uint32_t fill = dsp_ring_available(apu->dsp);
        uint32_t read = apu->dsp->ring_read;
        emulation_mutex_unlock();
        if (fill <= AUDIO_THROTTLE_FILL) {
            me->throttle_timed_out = 0;
            return;
        }
        if (me->throttle_timed_out && read == me->read_count_at_timeout)
            return; /* the device is not consuming */
        me->throttle_timed_out = 0;
        if (SDL_GetTicks() - start > AUDIO_THROTTLE_MS) {
            me->throttle_timed_out = 1;
            me->read_count_at_timeout = read;
            return;
        }
        SDL_Delay(1);
    }
}

void audio_resync(void)
{
    emulation_mutex_lock();
    g_draining = false;
    /* Drops the rest of the block; with draining off as well, silence follows until the ring
       passes the start threshold again. */
    g_cursor = g_end;
    emulation_mutex_unlock();
    if (g_stream)
        SDL_ClearAudioStream(g_stream);
}
