/* Shared between the settings reader, the binding stores and the writer. */
#ifndef ORVANE_HOST_CONFIG_INTERNAL_H
#define ORVANE_HOST_CONFIG_INTERNAL_H

#include "host/config/config.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { kRead_All = 0, kRead_KeyMap, kRead_GamepadMap };

extern bool g_config_alt_hotkeys;
extern bool g_config_launcher_gesture;
extern bool g_config_rewind_keys;
extern bool g_config_migrated_volume;
extern bool g_config_migrated_deadzone;
extern int g_config_read_mode;
/* Set by config_keep_user_renderer: what the rewrite puts as [Graphics]
 * Renderer (empty: automatic) and OutputMethod. */
extern bool g_config_user_renderer_kept;
extern char g_config_user_renderer[32];
extern int g_config_user_output_method;

/* A new file is read (includes belong to the file that includes them): a
 * [KeyMap] or [GamepadMap] row it gives twice counts once, the first time. */
void config_bindings_begin_file(void);
/* [KeyMap] row: value is a comma-separated key list. */
bool config_keymap_row(const char *name, const char *value);
/* [GamepadMap] binding row; false when the name is not a row. */
bool config_gamepad_row(const char *name, const char *value);
void config_clear_key_bindings(void);
void config_clear_pad_bindings(void);
void config_complete_key_bindings(void);
void config_complete_pad_bindings(void);
/* Between the two calls, [KeyMap] rows bind into a scratch store, quietly,
 * collecting the keys bound twice; the end puts the live store back and
 * copies up to capacity clashes out, returning how many there were. */
void config_key_check_begin(void);
int config_key_check_end(ConfigKeyClash *out, int capacity);
/* Whether the reader takes value for a row the writer owns (section name
 * without brackets), without changing any setting. */
bool config_owned_value_takes(const char *section, const char *key, const char *value);

#ifdef __cplusplus
}
#endif
#endif
