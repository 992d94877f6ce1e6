/* The main loop's SDL side: the event pump and the operation table wired to
 * the running program. */
#ifndef ORVANE_HOST_LOOP_SDL_H
#define ORVANE_HOST_LOOP_SDL_H

#include "host/loop/main_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Step 4 of an iteration over SDL's event queue. */
int host_loop_sdl_pump_events(HostLoop *loop);
/* Fills ops with the program's own operations (frame runner, end-of-frame
 * dispatch, presentation, shut-down); the desktop main adds input, overlays,
 * script, run-ahead and title hooks. */
void host_loop_default_ops(HostLoopOps *ops);
/* The settings path WriteConfigFile rewrites at exit. */
void host_loop_set_config_path(const char *path);
/* [General] Autosave: write the autosave file at exit. */
void host_loop_enable_autosave(HostLoopOps *ops, int on);

/* Refresh rate of the window's display mode, 60 without a window or mode. */
double video_current_display_hz(void);

#ifdef __cplusplus
}
#endif
#endif
