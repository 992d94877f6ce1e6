// The runtime's view of the S-DSP output ring: the write index that run-ahead
// saves before its hidden frames and moves back to after them.
#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "core/runtime/game_info.h"
#include "machine_fixture.h"

using namespace machine_test;

namespace {

class AudioRing : public MachineTest {};

TEST_F(AudioRing, RewindWorksAfterAnyLengthOfAudio)
{
    EXPECT_EQ(snes_audio_write_index(), 0); // no machine
    ASSERT_NE(build(CART_LOROM), nullptr);
    DspState *d = m_->apu->dsp;
    // Ring positions after 2^31 frames (18.6 hours at 32,040 Hz) and just
    // before the free-running counter wraps.
    for (uint32_t start : {0x80000064u, 0xFFFFFF00u, 0x7FFFFFF0u}) {
        d->ring_read = d->ring_write = start;
        int64_t saved = snes_audio_write_index();
        EXPECT_GE(saved, 0) << std::hex << start;
        d->ring_write += 0x200; // the samples of hidden frames
        snes_audio_rewind_write_index(saved);
        EXPECT_EQ(d->ring_write, start) << std::hex << start;
    }
    // never back before what the audio device already read
    d->ring_read = d->ring_write = 0x90000000u;
    int64_t saved = snes_audio_write_index();
    d->ring_write += 0x300;
    d->ring_read += 0x100;
    snes_audio_rewind_write_index(saved);
    EXPECT_EQ(d->ring_write, 0x90000100u);
}

} // namespace
