// Items drawn while a test script runs, found by label, and the labels
// drawn cut off.
#pragma once

#include <string>
#include <vector>

// Switches ImGui's item reports on or off (the script turns them on).
void pvs_script_items_enable(bool on);
// Centre, in ImGui's logical units, of the enabled control labelled `label`
// (the whole label or the part a user reads before "##") drawn in the last
// frame; of several, the one drawn last. Items ImGui reported are looked at
// first; a label only the pages recorded (one no ImGui item carries, such as
// "Remove:<id>" or "queue:<name>") is looked up among their recorded controls.
bool pvs_script_control_centre(const char *label, float *x, float *y);
// The labels of the frame just drawn whose text is cut off (by the window's
// edge or by its own item), covered by an item drawn after it, or holds a
// character no font of the launcher draws, each as "\"text\": why"; then the
// windows whose content is out of sight with nothing to bring it into view
// (no scroll bar that way; the launcher window, which never scrolls; a
// tooltip or popup reaching past the launcher window's edge), each as
// "window \"name\": why". Empty when none.
std::vector<std::string> pvs_script_clipped_labels();
// Called after a plain text that controls are placed beside (a row's label,
// the header's title): while a script runs, the text counts as a label of
// the frame, cut when it runs past its window's edge and covered when an
// item drawn after it lies over it.
void pvs_script_note_text(const char *text);
// Called as a page records a control: a control of a row in view that begins
// past its window's right edge (which ImGui leaves undrawn and unlabelled) is
// added to the frame's cut labels.
void pvs_script_check_recorded(const char *label);
