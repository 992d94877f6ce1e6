/* Video, pacer and main-loop entry points the desktop main calls; declared
 * here until the video and loop units land. */
#ifndef ORVANE_HOST_APP_PENDING_VIDEO_H
#define ORVANE_HOST_APP_PENDING_VIDEO_H

#include <stdint.h>
#include <stdio.h>

#include "host/app/desktop_args.h"
#include "host/app/game_descriptor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SDL_Window SDL_Window;

/* Start-up values handed from the desktop main to the main loop. */
typedef struct DesktopRunContext {
    const DesktopOptions *options;
    const char *config_path;
    double guest_rate;
    int native_width, native_height;
    int widescreen_columns;
    SDL_Window *window;
    int audio_open;
    uint64_t state_generation;
    /* Diagnostic switches read at start. */
    uint32_t run_frames;          /* 0: no limit */
    FILE *state_trace;            /* STATE_TRACE file, or null */
    uint32_t state_trace_start_frame;
    const char *frame_timing_path;
    int profiling;
    uint32_t host_profile_start_frame;
    int selftest_pad_failed;
    /* Clocks and presentation rate at the start. */
    double start_seconds;
    double start_cpu_seconds;
    double presentation_rate;
} DesktopRunContext;

void video_set_descriptor_hook(void (*hook)(int, int, int, int, DesktopRect *));
/* Installs the back end for OutputMethod (2 OpenGL); returns the extra
 * window flags it needs. */
uint64_t video_choose_backend(int output_method, int vsync);
int video_backend_init(SDL_Window *window);
const char *video_backend_name(void);
void video_install_hit_test(SDL_Window *window);
void video_recompute_output_size(void);
void video_set_render_flags(uint32_t flags);
void video_set_window_scale(int scale);
/* Runs the main loop and the shut-down; returns the exit code. */
int desktop_run_main_loop(DesktopRunContext *ctx);
void pacer_forget_blend_history(void);
void pacer_request_resync(void);
/* Restarts this executable with the arguments; true when it started. */
int relaunch(int argc, const char *const *argv);
const uint32_t *video_host_frame_pixels(void);
double video_current_display_hz(void);

#ifdef __cplusplus
}
#endif
#endif
