/* Host settings: the DesktopConfig record, the config.ini reader, the [KeyMap]
 * and [GamepadMap] binding stores and the in-place writer. */
#ifndef ORVANE_HOST_CONFIG_H
#define ORVANE_HOST_CONFIG_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONFIG_MAX_PLAYERS 8

typedef struct DesktopConfig {
    int window_width, window_height;   /* 0, 0 = automatic */
    bool new_renderer;
    bool ignore_aspect_ratio;
    uint8_t display_aspect;            /* 0 4:3, 1 8:7, 2 1:1 */
    uint8_t fullscreen;                /* 0 windowed, 1 desktop, 2 mode change */
    uint8_t window_scale;
    bool enable_audio;
    bool linear_filtering;
    uint8_t output_method;             /* 0 SDL, 1 SDL software, 2 OpenGL */
    uint16_t audio_freq;
    uint8_t audio_channels;
    uint16_t audio_samples;
    bool autosave;
    bool no_sprite_limits;
    bool widescreen;
    bool display_perf_in_title;
    bool disable_frame_delay;
    bool skip_launcher;
    bool expose_coverage_mod;
    int coverage_capture;              /* -1 not set, 0 off, 1 on */
    char player_name[64];
    char rewind_gesture[64];
    char launcher_gesture[64];
    bool frame_blend;
    uint8_t vsync;                     /* 0 off, 1 on, 2 adaptive */
    bool rewind_enabled;
    int rewind_depth;
    int rewind_interval;
    int run_ahead;
    char renderer[32];
    int volume;                        /* 0..100 */
    bool oracle;
    char *shader;                      /* owned; NULL = none */
    bool enable_gamepad[CONFIG_MAX_PLAYERS];
    int source[CONFIG_MAX_PLAYERS];    /* 0 none, 1 keyboard, 2 gamepad */
    bool source_given[CONFIG_MAX_PLAYERS];
    int gamepad_deadzone;              /* 0..32767 */
    uint8_t keyboard_controls_bound;   /* bit 0 player 1, bit 1 player 2 */
    bool settings_changed;
    int preferred_pad[CONFIG_MAX_PLAYERS]; /* joystick id + 1, 0 = any */
    bool output_method_given;          /* a file read named OutputMethod */
    bool renderer_given;               /* a file read named Renderer ("auto" too) */
    int deadzone_p2;                   /* [GamepadMap] DeadzoneP2, percent 0..100, kept by
                                          the launcher; -1: not given, player 2 uses
                                          gamepad_deadzone like every other player */
} DesktopConfig;

extern DesktopConfig g_config;

/* Command numbers bound by [KeyMap] and [GamepadMap] rows. */
enum {
    kCmd_None = 0,
    kCmd_Controls = 1,
    kCmd_ControlsP2 = 13,
    kCmd_Load = 25,
    kCmd_Save = 45,
    kCmd_Fullscreen = 65,
    kCmd_Reset = 66,
    kCmd_Pause = 67,
    kCmd_PauseDimmed = 68,
    kCmd_Turbo = 69,
    kCmd_WindowBigger = 70,
    kCmd_WindowSmaller = 71,
    kCmd_DisplayPerf = 72,
    kCmd_ToggleRenderer = 73,
    kCmd_ToggleWidescreen = 74,
    kCmd_VolumeUp = 75,
    kCmd_VolumeDown = 76,
    kCmd_SaveStateMenu = 77,
    kCmd_Rewind = 78,
    kCmd_Screenshot = 79,
    kCmd_OpenLauncher = 80,
    kCmd_ControlsP3 = 81,
    kCmd_ControlsEnd = 153,            /* one past ControlsP8's last */
    kCmd_ToggleVSync = 153,
    kCmd_ToggleFrameBlend = 154,
    kCmd_ToggleRunAhead = 155,
};

/* Gamepad button codes of [GamepadMap]. */
enum {
    kPad_A = 0, kPad_B, kPad_X, kPad_Y, kPad_Back, kPad_Guide, kPad_Start,
    kPad_L3, kPad_R3, kPad_L1, kPad_R1, kPad_DpadUp, kPad_DpadDown,
    kPad_DpadLeft, kPad_DpadRight, kPad_L2, kPad_R2, kPad_Count
};

enum {
    kSection_None = 0, kSection_KeyMap, kSection_Graphics, kSection_Sound,
    kSection_General, kSection_Features, kSection_GamepadMap, kSection_Netplay,
    kSection_Controller, kSection_ControllerProfile, kSection_Video,
    kSection_Rewind, kSection_Diagnostics
};

/* The one table of defaults: the record's built-in values with the
 * title's choices (its OutputMethod) in them. */
void config_set_defaults(void);
/* The settings of a fresh config.ini: the defaults above, then every
 * setting the built-in text (config_default_text) gives; its key rows are
 * bindings and are left out. */
void config_set_fresh_defaults(void);
/* Defaults, then the file (NULL: "config.ini"), then "config.local.ini"
 * when it exists, then the built-in bindings of rows neither file gave.
 * Both files are read under one set of line rules (host/config/ini_lines.h)
 * and the last line of a key counts, over config.ini then config.local.ini;
 * a [KeyMap] or [GamepadMap] row given again replaces its earlier line. */
void config_read_file(const char *path);
/* "config.local.ini" (in the working folder): the file read after the main
 * one, whose lines override it. */
