/* SPC700: the sound module's 8-bit processor, one instruction per step. */
#ifndef ORVANE_CHIPS_SPC700_H
#define ORVANE_CHIPS_SPC700_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ApuState;

typedef struct SpcState {
    struct ApuState *apu;
    uint8_t a, x, y, sp;
    uint16_t pc;
    uint8_t c, z, v, n, i, h, p, b; /* flags, 0 or 1 each */
    uint8_t halted;
    uint8_t last_clocks;
} SpcState;

/* Runs one instruction; returns its clocks (base plus taken-branch extras). */
int spc_step(SpcState *spc);
/* Carries out one opcode whose byte has been fetched; returns extra clocks. */
int spc_execute(SpcState *spc, uint8_t opcode);
void spc_reset(SpcState *spc);
/* The 15-byte block, both directions. */
void spc_serialize(SpcState *spc, StateStream *s);

uint8_t spc_pack_psw(const SpcState *spc);
void spc_unpack_psw(SpcState *spc, uint8_t psw);
/* Base clocks of an opcode. */
uint8_t spc_base_clocks(uint8_t opcode);

/* Trace ring (program-wide, on with ORVANE_SPC_TRACE). */
int spc_trace_enabled(void);
void spc_trace_record(uint16_t pc, uint8_t opcode);
void spc_trace_halt(uint16_t pc, uint8_t opcode);
/* Forces the trace switch (tests); -1 re-reads the environment. */
void spc_trace_set_enabled(int on);

#ifdef __cplusplus
}
#endif
#endif
