/* The constant per-title record handed to the desktop main, and the known
 * ROM dumps it carries. */
#ifndef ORVANE_HOST_APP_GAME_DESCRIPTOR_H
#define ORVANE_HOST_APP_GAME_DESCRIPTOR_H

#include <stdint.h>

#include "core/runtime/game_info.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RomCatalogEntry {
    const char *name;
    const char *sha256;
    const char *sha1;
    const char *crc32;
    const char *note;
} RomCatalogEntry;

struct HostFrameStats;
struct LauncherHostConfig;
struct ModProviderTable;

typedef struct DesktopRect {
    int x, y, w, h;
} DesktopRect;

typedef struct GameDescriptor {
    const char *display_name;
    const char *window_title;
    const char *launcher_title;
    const char *region;
    const char *expected_rom_name;
    const char *rom_sha256;
    const char *rom_crc32;
    const char *mod_target_id;
    const char *version;
    const char *env_prefix2;
    const void *launcher_data;
    const char *config_template;
    const GameInfo *game_info;
    int max_players;
    int launcher_value1;
    int launcher_value2;
    double guest_rate;
    int native_width;
    int native_height;
    int widescreen;
    int alt_hotkeys;
    int display_aspect_offered;
    int shader_presets_supported;
    void *(*sound_player_factory)(void);
    const struct ModProviderTable *(*mod_provider)(void);
    void (*pre_start)(void);
    void (*rom_loaded)(const uint8_t *bytes, uint32_t size);
    void (*after_load)(void);
    void (*pre_frame)(void);
    void (*frame_stats)(const struct HostFrameStats *stats);
    int (*catch_up)(void);
    void (*output_size)(int out_w, int out_h, int *frame_w, int *frame_h);
    void (*end_of_frame)(uint32_t frame);
    void (*end_of_frame_pixels)(const uint32_t *pixels, uint32_t frame);
    int (*compose)(void *target, int pitch, const uint32_t *src, int w, int h, double blend);
    double (*presentation_rate)(double display_hz);
    int (*window_width)(int native_width);
    int (*window_height)(void);
    void (*video_hook)(int frame_w, int frame_h, int out_w, int out_h, DesktopRect *rect);
    const char *const *aspect_options;
    int aspect_option_count;
    const char *aspect_label;
    const char *aspect_help;
    const char *const *accepted_sha1;
    int accepted_sha1_count;
    int rewind_supported;
    int ingame_launcher;
    void (*launcher_settings)(struct LauncherHostConfig *config);
    const void *reserved_1;
    const void *reserved_2;
    void (*shutdown)(void);
    const RomCatalogEntry *rom_catalog;
    int rom_catalog_count;
    const char *rom_help;
    void (*end_of_frame_pixels2)(const uint32_t *pixels, uint32_t frame);
    /* The CMake target (and executable name in the build folder) of the
     * game build that code generation rebuilds; null: the running one's. */
    const char *codegen_target;
    /* The title's OutputMethod ("SDL", "SDL-Software" or "OpenGL") for a
     * config.ini that names neither Renderer nor OutputMethod; null: SDL. */
    const char *default_output_method;
} GameDescriptor;

/* The descriptor the desktop main runs with (null before it starts). */
const GameDescriptor *desktop_descriptor(void);
void desktop_set_descriptor(const GameDescriptor *d);

#ifdef __cplusplus
}
#endif
#endif
