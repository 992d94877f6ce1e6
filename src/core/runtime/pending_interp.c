/* Replaced when the dispatch unit lands. */
#include "core/runtime/pending_interp.h"

void recomp_frame_begin(void) {}
void interp_game_run_frame(void) {}
void interp_game_render_frame(void) {}
void interp_game_reset(void) {}
