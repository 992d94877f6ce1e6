/* Launcher operations whose units may not be part of this program. Each is
 * declared weak: a null address means the operation is not offered, and the
 * caller skips it. */
#ifndef ORVANE_LAUNCHER_PENDING_ENTRY_POINTS_H
#define ORVANE_LAUNCHER_PENDING_ENTRY_POINTS_H

#include <stdbool.h>

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

struct GameDescriptor;
struct LauncherModel;

#define PVS_OPTIONAL __attribute__((weak))

/* Code generation: installs the prepare, rebuild and toolchain hooks. */
PVS_OPTIONAL void codegen_setup(LauncherHostConfig *host_config, const struct GameDescriptor *title);
/* Code generation: the project folder the generator and the rebuild use. */
PVS_OPTIONAL bool codegen_find_project_root(char *out, int size);

/* Selection, remembered files and probes. */
PVS_OPTIONAL void pvs_select_file(struct LauncherModel *m, const char *path);
PVS_OPTIONAL int pvs_load_remembered_rom(const LauncherHostConfig *host_config, const char *start_path, char *out,
                                         int size);
PVS_OPTIONAL void pvs_remember_verified_rom(struct LauncherModel *m);
PVS_OPTIONAL void pvs_memcard_probe(struct LauncherModel *m, int slot);
PVS_OPTIONAL void pvs_pak_probe(struct LauncherModel *m, int port);

/* Pages. */
PVS_OPTIONAL void pvs_set_page(struct LauncherModel *m, int page);

/* Netplay: what the provider answers at model build (default player name,
 * lobby address, its own player count and rollback answer), and the return
 * to the lobby after a match. */
PVS_OPTIONAL void pvs_netplay_model_provider_defaults(struct LauncherModel *m);
PVS_OPTIONAL void pvs_netplay_model_provider_seats(struct LauncherModel *m);
PVS_OPTIONAL void pvs_netplay_model_return_to_lobby(struct LauncherModel *m);

/* Model accessors' neighbours: the NES light-gun switches in the binding
 * file, the controller page's pad, remembered paths, the disc set and the
 * text naming the dump this build needs. */
PVS_OPTIONAL void pvs_binds_nes_zapper_save(int mouse, int crosshair);
PVS_OPTIONAL int pvs_gamepad_present(struct LauncherModel *m);
PVS_OPTIONAL void pvs_remember_paths(struct LauncherModel *m);
PVS_OPTIONAL void pvs_needs_text(struct LauncherModel *m, char *out, int size);

/* Launcher window: theme, fonts and display scale, the main frame and the
 * pages' process-wide helpers. */
struct LauncherTheme;
struct LauncherPlatform;
struct PvsGamepadEntry;
union SDL_Event;

/* config.ini import and export, bindings and their capture. */
PVS_OPTIONAL void pvs_binds_psx_sync_gamepads(struct LauncherModel *m, const struct PvsGamepadEntry *pads,
                                              int count);
PVS_OPTIONAL void pvs_binds_psx_commit_gamepads(struct LauncherModel *m, const struct PvsGamepadEntry *pads,
                                                int count);
/* The other consoles' binding stores: key slots, N64 bindings and the NES
 * camera keys (players from 1). */
PVS_OPTIONAL void pvs_binds_set_key_slot(struct LauncherModel *m, int player, int action, int slot, int key);
PVS_OPTIONAL void pvs_binds_n64_set_binding(struct LauncherModel *m, int player, int input, int slot, int kind,
                                            int value);
PVS_OPTIONAL void pvs_binds_nes_set_camera_key(struct LauncherModel *m, int camera_key, int key);

/* Netplay hand-off before the window opens, the moderation list, and the
 * mod commit when the in-game launcher closes into the game. */
PVS_OPTIONAL int pvs_netplay_handoff(LauncherPrefs *prefs, const LauncherHostConfig *host_config,
                                     const char *start_file, char *out_path, int out_capacity, int *result);
PVS_OPTIONAL void pvs_netplay_moderation_load(const char *folder);

/* The frame's neighbours: Play, the BIOS checks and prompt, the FMV jobs,
 * the first-run setup and the section bodies of the pages. */
PVS_OPTIONAL void pvs_play_commit(struct LauncherModel *m);
PVS_OPTIONAL int pvs_play_needs_bios_prompt(const struct LauncherModel *m);
PVS_OPTIONAL int pvs_bios_missing(const struct LauncherModel *m);
PVS_OPTIONAL int pvs_bios_section_visible(const struct LauncherModel *m);
PVS_OPTIONAL void pvs_bios_prompt_open(struct LauncherModel *m);
PVS_OPTIONAL void pvs_pgo_start(struct LauncherModel *m);
PVS_OPTIONAL void pvs_fmv_timing_start(struct LauncherModel *m);
PVS_OPTIONAL int pvs_tpak_state(const struct LauncherModel *m, int slot);
PVS_OPTIONAL void pvs_page_setup_flow(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_page_bios_popups(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_page_builtin_picker_modal(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_page_assist(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_game(struct LauncherModel *m, const struct LauncherTheme *theme, bool fills_column);
PVS_OPTIONAL void pvs_section_controller(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_save_draw(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_tpak_draw(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_video(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_audio(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_input(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_system(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_solar(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_hotkeys(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_section_controller_config_draw(struct LauncherModel *m, const struct LauncherTheme *theme);
/* Netplay pages and popups, drawn by the netplay front end. */
PVS_OPTIONAL void pvs_netplay_page(struct LauncherModel *m, const struct LauncherTheme *theme, int page);
PVS_OPTIONAL void pvs_netplay_popups(struct LauncherModel *m, const struct LauncherTheme *theme);
PVS_OPTIONAL void pvs_netplay_room_footer(struct LauncherModel *m, const struct LauncherTheme *theme, float x,
                                          float y, float button_height, float width);
PVS_OPTIONAL const char *pvs_netplay_display_name(const struct LauncherModel *m);
PVS_OPTIONAL void pvs_netplay_open_player_name(struct LauncherModel *m);
PVS_OPTIONAL void pvs_netplay_open_host_lobby(struct LauncherModel *m);
PVS_OPTIONAL void pvs_netplay_open_network_settings(struct LauncherModel *m);
PVS_OPTIONAL void pvs_netplay_refresh_lobbies(struct LauncherModel *m);
PVS_OPTIONAL void pvs_netplay_automatch_toggle(struct LauncherModel *m);
PVS_OPTIONAL int pvs_netplay_in_room(const struct LauncherModel *m);
PVS_OPTIONAL int pvs_netplay_automatch_query(const struct LauncherModel *m, int slot);
PVS_OPTIONAL void pvs_netplay_room_leave_flags(struct LauncherModel *m);

#ifdef __cplusplus
}

#include <functional>
#include <string>
#include <vector>

/* File-dialog requests: the completion runs once on the UI thread with the
 * chosen path (UTF-8), or with null for a cancel. */
using PvsDialogCompletion = std::function<void(const char *path)>;
PVS_OPTIONAL void pvs_widget_open_file_dialog(struct LauncherModel *m, const char *title,
                                              const std::vector<std::string> &patterns,
                                              const char *pattern_description, PvsDialogCompletion completion);
PVS_OPTIONAL void pvs_widget_select_folder_dialog(struct LauncherModel *m, const char *title,
                                                  PvsDialogCompletion completion);
#endif
#endif
