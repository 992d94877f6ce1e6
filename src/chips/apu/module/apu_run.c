/* Sound-module clock: instructions, S-DSP samples and timers, run clock by
 * clock or in batches bounded by the next sample, instruction and due write. */
#include <string.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/spc/spc700.h"
#include "core/diag/audio_log.h"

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
    memset(apu->queue, 0, sizeof apu->queue);
    apu->queue_read = apu->queue_write = 0;
    apu->clock = 0;
    apu->base_guest = apu->base_clock = apu->last_guest = apu->last_due = 0;
    apu->bases_valid = 0;
    if (apu->spc)
        spc_reset(apu->spc);
    if (apu->dsp)
        dsp_reset(apu->dsp);
}

static void drain_queue(ApuState *apu)
{
    while (apu->queue_read != apu->queue_write) {
        const ApuPortWrite *e = &apu->queue[apu->queue_read & (APU_QUEUE_SIZE - 1)];
        if (e->due > apu->clock)
            break;
        apu->in_ports[e->port & 3] = e->value;
        audio_log_port_write(e->port & 3, e->value);
        apu->queue_read++;
    }
}

static void start_instruction(ApuState *apu)
{
    if (apu->instr_left == 0 && apu->spc)
        apu->instr_left = (uint8_t)spc_step(apu->spc);
    if (apu->instr_left == 0)
        apu->instr_left = 1;
}

void apu_cycle(ApuState *apu)
{
    drain_queue(apu);
    start_instruction(apu);
    apu->instr_left--;
    if ((apu->clock_phase & 31) == 0)
        dsp_cycle(apu->dsp);
    apu_timers_advance(apu, 1);
    apu->clock++;
    apu->clock_phase++;
}

void apu_run_cycles(ApuState *apu, uint64_t n)
{
    while (n > 0) {
        drain_queue(apu);
        start_instruction(apu);
        if ((apu->clock_phase & 31) == 0)
            dsp_cycle(apu->dsp);
        uint64_t chunk = n;
        uint64_t to_sample = 32 - (apu->clock_phase & 31);
        if (to_sample < chunk)
            chunk = to_sample;
        if (apu->instr_left < chunk)
            chunk = apu->instr_left;
        if (apu->queue_read != apu->queue_write) {
            uint64_t due = apu->queue[apu->queue_read & (APU_QUEUE_SIZE - 1)].due;
            if (due > apu->clock && due - apu->clock < chunk)
                chunk = due - apu->clock;
        }
        apu_timers_advance(apu, (uint32_t)chunk);
        apu->instr_left = (uint8_t)(apu->instr_left - chunk);
        n -= chunk;
        apu->clock_phase += (uint32_t)chunk;
        apu->clock += chunk;
    }
}

void apu_run(ApuState *apu, uint64_t clocks)
{
    apu_run_cycles(apu, clocks);
}

uint32_t apu_queue_count(const ApuState *apu)
{
    return apu->queue_write - apu->queue_read;
}

bool apu_queue_port_write(ApuState *apu, uint8_t port, uint8_t value, uint64_t t)
{
    if (apu->queue_write - apu->queue_read >= APU_QUEUE_SIZE)
        return false;
    if (!apu->bases_valid || t < apu->last_guest) {
        apu->base_guest = t;
        apu->base_clock = apu->clock;
        apu->bases_valid = 1;
    }
    uint64_t due = apu->base_clock + (t - apu->base_guest);
    if (t < apu->base_guest || due < apu->clock) {
        apu->base_guest = t;
        apu->base_clock = apu->clock;
        due = apu->clock;
    }
    if (due < apu->last_due)
        due = apu->last_due;
    ApuPortWrite *e = &apu->queue[apu->queue_write & (APU_QUEUE_SIZE - 1)];
    e->due = due;
    e->port = port & 3;
    e->value = value;
    apu->queue_write++;
    apu->last_due = due;
    apu->last_guest = t;
    audio_log_port_queue(port & 3, value);
    return true;
}

void apu_set_port(ApuState *apu, uint8_t port, uint8_t value)
{
    apu->in_ports[port & 3] = value;
    audio_log_port_write(port & 3, value);
}

bool apu_run_to(ApuState *apu, uint64_t t, uint64_t allowance)
{
    if (!apu->bases_valid || t < apu->base_guest)
        return true;
    uint64_t target = apu->base_clock + (t - apu->base_guest);
    if (apu->last_due > target)
        target = apu->last_due;
    for (;;) {
        bool due = apu->queue_read != apu->queue_write &&
                   apu->queue[apu->queue_read & (APU_QUEUE_SIZE - 1)].due <= apu->clock;
        if (apu->clock >= target && !due)
            return true;
        if (allowance == 0)
            return false;
        uint64_t run = apu->clock < target ? target - apu->clock : 0;
        if (run > allowance)
            run = allowance;
        if (run < 1)
            run = 1;
        apu_run_cycles(apu, run);
        allowance -= run < allowance ? run : allowance;
    }
}
