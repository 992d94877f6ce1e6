/* The launcher's colours and metrics: seventeen RGBA colours, eight metrics
 * and the scanline switch, in this order. */
#ifndef ORVANE_LAUNCHER_LAUNCHER_THEME_H
#define ORVANE_LAUNCHER_LAUNCHER_THEME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LauncherThemeColour {
    float r, g, b, a;
} LauncherThemeColour;

typedef struct LauncherTheme {
    LauncherThemeColour bg, bg_mid, panel, panel_alt, control, control_hover, border, accent, accent_dark,
        on_accent, highlight, text, text_muted, ok, warn, focus, scanline_color;
    float gap_tiny, gap_small, gap, window_padding, frame_rounding, panel_rounding, font_size, focus_thickness;
    int32_t scanlines;
} LauncherTheme;

#ifdef __cplusplus
}
#endif
#endif
