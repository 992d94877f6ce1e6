/* Cartridge memory map: ROM lookup and battery-RAM offsets by mapper. */
#include "core/cart/cartridge.h"
#include "chips/sa1/sa1.h"
#include "chips/sdd1/sdd1.h"

/* Translates a bank and address into a place in the cartridge's ROM or battery RAM, following the
   wiring of each board. cart_rom_address chooses the rule by mapper and returns null where no ROM
   answers; the offset functions return -1 where no RAM does. The read functions try RAM first,
   then ROM, and give 0 when neither answers, while the write functions reach RAM only and drop
   other writes. RAM offsets are wrapped with a mask, so the RAM size must be a power of two. */
Cartridge *g_cart;
uint8_t *g_sram;
uint32_t g_sram_size;

/* True for banks 0x00-0x3F and 0x80-0xBF. */
static int is_system_bank(uint8_t bank) { return (bank & 0x40) == 0; }
static int in_window(uint16_t addr) { return addr >= 0x6000 && addr < 0x8000; }

static const uint8_t *rom_at(const Cartridge *c, uint32_t offset)
{
    /* most ROMs are a power of two long: a mask instead of a division */
    uint32_t size = c->rom_size;
    /* Offsets past the end wrap round: in a 3 MiB image, 0x380000 % 0x300000 reads from 0x80000. */
    return c->rom + ((size & (size - 1)) == 0 ? offset & (size - 1) : offset % size);
}

static const uint8_t *lorom_byte(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    /* Each bank adds 32 KiB and address bit 15 is dropped: bank 0x81, address 0x8010 gives offset
       0x8010. */
    return rom_at(c, ((uint32_t)(bank & 0x7F) << 15) | (addr & 0x7FFF));
}

static const uint8_t *hirom_byte(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    /* Each bank adds 64 KiB: bank 0xC1, address 0x2345 gives offset 0x12345. */
    return rom_at(c, ((uint32_t)(bank & 0x3F) << 16) | addr);
}

static int lorom_sram_bank(uint8_t bank)
{
    /* Leaves out 0x7E and 0x7F, which are work RAM. */
    return (bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0;
}

static const uint8_t *cx4_style(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    if (addr >= 0x8000 || !is_system_bank(bank)) return lorom_byte(c, bank, addr);
    return 0;
}

static const uint8_t *hirom_style(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    if (addr >= 0x8000 || !is_system_bank(bank)) return hirom_byte(c, bank, addr);
    return 0;
}

/* DSP-1 boards: the chip's window, and battery RAM's window when present. */
static int dsp1_hides(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    uint8_t b = bank & 0x7F;
    if (!in_window(addr) || !is_system_bank(bank)) return 0;
    if (b < 0x20) return 1;
    return c->sram && c->sram_size;
}

const uint8_t *cart_rom_address(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    if (!c || !c->rom || !c->rom_size || bank == 0x7E || bank == 0x7F) return 0;
    switch (c->mapper) {
    case CART_LOROM:
        if (addr >= 0x8000) return lorom_byte(c, bank, addr);
        /* Without battery RAM the lower half of these banks shows ROM like its neighbours, so this
           has to be tested before the line below. */
        if (lorom_sram_bank(bank) && c->sram && c->sram_size) return 0;
        if (!is_system_bank(bank)) return lorom_byte(c, bank, addr);
        return 0;
    case CART_HIROM:
        return hirom_style(c, bank, addr);
    case CART_SUPERFX:
        return 0;
    case CART_CX4:
        return cx4_style(c, bank, addr);
    case CART_DSP1_LOROM:
        if (dsp1_hides(c, bank, addr)) return 0;
        return cx4_style(c, bank, addr);
    case CART_DSP1_HIROM:
        if (dsp1_hides(c, bank, addr)) return 0;
        return hirom_style(c, bank, addr);
    case CART_SA1:
        if (c->sa1) return sa1_map_pointer(c->sa1, bank, addr);
        return cx4_style(c, bank, addr);
    case CART_SDD1: {
        int32_t off;
        if (is_system_bank(bank) && addr >= 0x4800 && addr <= 0x4807) return 0;
        if (bank >= 0xC0) {
            uint32_t a24 = ((uint32_t)bank << 16) | addr;
            /* without the chip, its power-on bank registers 0-3 */
            off = c->sdd1 ? sdd1_map_rom(c->sdd1, a24) : (int32_t)(a24 & 0x3FFFFF);
            /* Past the end of the image there is nothing here, unlike rom_at, which wraps. */
            if (off < 0 || (uint32_t)off >= c->rom_size) return 0;
            return c->rom + off;
        }
        /* A negative offset means the chip does not map this address, and the plain LoROM layout
           decides. */
        off = c->sdd1 ? sdd1_rom_offset(c->sdd1, bank, addr) : -1;
        if (off >= 0 && (uint32_t)off < c->rom_size) return c->rom + off;
        return cx4_style(c, bank, addr);
    }
    default:
        return 0;
    }
}

void cart_note_bus_address(uint8_t bank, uint16_t addr)
{
    if (g_cart) g_cart->bus_address = ((uint32_t)bank << 16) | addr;
}

int32_t cart_lorom_sram_offset(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    if (!c || !c->sram || !c->sram_size || addr >= 0x8000 || !lorom_sram_bank(bank)) return -1;
    /* Each bank adds 32 KiB before the mask: bank 0x71, address 0x0123 gives 0x8123, which stays
       so in 64 KiB of RAM and becomes 0x0123 in 8 KiB. */
    return (int32_t)((addr | ((uint32_t)(bank & 0xF) << 15)) & (c->sram_size - 1));
}

static int32_t hirom_sram_offset(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    if (!c || !c->sram || !c->sram_size || !is_system_bank(bank) || !in_window(addr)) return -1;
    /* Each bank adds the 8 KiB of its window: bank 0x21, address 0x6010 gives 0x42010, or 0x0010
       in 8 KiB of RAM. */
    return (int32_t)((((uint32_t)(bank & 0x3F) << 13) | (addr & 0x1FFF)) & (c->sram_size - 1));
}

uint8_t cart_read_lorom(Cartridge *c, uint8_t bank, uint16_t addr)
{
    int32_t off = cart_lorom_sram_offset(c, bank, addr);
    const uint8_t *p;
    /* RAM has to come first, as some boards' ROM rules also answer for these addresses. */
    if (off >= 0) return c->sram[off];
    p = cart_rom_address(c, bank, addr);
    return p ? *p : 0;
}

uint8_t cart_read_hirom(Cartridge *c, uint8_t bank, uint16_t addr)
{
    int32_t off = hirom_sram_offset(c, bank, addr);
    const uint8_t *p;
    if (off >= 0) return c->sram[off];
    p = cart_rom_address(c, bank, addr);
    return p ? *p : 0;
}

void cart_write_lorom(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value)
{
    int32_t off = cart_lorom_sram_offset(c, bank, addr);
    if (off >= 0) c->sram[off] = value;
}

void cart_write_hirom(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value)
{
    int32_t off = hirom_sram_offset(c, bank, addr);
    if (off >= 0) c->sram[off] = value;
}
