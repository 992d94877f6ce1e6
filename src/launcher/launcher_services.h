/* What the desktop host calls in the launcher core, and the fields of the
 * launcher's records that the host reads or writes. */
#ifndef ORVANE_LAUNCHER_LAUNCHER_SERVICES_H
#define ORVANE_LAUNCHER_LAUNCHER_SERVICES_H

#include <stdint.h>

#include "launcher/launcher_records.h"

#ifdef __cplusplus
#define SNES_LAUNCHER_NORETURN [[noreturn]]
extern "C" {
#else
#define SNES_LAUNCHER_NORETURN _Noreturn
#endif

typedef enum LauncherAction {
    LAUNCHER_ACTION_LAUNCH = 0,
    LAUNCHER_ACTION_QUIT = 1,
    LAUNCHER_ACTION_NOT_RUN = 2,
    LAUNCHER_ACTION_GENERATE = 3,
    LAUNCHER_ACTION_RESTART = 4,
} LauncherAction;

/* Fills both records (zeroed first) for the running title from the loaded
 * settings and the descriptor. */
void pvs_host_config_build(LauncherPrefs *prefs, LauncherHostConfig *config, const char *settings_path,
                           int in_game);
int run_window(const char *title, LauncherPrefs *prefs, LauncherHostConfig *config, const char *folder,
               const char *start_rom, char *chosen, int chosen_size);
/* Writes the preferences back into the loaded settings, rewrites the
 * settings file (null: "config.ini") and reloads the key and pad maps. */
void pvs_host_config_apply(const LauncherPrefs *prefs, const char *settings_path);
void pvs_set_in_game(int in_game);
int pvs_get_in_game(void);

/* Sets the relaunch path and whether it is a rebuild script (run with
 * /bin/sh) or the rebuilt executable, as a launcher run would. */
void codegen_set_relaunch_path(const char *path, int is_script);
/* Writes "rom.cfg" in the current folder and starts the rebuild script or
 * the rebuilt executable; ends the process (0 on success, 1 on failure). */
SNES_LAUNCHER_NORETURN void codegen_relaunch(const char *rom_path);

void updater_check_on_start(const char *version);
int updater_get_check_on_start(void);
int updater_set_check_on_start(int on);

#ifdef __cplusplus
}
#endif
#endif
