/* Replaced when the saves, states, script and dump units land. */
#include "host/app/pending_mods.h"

void savestate_register_thumbnail_capture(void) {}
void osd_set_fps_display(int on) { (void)on; }

