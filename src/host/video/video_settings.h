/* The title values the video output, the pacer and the main loop read. The
 * desktop main fills them from the title descriptor at start-up. The user's
 * settings ([Graphics], [General]) are not copied here: video code reads them
 * from the loaded DesktopConfig (g_config) so that every unit, the hotkeys,
 * the launcher and the rewrite at exit see one record. */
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

/* The one record (defaults: 256 x 224 at the guest rate, no hooks). */
VideoSettings *video_settings(void);
/* Back to the defaults (tests). */
void video_settings_defaults(VideoSettings *s);

#ifdef __cplusplus
}
#endif
#endif
