/* The CPU context shared by recompiled code and the interpreter bridge, and
 * the bus that recompiled code reads and writes through. */
#ifndef ORVANE_CORE_CPU_CPU_STATE_H
#define ORVANE_CORE_CPU_CPU_STATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CpuState {
    uint16_t a, x, y, s, d;
    uint8_t db, pb;
    uint8_t entry_kind;
    uint8_t p;
    uint8_t m, xf, e;
    uint8_t n, v, z, c, i, dec;
    uint8_t open_bus;
    uint8_t *wram;
    uint64_t cpu_cycles;
    uint64_t master_clock;
    uint64_t aux_clock;
} CpuState;

extern CpuState g_cpu;

/* P from the flag bytes, and the flag bytes from P. */
uint8_t cpu_pack_p(const CpuState *cpu);
void cpu_unpack_p(CpuState *cpu, uint8_t p);

#define CPU_HOOK_MAX 8

typedef int (*CpuApuWriteFilter)(uint16_t addr, uint8_t value);
typedef int (*CpuApuReadHook)(uint16_t addr, uint8_t *value);
/* offset, current interpreted address, and for words the offset + 1 (else 0) */
typedef void (*CpuWramWatchFn)(uint32_t offset, uint32_t interp_pc, uint32_t next);
/* bank, address, value, width: the host's write log */
typedef void (*CpuWriteLogFn)(uint8_t bank, uint16_t addr, uint32_t value, int width);

/* Process-global state of the recompiled bus. */
extern uint64_t g_cpu_io_accesses;
extern uint64_t g_cpu_apu_port_accesses;
extern uint8_t g_cpu_fastrom;
extern uint8_t g_cpu_last_hdmaen;
extern uint64_t g_cpu_refresh_mark;
extern uint64_t g_cpu_refresh_remainder;
extern uint8_t g_cpu_offrails_reported;
extern const uint8_t *g_rom_fallback;
extern CpuApuWriteFilter g_apu_write_filters[CPU_HOOK_MAX];
extern int g_apu_write_filter_count;
extern CpuApuReadHook g_apu_read_hooks[CPU_HOOK_MAX];
extern int g_apu_read_hook_count;
extern CpuWramWatchFn g_cpu_wram_watch;
extern CpuWriteLogFn g_cpu_write_log;

uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t addr);
uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t addr);
void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value);
void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value);
uint32_t cpu_access_cycles(uint32_t addr24);
/* The same with FastROM given (g_cpu_fastrom for the live bus). */
uint32_t cpu_access_cycles_with(uint32_t addr24, int fastrom);
int32_t cart_sram_offset(uint8_t bank, uint16_t addr);
int32_t cpu_wram_offset(uint8_t bank, uint16_t addr);

uint8_t snes_io_read(uint16_t addr, uint8_t open_bus);
uint16_t snes_io_read16(uint16_t addr);
void snes_io_write(uint16_t addr, uint8_t value);
void snes_io_write16(uint16_t addr, uint16_t value);
void snes_apu_port_write(uint16_t addr, uint8_t value);
/* APU-port read hooks applied to a value read at addr. */
uint8_t snes_apu_port_read_hooks(uint16_t addr, uint8_t value);

const uint8_t *snes_rom_pointer(uint32_t addr24);
int cart_is_fastrom_mirror(uint32_t addr24);
int cart_is_hirom_mirror(uint32_t addr24);

void snes_account_refresh(void);
void snes_refresh_mark(void);
void snes_get_refresh_state(uint64_t *remainder, uint64_t *mark);
void snes_set_refresh_state(uint64_t remainder, uint64_t mark);

uint8_t snes_cpu_io_read(uint16_t addr);
void snes_cpu_io_write(uint16_t addr, uint8_t value);

#ifdef __cplusplus
}
#endif
#endif
