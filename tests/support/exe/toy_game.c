/* A stand-in for generated game code: registers a GameInfo that counts
 * frames and nothing else. */
#include "core/runtime/gen_api.h"

#include <stdio.h>

static unsigned toy_frames;

static void toy_run_frame(void) { toy_frames++; }
static void toy_draw(void) {}

static const GameInfo toy_game_info = {
    .title_id = "toy",
    .run_frame = toy_run_frame,
    .draw = toy_draw,
    .save_prefix = "toy",
};

void snes_gen_install(void)
{
    if (snes_gen_begin(SNES_GEN_API_VERSION) == 0 && snes_gen_set_game_info(&toy_game_info) == 0)
        fputs("[toy] GameInfo registered\n", stderr);
}
