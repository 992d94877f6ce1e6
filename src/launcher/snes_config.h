/* The SNES settings kept in config.ini (and config.local.ini): the keys of
 * the launcher's settings pages, written back after the run when the user
 * changed them. The game's settings reach the preferences from the game's
 * own reading of the files (the host glue); the import adds the keys the
 * launcher keeps for itself. */
#ifndef ORVANE_LAUNCHER_SNES_CONFIG_H
#define ORVANE_LAUNCHER_SNES_CONFIG_H

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the host configuration's platform display name is "SUPER NINTENDO"
 * (ignoring ASCII case). */
int pvs_is_snes_profile(const LauncherHostConfig *host_config);
/* Reads the keys the game has no setting for (the MSU-1 switch and folder,
 * the gamepads' GUIDs) from config_path ("config.ini" when empty) and
 * config.local.ini into prefs, each from its line in effect; a bad value
 * leaves its preference as it was. */
void pvs_snes_config_import(LauncherPrefs *prefs, const LauncherHostConfig *host_config);
/* Writes the keys whose value differs between prefs_before and prefs_now,
 * each on its line in effect (in config.local.ini when that file sets it),
 * keeping every other byte of both files. */
void pvs_snes_config_export(const LauncherPrefs *prefs_now, const LauncherPrefs *prefs_before,
                            const LauncherHostConfig *host_config);
/* Remembers the run the settings page reports on: the preferences the
 * export will compare with, and the host configuration (kept by pointer;
 * null ends the watch). */
void pvs_snes_config_watch(const LauncherPrefs *baseline, const LauncherHostConfig *host_config);
/* 1, with why in out ("config.local.ini cannot be read (Permission
 * denied)", "config.ini is read-only", "this user may not write
 * config.ini", ...), when the changes of now against the watched baseline
 * would not be written by the export; before any change, when a change
 * would not be (a settings file that cannot be read, or a config.ini that
 * cannot be written). 0 when they would be, or nothing is watched. Reads
 * both files. */
int pvs_snes_config_refusal(const LauncherPrefs *now, char *out, int size);

#ifdef __cplusplus
}
#endif
#endif
