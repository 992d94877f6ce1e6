/* Replaced when the machine unit lands: no machine exists yet, so every
 * operation does nothing and reports the absence. */
#include "core/runtime/pending_machine.h"

#include <stddef.h>

/* Defines the cartridge RAM and hook globals, which start as zero, and gives the machine calls
   bodies that do nothing. Hooks can be stored in the globals, but nothing here calls them. Several
   functions have the same names as those in machine_link.c, so one program can link only one of
   the two. */
uint8_t *g_sram;
uint32_t g_sram_size;
CpuApuWriteFilter g_apu_write_filters[CPU_HOOK_MAX];
int g_apu_write_filter_count;
CpuApuReadHook g_apu_read_hooks[CPU_HOOK_MAX];
int g_apu_read_hook_count;
CpuWramWatchFn g_cpu_wram_watch;
SnesWramWatchFn g_snes_wram_watch;
SnesDmaCostFn g_snes_dma_cost_hook;
DmaVramHook g_dma_vram_hook;

/* This 0 makes guards in runtime.c return early; snes_audio_write_index then gives 0 without
   taking the lock. */
int snes_machine_exists(void) { return 0; }
uint64_t snes_cpu_master_clock(void) { return 0; }
void snes_machine_set_master_clock(uint64_t clock) { (void)clock; }
void snes_machine_hard_reset(void) {}
void snes_machine_set_pad_word(int port, uint16_t word) { (void)port; (void)word; }
uint8_t *snes_machine_wram(void) { return NULL; }
void snes_io_counters_reset(void) {}
void snes_set_refresh_state(uint64_t remainder, uint64_t mark) { (void)remainder; (void)mark; }
void ppu_reset_for_console(void) {}
void joypad_set_pad(int seat, uint16_t word) { (void)seat; (void)word; }
void joypad_set_multitap(int port, int flag) { (void)port; (void)flag; }
int joypad_seat_count(void) { return 2; }
SnesMachine *snes_machine_build(const uint8_t *rom, uint32_t size) { (void)rom; (void)size; return NULL; }
