/* The records the host and the launcher exchange: the host configuration the
 * host glue fills before a launcher run, the launcher's preferences (its view
 * of the host's saved settings), the known-dump rows and the negotiated
 * netplay session. Plain C records with a fixed field order; strings are
 * NUL-terminated UTF-8, "flag" fields are 32-bit integers read as true when
 * non-zero, and an absent entry (null, zero) means "not offered". */
#ifndef ORVANE_LAUNCHER_LAUNCHER_RECORDS_H
#define ORVANE_LAUNCHER_LAUNCHER_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Defines the plain C data that a host program and its launcher hand to each other. The host
   offers features, texts, lists and callbacks through one configuration record, whose pointers
   refer to storage held elsewhere, while the user's choices travel in a preferences record that
   holds its texts and arrays inline. Callback types come before the configuration because it
   stores them, and the long-running ones take a progress function together with the job pointer to
   pass back to it. Both sides must be compiled with the same field order; assertions at the end
   check two of the layouts. */
struct ModProviderTable;
struct NetplayProvider;
struct LauncherModel;
struct DiscIdentity;
struct MemcardProbeResult;
struct PakProbeResult;
/* Declared early because LauncherHostConfig points to this record before its definition further
   down. */
struct LauncherPrefs;

/* The arrays in LauncherPrefs spell out 8 and 24 as plain numbers, so changing one of these limits
   does not resize them; source, deadzone, controller_type, the binding tables and the other
   per-player arrays must be changed with it. */
#define LAUNCHER_MAX_PLAYERS 8
#define LAUNCHER_MAX_BUTTONS 24
/* Matches the eight entries of shortcut_key and shortcut_pad, and the eight codes in each table of
   shortcut defaults. */
#define LAUNCHER_MAX_SHORTCUTS 8

/* One row of the title's known dumps. */
typedef struct KnownDump {
    const char *name;
    /* The digests in this record are hex text: 64 digits for SHA-256, 40 for SHA-1 and 8 for
       CRC-32. The host configuration's sha256_digests holds raw bytes instead, so the two forms
       cannot be compared directly. */
    const char *sha256_hex;
    const char *sha1_hex;
    const char *crc32_hex;
    int32_t supported; /* a dump the title accepts */
    const char *note;
} KnownDump;

/* One entry of a multi-disc set: number (below 1 means index + 1), label,
 * default path. */
typedef struct DiscSetEntry {
    /* With two entries that both have number 0, the first counts as disc 1 and the second as disc
       2. */
    int32_t number;
    const char *label;
    const char *path;
} DiscSetEntry;

/* The block the netplay provider fills when a match starts; the launcher
 * copies it whole. */
typedef struct NetplaySession {
    int32_t valid;
    int32_t slot;
    /* Spans bytes 8 to 139, which puts session_id at offset 140, a multiple of four, so no padding
       is needed before it. */
    uint8_t provider_data[132];
    uint32_t session_id;
    /* Spans bytes 144 to 247 and brings the record to 248 bytes. */
    uint8_t provider_data2[104];
} NetplaySession;

/* Progress report of a background job: fraction 0..1 or -1, status text;
 * 0 asks the job to stop. */
typedef int (*LauncherProgressFn)(void *job, float fraction, const char *text);

/* The disc, memory-card and pak probes write through an incomplete record type, so code that
   implements one needs the full definition as well as this header. */
typedef int (*LauncherDiscProbeFn)(const char *path, struct DiscIdentity *out);
typedef int (*LauncherMemcardProbeFn)(const char *path, struct MemcardProbeResult *out);
typedef int (*LauncherPakProbeFn)(const char *cart_path, const char *save_path, struct PakProbeResult *out);
/* The result has no type here, so both sides must agree on the record it points to; the compiler
   cannot catch a mismatch. */
