/* Bus callbacks of the bridge's interpreter records, the recent-read cache
 * and the sound-module flush. */
#include <stdio.h>
#include <stdlib.h>

#include "core/bridge/bridge.h"
#include "core/bridge/bridge_internal.h"
#include "core/cpu/cpu_bus_map.h"
#include "chips/apu/module/apu.h"
#include "core/lock/emulation_lock.h"
#include "platform/posix/env_switches.h"

/* Passes the interpreter's reads and writes on to the CPU's bus functions and counts them by kind
   on the way, so that other code can tell a waiting loop from one that does work. Sound-port
   accesses first flush the pending clocks, and writes to the ports are followed by a second sync,
   so the sound module meets each access at the CPU's own time. The word callbacks take only a
   narrow register range and return 0, with nothing touched, for the rest. Environment switches are
   looked up on first use and kept until they are reset. */
InterpBusCounters g_interp_bus;
InterpReadCacheEntry g_interp_read_cache[INTERP_READ_CACHE];

/* Sound-module clocks per master clock: 17,088 / 357,368. */
#define APU_CLOCKS_PER_MASTER 0.0478162566318193

static int g_noapu = -1;
/* -1 means not looked up yet; a stored threshold can't collide with it because negative settings
   are clamped to 0. */
static int64_t g_flush_threshold = -1;
static int g_port_diag = -1;
static int g_regwrite_diag = -1;
static uint16_t g_port_read_last = 0xFFFF;
static unsigned g_port_read_lines, g_port_write_lines, g_port_writew_lines;

static int port_diag(void)
{
    if (g_port_diag < 0)
        g_port_diag = plat_env_switch("ORVANE_APU_PORT_DIAG") != NULL;
    return g_port_diag;
}

static int regwrite_diag(void)
{
    if (g_regwrite_diag < 0)
        g_regwrite_diag = plat_env_switch("ORVANE_REGWRITE_DIAG") != NULL;
    return g_regwrite_diag;
}

static inline int system_bank(uint8_t bank)
{
    /* Bit 6 clear selects banks $00-$3F and $80-$BF, where the registers and the low work-RAM
       mirror appear. */
    return (bank & 0x40) == 0;
}

static inline int in_port_range(uint32_t a)
{
    uint16_t lo = (uint16_t)a;
    return system_bank((uint8_t)(a >> 16)) && lo >= 0x2140 && lo <= 0x217F;
}

/* The answer depends on the bank used, not on the byte behind it: $00:0010 counts as volatile
   through the low mirror, while the same work-RAM byte at $7E:0010 does so only on an S-DD1 board,
   where every bank outside the system banks is volatile. */
int interp_is_io_address(uint32_t a)
{
    uint8_t bank = (uint8_t)(a >> 16);
    uint16_t lo = (uint16_t)a;
    if (system_bank(bank))
        return lo < 0x2000 || (lo >= 0x2134 && lo <= 0x217F) || (lo >= 0x3000 && lo <= 0x32FF) || lo == 0x4016 ||
               lo == 0x4017 || lo == 0x4212;
    Cartridge *cart = g_snes ? g_snes->cart : NULL;
    return cart && cart->mapper == CART_SDD1;
}

static inline void count_access(uint32_t a)
{
    if (g_interp_bus.counting) {
        g_interp_bus.insn_bus_accesses++;
        g_interp_bus.insn_bus_clocks += cpu_access_cycles(a & 0xFFFFFF);
    }
}

/* Work RAM and mapped ROM count as memory. $2000-$7FFF in a system bank doesn't, whatever the
   cartridge places there, so $00:6000 gives 1 while $00:8000 depends on the ROM lookup. With no
   machine or cartridge, everything but work RAM is non-memory. */
int interp_is_non_memory(uint32_t a)
{
    uint8_t bank = (uint8_t)(a >> 16);
    uint16_t lo = (uint16_t)a;
    if (bank == 0x7E || bank == 0x7F)
        return 0;
    if (system_bank(bank)) {
        if (lo < 0x2000)
            return 0;
        if (lo < 0x8000)
            return 1;
    }
    Cartridge *cart = g_snes ? g_snes->cart : NULL;
    if (!g_snes || !cart)
        return 1;
    if (cart->mapper == CART_SDD1 && bank >= 0xC0)
        return 1;
    return cart_rom_address(cart, bank, lo) == NULL;
}

static inline uint32_t cache_index(uint32_t a)
{
    /* Folds the bank and high byte into the low bits, so $004212 gives $4250 before the modulo.
       Different addresses can share an entry. */
    return (a ^ (a >> 8) ^ (a >> 16)) % INTERP_READ_CACHE;
}

static void cache_check(uint32_t a, uint8_t v)
{
    InterpReadCacheEntry *e = &g_interp_read_cache[cache_index(a)];
    /* Only a repeat of the same address with the same value passes uncounted. A first read, or one
       whose entry another address has taken over, counts as changed too. */
    if (e->valid && e->addr == a && e->value == v)
        return;
    g_interp_bus.changed_volatile_reads++;
    e->addr = a;
    e->value = v;
    e->valid = 1;
}

