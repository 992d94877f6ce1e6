/* The SNES settings kept in config.ini: 26 keys read into the preferences
 * before the model is built and written back, when the user changed them,
 * after the run. */
#ifndef ORVANE_LAUNCHER_SNES_CONFIG_H
#define ORVANE_LAUNCHER_SNES_CONFIG_H

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the host configuration's platform display name is "SUPER NINTENDO"
 * (ignoring ASCII case). */
int pvs_is_snes_profile(const LauncherHostConfig *host_config);
/* Reads the keys of config_path ("config.ini" when empty) into prefs; a bad
 * value leaves its preference as it was. */
void pvs_snes_config_import(LauncherPrefs *prefs, const LauncherHostConfig *host_config);
/* Writes the keys whose value differs between prefs_before and prefs_now,
 * keeping every other line of the file. */
void pvs_snes_config_export(const LauncherPrefs *prefs_now, const LauncherPrefs *prefs_before,
                            const LauncherHostConfig *host_config);

#ifdef __cplusplus
}
#endif
#endif
