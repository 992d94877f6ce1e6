/* Interpreter-only game body: the frame and draw hooks of a build whose ROM
 * has no recompiled code; the reference pattern of a generated frame. */
#ifndef ORVANE_CORE_BRIDGE_INTERP_GAME_H
#define ORVANE_CORE_BRIDGE_INTERP_GAME_H

#include <stdint.h>

#include "core/runtime/game_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where the interpreter continues (0 before the first frame). */
extern uint32_t interp_game_resume_pc;
/* The guest executed WAI and waits for an interrupt. */
extern uint8_t interp_game_wai_idle;

void interp_game_run_frame(void);
void interp_game_render_frame(void);
void interp_game_reset(void);
int interp_game_irq_pending(void);
void interp_game_interrupt(uint16_t vector, uint64_t deadline);

/* At most this many passes of the frame loop. */
#define INTERP_GAME_MAX_PASSES 1024

/* The interpreter-only GameInfo (interp_only_game.c). */
extern const GameInfo interp_only_game_info;

#ifdef __cplusplus
}
#endif
#endif
