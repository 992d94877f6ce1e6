/* Reference machine constructor and its contract check. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "chips/cx4/cx4.h"
#include "chips/dsp1/dsp1.h"
#include "chips/msu1/msu1.h"
#include "chips/sdd1/sdd1.h"
#include "chips/gsu/gsu.h"
#include "chips/sa1/sa1.h"
#include "core/cpu/cpu_state.h"
#include "core/hash/hash.h"
#include "core/dma/dma.h"
#include "chips/apu/dsp/dsp_shadow.h"
#include "chips/apu/module/apu.h"
#include "chips/ppu/ppu.h"
#include "core/runtime/game_info.h"
#include "core/state/le_bytes.h"
#include "platform/posix/env_switches.h"

/* Turns a ROM image into the one running machine: it picks the board from two possible header
   positions, allocates the records, copies the image and points the shared globals at them.
   snes_machine_build reads the header and passes mapper and RAM size to snes_machine_build_as,
   which destroys the old machine before allocating the new one. A chip that cannot be created does
   not fail the build; its pointer stays null and snes_machine_missing_parts reports it together
   with g_missing_files. snes_machine_check compares the globals with the records afterwards. Since
   those globals describe a single machine, two cannot exist side by side. */
uint8_t *g_ram;

/* Files the chips of the current machine could not load, and the
 * coprocessor its header names that is not emulated. */
static unsigned g_missing_files;

uint32_t snes_rom_copier_header(uint32_t size)
{
    /* An image of 524800 bytes leaves 512 and has the extra header; one of 524288 bytes leaves 0
       and has none. */
    return (size % 1024u) == 512u ? 512u : 0u;
}

static int printable_title(const uint8_t *t)
{
    /* Counts printable ASCII among the 21 title bytes. score_at divides the count by 7, so a title
       adds 0 to 3 points. */
    int i, n = 0;
    for (i = 0; i < 21; i++)
        if (t[i] >= 0x20 && t[i] < 0x7F) n++;
    return n;
}

/* The first match wins. SA-1 and S-DD1 need an exact mode and type; the others need a low type
   nibble of 3 or more and are told apart by the high nibble. Type 0x13 gives SuperFX, 0x03 a DSP-1
   board, and 0xF3 with sub-type 0x10 the Cx4. Whatever is not recognised becomes a plain LoROM or
   HiROM board, depending on the position being scored. */
static uint8_t mapper_for(uint8_t mode, uint8_t type, uint8_t sub_type, int hirom_position)
{
    uint8_t chip = type >> 4;
    int has_coprocessor = (type & 0x0F) >= 3;
    if (mode == 0x23 && (type == 0x34 || type == 0x35)) return CART_SA1;
    if (mode == 0x32 && (type == 0x43 || type == 0x45)) return CART_SDD1;
    if (has_coprocessor && chip == 1) return CART_SUPERFX;
    if (has_coprocessor && chip == 0xF && sub_type == 0x10) return CART_CX4;
    if (has_coprocessor && chip == 0) return hirom_position ? CART_DSP1_HIROM : CART_DSP1_LOROM;
    return hirom_position ? CART_HIROM : CART_LOROM;
}

