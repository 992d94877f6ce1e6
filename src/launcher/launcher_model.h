/* The launcher's whole state for one run: what it keeps of the host
 * configuration, the preferences being edited, the host's defaults, page,
 * action, popups, job texts, chosen file, BIOS state, binding label grids
 * and netplay page state. One plain record, nothing allocated; texts are
 * fixed arrays, NUL-terminated and cut to fit. */
#ifndef ORVANE_LAUNCHER_LAUNCHER_MODEL_H
#define ORVANE_LAUNCHER_LAUNCHER_MODEL_H

#include <stdint.h>

#include "launcher/console_profiles.h"
#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Holds the state that the launcher's pages and job code share through one pointer, with the small
   probe results and rows embedded in it. pvs_model_init fills the record, the pages and jobs then
   change it in place, and pvs_model_export_prefs hands the edited preferences back. Pointer
   members refer to storage kept elsewhere, which must stay valid as long as the model is used,
   while the char arrays are the model's own. Several arrays have a matching count or flag beside
   them that has to be checked before an index is used. */
typedef struct DiscIdentity {
    char serial[16];
    char region[8];
    int32_t header_ok;
    int32_t verdict;
    int32_t track_count;
    int32_t tracks_ok;
    char detail[65];
    char note[160];
    int32_t sbi_state;
    int32_t restart_request;
} DiscIdentity;

/* Answer of one memory-card probe; valid indexes into block_used run from 0 to 14. */
typedef struct MemcardProbeResult {
    int32_t formatted;
    uint8_t block_used[15];
} MemcardProbeResult;

/* What the host's pak probe reports for one controller port; the Transfer
 * Pak section reads it, the model keeps it whole. */
typedef struct PakProbeResult {
    int32_t present;
    char title[64];
    char detail[188];
} PakProbeResult;

/* One row of the model's local_addresses; each text takes 63 bytes and its terminating zero. */
typedef struct LocalAddress {
    char address[64];
    char label[64];
} LocalAddress;

/* Bytes in one binding label, terminating zero included, so 31 are left for text. UTF-8 letters
   beyond ASCII use more than one of them. */
enum { PVS_LABEL_CELL = 32 };

/* Large enough to be handed on by pointer: key_label, key_label_alt and pad_label alone take 3 x 8
   x 24 x 32 = 18432 bytes. A plain copy would duplicate the texts but share whatever the pointers
   refer to. */
