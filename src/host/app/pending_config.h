/* Settings, ROM choice and input entry points the desktop main calls;
 * declared here until the settings, ROM and input units land. */
#ifndef ORVANE_HOST_APP_PENDING_CONFIG_H
#define ORVANE_HOST_APP_PENDING_CONFIG_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "host/app/game_descriptor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The settings values the start-up reads (a view of DesktopConfig). */
typedef struct DesktopStartSettings {
    int output_method;   /* 2 OpenGL */
    int new_renderer;
    int no_sprite_limits;
    int window_scale;
    int window_width, window_height;
    int fullscreen;
    int vsync;
    int enable_audio;
    int audio_freq;
    int audio_channels;
    int audio_samples;
    int skip_launcher;
    int run_ahead;
    int autosave;
    int expose_coverage_mod;
    int coverage_capture; /* -1 unset */
    int display_perf_in_title;
    int rewind_enabled, rewind_depth, rewind_interval;
    const char *rewind_gesture;
    const char *launcher_gesture;
} DesktopStartSettings;

void config_read_file(const char *path);
bool config_parse_ini(const char *path, int depth);
void config_set_max_players(int n);
void config_use_alt_hotkeys(void);
void config_enable_launcher_gesture(void);
void config_enable_rewind_keys(void);
bool config_migrated_volume_keys(void);
bool config_migrated_deadzone(void);
const char *config_default_text(void);
bool WriteConfigFile(const char *path);
void config_start_settings(DesktopStartSettings *out);
/* The [KeyMap] command bound to an SDL key code and modifier state; 0 none. */
int config_lookup_key(uint32_t key, uint16_t mods);
/* Parses the configured gesture text (or the default) into the rewind (0)
 * or launcher (1) gesture. */
void input_parse_gesture(int which, const char *configured, const char *default_text);
/* Every player's joystick slot back to none (-1). */
void input_reset_joystick_slots(void);
/* The pad self-test's virtual gamepad. */
void input_set_selftest_pad(uint32_t joystick_id);

typedef struct RomVerifyRequest {
    const char *expected_sha256;
    const RomCatalogEntry *catalog;
    int catalog_count;
    const char *display_name;
    const char *help_text;
} RomVerifyRequest;
typedef bool (*RomVerifyFn)(const char *path, bool from_command_line, const RomVerifyRequest *request);

bool rom_cfg_read(char *buf, size_t size);
bool rom_cfg_write(const char *path);
bool rom_choose_at_start(int argc, char **argv, char *path, size_t size, RomVerifyFn verify,
                        const RomVerifyRequest *request);
bool rom_verify_with_prompt(const char *path, bool from_command_line, const RomVerifyRequest *request);
bool desktop_rom_identity(uint8_t digest[32], uint32_t *crc);
/* Whole-file reader: bytes with a terminating zero; null when unopenable. */
uint8_t *config_read_whole_file(const char *path, size_t *size);

/* [Graphics] Renderer is empty. */
int config_renderer_is_empty(void);
void config_set_renderer(const char *name, int output_method);

void keybinds_load(const char *program_path);
void input_open_gamepads(void);

#ifdef __cplusplus
}
#endif
#endif
