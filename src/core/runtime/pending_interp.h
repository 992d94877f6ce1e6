/* Recompiled-body dispatch entry points the frame runner calls; declared
 * here until the dispatch unit lands. */
#ifndef ORVANE_CORE_RUNTIME_PENDING_INTERP_H
#define ORVANE_CORE_RUNTIME_PENDING_INTERP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct AotEntry;
struct AotGuard;

void recomp_frame_begin(void);
/* Installs the sorted body and RAM-guard tables of generated code. */
void recomp_aot_set_tables(const struct AotEntry *rows, uint32_t count, const struct AotGuard *guards,
                           uint32_t guard_count);

/* Interpreter-only game body. */
void interp_game_run_frame(void);
void interp_game_render_frame(void);
void interp_game_reset(void);

#ifdef __cplusplus
}
#endif
#endif
