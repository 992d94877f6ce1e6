// Items drawn while a test script runs, found by label.
#pragma once

// Switches ImGui's item reports on or off (the script turns them on).
void pvs_script_items_enable(bool on);
// Centre, in ImGui's logical units, of the enabled item labelled `label` (the
// whole label or the part a user reads before "##") drawn in the last frame;
// of several, the one drawn last.
bool pvs_script_item_centre(const char *label, float *x, float *y);
