/* Game code of a ROM of which nothing was recompiled: the whole guest runs
 * through the interpreter. */
#include "core/bridge/interp_game.h"

const GameInfo interp_only_game_info = {
    .title_id = "interp_only",
    .run_frame = interp_game_run_frame,
    .draw = interp_game_render_frame,
    .save_prefix = "save",
    .reserved_3 = interp_game_reset,
    .reset = interp_game_reset,
};
