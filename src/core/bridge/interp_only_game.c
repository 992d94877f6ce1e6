/* Game code of a ROM of which nothing was recompiled: the whole guest runs
 * through the interpreter. */
#include "core/bridge/interp_game.h"
#include "core/state/state_stream.h"

/* Where the interpreter goes on is part of the game's state: a state loaded
 * without it would continue at whatever address the running game had. */
static void interp_only_state_save(StateStream *s)
{
    state_u32(s, &interp_game_resume_pc);
    state_u8(s, &interp_game_wai_idle);
}

static void interp_only_state_load(StateStream *s, uint32_t version)
{
    (void)version;
    uint32_t pc = interp_game_resume_pc;
    uint8_t idle = interp_game_wai_idle;
    state_u32(s, &pc);
    state_u8(s, &idle);
    interp_game_resume_pc = pc & 0xFFFFFFu;
    interp_game_wai_idle = idle ? 1 : 0;
}

const GameInfo interp_only_game_info = {
    .title_id = "quorvex",
    .run_frame = interp_game_run_frame,
    .draw = interp_game_render_frame,
    .save_prefix = "save",
    .state_save = interp_only_state_save,
    .state_load = interp_only_state_load,
    .reserved_3 = interp_game_reset,
    .reset = interp_game_reset,
};