static int score_at(const uint8_t *rom, uint32_t size, uint32_t base, int hirom_position, SnesRomHeader *h)
{
    const uint8_t *p;
    int score = 0;
    uint16_t complement, checksum;
    uint8_t mode;
    /* The block read below is 0x50 bytes long, ending with the vectors. On this return *h is left
       unwritten, so the caller must not use it. */
    if (base + 0x50 > size) return -1000;
    p = rom + base;
    memset(h, 0, sizeof *h);
    h->offset = base;
    h->map_mode = mode = p[0x25];
    h->cart_type = p[0x26];
    h->rom_size_code = p[0x27];
    h->ram_size_code = p[0x28];
    h->sub_type = p[0x0F];
    h->expansion_ram_code = p[0x0D];
    h->developer_id = p[0x2A];
    complement = le_get16(p + 0x2C);
    checksum = le_get16(p + 0x2E);
    h->reset_vector = le_get16(p + 0x4C);
    /* The two words must be bitwise opposites, such as 0x1234 and 0xEDCB. Blank areas filled with
       0x00 or 0xFF fail, because equal words give 0. */
    if ((uint16_t)(complement ^ checksum) == 0xFFFF) score += 4;
    if ((mode & 0xE0) == 0x20) {
        score += 2;
        /* Bit 0 of the mode tells HiROM from LoROM, so points go only to the position that agrees
           with it. */
        if (((mode & 0x01) != 0) == (hirom_position != 0)) score += 4;
        /* Mode 0x23 has bit 0 set although its header sits at the LoROM position, so it misses the
           points above; these make up for them. */
        if (!hirom_position && (mode == 0x23 || mode == 0x32)) score += 4;
    }
    /* Bank 0 shows ROM only from 0x8000 up, so a lower reset vector cannot start the game. The gap
       between both outcomes is 8 points, the largest of any single test. */
    if (h->reset_vector >= 0x8000) score += 4;
    else score -= 4;
    if (h->rom_size_code >= 7 && h->rom_size_code <= 13) score += 1;
    if (h->ram_size_code <= 9) score += 1;
    score += printable_title(p + 0x10) / 7;
    h->score = score;
    h->mapper = mapper_for(mode, h->cart_type, h->sub_type, hirom_position);
    if (h->mapper == CART_SUPERFX) {
        /* The expansion RAM code counts only in an extended header, marked by 0x33; otherwise the
           ordinary RAM code is used. Code 5 gives 1024 << 5 = 32768 bytes, and a code outside 1 to
           7 falls back to 64 KiB. */
        uint8_t n = (p[0x2A] == 0x33 && h->expansion_ram_code >= 1 && h->expansion_ram_code <= 7)
                        ? h->expansion_ram_code
                        : h->ram_size_code;
        h->sram_size = (n >= 1 && n <= 7) ? (1024u << n) : 0x10000u;
    } else {
        /* Code 3 gives 8192 bytes; 0 or a code above 9 gives no RAM. Each result is 0 or a power
           of two, as snes_machine_build_as demands. */
        h->sram_size = (h->ram_size_code >= 1 && h->ram_size_code <= 9) ? (1024u << h->ram_size_code) : 0;
    }
    return score;
}

int snes_rom_read_header(const uint8_t *rom, uint32_t size, SnesRomHeader *out)
{
    SnesRomHeader lo, hi;
    int slo, shi;
    /* From 0x8000 bytes on, the LoROM block fits exactly (0x7FB0 + 0x50), so lo is filled in
       below. In an image too short for the HiROM block, hi stays unset, but its -1000 loses to any
       LoROM score, which is -4 at worst. A tie also goes to LoROM. */
    if (!rom || size < 0x8000) return 0;
    slo = score_at(rom, size, 0x7FB0, 0, &lo);
    shi = score_at(rom, size, 0xFFB0, 1, &hi);
    *out = (shi > slo) ? hi : lo;
    return 1;
}

/* The S-DSP shadow rides along with every sound module, off unless
 * ORVANE_DSP_SHADOW is a non-zero number. It starts at gain 2 (its cubic
 * form carries a factor of one half) and needs four good windows before it
 * stands in for the integer mix. */
static void attach_dsp_shadow(ApuState *apu)
{
    const char *v = plat_env_switch("ORVANE_DSP_SHADOW");
    int enabled = v && strtol(v, NULL, 0) != 0;
    if (apu && apu->dsp)
        apu->dsp->shadow = dsp_shadow_create(enabled, 2.0f, 4);
}

/* Also takes a half-built machine: the records come from calloc, so whatever was not reached is
   null. The destroy functions are then called with null and have to accept it. */
static void free_machine(SnesMachine *m)
{
    if (!m) return;
    /* The runtime keeps no link into a freed block. */
    if (snes_cpu_block_reset_target() == m->cpu_block) snes_set_cpu_block_reset_target(0);
    ppu_destroy(m->ppu);
    apu_destroy(m->apu);
    msu1_destroy(m->msu1);
    if (m->cart) {
        /* The chips were handed the ROM and RAM pointers when created, so they go before that
           memory is freed. */
        sdd1_destroy(m->cart->sdd1);
        gsu_destroy(m->cart->gsu);
        cx4_destroy(m->cart->cx4);
        dsp1_destroy(m->cart->dsp1);
        sa1_destroy(m->cart->sa1);
        free(m->cart->rom);
        free(m->cart->sram);
        free(m->cart);
    }
    free(m->dma);
    free(m->wram);
    free(m->cpu_block);
    free(m);
}

