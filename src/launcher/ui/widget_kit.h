// The launcher's shared drawing and text helpers: the label hook, section
// headers, glow, image boxes, settings rows and combos, verdict marks,
// binding texts, the download button, text fitting, small text utilities
// and the cover folder scan. Everything draws into the current Dear ImGui
// window in logical units; colours come from the theme argument, or from
// the current theme when it is null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/ui/theme.h"

struct LauncherModel;

extern "C" {
// UTF-8 form of a code point into out (room for 4 bytes); returns its length.
int pvs_widget_utf8_encode(uint32_t code_point, char *out);
}

// One {value, label} row of a combo.
struct PvsComboItem {
    int value;
    const char *label;
};

// The fixed item tables of the display rows.
extern const PvsComboItem kPvsFullscreenItems[3];
extern const PvsComboItem kPvsRunAheadItems[5];
extern const PvsComboItem kPvsVsyncItems[3];

// Labels and headers.
const char *pvs_widget_label(const char *text);
void pvs_widget_section_header(const char *title);

// Boxes and pictures.
void pvs_widget_glow_rect(ImDrawList *draw_list, ImVec2 min, ImVec2 max, float base_rounding, ImVec4 colour,
                          float intensity, int layers);
void pvs_widget_image_contain_id(uint32_t texture_id, int width, int height, float box_width, float box_height);
void pvs_widget_draw_image_fit_id(uint32_t texture_id, int width, int height, float box_height, float box_width);
// Texture records: anything with id, width and height fields.
template <class Texture>
void pvs_widget_image_contain(const Texture &texture, float box_width, float box_height)
{
    pvs_widget_image_contain_id(texture.id, texture.width, texture.height, box_width, box_height);
}
template <class Texture>
void pvs_widget_draw_image_fit(const Texture &texture, float box_height, float box_width)
{
    pvs_widget_draw_image_fit_id(texture.id, texture.width, texture.height, box_height, box_width);
}
ImU32 pvs_widget_color_alpha(const float colour[4], float alpha);

// Checklist rows and verdict marks.
void pvs_widget_table_row(const char *label, const char *value, const LauncherTheme *theme, bool show_mark,
                          int verdict);
void pvs_widget_verdict_mark(int verdict, const LauncherTheme *theme);

// Shows a hover text as a tooltip that never runs past the launcher
// window's edges: wrapped at `wrap` (0: drawn unwrapped), and at the
// window's width whatever the display scale leaves of it.
void pvs_widget_tooltip(const char *text, float wrap = 0.0f);

// Settings rows.
void pvs_widget_row_label(const char *label, const LauncherTheme *theme, float label_column_width);
void pvs_widget_row_label_tooltip(const char *label, const LauncherTheme *theme, float control_width);
// The fixed tooltip of a row label; null for labels without one.
const char *pvs_widget_row_tooltip_for(const char *label);
float pvs_widget_row_value_width(const char *label, const LauncherTheme *theme, float content_width,
                                 bool with_frame);
void pvs_widget_max_text_width(const char *text, float *max_width);
int pvs_widget_item_combo(const char *label, const LauncherTheme *theme, const char *id, const PvsComboItem *items,
                          int count, int current);
void pvs_widget_fullscreen_combo(LauncherModel *model, const LauncherTheme *theme);
void pvs_widget_run_ahead_row(LauncherModel *model, const LauncherTheme *theme);
float pvs_widget_vsync_combo_width(const LauncherTheme *theme);
bool pvs_widget_vsync_overridden_row(LauncherModel *model, const LauncherTheme *theme);

// Gamepad binding texts.
const char *pvs_widget_gamepad_button_label(int button);
void pvs_widget_binding_text(int code, char *buffer, size_t size);

// Buttons and layout.
bool pvs_widget_download_button(const char *id, float size, bool enabled, const LauncherTheme *theme,
                                const char *tooltip);
const char *pvs_widget_ellipsize_left(const char *text, float width, char *buffer, size_t size);
// Fits a text of one line by dropping its end: the text itself when it is
// no wider than `width`, else as many whole characters as fit followed by
// "…" (just "…" when none does).
std::string pvs_widget_ellipsize_right(const std::string &text, float width);
void pvs_widget_center_vertically(float row_height, float item_height);

// Text utilities.
bool pvs_widget_is_identifier(const char *text);
std::string pvs_widget_lowercase(const char *text);

// Cover pictures: the image files of base/key, front first, then back,
// disc and the rest, each group by path.
std::vector<std::string> pvs_page_cover_scan_folder(const char *base_folder, const char *key);
int pvs_page_cover_side_rank(const std::string &path);
bool pvs_page_cover_order(const std::string &a, const std::string &b);
