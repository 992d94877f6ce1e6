/* Recompiled-body dispatch entry points the frame runner calls; declared
 * here until the dispatch unit lands. */
#ifndef ORVANE_CORE_RUNTIME_PENDING_INTERP_H
#define ORVANE_CORE_RUNTIME_PENDING_INTERP_H

#ifdef __cplusplus
extern "C" {
#endif

void recomp_frame_begin(void);

/* Interpreter-only game body. */
void interp_game_run_frame(void);
void interp_game_render_frame(void);
void interp_game_reset(void);

#ifdef __cplusplus
}
#endif
#endif
