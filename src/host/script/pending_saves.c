/* Replaced when the save-state unit lands: no slot is saved or loaded. */
#include "host/script/pending_saves.h"

void savestate_slot_action(int action, int slot)
{
    (void)action;
    (void)slot;
}
