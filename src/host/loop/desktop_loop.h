/* What the desktop main and the hotkeys call in the video output and the main
 * loop: back-end choice and start, the loop run with its start-up values, and
 * the loop state that commands change. */
#ifndef ORVANE_HOST_DESKTOP_LOOP_H
#define ORVANE_HOST_DESKTOP_LOOP_H

#include <stdbool.h>
#include <stdint.h>

#include <SDL3/SDL_video.h>

#include "host/loop/main_loop.h"
#include "host/video/video_start.h"

#ifdef __cplusplus
extern "C" {
#endif

struct DesktopRect;
struct DesktopConfig;

/* Start-up values handed from the desktop main to the main loop. */
typedef struct DesktopRunContext {
    const char *config_path;
    double guest_rate;
    int native_width, native_height;
    int widescreen_columns;
    SDL_Window *window;
    int audio_open;
} DesktopRunContext;

/* The title descriptor's video hook (may change the destination rectangle). */
void video_set_descriptor_hook(void (*hook)(int, int, int, int, struct DesktopRect *));
/* Resolves and applies the renderer from the loaded [Graphics] settings,
 * installs the back end and returns the extra window flags it needs
 * (OpenGL). */
uint64_t video_choose_backend(void);
/* Starts the chosen back end on *window, made by spec; Auto goes on to its
 * next renderer on a new window when one does not start (video_start.h).
 * Returns 0 when none starts. */
int video_backend_start(SDL_Window **window, const VideoWindowSpec *spec);
/* "opengl", "sdl-software" or "sdl". */
const char *video_backend_name(void);
const uint32_t *video_host_frame_pixels(void);
double video_current_display_hz(void);

/* Runs the main loop and the shut-down; returns the exit code. */
int desktop_run_main_loop(DesktopRunContext *ctx);
/* Operations the desktop main adds before the loop starts (input, script,
 * overlays, run-ahead, shut-down steps of other units); copied at start. */
void desktop_loop_set_extra_ops(const HostLoopOps *extra);

/* Where the main loop reads the keyboard state (null: SDL's). */
void desktop_loop_set_key_state_reader(const bool *(*reader)(void));
/* The keyboard state as the main loop reads it; the overlays read it too. */
const bool *desktop_loop_key_state(void);

void pacer_forget_blend_history(void);

/* Loop state changed by commands. */
int desktop_loop_toggle_pause(void);
void desktop_loop_set_turbo(int on);
enum { kOverlayRequest_Browser = 1, kOverlayRequest_Rewind = 2, kOverlayRequest_Launcher = 3 };
void desktop_loop_request_overlay(int which);
/* The pending overlay request (0 none) and clearing it. */
int desktop_loop_take_overlay_request(void);
int desktop_overlay_active(void);
void desktop_set_overlay_active(int active);
/* Shows the picture once more, darkened by black of alpha
 * VIDEO_PAUSE_DIM_ALPHA, on either back end (the PauseDimmed command). */
void video_pause_dim(void);

#include "host/config/config.h"
/* After the in-game launcher applied settings: fullscreen, window scale,
 * vsync and frame blending follow the new values. */
void video_sync_window_mode(const DesktopConfig *before);

#ifdef __cplusplus
}
#endif
#endif