typedef int (*LauncherBiosProbeFn)(const char *bios_path, void *result);
/* The BIOS check with context also sees the chosen game file ("" for none). */
typedef int (*LauncherBiosCheckExFn)(void *ctx, const char *bios_path, const char *game_path, void *result);
/* Each output buffer comes with its own capacity. There is no progress function, so this form can
   neither report how far it is nor be asked to stop. */
typedef int (*LauncherPrepareFn)(const char *input, char *out, int out_size, char *message, int message_size);
/* The job pointer is opaque to the callback, which hands it back as the first argument of
   progress. */
typedef int (*LauncherGenerateFn)(const char *input, char *out, int out_size, char *message, int message_size,
                                  LauncherProgressFn progress, void *job);
/* Has no output path, unlike the generate and job forms; the message buffer is the only text it
   can return. */
typedef int (*LauncherBiosPrepareFn)(const char *input, char *message, int message_size,
                                     LauncherProgressFn progress, void *job);
/* Same signature as LauncherGenerateFn, so a function that fits one type fits the other. */
typedef int (*LauncherJobFn)(const char *input, char *out, int out_size, char *message, int message_size,
                             LauncherProgressFn progress, void *job);
typedef int (*LauncherToolchainCheckFn)(void);
typedef int (*LauncherToolchainInstallFn)(int mode, const char *zip_path, char *message, int message_size,
                                          LauncherProgressFn progress, void *job);
typedef int (*LauncherToolchainUpdateFn)(char *current, int current_size, char *latest, int latest_size);
/* The caller receives neither a length nor a way to release the text, so it has to stay valid
   after the call returns. */
typedef const char *(*LauncherTextFn)(void);
typedef void (*LauncherRememberPathsFn)(void *ctx, const char *rom_path, const char *bios_path);
/* The number of paths is given by count. */
typedef void (*LauncherRememberDiscSetFn)(void *ctx, const char *const *paths, int count, const char *bios_path);
typedef int (*LauncherSbiResolveFn)(const char *current_disc, const char *sbi_path, char *out, int out_size,
                                    char *message, int message_size);
/* The input is sized by size, so it may contain zero bytes and must not be handled as a string. */
typedef int (*LauncherDescribeFn)(void *ctx, const uint8_t *data, size_t size, char *text, int capacity);
typedef void (*LauncherNetplayPageHook)(int entering, int page);
/* Neither this getter nor its setter takes a context pointer, so an implementation has to reach
   the setting through static or global state. */
typedef int (*LauncherExtraGetFn)(void);
typedef int (*LauncherExtraSetFn)(int on);

/* Copying this record copies pointers only. The strings, lists and context objects behind them
   must outlive every copy that is still in use. */
