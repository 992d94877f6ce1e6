/* Shared between the settings reader, the binding stores and the writer. */
#ifndef ORVANE_HOST_CONFIG_INTERNAL_H
#define ORVANE_HOST_CONFIG_INTERNAL_H

#include "host/config/config.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What config_parse_ini reads: everything; only [KeyMap] or only
 * [GamepadMap] (the reloads); or every setting but the binding rows,
 * quietly (config_read_settings). */
enum { kRead_All = 0, kRead_KeyMap, kRead_GamepadMap, kRead_Settings };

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
/* Whether name is a [KeyMap] or [GamepadMap] binding row ("Controls",
 * "Load", ...). */
bool config_is_binding_row(const char *name);
void config_clear_key_bindings(void);
void config_clear_pad_bindings(void);
void config_complete_key_bindings(void);
void config_complete_pad_bindings(void);
/* Between the two calls, [KeyMap] rows bind into a scratch store, quietly,
 * collecting the keys bound twice; the end puts the live store back and
 * copies up to capacity clashes out, returning how many there were. */
void config_key_check_begin(void);
int config_key_check_end(ConfigKeyClash *out, int capacity);
/* Every setting the file (NULL: "config.ini") and config.local.ini give,
 * read as the start reads them into out (the defaults first), without a
 * word on standard error, without the binding rows and without migrating
 * the former default deadzone; the loaded settings stay as they are.
 * out->shader is out's own: free it. */
void config_read_settings(const char *path, DesktopConfig *out);
/* Whether the reader takes value for a row the writer owns (section name
 * without brackets), without changing any setting. */
bool config_owned_value_takes(const char *section, const char *key, const char *value);

#ifdef __cplusplus
}
#endif
#endif
