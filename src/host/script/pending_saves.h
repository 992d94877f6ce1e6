/* Save-state entry point the script runner calls. */
#ifndef ORVANE_HOST_SCRIPT_PENDING_SAVES_H
#define ORVANE_HOST_SCRIPT_PENDING_SAVES_H

#ifdef __cplusplus
extern "C" {
#endif

/* action 1 saves, 2 loads slot n. */
void savestate_slot_action(int action, int slot);

#ifdef __cplusplus
}
#endif
#endif
