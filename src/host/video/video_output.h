/* Video output: the back-end table, the geometry rules, the renderer choice
 * and the per-presentation pass from the guest frame buffer to the window. */
#ifndef ORVANE_HOST_VIDEO_OUTPUT_H
#define ORVANE_HOST_VIDEO_OUTPUT_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <SDL3/SDL_video.h>

#include "host/video/video_settings.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VIDEO_STAGING_BYTES 983040
#define VIDEO_BLEND_MAX_BYTES 768000
#define VIDEO_MAX_WIDE_WIDTH 800
#define VIDEO_MAX_HEIGHT 240
/* Alpha of the black that the PauseDimmed command lays over the picture. */
#define VIDEO_PAUSE_DIM_ALPHA 0x9F

typedef struct VideoOutputOps {
    int (*init)(SDL_Window *window);
    void (*destroy)(void);
    int (*output_size)(int *width, int *height);
    void (*begin_frame)(int width, int height, void **pixels, int *pitch);
    void (*present)(void);
    void (*apply_vsync)(void);
} VideoOutputOps;

extern const VideoOutputOps video_sdl_ops;
extern const VideoOutputOps video_gl_ops;

/* The SDL back end's renderer, and its drawing pass without the present
 * (what `present` shows, left in the back buffer for reading). */
struct SDL_Renderer *video_sdl_renderer(void);
void video_sdl_draw(void);

/* The installed back end (none until the desktop main installs one). */
void video_install_ops(const VideoOutputOps *ops);
const VideoOutputOps *video_ops(void);
void video_set_window(SDL_Window *window);
SDL_Window *video_window(void);

/* Pixel shape of [Graphics] DisplayAspect as num/den (values above 2 give 0). */
void video_aspect_shape(int display_aspect, int *num, int *den);
/* Destination rectangle of a frame in an output by the aspect-fit rule. */
VideoRect video_aspect_fit(int frame_w, int frame_h, int out_w, int out_h, int display_aspect);
/* The rectangle both back ends draw into: whole output when the aspect is
 * ignored or a size is not positive, else the fit; then the title's hook. */
VideoRect video_dest_rect(int frame_w, int frame_h, int out_w, int out_h);

/* Renderer list ("auto", "opengl" when the OpenGL back end starts here, then
 * the SDL drivers this machine can create, each under a name a person
 * reads). Built once: the first call tries the OpenGL back end and SDL's
 * drivers (a hidden window each) and logs what it leaves out. */
typedef struct VideoRendererEntry {
    char name[32];
    char label[32];
} VideoRendererEntry;
void video_renderer_list(void);
int video_renderer_count(void);
const VideoRendererEntry *video_renderer_entry(int index);
/* Label for an SDL render driver name. */
const char *video_renderer_label(const char *driver);
/* Builds the list from the given SDL driver names, OpenGL and all of them
 * taken as creatable (tests). */
void video_renderer_list_from(const char *const *drivers, int count);
int video_renderer_resolve(void);
void video_renderer_apply(int index);

/* 0 off, 1 on, -1 adaptive. */
int video_vsync_mode(void);
/* The OpenGL back end's swap-interval override (set before its init). */
void video_gl_set_vsync_override(int mode);

/* Output size, the picture processor's frame buffer and the frame size. */
void video_update_output_size(void);
uint32_t *video_host_frame(void);
int video_frame_width(void);
int video_frame_height(void);
int video_frame_pitch(void);
int video_wide_columns(void);
uint32_t video_render_flags(void);

/* Per-presentation state the main loop sets. */
void video_set_blend_factor(double alpha);
double video_blend_factor(void);
void video_set_simulated_frame(uint32_t frame);
void video_present_forget_blended(void);
uint64_t video_presentation_count(void);
void video_present(void);

/* Draws the on-screen display over a composed frame at 1/scale of its size. */
void video_compose_overlays(uint32_t *pixels, int pitch, int width, int height, int scale);

/* Screenshots. */
void video_screenshot_request(void);
/* Clock for the screenshot rate limit and the flash (tests inject one). */
void video_set_clock(double (*now)(void));
int video_gl_screenshot_pending(void);
int video_screenshot_ppm(const char *path, const uint32_t *pixels, int pitch, int width, int height,
                         uint32_t frame, int log);
/* Writes a 32-bit bottom-up BMP of BGRA rows (top-down in memory when
 * top_down is set) to path. Returns 1 on success. */
int video_write_bmp(const char *path, const uint8_t *bgra, int width, int height, int top_down);
/* "screenshots/screenshot_YYYYMMDD_HHMMSS.bmp", with "_2", "_3", ... when a
 * file of that name exists. Returns 0 when no free name was found. */
int video_screenshot_name(char *out, size_t size, const char *folder, const struct tm *when);
int video_frame_capture(uint32_t *buffer, int64_t capacity, int *width, int *height);
const uint32_t *video_screenshot_copy(int *width, int *height);

/* Window handling. */
void video_window_scale_step(int step);
int video_hit_test_at(int w, int h, int x, int y, int fullscreen, int ctrl);
SDL_HitTestResult video_hit_test(SDL_Window *window, const SDL_Point *point, void *data);

#ifdef __cplusplus
}
#endif
#endif
