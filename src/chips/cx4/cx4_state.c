/* Cx4 record: construction, the data ROM file, reset and the save-state
 * block. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "chips/cx4/cx4_internal.h"
#include "chips/firmware/firmware_file.h"

int cx4_header_mapping_mode(const uint8_t *rom, uint32_t rom_size)
{
    /* The size test keeps offset 0x7FD5 inside the image; a missing or shorter image counts as
       mode 0. */
    if (!rom || rom_size < 0x8000) return 0;
    return rom[0x7FD5] & 1;
}

/* The record borrows the ROM and SRAM buffers without copying them, and cx4_destroy frees only the
   record, so the caller must keep both alive longer. Pointer and size are settled together: a null
   pointer gets size 0 and a size of 0 gets a null pointer. */
Cx4State *cx4_create_with(uint8_t *rom, uint32_t rom_size, uint8_t *sram, uint32_t sram_size, int mapping_mode)
{
    Cx4State *x = calloc(1, sizeof *x);
    if (!x) return NULL;
    x->rom = rom_size ? rom : NULL;
    x->rom_size = rom ? rom_size : 0;
    x->sram = sram_size ? sram : NULL;
    x->sram_size = sram ? sram_size : 0;
    x->mapping_mode = mapping_mode ? 1 : 0;
    cx4_reset(x);
    return x;
}

Cx4State *cx4_create(uint8_t *rom, uint32_t rom_size, uint8_t *sram, uint32_t sram_size)
{
    return cx4_create_with(rom, rom_size, sram, sram_size, cx4_header_mapping_mode(rom, rom_size));
}

void cx4_destroy(struct Cx4State *x)
{
    if (!x) return;
    free(x);
}

int cx4_load_data_rom(Cx4State *x, const uint8_t *bytes, size_t size)
{
    unsigned i;
    if (!x || !bytes || size != CX4_DATA_ROM_SIZE) return 0;
    /* Words are stored low byte first: bytes 01 02 03 become 0x030201. The exact size check above
       keeps the last index, 1023 * 3 + 2 = 3071, in range. */
    for (i = 0; i < 1024; i++)
        x->data_rom[i] = (uint32_t)bytes[i * 3] | ((uint32_t)bytes[i * 3 + 1] << 8) | ((uint32_t)bytes[i * 3 + 2] << 16);
    x->data_rom_loaded = 1;
    return 1;
}

int cx4_load_firmware(struct Cx4State *x)
{
    static const char *const names[] = {"cx4.rom"};
    uint8_t buf[CX4_DATA_ROM_SIZE];
    if (!x) return 0;
    if (!chip_firmware_read("ORVANE_CX4_ROM", names, 1, buf, sizeof buf, "cx4", "a 3072-byte Cx4 data ROM"))
        return 0;
    return cx4_load_data_rom(x, buf, sizeof buf);
}

/* Clears the chip's working state but leaves the ROM and SRAM buffers, the mapping mode and the
   loaded data ROM alone, so the firmware need not be loaded again after a reset. */
void cx4_reset(Cx4State *x)
{
    if (!x) return;
    memset(x->cache, 0, sizeof x->cache);
    memset(x->ram, 0, sizeof x->ram);
    x->pc_page = 0;
    x->ip = 0;
    x->n = x->z = x->c = x->v = 0;
    x->irq_flag = 0;
    x->a = 0;
    x->p = 0;
    x->mac = 0;
    x->mdr = x->rom_data = x->ram_data = x->mar = x->dpr = 0;
    memset(x->r, 0, sizeof x->r);
    x->stopped = 0;
    x->idle = 1;
    x->irq_disabled = 0;
    x->r7f52 = 1;
    memset(x->vectors, 0, sizeof x->vectors);
    x->rom_wait = x->ram_wait = 3;
    x->suspended = x->suspend_cycles = 0;
    x->cache_pending = x->cache_page = 0;
    x->lock[0] = x->lock[1] = 0;
    /* The cache was just zeroed, so its tags must no longer name the pages it held. */
    x->tag[0] = x->tag[1] = CX4_TAG_INVALID;
    x->program_base = 0;
    x->start_page = 0;
    x->start_ip = 0;
    x->dma_active = 0;
    x->dma_source = x->dma_dest = 0;
    x->dma_length = 0;
    x->bus_pending = x->bus_read = x->bus_write = x->bus_wait = 0;
    x->bus_address = 0;
    memset(x->stack, 0, sizeof x->stack);
    x->irq_line = 0;
    x->budget = 0;
    x->remainder = 0;
    x->last_clock = 0;
    /* Makes the next cx4_run_to take its target as the clock base; otherwise the chip would owe
       cycles for all the time since clock 0. */
    x->rebase = 1;
    x->running = 0;
}

static void execution_block(StateStream *s, Cx4State *x)
{
    /* The order of these calls is the save format, and cx4_serialize uses the same path for
       reading and writing. A field moved or added here shifts everything after it in existing
       states. */
    uint32_t *words[] = {&x->mdr, &x->rom_data, &x->ram_data, &x->mar, &x->dpr};
    unsigned i;
    state_u16(s, &x->pc_page);
    state_u8(s, &x->ip);
    state_u8(s, &x->n);
    state_u8(s, &x->z);
    state_u8(s, &x->c);
    state_u8(s, &x->v);
    state_u8(s, &x->irq_flag);
    state_u32(s, &x->a);
    state_u16(s, &x->p);
    state_pad(s, 2);
    state_u64(s, &x->mac);
    for (i = 0; i < 5; i++) state_u32(s, words[i]);
    for (i = 0; i < 16; i++) state_u32(s, &x->r[i]);
    state_pad(s, 4);
}

