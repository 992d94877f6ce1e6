/* Bindings of the launcher: the line-preserving config.ini setter, the SNES
 * hotkeys and gamepad rows in config.ini, the two-player keybinds.ini, the
 * label cells of the controls pages, the controls-page operations and the
 * binding capture. Everything runs on the launcher's UI thread. */
#ifndef ORVANE_LAUNCHER_BINDS_H
#define ORVANE_LAUNCHER_BINDS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

union SDL_Event;

#define PVS_BINDS_HOTKEYS 18
#define PVS_BINDS_PAD_ROW 12
#define PVS_BINDS_PAD_NAME 48

typedef char PvsPadRow[PVS_BINDS_PAD_ROW][PVS_BINDS_PAD_NAME];

/* ---- Files and texts ---- */
/* Whole file in a new zero-terminated buffer (free it); null and 0 when the
 * file cannot be opened. */
char *pvs_binds_read_file(const char *path, size_t *out_length);
/* Skips leading blanks and tabs, cuts trailing blanks, tabs, CR and LF in
 * place; returns the first kept character. */
char *pvs_binds_trim(char *text);
/* Sets "key = value" in section of the plain INI file at path (the NES
 * keybinds.ini; config.ini, which config.local.ini overrides, has its own
 * setter), keeping every other line: the key's first line in the body of
 * the section's first copy (section names and keys in any case, "#" and
 * ";" lines are comments) is replaced, else a commented-out line of the
 * key, else the line joins the section's body; a missing section is
 * appended. Lines no reader takes (over 255 bytes, a NUL byte, a carriage
 * return inside) are never touched; a file that exists but cannot be read
 * whole is left as it is. Control characters are dropped from the value;
 * the line is at most 767 bytes. The file is replaced through a temporary
 * file. 1 when the file was written, 0 when nothing was. */
int pvs_binds_ini_set(const char *path, const char *section, const char *key, const char *value);
void pvs_binds_sibling_path(const char *base, const char *file_name, char *out, int size);
/* What the user must be told about the binding files as last read: a line
 * that no reader takes (too long, a NUL byte, a carriage return inside), so
 * its setting is lost, or a file far too large to read. One text per note,
 * "<file name>: line <n> holds ..."; the notes of a file are replaced each
 * time it is read. The controls page shows them. */
/* After a change the page made to a binding file: when written is 0, a
 * note "<file name>: <what> was not changed, as <why> ..." joins the notes
 * (why: the file is read-only, or this user may not write it or its folder,
 * or, for config.ini, which file of the settings could not be read); the
 * page then shows what the file holds;
 * a later change that was written takes it away again. */
void pvs_binds_note_write(const char *path, const char *what, int written);
/* The note of the last refused change of config.ini (a hotkey, a gamepad
 * row), "" when there is none: the settings page shows it too. */
const char *pvs_binds_config_write_note(void);
int pvs_binds_note_count(void);
const char *pvs_binds_note(int index);
int pvs_binds_equals_nocase(const char *text, int length, const char *string);

/* ---- config.ini: [KeyMap], [GamepadMap], [Controller.<guid>] ---- */
const char *pvs_binds_config_path(void);
const char *pvs_binds_hotkey_name(int hotkey);
void pvs_binds_set_hotkey(LauncherModel *m, int hotkey, int key_code, int modifiers);
void pvs_binds_snes_read_pad_map(int player, PvsPadRow row);
void pvs_binds_snes_pad_map_in_display_order(int player, PvsPadRow row);
/* The player's pad label cells (display order) as the game binds the row:
 * a place whose pad input a later place of the row names too binds
 * nothing in the game, and shows "(unbound)". */
void pvs_binds_snes_pad_labels(LauncherModel *m, int player);
void pvs_binds_snes_write_pad_map(int player, PvsPadRow row);
void pvs_binds_snes_reset_pad_map(int player);
int pvs_binds_snes_set_pad_button(LauncherModel *m, int player, int display_index, int kind, int index,
                                  int direction);
int pvs_binds_snes_read_controller_key(const char *guid, const char *key, char *out, int size);
void pvs_binds_snes_button_label(const char *name, char *out, int size);

