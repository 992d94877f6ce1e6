/* Replaced when the on-screen display lands. */
#include "host/input/pending_osd.h"

void osd_toggle_fps(void) {}
void osd_show_volume(int value) { (void)value; }
void osd_show_toast(const char *text, int duration_ms) { (void)text; (void)duration_ms; }
