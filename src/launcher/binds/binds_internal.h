/* Shared inside the binding unit: the remembered paths and cell writing. */
#ifndef ORVANE_LAUNCHER_BINDS_INTERNAL_H
#define ORVANE_LAUNCHER_BINDS_INTERNAL_H

#include "launcher/binds/binds.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies text into a 32-byte label cell, cut to 31 bytes. */
void pvs_binds_cell(char *cell, const char *text);
/* Sets the config.ini path (null or empty: "config.ini"). */
void pvs_binds_set_config_path(const char *path);
/* The profile id, or "" without a profile. */
const char *pvs_binds_profile_id(const LauncherModel *m);
/* 1 when the profile id is the given one. */
int pvs_binds_profile_is(const LauncherModel *m, const char *id);
/* 1 when the profile keeps its bindings in a file of its own (disc console,
 * N64, NES, Genesis, Game Boy). */
int pvs_binds_own_store(const LauncherModel *m);
/* Refills a player's cells from such a profile's files; 0 for the others. */
int pvs_binds_refresh_console_player(LauncherModel *m, int player);
/* Loads such a profile's files at launcher start; 0 for the others. */
int pvs_binds_load_console(LauncherModel *m);
/* The shared controls-page operations on such a profile. */
void pvs_binds_console_set_key(LauncherModel *m, int player, int action, int key);
void pvs_binds_console_set_pad_binding(LauncherModel *m, int player, int action, int kind, int index, int direction);
void pvs_binds_console_reset_player(LauncherModel *m, int player);

/* Sets key in section of config.ini to value as the game reads the pair
 * config.ini + config.local.ini: the line in effect changes, in the file
 * that holds it (its key's spelling, inline comment and line end kept);
 * without one the line goes into config.ini (in the place of a
 * commented-out line of the key, else after the section's body). Control
 * characters are dropped from the value. 1 when the change was written. */
int pvs_binds_config_set(const char *section, const char *key, const char *value);

#ifdef __cplusplus
}

#include "host/config/config_files.h"
#include "host/config/ini_lines.h"

#include <string>

/* config.ini and config.local.ini as the game reads them; lines that
 * cannot be read are warned about once and noted for the controls page. */
config_files::Files pvs_binds_read_config(void);
/* What in a file's modes (or its folder's) keeps it from being written:
 * "the file is read-only", "this user may not write the file", "this user
 * may not write in its folder"; named, with the file's name in place of
 * "the file" ("config.ini is read-only"). "" when nothing does. */
std::string pvs_binds_write_blocker(const char *path, bool named);
/* Why a write of the file failed: its blocker, else "the file could not be
 * written" (named: "<name> could not be written"). */
std::string pvs_binds_unwritable_reason(const char *path, bool named);
/* Why a file that is there was not read ("the file cannot be read
 * (Permission denied)"; named: "config.local.ini cannot be read (...)"),
 * from the refusal its reading gave. */
std::string pvs_binds_unreadable_reason(const std::string &path, const std::string &refusal, bool named);
/* The value of key in section in effect (the last line over both files);
 * written keeps a comment, as a controller's name may hold a "#". */
bool pvs_binds_config_value(const config_files::Files &files, const char *section, const char *key,
                            std::string &value, bool written = false);

/* The binding file at path cut into lines under its format's rules; lines
 * that cannot be read are warned about once. */
ini_lines::File pvs_binds_read_lines(const char *path, const ini_lines::Format &format);
/* The line rules of the plain INI files the launcher sets lines in with
 * pvs_binds_ini_set (the NES keybinds.ini): lines of at most 255 bytes,
 * "#" and ";" comment lines, a section's name runs to its first "]",
 * section names and keys in any case, the first line of a key counts. Their
 * readers use the same rules. */
extern const ini_lines::Format kPlainIni;
#endif
#endif
