// The bodies of the settings page's sections (display, shader presets,
// audio, input, hotkeys, system, solar sensor) and of the dashboard's save
// and Transfer Pak sections, with the layout rules they follow.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/ui/theme.h"

extern "C" {
void pvs_section_video(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_aspect_ratio(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_shader_preset(LauncherModel *m, const LauncherTheme *theme, float label_column);
void pvs_section_scan_shader_presets(void);
void pvs_section_audio(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_input(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_hotkeys(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_system(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_bios_row(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_solar(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_save_draw(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_saves(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_memory_card(LauncherModel *m, const LauncherTheme *theme, int slot);
void pvs_section_quick_mods(LauncherModel *m);
void pvs_section_tpak_draw(LauncherModel *m, const LauncherTheme *theme);
void pvs_section_tpak_slot(LauncherModel *m, const LauncherTheme *theme, int port);
}

// ---- Display ----
// The full layout when the host offers any setting that needs it.
bool pvs_video_full_layout(const LauncherModel *m);
// FMV filtering reads "Nearest" and is greyed while antialiasing is off.
bool pvs_video_fmv_forced_nearest(const LauncherModel *m);

// ---- Shader presets ----
struct PvsShaderPreset {
    std::string name;
    std::string path;
};
bool pvs_shader_is_preset_file(const std::string &path);
bool pvs_shader_path_hidden(const std::string &relative);
std::string pvs_shader_display_name(const std::string &relative);
bool pvs_shader_entry_matches(const PvsShaderPreset &entry, const char *stored);
// The list of the last scan, sorted by name, each name once (the shipped
// file, else the user's, else one this build retired).
const std::vector<PvsShaderPreset> &pvs_shader_presets();
// Scans another root (tests); the launcher's root is assets/shaders beside
// the executable.
void pvs_section_scan_shader_folder(const std::string &root);
// The path stored for a chosen preset.
std::string pvs_shader_stored_path(const LauncherModel *m, const PvsShaderPreset &entry);

// ---- Hotkeys ----
// Bit n: action n is shown.
uint32_t pvs_hotkeys_shown_mask(const LauncherModel *m);
int pvs_hotkeys_columns(float available_width);

// ---- Saves ----
struct PvsCardGrid {
    int cells = 0;
    int columns = 1;
    float cell_width = 300.0f;
};
PvsCardGrid pvs_memcard_grid(float available_width, int cards, bool quick_mods, float m1);
int pvs_memcard_cards(const LauncherModel *m);
int pvs_memcard_used_blocks(int flags);
std::string pvs_memcard_blocks_text(int flags);
// Panels per row of the Transfer Pak section.
int pvs_tpak_columns(float available_width, int panels, float gap);
// Longest prefix of text that fits width followed by "…", or "…" alone.
std::string pvs_section_cut_right(const std::string &text, float width);

// ---- File requests ----
// Asks for a file (mode 0 open, 1 save) or a folder (mode 2); done runs once
// with the chosen path, or null for a cancel.
void pvs_section_request(LauncherModel *m, int mode, const char *title, const char *const *patterns, int count,
                         const char *description, std::function<void(const char *)> done);