typedef struct LauncherHostConfig {
    const char *title;
    const char *subtitle;
    uint32_t expected_crc32;
    /* Zero is a possible CRC-32 value, so this separate flag, and not a test of expected_crc32
       against zero, says whether the checksum is known. */
    int32_t crc32_known;
    /* The digests lie back to back without separators: number i starts at byte 32 * i, so three of
       them take 96 bytes. */
    const uint8_t *sha256_digests; /* 32 raw bytes each */
    int64_t sha256_count;
    const char *const *sha1_hex_list;
    int64_t sha1_count;
    int32_t rom_header_ok;
    int32_t max_players;
    int32_t msu1_offered;
    const char *msu1_note;
    const char *msu1_patch_path;
    const char *battery_save_path;
    const char *platform_name;
    const char *platform_key;
    const char *config_path;
    const char *binding_path;
    int32_t controller_types_offered;
    int32_t controller_types_listed;
    int32_t default_controller_type;
    int32_t tpak_offered;
    int32_t aspect_mask;
    int32_t window_width_offered;
    int32_t renderer_offered;
    int32_t internal_resolution_offered;
    int32_t antialiasing_offered;
    int32_t texture_filter_offered;
    int32_t screen_model_offered;
    int32_t presentation_target_offered;
    int32_t spu_hq_offered;
    int32_t skip_fmv_offered;
    int32_t bios_offered;
    int32_t deadzone_steps;
    const char *media_word;
    const char *const *audio_options;
    int32_t audio_option_count;
    LauncherDiscProbeFn disc_probe;
    LauncherMemcardProbeFn memcard_probe;
    const char *boxart_path;
    const char *const *aspect_options;
    int32_t aspect_option_count;
    int32_t aspect_experimental;
    const char *const *audio_devices;
    int32_t audio_device_count;
    const char *const *renderer_labels;
    /* One count serves both renderer_labels and renderer_ids, so the two lists must have the same
       length and order. */
    int32_t renderer_count;
    const char *const *renderer_ids;
    const char *renderer_help;
    int32_t pak_count;
    LauncherPakProbeFn pak_probe;
    int32_t binding_grid_hidden;
    int32_t mouse_offered;
    int32_t integer_scaling_offered;
    int32_t hd_textures_offered;
    const char *passcode_text_path;
    const char *passcode_text_label;
    const char *passcode_save_path;
    const char *passcode_save_label;
    int32_t passcode_save_size;
    int32_t passcode_offset;
    int32_t light_gun_offered;
    int32_t solar_offered;
    int32_t widescreen_lock_offered;
    int32_t netplay_enabled;
    const struct NetplayProvider *netplay_provider;
    int32_t netplay_return;
    const char *netplay_room_address;
    int32_t open_setup_at_start;
    LauncherBiosProbeFn bios_probe;
    LauncherPrepareFn prepare_cb;
    const char *prepare_button_label;
    const char *prepare_help_text;
    const char *rom_cfg_name;
    LauncherRememberPathsFn remember_paths_cb;
    /* Opaque to the launcher; it is the ctx argument that goes with remember_paths_cb. */
    void *remember_paths_ctx;
    const struct ModProviderTable *mod_provider;
    int32_t gyro_offered;
    int32_t scaling_filter_offered;
    int32_t affine_filter_offered;
    const char *const *screen_layouts;
    int32_t screen_layout_count;
    int32_t prepare_uses_chosen_file;
    const char *prepare_step_title;
    const char *prepare_status_text;
    const char *prepared_text;
    LauncherGenerateFn generate_cb;
    /* Shares its callback type with pgo_cb and fmv_timing_cb, so the three jobs can be started in
       the same way. */
    LauncherJobFn rebuild_cb;
    int32_t build_after_prepare;
    int32_t restart_after_build;
    const char *building_text;
    const char *built_text;
    LauncherJobFn pgo_cb;
    const char *pgo_status_text;
    const char *pgo_done_text;
    LauncherJobFn fmv_timing_cb;
    const char *fmv_status_text;
    const char *fmv_done_text;
    int32_t setup_after_job;
    int32_t toolchain_offered;
    LauncherToolchainCheckFn toolchain_check_cb;
    LauncherToolchainInstallFn toolchain_install_cb;
    int32_t rewind_offered;
    int32_t vsync_offered;
    int32_t codegen_offered;
    LauncherToolchainUpdateFn toolchain_update_cb;
    LauncherTextFn toolchain_missing_text_cb;
    const char *aspect_label;
    const char *aspect_help;
    const struct LauncherPrefs *host_default_prefs;
    int32_t assist_offered;
    const char *assist_help_text;
    const char *credits_text;
    int32_t host_input_bindings;
    const char *const *shortcut_names;
    int32_t shortcut_count;
    int32_t identity_offered;
    const char *identity_caption;
    int32_t shaders_offered;
    int32_t fmv_filter_offered;
    /* No count comes with this table or the next. Each needs all eight codes, even when
       shortcut_count is smaller. */
    const int32_t *shortcut_key_defaults; /* eight codes */
    const int32_t *shortcut_pad_defaults; /* eight codes */
    int32_t fast_forward_min;
    int32_t fast_forward_max;
    int32_t patch_offered;
    const char *patch_note;
    const char *patch_cache_dir;
    const char *patch_expected_sha1;
    const DiscSetEntry *disc_set;
    /* Number of entries in disc_set. */
    int32_t disc_count;
    const char *window_icon;
    LauncherRememberDiscSetFn remember_disc_set_cb;
    int32_t stylus_offered;
    LauncherSbiResolveFn sbi_resolve_cb;
    int32_t frame_blend_offered;
    int32_t run_ahead_offered;
    int32_t display_aspect_offered;
    int32_t in_game;
    int32_t in_game_launcher;
    int32_t scanlines_offered;
    const char *const *netplay_view_names;
    int32_t netplay_view_count;
    const char *const *file_patterns;
    int32_t file_pattern_count;
    const char *file_filter_label;
    const char *bios_name;
    const char *const *bios_patterns;
    int32_t bios_pattern_count;
    const char *bios_filter_label;
    /* Unlike bios_probe, this check receives a context and the game file, so its result may depend
       on the chosen game. */
    LauncherBiosCheckExFn bios_check_ex;
    void *bios_check_ctx;
    int32_t host_keeps_paths;
    const char *const *internal_resolution_labels;
    const int32_t *internal_resolution_values;
    /* Counts labels and values together: the label at index i names the value at index i. */
    int32_t internal_resolution_count;
    const char *internal_resolution_help;
    int32_t render_thread_offered;
    LauncherNetplayPageHook netplay_page_hook;
    LauncherBiosPrepareFn bios_prepare_cb;
    const char *bios_heading_text;
    const char *bios_prepare_help_text;
    const char *bios_prepare_button_label;
    const char *bios_status_text;
    const char *bios_ready_text;
    /* Counting from 1 lets a zeroed record mean that there is none. */
    int32_t shortcut_chord_index; /* 1-based, 0 none */
    const char *const *texture_filter_labels;
    const int32_t *texture_filter_values;
    /* As with the internal resolutions, one count covers two parallel lists. */
    int32_t texture_filter_count;
    const KnownDump *known_dumps;
    int32_t known_dump_count;
    const char *rom_help;
    LauncherDescribeFn describe_cb;
    void *describe_ctx;
    int32_t fast_forward_scale;
    int32_t file_locked;
    const char *artwork_dir;
    int32_t quick_mods_offered;
    int32_t linear_filter_hidden;
    const char *extra_setting_label;
    const char *extra_setting_help;
    LauncherExtraGetFn extra_setting_get;
    LauncherExtraSetFn extra_setting_set;
    /* Help text of the shader choice, set by the title's launcher-settings
     * hook. */
    const char *shader_help;
} LauncherHostConfig;

