/* One output block: resample, MSU-1, sound effects and the cross-fade. */
#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/output/apu_output.h"
#include "chips/msu1/msu1.h"
#include "core/lock/emulation_lock.h"
#include "core/machine/machine_access.h"
#include "core/runtime/game_info.h"

/* Builds one output block in a fixed order: resampled DSP sound, then the MSU-1 track, then host
   effects, and last the cross-fade, which therefore covers the whole mix. The fade counter lives
   between blocks, so a fade may span several of them. The audio entry point holds the emulation
   lock throughout. */
ApuCrossFade apu_crossfade;

void apu_output_reset(void)
{
    apu_resampler_reset();
    apu_crossfade.counter = 0;
    apu_crossfade.from[0] = apu_crossfade.from[1] = 0;
    apu_crossfade.prev_last[0] = apu_crossfade.prev_last[1] = 0;
}

void apu_render_block(DspState *dsp, int16_t *block, int frames, int channels)
{
    if (!block || frames < 1)
        return;
    apu_resample(dsp, block, frames);
    msu1_mix(snes_machine_msu1(), block, frames);
    apu_sfx_mix(block, frames, (int)(snes_get_output_rate() + 0.5), channels);
    ApuCrossFade *x = &apu_crossfade;
    if (x->counter > 128)
        x->counter = 128;
    for (int i = 0; i < frames && x->counter > 0; i++, x->counter--) {
        int32_t n = x->counter;
        /* The weights n - 1 and 129 - n add up to 128. At counter 128 the old frame has 127 parts
           and the new sound 1; at counter 1 the new sound has all 128. */
        for (int c = 0; c < 2; c++)
            block[2 * i + c] = (int16_t)((x->from[c] * (n - 1) + block[2 * i + c] * (129 - n)) / 128);
    }
    x->prev_last[0] = block[2 * (frames - 1)];
    x->prev_last[1] = block[2 * (frames - 1) + 1];
}

void apu_render_audio(int16_t *block, int frames, int channels)
{
    emulation_lock();
    ApuState *apu = snes_machine_apu();
    apu_render_block(apu ? apu->dsp : NULL, block, frames, channels);
    emulation_unlock();
}
