/* Building the sound module: one allocation holding the module record, its
 * SPC700 and its S-DSP, linked and reset. */
#include <stdlib.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/dsp/dsp_shadow.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/spc/spc700.h"

typedef struct ApuBundle {
    ApuState apu;
    SpcState spc;
    DspState dsp;
} ApuBundle;

ApuState *apu_create(void)
{
    ApuBundle *b = calloc(1, sizeof *b);
    if (!b)
        return NULL;
    dsp_init(&b->dsp, b->apu.ram);
    apu_attach(&b->apu, &b->spc, &b->dsp);
    apu_reset(&b->apu);
    return &b->apu;
}

void apu_destroy(ApuState *apu)
{
    /* the module record is the first member of its bundle; a shadow
     * attached to its S-DSP goes with it */
    if (apu && apu->dsp)
        dsp_shadow_destroy(apu->dsp->shadow);
    free(apu);
}

uint8_t apu_cpu_port_read(ApuState *apu, uint8_t port)
{
    return apu ? apu->out_ports[port & 3] : 0;
}
