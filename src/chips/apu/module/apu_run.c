/* Sound-module clock: instructions, the S-DSP's clocks and timers, run clock
 * by clock or in batches bounded by the next S-DSP clock with work, the
 * instruction and the due write. */
#include <string.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/spc/spc700.h"
#include "core/diag/audio_log.h"

/* Advances the module's clock and feeds it the main CPU's port writes at their due times.
   apu_queue_port_write turns guest time into a module clock and queues the write; apu_run_to works
   out a target clock and calls apu_run_cycles, which delivers due writes, starts instructions and
   steps the S-DSP and timers. They share the sync record, whose clock moves only forward between
   resets or loads. The SPC700 and S-DSP have to be attached before apu_reset, which resets them
   through these links. */
void apu_attach(ApuState *apu, SpcState *spc, DspState *dsp)
{
    apu->spc = spc;
    apu->dsp = dsp;
    if (spc)
        spc->apu = apu;
    if (dsp)
        dsp->ram = apu->ram;
}

void apu_reset(ApuState *apu)
{
    if (!apu)
        return;
    memset(apu->ram, 0, sizeof apu->ram);
    apu->boot_rom_enabled = 1;
    apu->dsp_addr = 0;
    apu->clock_phase = 0;
    memset(apu->in_ports, 0, sizeof apu->in_ports);
    memset(apu->general, 0, sizeof apu->general);
    memset(apu->out_ports, 0, sizeof apu->out_ports);
    memset(apu->timers, 0, sizeof apu->timers);
    apu->instr_left = 7;
    apu->dsp_write_pending = 0;
    apu->dsp_write_addr = apu->dsp_write_value = 0;
    apu->in_instruction = 0;
    apu->boot_watch = (uint8_t)apu_boot_diag_enabled();
    /* This empties the queue and invalidates the time bases, so apu_run_to does nothing until a
       port write or apu_start_guest_time sets them. */
    memset(&apu->sync, 0, sizeof apu->sync);
    if (apu->spc)
        spc_reset(apu->spc);
    if (apu->dsp)
        dsp_reset(apu->dsp);
}

/* The oldest queued write (null when the queue is empty). */
static const ApuPortWrite *queue_head(const ApuQueueSnapshot *q)
{
    /* Both indexes run freely and are masked only here and on storing, so equal means empty and
       their difference is the fill, even across 32-bit wrap. */
    return q->queue_read != q->queue_write ? &q->queue[q->queue_read & (APU_QUEUE_SIZE - 1)] : NULL;
}

static void drain_queue(ApuState *apu)
{
    const ApuPortWrite *e;
    while ((e = queue_head(&apu->sync)) && e->due <= apu->sync.clock) {
        apu->in_ports[e->port & 3] = e->value;
        audio_log_port_write(e->port & 3, e->value);
        apu->sync.queue_read++;
    }
}

static void start_instruction(ApuState *apu)
{
    if (apu->instr_left == 0) {
        apu_apply_dsp_write(apu);
        if (apu->spc) {
            if (apu->boot_watch && apu->spc->pc < 0xFFC0) {
                apu->boot_watch = 0;
                apu_boot_diag_report(apu, apu->spc->pc);
            }
            apu->in_instruction = 1;
            /* The whole instruction takes effect on its first clock; the returned clocks are then
               merely counted down. */
            apu->instr_left = (uint8_t)spc_step(apu->spc);
            apu->in_instruction = 0;
        }
    }
    /* At least one clock must remain, or the batch in apu_run_cycles would be empty and its loop
       would not end. */
    if (apu->instr_left == 0)
        apu->instr_left = 1;
}

