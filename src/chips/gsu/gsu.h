/* SuperFX (GSU): the cartridge's graphics processor. It runs its program from
 * ROM, RAM or its 512-byte code cache, plots into a bitplane screen in its RAM
 * through two pixel caches and raises an interrupt towards the S-CPU when it
 * stops. The cartridge catches it up to the master clock on demand.
 *
 * The record starts with its core (everything up to `hooks`): reset clears
 * it, and the shadow GSU and the widescreen replay copy it whole. The title's
 * code may set the fields after the core: native hooks, the shadow GSU and the
 * widescreen replay; with all of them unset the GSU behaves as the chip alone. */
#ifndef ORVANE_CHIPS_GSU_H
#define ORVANE_CHIPS_GSU_H

#include <stddef.h>
#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status flag register bits. */
enum {
    GSU_SFR_Z = 1u << 1,
    GSU_SFR_CY = 1u << 2,
    GSU_SFR_S = 1u << 3,
    GSU_SFR_OV = 1u << 4,
    GSU_SFR_GO = 1u << 5,
    GSU_SFR_R = 1u << 6,
    GSU_SFR_ALT1 = 1u << 8,
    GSU_SFR_ALT2 = 1u << 9,
    GSU_SFR_IL = 1u << 10,
    GSU_SFR_IH = 1u << 11,
    GSU_SFR_B = 1u << 12,
    GSU_SFR_IRQ = 1u << 15
};

#define GSU_STATE_BLOCK_SIZE 696u
#define GSU_STOP_RING_SIZE 4096
#define GSU_TRACE_SIZE 256
#define GSU_STEP_GUARD 2000000u
#define GSU_SIDE_RUN_GUARD 20000000u
#define GSU_WIDE_BUFFER_SIZE 153600u /* 800 x 192 */
#define GSU_WIDE_MAX_WIDTH 800u
#define GSU_WIDE_MAX_OFFSETS 8
#define GSU_NO_ADDRESS 0xFFFFFFFFu
#define GSU_NO_POSITION 0xFFFFu

enum { GSU_MODE_NONE = 0, GSU_MODE_WIDE_REPLAY = 1, GSU_MODE_SHADOW = 2 };

typedef struct GsuPixelCache {
    uint16_t position;  /* (y << 5) | (x >> 3), GSU_NO_POSITION when unused */
    uint8_t written;    /* bit i: colour[i] holds a pixel */
    uint8_t colour[8];  /* pixel x at index 7 - (x & 7) */
} GsuPixelCache;

typedef struct GsuTraceEntry {
    uint64_t step;
    uint16_t r15;
    uint16_t sfr;
    uint8_t pbr;
    uint8_t opcode;
} GsuTraceEntry;

typedef struct GsuState GsuState;

/* Native hook: replaces the GSU routine at its address when it sets
 * `hook_handled` and `hook_continue`. */
typedef void (*GsuHookFn)(GsuState *gsu, uint32_t address24, void *context);
typedef struct GsuNativeHook {
    uint32_t address;  /* 24-bit: PBR << 16 | instruction address */
    GsuHookFn fn;
    void *context;
} GsuNativeHook;

/* Shadow hooks: the start hook sees the main GSU and the shadow's RAM copy and
 * returns non-zero to run the shadow; the finish hook sees the shadow, or null
 * when it did not stop within its guard. */
typedef int (*GsuShadowStartFn)(void *context, GsuState *main_gsu, uint8_t *shadow_ram);
typedef void (*GsuShadowFinishFn)(void *context, GsuState *shadow);

struct GsuState {
    /* ---- core ---- */
    uint8_t *rom;
    uint32_t rom_size;
    uint32_t rom_mask;
    uint8_t *ram;
    uint32_t ram_size;
    uint32_t ram_mask;

    uint16_t r[16];
    uint8_t r_written[16];
    uint16_t sfr;
    uint8_t pbr;    /* 7 bits */
    uint8_t rombr;  /* 7 bits */
    uint8_t rambr;  /* 1 bit */
    uint16_t cbr;   /* multiple of 16 */
    uint8_t scbr;
    uint8_t scmr;   /* 6 bits */
    uint8_t colr;
    uint8_t por;    /* 5 bits */
    uint8_t bramr;
    uint8_t vcr;
    uint8_t cfgr;   /* bits 5 and 7 */
    uint8_t clsr;   /* 1 bit */
    uint8_t pipeline;
    uint16_t ram_address;
    uint8_t sreg;
    uint8_t dreg;
    int32_t rom_delay;
    uint8_t rom_buffer;
    int32_t ram_delay;
    uint16_t ram_write_address;
    uint8_t ram_write_value;
    uint8_t cache[512];
    uint8_t cache_valid[32];
    GsuPixelCache pixel[2]; /* primary, secondary */
    uint64_t clock_target;
    int64_t budget;
    uint8_t irq_line;

