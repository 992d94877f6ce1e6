/* The binding files of the console profiles that keep their own: the disc
 * console's keybinds.ini, the N64 product's input.cfg, the NES keybinds.ini,
 * the Genesis settings.ini and the Game Boy runtime_prefs.ini; and the
 * controls-page operations that reach them. Tables are process-wide
 * statics, loaded on first use; UI thread only.
 *
 * Every operation that changes a file returns 1 when the file was written.
 * When it was not (read-only, not this user's, a file that cannot be read
 * whole), the file stays as it was, standard error says so, and the tables
 * are read back from the file: what they hold, and the page shows, is what
 * the runtime will read. */
#ifndef ORVANE_LAUNCHER_BINDS_CONSOLE_BINDS_H
#define ORVANE_LAUNCHER_BINDS_CONSOLE_BINDS_H

#include "launcher/binds/binds.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Disc console keybinds.ini: players 0..4, actions 0..23, slot 1 is
 * the second key (any other value the first). Keys are scancodes, 513..517
 * the mouse buttons, 0 none. ---- */
#define PVS_PSX_KEY_PLAYERS 5
#define PVS_PSX_KEY_ACTIONS 24
int pvs_binds_psx_key_from_name(const char *name);
void pvs_binds_psx_keys_load(const char *path);
void pvs_binds_psx_keys_defaults(void);
int pvs_binds_psx_keys_read(const char *path);
int pvs_binds_psx_keys_write(const char *path);
int pvs_binds_psx_key_get(const char *path, int player, int action, int slot);
int pvs_binds_psx_keys_reset_player(const char *path, int player);
int pvs_binds_psx_keys_save(const char *path);
int pvs_binds_psx_key_set(const char *path, int player, int action, int slot, int key);

/* ---- N64 input.cfg: device 0 "kb", 1 "pad"; inputs 0..17; slots 0..1 ---- */
typedef struct N64CfgBinding {
    int32_t kind;  /* 0 none, 1 key, 2 button, 3 axis+, 4 axis-, 5 joybtn, 6 joyaxis+, 7 joyaxis- */
    int32_t value; /* -1 for none */
} N64CfgBinding;
#define PVS_N64_INPUTS 18
void pvs_binds_n64_cfg_load(const char *path);
void pvs_binds_n64_cfg_read(const char *path);
void pvs_binds_n64_cfg_get(const char *path, int device, int input, int slot, int *kind, int *value);
int pvs_binds_n64_cfg_set(const char *path, int device, int input, int slot, int kind, int value);
int pvs_binds_n64_cfg_reset_device(const char *path, int device);
int pvs_binds_n64_cfg_write(const char *path);
int pvs_binds_n64_parse_field(const char *text, int *kind, int *value);
void pvs_binds_n64_binding_label(int kind, int value, char *out, int size);

/* ---- NES keybinds.ini: players 0..3, buttons 0..7, camera keys 0..11 ---- */
void pvs_binds_nes_load(const char *path);
void pvs_binds_nes_read(const char *path);
int pvs_binds_nes_write_new(const char *path);
int pvs_binds_nes_key_get(const char *path, int player, int button);
int pvs_binds_nes_key_set(const char *path, int player, int button, int key);
int pvs_binds_nes_reset_player(const char *path, int player);
int pvs_binds_nes_camera_key_get(const char *path, int camera_key);
int pvs_binds_nes_camera_key_set(const char *path, int camera_key, int key);
int pvs_binds_nes_camera_reset(const char *path);
void pvs_binds_nes_zapper_get(const char *path, int *mouse, int *crosshair);
int pvs_binds_nes_zapper_set(const char *path, int mouse, int crosshair);
/* The Zapper switches at the binding path ("keybinds.ini" by default). */
int pvs_binds_nes_zapper_save(int mouse, int crosshair);

/* ---- Genesis settings.ini: players 0..3, buttons 0..11 ---- */
void pvs_binds_genesis_defaults(int player);
void pvs_binds_genesis_read(const char *path);
void pvs_binds_genesis_load(const char *path);
int pvs_binds_genesis_key_get(const char *path, int player, int button);
void pvs_binds_genesis_pad_get(const char *path, int player, int button, int *kind, int *index, int *direction);
int pvs_binds_genesis_reset_player(const char *path, int player);
int pvs_binds_genesis_key_set(const char *path, int player, int button, int scancode);
int pvs_binds_genesis_pad_set(const char *path, int player, int button, int kind, int index, int direction);
int pvs_binds_genesis_write_player(const char *path, int player);
char *pvs_binds_genesis_trim(char *text);

/* ---- Game Boy runtime_prefs.ini: actions 0..7, slots 0..1 ---- */
void pvs_binds_gb_load(const char *path);
int pvs_binds_gb_key_get(const char *path, int action, int slot);
int pvs_binds_gb_key_set(const char *path, int action, int slot, int key);
int pvs_binds_gb_reset(const char *path);
void pvs_binds_gb_read(const char *path);
void pvs_binds_gb_resolve_conflicts(void);
void pvs_binds_gb_clear_key_elsewhere(int key, int action, int slot);
int pvs_binds_gb_write(const char *path);

/* ---- Paths remembered by the load at launcher start ---- */
/* The binding path, or the profile's default file name when none was given. */
const char *pvs_binds_binding_path(const char *default_name);
const char *pvs_binds_psx_store_path(void);
const char *pvs_binds_n64_store_path(void);

/* ---- Controls-page operations of the other profiles (players from 1) ---- */
void pvs_binds_set_key_slot(LauncherModel *m, int player, int action, int slot, int key);
void pvs_binds_n64_set_binding(LauncherModel *m, int player, int input, int slot, int kind, int value);
void pvs_binds_nes_set_camera_key(LauncherModel *m, int camera_key, int key);
void pvs_binds_nes_reset_camera_keys(LauncherModel *m);
void pvs_binds_nes_refresh_camera_labels(LauncherModel *m);
void pvs_binds_psx_rename_controller(LauncherModel *m, int player, const char *name);
void pvs_binds_n64_rename_controller(LauncherModel *m, int player, const char *name);
void pvs_binds_psx_forget_controller(LauncherModel *m, int player);
void pvs_binds_n64_forget_controller(LauncherModel *m, int player);
void pvs_binds_psx_save_controller_profile(LauncherModel *m, int player);
void pvs_binds_n64_save_controller_profile(LauncherModel *m, int player);
void pvs_binds_psx_load_pad_profile(LauncherModel *m, int player);
void pvs_binds_psx_save_keybinds(LauncherModel *m, int player);
int pvs_binds_psx_saved_controller_at(int n, char *guid, int guid_size, char *name, int name_size);
int pvs_binds_psx_saved_controller_count(void);
int pvs_binds_psx_has_custom_name(const char *guid);

/* ---- Disc console gamepads ---- */
void pvs_binds_psx_sync_gamepads(LauncherModel *m, const PvsGamepadEntry *pads, int count);
void pvs_binds_psx_commit_gamepads(LauncherModel *m, const PvsGamepadEntry *pads, int count);
void pvs_binds_psx_refresh_controller_names(LauncherModel *m);

#ifdef __cplusplus
}
#endif
#endif
