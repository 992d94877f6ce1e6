/* SA-1 memory map: the ROM bank mapper, BW-RAM with its protected area,
 * I-RAM write protection and the S-CPU's view of the cartridge. */
#include "chips/sa1/sa1_internal.h"

/* Serves the S-CPU's accesses to the cartridge and holds the ROM and BW-RAM helpers that the
   SA-1's own bus, the DMA unit and the bit reads use too. sa1_read and sa1_write separate the
   register range from memory and record the value in open_bus. sa1_map_pointer offers a direct
   pointer instead, or null where no plain byte stands behind the address. ROM addresses pass
   through sa1_rom_linear and then the size reduction; BW-RAM offsets pass through sa1_bw_index. */
static int is_system_bank(uint8_t bank) { return (bank & 0x40) == 0; }

static uint32_t reduce(uint32_t offset, uint32_t size)
{
    /* A power-of-two size can be masked, other sizes need the modulo: with 0x180000 bytes, offset
       0x190000 becomes 0x10000. The size must not be 0, which the callers check first. */
    return (size & (size - 1)) ? offset % size : offset & (size - 1);
}

uint32_t sa1_rom_linear(const Sa1State *s, uint8_t bank, uint16_t addr)
{
    uint32_t a;
    if (bank >= 0xC0) {
        /* Each region is sixteen banks, or 1 MB: bank $D2 is region 1, and with block 5 its
           address 0 maps to 0x520000. */
        unsigned region = (bank >> 4) & 3;
        uint32_t block = s->regs[SA1R_XB + region * 2 + 1] & 7;
        a = (block << 20) + ((((uint32_t)bank << 16) | addr) & 0xFFFFF);
    } else {
        unsigned region;
        /* Banks hold 32 KB each here, and bank bit 7 adds 2 MB: $A1:8123 gives 0x308123, which
           lies in region 3. */
        a = ((uint32_t)(bank >> 7) << 21) + (uint32_t)(bank & 0x3F) * 0x8000u + (addr & 0x7FFF);
        region = (a >> 20) & 3;
        /* With the mapping bit clear the region keeps its fixed megabyte; banks from $C0 up use
           the block number regardless of that bit. */
        if (s->regs[SA1R_XB + region * 2])
            a = ((uint32_t)(s->regs[SA1R_XB + region * 2 + 1] & 7) << 20) + (a & 0xFFFFF);
    }
    return a & 0x7FFFFF;
}

uint8_t sa1_rom_byte(Sa1State *s, uint32_t linear)
{
    if (!s->rom || !s->rom_size) return s->open_bus;
    return s->rom[reduce(linear, s->rom_size)];
}

uint8_t sa1_rom_read24(Sa1State *s, uint32_t addr24)
{
    uint8_t bank = (uint8_t)(addr24 >> 16);
    uint16_t addr = (uint16_t)addr24;
    if (bank >= 0xC0 || (is_system_bank(bank) && addr >= 0x8000))
        return sa1_rom_byte(s, sa1_rom_linear(s, bank, addr));
    return s->open_bus;
}

int64_t sa1_bw_index(const Sa1State *s, uint32_t offset)
{
    if (!s->bwram || !s->bwram_size) return -1;
    return reduce(offset, s->bwram_size);
}

uint8_t sa1_bw_read(Sa1State *s, uint32_t offset)
{
    int64_t i = sa1_bw_index(s, offset);
    return i < 0 ? s->open_bus : s->bwram[i];
}

void sa1_bw_write(Sa1State *s, uint32_t offset, uint8_t value)
{
    int64_t i = sa1_bw_index(s, offset);
    /* Code 2 protects the first 1,024 bytes. From code 10 on the area spans the full 256 KB that
       the masked offset can reach. */
    uint32_t protected_end = 256u << (s->regs[SA1R_BWPA] & 15);
    if (i < 0) return;
    if (!s->regs[SA1R_SBWE] && !s->regs[SA1R_CBWE] && (offset & 0x3FFFF) < protected_end) return;
    s->bwram[i] = value;
}

static uint32_t window_offset(const Sa1State *s, uint16_t addr)
{
    return ((uint32_t)(s->regs[SA1R_BMAPS] & 0x1F) << 13) + (addr & 0x1FFF);
}

static int vector_substituted(const Sa1State *s, uint8_t bank, uint16_t addr, uint16_t *vector)
{
    /* Other banks that mirror the same ROM bytes show the ROM content, not the substituted vector. */
    if (bank != 0x00 && bank != 0x80) return 0;
    if ((addr == 0xFFEA || addr == 0xFFEB) && s->regs[SA1R_SCNT_NMI_SWITCH]) {
        *vector = sa1_reg16(s, SA1R_SNV);
        return 1;
    }
    if ((addr == 0xFFEE || addr == 0xFFEF) && s->regs[SA1R_SCNT_IRQ_SWITCH]) {
        *vector = sa1_reg16(s, SA1R_SIV);
        return 1;
    }
    return 0;
}

/* S-CPU BW-RAM read: through the type-1 conversion while it is active. */
static uint8_t scpu_bw_read(Sa1State *s, uint32_t offset)
{
    /* This read can write converted tile data into I-RAM, so it has a side effect that a plain
       BW-RAM read lacks. */
    if (s->conv_active) return sa1_convert_type1_read(s, offset);
    return sa1_bw_read(s, offset);
}

