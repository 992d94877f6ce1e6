/* Replaced when the video output, pacer and main loop land. */
#include "host/input/pending_video.h"

/* Lets the hotkeys' calls for window, pause, turbo and overlays link while doing nothing; the two
   that return a value answer 0, for not paused and no overlay open. */
void video_window_scale_step(int step) { (void)step; }
void video_screenshot_request(void) {}
void video_update_output_size(void) {}
void video_sync_window_mode(const DesktopConfig *before) { (void)before; }
void video_frame_blend_enable(void) {}
void video_pause_dim(void) {}
int desktop_loop_toggle_pause(void) { return 0; }
void desktop_loop_set_turbo(int on) { (void)on; }
void desktop_loop_request_overlay(int which) { (void)which; }
int desktop_overlay_active(void) { return 0; }
