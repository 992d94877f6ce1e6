/* Sound-module save-state block and the queue snapshot of run-ahead. */
#include <string.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/spc/spc700.h"

/* Carries the sound module's state to and from a save stream, and copies its sync block for
   run-ahead. One walk over the fields serves both directions, so the order, the widths and the
   padding are the block's format. After a read, fields with a narrow legal range are forced back
   into it before the attached DSP and processor handle their own parts. The queue snapshot is a
   plain copy of the sync member, and its load repairs ports, indices and the bases flag. */
void apu_serialize(ApuState *apu, StateStream *s)
{
    state_bytes(s, apu->ram, sizeof apu->ram);
    state_u8(s, &apu->boot_rom_enabled);
    state_u8(s, &apu->dsp_addr);
    state_pad(s, 2);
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
    /* the S-DSP write of the instruction in progress; 0 in older states */
    state_u8(s, &apu->dsp_write_pending);
    state_u8(s, &apu->dsp_write_addr);
    state_u8(s, &apu->dsp_write_value);
    state_pad(s, 3);
    if (state_stream_is_reading(s)) {
        apu->dsp_write_pending &= 1;
        apu->dsp_write_addr &= 0x7F;
        apu->boot_rom_enabled &= 1;
        for (int n = 0; n < 3; n++) {
            apu->timers[n].output &= 15;
            apu->timers[n].enabled &= 1;
        }
        /* Twelve is the largest entry in the processor's base-clock table. */
        if (apu->instr_left > 12)
            apu->instr_left = 12;
    }
    /* An absent DSP or processor adds nothing to the stream, so a save and its load need the same
       parts attached. */
    if (apu->dsp)
        dsp_serialize(apu->dsp, s);
    if (apu->spc)
        spc_serialize(apu->spc, s);
}

void apu_queue_save(const ApuState *apu, ApuQueueSnapshot *snap)
{
    if (!apu || !snap)
        return;
    memcpy(snap, &apu->sync, sizeof *snap);
}

void apu_queue_load(ApuState *apu, const ApuQueueSnapshot *snap)
{
    if (!apu || !snap)
        return;
    ApuQueueSnapshot *q = &apu->sync;
    memcpy(q, snap, sizeof *q);
    for (uint32_t k = 0; k < APU_QUEUE_SIZE; k++)
        q->queue[k].port &= 3;
    /* Write minus read is the number of queued entries. A count beyond the queue's size cannot be
       real, so the queue is emptied. */
    if (q->queue_write - q->queue_read > APU_QUEUE_SIZE)
        q->queue_read = q->queue_write;
    q->bases_valid &= 1;
}
