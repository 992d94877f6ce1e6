/* Small accessors for units that reach the one machine without its record
 * layout (runtime, sound module). Each is safe without a machine. */
#ifndef ORVANE_CORE_MACHINE_MACHINE_ACCESS_H
#define ORVANE_CORE_MACHINE_MACHINE_ACCESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ApuState;
struct Msu1State;

int snes_machine_exists(void);
/* g_snes->apu, or null. */
struct ApuState *snes_machine_apu(void);
/* g_snes->msu1, or null. */
struct Msu1State *snes_machine_msu1(void);
/* g_snes->apu_owed += clocks. */
void snes_machine_owe_apu(double clocks);
/* snes_apu_catch_up on the machine. */
void snes_machine_apu_catch_up(void);
/* The CpuState master clock. */
uint64_t snes_cpu_master_clock(void);
/* Sets the machine's own master clock. */
void snes_machine_set_master_clock(uint64_t clock);
/* snes_reset_machine(g_snes, 1). */
void snes_machine_hard_reset(void);
/* The machine's pad word of port 0 or 1 (12 bits). */
void snes_machine_set_pad_word(int port, uint16_t word);
/* 128 KB of work RAM, or null. */
uint8_t *snes_machine_wram(void);
/* Clears the two I/O access counters of the recompiled bus. */
void snes_io_counters_reset(void);
/* Picture processor reset for the console reset. */
void ppu_reset_for_console(void);

#ifdef __cplusplus
}
#endif
#endif
