/* Replaced when save states, run-ahead and rewind land. */
#include "host/input/pending_saves.h"

void savestate_slot_action(int action, int slot) { (void)action; (void)slot; }
void runahead_configure(int frames) { (void)frames; }
void rewind_scrub(int direction) { (void)direction; }
void rewind_step_back(void) {}
void rewind_close(void) {}
