/* Replaced when the input unit lands: nothing is consumed or bound. */
#include "host/loop/pending_input.h"

int input_handle_event(const SDL_Event *event)
{
    (void)event;
    return 0;
}

void input_key_down(SDL_Keycode key, SDL_Keymod mod, int pressed)
{
    (void)key;
    (void)mod;
    (void)pressed;
}
