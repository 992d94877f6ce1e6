/* The runtime's view of the machine record. */
#include "core/runtime/machine_link.h"

#include <stddef.h>

#include "core/machine/snes_machine.h"
#include "core/machine/pending_ppu.h"

/* Wraps g_snes and g_cpu so that the runtime can call functions instead of reaching into either
   record. Functions that need g_snes test it first, so before a machine exists they do nothing or
   return NULL. The CPU clock and the I/O counters work without one. */
int snes_machine_exists(void) { return g_snes != NULL; }
uint64_t snes_cpu_master_clock(void) { return g_cpu.master_clock; }

void snes_machine_set_master_clock(uint64_t clock)
{
    if (g_snes)
        g_snes->master_clock = clock;
}

void snes_machine_hard_reset(void)
{
    if (g_snes)
        snes_reset_machine(g_snes, 1);
}

void snes_machine_set_pad_word(int port, uint16_t word)
{
    if (!g_snes)
        return;
    /* A port other than 0 or 1 is dropped. */
    if (port == 0)
        g_snes->pad1 = word;
    else if (port == 1)
        g_snes->pad2 = word;
}

uint8_t *snes_machine_wram(void) { return g_snes ? g_snes->wram : NULL; }

void snes_io_counters_reset(void)
{
    g_cpu_io_accesses = 0;
    g_cpu_apu_port_accesses = 0;
}

void ppu_reset_for_console(void)
{
    if (g_snes && g_snes->ppu)
        ppu_reset(g_snes->ppu);
}