/* A read of a page of plain memory: the same reports as the full path,
 * taken from the page table. */
static uint8_t read_page(CpuState *cpu, const CpuBusPage *p, unsigned cycles, uint32_t a)
{
    if (g_interp_bus.counting) {
        g_interp_bus.insn_bus_accesses++;
        g_interp_bus.insn_bus_clocks += cycles;
    }
    if (p->non_memory)
        g_interp_bus.non_memory_reads++;
    if (p->io) {
        g_interp_bus.volatile_reads++;
        if (!g_bridge.listed_flag)
            g_interp_bus.volatile_reads_unlisted++;
    }
    /* This path bypasses cpu_read8, so the cartridge's bus address and the open-bus value have to
       be set by hand. */
    g_cart->bus_address = a;
    uint8_t v = p->read == CPU_BUS_WRAM ? cpu->wram[p->wram + (a & CPU_BUS_PAGE_MASK)] : p->memory[a & CPU_BUS_PAGE_MASK];
    cpu->open_bus = v;
    if (p->io)
        cache_check(a, v);
    return v;
}

uint8_t interp_bus_read8(void *context, uint32_t a)
{
    CpuState *cpu = (CpuState *)context;
    a &= 0xFFFFFF;
    unsigned cycles;
    const CpuBusPage *page = cpu_bus_direct_read_page(a, &cycles);
    if (page)
        return read_page(cpu, page, cycles, a);
    count_access(a);
    if (interp_is_non_memory(a))
        g_interp_bus.non_memory_reads++;
    int vol = interp_is_io_address(a);
    if (vol) {
        g_interp_bus.volatile_reads++;
        if (!g_bridge.listed_flag)
            g_interp_bus.volatile_reads_unlisted++;
    }
    /* The module must run up to this moment before the port is read, or the CPU would see an
       answer from the time of the last flush. */
    if (in_port_range(a))
        interp_apu_flush(cpu);
    uint8_t v = cpu_read8(cpu, (uint8_t)(a >> 16), (uint16_t)a);
    if (vol)
        cache_check(a, v);
    return v;
}

uint8_t interp_bus_peek8(CpuState *cpu, uint32_t a)
{
    /* Only the non-memory count is put back. The read is otherwise a real one: volatile counts,
       the read cache, open bus and a port flush all take effect. */
    uint64_t saved = g_interp_bus.non_memory_reads;
    uint8_t v = interp_bus_read8(cpu, a);
    g_interp_bus.non_memory_reads = saved;
    return v;
}

static int word_handled(uint32_t lo, uint32_t hi)
{
    lo &= 0xFFFFFF;
    hi &= 0xFFFFFF;
    uint16_t lo16 = (uint16_t)lo;
    /* Both bytes must lie in $2000-$5FFF of one system bank, so $4210/$4211 qualifies, while a
       word at $5FFF or a pair that wraps is refused. */
    return hi == lo + 1 && lo16 >= 0x2000 && lo16 <= 0x5FFE && system_bank((uint8_t)(lo >> 16));
}

int interp_bus_read16(void *context, uint32_t lo, uint32_t hi, uint16_t *out)
{
    CpuState *cpu = (CpuState *)context;
    if (!word_handled(lo, hi))
        return 0;
    lo &= 0xFFFFFF;
    hi &= 0xFFFFFF;
    count_access(lo);
    count_access(hi);
    /* No test is needed, since every address word_handled lets through is non-memory. The word
       counts once here, though as two accesses above. */
    g_interp_bus.non_memory_reads++;
    int vol = interp_is_io_address(lo) || interp_is_io_address(hi);
    if (vol)
        g_interp_bus.volatile_reads++;
    if (in_port_range(lo))
        interp_apu_flush(cpu);
    uint16_t v = cpu_read16(cpu, (uint8_t)(lo >> 16), (uint16_t)lo);
    /* Logs a value only when it differs from the last one logged, and stops after 256 lines, so a
       polling loop can't flood the output. */
    if ((uint16_t)lo == 0x2140 && port_diag() && v != g_port_read_last && g_port_read_lines < 256) {
        g_port_read_lines++;
        g_port_read_last = v;
        fprintf(stderr, "[apu_port] read $2140=%04X pc-master=%llu pending=%llu\n", v,
                (unsigned long long)cpu->master_clock, (unsigned long long)g_interp_bus.pending_apu_clocks);
    }
    if (vol) {
        /* The low byte belongs to the lower address: $1234 is cached as $34 at lo and $12 at hi. */
        cache_check(lo, (uint8_t)v);
        cache_check(hi, (uint8_t)(v >> 8));
    }
    *out = v;
    return 1;
}

