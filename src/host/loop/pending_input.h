/* Keyboard and gamepad handlers the event pump calls, declared here until the
 * input unit lands. */
#ifndef ORVANE_HOST_PENDING_INPUT_H
#define ORVANE_HOST_PENDING_INPUT_H

#include <stdbool.h>
#include <stdint.h>

#include <SDL3/SDL_events.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True when the host's handler consumed the event. */
bool input_handle_event(const SDL_Event *event);
/* Runs the [KeyMap] command of a key; pressed false is the release. */
void input_key_down(uint32_t key, uint16_t mods, bool pressed);

#ifdef __cplusplus
}
#endif
#endif
