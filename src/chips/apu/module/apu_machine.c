/* The machine's sound module as the runtime, the interpreter bridge and the
 * diagnostics reach it. */
#include <stddef.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "core/machine/machine_access.h"

/* Looks up the machine's module on each call and answers 0, false or null when there is none. The
   sound RAM and register pointers lead into the live module, so their contents change as it runs. */
bool apu_exists(void)
{
    return snes_machine_apu() != NULL;
}

uint64_t apu_produced_clocks(void)
{
    ApuState *apu = snes_machine_apu();
    return apu ? apu->sync.clock : 0;
}

bool apu_queue_bases_valid(void)
{
    ApuState *apu = snes_machine_apu();
    return apu && apu->sync.bases_valid;
}

const uint8_t *apu_sound_ram(void)
{
    ApuState *apu = snes_machine_apu();
    return apu ? apu->ram : NULL;
}

const uint8_t *dsp_register_file(void)
{
    ApuState *apu = snes_machine_apu();
    return apu && apu->dsp ? apu->dsp->regs : NULL;
}

/* Without a module the request is dropped, not kept for a later one. */
void dsp_set_output_disabled(uint8_t flag)
{
    ApuState *apu = snes_machine_apu();
    if (apu && apu->dsp)
        apu->dsp->output_disabled = flag ? 1 : 0;
}
