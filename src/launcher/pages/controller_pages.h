// The controller pages: the dashboard's controller section with its player
// tabs, player panel and input-source list; the controller configuration
// page with its blocks and binding grids; the assist tools page with its
// shortcut table and fast-forward controls. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/theme.h"

extern "C" {
// ---- Dashboard controller section ----
void pvs_section_controller(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_player_tabs(LauncherModel *m, const LauncherTheme *theme, int tab_count);
void pvs_section_player_panel(LauncherModel *m, const LauncherTheme *theme, int player, float width);
// The word beside a player's "Configure": "not assigned", "keyboard", or for
// a gamepad player "connected" while that gamepad is attached (by GUID, or by
// instance id when no GUID is kept) and "not connected" otherwise.
const char *pvs_section_player_connection(const LauncherModel *m, int player);
// The items of an input-source combo; the caller opens and closes the combo.
void pvs_section_input_source(LauncherModel *m, int player);
void pvs_section_analog_mode(LauncherModel *m, const LauncherTheme *theme, int player, float width);
void pvs_section_pak_kind_combo(LauncherModel *m, int port, float width);
void pvs_section_pak_slot(LauncherModel *m, const LauncherTheme *theme, int port, float width);
void pvs_section_player_header(int port, const char *kind_label);
// The selected player tab (0-based).
int pvs_section_controller_selected_tab(void);

// ---- Controller configuration page ----
void pvs_page_controller_config(LauncherModel *m, const LauncherTheme *theme);

// The binding grid of player p (block 6 of the page): the disc console's
// gamepad or keyboard grid, or the generic grid with Auto Map.
void pvs_page_binding_grid(LauncherModel *m, const LauncherTheme *theme, int player);

// ---- Assist tools ----
void pvs_page_assist_tools(LauncherModel *m, const LauncherTheme *theme);
void pvs_page_assist_shortcuts(LauncherModel *m, const LauncherTheme *theme, const char *table_id, int row_limit,
                               bool show_reset);
void pvs_page_controller_assist_binds(LauncherModel *m, const LauncherTheme *theme);
void pvs_page_fast_forward_speed(LauncherModel *m);
void pvs_page_assist_shortcuts_help(LauncherModel *m, const LauncherTheme *theme);
bool pvs_page_assist_shortcuts_visible(const LauncherModel *m);

// ---- The launcher's gamepads as the pages see them ----
// The frame loop hands over its list once per frame; the pages read it.
void pvs_launcher_gamepads_set(const PvsGamepadEntry *pads, int count);
const PvsGamepadEntry *pvs_launcher_gamepads(int *count);
}

// One entry of an input-source list.
struct PvsInputSource {
    std::string guid;
    std::string name;
    int instance_id = 0;
    bool connected = false;
    std::string label;     // name, or "name (disconnected)"
    bool selected = false;
    bool enabled = true;
};

// A controller saved in the disc console's pad profile store.
struct PvsSavedController {
    std::string guid;
    std::string name;
    bool custom_name = false;
};
// The saved controllers the store lists ("psx" only; empty elsewhere or
// while the store is not part of the program).
std::vector<PvsSavedController> pvs_saved_controllers(const LauncherModel *m);

// The gamepad entries of a player's input-source list: on "nes" every
// launcher gamepad as it is; elsewhere saved disc-console controllers, the
// player's own pad and the connected pads, without duplicate GUIDs, at
// most 32.
std::vector<PvsInputSource> pvs_input_source_list(const LauncherModel *m, int player, const PvsGamepadEntry *pads,
                                                  int pad_count, const std::vector<PvsSavedController> &saved);

// A gyro rate that is not finite counts as 0.
float pvs_gyro_rate(const PvsGamepadEntry *device);
// The meter's output for a rate and sensitivity, clamped to -1536..1536.
float pvs_gyro_output(float rate, float sensitivity);
// The upper end of the deadzone slider: 50, or 100 above 50.
int pvs_deadzone_slider_max(int deadzone);

// ---- Binding grids ----
// The button a generic-grid cell shows: layout[w / K + R x (w mod K)] for a
// layout of R rows and K columns covering exactly n buttons, else w.
int pvs_grid_cell_button(const LauncherModel *m, int cell, int button_count);
// The grid's column count: K of a covering layout, else min(4, max(1,
// floor(available / cell width))).
int pvs_grid_column_count(const LauncherModel *m, int button_count, float available, float cell_width);
// Actions other than (action, slot) whose key cell holds the same text,
// in action order, once each, joined by ", " and cut at 160 bytes.
std::string pvs_grid_key_duplicates(const LauncherModel *m, int player, int action, int slot);
// Whether the key cell's text appears more than once among the player's 48.
bool pvs_grid_key_duplicated(const LauncherModel *m, int player, int action, int slot);

// Auto Map of the generic grid: its state and one frame's step.
struct PvsAutoMap {
    int next = -1;    // -1 idle, else the number of cells already started
    int player = -1;  // the player it runs for
};
PvsAutoMap &pvs_auto_map();
// One frame of a running Auto Map for player p: stops on Escape; otherwise,
// without an active capture, waits while the pad is not idle, else starts
// the next cell's capture. Returns true while it still runs.
bool pvs_auto_map_step(LauncherModel *m, int player, int cell_count, bool pad_mode, bool escape_pressed,
                       bool pad_busy);

// ---- Fast-forward ----
// Stores a typed speed (x) as fast_forward_speed: clamped to the bounds,
// scaled and rounded half away from zero. False (nothing stored) for a
// value that is not finite.
bool pvs_fast_forward_store(LauncherModel *m, double value);