static void control_block(StateStream *s, Cx4State *x)
{
    /* Eight consecutive one-byte fields of the format; their order in this table matters as much
       as the order of the calls below. */
    uint8_t *bytes[] = {&x->rom_wait, &x->ram_wait, &x->suspended, &x->suspend_cycles,
                        &x->cache_pending, &x->cache_page, &x->lock[0], &x->lock[1]};
    unsigned i;
    state_u8(s, &x->stopped);
    state_u8(s, &x->idle);
    state_u8(s, &x->irq_disabled);
    state_u8(s, &x->r7f52);
    state_bytes(s, x->vectors, 32);
    for (i = 0; i < 8; i++) state_u8(s, bytes[i]);
    state_u32(s, &x->tag[0]);
    state_u32(s, &x->tag[1]);
    state_u32(s, &x->program_base);
    state_u16(s, &x->start_page);
    state_u8(s, &x->start_ip);
    state_pad(s, 1);
    state_u8(s, &x->dma_active);
    state_pad(s, 3);
    state_u32(s, &x->dma_source);
    state_u32(s, &x->dma_dest);
    state_u16(s, &x->dma_length);
    state_pad(s, 2);
    state_u8(s, &x->bus_pending);
    state_u8(s, &x->bus_read);
    state_u8(s, &x->bus_write);
    state_u8(s, &x->bus_wait);
    state_u32(s, &x->bus_address);
}

static uint8_t bit(uint8_t v) { return v ? 1 : 0; }

/* Whatever a state file holds, the loaded values stay inside what the chip
 * can reach. */
static void settle_loaded(Cx4State *x)
{
    /* Any nonzero byte becomes 1. Code elsewhere relies on that: the lock register is read as
       lock[1] * 2 + lock[0], which a larger value would spoil. */
    uint8_t *flags[] = {&x->n, &x->z, &x->c, &x->v, &x->irq_flag, &x->stopped, &x->idle, &x->irq_disabled,
                        &x->r7f52, &x->suspended, &x->cache_pending, &x->lock[0], &x->lock[1], &x->dma_active,
                        &x->bus_pending, &x->bus_read, &x->bus_write, &x->irq_line};
    unsigned i;
    for (i = 0; i < sizeof flags / sizeof flags[0]; i++) *flags[i] = bit(*flags[i]);
    x->pc_page &= 0x7FFF;
    x->p &= 0x7FFF;
    x->start_page &= 0x7FFF;
    x->cache_page &= 1;
    x->a &= CX4_MASK24;
    x->mac &= 0xFFFFFFFFFFFFull;
    x->mdr &= CX4_MASK24;
    x->rom_data &= CX4_MASK24;
    x->ram_data &= CX4_MASK24;
    x->mar &= CX4_MASK24;
    x->dpr &= CX4_MASK24;
    for (i = 0; i < 16; i++) x->r[i] &= CX4_MASK24;
    for (i = 0; i < 8; i++) x->stack[i] &= 0x7FFFFFu;
    /* A real tag fits in 24 bits, so anything larger is taken as an empty page. */
    for (i = 0; i < 2; i++)
        if (x->tag[i] > CX4_MASK24) x->tag[i] = CX4_TAG_INVALID;
    x->rom_wait &= 7;
    x->ram_wait &= 7;
    /* Register writes only produce multiples of 32 from 0 to 224, which are the values this mask
       lets through. */
    x->suspend_cycles = (uint8_t)(x->suspend_cycles & 0xE0);
    x->program_base &= CX4_MASK24;
    x->dma_source &= CX4_MASK24;
    x->dma_dest &= CX4_MASK24;
    x->bus_address &= CX4_MASK24;
    if (x->bus_wait > 8) x->bus_wait = 8;
    /* An implausible budget is dropped to 0 rather than clamped. This bounds the work of the next
       cx4_run_to and keeps its budget + 4096 from overflowing. */
    if (x->budget < -(int64_t)(1 << 21) || x->budget > (int64_t)CX4_CLOCK_HZ) x->budget = 0;
    x->remainder %= CX4_MASTER_HZ;
    /* last_clock is not part of the block, so the old base means nothing after a load and the next
       target replaces it. */
    x->rebase = 1;
}

void cx4_serialize(struct Cx4State *x, StateStream *s)
{
    unsigned i, j;
    uint64_t budget;
    if (!x || !s) return;
    for (i = 0; i < 2; i++)
        for (j = 0; j < 256; j++) state_u16(s, &x->cache[i][j]);
    state_bytes(s, x->ram, CX4_RAM_SIZE);
    execution_block(s, x);
    control_block(s, x);
    for (i = 0; i < 8; i++) state_u32(s, &x->stack[i]);
    state_u8(s, &x->irq_line);
    /* The stream takes an unsigned value, so the signed budget passes through a copy. Storing it
       back changes nothing when saving and delivers the loaded value when reading. */
    budget = (uint64_t)x->budget;
    state_u64(s, &budget);
    x->budget = (int64_t)budget;
    state_u32(s, &x->remainder);
    /* Only a pass that really brings values in may correct them; saving must leave the running
       chip as it was. */
    if (state_stream_is_reading(s) && state_stream_copies(s)) settle_loaded(x);
}
