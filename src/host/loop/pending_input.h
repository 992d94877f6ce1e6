/* Keyboard and gamepad handlers the event pump calls, declared here until the
 * input unit lands. */
#ifndef ORVANE_HOST_PENDING_INPUT_H
#define ORVANE_HOST_PENDING_INPUT_H

#include <SDL3/SDL_events.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Returns non-zero when the host's handler consumed the event. */
int input_handle_event(const SDL_Event *event);
/* Runs the [KeyMap] command of a key; pressed 0 is the release. */
void input_key_down(SDL_Keycode key, SDL_Keymod mod, int pressed);

#ifdef __cplusplus
}
#endif
#endif
