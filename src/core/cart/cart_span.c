/* Runs of plain cartridge memory for bulk transfers: where reading bank:addr
 * and the bytes after it through cart_read would give the bytes of ROM or
 * battery RAM in order (or the zeros of an unmapped stretch), without
 * touching anything else. */
#include "core/cart/cartridge.h"
#include "chips/gsu/gsu.h"

static int is_system_bank(uint8_t bank) { return (bank & 0x40) == 0; }

/* What an unmapped stretch of a board reads: zeros, as many as a bank holds. */
static const uint8_t k_zeros[0x10000];

static const uint8_t *zeros_to(uint16_t addr, uint32_t end, uint32_t *run)
{
    *run = end - addr;
    return k_zeros;
}

static uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

/* Memory at offset (taken modulo size) for at most want bytes, up to where
 * the offset wraps. */
static const uint8_t *wrapped(uint8_t *base, uint32_t size, uint32_t offset, uint32_t want, uint32_t *run)
{
    if (!base || !size) return 0;
    offset %= size;
    *run = min_u32(want, size - offset);
    return base + offset;
}

static const uint8_t *lorom_span(const Cartridge *c, uint8_t bank, uint16_t addr, uint32_t *run)
{
    int32_t sram = cart_lorom_sram_offset(c, bank, addr);
    uint32_t rom = ((uint32_t)(bank & 0x7F) << 15) | (addr & 0x7FFF);
    if (sram >= 0) return wrapped(c->sram, c->sram_size, (uint32_t)sram, 0x8000u - addr, run);
    if (addr >= 0x8000) return wrapped(c->rom, c->rom_size, rom, 0x10000u - addr, run);
    if (!is_system_bank(bank)) return wrapped(c->rom, c->rom_size, rom, 0x8000u - addr, run);
    if (addr >= 0x2000) return zeros_to(addr, 0x8000u, run);
    return 0;
}

static const uint8_t *hirom_span(const Cartridge *c, uint8_t bank, uint16_t addr, uint32_t *run)
{
    if (is_system_bank(bank) && addr >= 0x6000 && addr < 0x8000) {
        uint32_t off = ((uint32_t)(bank & 0x3F) << 13) | (addr & 0x1FFF);
        if (!c->sram || !c->sram_size) return zeros_to(addr, 0x8000u, run);
        return wrapped(c->sram, c->sram_size, off & (c->sram_size - 1), 0x8000u - addr, run);
    }
    if (addr < 0x8000 && is_system_bank(bank)) return addr >= 0x2000 ? zeros_to(addr, 0x6000u, run) : 0;
    return wrapped(c->rom, c->rom_size, ((uint32_t)(bank & 0x3F) << 16) | addr, 0x10000u - addr, run);
}

/* The SuperFX board as its cartridge route reads it, while the GSU leaves
 * the S-CPU the bus in question. */
static const uint8_t *superfx_span(const Cartridge *c, uint8_t bank, uint16_t addr, uint32_t *run)
{
    const GsuState *g = c->gsu;
    uint8_t b = bank & 0x7F;
    int ram = b == 0x70 || b == 0x71 || (is_system_bank(bank) && addr >= 0x6000 && addr < 0x8000);
    /* the GSU masks offsets with its sizes: the same bytes when it works on
     * the cartridge's memory and the sizes are powers of two */
    if (g && (g->ram != c->sram || g->ram_size != c->sram_size || g->rom != c->rom || g->rom_size != c->rom_size ||
              (c->sram_size & (c->sram_size - 1)) || (c->rom_size & (c->rom_size - 1))))
        return 0;
    if (g && !gsu_cpu_sees_memory(g, !ram)) return 0;
    if (b == 0x70 || b == 0x71)
        return wrapped(c->sram, c->sram_size, ((uint32_t)(bank & 1) << 16) | addr, 0x10000u - addr, run);
    if (is_system_bank(bank)) {
        if (ram) return wrapped(c->sram, c->sram_size, addr & 0x1FFF, 0x8000u - addr, run);
        if (addr >= 0x8000)
            return wrapped(c->rom, c->rom_size, ((uint32_t)b << 15) | (addr & 0x7FFF), 0x10000u - addr, run);
        if (addr >= 0x3000 && addr < 0x3300) return 0; /* the GSU's registers */
        if (addr >= 0x2000) return zeros_to(addr, addr < 0x3000 ? 0x3000u : 0x6000u, run);
        return 0;
    }
    return wrapped(c->rom, c->rom_size, ((uint32_t)(b - 0x40) << 16) | addr, 0x10000u - addr, run);
}

const uint8_t *cart_plain_span(const Cartridge *c, uint8_t bank, uint16_t addr, uint32_t *run)
{
    const uint8_t *p = 0;
    uint32_t n = 0;
    if (!c || !run) return 0;
    switch (c->mapper) {
    case CART_LOROM: p = lorom_span(c, bank, addr, &n); break;
    case CART_HIROM: p = hirom_span(c, bank, addr, &n); break;
    case CART_SUPERFX: p = superfx_span(c, bank, addr, &n); break;
    default: break;
    }
    if (!p || !n) return 0;
    *run = n;
    return p;
}
