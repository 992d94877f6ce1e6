/* The SPC700's address space: sound RAM, the boot ROM overlay and the
 * registers $F0-$FF, plus the three timers. */
#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "core/diag/audio_log.h"

/* Routes the SPC700's loads and stores to sound RAM or the register at the address, and counts the
   timers. $F3 reaches the S-DSP register whose index was last stored in $F2, so $F2 has to be
   written first. A $F3 store made inside an instruction is parked in the module record until
   apu_apply_dsp_write delivers it. The clock code drives apu_timers_advance, whose match counts
   wait in the timers until $FD-$FF are read. */
const uint8_t apu_boot_rom[64] = {
    0xCD, 0xEF, 0xBD, 0xE8, 0x00, 0xC6, 0x1D, 0xD0, 0xFC, 0x8F, 0xAA, 0xF4, 0x8F, 0xBB, 0xF5, 0x78,
    0xCC, 0xF4, 0xD0, 0xFB, 0x2F, 0x19, 0xEB, 0xF4, 0xD0, 0xFC, 0x7E, 0xF4, 0xD0, 0x0B, 0xE4, 0xF5,
    0xCB, 0xF4, 0xD7, 0x00, 0xFC, 0xD0, 0xF3, 0xAB, 0x01, 0x10, 0xEF, 0x7E, 0xF4, 0x10, 0xEB, 0xBA,
    0xF6, 0xDA, 0x00, 0xBA, 0xF4, 0xC4, 0xF4, 0xDD, 0x5D, 0xD0, 0xDB, 0x1F, 0x00, 0x00, 0xC0, 0xFF,
};

static const uint8_t k_dividers[3] = {128, 128, 16};

uint8_t apu_read_io(ApuState *apu, uint16_t addr)
{
    if (addr >= 0xF0 && addr <= 0xFF) {
        switch (addr) {
        case 0xF2: return apu->dsp_addr;
        case 0xF3: return dsp_read_register(apu->dsp, apu->dsp_addr & 0x7F);
        case 0xF4: case 0xF5: case 0xF6: case 0xF7: {
            uint8_t v = apu->in_ports[addr - 0xF4];
            audio_log_spc_port_read(addr - 0xF4, v);
            return v;
        }
        case 0xF8: case 0xF9: return apu->general[addr - 0xF8];
        case 0xFD: case 0xFE: case 0xFF: {
            ApuTimer *t = &apu->timers[addr - 0xFD];
            uint8_t v = t->output;
            /* The read clears the count, so the next one reports only the matches since. */
            t->output = 0;
            return v;
        }
        default: return 0;
        }
    }
    if (addr >= 0xFFC0 && apu->boot_rom_enabled)
        return apu_boot_rom[addr - 0xFFC0];
    return apu->ram[addr];
}

void apu_apply_dsp_write(ApuState *apu)
{
    if (!apu->dsp_write_pending)
        return;
    apu->dsp_write_pending = 0;
    dsp_write_register(apu->dsp, apu->dsp_write_addr, apu->dsp_write_value);
}

/* While the clock carries out an instruction its S-DSP write waits for the
 * instruction's last clock; a write from outside an instruction lands at once. */
static void dsp_write_io(ApuState *apu, uint8_t addr, uint8_t value)
{
    /* The record has room for one write, so one still waiting goes out first and keeps its order. */
    apu_apply_dsp_write(apu);
    if (!apu->in_instruction) {
        dsp_write_register(apu->dsp, addr, value);
        return;
    }
    apu->dsp_write_pending = 1;
    apu->dsp_write_addr = addr;
    apu->dsp_write_value = value;
}

void apu_write_io(ApuState *apu, uint16_t addr, uint8_t value)
{
    switch (addr) {
    case 0xF1:
        for (int n = 0; n < 3; n++) {
            ApuTimer *t = &apu->timers[n];
            int on = (value >> n) & 1;
            /* Only a change from off to on clears the counts; storing 1 again leaves a running
               timer alone. */
            if (!t->enabled && on) {
                t->counter = 0;
                t->output = 0;
            }
            t->enabled = (uint8_t)on;
        }
        if (value & 0x10)
            apu->in_ports[0] = apu->in_ports[1] = 0;
        if (value & 0x20)
            apu->in_ports[2] = apu->in_ports[3] = 0;
        apu->boot_rom_enabled = (value >> 7) & 1;
        break;
    case 0xF2: apu->dsp_addr = value; break;
    case 0xF3:
        /* Index $85 changes no S-DSP register here, though a read masks it to register 5. */
        if (apu->dsp_addr < 0x80)
            dsp_write_io(apu, apu->dsp_addr, value);
        break;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7:
        apu->out_ports[addr - 0xF4] = value;
        audio_log_spc_port_write(addr - 0xF4, value);
        break;
    case 0xF8: case 0xF9: apu->general[addr - 0xF8] = value; break;
    case 0xFA: case 0xFB: case 0xFC: apu->timers[addr - 0xFA].target = value; break;
    default: break;
    }
    /* RAM beneath the registers and the boot ROM takes the byte too. */
    apu->ram[addr] = value;
}

/* Advances one timer by `clocks` with the result of stepping it clock by
 * clock: a tick whenever the countdown is 0 before the clock. */
static void timer_advance(ApuTimer *t, uint32_t divider, uint32_t clocks)
{
    uint32_t cd = t->countdown;
    uint32_t ticks = 0;
    if (clocks > cd) {
        /* With cd 3, divider 16 and 20 clocks, ticks fall on clocks 3 and 19, and the countdown
           ends at 15. */
        ticks = (clocks - cd - 1) / divider + 1;
        uint32_t last = cd + (ticks - 1) * divider; /* clock index of the last tick */
        cd = divider - 1 - (clocks - 1 - last);
    } else {
        cd -= clocks;
    }
    t->countdown = (uint8_t)cd;
    /* The divider runs on even while the timer is disabled; only the second stage stands still. */
    if (!ticks || !t->enabled)
        return;
    uint32_t period = t->target ? t->target : 256;
    /* A counter already past the target has to wrap through 256 before it matches. */
    uint32_t to_match = (uint8_t)(t->target - t->counter);
    if (to_match == 0)
        to_match = 256;
    if (ticks < to_match) {
        t->counter = (uint8_t)(t->counter + ticks);
        return;
    }
    uint32_t rest = ticks - to_match;
    /* Target 4, counter 3 and 6 ticks: one tick reaches the match, rest is 5, output rises by 2
       and the counter ends at 1. */
    t->output = (uint8_t)((t->output + 1 + rest / period) & 15);
    t->counter = (uint8_t)(rest % period);
}

void apu_timers_advance(ApuState *apu, uint32_t clocks)
{
    for (int n = 0; n < 3; n++)
        timer_advance(&apu->timers[n], k_dividers[n], clocks);
}