const char *config_local_path(void);
bool config_parse_ini(const char *path, int depth);
bool config_handle_key(int section, const char *key, const char *value);
int config_lookup_key(uint32_t key, uint16_t mods);
int config_lookup_joypad(int button_index, uint32_t held);
/* The [GamepadMap] button (kPad_*, the lowest when several do) that runs
 * command cmd for the player (from 0) pressed alone; -1 when none does. */
int config_pad_button_of(int player, int cmd);
bool config_player_source_set(int player);
/* The stick deadzone of a player (index 0..7) on the 0..32767 scale:
 * player 2's own DeadzoneP2 when a file gave it (or the launcher set it),
 * else GamepadDeadzone. */
int config_player_deadzone(int player);
/* A deadzone percentage (0..100) on the 0..32767 scale, rounded. */
int config_deadzone_from_percent(int percent);
void config_reload_key_map(const char *path);

/* A key that two [KeyMap] commands ask for: the start keeps it for the
 * command read first ("holder") and prints "Duplicate key" for the other.
 * Rows are [KeyMap] row names; places count from 0 within a row. */
typedef struct ConfigKeyClash {
    char key[64];               /* the field as written, e.g. "Shift+F5" */
    const char *holder_row;
    int holder_index;
    const char *loser_row;
    int loser_index;
} ConfigKeyClash;
/* Reads [KeyMap] of the file (NULL: "config.ini") and of config.local.ini
 * as the start does, built-in keys for rows neither gives included, without
 * touching the game's bindings or printing anything; copies up to capacity
 * clashes in reading order and returns how many there are. */
int config_keymap_clashes(const char *path, ConfigKeyClash *out, int capacity);
/* The keys a row binds when no file gives the row (NULL when none). */
const char *config_default_key_text(const char *row);
/* The keys a fresh config.ini binds the [KeyMap] row to: the built-in
 * text's line for it, else the row's built-in keys; false (and an empty
 * text) when it binds none. */
bool config_fresh_key_text(const char *row, char *out, size_t size);
void config_reload_gamepad_map(const char *path);
void config_set_max_players(int n);
int config_max_players(void);
void config_use_alt_hotkeys(void);
void config_enable_launcher_gesture(void);
void config_enable_rewind_keys(void);
bool config_migrated_volume_keys(void);
bool config_migrated_deadzone(void);
const char *config_default_text(void);
/* The title's own config.ini template (NULL: the built-in text). */
void config_set_template(const char *text);
/* Replaces the shader path (NULL or empty: none). */
void config_set_shader(const char *path);
/* One [GamepadMap] field ("A", "Back+Start") as the game binds it: the
 * button that triggers and the mask of the buttons to hold with it; false
 * for a field that binds nothing (empty, or a name the game does not
 * know). Of two fields of one row with the same button and mask, the game
 * binds the button to the later one only. */
bool config_pad_field(const char *field, int *button, uint32_t *modifiers);
/* Number of gamepad bindings currently stored. */
int config_pad_binding_count(void);
/* The values the desktop start-up reads. */
typedef struct DesktopStartSettings {
    int output_method;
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
    int coverage_capture;
    int display_perf_in_title;
    int rewind_enabled, rewind_depth, rewind_interval;
    const char *rewind_gesture;
    const char *launcher_gesture;
} DesktopStartSettings;
void config_start_settings(DesktopStartSettings *out);
/* Whole file with a terminating zero; NULL when it cannot be opened. */
uint8_t *config_read_whole_file(const char *path, size_t *size);
/* An OutputMethod value as the reader takes it: "SDL-Software" 1,
 * "OpenGL" 2, anything else 0 (letter case ignored). */
int config_output_method_of(const char *name);
/* The OutputMethod that goes with a Renderer value: OpenGL (2) for
 * opengl, SDL-Software (1) for software, SDL (0) for any other. */
int config_output_method_for_renderer(const char *renderer);
/* The running title's OutputMethod for a config.ini that names neither
 * Renderer nor OutputMethod; -1 when the title names none (SDL applies). */
int config_title_output_method(void);
/* [Graphics] Renderer and OutputMethod as the user's settings give them,
 * kept when the start-up choice puts the renderer in effect into the record
 * (it may differ: a configured shader needs OpenGL, Renderer decides over
 * OutputMethod, "auto" lets OutputMethod decide): the rewrite of config.ini
 * writes these rather than the ones in effect. An empty renderer is written
 * as "auto". A later renderer change (the launcher) forgets them. */
void config_keep_user_renderer(const char *renderer, int output_method);
void config_forget_user_renderer(void);
/* Whether two Renderer values name the same renderer: names compare
 * without letter case, as OutputMethod values do, and "auto" is the same
 * as no name. */
bool config_same_renderer(const char *a, const char *b);
/* Returns true when the file was written. Neither file is written when
 * config.ini or config.local.ini is there but cannot be read (no
 * permission, a folder or FIFO at its name, larger than any settings file),
 * nor when config.ini is one the user made read-only (errno EACCES); the
 * reason goes to standard error and stays in config_write_failure(). A
 * config.ini that is a link stays one: the file it leads to is replaced. */
bool WriteConfigFile(const char *path);
/* Whether something is at path that the settings readers cannot read (no
 * permission, a folder or FIFO at its name); the reason, said after "it"
 * ("is a folder, not a settings file"), goes to out. False, with an empty
 * out, when the file can be opened or nothing is there. */
bool config_file_refusal(const char *path, char *out, size_t size);
/* Why the last WriteConfigFile wrote nothing, one clause ("config.local.ini
 * cannot be read (Permission denied)"); "" after a success. */
const char *config_write_failure(void);

#ifdef __cplusplus
}
#endif
#endif
