/* The small operations behind every launcher control: labels, cycles,
 * toggles and setters of the settings, players and their devices, the page
 * switch, the confirmation popups, the readiness checks, the chosen file's
 * texts, the save-file actions, the patch switch and the binding capture's
 * model operations. All run on the main thread and take the model first.
 *
 * Labels are constant texts, texts the host or the profile owns, or text
 * formatted into a small static buffer of that accessor: such a label stays
 * valid only until the same accessor is called again. A null model gives
 * the neutral value of each accessor and changes nothing. */
#ifndef ORVANE_LAUNCHER_MODEL_ACCESSORS_H
#define ORVANE_LAUNCHER_MODEL_ACCESSORS_H

#include <stddef.h>

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Settings: labels and lists ---- */
const char *pvs_antialiasing_label(const LauncherModel *m);
const char *pvs_aspect_label(const LauncherModel *m);
const char *pvs_audio_device_label(const LauncherModel *m);
const char *pvs_audio_option_label(const LauncherModel *m);
const char *pvs_fmv_filter_label(const LauncherModel *m);
const char *pvs_fullscreen_label(const LauncherModel *m);
int pvs_internal_resolution_offered(const LauncherModel *m);
int pvs_internal_resolution_count(const LauncherModel *m);
const char *pvs_internal_resolution_item(const LauncherModel *m, int index);
const char *pvs_internal_resolution_label(const LauncherModel *m);
int pvs_internal_resolution_index(const LauncherModel *m);
const char *pvs_internal_resolution_help(const LauncherModel *m);
const char *pvs_presentation_target_label(const LauncherModel *m); /* static buffer */
int pvs_renderer_count(const LauncherModel *m);
const char *pvs_renderer_label(const LauncherModel *m);
const char *pvs_renderer_item(const LauncherModel *m, int index);
const char *pvs_renderer_help(const LauncherModel *m);
int pvs_renderer_offered(const LauncherModel *m);
int pvs_render_thread_offered(const LauncherModel *m);
int pvs_present_thread_available(const LauncherModel *m);
const char *pvs_rewind_buffer_label(const LauncherModel *m);   /* static buffer */
const char *pvs_rewind_interval_label(const LauncherModel *m); /* static buffer */
const char *pvs_sample_rate_label(const LauncherModel *m);     /* static buffer */
const char *pvs_scaling_filter_label(const LauncherModel *m);
int pvs_scanline_strength(const LauncherModel *m);
const char *pvs_screen_layout_label(const LauncherModel *m);
const char *pvs_screen_model_label(const LauncherModel *m);
const char *pvs_supersampling_label(const LauncherModel *m); /* static buffer */
const char *pvs_texture_filter_label(const LauncherModel *m);
const char *pvs_vsync_label(const LauncherModel *m);
const char *pvs_window_size_label(const LauncherModel *m); /* static buffer */
int pvs_stylus_offered(const LauncherModel *m);
int pvs_virtual_stylus_enabled(const LauncherModel *m);
/* Adds delta to the volume, kept in 0..100; returns the new volume. */
int pvs_volume_step(LauncherModel *m, int delta);
/* Binding cells of a player's controller type (player 0..1), at most 24. */
int pvs_player_button_count(const LauncherModel *m, int player);
/* The gamepad binding code of a button for a shortcut (0-based index, or
 * any other number for an ordinary binding): button + 1, or the button's
 * bit + 1000 for the chord shortcut; 0 for a button outside 0..31. */
int pvs_pad_binding_code(const LauncherModel *m, int shortcut, int button);

/* ---- Settings: cycles (one click moves to the next value) ---- */
void pvs_antialiasing_cycle(LauncherModel *m);
void pvs_aspect_cycle(LauncherModel *m);
void pvs_audio_option_cycle(LauncherModel *m);
void pvs_fmv_filter_cycle(LauncherModel *m);
void pvs_presentation_target_cycle(LauncherModel *m);
void pvs_rewind_buffer_cycle(LauncherModel *m);
void pvs_rewind_interval_cycle(LauncherModel *m);
void pvs_sample_rate_cycle(LauncherModel *m);
void pvs_scaling_filter_cycle(LauncherModel *m);
void pvs_screen_layout_cycle(LauncherModel *m);
void pvs_screen_model_cycle(LauncherModel *m);
void pvs_supersampling_cycle(LauncherModel *m);
void pvs_texture_filter_cycle(LauncherModel *m);
/* Returns the new width (0 without a model). */
int pvs_window_size_cycle(LauncherModel *m);

