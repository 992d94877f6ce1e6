/* Page table of the CPU bus: one entry per 4 KB of each bank, built from the
 * inserted cartridge when it is first needed and rebuilt whenever the
 * cartridge, its ROM or its battery RAM change. A page whose every address
 * decodes to plain memory (work RAM, ROM, battery RAM) the same way points
 * at that memory; every other page (I/O, coprocessor windows and routes,
 * banked ROM, open bus) is reached through the full decode as before. */
#ifndef ORVANE_CORE_CPU_CPU_BUS_MAP_H
#define ORVANE_CORE_CPU_CPU_BUS_MAP_H

#include <stdint.h>

#include "core/cart/cartridge.h"
#include "core/machine/snes_machine.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CPU_BUS_PAGE_SHIFT 12u
#define CPU_BUS_PAGE_MASK 0xFFFu
#define CPU_BUS_PAGES 4096u

/* How a page is read or written. */
enum {
    CPU_BUS_DECODE = 0, /* the full decode */
    CPU_BUS_WRAM = 1,   /* work RAM of the accessing context, from `wram` */
    CPU_BUS_MEMORY = 2, /* bytes at `memory` */
    CPU_BUS_IGNORE = 3  /* writes go nowhere (ROM) */
};

typedef struct CpuBusPage {
    uint8_t *memory;
    int32_t wram;
    uint8_t read;
    uint8_t write;
    /* access cycles with FastROM off and on */
    uint8_t cycles[2];
    /* what the interpreter's bus reports for every address of the page */
    uint8_t non_memory;
    uint8_t io;
} CpuBusPage;

/* What the table was built from. */
typedef struct CpuBusMapKey {
    const SnesMachine *machine;
    const Cartridge *cart;
    const uint8_t *rom;
    const uint8_t *cart_sram;
    const uint8_t *sram;
    uint32_t rom_size;
    uint32_t cart_sram_size;
    uint32_t sram_size;
    CartMapper mapper;
} CpuBusMapKey;

typedef struct CpuBusMap {
    CpuBusMapKey key;
    uint8_t built;
    CpuBusPage pages[CPU_BUS_PAGES];
} CpuBusMap;

extern CpuBusMap g_cpu_bus_map;

/* Builds the table for the current machine and cartridge; 0 when there is
 * none (every access then takes the full decode). */
int cpu_bus_map_build(void);

/* The table when it matches the inserted cartridge, rebuilt when it does
 * not; NULL without a machine. */
static inline const CpuBusMap *cpu_bus_map(void)
{
    const CpuBusMapKey *k = &g_cpu_bus_map.key;
    const Cartridge *c = g_cart;
    if (g_cpu_bus_map.built && k->machine == g_snes && k->cart == c && g_snes->cart == c && k->sram == g_sram &&
        k->sram_size == g_sram_size && c && k->rom == c->rom && k->rom_size == c->rom_size &&
        k->cart_sram == c->sram && k->cart_sram_size == c->sram_size && k->mapper == c->mapper)
        return &g_cpu_bus_map;
    return cpu_bus_map_build() ? &g_cpu_bus_map : 0;
}

/* The page of addr24 when it is read straight from memory, with the access
 * cycles under the live FastROM setting in *cycles; NULL when the full
 * decode must read it. */
const CpuBusPage *cpu_bus_direct_read_page(uint32_t addr24, unsigned *cycles);

#ifdef __cplusplus
}
#endif
#endif
