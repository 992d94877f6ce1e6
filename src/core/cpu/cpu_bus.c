/* Byte and word access of recompiled code by bank and 16-bit address. */
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_bus_map.h"
#include "core/cpu/cpu_route.h"
#include "core/interp/interp_cpu.h"

/* Carries out the memory accesses of recompiled code, sorting them by bank and address into work
   RAM, hardware registers, cartridge handlers, save RAM and ROM. Byte accesses first try the page
   map, when there is one, and otherwise follow route_of. Word accesses go by route_of and use the
   byte functions where the second byte may land in another area. Accesses leave their last byte in
   cpu->open_bus, which some unmapped reads return. Separate functions give the cycle cost of an
   address. */
static int is_system_bank(uint8_t bank) { return cpu_route_system_bank(bank); }
static int in_window(uint16_t addr) { return cpu_route_in_window(addr); }
static CartMapper mapper(void) { return cpu_route_mapper(); }

int32_t cpu_wram_offset(uint8_t bank, uint16_t addr)
{
    /* The first 0x2000 bytes of a system bank mirror the start of work RAM, so 00:0010 and 7E:0010
       both give 0x10, while 7F:0010 gives 0x10010. A result of -1 means not work RAM. */
    if (bank == 0x7E) return addr;
    if (bank == 0x7F) return 0x10000 + addr;
    if (is_system_bank(bank) && addr < 0x2000) return addr;
    return -1;
}

int32_t cart_sram_offset(uint8_t bank, uint16_t addr)
{
    const Cartridge *c = g_cart;
    uint32_t size = g_sram_size;
    /* The masks with size - 1 below repeat the save RAM over its area and are correct only for a
       power-of-two size. A size of 0 must be turned away first, as the mask would then keep all
       bits. */
    if (!c || !g_sram || !size) return -1;
    switch (c->mapper) {
    case CART_LOROM:
    case CART_CX4:
    case CART_SDD1:
        /* The bank's low four bits choose a 32 KB piece: 71:0010 gives 0x8010, which 8 KB of save
           RAM (mask 0x1FFF) folds to 0x0010. */
        if (addr < 0x8000 && ((bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0))
            return (int32_t)((addr | ((uint32_t)(bank & 0xF) << 15)) & (size - 1));
        return -1;
    case CART_DSP1_LOROM:
    case CART_DSP1_HIROM:
        if (is_system_bank(bank) && in_window(addr) && (bank & 0x7F) >= 0x20)
            return (int32_t)((addr & 0x1FFF) & (size - 1));
        return -1;
    case CART_HIROM:
        /* Each bank adds 8 KB: 21:6123 gives 0x42000 | 0x0123 = 0x42123, and with 32 KB of save
           RAM that becomes 0x2123. The 0x7FFFF mask drops the top two bank bits, so A1 reaches the
           same bytes as 21. */
        if (is_system_bank(bank) && in_window(addr))
            return (int32_t)(((((uint32_t)bank << 13) & 0x7FFFF) | (addr & 0x1FFF)) & (size - 1));
        return -1;
    default:
        return -1;
    }
}

static void count_io(uint16_t addr)
{
    g_cpu_io_accesses += 256;
    if (addr >= 0x2140 && addr <= 0x217F) g_cpu_apu_port_accesses += 256;
}

uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t addr)
{
    int32_t off;
    uint8_t v;
    const CpuBusMap *map = cpu_bus_map();
    cart_note_bus_address(bank, addr);
    /* The map is a shortcut: each bank owns sixteen consecutive pages, so bank 0x7E starts at page
       0x7E0. Pages marked neither work RAM nor memory fall through to the route switch, which
       handles registers and cartridge hardware. */
    if (map) {
        const CpuBusPage *p = &map->pages[((uint32_t)bank << 4) | (addr >> CPU_BUS_PAGE_SHIFT)];
        if (p->read == CPU_BUS_WRAM) {
            v = cpu->wram[p->wram + (addr & CPU_BUS_PAGE_MASK)];
            cpu->open_bus = v;
            return v;
        }
        if (p->read == CPU_BUS_MEMORY) {
            v = p->memory[addr & CPU_BUS_PAGE_MASK];
            cpu->open_bus = v;
            return v;
        }
    }
    switch (route_of(bank, addr)) {
    case ROUTE_WRAM:
        v = cpu->wram[cpu_wram_offset(bank, addr)];
        break;
    case ROUTE_IO:
        count_io(addr);
        v = snes_io_read(addr, cpu->open_bus);
        break;
    case ROUTE_CART:
    case ROUTE_WINDOW:
        v = cart_read(g_cart, bank, addr);
        break;
    default:
        off = cart_sram_offset(bank, addr);
        if (off >= 0) {
            v = g_sram[off];
        } else {
            if (mapper() == CART_LOROM && is_system_bank(bank) && in_window(addr)) return cpu->open_bus;
            v = *snes_rom_pointer(((uint32_t)bank << 16) | addr);
        }
        break;
    }
    cpu->open_bus = v;
    return v;
}

uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t addr)
{
    uint16_t next = (uint16_t)(addr + 1);
    uint8_t lo, hi;
    int32_t off, off2;
    cart_note_bus_address(bank, addr);
    switch (route_of(bank, addr)) {
    case ROUTE_WRAM:
        /* next wraps at 16 bits, so a word at 7E:FFFF takes its high byte from 7E:0000. */
        if (bank == 0x7E || bank == 0x7F) {
            uint32_t base = bank == 0x7F ? 0x10000u : 0;
            lo = cpu->wram[base + addr];
            hi = cpu->wram[base + next];
        } else {
            /* In a system bank the mirror ends at 0x1FFF, so the high byte of a word there is read
               at 0x2000 through cpu_read8. open_bus gets the low byte first because that second
               read may depend on it. */
            lo = cpu->wram[addr];
            cpu->open_bus = lo;
            hi = next < 0x2000 ? cpu->wram[next] : cpu_read8(cpu, bank, next);
        }
        break;
    case ROUTE_IO: {
        uint16_t w;
        count_io(addr);
        w = snes_io_read16(addr);
        cpu->open_bus = (uint8_t)(w >> 8);
        return w;
    }
    case ROUTE_CART:
        lo = cart_read(g_cart, bank, addr);
        hi = cart_read(g_cart, bank, next);
        break;
    case ROUTE_WINDOW:
        lo = cart_read(g_cart, bank, addr);
        cpu->open_bus = lo;
        hi = next < 0x8000 ? cart_read(g_cart, bank, next) : cpu_read8(cpu, bank, next);
        break;
    default:
        off = cart_sram_offset(bank, addr);
        if (off >= 0) {
            lo = g_sram[off];
            cpu->open_bus = lo;
            /* The second byte may fall outside save RAM, as for a word at 70:7FFF on LoROM, whose
               next address 0x8000 needs its own route. */
            off2 = cart_sram_offset(bank, next);
            hi = off2 >= 0 ? g_sram[off2] : cpu_read8(cpu, bank, next);
        } else if (mapper() == CART_LOROM && is_system_bank(bank) && in_window(addr)) {
            lo = cpu->open_bus;
            hi = cpu_read8(cpu, bank, next);
        } else {
            lo = *snes_rom_pointer(((uint32_t)bank << 16) | addr);
            cpu->open_bus = lo;
            /* the second byte goes through the map of its own address, so the
             * last byte of the image (or of the fallback) is never overrun */
            hi = addr == 0xFFFF ? cpu_read8(cpu, bank, next) : *snes_rom_pointer(((uint32_t)bank << 16) | next);
        }
        break;
    }
    cpu->open_bus = hi;
    return (uint16_t)(lo | (hi << 8));
}

static void wram_watch8(uint32_t offset)
{
    if (g_cpu_wram_watch && offset >= 0x1E72 && offset <= 0x1E79) g_cpu_wram_watch(offset, interp_last_opcode_address(), 0);
}

static void write_log(uint8_t bank, uint16_t addr, uint32_t value, int width)
{
    if (g_cpu_write_log) g_cpu_write_log(bank, addr, value, width);
}