/* ---- Settings: toggles ---- */
void pvs_affine_filter_toggle(LauncherModel *m);
void pvs_linear_filter_toggle(LauncherModel *m);
void pvs_frame_blend_toggle(LauncherModel *m);
void pvs_frame_interpolation_toggle(LauncherModel *m);
void pvs_hd_textures_toggle(LauncherModel *m);
void pvs_integer_scaling_toggle(LauncherModel *m);
void pvs_mouse_invert_x_toggle(LauncherModel *m);
void pvs_mouse_invert_y_toggle(LauncherModel *m);
void pvs_msu1_toggle(LauncherModel *m);
void pvs_rewind_toggle(LauncherModel *m);
void pvs_scanlines_toggle(LauncherModel *m);
void pvs_skip_fmv_toggle(LauncherModel *m);
void pvs_spu_hq_toggle(LauncherModel *m);
void pvs_vsync_toggle(LauncherModel *m);
void pvs_virtual_stylus_toggle(LauncherModel *m);
void pvs_multitap_toggle(LauncherModel *m);
void pvs_multitap_analog_toggle(LauncherModel *m);
void pvs_zapper_toggle(LauncherModel *m);
void pvs_crosshair_toggle(LauncherModel *m);

/* ---- Settings: setters with their clamps ---- */
void pvs_audio_device_set(LauncherModel *m, const char *name);
void pvs_deadzone_set(LauncherModel *m, int player, int percent);
void pvs_fullscreen_set(LauncherModel *m, int mode);
void pvs_gyro_sensitivity_set(LauncherModel *m, float value);
void pvs_internal_resolution_set(LauncherModel *m, int index);
void pvs_mouse_button_set(LauncherModel *m, int slot, int button);
/* Returns the stored value (0 without a model). */
float pvs_mouse_sensitivity_set(LauncherModel *m, float value);
void pvs_msu1_folder_set(LauncherModel *m, const char *path);
void pvs_hd_pack_folder_set(LauncherModel *m, const char *path);
void pvs_renderer_set(LauncherModel *m, int index);
void pvs_run_ahead_set(LauncherModel *m, int frames);
void pvs_scanline_strength_set(LauncherModel *m, int value);
void pvs_shader_set(LauncherModel *m, const char *path);
void pvs_shader_clear(LauncherModel *m);
void pvs_vsync_set(LauncherModel *m, int mode);
void pvs_window_scale_set(LauncherModel *m, int scale);
void pvs_controller_type_set(LauncherModel *m, int player, int type);
void pvs_controller_type_fixup(LauncherModel *m, int player);
void pvs_solar_code_set(LauncherModel *m, const char *text);
void pvs_solar_location_set(LauncherModel *m, const char *text);
void pvs_solar_full_sun_set(LauncherModel *m, int value);
void pvs_solar_level_set(LauncherModel *m, int value);
void pvs_solar_live_set(LauncherModel *m, int on);
void pvs_shortcuts_reset(LauncherModel *m);
void pvs_player_bindings_reset(LauncherModel *m, int player);

/* Sizes a choice control by its widest label: walks the labels of cycle on
 * a process-wide scratch copy of the model (the real model is never
 * changed), at most 64 of them, stopping at the first repeat, and calls
 * measure for each. Returns how many labels were measured. */
typedef const char *(*PvsLabelFn)(const LauncherModel *m);
typedef void (*PvsCycleFn)(LauncherModel *m);
typedef void (*PvsMeasureFn)(const char *label, void *user);
int pvs_widest_choice_label(const LauncherModel *m, PvsCycleFn cycle, PvsLabelFn label, PvsMeasureFn measure,
                            void *user);

/* ---- Players ---- */
/* Player 0..7, source 0 none, 1 keyboard, 2 gamepad. */
void pvs_player_assign(LauncherModel *m, int player, int source, int pad_index, const char *pad_name,
                       const char *guid);
