/* The shared CPU record and the recompiled bus's process-global state. */
#include "core/cpu/cpu_state.h"

/* Holds the CPU record and the hooks, counters and refresh marks of the recompiled bus, and
   converts the status register between its packed byte and separate flag bytes. */
CpuState g_cpu;
uint64_t g_cpu_io_accesses;
uint64_t g_cpu_apu_port_accesses;
uint8_t g_cpu_fastrom;
uint8_t g_cpu_last_hdmaen;
uint64_t g_cpu_refresh_mark;
uint64_t g_cpu_refresh_remainder;
uint8_t g_cpu_offrails_reported;
const uint8_t *g_rom_fallback;
CpuApuWriteFilter g_apu_write_filters[CPU_HOOK_MAX];
int g_apu_write_filter_count;
CpuApuReadHook g_apu_read_hooks[CPU_HOOK_MAX];
int g_apu_read_hook_count;
CpuWramWatchFn g_cpu_wram_watch;
CpuWriteLogFn g_cpu_write_log;

uint8_t cpu_pack_p(const CpuState *cpu)
{
    return (uint8_t)(((cpu->n & 1) << 7) | ((cpu->v & 1) << 6) | ((cpu->m & 1) << 5) | ((cpu->xf & 1) << 4) |
                     ((cpu->dec & 1) << 3) | ((cpu->i & 1) << 2) | ((cpu->z & 1) << 1) | (cpu->c & 1));
}

/* cpu_pack_p reads only the flag bytes, so cpu->p goes stale once a flag changes. $A1 sets n, m
   and c and clears the rest. */
void cpu_unpack_p(CpuState *cpu, uint8_t p)
{
    cpu->p = p;
    cpu->n = (p >> 7) & 1;
    cpu->v = (p >> 6) & 1;
    cpu->m = (p >> 5) & 1;
    cpu->xf = (p >> 4) & 1;
    cpu->dec = (p >> 3) & 1;
    cpu->i = (p >> 2) & 1;
    cpu->z = (p >> 1) & 1;
    cpu->c = p & 1;
}
