/* Replaced when the machine core lands: no machine, no hooks. */
#include <stddef.h>

#include "chips/apu/pending_machine.h"

struct ApuState *snes_machine_apu(void) { return NULL; }
void snes_machine_owe_apu(double clocks) { (void)clocks; }
void snes_machine_apu_catch_up(void) {}
uint64_t snes_cpu_master_clock(void) { return 0; }
uint64_t g_cpu_apu_port_accesses;
CpuApuReadHook g_apu_read_hooks[CPU_HOOK_MAX];
int g_apu_read_hook_count;
