// Host audio output on SDL's dummy audio driver: stream set-up, the
// callback's cushion and volume, the throttle, resync and the lock.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

extern "C" {
#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/output/apu_output.h"
#include "core/lock/emulation_lock.h"
#include "host/audio/audio_output.h"
#include "host/audio/config_link.h"
}

namespace {

// Exercises the host audio layer and the emulation lock from the test thread, with a real APU
// module but hand-written samples. Most tests write frames straight into the DSP ring and call
// audio_fill themselves with the device paused, so the amounts drained are not left to the
// device's timing. The stream test instead lets SDL's own callback run and reach the module
// through test_source. Module, resampler, volume and the per-thread throttle fields outlive a
// single call, so set-up and the tests put them back to known values.
ApuState *g_module;
// Atomic because the device callback raises it on SDL's audio thread while the test thread polls
// it.
std::atomic<int> g_source_calls;

ApuState *test_source()
{
    g_source_calls++;
    return g_module;
}

struct AudioTest : ::testing::Test {
    void SetUp() override
    {
        // Must come before SDL_Init, which picks the audio driver.
        setenv("SDL_AUDIO_DRIVER", "dummy", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
        g_module = apu_create();
        g_source_calls = 0;
        // The resampler is a global that outlives the module, so a position left by one test would
        // shift the first samples of the next.
        apu_resampler = ApuResampler{0.0, -1.0, 1, 0, 0, 0, {0, 0}};
        config_set_sound_volume(100);
        audio_set_volume();
    }
    void TearDown() override
    {
        // Closed before the module is destroyed: a running callback could still fetch g_module
        // through test_source.
        audio_close();
        audio_set_module_source(nullptr);
        apu_destroy(g_module);
        g_module = nullptr;
        SDL_Quit();
    }
    // Opens at 32,040 Hz and stops the device so the test drives the fill.
    void open_paused()
    {
        int rate = 0, ch = 0;
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(audio_open_stream(32040, 2, 512, &rate, &ch));
        audio_pause(1);
        audio_resync();
    }
    // Writes behind the DSP's back and does not check for room. ring_write counts on without
    // wrapping; only the index is masked, which relies on DSP_RING_FRAMES being a power of two.
    void fill_ring(uint32_t frames, int16_t value)
    {
        DspState *d = g_module->dsp;
        for (uint32_t k = 0; k < frames; k++) {
            d->ring[d->ring_write & (DSP_RING_FRAMES - 1)] = DspFrame{value, value};
            d->ring_write++;
        }
    }
};

TEST_F(AudioTest, StreamOpensRunningAndSizesBlocksFromItsRate)
{
    struct Case {
        // A block is one sixtieth of a second: 48000 / 60 = 800, 32040 / 60 = 534. One channel is
        // asked for, yet two must be reported.
        int freq, frames;
    } cases[] = {{48000, 800}, {32040, 534}, {44100, 735}};
    for (const Case &c : cases) {
        int rate = 0, ch = 0;
        ASSERT_TRUE(audio_open_stream(c.freq, 1, 1024, &rate, &ch)) << SDL_GetError();
        EXPECT_EQ(rate, c.freq);
        EXPECT_EQ(ch, 2);
        EXPECT_EQ(audio_frames_per_block(), c.frames);
        audio_close();
    }
    audio_set_module_source(test_source);
    int rate = 0, ch = 0;
    ASSERT_TRUE(audio_open_stream(48000, 2, 512, &rate, &ch));
    // the device stream must have been resumed: the callback runs (within
    // moments; the wait is bounded near a hang)
    for (int k = 0; k < 3000 && g_source_calls == 0; k++)
        SDL_Delay(10);
    EXPECT_GT(g_source_calls.load(), 0);
}

TEST_F(AudioTest, CallbackWaitsForTheCushionAndStopsNearEmpty)
{
    open_paused();
    // In bytes: 534 stereo frames of two 16-bit samples, 2136 bytes.
    const int block = 534 * 4;
    std::vector<uint8_t> out(block);
    // One frame short of the cushion, which is four blocks: 4 * 534 = 2136 frames. The fill must
    // give silence and take nothing from the ring.
    fill_ring(2135, 1000);
    ASSERT_EQ(audio_fill(out.data(), block, g_module), block);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0);
    EXPECT_EQ(dsp_ring_available(g_module->dsp), 2135u);

    fill_ring(1, 1000);
    audio_fill(out.data(), block, g_module); // starts draining: priming fade-in
    EXPECT_LT(dsp_ring_available(g_module->dsp), 2136u);
    audio_fill(out.data(), block, g_module);
    const int16_t *s = reinterpret_cast<const int16_t *>(out.data());
    // Checked on the second fill, since the first one is still fading in.
    EXPECT_EQ(s[0], 1000);
    // keep draining until the ring runs dry, then silence until the cushion returns
    for (int k = 0; k < 10; k++)
        audio_fill(out.data(), block, g_module);
    uint32_t left = dsp_ring_available(g_module->dsp);
    EXPECT_LT(left, 4u);
    // 1000 frames are more than a block but under the cushion, so a callback that has run dry must
    // stay silent and leave them in the ring.
    fill_ring(1000, 1000);
    audio_fill(out.data(), block, g_module);
    audio_fill(out.data(), block, g_module);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0);
    EXPECT_EQ(dsp_ring_available(g_module->dsp), 1000u + left);
}

