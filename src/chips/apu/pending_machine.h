/* Machine and recompiled-bus values the sound module reads (owned by the
 * machine core). */
#ifndef ORVANE_CHIPS_APU_PENDING_MACHINE_H
#define ORVANE_CHIPS_APU_PENDING_MACHINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ApuState;

/* g_snes->apu, or null without a machine. */
struct ApuState *snes_machine_apu(void);
/* g_snes->apu_owed += clocks. */
void snes_machine_owe_apu(double clocks);
/* snes_apu_catch_up(g_snes) when a machine exists. */
void snes_machine_apu_catch_up(void);
/* g_cpu.master_clock. */
uint64_t snes_cpu_master_clock(void);

/* APU-port access counter of the recompiled bus (256 per access). */
extern uint64_t g_cpu_apu_port_accesses;

#define CPU_HOOK_MAX 8
typedef int (*CpuApuReadHook)(uint16_t addr, uint8_t *value);
extern CpuApuReadHook g_apu_read_hooks[CPU_HOOK_MAX];
extern int g_apu_read_hook_count;

#ifdef __cplusplus
}
#endif
#endif
