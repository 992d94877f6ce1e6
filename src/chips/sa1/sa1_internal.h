/* Shared between the SA-1's files: register-block access, memory helpers,
 * the DMA and conversion steps, the arithmetic unit and the timers. */
#ifndef ORVANE_CHIPS_SA1_INTERNAL_H
#define ORVANE_CHIPS_SA1_INTERNAL_H

#include <stdint.h>

#include "chips/sa1/sa1.h"
#include "core/state/le_bytes.h"

static inline uint16_t sa1_reg16(const Sa1State *s, int off) { return le_get16(&s->regs[off]); }
static inline void sa1_set_reg16(Sa1State *s, int off, uint16_t v) { le_put16(&s->regs[off], v); }
static inline uint32_t sa1_reg24(const Sa1State *s, int off)
{
    return (uint32_t)s->regs[off] | (uint32_t)s->regs[off + 1] << 8 | (uint32_t)s->regs[off + 2] << 16;
}

/* Memory: ROM and BW-RAM reads give the open-bus value without memory. */
uint8_t sa1_rom_byte(Sa1State *s, uint32_t linear);
/* BW-RAM offset reduced by the size, or -1 without BW-RAM. */
int64_t sa1_bw_index(const Sa1State *s, uint32_t offset);
uint8_t sa1_bw_read(Sa1State *s, uint32_t offset);
/* A BW-RAM write under the protection rule (either write enable, or at or
 * above the protected area). */
void sa1_bw_write(Sa1State *s, uint32_t offset, uint8_t value);
/* ROM through the mapper for a 24-bit address of either CPU. */
uint8_t sa1_rom_read24(Sa1State *s, uint32_t addr24);

/* S-CPU register writes ($2200-$23FF). */
void sa1_scpu_register_write(Sa1State *s, uint16_t addr, uint8_t value);
/* Registers written by both CPUs: CDMA and the DMA addresses ($2231-$2237). */
void sa1_write_shared_register(Sa1State *s, uint16_t addr, uint8_t value);
/* SA-1 side registers. */
uint8_t sa1_own_register_read(Sa1State *s, uint16_t addr);
void sa1_own_register_write(Sa1State *s, uint16_t addr, uint8_t value);

/* DMA unit. */
void sa1_dma_run(Sa1State *s);
/* Type-1 conversion of a BW-RAM read at offset a while active. */
uint8_t sa1_convert_type1_read(Sa1State *s, uint32_t a);
/* Type-2: one row of eight pixels from the bitmap register file half. */
void sa1_convert_type2_row(Sa1State *s, int half);

/* Arithmetic unit and bit reads. */
void sa1_math_run(Sa1State *s);
uint16_t sa1_bits_peek(Sa1State *s);
void sa1_bits_advance(Sa1State *s);

/* Timers: advance by master clocks, setting the timer flag on every match passed. */
void sa1_timers_advance(Sa1State *s, uint64_t clocks);
void sa1_timers_latch(Sa1State *s);

/* The reset bit's release: CPU at its reset vector, PB = DB = 0. */
void sa1_cpu_release(Sa1State *s);

#endif