static void port_sync(void)
{
    /* Needed even after a flush, which returns early when no clocks are pending and in any case
       runs before the write. */
    if (g_snes && g_snes->apu) {
        emulation_lock();
        apu_sync_for_port_access();
        emulation_unlock();
    }
}

void interp_bus_write8(void *context, uint32_t a, uint8_t value)
{
    CpuState *cpu = (CpuState *)context;
    a &= 0xFFFFFF;
    const uint16_t lo16 = (uint16_t)a;
    const int reg = lo16 >= 0x2100 && lo16 <= 0x42FF && regwrite_diag();
    if (reg)
        fprintf(stderr, "[regwrite] -> $%04X = %02X\n", lo16, value);
    count_access(a);
    g_interp_bus.bus_writes++;
    if (!in_port_range(a)) {
        cpu_write8(cpu, (uint8_t)(a >> 16), lo16, value);
    } else {
        if (port_diag() && g_port_write_lines < 131072) {
            g_port_write_lines++;
            fprintf(stderr, "[apu_port] write $%04X=%02X master=%llu\n", lo16, value,
                    (unsigned long long)cpu->master_clock);
        }
        /* Order matters: the module first runs up to now with the old port value, then the value
           changes, then port_sync lets the module take note of it. */
        interp_apu_flush(cpu);
        cpu_write8(cpu, (uint8_t)(a >> 16), lo16, value);
        port_sync();
    }
    if (reg)
        fprintf(stderr, "[regwrite]    $%04X done\n", lo16);
}

int interp_bus_write16(void *context, uint32_t lo, uint32_t hi, uint16_t value, int rmw)
{
    CpuState *cpu = (CpuState *)context;
    /* Read-modify-write words are declined at any address, before anything is counted or written. */
    if (rmw || !word_handled(lo, hi))
        return 0;
    lo &= 0xFFFFFF;
    hi &= 0xFFFFFF;
    count_access(lo);
    count_access(hi);
    g_interp_bus.bus_writes++;
    if (!in_port_range(lo)) {
        cpu_write16(cpu, (uint8_t)(lo >> 16), (uint16_t)lo, value);
        return 1;
    }
    if (port_diag() && g_port_writew_lines < 131072) {
        g_port_writew_lines++;
        fprintf(stderr, "[apu_port] writew $%04X=%04X master=%llu\n", (unsigned)(uint16_t)lo, value,
                (unsigned long long)cpu->master_clock);
    }
    interp_apu_flush(cpu);
    cpu_write16(cpu, (uint8_t)(lo >> 16), (uint16_t)lo, value);
    port_sync();
    return 1;
}

uint64_t interp_apu_flush_threshold(void)
{
    /* Counted in master clocks: 1024 when unset or empty. Base 0 accepts 0x400 as well as 1024,
       and text that isn't a number gives 0, which makes every threshold test succeed. */
    if (g_flush_threshold < 0) {
        const char *v = plat_env_switch("ORVANE_LLE_APU_FLUSH_THRESH");
        if (!v || !v[0]) {
            g_flush_threshold = 1024;
        } else {
            long long n = strtoll(v, NULL, 0);
            g_flush_threshold = n < 0 ? 0 : n;
        }
    }
    return (uint64_t)g_flush_threshold;
}

void interp_apu_flush(CpuState *cpu)
{
    if (g_noapu < 0)
        g_noapu = plat_env_switch("ORVANE_INTERP_NOAPU") != NULL;
    if (g_noapu) {
        /* With the module switched off the clocks are dropped, so they can't pile up. */
        g_interp_bus.pending_apu_clocks = 0;
        return;
    }
    uint64_t pending = g_interp_bus.pending_apu_clocks;
    if (!pending)
        return;
    emulation_lock();
    Cartridge *cart = g_snes ? g_snes->cart : NULL;
    int sa1_board = cart && cart->mapper == CART_SA1 && cart->sa1;
    /* When the guest sync paces the module, only the pacing point moves and the pending clocks
       aren't credited. Otherwise they're converted and owed to the module: 1024 master clocks
       become about 48.96 sound clocks. */
    if (apu_guest_sync_active() && (sa1_board || (apu_continuous_clock() && apu_queue_bases_valid()))) {
        apu_set_pacing_point(cpu->master_clock);
    } else if (g_snes) {
        g_snes->apu_owed += (double)pending * APU_CLOCKS_PER_MASTER;
        apu_set_pacing_point(cpu->master_clock);
        snes_apu_catch_up(g_snes);
    }
    apu_sync_for_port_access();
    emulation_unlock();
    /* Cleared on both branches, so the same time is never handed over twice. */
    g_interp_bus.pending_apu_clocks = 0;
}

void interp_bus_reset_switches(void)
{
    /* The next use of each switch reads the environment again. The diagnostic line counts aren't
       reset, so their limits span resets. */
    g_noapu = -1;
    g_flush_threshold = -1;
    g_port_diag = -1;
    g_regwrite_diag = -1;
}
