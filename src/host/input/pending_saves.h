/* Save states, run-ahead and rewind entry points used by the hotkeys before
 * those units exist. */
#ifndef ORVANE_HOST_INPUT_PENDING_SAVES_H
#define ORVANE_HOST_INPUT_PENDING_SAVES_H

#ifdef __cplusplus
extern "C" {
#endif

/* action 1 saves, 2 loads. */
void savestate_slot_action(int action, int slot);
void runahead_configure(int frames);
void rewind_scrub(int direction);
void rewind_step_back(void);
void rewind_close(void);

#ifdef __cplusplus
}
#endif
#endif