void snes_machine_destroy(void)
{
    /* The console reset must not reach the freed register block. */
    if (g_snes)
        snes_set_cpu_block_reset_target(NULL);
    /* With no machine this does nothing, so destroying twice is harmless. The globals are cleared
       afterwards so that none keeps pointing into freed memory. */
    free_machine(g_snes);
    g_snes = 0;
    g_ram = 0;
    g_cpu.wram = 0;
    g_dma = 0;
    g_cart = 0;
    g_sram = 0;
    g_sram_size = 0;
    g_rom_fallback = 0;
}

/* A failed create leaves the chip pointer null without stopping the build. It runs after ROM and
   RAM are in place, since the create calls take both. */
static void build_coprocessors(Cartridge *c)
{
    switch (c->mapper) {
    case CART_SUPERFX:
        c->gsu = gsu_create_on(c->rom, c->rom_size, c->sram, c->sram_size);
        break;
    case CART_CX4:
        c->cx4 = cx4_create(c->rom, c->rom_size, c->sram, c->sram_size);
        /* The Cx4 stays attached without its data ROM; only the missing file is noted. */
        if (c->cx4 && !cx4_load_firmware(c->cx4)) {
            fprintf(stderr, "[build] Cx4 data ROM could not be loaded\n");
            g_missing_files |= SNES_PART_CX4_ROM;
        }
        break;
    case CART_DSP1_LOROM:
    case CART_DSP1_HIROM:
        c->dsp1 = dsp1_create();
        break;
    case CART_SA1:
        c->sa1 = sa1_create(c->rom, c->rom_size, c->sram, c->sram_size);
        break;
    case CART_SDD1:
        c->sdd1 = sdd1_create(c->rom, c->rom_size);
        break;
    default:
        break;
    }
}

SnesMachine *snes_machine_build_as(const uint8_t *rom, uint32_t size, uint8_t mapper, uint32_t sram_size)
{
    SnesMachine *m;
    Cartridge *c;
    /* Bad arguments are refused before the old machine is touched. An allocation failure further
       down comes too late for that and leaves no machine at all. */
    if (!rom || !size || mapper < CART_LOROM || mapper > CART_SDD1) return 0;
    /* Battery RAM addresses are wrapped with size - 1, which works only for powers of two. 0x2000
       & 0x1FFF is 0 and passes; 0x3000 & 0x2FFF is 0x2000 and is refused. Size 0, meaning no RAM,
       passes too. */
    if (sram_size & (sram_size - 1)) return 0;
    /* This frees the current cartridge's ROM, so rom must not point into it; the copy is made only
       later. */
    snes_machine_destroy();
    /* Must come before build_coprocessors, which may already set bits for the new machine. */
    g_missing_files = 0;
    m = calloc(1, sizeof *m);
    if (!m) return 0;
    m->cpu_block = calloc(1, sizeof *m->cpu_block);
    m->wram = calloc(1, SNES_WRAM_SIZE);
    m->dma = calloc(1, sizeof *m->dma);
    m->cart = c = calloc(1, sizeof *c);
    if (c) {
        c->rom = malloc(size);
        c->sram = sram_size ? calloc(1, sram_size) : 0;
    }
    /* One test covers all allocations. No global points at the new records yet, so freeing them is
       enough to undo the work. */
    if (!m->cpu_block || !m->wram || !m->dma || !c || !c->rom || (sram_size && !c->sram)) {
        free_machine(m);
        return 0;
    }
    memcpy(c->rom, rom, size);
    c->rom_size = size;
    c->rom_crc32 = crc32_buffer(c->rom, size);
    c->sram_size = sram_size;
    c->mapper = mapper;
    /* Points into g_cpu itself, so it stays valid when the context is cleared below. */
    c->clock = &g_cpu.master_clock;
    m->dma->machine = m;

    g_snes = m;
    g_ram = m->wram;
    /* A new machine starts with a new CPU context: power-on registers and
     * clocks at 0, whatever an earlier machine of this process left. */
    memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.s = 0x01FF;
    g_cpu.e = 1;
    g_cpu.m = 1;
    g_cpu.xf = 1;
    g_cpu.i = 1;
    /* Packed from the flags just set, so it has to follow them. */
    g_cpu.p = cpu_pack_p(&g_cpu);
    /* The memset above cleared this link, so it is set again here. */
    g_cpu.wram = m->wram;
    /* the refresh accounting starts with the fresh clock, not the old one's */
    snes_set_refresh_state(0, 0);
    g_dma = m->dma;
    g_cart = c;
    g_sram = c->sram;
    g_sram_size = c->sram_size;
    g_rom_fallback = c->rom;
    snes_set_cpu_block_reset_target(m->cpu_block);

    m->ppu = ppu_create();
    m->apu = apu_create();
    attach_dsp_shadow(m->apu);
    m->msu1 = msu1_create();
    msu1_init(m->msu1);
    build_coprocessors(c);
    /* Comes last, when the records are linked and the chips attached. */
    snes_reset_machine(m, 1);
    return m;
}

