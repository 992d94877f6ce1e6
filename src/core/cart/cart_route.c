/* Cartridge reads and writes routed to ROM, battery RAM or the coprocessor. */
#include "core/cart/cartridge.h"
#include "chips/cx4/cx4.h"
#include "chips/dsp1/dsp1.h"
#include "chips/gsu/gsu.h"
#include "chips/sa1/sa1.h"
#include "chips/sdd1/sdd1.h"

/* Routes each CPU access by the board's mapper to ROM, battery RAM or a coprocessor. cart_read and
   cart_write mirror each other: the Cx4, DSP-1, SA-1 and S-DD1 cases first bring the chips up to
   the master clock, then test the chip's address ranges, and leave the rest to the plain LoROM or
   HiROM routines. SuperFX boards use their own helpers, which do not catch up the clock here. The
   tests run from special to general, so the first match decides. */
static int is_system_bank(uint8_t bank) { return (bank & 0x40) == 0; }
/* Half-open range of 8 KB, which is why callers take the offset inside it with addr & 0x1FFF. */
static int in_window(uint16_t addr) { return addr >= 0x6000 && addr < 0x8000; }

/* Lets the chips catch up before an access, so that it meets their state at this moment. Without a
   clock the target is 0. */
static void run_to_clock(Cartridge *c)
{
    cart_run_coprocessors(c, c->clock ? *c->clock : 0);
}

/* SuperFX RAM offset, reduced by the RAM's real size; -1 when there is none. */
static int32_t gsu_ram_offset(const Cartridge *c, uint32_t offset)
{
    /* Also keeps the modulo below from dividing by zero. */
    if (!c->sram || !c->sram_size) return -1;
    /* With 0x10000 bytes of RAM, offset 0x12345 lands on 0x2345. */
    return (int32_t)(offset % c->sram_size);
}

static uint8_t gsu_ram_read(Cartridge *c, uint32_t offset)
{
    int32_t off = gsu_ram_offset(c, offset);
    if (off < 0) return 0;
    /* A present chip answers for its RAM; the last argument is the open-bus value, 0 like the
       answer without RAM. */
    if (c->gsu) return gsu_read_ram(c->gsu, (uint32_t)off, 0);
    return c->sram[off];
}

static void gsu_ram_write(Cartridge *c, uint32_t offset, uint8_t value)
{
    int32_t off = gsu_ram_offset(c, offset);
    if (off < 0) return;
    if (c->gsu) gsu_write_ram(c->gsu, (uint32_t)off, value);
    else c->sram[off] = value;
}

static uint8_t gsu_rom_read(Cartridge *c, uint32_t offset)
{
    if (!c->rom || !c->rom_size) return 0;
    offset %= c->rom_size;
    if (c->gsu) return gsu_read_rom(c->gsu, offset);
    return c->rom[offset];
}

static uint8_t superfx_read(Cartridge *c, uint8_t bank, uint16_t addr)
{
    uint8_t b = bank & 0x7F;
    if (is_system_bank(bank) && addr >= 0x3000 && addr < 0x3300)
        return c->gsu ? gsu_read_register(c->gsu, addr) : 0;
    /* Must precede the linear ROM case below, which would otherwise claim these banks. $71:0010
       gives offset 0x10010; the mask in b makes $F0 and $F1 mirrors. */
    if (b == 0x70 || b == 0x71) return gsu_ram_read(c, ((uint32_t)(bank & 1) << 16) | addr);
    if (is_system_bank(bank)) {
        if (in_window(addr)) return gsu_ram_read(c, addr & 0x1FFF);
        /* Each system bank shows 32 KB of ROM in its upper half: $01:8000 and $81:8000 both give
           offset 0x8000. */
        if (addr >= 0x8000) return gsu_rom_read(c, ((uint32_t)b << 15) | (addr & 0x7FFF));
        return 0;
    }
    /* The remaining banks are linear, 64 KB each: $41:1234 gives 0x11234. */
    return gsu_rom_read(c, ((uint32_t)(b - 0x40) << 16) | addr);
}

static void superfx_write(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value)
{
    uint8_t b = bank & 0x7F;
    if (is_system_bank(bank) && addr >= 0x3000 && addr < 0x3300) {
        if (c->gsu) gsu_write_register(c->gsu, addr, value);
        return;
    }
    if (b == 0x70 || b == 0x71) {
        /* The mask keeps only bit 0 of the bank, as bit 16, so writes reach the same offset as
           superfx_read. */
        gsu_ram_write(c, (((uint32_t)bank << 16) & 0x1FFFF) | addr, value);
        return;
    }
    /* Writes to ROM or unmapped addresses are dropped. */
    if (is_system_bank(bank) && in_window(addr)) gsu_ram_write(c, addr & 0x1FFF, value);
}

/* Banks $00-$1F and their mirrors $80-$9F hold the DSP-1 ports; dsp1_sram_window takes the same
   addresses in $20-$3F and $A0-$BF. */
static int dsp1_port_window(uint8_t bank, uint16_t addr)
{
    return is_system_bank(bank) && in_window(addr) && (bank & 0x7F) < 0x20;
}

static int dsp1_sram_window(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    return c->sram && c->sram_size && is_system_bank(bank) && in_window(addr) && (bank & 0x7F) >= 0x20;
}