typedef struct LauncherModel {
    /* host copy, first block */
    const char *title;
    const char *subtitle;
    const char *platform_name;
    const char *rom_cfg_name;
    uint8_t rom_header_ok, msu1_offered;
    const char *msu1_note;
    const char *msu1_patch_path;
    uint8_t msu1_patch_pending, msu1_patch_done;
    uint8_t battery_save_present;
    const char *battery_save_path;
    uint8_t solar_offered, in_game, in_game_launcher, integer_scaling_offered, hd_textures_offered;
    const char *passcode_text_path;
    const char *passcode_text_label;
    const char *passcode_save_path;
    const char *passcode_save_label;
    int32_t passcode_save_size;
    int32_t passcode_offset;
    /* pass-code text */
    char passcode_text[128];
    /* light gun and memory-card probes */
    uint8_t light_gun_offered, zapper_mouse, zapper_crosshair;
    uint16_t memcard_blocks[2];
    uint8_t memcard_just_created[2];
    uint8_t memcard_formatted[2];
    uint8_t memcard_probed[2];
    /* probes and callbacks */
    LauncherDiscProbeFn disc_probe;
    LauncherSbiResolveFn sbi_resolve_cb;
    LauncherMemcardProbeFn memcard_probe;
    LauncherBiosProbeFn bios_probe;
    LauncherBiosCheckExFn bios_check_ex;
    void *bios_check_ctx;
    uint8_t host_keeps_paths;
    LauncherRememberPathsFn remember_paths_cb;
    LauncherRememberDiscSetFn remember_disc_set_cb;
    void *remember_paths_ctx;
    /* The BIOS preparation's disc route needs this or generate_cb; with both null it reopens the
       setup instead of starting a job. */
    LauncherPrepareFn prepare_cb;
    LauncherGenerateFn generate_cb;
    /* When set and prefs.bios_path is not empty, the BIOS gets its own job, without a look at the
       toolchain or the discs. When null, the work goes through the prepare job. */
    LauncherBiosPrepareFn bios_prepare_cb;
    /* Goes through pvs_job_text_or with a built-in fallback, as do bios_status_text and
       prepare_status_text when a BIOS preparation starts. */
    const char *bios_heading_text;
    const char *bios_prepare_help_text;
    const char *bios_prepare_button_label;
    const char *bios_status_text;
    const char *bios_ready_text;
    LauncherJobFn rebuild_cb;
    LauncherJobFn pgo_cb;
    LauncherJobFn fmv_timing_cb;
    const char *prepare_button_label;
    const char *prepare_help_text;
    const char *prepare_step_title;
    const char *prepare_status_text;
    const char *prepared_text;
    const char *building_text;
    const char *built_text;
    const char *pgo_status_text;
    const char *pgo_done_text;
    const char *fmv_status_text;
    const char *fmv_done_text;
    /* setup_after_job acts like job_from_setup when the toolchain is missing: either one reopens
       the setup. With toolchain_offered at 0 the toolchain never holds up a BIOS preparation. */
    uint8_t prepare_uses_chosen_file, build_after_prepare, restart_after_build, setup_after_job, toolchain_offered;
    /* The BIOS preparation asks it only while toolchain_present is 0, and a nonzero answer sets
       that flag. */
    LauncherToolchainCheckFn toolchain_check_cb;
    LauncherToolchainInstallFn toolchain_install_cb;
    LauncherToolchainUpdateFn toolchain_update_cb;
    uint8_t output_ready;
    /* As long as output_path in LauncherJob, so a job's result path fits without being cut. */
    char output_path[512];
    uint8_t disc_restart_request;
    /* video lists */
    const char *boxart_path;
    int32_t pak_count;
    LauncherPakProbeFn pak_probe;
    /* Four entries, although max_players can reach 8: an index above 3 must not be used here or on
       pak_probed. */
    PakProbeResult pak_info[4];
    uint8_t pak_probed[4];
    /* renderer */
    const char *const *audio_devices;
    /* The list pointer carries no length, so loops have to stop at this count; the same goes for
       the other label and pattern lists. */
    int32_t audio_device_count;
    const char *const *renderer_labels;
    int32_t renderer_count;
    /* Shares renderer_count with renderer_labels: entry i here belongs to label i, so both lists
       need the same order. */
    const char *const *renderer_ids;
    const char *renderer_help;
    const char *const *internal_resolution_labels;
    /* Entry i is the value behind label i; a chosen row is an index into this list, not the value
       itself. */
    const int32_t *internal_resolution_values;
    int32_t internal_resolution_count;
    const char *internal_resolution_help;
    uint8_t render_thread_offered, linear_filter_hidden, binding_grid_hidden, mouse_offered, gyro_offered;
    uint8_t scaling_filter_offered, affine_filter_offered;
    const char *extra_setting_label;
    const char *extra_setting_help;
    LauncherExtraGetFn extra_setting_get;
    LauncherExtraSetFn extra_setting_set;
    uint8_t frame_blend_offered, run_ahead_offered, shaders_offered;
    const char *shader_help;
    /* netplay */
    uint8_t netplay_available;
    uint8_t netplay_entered;
    LauncherNetplayPageHook netplay_page_hook;
    const char *const *netplay_view_names;
    int32_t netplay_view_count;
    const struct NetplayProvider *netplay_provider;
    /* mods */
    const struct ModProviderTable *mod_provider;
    int32_t mods_feature_sel;
    int32_t mods_tab;
    char mods_search[128];
    char mods_status[256];
    uint8_t mods_status_ok; /* 1: mods_status reports a success (drawn in the ok colour) */
    int32_t mods_package_sel;
    /* patch */
    uint8_t patch_offered;
    const char *patch_note;
    const char *patch_cache_dir;
    const char *patch_expected_sha1;
    char patch_message[256];
    char patched_rom_path[512];
    char patched_sha1_hex[41];
    /* aspect */
    const char *const *aspect_options;
    int32_t aspect_option_count;
    uint8_t aspect_experimental;
    const char *aspect_label;
    const char *aspect_help;
    uint8_t widescreen_lock_offered;
    const char *const *screen_layouts;
    int32_t screen_layout_count;
    /* assist */
    uint8_t assist_offered;
    const char *assist_help_text;
    uint8_t stylus_offered, host_input_bindings;
    const char *const *shortcut_names;
    /* The upper bound is the size of shortcut_key_default and shortcut_pad_default; a larger count
       would run past both. */
    int32_t shortcut_count;        /* 0..8 */
    /* Test for -1 before using it as an index. */
    int32_t shortcut_chord_index;  /* 0-based, -1 none */
    const char *credits_text;
    int32_t fast_forward_min, fast_forward_max, fast_forward_scale;
    int32_t shortcut_key_default[8];
    int32_t shortcut_pad_default[8];
    /* players */
    int32_t max_players;           /* 1..8 */
    /* hashes */
    uint32_t expected_crc32;
    /* Kept beside the value because 0 is itself a possible CRC-32 and cannot stand for an unknown
       one. */
    uint8_t crc32_known;
    /* Raw bytes without terminators, unlike the SHA-1 list below, whose entries are texts; string
       functions suit only the latter. */
    const uint8_t *sha256_digests;
    int64_t sha256_count;
    const char *const *sha1_hex_list;
    int64_t sha1_count;
    const KnownDump *known_dumps;
    int32_t known_dump_count;
    const char *rom_help;
    LauncherDescribeFn describe_cb;
    void *describe_ctx;
    /* feature flags */
    uint8_t controller_types_offered, controller_types_listed;
    int32_t default_controller_type;
    uint8_t tpak_offered;
    int32_t aspect_mask;
    uint8_t window_width_offered, renderer_offered, internal_resolution_offered, antialiasing_offered;
    uint8_t texture_filter_offered;
    const char *const *texture_filter_labels;
    const int32_t *texture_filter_values;
    int32_t texture_filter_count;
    uint8_t fmv_filter_offered, screen_model_offered, scanlines_offered;
    const char *const *file_patterns;
    int32_t file_pattern_count;
    const char *file_filter_label;
    uint8_t presentation_target_offered, spu_hq_offered, rewind_offered, vsync_offered, skip_fmv_offered;
    uint8_t bios_offered;
    const char *bios_name;
    const char *const *bios_patterns;
    int32_t bios_pattern_count;
    const char *bios_filter_label;
    uint8_t deadzone_steps, identity_offered;
    const char *identity_caption;
    /* At 0 no BIOS preparation starts: pvs_bios_prepare_job_start undoes the BIOS switch and
       returns. */
    uint8_t codegen_offered;
    uint8_t open_setup_at_start;
    uint8_t netplay_return;
    const char *netplay_room_address;
    LauncherTextFn toolchain_missing_text_cb;
    /* media and lists */
    const char *media_word;
    const char *const *audio_options;
    int32_t audio_option_count;
    /* Can be null; the disc check tests it before reading disc_based, and new readers have to do
       the same. */
    const ConsoleProfile *profile;
    /* chosen file */
    uint8_t file_chosen;
    /* Counts as a choice only with file_chosen set and a first character other than zero; the
       preparation tests both. */
    char file_path[512];
    /* Two digits for each digest byte and a terminating zero: 20 x 2 + 1 = 41 here, 65 for SHA-256
       and 9 for CRC-32. */
    char sha1_hex[41];
    char file_display_name[128];
    /* More than display text: discs_ready fails on an empty text or "--", so changing that
       placeholder would change when a preparation may start. */
    char file_size_text[48];
    uint8_t crc_match, sha256_match, sha1_match;
    int32_t verify_status;
    char sha256_hex[65];
    char crc32_hex[9];
    char known_dump_name[128];
    char verify_message[1024];
    /* For a disc-based profile a verdict of 0 or 3 keeps discs_ready from passing, so a zeroed
       record counts as not ready. */
    DiscIdentity disc_identity;
    /* disc set */
    const DiscSetEntry *disc_set;
    /* Above 1, pvs_disc_found_count must reach it before the prepare route starts; 0 and 1 skip
       that test. The limit of 8 is the size of disc_path and disc_label. */
    int32_t disc_count;            /* 0..8 */
    /* Has to be checked for -1 before it picks a row of disc_path or disc_label. */
    int32_t disc_current;          /* -1 none */
    char disc_path[8][512];
    char disc_label[8][32];
    /* file lock */
    uint8_t file_locked;
    const char *artwork_dir;
    uint8_t quick_mods_offered;
    /* preferences */
    LauncherPrefs prefs;
    /* host defaults */
    LauncherPrefs host_defaults;
    /* Says whether host_defaults holds anything to restore; without it a restore would replace the
       preferences with an unset record. */
    uint8_t host_defaults_present;
    uint8_t is_snes;
    /* page */
    int32_t page;                  /* LauncherPage 0..9 */
    int32_t action;                /* 0 none, 1 launch, 2 quit, 3 relaunch */
    int32_t controller_page_player;
    /* popups */
    uint8_t popup_skip_launcher, popup_pgo, popup_fmv_timing, setup_flow_open;
    /* toolchain steps */
    int32_t setup_step;
    uint8_t toolchain_auto_download, toolchain_present, toolchain_update_available, toolchain_keep_current;
    char toolchain_installed_version[64];
    char toolchain_latest_version[64];
    char toolchain_zip_path[512];
    /* BIOS state */
    uint8_t bios_ok, bios_warning, bios_needs_prepare;
    char bios_status[256];
    uint8_t bios_not_needed, bios_error_popup, bios_switch_popup;
    char bios_pending_path[512];
    /* Set while the setup is open, because starting the job closes the setup and setup_flow_open
       no longer tells where the request came from. A start refused for lack of code generation,
       toolchain or file clears it again. */
    uint8_t job_from_setup;
    uint8_t bios_prev_kept;
    char bios_prev_path[512];
    uint8_t popup_bios_prompt;
    /* job */
    uint8_t job_busy;
    float job_pulse;
    /* The same marker as progress in LauncherJob, so a negative value must not be used as a share
       of a bar's width. */
    float job_fraction;            /* -1 indeterminate */
    char job_heading[128];
    char job_title[256];
    /* As long as message in LauncherJob, so a job's closing text fits whole. */
    char job_message[256];
    /* netplay pages */
    uint8_t popup_player_name, player_name_asked;
    char player_name_error[128];
    char lobby_name_error[128];
    uint8_t popup_host_lobby, popup_network_settings, popup_join_lobby, popup_moderation, popup_report;
    uint8_t popup_join_direct, popup_automatch_queues, popup_lobby_settings, popup_lobby_mods;
    char report_message_id[40];
    char report_player_name[64];
    int32_t report_reason;
    char report_note[512];
    char report_error[160];
    uint8_t room_is_lan;
    int32_t list_mode;
    int32_t selected_lobby;
    char name_edit[64];
    char lobby_url[256];
    char lobby_name_edit[96];
    char host_password[64];
    char preferred_port[16];
    char lan_ip[64];
    char advertised_ip[64];
    /* Stays within 0 to 8, the number of rows in local_addresses. */
    int32_t local_address_count;
    LocalAddress local_addresses[8];
    char room_address[96];
    uint8_t host_lan_only;
    uint8_t list_refresh_requested;
    char direct_host_ip[64];
    char direct_port[16];
    char join_password[64];
    char netplay_status[160];
    int32_t input_delay;
    uint8_t manual_delay;
    int32_t input_prediction;
    uint8_t manual_prediction;
    char public_ip[64];
    uint8_t public_ip_queried;
    char relay_text[200];
    uint8_t rollback;
    int32_t host_max_players;
    int32_t room_max_players;
    char room_chat_edit[256];
    char server_chat_edit[256];
    int32_t room_chat_seen;
    uint8_t room_chat_refocus;
    int32_t server_chat_seen;
    uint8_t server_chat_refocus;
    uint8_t match_found_open;
    uint8_t match_settings_reload;      /* the host's match settings read the provider on their next draw */
    int32_t match_settings_frame;       /* Dear ImGui frame after the match settings' last draw */
    char mod_download_trusted[200];     /* the lobby whose host the player allowed to send mods */
    int32_t mod_download_ask;           /* download waiting for that answer: 0 none, 1 all, 2 one item */
    /* Has a meaning only while mod_download_ask is 2. */
    int32_t mod_download_ask_index;     /* plan item of the one-item download */
    /* restore defaults */
    uint8_t popup_restore_defaults;
    /* players' pads */
    int32_t player_pad_index[8];
    /* Row i goes with player_pad_index[i]; the eight rows cover the highest max_players. */
    char player_pad_name[8][64];
    /* binding capture */
    uint8_t capture_active;
    int32_t capture_target;
    int32_t capture_slot;
    uint8_t capture_from_pad;
    uint8_t map_all_active;
    uint8_t capture_wait_release;
    int32_t map_all_position;
    uint8_t capture_is_button;
    uint8_t camera_capture_active;
    int32_t camera_capture_target;
    uint8_t capture_is_shortcut;
    uint8_t hotkey_capture_active;
    int32_t hotkey_capture_target;
    /* binding label cells */
    char key_label[8][24][PVS_LABEL_CELL];
    /* Laid out like key_label: two indexes pick a whole text, the third a byte in it. The eight
       rows match the highest max_players, and each has 24 labels. */
    char key_label_alt[8][24][PVS_LABEL_CELL];
    char pad_label[8][24][PVS_LABEL_CELL];
    /* Has no row per player, so the first index is the label itself, 0 to 11. */
    char camera_key_label[12][PVS_LABEL_CELL];
    /* One flat list as well, with indexes 0 to 17. */
    char hotkey_label[18][PVS_LABEL_CELL];
} LauncherModel;

/* Builds the model; prefs and host_config may be null. */
void pvs_model_init(LauncherModel *m, const LauncherPrefs *prefs, const LauncherHostConfig *host_config,
                    const char *start_file);
/* Copies the preferences into prefs (when non-null), then remembers the
 * chosen ROM. */
void pvs_model_export_prefs(LauncherModel *m, LauncherPrefs *prefs);
/* Replaces the preferences with the host's defaults, when it gave some. */
void pvs_restore_defaults(LauncherModel *m);

#ifdef __cplusplus
}
#endif
#endif