void apu_run_cycles(ApuState *apu, uint64_t n)
{
    while (n > 0) {
        /* Due writes land before an instruction starts, so it already sees them in its port reads. */
        drain_queue(apu);
        start_instruction(apu);
        if (apu->instr_left == 1)
            apu_apply_dsp_write(apu); /* the instruction's last clock */
        dsp_clock(apu->dsp, apu->clock_phase);
        uint64_t chunk = n;
        uint64_t to_dsp = dsp_clocks_to_work(apu->clock_phase);
        if (to_dsp < chunk)
            chunk = to_dsp;
        if (apu->instr_left < chunk)
            chunk = apu->instr_left;
        /* Stops the batch one clock short: with 5 clocks left it runs at most 4, and the next pass
           lands the write before dsp_clock. With 1 left the write has already gone, so this cannot
           give 0. */
        if (apu->dsp_write_pending && apu->instr_left - 1u < chunk)
            chunk = apu->instr_left - 1u;
        const ApuPortWrite *e = queue_head(&apu->sync);
        if (e && e->due > apu->sync.clock && e->due - apu->sync.clock < chunk)
            chunk = e->due - apu->sync.clock;
        apu_timers_advance(apu, (uint32_t)chunk);
        apu->instr_left = (uint8_t)(apu->instr_left - chunk);
        n -= chunk;
        apu->clock_phase += (uint32_t)chunk;
        apu->sync.clock += chunk;
    }
}

void apu_run(ApuState *apu, uint64_t clocks)
{
    apu_run_cycles(apu, clocks);
}

void apu_cycle(ApuState *apu)
{
    apu_run_cycles(apu, 1);
}

uint32_t apu_queue_count(const ApuState *apu)
{
    return apu->sync.queue_write - apu->sync.queue_read;
}

bool apu_queue_port_write(ApuState *apu, uint8_t port, uint8_t value, uint64_t t)
{
    ApuQueueSnapshot *q = &apu->sync;
    if (q->queue_write - q->queue_read >= APU_QUEUE_SIZE)
        return false;
    /* The first write, or a guest time that went backwards, ties that guest time to the present
       clock. */
    if (!q->bases_valid || t < q->last_guest) {
        q->base_guest = t;
        q->base_clock = q->clock;
        q->bases_valid = 1;
    }
    uint64_t due = q->base_clock + (t - q->base_guest);
    /* With bases 1000 and 500, guest time 1300 is due at clock 800; if the clock already stands at
       900, the bases move to 1300 and 900 and the write is due at once. */
    if (t < q->base_guest || due < q->clock) {
        q->base_guest = t;
        q->base_clock = q->clock;
        due = q->clock;
    }
    /* Due times must not decrease, because drain_queue looks only at the head. */
    if (due < q->last_due)
        due = q->last_due;
    ApuPortWrite *e = &q->queue[q->queue_write & (APU_QUEUE_SIZE - 1)];
    e->due = due;
    e->port = port & 3;
    e->value = value;
    q->queue_write++;
    q->last_due = due;
    q->last_guest = t;
    audio_log_port_queue(port & 3, value);
    return true;
}

void apu_start_guest_time(ApuState *apu, uint64_t guest_time)
{
    ApuQueueSnapshot *q = &apu->sync;
    q->base_guest = q->last_guest = guest_time;
    q->base_clock = q->last_due = q->clock;
    q->bases_valid = 1;
}

/* Bypasses the queue: the value is visible at once, and a write still queued for the port replaces
   it later. */
void apu_set_port(ApuState *apu, uint8_t port, uint8_t value)
{
    apu->in_ports[port & 3] = value;
    audio_log_port_write(port & 3, value);
}

bool apu_run_to(ApuState *apu, uint64_t t, uint64_t allowance)
{
    const ApuQueueSnapshot *q = &apu->sync;
    if (!q->bases_valid || t < q->base_guest)
        return true;
    uint64_t target = q->base_clock + (t - q->base_guest);
    /* The target stretches to the last queued write, so that one is delivered too. */
    if (q->last_due > target)
        target = q->last_due;
    for (;;) {
        const ApuPortWrite *e = queue_head(q);
        /* Reaching the target is not enough: a write due now is delivered only inside
           apu_run_cycles, so one more clock is run for it. */
        if (q->clock >= target && !(e && e->due <= q->clock))
            return true;
        /* With 600 clocks to go and an allowance of 250, 250 are run and the call reports false; a
           later call carries on from there. */
        if (allowance == 0)
            return false;
        uint64_t run = q->clock < target ? target - q->clock : 0;
        if (run > allowance)
            run = allowance;
        if (run < 1)
            run = 1;
        apu_run_cycles(apu, run);
        allowance -= run;
    }
}
