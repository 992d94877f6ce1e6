/* Whether cartridge memory really lies behind a bank outside the system
 * banks: ROM within the image's size (mirrors of a smaller image do not
 * count) or battery RAM. */
#include "core/cart/cartridge.h"

static int within_image(const Cartridge *c, uint32_t linear)
{
    return linear < c->rom_size;
}

int cart_backs_code(const Cartridge *c, uint8_t bank, uint16_t addr)
{
    if (bank == 0x7E || bank == 0x7F)
        return 1;
    if (!c || !c->rom || !c->rom_size)
        return 0;
    switch (c->mapper) {
    case CART_LOROM:
    case CART_CX4:
    case CART_DSP1_LOROM:
        if (cart_lorom_sram_offset(c, bank, addr) >= 0)
            return 1;
        return cart_rom_address(c, bank, addr) &&
               within_image(c, ((uint32_t)(bank & 0x7F) << 15) | (addr & 0x7FFF));
    case CART_HIROM:
    case CART_DSP1_HIROM:
        return cart_rom_address(c, bank, addr) && within_image(c, ((uint32_t)(bank & 0x3F) << 16) | addr);
    case CART_SUPERFX: {
        uint8_t b = bank & 0x7F;
        if (b == 0x70 || b == 0x71)
            return 1;
        return b >= 0x40 && b <= 0x5F && within_image(c, ((uint32_t)(b & 0x1F) << 16) | addr);
    }
    case CART_SA1:
        if (bank >= 0x40 && bank <= 0x4F)
            return 1; /* BW-RAM */
        return cart_rom_address(c, bank, addr) != 0;
    default:
        if (cart_lorom_sram_offset(c, bank, addr) >= 0)
            return 1;
        return cart_rom_address(c, bank, addr) != 0;
    }
}