static uint8_t scpu_memory_read(Sa1State *s, uint8_t bank, uint16_t addr)
{
    uint16_t vector;
    if (is_system_bank(bank)) {
        /* The S-CPU sees I-RAM only here; $0000-$07FF, where the SA-1 also has it, falls through
           to open bus. */
        if (addr >= 0x3000 && addr < 0x3800) return s->iram[addr & 0x7FF];
        if (addr >= 0x6000 && addr < 0x8000) return scpu_bw_read(s, window_offset(s, addr));
        if (addr >= 0x8000) {
            if (vector_substituted(s, bank, addr, &vector)) return (uint8_t)(addr & 1 ? vector >> 8 : vector);
            return sa1_rom_byte(s, sa1_rom_linear(s, bank, addr));
        }
        return s->open_bus;
    }
    if (bank >= 0x40 && bank <= 0x4F) return scpu_bw_read(s, ((uint32_t)(bank & 15) << 16) + addr);
    if (bank >= 0xC0) return sa1_rom_byte(s, sa1_rom_linear(s, bank, addr));
    return s->open_bus;
}

/* S-CPU registers: $2300 is the only one that reads. */
static uint8_t scpu_register_read(Sa1State *s, uint16_t addr)
{
    if (addr != 0x2300) return s->open_bus;
    /* The flags are shifted without masking and so must be exactly 0 or 1. A pending SA-1
       interrupt with message 5 and all else clear reads as 0x85. */
    return (uint8_t)(s->regs[SA1R_FLAG_SA1_IRQ] << 7 | s->regs[SA1R_SCNT_IRQ_SWITCH] << 6 |
                     s->regs[SA1R_FLAG_CHDMA] << 5 | s->regs[SA1R_SCNT_NMI_SWITCH] << 4 |
                     (s->regs[SA1R_MSG_TO_SCPU] & 15));
}

static int in_registers(uint8_t bank, uint16_t addr)
{
    return is_system_bank(bank) && addr >= 0x2200 && addr < 0x2400;
}

uint8_t sa1_read(Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t open_bus)
{
    uint8_t v;
    /* The caller's open-bus value serves only when there is no chip; otherwise the chip's own
       open_bus is used. */
    if (!sa1) return open_bus;
    v = in_registers(bank, addr) ? scpu_register_read(sa1, addr) : scpu_memory_read(sa1, bank, addr);
    sa1->open_bus = v;
    return v;
}

static void scpu_memory_write(Sa1State *s, uint8_t bank, uint16_t addr, uint8_t value)
{
    if (is_system_bank(bank)) {
        if (addr >= 0x3000 && addr < 0x3800) {
            /* One enable bit covers 256 bytes, so $3200 is governed by bit 2. */
            if (s->regs[SA1R_SIWP] & (1u << ((addr >> 8) & 7))) s->iram[addr & 0x7FF] = value;
        } else if (addr >= 0x6000 && addr < 0x8000) {
            sa1_bw_write(s, window_offset(s, addr), value);
        }
        return;
    }
    if (bank >= 0x40 && bank <= 0x4F) sa1_bw_write(s, ((uint32_t)(bank & 15) << 16) + addr, value);
}

/* Use the pointer for reading: storing through it would skip the write enables and the protected
   area. It also goes stale once the bank registers, vector switches or conv_active change. */
uint8_t *sa1_map_pointer(Sa1State *sa1, uint8_t bank, uint16_t addr)
{
    uint16_t vector;
    int64_t i;
    if (!sa1) return 0;
    if (is_system_bank(bank)) {
        if (addr >= 0x3000 && addr < 0x3800) return &sa1->iram[addr & 0x7FF];
        if (addr >= 0x6000 && addr < 0x8000) {
            /* During type-1 conversion a read has to run the converter, so no pointer is given. */
            i = sa1->conv_active ? -1 : sa1_bw_index(sa1, window_offset(sa1, addr));
            return i < 0 ? 0 : &sa1->bwram[i];
        }
        /* A substituted vector lives in the register block, not in ROM, so null sends the caller
           to sa1_read. */
        if (addr < 0x8000 || vector_substituted(sa1, bank, addr, &vector)) return 0;
    } else if (bank >= 0x40 && bank <= 0x4F) {
        i = sa1->conv_active ? -1 : sa1_bw_index(sa1, ((uint32_t)(bank & 15) << 16) + addr);
        return i < 0 ? 0 : &sa1->bwram[i];
    } else if (bank < 0xC0) {
        return 0;
    }
    /* Both ROM ranges, the upper half of system banks and banks from $C0, arrive here. */
    if (!sa1->rom || !sa1->rom_size) return 0;
    return &sa1->rom[reduce(sa1_rom_linear(sa1, bank, addr), sa1->rom_size)];
}

void sa1_write(Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t value)
{
    if (!sa1) return;
    sa1->open_bus = value;
    if (in_registers(bank, addr)) {
        sa1_scpu_register_write(sa1, addr, value);
        return;
    }
    scpu_memory_write(sa1, bank, addr, value);
}