unsigned snes_rom_unemulated_chip(const SnesRomHeader *h)
{
    uint8_t chip = h->cart_type >> 4;
    /* bytes that cannot be a cartridge's header name nothing */
    if ((h->map_mode & 0xE0) != 0x20 || h->reset_vector < 0x8000) return 0;
    /* Low nibbles 0 to 2 mean ROM, RAM and battery without a coprocessor. */
    if ((h->cart_type & 0x0F) < 3) return 0;
    switch (chip) {
    case 0x0:
        if (h->cart_type == 0x03 && h->map_mode == 0x30) return SNES_PART_DSP4;
        if (h->cart_type == 0x05 && h->map_mode == 0x30 && h->developer_id == 0xB2) return SNES_PART_DSP3;
        return 0;
    case 0x2: return SNES_PART_OBC1;
    case 0x5: return SNES_PART_SRTC;
    case 0xE:
        switch (h->cart_type & 0x0F) {
        case 0x3: return SNES_PART_SGB;
        case 0x5: return SNES_PART_BSX;
        default: return SNES_PART_CUSTOM;
        }
    case 0xF:
        switch (h->sub_type) {
        case 0x00: return SNES_PART_SPC7110;
        case 0x01: return SNES_PART_ST010;
        case 0x02: return SNES_PART_ST018;
        /* This is the Cx4, which mapper_for turns into CART_CX4. */
        case 0x10: return 0;
        default: return SNES_PART_CUSTOM;
        }
    default: return 0;
    }
}

unsigned snes_rom_image_unemulated_chip(const uint8_t *rom, uint32_t size)
{
    SnesRomHeader h;
    uint32_t skip = snes_rom_copier_header(size);
    if (!rom || size <= skip || !snes_rom_read_header(rom + skip, size - skip, &h)) return 0;
    return snes_rom_unemulated_chip(&h);
}

SnesMachine *snes_machine_build(const uint8_t *rom, uint32_t size)
{
    SnesRomHeader h;
    SnesMachine *m;
    uint32_t skip = snes_rom_copier_header(size);
    if (!rom || size <= skip) return 0;
    if (!snes_rom_read_header(rom + skip, size - skip, &h)) return 0;
    m = snes_machine_build_as(rom + skip, size - skip, h.mapper, h.sram_size);
    /* the game runs as the board it is taken for, without the chip */
    if (m) g_missing_files |= snes_rom_unemulated_chip(&h);
    return m;
}

unsigned snes_machine_missing_parts(const SnesMachine *m)
{
    unsigned missing = 0;
    const Cartridge *c;
    if (!m) return ~0u;
    c = m->cart;
    if (!m->ppu) missing |= SNES_PART_PPU;
    if (!m->apu) missing |= SNES_PART_APU;
    /* The noted files belong to the current machine only, so another machine is judged by its own
       pointers. */
    if (m == g_snes) missing |= g_missing_files;
    if (!c) return missing;
    if (c->mapper == CART_SUPERFX && !c->gsu) missing |= SNES_PART_GSU;
    if (c->mapper == CART_CX4 && !c->cx4) missing |= SNES_PART_CX4;
    if ((c->mapper == CART_DSP1_LOROM || c->mapper == CART_DSP1_HIROM) && !c->dsp1) missing |= SNES_PART_DSP1;
    if (c->mapper == CART_SA1 && !c->sa1) missing |= SNES_PART_SA1;
    if (c->mapper == CART_SDD1 && !c->sdd1) missing |= SNES_PART_SDD1;
    return missing;
}

void snes_machine_note_missing_part(unsigned part)
{
    g_missing_files |= part;
}

