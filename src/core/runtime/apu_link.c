/* The S-DSP output ring of the machine's sound module, for the runtime. */
#include "core/runtime/apu_link.h"

#include <stddef.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "core/machine/snes_machine.h"

/* Looked up on each call instead of cached, so a changed g_snes is picked up. Null at any step
   comes out as null, which each caller tests. */
static DspState *machine_dsp(void)
{
    return (g_snes && g_snes->apu) ? g_snes->apu->dsp : NULL;
}

const int16_t *dsp_output_ring(void)
{
    DspState *dsp = machine_dsp();
    return dsp ? (const int16_t *)dsp->ring : NULL;
}

int64_t dsp_output_write_index(void)
{
    DspState *dsp = machine_dsp();
    return dsp ? (int64_t)dsp_ring_write_index(dsp) : 0;
}

void dsp_output_rewind_write_index(int64_t index)
{
    DspState *dsp = machine_dsp();
    /* The sign is tested before the cast, which would turn -1 into 4,294,967,295. */
    if (dsp && index >= 0)
        dsp_ring_set_write_index(dsp, (uint32_t)index);
}