void pvs_player1_keyboard_mouse(LauncherModel *m, int on);
const char *pvs_player_device_label(const LauncherModel *m, int player);
int pvs_player_limit(const LauncherModel *m);
int pvs_multitap_allowed(const LauncherModel *m);
int pvs_multitap_enabled(const LauncherModel *m);
int pvs_multitap_analog_allowed(const LauncherModel *m);
int pvs_multitap_analog_enabled(const LauncherModel *m);
void pvs_open_controller_page(LauncherModel *m, int player);

/* ---- Pages (LauncherPage 0..9; 3, 7, 8 and 9 are the netplay pages) ---- */
enum {
    PVS_PAGE_DASHBOARD = 0,
    PVS_PAGE_SETTINGS = 1,
    PVS_PAGE_CONTROLLER = 2,
    PVS_PAGE_LOBBY_BROWSER = 3,
    PVS_PAGE_MODS = 4,
    PVS_PAGE_ASSIST = 5,
    PVS_PAGE_CREDITS = 6,
    PVS_PAGE_LOBBY_ROOM = 7,
    PVS_PAGE_NETPLAY_MODE = 8,
    PVS_PAGE_SIGN_IN = 9,
};
void pvs_set_page(LauncherModel *m, int page);

/* ---- Popups ---- */
void pvs_skip_launcher_prompt(LauncherModel *m);
void pvs_skip_launcher_confirm(LauncherModel *m);
void pvs_skip_launcher_cancel(LauncherModel *m);
void pvs_pgo_prompt_open(LauncherModel *m);
void pvs_pgo_cancel(LauncherModel *m);
void pvs_fmv_timing_cancel(LauncherModel *m);
int pvs_defaults_available(const LauncherModel *m);
void pvs_restore_defaults_prompt_open(LauncherModel *m);
void pvs_restore_defaults_cancel(LauncherModel *m);

/* ---- Readiness checks ---- */
/* A cartridge image may be played or handed to the generator: it is
 * verified whenever the host gives something to verify it against (a CRC-32,
 * SHA-256 digests, SHA-1 texts or known dumps). Always true for a disc
 * console, whose disc verdict decides instead. */
int pvs_rom_accepted(const LauncherModel *m);
int pvs_can_play(const LauncherModel *m);
int pvs_setup_can_generate(const LauncherModel *m);
void pvs_setup_generate(LauncherModel *m);
int pvs_mods_editable(const LauncherModel *m);
int pvs_toolchain_step_done(const LauncherModel *m);
void pvs_toolchain_skip(LauncherModel *m);

/* ---- Chosen file ---- */
const char *pvs_selected_file(const LauncherModel *m);
const char *pvs_selected_path(const LauncherModel *m);
int pvs_file_verified(const LauncherModel *m);
/* Both return the length of the text they formatted. */
int pvs_verify_status_label(const LauncherModel *m, char *buffer, int capacity);
int pvs_identification_summary(const LauncherModel *m, char *buffer, int capacity);
/* Name of the enabled mod feature that takes over a setting for this file
 * (static buffer), or null. */
const char *pvs_mod_name_for_file(const LauncherModel *m, const char *file);

/* ---- Save files ---- */
/* Keeps "<save>.bak" and deletes the save; the save stays unless the copy
 * was made. Returns 1 when the save was removed. */
int pvs_backup_and_remove_file(const char *save_path);
/* Keeps an existing save as "<save>.bak", then puts the new file's bytes
 * in place through a temporary file. The save being replaced and its ".bak"
 * are first kept as "<file>.replaced-<CRC-32>", which nothing rotates away,
 * and the save's owner note then names the ROM in rom_path (none: the save
 * is left without an owner). Returns 1 on success; on any failure the save
 * is left as it was. */
int pvs_sram_import(const char *save_path, const char *new_file, const char *rom_path);

/* ---- Patch switch and MSU-1 ---- */
void pvs_patch_set_path(LauncherModel *m, const char *path);
void pvs_patch_toggle(LauncherModel *m);
void pvs_patch_clear(LauncherModel *m);
void pvs_msu1_patch_done(LauncherModel *m);

/* ---- Binding capture operations ---- */
void pvs_capture_clear(LauncherModel *m);
void pvs_camera_capture_end(LauncherModel *m);
void pvs_hotkey_capture_end(LauncherModel *m);
void pvs_capture_set_key(LauncherModel *m, int code);
void pvs_capture_set_pad(LauncherModel *m, int code);
void pvs_capture_map_all_step(LauncherModel *m);

#ifdef __cplusplus
}
#endif
#endif
