/* Machine, CPU and controller-port entry points the runtime calls; declared
 * here until the machine unit lands. */
#ifndef ORVANE_CORE_RUNTIME_PENDING_MACHINE_H
#define ORVANE_CORE_RUNTIME_PENDING_MACHINE_H

#include <stdint.h>

#include "core/build/machine_build.h"
#include "core/cpu/cpu_state.h"
#include "core/joypad/joypad.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The machine record exists (built by the constructor). */
int snes_machine_exists(void);
/* CpuState master clock. */
uint64_t snes_cpu_master_clock(void);
/* Sets the machine's own master clock. */
void snes_machine_set_master_clock(uint64_t clock);
/* Hard reset of the machine (snes_reset_machine with 1). */
void snes_machine_hard_reset(void);
/* The machine's pad word of port 0 or 1. */
void snes_machine_set_pad_word(int port, uint16_t word);
/* 128 KB of work RAM, or null. */
uint8_t *snes_machine_wram(void);
/* Clears the two I/O access counters of the recompiled bus. */
void snes_io_counters_reset(void);
/* Picture processor reset. */
void ppu_reset_for_console(void);


#ifdef __cplusplus
}
#endif
#endif
