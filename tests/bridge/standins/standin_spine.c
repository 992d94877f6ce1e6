/* Replaced when the runtime spine lands: frame 0, no frame exit, no title. */
#include "core/runtime/game_info.h"

uint32_t snes_frame;

void snes_frame_exit_tick(void) {}

const char *snes_game_title(void)
{
    return "unknown";
}
