/* Replaced when the input unit lands: nothing is consumed or bound. */
#include "host/loop/pending_input.h"

bool input_handle_event(const SDL_Event *event)
{
    (void)event;
    return false;
}

void input_key_down(uint32_t key, uint16_t mods, bool pressed)
{
    (void)key;
    (void)mods;
    (void)pressed;
}
