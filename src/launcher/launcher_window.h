/* The launcher's SDL3 window with its OpenGL 3.3 context: opening it fitted
 * to the display, its logical (UI unit) size and display scale, the icon,
 * closing, and the launcher's images as OpenGL textures. */
#ifndef ORVANE_LAUNCHER_LAUNCHER_WINDOW_H
#define ORVANE_LAUNCHER_LAUNCHER_WINDOW_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SDL_Window;

typedef struct LauncherPlatform {
    struct SDL_Window *window;
    void *gl_context;
    int32_t logical_width, logical_height;   /* window size in logical UI units */
    int32_t pixel_width, pixel_height;       /* drawable size in pixels */
    float ui_scale;                          /* display content scale (1 when unknown) */
    float units_per_logical;                 /* window size units per logical unit */
    uint8_t quit_requested;                  /* the user closed the window or asked to quit */
} LauncherPlatform;

typedef struct LauncherTexture {
    uint32_t id; /* OpenGL texture name, 0 = none */
    int32_t width, height;
} LauncherTexture;

/* The smallest launcher window in logical units: every page fits it at
 * every display scale, so in window units it grows with the scale. A smaller
 * request (a remembered size) opens at this size; the window cannot be made
 * smaller, except where the usable display area leaves less room. */
#define PVS_WINDOW_SMALLEST_WIDTH 800
#define PVS_WINDOW_SMALLEST_HEIGHT 600

/* False when no window with an OpenGL 3.3 context could be made (the
 * standard-error line says why). A context refused by the driver is also
 * told in a message box; quit_requested is then set when the program was
 * asked to end (SIGTERM, SIGINT, SIGHUP) while the box showed. */
bool platform_open(LauncherPlatform *platform, const char *title, int logical_width, int logical_height);
void pvs_platform_close(LauncherPlatform *platform);
void pvs_platform_swap(LauncherPlatform *platform);
/* Refreshes the sizes and scales, and keeps the window's smallest size in
 * step with the scale. */
void pvs_platform_content_scale(LauncherPlatform *platform);
void pvs_platform_set_icon(LauncherPlatform *platform, const char *image_path);
/* Shrinks a requested logical size to the usable display area before the
 * window exists. */
void pvs_window_fit_bounds(int *width, int *height);
/* Sizes and centres the window inside the usable area. */
void pvs_window_place(LauncherPlatform *platform, int logical_width, int logical_height);

/* The scale WRQ_FORCE_SCALE asks for (above 1, at most 4), else 0. */
float pvs_forced_scale(const char *value);
/* The usable area WRQ_FORCE_USABLE_BOUNDS asks for ("%dx%d", both positive). */
bool pvs_forced_usable_bounds(const char *value, int *width, int *height);

LauncherTexture pvs_texture_load(const char *path);
/* tolerance < 0 is taken as 0: every pixel whose red, green and blue each lie
 * within the tolerance of the top-left pixel's becomes transparent. */
LauncherTexture pvs_texture_load_colour_keyed(const char *path, int tolerance);
void pvs_texture_free(LauncherTexture *texture);
/* The pad picture rule: a TGA whose header says 32 bits per pixel keeps its
 * own alpha; any other file is colour-keyed at tolerance 24. */
LauncherTexture pvs_texture_load_pad(const char *path);
unsigned char *pvs_image_load_rgba(const char *path, int *width, int *height);
void pvs_image_free(unsigned char *pixels);

#ifdef __cplusplus
}
#endif
#endif