/* Holds no pointers, so a plain assignment gives an independent copy. Texts must fit their arrays
   with the terminator: a 512-byte path field has room for 511 bytes. */
typedef struct LauncherPrefs {
    int32_t output_method;     /* 0 SDL, 1 SDL-Software, 2 OpenGL */
    int32_t window_scale;
    int32_t fullscreen;        /* 0 off, 1 borderless, 2 exclusive */
    int32_t ignore_aspect;
    int32_t linear_filter;
    int32_t audio_enabled;
    int32_t audio_rate;
    int32_t volume;            /* 0..100 */
    int32_t source[8];         /* 0 none, 1 keyboard, 2 gamepad */
    int32_t deadzone[8];       /* percent */
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_dir[512];
    int32_t controller_type[8];
    int32_t aspect;
    int32_t window_width;
    int32_t renderer;
    int32_t supersampling;
    int32_t antialiasing;
    int32_t texture_filter;
    int32_t screen_model;
    int32_t frame_interpolation;
    int32_t presentation_target;
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t audio_option;
    char bios_path[512];
    /* Indexed by card slot, like memcard_enabled; the slot functions accept only 0 and 1 before
       they index it. */
    char memcard_path[2][512];
    int32_t memcard_enabled[2];
    char audio_device[128];
    char tpak_rom_path[4][512];
    char tpak_save_path[4][512];
    /* Compare with 1 and -1 and do not test for truth: -1 is non-zero and would read as on. */
    int32_t tpak_state[4];     /* 1 on, -1 off, 0 automatic */
    int32_t mouse_enabled;
    float mouse_sensitivity;
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_button[3];
    int32_t integer_scaling;
    int32_t hd_textures;
    char texture_pack_dir[512];
    int32_t profile_level;
    int32_t widescreen_lock;
    char player_name[64];
    /* Embedded whole, so copying the preferences also copies the 248 bytes of the session. */
    NetplaySession netplay_session;
    char pad_guid[8][40];
    float gyro_sensitivity;
    int32_t sharp_filter;
    int32_t affine_filter;
    char solar_location[16];
    char solar_code[8];
    int32_t solar_live;
    int32_t solar_level;
    int32_t solar_full_sun;
    int32_t screen_layout;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t assist_enabled;
    /* Eight rows of 24 codes, in line with the player and button limits; pad_binding has the same
       shape. */
    int32_t key_binding[8][24];
    int32_t pad_binding[8][24];
    int32_t fast_forward_speed;
    int32_t shortcut_key[8];
    int32_t shortcut_pad[8];
    int32_t rewind_buffer;     /* 50, 100, 150 or 200 */
    int32_t rewind_interval;   /* 1, 4, 8, 12, 15 or 30 */
    char identity_name[64];
    char shader_path[512];
    /* Zero is none of the listed choices, so a zeroed record has no valid filter until one is set.
       The same holds for vsync. */
    int32_t fmv_filter;        /* 1 nearest, 2 bilinear, 3 sharp, 4 bicubic */
    int32_t vsync;             /* 1 on, 2 off, 3 adaptive */
    int32_t patch_enabled;
    char patch_path[512];
    char launch_source_path[512];
    /* Forty hex digits and the terminator; patched_crc32 likewise holds eight and the terminator. */
    char patched_sha1[41];
    char patched_crc32[9];
    int32_t rewind_enabled;
    int32_t disc_number;       /* 1-based */
    /* A zeroed record has this switched on, because only -1 means off. */
    int32_t virtual_stylus;    /* 0 or more on, -1 off */
    int32_t frame_blend;
    int32_t run_ahead;         /* 0..4 */
    char renderer_name[64];
    /* The offset of one keeps 0 free for automatic choice: instance id 4 is stored as 5, and id 0
       as 1. */
    int32_t pad_pin[8];        /* gamepad instance id + 1, 0 first free */
    int32_t scanlines;
    int32_t scanline_strength;
    int32_t netplay_view;
    int32_t internal_resolution;
    int32_t zapper;
    int32_t crosshair;
    int32_t render_thread;
    int32_t present_thread;
    int32_t frame_generation;
    int32_t fast_forward_toggle;
} LauncherPrefs;

#ifdef __cplusplus
/* C++ has static_assert as a keyword, while C11 spells it _Static_assert; the macro lets both
   languages compile the checks below. */
#define LAUNCHER_STATIC_ASSERT static_assert
#else
#define LAUNCHER_STATIC_ASSERT _Static_assert
#endif
/* 4 + 4 + 132 + 4 + 104 = 248, with no padding. A changed field size stops the build here, before
   two sides could disagree about a block that is copied whole. */
LAUNCHER_STATIC_ASSERT(sizeof(NetplaySession) == 248, "NetplaySession layout");
/* Four pointers come before the flag, so it sits at byte 32 where pointers take 8 bytes and at
   byte 16 where they take 4. */
LAUNCHER_STATIC_ASSERT(offsetof(KnownDump, supported) == 4 * sizeof(void *), "KnownDump layout");

#ifdef __cplusplus
}
#endif
#endif
