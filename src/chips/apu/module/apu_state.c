/* Sound-module save-state block and the queue snapshot of run-ahead. */
#include <string.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/spc/spc700.h"

static void pad(StateStream *s, int n)
{
    uint8_t zero[8] = {0};
    state_bytes(s, zero, (uint64_t)n);
}

void apu_serialize(ApuState *apu, StateStream *s)
{
    state_bytes(s, apu->ram, sizeof apu->ram);
    state_u8(s, &apu->boot_rom_enabled);
    state_u8(s, &apu->dsp_addr);
    pad(s, 2);
    state_u32(s, &apu->clock_phase);
    state_bytes(s, apu->in_ports, 4);
    state_bytes(s, apu->general, 2);
    state_bytes(s, apu->out_ports, 4);
    for (int n = 0; n < 3; n++) {
        ApuTimer *t = &apu->timers[n];
        state_u8(s, &t->countdown);
        state_u8(s, &t->counter);
        state_u8(s, &t->target);
        state_u8(s, &t->output);
        state_u8(s, &t->enabled);
    }
    state_u8(s, &apu->instr_left);
    pad(s, 6);
    if (state_stream_is_reading(s)) {
        apu->boot_rom_enabled &= 1;
        for (int n = 0; n < 3; n++) {
            apu->timers[n].output &= 15;
            apu->timers[n].enabled &= 1;
        }
        if (apu->instr_left > 12)
            apu->instr_left = 12;
    }
    if (apu->dsp)
        dsp_serialize(apu->dsp, s);
    if (apu->spc)
        spc_serialize(apu->spc, s);
}

void apu_queue_save(const ApuState *apu, ApuQueueSnapshot *snap)
{
    if (!apu || !snap)
        return;
    memcpy(snap->queue, apu->queue, sizeof snap->queue);
    snap->queue_read = apu->queue_read;
    snap->queue_write = apu->queue_write;
    snap->clock = apu->clock;
    snap->base_guest = apu->base_guest;
    snap->base_clock = apu->base_clock;
    snap->last_guest = apu->last_guest;
    snap->last_due = apu->last_due;
    snap->bases_valid = apu->bases_valid;
}

void apu_queue_load(ApuState *apu, const ApuQueueSnapshot *snap)
{
    if (!apu || !snap)
        return;
    memcpy(apu->queue, snap->queue, sizeof apu->queue);
    for (uint32_t k = 0; k < APU_QUEUE_SIZE; k++)
        apu->queue[k].port &= 3;
    apu->queue_read = snap->queue_read;
    apu->queue_write = snap->queue_write;
    if (apu->queue_write - apu->queue_read > APU_QUEUE_SIZE)
        apu->queue_read = apu->queue_write;
    apu->clock = snap->clock;
    apu->base_guest = snap->base_guest;
    apu->base_clock = snap->base_clock;
    apu->last_guest = snap->last_guest;
    apu->last_due = snap->last_due;
    apu->bases_valid = snap->bases_valid & 1;
}
