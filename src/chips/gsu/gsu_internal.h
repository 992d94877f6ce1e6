/* Shared inside the SuperFX unit: clocks and buffers, fetch, plot, the
 * instruction set and the title additions. */
#ifndef ORVANE_CHIPS_GSU_INTERNAL_H
#define ORVANE_CHIPS_GSU_INTERNAL_H

#include "chips/gsu/gsu.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GSU_OP_NOP 0x01

/* One memory cycle: 5 master clocks, 6 when slow (CLSR = 0). */
static inline int32_t gsu_cycle(const GsuState *g) { return g->clsr ? 5 : 6; }

/* Clocks and buffers (gsu_bus.c). */
void gsu_spend(GsuState *g, int64_t clocks);
void gsu_wait_rom_buffer(GsuState *g);
void gsu_wait_ram_buffer(GsuState *g);
void gsu_start_rom_buffer(GsuState *g, int32_t delay);
uint8_t gsu_fetch(GsuState *g, uint16_t address);
uint8_t gsu_ram_read_byte(GsuState *g, uint16_t address);
void gsu_ram_write_byte(GsuState *g, uint16_t address, uint8_t value);
uint32_t gsu_ram_offset(const GsuState *g, uint32_t address24);
void gsu_invalidate_cache(GsuState *g);

/* Registers as instructions change them. */
static inline void gsu_set_reg(GsuState *g, int n, uint16_t v)
{
    g->r[n & 15] = v;
    g->r_written[n & 15] = 1;
}

/* Instruction set (gsu_exec.c): runs one opcode with the pipeline already
 * holding the byte after it. */
void gsu_execute(GsuState *g, uint8_t op);
/* Reads the byte in the pipeline as an operand and fetches the next one. */
uint8_t gsu_operand(GsuState *g);

/* Pixel caches and plotting (gsu_plot.c). */
void gsu_plot(GsuState *g);
uint8_t gsu_rpix(GsuState *g);
uint32_t gsu_char_address(const GsuState *g, uint8_t x, uint8_t y);
uint8_t gsu_read_pixel(GsuState *g, uint8_t x, uint8_t y);
int gsu_plane_count(const GsuState *g);

/* Start and stop (gsu_run.c). */
void gsu_start(GsuState *g);
void gsu_stop(GsuState *g);
void gsu_clear_core(GsuState *g);

/* Title additions (gsu_native.c). */
int gsu_native_hook_step(GsuState *g);
void gsu_shadow_at_go(GsuState *g);
void gsu_shadow_at_stop(GsuState *g);
void gsu_shadow_run(GsuState *g);
void gsu_replay_at_go(GsuState *g);
void gsu_replay_at_stop(GsuState *g);
void gsu_replay_run(GsuState *g);
void gsu_wide_plot(GsuState *g, uint16_t x, uint8_t y, uint8_t colour);
uint8_t gsu_wide_read(const GsuState *g, uint16_t x, uint8_t y);
uint32_t gsu_wide_height(const GsuState *g);

#ifdef __cplusplus
}
#endif
#endif
