/* Building the CPU bus's page table. A page gets a direct entry only when
 * the full decode gives the same answer at both of its ends and the memory
 * behind it runs on without a wrap in between; every boundary of the decode
 * outside the coprocessor registers lies on a 4 KB line, so the ends stand
 * for the whole page. */
#include <string.h>

#include "core/bridge/bridge.h"
#include "core/cpu/cpu_bus_map.h"
#include "core/cpu/cpu_route.h"
#include "core/cpu/cpu_state.h"

CpuBusMap g_cpu_bus_map;

/* Boards whose ROM and battery RAM sit at fixed places: the others decode
 * through their coprocessor (SuperFX, SA-1) or bank registers (S-DD1). */
static int fixed_board(CartMapper mapper)
{
    return mapper == CART_LOROM || mapper == CART_HIROM || mapper == CART_CX4 || mapper == CART_DSP1_LOROM ||
           mapper == CART_DSP1_HIROM;
}

static int power_of_two_pages(uint32_t size)
{
    return size >= 0x1000u && (size & (size - 1)) == 0;
}

/* Direct memory of a ROUTE_OTHER page: battery RAM or ROM. */
static void memory_page(CpuBusPage *p, uint8_t bank, uint16_t first, uint16_t last)
{
    int32_t off = cart_sram_offset(bank, first), off_last = cart_sram_offset(bank, last);
    if (off >= 0 || off_last >= 0) {
        if (off >= 0 && off_last == off + (int32_t)CPU_BUS_PAGE_MASK && power_of_two_pages(g_sram_size)) {
            p->memory = g_sram + off;
            p->read = CPU_BUS_MEMORY;
            p->write = CPU_BUS_MEMORY;
        }
        return;
    }
    /* LoROM's window without battery RAM reads open bus */
    if (g_cart->mapper == CART_LOROM && cpu_route_system_bank(bank) && cpu_route_in_window(first)) return;
    const uint8_t *rom = cart_rom_address(g_cart, bank, first);
    const uint8_t *rom_last = cart_rom_address(g_cart, bank, last);
    if (!rom || rom_last != rom + CPU_BUS_PAGE_MASK || g_cart->rom_size % 0x1000u) return;
    p->memory = (uint8_t *)rom;
    p->read = CPU_BUS_MEMORY;
    p->write = CPU_BUS_IGNORE;
}

static void wram_page(CpuBusPage *p, uint8_t bank, uint16_t first, uint16_t last)
{
    int32_t off = cpu_wram_offset(bank, first);
    if (off < 0 || cpu_wram_offset(bank, last) != off + (int32_t)CPU_BUS_PAGE_MASK) return;
    p->wram = off;
    p->read = CPU_BUS_WRAM;
    p->write = CPU_BUS_WRAM;
}

/* What the interpreter's bus reports must not change inside the page. */
static int uniform_reports(CpuBusPage *p, uint32_t first, uint32_t last)
{
    for (int fast = 0; fast < 2; fast++) {
        uint32_t c = cpu_access_cycles_with(first, fast);
        if (c != cpu_access_cycles_with(last, fast)) return 0;
        p->cycles[fast] = (uint8_t)c;
    }
    p->non_memory = (uint8_t)(interp_is_non_memory(first) != 0);
    p->io = (uint8_t)(interp_is_io_address(first) != 0);
    return p->non_memory == (interp_is_non_memory(last) != 0) && p->io == (interp_is_io_address(last) != 0);
}

static void build_page(CpuBusPage *p, uint32_t index)
{
    uint8_t bank = (uint8_t)(index >> 4);
    uint16_t first = (uint16_t)(index << CPU_BUS_PAGE_SHIFT);
    uint16_t last = (uint16_t)(first | CPU_BUS_PAGE_MASK);
    uint32_t a24 = (uint32_t)bank << 16;
    Route route = route_of(bank, first);
    memset(p, 0, sizeof *p);
    p->wram = -1;
    if (route != route_of(bank, last)) return;
    if (route == ROUTE_WRAM) wram_page(p, bank, first, last);
    else if (route == ROUTE_OTHER && fixed_board(g_cart->mapper)) memory_page(p, bank, first, last);
    if (p->read == CPU_BUS_DECODE) return;
    if (!uniform_reports(p, a24 | first, a24 | last)) {
        memset(p, 0, sizeof *p);
        p->wram = -1;
    }
}

int cpu_bus_map_build(void)
{
    CpuBusMapKey *k = &g_cpu_bus_map.key;
    g_cpu_bus_map.built = 0;
    if (!g_snes || !g_cart || g_snes->cart != g_cart) return 0;
    k->machine = g_snes;
    k->cart = g_cart;
    k->rom = g_cart->rom;
    k->rom_size = g_cart->rom_size;
    k->cart_sram = g_cart->sram;
    k->cart_sram_size = g_cart->sram_size;
    k->sram = g_sram;
    k->sram_size = g_sram_size;
    k->mapper = g_cart->mapper;
    for (uint32_t i = 0; i < CPU_BUS_PAGES; i++) build_page(&g_cpu_bus_map.pages[i], i);
    g_cpu_bus_map.built = 1;
    return 1;
}

const CpuBusPage *cpu_bus_direct_read_page(uint32_t addr24, unsigned *cycles)
{
    const CpuBusMap *map = cpu_bus_map();
    const CpuBusPage *p;
    if (!map) return 0;
    p = &map->pages[(addr24 & 0xFFFFFFu) >> CPU_BUS_PAGE_SHIFT];
    if (p->read == CPU_BUS_DECODE) return 0;
    *cycles = p->cycles[g_cpu_fastrom != 0];
    return p;
}
