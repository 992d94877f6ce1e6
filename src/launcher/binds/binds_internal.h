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

#ifdef __cplusplus
}
#endif
#endif
