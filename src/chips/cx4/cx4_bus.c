/* Cx4 bus: the chip's 24-bit view of cartridge ROM, SRAM, its data RAM and
 * register window; cycle spending with the pending bus access; the program
 * cache and the DMA engine. */
#include "chips/cx4/cx4_internal.h"

/* Sorts a 24-bit address into ROM, SRAM, the RAM and register window or nothing, then turns it
   into an offset in the memory behind it. Cache fills and DMA move bytes through the same read and
   write calls and pay for them through cx4_spend, which lowers the budget and also completes an
   access the program started earlier. Such an access can therefore finish in the middle of a fill
   or a transfer. */
static int system_bank(uint8_t bank) { return bank < 0x40 || (bank >= 0x80 && bank < 0xC0); }

static int in_sram(const Cx4State *x, uint8_t bank, uint16_t a)
{
    /* The $70 mask drops bit 7, so banks $30-$3F and $B0-$BF both match. */
    if (x->mapping_mode) return (bank & 0x70) == 0x30 && !(bank & 0x40) && a >= 0x6000 && a < 0x8000;
    return (bank & 0x7F) >= 0x70 && (bank & 0x7F) <= 0x77 && a < 0x8000;
}

static int in_rom(uint8_t bank, uint16_t a) { return bank >= 0xC0 || (system_bank(bank) && a >= 0x8000); }

static int in_window(const Cx4State *x, uint8_t bank, uint16_t a)
{
    if (!system_bank(bank) || a < 0x6000 || a >= 0x8000) return 0;
    /* In this mode these banks hold SRAM at the same addresses, so the window must give way. */
    if (x->mapping_mode && (bank & 0x70) == 0x30) return 0;
    return 1;
}

int cx4_bus_area(const Cx4State *x, uint32_t addr)
{
    uint8_t bank = (uint8_t)(addr >> 16);
    uint16_t a = (uint16_t)addr;
    if (in_rom(bank, a)) return CX4_AREA_ROM;
    if (in_sram(x, bank, a)) return CX4_AREA_SRAM;
    if (in_window(x, bank, a)) return CX4_AREA_RAM;
    return CX4_AREA_NONE;
}

static uint32_t rom_offset(const Cx4State *x, uint32_t addr)
{
    /* With the mode clear, bank bits move down one place to close the 32 KB gaps: $018000 gives
       offset $008000. The remainder repeats a small ROM and needs a nonzero size, which callers
       check first. */
    uint32_t off = x->mapping_mode ? (addr & 0x3FFFFFu) : (((addr >> 1) & 0x1F8000u) | (addr & 0x7FFFu));
    return off % x->rom_size;
}

static uint32_t sram_offset(const Cx4State *x, uint32_t addr)
{
    /* Each bank adds 8 KB or 32 KB by mode: $316000 gives $2000, and $710000 gives $8000. */
    uint32_t off = x->mapping_mode ? (((addr >> 3) & 0x1E000u) | (addr & 0x1FFFu))
                                   : (((addr >> 1) & 0x38000u) | (addr & 0x7FFFu));
    return off % x->sram_size;
}

uint8_t cx4_bus_read(Cx4State *x, uint32_t addr)
{
    addr &= CX4_MASK24;
    switch (cx4_bus_area(x, addr)) {
    case CX4_AREA_ROM: return x->rom && x->rom_size ? x->rom[rom_offset(x, addr)] : 0;
    case CX4_AREA_SRAM: return x->sram && x->sram_size ? x->sram[sram_offset(x, addr)] : 0;
    case CX4_AREA_RAM: {
        uint16_t a = (uint16_t)addr;
        /* Bit 12 is ignored, so the window repeats every 4 KB; $7F40 reaches register index $340. */
        if ((a & 0x0C00) == 0x0C00) return cx4_register_read(x, a & 0x3FF);
        return (a & 0xFFF) < CX4_RAM_SIZE ? x->ram[a & 0xFFF] : 0;
    }
    default: return 0;
    }
}

void cx4_bus_write(Cx4State *x, uint32_t addr, uint8_t value)
{
    addr &= CX4_MASK24;
    switch (cx4_bus_area(x, addr)) {
    case CX4_AREA_SRAM:
        if (x->sram && x->sram_size) x->sram[sram_offset(x, addr)] = value;
        break;
    case CX4_AREA_RAM: {
        uint16_t a = (uint16_t)addr;
        if ((a & 0x0C00) == 0x0C00) cx4_register_write(x, a & 0x3FF, value);
        else if ((a & 0xFFF) < CX4_RAM_SIZE) x->ram[a & 0xFFF] = value;
        break;
    }
    default: break;
    }
}

