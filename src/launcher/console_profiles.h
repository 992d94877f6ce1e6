/* Console profiles: everything that differs between the consoles one
 * launcher serves and is not a host choice, in one constant table. */
#ifndef ORVANE_LAUNCHER_CONSOLE_PROFILES_H
#define ORVANE_LAUNCHER_CONSOLE_PROFILES_H

#include <stdint.h>

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ConsoleButton {
    const char *name;
    int32_t index;
} ConsoleButton;

typedef struct ConsoleControllerType {
    int32_t id;
    const char *name;
    int32_t button_count;
} ConsoleControllerType;

/* Button indices in the order of the controller picture's grid. */
typedef struct ConsoleBindingGrid {
    const int32_t *cells;
    int32_t rows;
    int32_t columns;
} ConsoleBindingGrid;

typedef int (*ConsoleDiscIdentityOp)(struct LauncherModel *m, struct DiscIdentity *out);
typedef int (*ConsoleMemcardProbeOp)(const char *path, int slot);

enum {
    CONSOLE_SAVE_NONE = 0,
    CONSOLE_SAVE_BATTERY = 1,
    CONSOLE_SAVE_MEMCARDS = 2,
};

typedef struct ConsoleProfile {
    const char *id;
    const char *display_name;
    const char *bind_key;
    const char *media_word;
    const ConsoleButton *buttons;
    int32_t button_count;
    const char *pad_image;
    const char *pad_image_alt;
    const char *pad_image_alt2;
    int32_t player_limit;
    int32_t multitap;
    int32_t key_columns;
    const ConsoleControllerType *controller_types;
    int32_t controller_type_count;
    int32_t has_pad_bindings;
    const ConsoleBindingGrid *binding_grid;
    int32_t tpak_per_player;
    int32_t save_kind;
    int32_t save_slots;
    ConsoleMemcardProbeOp memcard_probe;
    int32_t profile_level_flag;
    int32_t disc_based;
    ConsoleDiscIdentityOp disc_identity_op;
    int32_t hotkey_mask;
    const char *const *dashboard_sections;
    const char *const *settings_sections;
    const char *const *controller_sections;
    const char *const *screen_models;
    int32_t screen_model_count;
    const char *const *file_patterns;
    int32_t file_pattern_count;
    const char *filter_label;
    const char *const *renderer_names;
    int32_t sample_rate_hidden;
    const char *brand_image;
    const char *wordmark_image;
} ConsoleProfile;

#define PVS_HOTKEY_COUNT 18

/* The rows in table order, and their number. */
const ConsoleProfile *pvs_profile_table(int *count);
/* The profile of the host's console; never null. */
const ConsoleProfile *pvs_profile_find(const LauncherHostConfig *host_config);
/* Label of hotkey 0..17, "?" outside. */
const char *pvs_hotkey_action_label(int index);

#ifdef __cplusplus
}
#endif
#endif