    uint16_t pipeline_address; /* where the pipeline byte was fetched from */
    uint64_t steps;
    GsuTraceEntry trace[GSU_TRACE_SIZE];
    uint32_t current_address;  /* PBR << 16 | next instruction, all ones when idle */

    /* ---- title additions (kept by reset) ---- */
    const GsuNativeHook *hooks;
    uint16_t hook_count;
    uint8_t hook_handled;
    uint16_t hook_continue;
    int32_t mode;

    /* widescreen replay */
    uint8_t *wide_pixels;      /* GSU_WIDE_BUFFER_SIZE bytes */
    uint8_t *wide_mask;        /* GSU_WIDE_BUFFER_SIZE bytes */
    uint8_t *state_copy;       /* the core at arming (GSU_CORE_SIZE bytes) */
    uint8_t *ram_copy;         /* GSU RAM at arming (RAM size bytes) */
    uint16_t wide_width;       /* computed at arming */
    uint16_t wide_extra;
    uint8_t wide_height;
    uint8_t wide_armed;
    uint8_t wide_due;
    uint8_t wide_plotting;
    uint8_t wide_result;
    uint16_t wide_offsets[GSU_WIDE_MAX_OFFSETS];
    uint8_t wide_offset_count;
    uint16_t wide_first;
    uint16_t wide_second;
    uint16_t wide_start_r15;
    uint16_t wide_entry_r15;
    uint16_t wide_first_offset;
    uint16_t wide_second_offset;
    uint8_t wide_entry_bank;

    /* shadow GSU: `shadow` on the main record; the fields below on the shadow */
    GsuState *shadow;
    uint8_t *shadow_ram;       /* the shadow's RAM: a copy of the main GSU's */
    uint32_t shadow_ram_size;
    uint8_t shadow_entry_bank;
    uint16_t shadow_entry_r15;
    uint8_t shadow_run_request;
    uint8_t shadow_running;
    GsuShadowStartFn shadow_start;
    GsuShadowFinishFn shadow_finish;
    void *shadow_context;

    /* bookkeeping of this runtime */
    uint8_t owns_shadow_ram;   /* shadow_ram was grown here to hold the main RAM */
    uint8_t rebase;            /* the next catch-up takes its target as the base */
    uint8_t owns_ram;
};

#define GSU_CORE_SIZE offsetof(GsuState, hooks)

/* Construction: the GSU reads the ROM it is given; with a RAM pointer it uses
 * that RAM (the cartridge's), else it allocates its own. */
GsuState *gsu_create(uint8_t *rom, uint32_t rom_size, uint32_t ram_size);
GsuState *gsu_create_on(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void gsu_destroy(GsuState *gsu);

/* S-CPU side. */
uint8_t gsu_read_register(GsuState *gsu, uint16_t addr);
void gsu_write_register(GsuState *gsu, uint16_t addr, uint8_t value);
uint8_t gsu_read_ram(GsuState *gsu, uint32_t offset, uint8_t open_bus);
void gsu_write_ram(GsuState *gsu, uint32_t offset, uint8_t value);
uint8_t gsu_read_rom(GsuState *gsu, uint32_t offset);
/* 1 when S-CPU reads of ROM (rom non-zero) or RAM give the memory's bytes
 * unchanged, 0 while the running GSU owns that bus. */
int gsu_cpu_sees_memory(const GsuState *gsu, int rom);
int gsu_irq_pending(const GsuState *gsu);

/* Catch-up, reset, save state. */
void gsu_run_to(GsuState *gsu, uint64_t target);
void gsu_step(GsuState *gsu);
void gsu_reset(GsuState *gsu);
void gsu_serialize(GsuState *gsu, StateStream *s);

/* GSU bus (24-bit address) and the pixel caches, for the title's hooks. */
uint8_t gsu_bus_read(GsuState *gsu, uint32_t address24);
void gsu_flush_pixel_caches(GsuState *gsu);

/* STOP ring: one entry per start of a GSU, shared by the process. */
typedef struct GsuStopEntry {
    uint64_t start_clock;
    uint64_t stop_clock;      /* 0 until the GSU stops */
    uint32_t start_address;   /* PBR << 16 | R15 */
} GsuStopEntry;
/* The newest entries, oldest first (at most GSU_STOP_RING_SIZE); returns their number. */
int gsu_copy_stop_ring(GsuStopEntry *out, int max);
void gsu_clear_stop_ring(void);

#ifdef __cplusplus
}
#endif
#endif
