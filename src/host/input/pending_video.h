/* Video output, frame pacer and main-loop entry points used by the hotkeys
 * before those units exist. */
#ifndef ORVANE_HOST_INPUT_PENDING_VIDEO_H
#define ORVANE_HOST_INPUT_PENDING_VIDEO_H

#include "host/config/config.h"

#ifdef __cplusplus
extern "C" {
#endif

void video_window_scale_step(int step);
void video_screenshot_request(void);
void video_update_output_size(void);
/* Applies changed window, vsync, blending and run-ahead settings. */
void video_sync_window_mode(const DesktopConfig *before);
void video_frame_blend_enable(void);
/* Darkens and presents the output once (PauseDimmed with the SDL renderer). */
void video_pause_dim(void);

/* Main-loop state set by commands. Returns the new paused flag. */
int desktop_loop_toggle_pause(void);
void desktop_loop_set_turbo(int on);
enum { kOverlayRequest_Browser = 1, kOverlayRequest_Rewind = 2, kOverlayRequest_Launcher = 3 };
void desktop_loop_request_overlay(int which);
/* Non-zero while a frozen overlay (browser, rewind strip, launcher) is open. */
int desktop_overlay_active(void);

#ifdef __cplusplus
}
#endif
#endif