/* ---- Generic two-player keybinds.ini ---- */
void pvs_binds_keybinds_locate(const char *base_path);
void pvs_binds_keybinds_read(const char *path);
int pvs_binds_keybinds_get(int player, int action);
void pvs_binds_keybinds_set(int player, int action, int key);
void pvs_binds_keybinds_reset_player(int player);
/* Both write keybinds.ini; 1 when it was written. */
int pvs_binds_keybinds_save(void);
int pvs_binds_keybinds_write(const char *path);
const char *pvs_binds_keybinds_path(void);

/* ---- Label cells ---- */
void pvs_binds_key_label(int key_code, char *out, int size);
void pvs_binds_pad_input_label(int kind, int index, int direction, char *out, int size);
void pvs_binds_load_all(LauncherModel *m, const char *config_path, const char *binding_path);
void pvs_binds_refresh_player_labels(LauncherModel *m, int player);
void pvs_binds_refresh_all_labels(LauncherModel *m);
void pvs_binds_snes_load_hotkey_labels(LauncherModel *m);
void pvs_binds_snes_sync_gamepads(LauncherModel *m, const PvsGamepadEntry *pads, int count);
int pvs_binds_guid_used_by_other_player(const LauncherModel *m, int player, const char *guid);
int pvs_binds_is_gb_platform(const LauncherModel *m);
void pvs_binds_default_controller_name(const char *guid, char *out, int size);

/* ---- Controls-page operations (players from 1) ---- */
void pvs_binds_set_key(LauncherModel *m, int player, int action, int key);
void pvs_binds_set_pad_binding(LauncherModel *m, int player, int action, int kind, int index, int direction);
void pvs_binds_reset_player(LauncherModel *m, int player);
void pvs_binds_snes_rename_controller(LauncherModel *m, int player, const char *name);
void pvs_binds_snes_forget_controller(LauncherModel *m, int player);
void pvs_binds_snes_save_controller_profile(LauncherModel *m, int player);
void pvs_binds_snes_apply_controller_profile(LauncherModel *m, int player);

/* ---- Capture ---- */
int pvs_capture_begin_key(LauncherModel *m, int action);
int pvs_capture_begin_key_alt(LauncherModel *m, int action, int slot_selector);
int pvs_capture_begin_pad_button(LauncherModel *m, int action);
void pvs_capture_begin_shortcut(LauncherModel *m, int shortcut, int from_pad);
void pvs_capture_begin_camera_key(LauncherModel *m, int camera_key);
void pvs_capture_begin_hotkey(LauncherModel *m, int hotkey);
void pvs_capture_map_all(LauncherModel *m);
bool pvs_binds_capture_event(LauncherModel *m, const union SDL_Event *event);
/* Grows by one each time Escape cancels a capture. */
int pvs_capture_escape_serial(void);

/* ---- Hotkeys ---- */
/* Writes every hotkey of the shown mask (bit n = hotkey n) that config.ini
 * lists back to the keys a fresh config.ini binds it to ("None" when none)
 * and refills the hotkey labels. */
void pvs_binds_restore_hotkeys(LauncherModel *m, uint32_t shown);

#ifdef __cplusplus
}

#include <cstdint>
#include <string>
#include <vector>

/* The one way the launcher names a key: "Ctrl+", "Alt+", "Shift+" in that
 * order, then SDL's name of the key ("Ctrl+R", "P", "Alt+Return",
 * "Keypad +"); empty when SDL has no name for the key. */
std::string pvs_binds_hotkey_text(int key_code, int modifiers);
/* The same key as config.ini stores it: "#" (a comment there) and ","
 * (a separator) go under their words. */
std::string pvs_binds_hotkey_stored_text(int key_code, int modifiers);
/* A [KeyMap] field ("ctrl+r", "Shift+p") named that way; a field the game
 * cannot read is shown as written. */
std::string pvs_binds_key_display(const char *written);
/* Words for a command of a [KeyMap] row: "Fullscreen", "Load state 5",
 * "Player 1 A", or the row's name. */
std::string pvs_binds_keymap_place_words(const char *row, int index);
/* The keys config.ini binds twice where one side is a hotkey in the shown
 * mask, one sentence each; clashing[h] is set for every hotkey involved. */
std::vector<std::string> pvs_binds_hotkey_clashes(uint32_t shown, bool clashing[PVS_BINDS_HOTKEYS]);
#endif
#endif
