/* Accessors of the one machine for units that do not see its record. */
#include "core/cpu/cpu_state.h"
#include "core/machine/machine_access.h"
#include "chips/ppu/ppu.h"
#include "core/machine/snes_machine.h"

int snes_machine_exists(void) { return g_snes != 0; }

struct ApuState *snes_machine_apu(void) { return g_snes ? g_snes->apu : 0; }

struct Msu1State *snes_machine_msu1(void) { return g_snes ? g_snes->msu1 : 0; }

void snes_machine_owe_apu(double clocks)
{
    /* Only adds to the debt; no sound processing runs here. */
    if (g_snes) g_snes->apu_owed += clocks;
}

void snes_machine_apu_catch_up(void)
{
    if (g_snes) snes_apu_catch_up(g_snes);
}

/* Reads the CPU record, so it works without a machine. It is no counterpart to
   snes_machine_set_master_clock, which writes the machine's separate clock. */
uint64_t snes_cpu_master_clock(void) { return g_cpu.master_clock; }

void snes_machine_set_master_clock(uint64_t clock)
{
    if (g_snes) g_snes->master_clock = clock;
}

void snes_machine_hard_reset(void)
{
    if (g_snes) snes_reset_machine(g_snes, 1);
}

void snes_machine_set_pad_word(int port, uint16_t word)
{
    if (!g_snes) return;
    /* These words reach the controller ports through the joypad latch, and only while no multitap
       is attached. Ports other than 0 and 1 are ignored. */
    if (port == 0) g_snes->pad1 = word & 0x0FFF;
    else if (port == 1) g_snes->pad2 = word & 0x0FFF;
}

uint8_t *snes_machine_wram(void) { return g_snes ? g_snes->wram : 0; }

void snes_io_counters_reset(void)
{
    g_cpu_io_accesses = 0;
    g_cpu_apu_port_accesses = 0;
}

void ppu_reset_for_console(void)
{
    /* The picture processor can be absent even when the machine exists, so both are checked. */
    if (g_snes && g_snes->ppu) ppu_reset(g_snes->ppu);
}