TEST_F(AudioTest, VolumeScalesThroughTheMixer)
{
    // The scale is volume * 128 / 100 after clamping to 0-100: 50 gives 64, and 8000 * 64 / 128 =
    // 4000. 150 acts as 100 and -5 as 0.
    struct Case {
        int volume, scale, sample;
    } cases[] = {{100, 128, 8000}, {50, 64, 4000}, {0, 0, 0}, {150, 128, 8000}, {-5, 0, 0}};
    for (const Case &c : cases) {
        config_set_sound_volume(c.volume);
        audio_set_volume();
        EXPECT_EQ(audio_mixer_scale(), c.scale) << c.volume;
        EXPECT_GE(config_sound_volume(), 0);
        EXPECT_LE(config_sound_volume(), 100);
    }
    for (const Case &c : cases) {
        // A fresh module, resampler and stream for each case, so that each starts with an empty
        // ring and its own fade-in. 4000 frames pass the cushion at once.
        apu_destroy(g_module);
        g_module = apu_create();
        apu_resampler = ApuResampler{0.0, -1.0, 1, 0, 0, 0, {0, 0}};
        audio_close();
        open_paused();
        config_set_sound_volume(c.volume);
        audio_set_volume();
        fill_ring(4000, 8000);
        std::vector<uint8_t> out(534 * 4);
        audio_fill(out.data(), (int)out.size(), g_module);
        audio_fill(out.data(), (int)out.size(), g_module);
        const int16_t *s = reinterpret_cast<const int16_t *>(out.data());
        EXPECT_NEAR(s[0], c.sample, 1) << c.volume;
    }
}

TEST_F(AudioTest, ResyncDropsTheRestOfTheBlock)
{
    open_paused();
    fill_ring(3000, 500);
    // 100 bytes are 25 frames, far less than a block, so most of the block taken from the ring is
    // still pending when audio_resync is called.
    std::vector<uint8_t> out(100);
    audio_fill(out.data(), 100, g_module);
    uint32_t before = dsp_ring_available(g_module->dsp);
    audio_resync();
    audio_fill(out.data(), 100, g_module); // a new block: draining restarts from the cushion
    EXPECT_LT(dsp_ring_available(g_module->dsp), before);
}

TEST_F(AudioTest, ThrottleTimesOutOnceThenWaitsOnlyWhenTheRingMoves)
{
    audio_set_module_source(test_source);
    // Above the throttle's limit, and no stream is open to drain it, so the first call can only
    // end by its timeout.
    fill_ring(5000, 0);
    EmulationLockThread *me = emulation_lock_thread();
    me->run_throttle = 1;
    me->throttle_timed_out = 0;
    Uint64 t0 = SDL_GetTicks();
    audio_throttle();
    Uint64 first = SDL_GetTicks() - t0;
    EXPECT_GE(first, 250u);
    EXPECT_EQ(me->throttle_timed_out, 1);
    // The read position is kept at the timeout; while it stays the same, later calls return
    // without waiting.
    EXPECT_EQ(me->read_count_at_timeout, g_module->dsp->ring_read);
    // Device not consuming: no second wait. A wait takes its 250 ms every
    // time, a busy machine stalls a call only now and then: the quickest of
    // a few calls tells them apart.
    Uint64 quickest = ~Uint64(0);
    for (int k = 0; k < 5; k++) {
        t0 = SDL_GetTicks();
        audio_throttle();
        quickest = std::min<Uint64>(quickest, SDL_GetTicks() - t0);
        EXPECT_EQ(me->throttle_timed_out, 1);
        EXPECT_EQ(me->read_count_at_timeout, g_module->dsp->ring_read);
    }
    EXPECT_LT(quickest, 250u);
    dsp_ring_consume(g_module->dsp, 2000); // 3,000 left: below the limit
    audio_throttle();
    EXPECT_EQ(me->throttle_timed_out, 0);
    // The throttle fields belong to the thread, so the flag would carry over into later tests.
    me->run_throttle = 0;
    audio_throttle(); // flag off: nothing
}

int g_hook_runs;
void count_hook() { g_hook_runs++; }

// The hook runs when depth returns to zero, not at the inner unlock, and only while the thread's
// run_throttle is set.
TEST(EmulationLock, NestedHoldsRunTheReleaseHookOnce)
{
    g_hook_runs = 0;
    emulation_lock_set_release_hook(count_hook);
    EmulationLockThread *me = emulation_lock_thread();
    me->run_throttle = 1;
    emulation_lock();
    emulation_lock();
    EXPECT_EQ(me->depth, 2);
    emulation_unlock();
    EXPECT_EQ(g_hook_runs, 0);
    emulation_unlock();
    EXPECT_EQ(g_hook_runs, 1);
    emulation_unlock(); // not held: ignored
    EXPECT_EQ(g_hook_runs, 1);
    me->run_throttle = 0;
    emulation_lock();
    emulation_unlock();
    EXPECT_EQ(g_hook_runs, 1);
    // The hook is global and would otherwise stay installed after this test.
    emulation_lock_set_release_hook(nullptr);
}

} // namespace
