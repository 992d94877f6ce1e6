/* Machine, CPU and controller-port entry points the runtime calls; declared
 * here until the machine unit lands. */
#ifndef ORVANE_CORE_RUNTIME_PENDING_MACHINE_H
#define ORVANE_CORE_RUNTIME_PENDING_MACHINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 24-byte CPU register block kept for reset and states. */
typedef struct SnesCpuBlock {
    uint16_t a, x, y, s, pc, d;
    uint8_t pb, db;
    uint8_t carry, zero, overflow, negative;
    uint8_t irq_disable, decimal, index_width, acc_width, emulation;
    uint8_t pad;
} SnesCpuBlock;

typedef struct SnesMachine SnesMachine;

/* Battery RAM of the inserted cartridge (set by the constructor). */
extern uint8_t *g_sram;
extern uint32_t g_sram_size;

/* Hooks of the buses that generated code fills. */
#define CPU_HOOK_MAX 8
typedef int (*CpuApuWriteFilter)(uint16_t addr, uint8_t value);
typedef int (*CpuApuReadHook)(uint16_t addr, uint8_t *value);
typedef void (*CpuWramWatchFn)(uint32_t offset, uint32_t interp_pc, uint32_t next);
typedef void (*SnesWramWatchFn)(uint32_t offset, uint8_t value, const char *tag);
typedef void (*SnesDmaCostFn)(SnesMachine *m, uint64_t cost);
typedef void (*DmaVramHook)(uint8_t a_bank, uint16_t a_addr, uint16_t vram_addr, uint16_t size);
extern CpuApuWriteFilter g_apu_write_filters[CPU_HOOK_MAX];
extern int g_apu_write_filter_count;
extern CpuApuReadHook g_apu_read_hooks[CPU_HOOK_MAX];
extern int g_apu_read_hook_count;
extern CpuWramWatchFn g_cpu_wram_watch;
extern SnesWramWatchFn g_snes_wram_watch;
extern SnesDmaCostFn g_snes_dma_cost_hook;
extern DmaVramHook g_dma_vram_hook;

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
void snes_set_refresh_state(uint64_t remainder, uint64_t mark);
/* Picture processor reset. */
void ppu_reset_for_console(void);

void joypad_set_pad(int seat, uint16_t word);
void joypad_set_multitap(int port, int flag);
int joypad_seat_count(void);

/* The reference machine constructor. */
SnesMachine *snes_machine_build(const uint8_t *rom, uint32_t size);

#ifdef __cplusplus
}
#endif
#endif
