/* Replaced when the dispatch unit lands. */
#include "core/runtime/pending_interp.h"

/* Gives the dispatch entry points empty bodies so that their callers link and run, with any AOT
   tables passed in dropped rather than kept. */
void recomp_frame_begin(void) {}
void interp_game_run_frame(void) {}
void interp_game_render_frame(void) {}
void interp_game_reset(void) {}
void recomp_aot_set_tables(const struct AotEntry *rows, uint32_t count, const struct AotGuard *guards,
                           uint32_t guard_count)
{
    (void)rows;
    (void)count;
    (void)guards;
    (void)guard_count;
}
