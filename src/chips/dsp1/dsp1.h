/* DSP-1: the math coprocessor of DSP-1 cartridges. The main CPU reaches it
 * through a data port and a status port. One record holds two models: a
 * high-level one that answers the commands directly with the chip's
 * handshake and busy times, and a µPD77C25 interpreter that runs the chip's
 * own firmware when the owner supplies it.
 *
 * Firmware file (LLE builds): ORVANE_DSP1_ROM names it, else "dsp1b.rom" or
 * "dsp1.rom" beside the executable. Layout, 8,192 bytes: 2,048 program words
 * of 3 bytes each, low byte first (6,144 bytes), then 1,024 data-ROM words of
 * 2 bytes each, low byte first (2,048 bytes). */
#ifndef ORVANE_CHIPS_DSP1_H
#define ORVANE_CHIPS_DSP1_H

#include <stddef.h>
#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DSP1_CLOCK_HZ 7600000u
#define DSP1_MASTER_HZ 21477272u
#define DSP1_FIRMWARE_SIZE 8192u
#define DSP1_RING_SIZE 32u
#define DSP1_STATE_SIZE 716u

/* Status register bits (the main CPU reads the upper byte). */
enum {
    DSP1_SR_RQM = 1u << 15,
    DSP1_SR_USF1 = 1u << 14,
    DSP1_SR_USF0 = 1u << 13,
    DSP1_SR_DRS = 1u << 12,
    DSP1_SR_DMA = 1u << 11,
    DSP1_SR_DRC = 1u << 10,
    DSP1_SR_SOC = 1u << 9,
    DSP1_SR_SIC = 1u << 8,
    DSP1_SR_EI = 1u << 7,
    DSP1_SR_P1 = 1u << 1,
    DSP1_SR_P0 = 1u << 0,
    DSP1_SR_WRITABLE = 0x6F83u
};

/* HLE phases. */
enum { DSP1_PHASE_COMMAND = 0, DSP1_PHASE_PARAMS = 1, DSP1_PHASE_RESULTS = 2, DSP1_PHASE_STOPPED = 3 };

typedef struct Dsp1Flags {
    uint8_t ov0, ov1, z, c, s0, s1;
} Dsp1Flags;

typedef struct Dsp1HostEvent {
    uint64_t master;
    uint8_t value;
    uint8_t write;
    uint8_t status;   /* RQM bit 7, DRS bit 4, DRC bit 2 */
    uint8_t phase;
    uint8_t command;
    uint8_t in_byte;
    uint8_t out_byte;
} Dsp1HostEvent;

typedef struct Dsp1Hle {
    int16_t s[18];          /* projection state */
    uint8_t valid;
    int16_t params[7];
    int16_t results[4];
    uint8_t phase;
    uint8_t command;
    uint8_t param_count;
    uint8_t result_count;
    uint8_t in_byte;
    uint8_t out_byte;
    uint8_t written;        /* a byte was written during the results */
    uint8_t stopped_command;
    uint32_t busy;          /* DSP cycles */
    int16_t saved02[7];     /* parameters of the last $02 */
    uint64_t polled_clock;
    uint8_t polled;
} Dsp1Hle;

typedef struct Dsp1State {
    /* µPD77C25 */
    uint32_t program[2048];
    uint16_t data_rom[1024];
    uint16_t ram[256];
    uint16_t stack[16];
    uint16_t pc, rp, dp;
    uint8_t sp;
    uint16_t si, so;
    uint16_t k, l, m, n, a, b, tr, trb, dr;
    uint8_t p0, p1, ei, sic, soc, drc, dma, drs, usf0, usf1, rqm;
    uint8_t siak, soak;
    Dsp1Flags fa, fb;

    uint8_t firmware_loaded;
    uint8_t hle;
    uint32_t missing_reports;
    uint8_t running;
    uint8_t rebase;         /* the next target becomes the clock base (reset, load) */

    uint64_t last_clock;
    uint32_t remainder;
    int64_t owed;
    uint64_t cycles;

    /* timing trace */
    uint64_t trace_mark;
    uint8_t trace_command;
    uint16_t trace_stage;
    uint16_t trace_inputs[7];
    uint8_t trace_input_count;
    uint8_t trace_low;      /* low byte of a 16-bit read or write seen */

    Dsp1HostEvent ring[DSP1_RING_SIZE];
    uint64_t ring_count;

    Dsp1Hle h;
} Dsp1State;

/* Construction: picks the model the project was built with (ORVANE_DSP1_IMPL
 * "LLE" selects the interpreter) and, for the interpreter, loads the firmware
 * file. dsp1_create_model builds either model without loading anything. */
struct Dsp1State *dsp1_create(void);
Dsp1State *dsp1_create_model(int hle);
void dsp1_destroy(Dsp1State *dsp1);
/* 1 when the build selects the interpreter. */
int dsp1_build_uses_lle(void);

/* Firmware in the 8,192-byte layout above; 0 when the size is wrong. */
int dsp1_load_firmware(Dsp1State *dsp1, const uint8_t *bytes, size_t size);
/* The file named by ORVANE_DSP1_ROM, else dsp1b.rom / dsp1.rom beside the
 * executable; 0 when none could be read. */
int dsp1_load_firmware_file(Dsp1State *dsp1);

void dsp1_reset(struct Dsp1State *dsp1);
void dsp1_run_to(struct Dsp1State *dsp1, uint64_t target);
uint8_t dsp1_read(struct Dsp1State *dsp1, uint8_t selector);
void dsp1_write(struct Dsp1State *dsp1, uint8_t selector, uint8_t value);
void dsp1_serialize(struct Dsp1State *dsp1, StateStream *s);

/* The 16-bit status register as the CPU would see it. */
uint16_t dsp1_status(const Dsp1State *dsp1);

/* High-level math, for inspection and tests. */
int16_t dsp1_sin(int16_t a);
int16_t dsp1_cos(int16_t a);
void dsp1_inv(int16_t c, int16_t e, int16_t *coefficient, int16_t *exponent);
/* Busy cycles of a command after its last parameter byte. */
uint32_t dsp1_busy_cycles(const Dsp1State *dsp1, uint8_t command);
/* Runs one command on the given parameters; 0 when it fails. */
int dsp1_hle_command(Dsp1State *dsp1, uint8_t command, const int16_t *params, int16_t *results);

/* Interpreter: runs n instructions at once (tests and the run loop). */
void dsp1_lle_step(Dsp1State *dsp1);

#ifdef __cplusplus
}
#endif
#endif
