/* The emulated console's CPU side: machine record, master-clock timing,
 * machine bus, B-bus and CPU registers, reset and state. */
#ifndef ORVANE_CORE_MACHINE_SNES_MACHINE_H
#define ORVANE_CORE_MACHINE_SNES_MACHINE_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SNES_CLOCKS_PER_LINE 1364u
#define SNES_LINES_PER_FRAME 262u
#define SNES_CLOCKS_PER_FRAME 357368u
#define SNES_HDMA_H 1024u
#define SNES_AUTOJOY_CLOCKS 4224u
#define SNES_4212_STEP 64u
#define SNES_WRAM_SIZE 0x20000u
/* State layouts by version. Up to 10 the plain machine state; 11 is
 * version 10's layout with this program's own records added (the ROM record
 * before the cartridge's part, "MCLK" in the timing block and the clock
 * record after the NMI flag), which every writer uses. Files of version 10
 * written before version 11 existed carry the same records; a version-10
 * reader finds them by their markers. */
#define SNES_STATE_VERSION 10
#define SNES_STATE_VERSION_RECORDS 11

struct ApuState;
struct PpuState;
struct DmaBlock;
struct Cartridge;
struct Msu1State;

/* 24-byte CPU register block kept for reset and states. */
typedef struct SnesCpuBlock {
    uint16_t a, x, y, s, pc, d;
    uint8_t pb, db;
    uint8_t carry, zero, overflow, negative;
    uint8_t irq_disable, decimal, index_width, acc_width, emulation;
    uint8_t pad;
} SnesCpuBlock;

typedef struct SnesMachine {
    SnesCpuBlock *cpu_block;
    struct ApuState *apu;
    struct PpuState *ppu;
    struct DmaBlock *dma;
    struct Cartridge *cart;
    uint16_t pad1, pad2;
    uint8_t latch_strobe;
    uint8_t serial_count1, serial_count2;
    uint16_t serial_shift1, serial_shift2;
    uint8_t hidden_frame;
    uint32_t wram_port;
    uint8_t *wram;
    uint8_t nmi_flag;
    uint64_t master_clock;
    uint16_t h;
    uint16_t v;
    double apu_owed;
    uint8_t hirq_enable, virq_enable, nmi_enable;
    uint16_t htime, vtime;
    uint8_t nmi_active;
    uint8_t irq_line;
    uint32_t irq_count;
    uint32_t frames_without_irq;
    uint16_t last_quiet_vtime;
    uint8_t irq_fired_this_frame;
    uint32_t missed_irq_count;
    uint32_t missed_irq_pos;
    uint16_t missed_irq_line, missed_irq_late;
    uint32_t late_vtime_count;
    uint16_t late_vtime_value, late_vtime_line;
    uint8_t in_vblank;
    uint8_t replay_hdma;
    uint8_t autojoy_enable;
    uint16_t autojoy_busy;
    uint8_t wrio_latch;
    uint8_t mul_a;
    uint16_t mul_div_result;
    uint16_t dividend;
    uint16_t quotient;
    /* Reserved bytes of the timing block, kept as loaded; the four after V
     * are written as "MCLK", the mark of the clock record. */
    uint8_t timing_reserved_4[4];
    uint8_t timing_reserved_60[20];
    /* bytes 19, 26, 27, 39, 83, 94, 95 of the timing block */
    uint8_t timing_reserved_misc[7];
    /* The MSU-1 streaming extension at $2000-$2007 (built with the
     * machine, off unless ORVANE_MSU1 switches it on). */
    struct Msu1State *msu1;
} SnesMachine;

/* The one machine, set by the constructor. */
extern SnesMachine *g_snes;

typedef void (*SnesWramWatchFn)(uint32_t offset, uint8_t value, const char *tag);
typedef void (*SnesDmaCostFn)(SnesMachine *m, uint64_t cost);

extern SnesWramWatchFn g_snes_wram_watch;
/* Set only by generated code. */
extern uint64_t g_snes_clock_freeze;
extern SnesDmaCostFn g_snes_dma_cost_hook;
extern uint8_t g_snes_irq_timing_off;
extern uint64_t g_snes_apu_catchup_calls;
extern uint64_t g_snes_apu_catchup_clocks;
extern uint32_t g_snes_trace_lines_4200;
extern uint32_t g_snes_trace_lines_dma;

void snes_cpu_block_init(SnesCpuBlock *b);

/* Timing. */
uint32_t snes_advance_clock(SnesMachine *m, uint32_t clocks, int events);
uint32_t snes_run_clocks(SnesMachine *m, uint32_t clocks);
void snes_catch_up(SnesMachine *m, uint64_t target);
void snes_apu_catch_up(SnesMachine *m);
uint32_t snes_clocks_to_irq(const SnesMachine *m);
uint32_t snes_clocks_to_line(const SnesMachine *m, uint32_t line);

/* Buses. */
uint8_t snes_read(SnesMachine *m, uint32_t addr24);
void snes_write(SnesMachine *m, uint32_t addr24, uint8_t value);
uint8_t snes_read_bbus(SnesMachine *m, uint8_t b);
void snes_write_bbus(SnesMachine *m, uint8_t b, uint8_t value);
uint8_t snes_read_cpu_register(SnesMachine *m, uint16_t addr);
void snes_write_cpu_register(SnesMachine *m, uint16_t addr, uint8_t value);
/* DMA register write shared by both buses (mirrored to the SDD-1). */
void snes_dma_register_write(SnesMachine *m, uint16_t addr, uint8_t value);

void snes_reset_machine(SnesMachine *m, int hard);
/* Writes, reads or counts the machine's part of a state in the layout of the
 * state version in effect. States of version 11 end with the clock record;
 * the queries below describe the last pass that read one (a checking pass
 * through the skipping reader included). */
void snes_serialize(SnesMachine *m, StateStream *s);
/* 1 when the last state read carried the clock record (then the machine's
 * and the CPU's clocks came from it). */
int snes_state_clock_loaded(void);
/* 1 when the last state read was refused for a clock record that cannot be
 * right (a length or a queue out of range, clocks far apart) rather than for
 * running out of bytes. */
int snes_state_clock_damaged(void);
/* What the last state read says follows the machine's part: the length of
 * the title's part, or SNES_STATE_TAIL_UNKNOWN. The state writer fills it in
 * at SNES_STATE_TAIL_FIELD bytes before the end of the machine's part. */
uint32_t snes_state_tail_length(void);
/* 1 when the last state read carried the ROM record of the running ROM
 * (states written before the record have none and load as they are). */
int snes_state_rom_recorded(void);
/* 1 when the last state read was refused because its ROM record names
 * another ROM (the CRC-32 of another cartridge image). */
int snes_state_other_rom(void);
#define SNES_STATE_TAIL_UNKNOWN 0xFFFFFFFFu
#define SNES_STATE_TAIL_FIELD 4u

int snes_get_state_version(void);
void snes_set_state_version(int v);
void snes_set_live_hdma(SnesMachine *m, int flag);
void snes_set_irq_timing(int flag);
int snes_reg_trace_enabled(void);

#ifdef __cplusplus
}
#endif
#endif
