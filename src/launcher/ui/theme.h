/* The launcher's colour-and-metric theme: one palette per console family,
 * picked by the host's platform key, read by the style builder and every
 * page and widget. */
#ifndef ORVANE_LAUNCHER_UI_THEME_H
#define ORVANE_LAUNCHER_UI_THEME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Seventeen RGBA colours (red, green, blue, alpha in 0..1), eight metrics
 * in logical units and the scanline switch, in this order. */
typedef struct LauncherTheme {
    float bg[4];
    float bg_mid[4];
    float panel[4];
    float panel_alt[4];
    float control[4];
    float control_hover[4];
    float border[4];
    float accent[4];
    float accent_dark[4];
    float on_accent[4];
    float highlight[4];
    float text[4];
    float text_muted[4];
    float ok[4];
    float warn[4];
    float focus[4];
    float scanline_color[4];
    float gap_tiny;
    float gap_small;
    float gap;
    float window_padding;
    float frame_rounding;
    float panel_rounding;
    float font_size;
    float focus_thickness;
    int32_t scanlines;
} LauncherTheme;

LauncherTheme pvs_theme_default(void);
/* The default theme with the console colours and scanline switch of the
 * key's family; a null or unknown key gives the default theme. */
LauncherTheme pvs_theme_for_platform(const char *platform_key);

/* The theme the shared widgets read while the frame loop runs; the frame
 * loop sets it at its start and clears it (null) at its end. Without one
 * the widgets read the default theme. */
void pvs_theme_set_current(const LauncherTheme *theme);
const LauncherTheme *pvs_theme_current(void);

#ifdef __cplusplus
}
#endif
#endif
