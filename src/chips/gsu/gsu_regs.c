/* The GSU as the S-CPU sees it: the register window $3000-$32FF with the
 * code-cache window, and the RAM and ROM rules while the GSU runs. */
#include "chips/gsu/gsu_internal.h"

/* Carries out the S-CPU's accesses to GSU registers, code cache, RAM and ROM. The low ten bits of
   a register address select the target: below 0x20 the R registers, 0x100 to 0x2FF the cache, and
   in between single control bytes that are masked as they are stored. Writing the top byte of R15
   starts the GSU. While it runs, scmr decides whether RAM and ROM reads reach the memory, and both
   ask gsu_cpu_sees_memory. */
static int running(const GsuState *g) { return (g->sfr & GSU_SFR_GO) != 0; }

static void write_general_register(GsuState *g, unsigned a, uint8_t value)
{
    /* Two bytes per register, low byte at the even address: 0x1D is the high byte of R14. */
    unsigned n = a >> 1;
    if (a & 1) g->r[n] = (uint16_t)((g->r[n] & 0x00FFu) | (value << 8));
    else g->r[n] = (uint16_t)((g->r[n] & 0xFF00u) | value);
    g->r_written[n] = 1;
    if (n == 14) gsu_start_rom_buffer(g, gsu_cycle(g));
    /* The high byte of R15 starts the GSU, so the low byte has to be written before it; gsu_start
       records the whole of R15 as the start address. */
    if (a == 0x1F) gsu_start(g);
}

static void write_cache_byte(GsuState *g, unsigned a, uint8_t value)
{
    /* The window starts at cbr and wraps at 512 bytes: with cbr 0x40, address 0x100 reaches cache
       byte 0x40. */
    unsigned index = (a - 0x100u + g->cbr) & 0x1FFu;
    g->cache[index] = value;
    if ((index & 15u) == 15u) g->cache_valid[index >> 4] = 1;
}

void gsu_write_register(GsuState *g, uint16_t addr, uint8_t value)
{
    unsigned a = addr & 0x3FFu;
    if (!g) return;
    if (a < 0x20) {
        write_general_register(g, a, value);
        return;
    }
    if (a >= 0x100 && a < 0x300) {
        write_cache_byte(g, a, value);
        return;
    }
    switch (a) {
    case 0x30: {
        /* Taken before sfr changes, since only the step from running to stopped resets cbr and the
           cache. */
        int was_running = running(g);
        g->sfr = (uint16_t)((g->sfr & 0xFF00u) | value);
        if (was_running && !(value & GSU_SFR_GO)) {
            g->cbr = 0;
            gsu_invalidate_cache(g);
        }
        break;
    }
    case 0x31: g->sfr = (uint16_t)((g->sfr & 0x00FFu) | (value << 8)); break;
    case 0x33: g->bramr = value & 1u; break;
    case 0x34:
        g->pbr = value & 0x7Fu;
        /* Cached lines carry no bank number, so code from the previous bank must not stay valid. */
        gsu_invalidate_cache(g);
        break;
    case 0x37: g->cfgr = value & 0xA0u; break;
    case 0x38: g->scbr = value; break;
    case 0x39: g->clsr = value & 1u; break;
    case 0x3A: g->scmr = value & 0x3Fu; break;
    default: break;
    }
}

uint8_t gsu_read_register(GsuState *g, uint16_t addr)
{
    unsigned a = addr & 0x3FFu;
    if (!g) return 0;
    if (a < 0x20) return (uint8_t)((a & 1) ? g->r[a >> 1] >> 8 : g->r[a >> 1]);
    if (a >= 0x100 && a < 0x300) return g->cache[(a - 0x100u + g->cbr) & 0x1FFu];
    switch (a) {
    case 0x30: return (uint8_t)g->sfr;
    case 0x31: {
        /* Taken before the flag is cleared: the reader sees the interrupt once, and this read also
           drops the line. */
        uint8_t v = (uint8_t)(g->sfr >> 8);
        g->irq_line = 0;
        g->sfr &= (uint16_t)~GSU_SFR_IRQ;
        return v;
    }
    case 0x34: return g->pbr;
    case 0x36: return g->rombr;
    case 0x3B: return g->vcr;
    case 0x3C: return g->rambr;
    case 0x3E: return (uint8_t)g->cbr;
    case 0x3F: return (uint8_t)(g->cbr >> 8);
    default: return 0;
    }
}

uint8_t gsu_read_ram(GsuState *g, uint32_t offset, uint8_t open_bus)
{
    if (!g || !g->ram || !g->ram_size) return open_bus;
    if (!gsu_cpu_sees_memory(g, 0)) return open_bus;
    return g->ram[offset & g->ram_mask];
}

void gsu_write_ram(GsuState *g, uint32_t offset, uint8_t value)
{
    if (!g || !g->ram || !g->ram_size) return;
    g->ram[offset & g->ram_mask] = value;
}

uint8_t gsu_read_rom(GsuState *g, uint32_t offset)
{
    /* While the GSU owns the ROM the S-CPU sees fixed bytes, so its
     * interrupt vectors point at $0104, $0108 and $010C. */
    static const uint8_t fixed[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
    if (!g) return 0;
    /* The low four bits of the offset choose the byte: offsets ending in A and B give 8 and 1, the
       vector $0108. */
    if (!gsu_cpu_sees_memory(g, 1)) return fixed[offset & 15u];
    if (!g->rom || !g->rom_size) return 0;
    return g->rom[offset & g->rom_mask];
}

int gsu_cpu_sees_memory(const GsuState *g, int rom)
{
    /* The scmr bits matter only while GO is set; a stopped GSU hides nothing. A null GSU counts as
       hidden. */
    return g && !(running(g) && (g->scmr & (rom ? 0x10 : 0x08)));
}

int gsu_irq_pending(const GsuState *g)
{
    return g && g->irq_line;
}
