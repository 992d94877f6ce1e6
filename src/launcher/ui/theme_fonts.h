// Fonts, Dear ImGui style and display scale of the launcher, and the asset
// path rule for every file the launcher loads beside its executable.
#pragma once

#include <string>

#include <imgui.h>

#include "launcher/ui/theme.h"

struct SDL_Window;

// Rebuilds the font atlas (main font or the built-in one, then the merged
// Japanese, symbol, emoji-outline and colour-emoji glyphs) and the style
// from the theme. Paths may be null or empty. Main thread, between frames.
void pvs_theme_apply(const LauncherTheme *theme, float ui_scale, const char *main_font, const char *japanese_font,
                     const char *symbols_font, const char *emoji_font);

// Merges one font file into the font being built for the given ranges
// (pairs, zero-terminated), only when the file opens for reading.
void pvs_theme_merge_font(const char *path, float pixel_size, float density, const ImWchar *ranges);

// Per-frame fix-up of Dear ImGui's display size, framebuffer scale and
// mouse position for a window whose size units differ from the launcher's
// logical units (the window record's window, logical size, UI scale and
// window-units-per-logical ratio). Called after the platform backend's new
// frame and before Dear ImGui's.
void pvs_widget_sync_display_scale_values(SDL_Window *window, int logical_width, int logical_height, float ui_scale,
                                          float units_per_logical);

// The same for a launcher window record (its window, logical_width,
// logical_height, ui_scale and units_per_logical fields); nothing for null.
template <class WindowRecord>
void pvs_widget_sync_display_scale(const WindowRecord *record)
{
    if (record)
        pvs_widget_sync_display_scale_values(record->window, record->logical_width, record->logical_height,
                                             record->ui_scale, record->units_per_logical);
}

// An absolute path (leading "/" or a drive letter) unchanged, else the
// executable's folder joined to the relative path; backslashes become "/".
std::string pvs_theme_asset_path(const char *relative);

// The asset path of the first of the relative paths (null-terminated list)
// whose file opens for reading; the first one's when none does.
std::string pvs_theme_asset_path_first(const char *const *relatives);

// The launcher's four font files as asset paths: main, Japanese, symbols
// and emoji outlines. The emoji outline font is "OpenMoji-black-glyf.ttf"
// when it is installed, else its stand-in "Symbola_hint.ttf" (Debian
// carries no OpenMoji).
struct PvsFontPaths {
    std::string main, japanese, symbols, emoji;
};
PvsFontPaths pvs_theme_font_paths();

// The main font's ranges and the glyph ranges of the merged fonts.
const ImWchar *pvs_theme_main_ranges();
const ImWchar *pvs_theme_symbol_ranges();
const ImWchar *pvs_theme_emoji_outline_ranges();

// Whether the once-per-process backend line was written (tests).
bool pvs_theme_backend_line_written();
