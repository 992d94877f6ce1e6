/* The GSU's side of memory: its bus, the clocks every access costs, the ROM
 * buffer, the RAM write buffer and the code cache. */
#include "chips/gsu/gsu_internal.h"

#include <string.h>

/* Serves the GSU's memory accesses and charges clocks for them. Clocks go through gsu_spend, which
   lowers the budget and also counts down the pending ROM load and RAM write, finishing each once
   its delay has elapsed. Code that needs a buffer settled calls the matching wait first, and
   gsu_fetch takes program bytes from the code cache or the bus. gsu_bus_read itself costs nothing,
   so its callers charge the cycle. */
uint8_t gsu_bus_read(GsuState *g, uint32_t a)
{
    uint8_t bank = (uint8_t)(a >> 16);
    if (bank <= 0x5F) {
        /* Banks $00-$3F drop address bit 15 and pack 32 KB per bank: $018000 becomes offset $8000,
           and $010000 gives the same byte. */
        uint32_t off = bank <= 0x3F ? (((a >> 1) & 0x1F8000u) | (a & 0x7FFFu)) : a;
        if (!g->rom || !g->rom_size) return 0;
        return g->rom[off & g->rom_mask];
    }
    if (bank == 0x70 || bank == 0x71) {
        if (!g->ram || !g->ram_size) return 0;
        return g->ram[a & g->ram_mask];
    }
    return 0;
}

uint32_t gsu_ram_offset(const GsuState *g, uint32_t address24)
{
    return address24 & g->ram_mask;
}

static void complete_rom_buffer(GsuState *g)
{
    g->rom_delay = 0;
    g->sfr &= (uint16_t)~GSU_SFR_R;
    /* ROMBR and R14 are read only when the load completes, so a change of ROMBR has to wait for a
       pending load. */
    g->rom_buffer = gsu_bus_read(g, ((uint32_t)g->rombr << 16) | g->r[14]);
}

static void complete_ram_buffer(GsuState *g)
{
    g->ram_delay = 0;
    if (g->rambr <= 1 && g->ram && g->ram_size)
        g->ram[gsu_ram_offset(g, ((uint32_t)(0x70 + g->rambr) << 16) | g->ram_write_address)] = g->ram_write_value;
}

void gsu_spend(GsuState *g, int64_t clocks)
{
    if (clocks <= 0) return;
    if (g->rom_delay > 0) {
        if (clocks >= g->rom_delay) complete_rom_buffer(g);
        else g->rom_delay -= (int32_t)clocks;
    }
    if (g->ram_delay > 0) {
        if (clocks >= g->ram_delay) complete_ram_buffer(g);
        else g->ram_delay -= (int32_t)clocks;
    }
    g->budget -= clocks;
}

void gsu_wait_rom_buffer(GsuState *g)
{
    if (g->rom_delay > 0) gsu_spend(g, g->rom_delay);
}

void gsu_wait_ram_buffer(GsuState *g)
{
    if (g->ram_delay > 0) gsu_spend(g, g->ram_delay);
}

void gsu_start_rom_buffer(GsuState *g, int32_t delay)
{
    g->sfr |= GSU_SFR_R;
    g->rom_delay = delay;
}

uint8_t gsu_ram_read_byte(GsuState *g, uint16_t address)
{
    gsu_wait_ram_buffer(g);
    gsu_spend(g, gsu_cycle(g));
    if (!g->ram || !g->ram_size) return 0;
    return g->ram[gsu_ram_offset(g, ((uint32_t)g->rambr << 16) | address)];
}

void gsu_ram_write_byte(GsuState *g, uint16_t address, uint8_t value)
{
    /* Only one write can be pending, so the earlier one must land before its address and value are
       overwritten. */
    gsu_wait_ram_buffer(g);
    g->ram_write_address = address;
    g->ram_write_value = value;
    g->ram_delay = gsu_cycle(g);
}

void gsu_invalidate_cache(GsuState *g)
{
    memset(g->cache_valid, 0, sizeof g->cache_valid);
}

static void fill_cache_line(GsuState *g, uint16_t address)
{
    uint16_t base = address & 0xFFF0u;
    unsigned line = (base & 0x1FFu) >> 4;
    for (unsigned i = 0; i < 16; i++) {
        g->cache[(line << 4) + i] = gsu_bus_read(g, ((uint32_t)g->pbr << 16) | (uint16_t)(base + i));
        gsu_spend(g, gsu_cycle(g));
    }
    g->cache_valid[line] = 1;
}

uint8_t gsu_fetch(GsuState *g, uint16_t address)
{
    uint16_t in_cache = (uint16_t)(address - g->cbr);
    if (in_cache < 512) {
        unsigned index = address & 0x1FFu;
        if (g->cache_valid[index >> 4]) gsu_spend(g, g->clsr ? 1 : 2);
        else fill_cache_line(g, address);
        return g->cache[index];
    }
    if (g->pbr >= 0x60) gsu_wait_ram_buffer(g);
    else gsu_wait_rom_buffer(g);
    gsu_spend(g, gsu_cycle(g));
    return gsu_bus_read(g, ((uint32_t)g->pbr << 16) | address);
}
