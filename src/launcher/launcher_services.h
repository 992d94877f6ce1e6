/* What the desktop host calls in the launcher core, and the fields of the
 * launcher's records that the host reads or writes. */
#ifndef ORVANE_LAUNCHER_LAUNCHER_SERVICES_H
#define ORVANE_LAUNCHER_LAUNCHER_SERVICES_H

#include <stdint.h>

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

typedef struct NetplaySession {
    uint8_t valid;
    int32_t slot;
    char session_id[64];
} NetplaySession;

typedef struct LauncherPrefs {
    int output_method;
    int window_scale;
    int fullscreen;
    int enable_audio;
    int audio_rate;
    int volume;
    int skip_launcher;
    int frame_blending;
    int run_ahead;
    int vsync;
    NetplaySession netplay;
} LauncherPrefs;

typedef struct LauncherExtraSetting {
    const char *label;
    const char *help;
    int (*get)(void);
    int (*set)(int on);
} LauncherExtraSetting;

typedef struct LauncherHostConfig {
    char title[128];
    char subtitle[96];
    int player_count;
    uint32_t expected_crc32;
    uint8_t sha256[32];
    int has_identity;
    const char *settings_path;
    int in_game;
    const struct ModProviderTable *mod_provider;
    const char *shader_help;
    LauncherExtraSetting extra_setting;
    void (*netplay_page_hook)(int value);
    int codegen_hooks;
} LauncherHostConfig;

void pvs_host_config_build(LauncherPrefs *prefs, LauncherHostConfig *config, const char *settings_path,
                           int in_game);
int run_window(const char *title, LauncherPrefs *prefs, LauncherHostConfig *config, const char *folder,
               const char *start_rom, char *chosen, int chosen_size);
void pvs_host_config_apply(const LauncherPrefs *prefs, const char *settings_path);
void pvs_set_in_game(int in_game);
int pvs_get_in_game(void);

/* Remembers what a generate-and-rebuild job left to start: a rebuild script
 * (run with /bin/sh) or the rebuilt executable. */
void codegen_set_relaunch_path(const char *path, int is_script);
/* Writes "rom.cfg" and starts the rebuild helper or the rebuilt executable;
 * ends the process (0 on success, 1 on failure). */
SNES_LAUNCHER_NORETURN void codegen_relaunch(const char *rom_path);
/* The "rom.cfg" path codegen_relaunch writes: beside the executable, or in
 * the working directory when the executable folder is unknown. */
int codegen_rom_cfg_path(char *out, int size);

void updater_check_on_start(const char *version);
int updater_get_check_on_start(void);
int updater_set_check_on_start(int on);

#ifdef __cplusplus
}
#endif
#endif