int snes_machine_parts_text(unsigned parts, char *out, size_t out_size)
{
    static const struct {
        unsigned part;
        const char *name;
    } names[] = {
        {SNES_PART_PPU, "picture processor"}, {SNES_PART_APU, "sound module"},
        {SNES_PART_GSU, "SuperFX"},           {SNES_PART_CX4, "Cx4"},
        {SNES_PART_DSP1, "DSP-1"},            {SNES_PART_SA1, "SA-1"},
        {SNES_PART_SDD1, "SDD-1"},            {SNES_PART_CX4_ROM, "Cx4 data ROM"},
        {SNES_PART_DSP1_ROM, "DSP-1 firmware"}, {SNES_PART_MSU1_DATA, "MSU-1 data file"},
        {SNES_PART_OBC1, "OBC1"},             {SNES_PART_SRTC, "S-RTC"},
        {SNES_PART_SPC7110, "SPC7110"},       {SNES_PART_ST010, "ST010/ST011"},
        {SNES_PART_ST018, "ST018"},           {SNES_PART_CUSTOM, "custom chip"},
        {SNES_PART_DSP3, "DSP-3"},            {SNES_PART_DSP4, "DSP-4"},
        {SNES_PART_SGB, "Super Game Boy"},    {SNES_PART_BSX, "Satellaview"},
    };
    size_t i;
    int len = 0;
    unsigned known = 0;
    if (out && out_size) out[0] = 0;
    for (i = 0; i < sizeof names / sizeof names[0]; i++) {
        /* Collected before the skip below, so that bits left over at the end are really without a
           name. */
        known |= names[i].part;
        if (!(parts & names[i].part)) continue;
        /* Once the text no longer fits, the offset stops at out_size and snprintf gets no room,
           yet len keeps growing. With out_size 8, "SuperFX" fills the buffer and ", DSP-1" adds
           nothing visible, but the result is 14. */
        size_t used = (out && (size_t)len < out_size) ? (size_t)len : out_size;
        int n = snprintf(out ? out + used : 0, out ? out_size - used : 0, "%s%s", len ? ", " : "", names[i].name);
        if (n > 0) len += n;
    }
    /* Bits without a name are shown together in hexadecimal, so they are not dropped silently. */
    if (parts & ~known) {
        size_t used = (out && (size_t)len < out_size) ? (size_t)len : out_size;
        int n = snprintf(out ? out + used : 0, out ? out_size - used : 0, "%sparts 0x%X", len ? ", " : "",
                         parts & ~known);
        if (n > 0) len += n;
    }
    return len;
}

/* Returns from the function that uses it and needs its why and why_size; why may be null. */
#define FAIL(msg)                                            \
    do {                                                     \
        if (why && why_size) snprintf(why, why_size, "%s", msg); \
        return 0;                                            \
    } while (0)

int snes_machine_check(const SnesMachine *m, char *why, size_t why_size)
{
    const Cartridge *c;
    if (why && why_size) why[0] = 0;
    if (!m) FAIL("no machine");
    /* Only the current machine can pass, since the tests below compare its records with the
       globals. */
    if (m != g_snes) FAIL("machine link");
    if (!m->cpu_block) FAIL("CPU register block");
    if (!m->wram || g_ram != m->wram || g_cpu.wram != m->wram) FAIL("work RAM links");
    if (!m->dma || g_dma != m->dma || m->dma->machine != m) FAIL("DMA block links");
    c = m->cart;
    if (!c || g_cart != c) FAIL("cartridge link");
    if (c->mapper < CART_LOROM || c->mapper > CART_SDD1) FAIL("mapper kind");
    if (!c->rom || !c->rom_size) FAIL("ROM");
    if (g_sram != c->sram || g_sram_size != c->sram_size) FAIL("battery RAM links");
    /* RAM pointer and size must be both set or both 0, and the size a power of two for the address
       masks. */
    if ((c->sram_size != 0) != (c->sram != 0) || (c->sram_size & (c->sram_size - 1))) FAIL("battery RAM size");
    if (c->clock != &g_cpu.master_clock) FAIL("cartridge clock link");
    /* Any place inside the ROM will do; one past its end is refused. */
    if (!g_rom_fallback || g_rom_fallback < c->rom || g_rom_fallback >= c->rom + c->rom_size) FAIL("fallback ROM");
    /* These tests catch a chip on the wrong board. A chip that is absent passes and is left to
       snes_machine_missing_parts. */
    if (c->gsu && c->mapper != CART_SUPERFX) FAIL("SuperFX on another board");
    if (c->cx4 && c->mapper != CART_CX4) FAIL("Cx4 on another board");
    if (c->dsp1 && c->mapper != CART_DSP1_LOROM && c->mapper != CART_DSP1_HIROM) FAIL("DSP-1 on another board");
    if (c->sa1 && c->mapper != CART_SA1) FAIL("SA-1 on another board");
    if (c->sdd1 && c->mapper != CART_SDD1) FAIL("SDD-1 on another board");
    return 1;
}
