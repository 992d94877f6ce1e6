/* Replaced when the video and main-loop units land: there is no back end
 * and no loop yet, so running the game reports a failure. */
#include "host/app/pending_video.h"

#include <stdio.h>

void video_set_descriptor_hook(void (*hook)(int, int, int, int, DesktopRect *)) { (void)hook; }
uint64_t video_choose_backend(int output_method, int vsync) { (void)output_method; (void)vsync; return 0; }
int video_backend_init(SDL_Window *window) { (void)window; return 0; }
const char *video_backend_name(void) { return "sdl"; }
void video_install_hit_test(SDL_Window *window) { (void)window; }
void video_recompute_output_size(void) {}
void video_set_render_flags(uint32_t flags) { (void)flags; }
void video_set_window_scale(int scale) { (void)scale; }
int desktop_run_main_loop(DesktopRunContext *ctx) { (void)ctx; return 1; }
void pacer_forget_blend_history(void) {}
void pacer_request_resync(void) {}
int relaunch(int argc, const char *const *argv) { (void)argc; (void)argv; return 0; }
const uint32_t *video_host_frame_pixels(void) { return NULL; }
double video_current_display_hz(void) { return 0.0; }