uint8_t cart_read(Cartridge *c, uint8_t bank, uint16_t addr)
{
    if (!c) return 0;
    switch (c->mapper) {
    case CART_LOROM:
        return cart_read_lorom(c, bank, addr);
    case CART_HIROM:
        return cart_read_hirom(c, bank, addr);
    case CART_SUPERFX:
        return superfx_read(c, bank, addr);
    case CART_CX4:
        run_to_clock(c);
        if (c->cx4 && is_system_bank(bank) && in_window(addr)) return cx4_read(c->cx4, addr);
        /* While the chip's vectors are active they hide the ROM at the top of banks $00 and $80. */
        if (c->cx4 && cx4_vectors_active(c->cx4) && (bank == 0x00 || bank == 0x80) && addr >= 0xFFC0)
            return cx4_read_vector(c->cx4, addr);
        return cart_read_lorom(c, bank, addr);
    case CART_DSP1_LOROM:
    case CART_DSP1_HIROM:
        run_to_clock(c);
        if (dsp1_port_window(bank, addr)) {
            /* Address bit 12 picks the port: $6000 gives 0 and $7000 gives 1. */
            if (c->dsp1) return dsp1_read(c->dsp1, (addr >> 12) & 1);
            return 0;
        }
        /* The mask acts as a modulo only for a power-of-two size: with 0x800 bytes, $6900 reads
           offset 0x100. */
        if (dsp1_sram_window(c, bank, addr)) return c->sram[(addr & 0x1FFF) & (c->sram_size - 1)];
        return c->mapper == CART_DSP1_LOROM ? cart_read_lorom(c, bank, addr) : cart_read_hirom(c, bank, addr);
    case CART_SA1:
        run_to_clock(c);
        if (c->sa1) return sa1_read(c->sa1, bank, addr, 0xFF);
        return cart_read_lorom(c, bank, addr);
    case CART_SDD1: {
        uint32_t a24 = ((uint32_t)bank << 16) | addr;
        uint8_t v;
        run_to_clock(c);
        if (is_system_bank(bank) && addr >= 0x4800 && addr <= 0x4807)
            return c->sdd1 ? sdd1_read_register(c->sdd1, addr) : 0;
        if (bank < 0xC0 || !c->sdd1) return cart_read_lorom(c, bank, addr);
        /* A non-zero result means the chip has filled v; otherwise the byte comes from ROM as the
           chip maps it. */
        if (addr >= 0x8000 && sdd1_cpu_read(c->sdd1, a24, &v)) return v;
        return sdd1_read_rom(c->sdd1, a24);
    }
    default:
        return 0;
    }
}

void cart_write(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value)
{
    if (!c) return;
    switch (c->mapper) {
    case CART_LOROM:
        cart_write_lorom(c, bank, addr, value);
        return;
    case CART_HIROM:
        cart_write_hirom(c, bank, addr, value);
        return;
    case CART_SUPERFX:
        superfx_write(c, bank, addr, value);
        return;
    case CART_CX4:
        run_to_clock(c);
        if (c->cx4 && is_system_bank(bank) && in_window(addr)) cx4_write(c->cx4, addr, value);
        else cart_write_lorom(c, bank, addr, value);
        return;
    case CART_DSP1_LOROM:
    case CART_DSP1_HIROM:
        run_to_clock(c);
        if (dsp1_port_window(bank, addr)) {
            if (c->dsp1) dsp1_write(c->dsp1, (addr >> 12) & 1, value);
            /* The port range ends here even without a chip, so the write never reaches the board's
               own route. */
            return;
        }
        if (dsp1_sram_window(c, bank, addr)) {
            c->sram[(addr & 0x1FFF) & (c->sram_size - 1)] = value;
            return;
        }
        if (c->mapper == CART_DSP1_LOROM) cart_write_lorom(c, bank, addr, value);
        else cart_write_hirom(c, bank, addr, value);
        return;
    case CART_SA1:
        run_to_clock(c);
        if (c->sa1) sa1_write(c->sa1, bank, addr, value);
        else cart_write_lorom(c, bank, addr, value);
        return;
    case CART_SDD1:
        run_to_clock(c);
        if (is_system_bank(bank) && addr >= 0x4800 && addr <= 0x4807) {
            if (c->sdd1) sdd1_write_register(c->sdd1, addr, value);
            return;
        }
        cart_write_lorom(c, bank, addr, value);
        return;
    default:
        return;
    }
}

void cart_run_coprocessors(Cartridge *c, uint64_t target)
{
    if (!c) return;
    if (c->gsu) gsu_run_to(c->gsu, target);
    if (c->cx4) cx4_run_to(c->cx4, target);
    if (c->dsp1) dsp1_run_to(c->dsp1, target);
    if (c->sa1) {
        /* Handed over before the run, so that the SA-1 advances with the current CPU bus address. */
        sa1_set_cpu_bus_address(c->sa1, c->bus_address);
        sa1_run_to(c->sa1, target);
    }
}

/* Resets the chips only; battery RAM and the recorded bus address keep their contents. */
void cart_reset(Cartridge *c)
{
    if (!c) return;
    if (c->gsu) gsu_reset(c->gsu);
    if (c->cx4) cx4_reset(c->cx4);
    if (c->dsp1) dsp1_reset(c->dsp1);
    if (c->sa1) sa1_reset(c->sa1);
    if (c->sdd1) sdd1_reset(c->sdd1);
}
