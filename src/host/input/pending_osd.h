/* On-screen display entry points used by the hotkeys before that unit
 * exists. */
#ifndef ORVANE_HOST_INPUT_PENDING_OSD_H
#define ORVANE_HOST_INPUT_PENDING_OSD_H

#ifdef __cplusplus
extern "C" {
#endif

void osd_toggle_fps(void);
void osd_show_volume(int value);
void osd_show_toast(const char *text, int duration_ms);

#ifdef __cplusplus
}
#endif
#endif
