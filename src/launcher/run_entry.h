/* The launcher run around run_window: the boot-timing marks, the window size
 * file, the relaunch path, two string helpers and the frame loop. */
#ifndef ORVANE_LAUNCHER_RUN_ENTRY_H
#define ORVANE_LAUNCHER_RUN_ENTRY_H

#include <stdbool.h>
#include <stddef.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_window.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the frame loop's result (the model's action code) means. */
enum { PVS_MODEL_ACTION_NONE = 0, PVS_MODEL_ACTION_LAUNCH = 1, PVS_MODEL_ACTION_QUIT = 2,
       PVS_MODEL_ACTION_RELAUNCH = 3 };

enum { PVS_WINDOW_DEFAULT_WIDTH = 1100, PVS_WINDOW_DEFAULT_HEIGHT = 880, PVS_WINDOW_MIN_SIZE = 200,
       PVS_WINDOW_MAX_SIZE = 16384 };

/* One boot-timing line on standard error when PSX_LAUNCHER_BOOT_TIMING (or,
 * when that is unset or empty, WRQ_BOOT_TIMING) switches timing on. */
void pvs_boot_mark(const char *label);
/* Skips leading and cuts trailing white space in place. */
char *pvs_trim(char *text);
/* 1 when both strings are equal ignoring ASCII case. */
int pvs_str_ieq(const char *a, const char *b);
/* Copies the relaunch path the last generate-and-rebuild run left; 0 when
 * there is none or the buffer cannot take it. */
int pvs_relaunch_path(char *buffer, size_t capacity);
/* Records the relaunch path (null or "": none). */
void pvs_set_relaunch_path(const char *path);

/* "launcher-window.ini" beside the settings file; false when the settings
 * path is empty or the result would not fit 1024 bytes. */
bool pvs_window_ini_path(const char *config_path, char *out, size_t size);
/* Reads the logical size; both values must be valid to replace *w and *h. */
void pvs_window_ini_read(const char *path, int *width, int *height);
/* Writes the three lines when both values lie in 200..16384. */
bool pvs_window_ini_write(const char *path, int width, int height);

/* The Dear ImGui loop; returns the model's action code (1 launch, 2 quit,
 * 3 relaunch). */
int backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);

#ifdef __cplusplus
}
#endif
#endif
