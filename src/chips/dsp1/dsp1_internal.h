/* DSP-1 internals shared by its files. */
#ifndef ORVANE_CHIPS_DSP1_INTERNAL_H
#define ORVANE_CHIPS_DSP1_INTERNAL_H

#include "chips/dsp1/dsp1.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shape of a high-level command: 0 when the command is not in the table. */
int dsp1_command_shape(uint8_t command, uint8_t *params, uint8_t *results);

/* High-level data port. */
uint8_t dsp1_hle_read(Dsp1State *dsp1);
void dsp1_hle_write(Dsp1State *dsp1, uint8_t value);
void dsp1_hle_reset(Dsp1State *dsp1);
void dsp1_hle_elapse(Dsp1State *dsp1, uint64_t cycles);

/* Interpreter data port and run loop. */
uint8_t dsp1_lle_read(Dsp1State *dsp1);
void dsp1_lle_write(Dsp1State *dsp1, uint8_t value);
void dsp1_lle_run(Dsp1State *dsp1);
void dsp1_set_status(Dsp1State *dsp1, uint16_t value);

/* Timing trace (ORVANE_DSP1_TIMING_TRACE). */
int dsp1_trace_on(void);
void dsp1_trace_rqm_rise(Dsp1State *dsp1);
void dsp1_trace_cpu_write(Dsp1State *dsp1, uint8_t value, uint8_t rqm_before);
void dsp1_trace_cpu_read16(Dsp1State *dsp1);

#ifdef __cplusplus
}
#endif
#endif
