/* The settings and title values the video output, the pacer and the main loop
 * read. The desktop main fills them from DesktopConfig and the title
 * descriptor at start-up and after the launcher or a hotkey changed them. */
#ifndef ORVANE_HOST_VIDEO_SETTINGS_H
#define ORVANE_HOST_VIDEO_SETTINGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VideoRect {
    int x, y, w, h;
} VideoRect;

typedef struct VideoSettings {
    /* [Graphics] / [General] */
    int output_method;        /* 0 SDL renderer, 1 SDL software, 2 OpenGL */
    char renderer[32];        /* empty = automatic */
    char shader[1024];        /* empty = none */
    int vsync;                /* 0 off, 1 on, 2 adaptive */
    int linear_filtering;
    int ignore_aspect;
    int display_aspect;       /* 0 4:3, 1 8:7, 2 1:1; above 2 counts as 0 */
    int no_sprite_limits;
    int new_renderer;
    int frame_blend;
    int disable_frame_delay;
    int fullscreen;           /* 0 windowed, 1 desktop, 2 mode change */
    int window_scale;
    int window_width, window_height; /* 0, 0 = automatic */
    int settings_changed;     /* rewrite config.ini at exit */

    /* Title descriptor values */
    double guest_rate;        /* Hz */
    int native_width, native_height;
    int widescreen;           /* frames may be wider than 256 */
    int shaders_supported;

    /* Title descriptor hooks; each optional */
    void (*output_size_hook)(int out_w, int out_h, int *frame_w, int *frame_h);
    int (*compose_hook)(uint32_t *target, int pitch, const uint32_t *src, int w, int h, double alpha);
    void (*video_hook)(int frame_w, int frame_h, int out_w, int out_h, VideoRect *rect);
    double (*presentation_rate_hook)(double display_hz);
    int (*window_width_hook)(int native_w);
    int (*window_height_hook)(void);
} VideoSettings;

/* The one record (defaults: OpenGL off, vsync on, 256 x 224). */
VideoSettings *video_settings(void);
/* Back to the defaults (tests). */
void video_settings_defaults(VideoSettings *s);
/* With the settings unit linked in: copy the [Graphics]/[General] values from
 * DesktopConfig, and write back the ones video code changes (renderer,
 * output method, frame blending, window scale, settings changed). */
void video_settings_sync_from_config(void);
void video_settings_sync_to_config(void);

#ifdef __cplusplus
}
#endif
#endif