void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value)
{
    int32_t off;
    const CpuBusMap *map = cpu_bus_map();
    cart_note_bus_address(bank, addr);
    /* The bus takes the value before routing, so even an ignored write changes what a later
       open-bus read returns. */
    cpu->open_bus = value;
    write_log(bank, addr, value, 1);
    if (map) {
        const CpuBusPage *p = &map->pages[((uint32_t)bank << 4) | (addr >> CPU_BUS_PAGE_SHIFT)];
        switch (p->write) {
        case CPU_BUS_WRAM:
            off = p->wram + (addr & CPU_BUS_PAGE_MASK);
            cpu->wram[off] = value;
            wram_watch8((uint32_t)off);
            return;
        case CPU_BUS_MEMORY:
            p->memory[addr & CPU_BUS_PAGE_MASK] = value;
            return;
        case CPU_BUS_IGNORE:
            return;
        default:
            break;
        }
    }
    switch (route_of(bank, addr)) {
    case ROUTE_WRAM:
        off = cpu_wram_offset(bank, addr);
        cpu->wram[off] = value;
        wram_watch8((uint32_t)off);
        break;
    case ROUTE_IO:
        count_io(addr);
        snes_io_write(addr, value);
        break;
    case ROUTE_CART:
    case ROUTE_WINDOW:
        cart_write(g_cart, bank, addr, value);
        break;
    default:
        off = cart_sram_offset(bank, addr);
        if (off >= 0) g_sram[off] = value;
        break;
    }
}

/* Raw byte store used inside a word write (no second log entry). */
static void store8(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value)
{
    /* Only the log hook is switched off; the open bus, the watch and the cartridge's address note
       still work. Without the restore, later writes would go unlogged. */
    CpuWriteLogFn saved = g_cpu_write_log;
    g_cpu_write_log = 0;
    cpu_write8(cpu, bank, addr, value);
    g_cpu_write_log = saved;
}

void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value)
{
    uint16_t next = (uint16_t)(addr + 1);
    uint8_t lo = (uint8_t)value, hi = (uint8_t)(value >> 8);
    int32_t off, off2;
    cart_note_bus_address(bank, addr);
    write_log(bank, addr, value, 2);
    switch (route_of(bank, addr)) {
    case ROUTE_WRAM:
        off = cpu_wram_offset(bank, addr);
        off2 = cpu_wram_offset(bank, next);
        /* The offsets differ by one only when both bytes lie side by side in work RAM. At 00:1FFF
           the second is -1 and at 7E:FFFF it is 0, so each byte is then stored by its own address. */
        if (off2 == off + 1) {
            cpu->wram[off] = lo;
            cpu->wram[off2] = hi;
            /* Either byte inside the watched range is enough: a word at 0x1E71 is reported because
               its high byte hits 0x1E72. */
            if (g_cpu_wram_watch && ((off >= 0x1E72 && off <= 0x1E79) || (off2 >= 0x1E72 && off2 <= 0x1E79))) {
                uint32_t reported = (off == 0x1E74 || off == 0x1E78) ? (uint32_t)off + 1 : (uint32_t)off;
                g_cpu_wram_watch(reported, interp_last_opcode_address(), (uint32_t)off + 1);
            }
        } else {
            store8(cpu, bank, addr, lo);
            store8(cpu, bank, next, hi);
        }
        break;
    case ROUTE_IO:
        count_io(addr);
        snes_io_write16(addr, value);
        break;
    case ROUTE_CART:
        cart_write(g_cart, bank, addr, lo);
        cart_write(g_cart, bank, next, hi);
        break;
    case ROUTE_WINDOW:
        cart_write(g_cart, bank, addr, lo);
        if (next < 0x8000) cart_write(g_cart, bank, next, hi);
        else store8(cpu, bank, next, hi);
        break;
    default:
        off = cart_sram_offset(bank, addr);
        if (off >= 0) {
            g_sram[off] = lo;
            off2 = cart_sram_offset(bank, next);
            if (off2 >= 0) g_sram[off2] = hi;
            else store8(cpu, bank, next, hi);
        }
        break;
    }
    cpu->open_bus = hi;
}

uint32_t cpu_access_cycles_with(uint32_t addr24, int fastrom)
{
    uint8_t bank = (uint8_t)(addr24 >> 16);
    uint16_t a = (uint16_t)addr24;
    /* Costs are in master clock cycles. The bank tests come first, so the address ranges further
       down apply only to banks 00-3F and 80-BF. With fastrom set, 80:8000 costs 6 and 00:8000
       costs 8; 00:4016 costs 12 either way. */
    if (bank >= 0x40 && bank <= 0x7F) return 8;
    if (bank >= 0xC0) return fastrom ? 6 : 8;
    if (a >= 0x8000) return (bank >= 0x80 && fastrom) ? 6 : 8;
    if (a < 0x2000) return 8;
    if (a < 0x4000) return 6;
    if (a < 0x4200) return 12;
    if (a < 0x6000) return 6;
    return 8;
}

uint32_t cpu_access_cycles(uint32_t addr24)
{
    return cpu_access_cycles_with(addr24, g_cpu_fastrom);
}
