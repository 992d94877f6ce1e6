// The launcher's frame and its page layout: the main frame with header,
// body and popups, the section table with the dashboard and settings page,
// the bottom bar with its large action button, and the preparing window.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/launcher_model.h"
#include "launcher/ui/theme.h"

extern "C" {
// One whole launcher frame into the current Dear ImGui frame.
void pvs_page_main_frame(LauncherModel *m, const LauncherTheme *theme, float logical_width);
// The bar under every page; the frame draws it 92 high.
void pvs_page_bottom_bar(LauncherModel *m, const LauncherTheme *theme, float bar_height);
// The whole-window view while the game is being prepared.
void pvs_page_preparing_modal(const LauncherTheme *theme);
void pvs_page_dashboard(LauncherModel *m, const LauncherTheme *theme, float logical_width);
void pvs_page_settings(LauncherModel *m, const LauncherTheme *theme);
}
// The settings page's first lines: "Changes are saved when ...", or why the
// changes made here will not be saved, and the last refused hotkey change.
void pvs_page_settings_notice(LauncherModel *m, const LauncherTheme *theme);

// The backdrop behind all windows at a screen position and size.
void pvs_widget_backdrop(ImVec2 position, ImVec2 size);
// The launcher's large button; true only when enabled and clicked.
bool pvs_widget_action_button(const char *id, const char *label, ImVec2 size, bool enabled, bool play_icon);

// ---- Section table ----
enum { PVS_PLACE_DASHBOARD = 0, PVS_PLACE_SETTINGS = 1, PVS_PLACE_CONTROLLER = 2 };
enum { PVS_COLUMN_LEFT = 0, PVS_COLUMN_RIGHT = 1, PVS_COLUMN_LAST = 2 };

struct SectionEntry {
    const char *name;
    unsigned place;
    unsigned column;
    int (*visible)(const LauncherModel *m);
    void (*draw)(LauncherModel *m, const LauncherTheme *theme);
};

// The constant table, ended by a row whose name is null.
extern const SectionEntry kPvsSections[];
// The row of a listed, offered section; null otherwise.
const SectionEntry *pvs_section_find(const char *const *list, const char *name, const LauncherModel *m);

// Page state of one frame, read by the section bodies.
struct PvsPageState {
    float dashboard_window_height = 0.0f;
    bool game_fills_column = false;
    bool save_fills_column = false;
    bool settings_two_columns = false;
};
PvsPageState &pvs_page_state();

// Layout rules the pages follow.
bool pvs_dashboard_two_columns(float logical_width);
bool pvs_settings_two_columns(float column_width, float affine_label_width, float gap);
bool pvs_display_has_extended_rows(const LauncherModel *m);
bool pvs_audio_has_extended_rows(const LauncherModel *m);

// ---- Bottom bar rules ----
// The tooltip of a disabled PLAY, "" when none applies.
std::string pvs_play_disabled_tooltip(const LauncherModel *m);
// "⚡ Queued m:ss" while queued, else "⚡ Automatch" (before emoji substitution).
std::string pvs_automatch_label(int state, int seconds);
// The lobby browser's footer is laid out as one wide row from 708 units.
bool pvs_netplay_footer_wide(float width);
// Header label of the lobby room.
std::string pvs_room_mods_label(const LauncherModel *m);
// Target page of "< Back" on a page.
int pvs_back_target(int page);

// ---- Game preparation shared with the preparing window ----
struct PvsPrepProgress {
    std::mutex lock;
    float fraction = -1.0f;          // negative: unknown
    std::string message;             // under lock
    std::atomic<bool> active{false};         // the preparing window replaces the frame
    std::atomic<bool> worker_running{false};
    std::atomic<bool> cancel_requested{false};  // polled by the worker
    std::atomic<bool> close_after{false};
};
// The preparation of the running frame loop, null when none; the frame loop
// sets it for the length of its run.
void pvs_prep_state_set(PvsPrepProgress *state);
PvsPrepProgress *pvs_prep_state();
bool pvs_prep_running();

// ---- What the frame drew (read by tests and the test script) ----
struct PvsDrawnControl {
    std::string label;
    ImVec2 min, max;
    bool enabled = true;
    std::string tooltip;
};
// Controls of the last frame, cleared at each frame's start.
const std::vector<PvsDrawnControl> &pvs_page_drawn_controls();
void pvs_page_record_control(const char *label, bool enabled);
void pvs_page_record_tooltip(const char *text);
void pvs_page_clear_drawn_controls();

// A button the test script can press by its label: drawn inside a disabled
// block (greyed) when not enabled, its label shown through the label hook and
// recorded with its box. True only when pressed while enabled.
bool pvs_page_button(const char *label, ImVec2 size = ImVec2(0.0f, 0.0f), bool enabled = true);
// The width pvs_page_button draws a button of that label with: the given
// width, widened when the label needs more.
float pvs_page_button_width(const char *label, float width);

// When a hover text is kept as the tooltip of the last recorded control.
enum class PvsTipRecord {
    always,     // each frame, hovered or not (tests read it without hovering)
    when_shown, // only in the frames it shows
    never,      // the item it belongs to is no recorded control
};
// How pvs_page_hover shows a hover text.
struct PvsHover {
    ImGuiHoveredFlags flags = ImGuiHoveredFlags_AllowWhenDisabled;
    PvsTipRecord record = PvsTipRecord::always;
    // Wrap position inside the tooltip; 0 draws the text unwrapped.
    float wrap = 0.0f;
};
// The hover text of the last item: shown while the item is hovered (as the
// flags say) and recorded as the options say. A null or empty text shows nothing.
void pvs_page_hover(const char *text, const PvsHover &how = PvsHover{});
inline void pvs_page_hover(const std::string &text, const PvsHover &how = PvsHover{})
{
    pvs_page_hover(text.c_str(), how);
}
// The label passed through the label hook and recorded as a control.
const char *pvs_page_label(const char *label, bool enabled = true);