unsigned cx4_access_wait(const Cx4State *x, uint32_t addr)
{
    switch (cx4_bus_area(x, addr & CX4_MASK24)) {
    case CX4_AREA_ROM: return x->rom_wait + 1u;
    case CX4_AREA_SRAM: return x->ram_wait + 1u;
    default: return 1;
    }
}

void cx4_spend(Cx4State *x, unsigned cycles)
{
    x->budget -= cycles;
    if (!x->bus_pending) return;
    /* A wait of 4 drops to 3 after one cycle, and a later spend of 3 or more performs the
       transfer. A read replaces only the low byte of MDR; a write takes MDR as it stands now, not
       as it was when the access began. */
    if (cycles >= x->bus_wait) {
        x->bus_pending = 0;
        x->bus_wait = 0;
        if (x->bus_read) x->mdr = (x->mdr & 0xFFFF00u) | cx4_bus_read(x, x->bus_address);
        else if (x->bus_write) cx4_bus_write(x, x->bus_address, (uint8_t)x->mdr);
        x->bus_read = x->bus_write = 0;
    } else {
        x->bus_wait = (uint8_t)(x->bus_wait - cycles);
    }
}

void cx4_raise_irq(Cx4State *x)
{
    if (x->irq_disabled) return;
    x->irq_flag = 1;
    x->irq_line = 1;
}

static uint32_t page_address(const Cx4State *x)
{
    return ((uint32_t)x->pc_page * 512u + x->program_base) & CX4_MASK24;
}

/* Fills cache page `page` with the 256 words at addr. */
static void fill(Cx4State *x, uint8_t page, uint32_t addr)
{
    unsigned i;
    x->tag[page] = addr;
    x->cache_page = page;
    for (i = 0; i < 256; i++) {
        uint32_t at = (addr + i * 2u) & CX4_MASK24;
        uint8_t lo = cx4_bus_read(x, at);
        uint8_t hi = cx4_bus_read(x, (at + 1u) & CX4_MASK24);
        x->cache[page][i] = (uint16_t)(lo | (hi << 8));
        /* Each word costs one access, priced by the address of its low byte. */
        cx4_spend(x, cx4_access_wait(x, at));
    }
}

int cx4_cache_load(Cx4State *x)
{
    uint32_t addr = page_address(x);
    uint8_t cur = x->cache_page & 1, other = (uint8_t)(cur ^ 1), page;
    x->cache_pending = 0;
    if (x->tag[cur] == addr) return 1;
    if (x->tag[other] == addr) {
        x->cache_page = other;
        return 1;
    }
    /* On a miss the page not in use is replaced first, which keeps the current one for a jump
       back. A locked page is never refilled, so with both locked the result is 0 and the cache
       stays as it was. */
    page = other;
    if (x->lock[page]) page = cur;
    if (x->lock[page]) return 0;
    fill(x, page, addr);
    return 1;
}

int cx4_cache_load_page1(Cx4State *x)
{
    uint32_t addr = page_address(x);
    x->cache_pending = 0;
    if (x->tag[1] != addr) {
        /* Page 0 is not searched or replaced here, even if it holds the wanted address. */
        if (x->lock[1]) return 0;
        fill(x, 1, addr);
    }
    x->cache_page = 1;
    return 1;
}

static int same_memory(const Cx4State *x, uint32_t s, uint32_t d)
{
    int as = cx4_bus_area(x, s), ad = cx4_bus_area(x, d);
    return as == ad && (as == CX4_AREA_ROM || as == CX4_AREA_SRAM);
}

void cx4_run_dma(Cx4State *x)
{
    uint32_t i;
    for (i = 0; i < x->dma_length; i++) {
        uint32_t s = (x->dma_source + i) & CX4_MASK24, d = (x->dma_dest + i) & CX4_MASK24;
        uint8_t v;
        /* A copy within ROM or within SRAM stops the chip before that byte is moved or paid for.
           The test runs per byte, since a long transfer can cross into another area. */
        if (same_memory(x, s, d)) {
            x->stopped = 1;
            break;
        }
        cx4_spend(x, cx4_access_wait(x, s));
        v = cx4_bus_read(x, s);
        cx4_spend(x, cx4_access_wait(x, d));
        cx4_bus_write(x, d, v);
    }
    x->dma_active = 0;
}
