/* The part of the model build that copies the host configuration. */
#include "launcher/model_internal.h"

#include <string.h>

/* Fills the launcher model from the host's configuration, one group of fields at a time, with
   pvs_model_copy_host calling the groups in turn. Texts, lists and callbacks are taken over as
   pointers, not duplicated, so the host's data must live as long as the model uses it. Counts and
   numbers are limited or given defaults in many places, and some lists are taken only when they
   are usable; otherwise the model's earlier values stay. Host switches pass through flag, which
   makes any nonzero value 1; a plain narrowing to uint8_t would turn 256 into 0. */
static uint8_t flag(int32_t v)
{
    return v != 0;
}

static void copy_identity(LauncherModel *m, const LauncherHostConfig *h)
{
    /* Title and subtitle get a fallback, so they are non-null after this; the other texts here are
       passed on as they come and may be null. */
    m->title = h->title ? h->title : "Unknown Game";
    m->subtitle = h->subtitle ? h->subtitle : "";
    m->platform_name = h->platform_name;
    m->rom_cfg_name = h->rom_cfg_name;
    m->rom_header_ok = flag(h->rom_header_ok);
    m->msu1_offered = flag(h->msu1_offered);
    m->msu1_note = h->msu1_note;
    m->msu1_patch_path = h->msu1_patch_path;
    m->battery_save_path = h->battery_save_path;
    /* Says that the host named a save path; whether a file exists there is not checked. */
    m->battery_save_present = h->battery_save_path != NULL;
    m->solar_offered = flag(h->solar_offered);
    m->in_game = flag(h->in_game);
    m->in_game_launcher = flag(h->in_game_launcher);
    m->integer_scaling_offered = flag(h->integer_scaling_offered);
    m->hd_textures_offered = flag(h->hd_textures_offered);
    m->passcode_text_path = h->passcode_text_path;
    m->passcode_text_label = h->passcode_text_label;
    m->passcode_save_path = h->passcode_save_path;
    m->passcode_save_label = h->passcode_save_label;
    m->passcode_save_size = h->passcode_save_size;
    m->passcode_offset = h->passcode_offset;
    m->light_gun_offered = flag(h->light_gun_offered);
}

static void copy_callbacks(LauncherModel *m, const LauncherHostConfig *h)
{
    m->disc_probe = h->disc_probe;
    m->sbi_resolve_cb = h->sbi_resolve_cb;
    m->memcard_probe = h->memcard_probe;
    m->bios_probe = h->bios_probe;
    m->bios_check_ex = h->bios_check_ex;
    m->bios_check_ctx = h->bios_check_ctx;
    m->host_keeps_paths = flag(h->host_keeps_paths);
    m->remember_paths_cb = h->remember_paths_cb;
    m->remember_disc_set_cb = h->remember_disc_set_cb;
    m->remember_paths_ctx = h->remember_paths_ctx;
    m->codegen_offered = flag(h->codegen_offered);
    /* Without code generation the whole group is skipped and its fields keep what the model
       already held. The toolchain switch and its callbacks are inside it, so a host that offers a
       toolchain but no code generation gets neither. */
    if (m->codegen_offered) {
        m->prepare_cb = h->prepare_cb;
        m->generate_cb = h->generate_cb;
        m->rebuild_cb = h->rebuild_cb;
        m->bios_prepare_cb = h->bios_prepare_cb;
        m->bios_heading_text = h->bios_heading_text;
        m->bios_prepare_help_text = h->bios_prepare_help_text;
        m->bios_prepare_button_label = h->bios_prepare_button_label;
        m->bios_status_text = h->bios_status_text;
        m->bios_ready_text = h->bios_ready_text;
        m->prepare_button_label = h->prepare_button_label;
        m->prepare_help_text = h->prepare_help_text;
        m->prepare_step_title = h->prepare_step_title;
        m->prepare_status_text = h->prepare_status_text;
        m->prepared_text = h->prepared_text;
        m->building_text = h->building_text;
        m->built_text = h->built_text;
        m->prepare_uses_chosen_file = flag(h->prepare_uses_chosen_file);
        m->build_after_prepare = flag(h->build_after_prepare);
        m->restart_after_build = flag(h->restart_after_build);
        m->setup_after_job = flag(h->setup_after_job);
        m->toolchain_offered = flag(h->toolchain_offered);
        m->toolchain_check_cb = h->toolchain_check_cb;
        m->toolchain_install_cb = h->toolchain_install_cb;
        m->toolchain_update_cb = h->toolchain_update_cb;
        m->toolchain_missing_text_cb = h->toolchain_missing_text_cb;
    }
    /* These two jobs are outside the group above and are copied whether or not code generation is
       offered. */
    m->pgo_cb = h->pgo_cb;
    m->pgo_status_text = h->pgo_status_text;
    m->pgo_done_text = h->pgo_done_text;
    m->fmv_timing_cb = h->fmv_timing_cb;
    m->fmv_status_text = h->fmv_status_text;
    m->fmv_done_text = h->fmv_done_text;
    m->open_setup_at_start = flag(h->open_setup_at_start);
}

static void copy_video(LauncherModel *m, const LauncherHostConfig *h)
{
    m->boxart_path = h->boxart_path;
    /* Kept within 0..4: a host value of 6 becomes 4 and -1 becomes 0. */
    m->pak_count = pvs_clamp(h->pak_count, 0, 4);
    m->pak_probe = h->pak_probe;
    /* With no devices from the host, the list and count already in the model stay together,
       unchanged. */
    if (h->audio_device_count > 0) {
        m->audio_devices = h->audio_devices;
        m->audio_device_count = h->audio_device_count;
    }
    m->renderer_labels = h->renderer_labels;
    m->renderer_count = h->renderer_count;
    m->renderer_ids = h->renderer_ids;
    m->renderer_help = h->renderer_help;
    m->internal_resolution_labels = h->internal_resolution_labels;
    m->internal_resolution_values = h->internal_resolution_values;
    m->internal_resolution_count = h->internal_resolution_count;
    m->internal_resolution_help = h->internal_resolution_help;
    m->render_thread_offered = flag(h->render_thread_offered);
    m->linear_filter_hidden = flag(h->linear_filter_hidden);
    m->binding_grid_hidden = flag(h->binding_grid_hidden);
    m->mouse_offered = flag(h->mouse_offered);
    m->gyro_offered = flag(h->gyro_offered);
    m->scaling_filter_offered = flag(h->scaling_filter_offered);
    m->affine_filter_offered = flag(h->affine_filter_offered);
    m->extra_setting_label = h->extra_setting_label;
    m->extra_setting_help = h->extra_setting_help;
    m->extra_setting_get = h->extra_setting_get;
    m->extra_setting_set = h->extra_setting_set;
    m->frame_blend_offered = flag(h->frame_blend_offered);
    m->run_ahead_offered = flag(h->run_ahead_offered);
    m->shaders_offered = flag(h->shaders_offered);
    m->shader_help = h->shader_help;
}

static void copy_netplay_and_mods(LauncherModel *m, const LauncherHostConfig *h)
{
    m->netplay_provider = h->netplay_provider;
    /* Needs both the host's switch and a provider, so code that finds this set can rely on
       netplay_provider being non-null. */
    m->netplay_available = h->netplay_enabled && h->netplay_provider;
    m->netplay_page_hook = h->netplay_page_hook;
    /* Tests the model's result rather than the host's switch, so view names without a provider are
       ignored. At most 16 views are taken. */
    if (m->netplay_available && h->netplay_view_names) {
        m->netplay_view_names = h->netplay_view_names;
        m->netplay_view_count = pvs_clamp(h->netplay_view_count, 0, 16);
    }
    m->netplay_return = flag(h->netplay_return);
    m->netplay_room_address = h->netplay_room_address;
    m->mod_provider = h->mod_provider;
    m->patch_offered = flag(h->patch_offered);
    m->patch_note = h->patch_note;
    m->patch_cache_dir = h->patch_cache_dir;
    m->patch_expected_sha1 = h->patch_expected_sha1;
    m->aspect_options = h->aspect_options;
    m->aspect_option_count = h->aspect_option_count;
    m->aspect_experimental = flag(h->aspect_experimental);
    m->aspect_label = h->aspect_label;
    m->aspect_help = h->aspect_help;
    m->widescreen_lock_offered = flag(h->widescreen_lock_offered);
    /* List and count are taken together or not at all, so a positive count is not stored beside a
       null list. */
    if (h->screen_layouts && h->screen_layout_count > 0) {
        m->screen_layouts = h->screen_layouts;
        m->screen_layout_count = h->screen_layout_count;
    }
}

static void copy_assist(LauncherModel *m, const LauncherHostConfig *h)
{
    m->assist_offered = flag(h->assist_offered);
    m->assist_help_text = h->assist_help_text;
    m->stylus_offered = flag(h->stylus_offered);
    m->host_input_bindings = flag(h->host_input_bindings);
    m->shortcut_names = h->shortcut_names;
    /* The binding capture compares its shortcut target with this count before indexing the
       preference arrays, so the cap here also bounds those indexes. */
    m->shortcut_count = pvs_clamp(h->shortcut_count, 0, LAUNCHER_MAX_SHORTCUTS);
    /* The host counts from 1 and the model from 0, with -1 for no chord shortcut. With 5
       shortcuts, 3 becomes 2, while 0 and 6 become -1. The check uses the limited count, so
       shortcut_count must be set first. */
    m->shortcut_chord_index = (h->shortcut_chord_index >= 1 && h->shortcut_chord_index <= m->shortcut_count)
                                  ? h->shortcut_chord_index - 1
                                  : -1;
    m->credits_text = h->credits_text;
    /* A minimum below 1 becomes 2, not 1, though a host that asks for 1 keeps it. */
    m->fast_forward_min = h->fast_forward_min < 1 ? 2 : h->fast_forward_min;
    /* Compared with the adjusted minimum, so the range is not inverted: a host minimum of 0 and
       maximum of 1 give 2 and 2. */
    m->fast_forward_max = h->fast_forward_max < m->fast_forward_min ? m->fast_forward_min : h->fast_forward_max;
    /* A scale outside 1..1000 falls back to 1 instead of the nearest limit, so 5000 gives 1, not
       1000. */
    m->fast_forward_scale = (h->fast_forward_scale >= 1 && h->fast_forward_scale <= 1000) ? h->fast_forward_scale : 1;
}

static void copy_hashes_and_flags(LauncherModel *m, const LauncherHostConfig *h)
{
    /* Zero counts as unset and means 2 players; other values are limited to 1..8, so -3 gives 1
       and 12 gives 8. */
    m->max_players = h->max_players == 0 ? 2 : pvs_clamp(h->max_players, 1, 8);
    m->expected_crc32 = h->expected_crc32;
    m->crc32_known = flag(h->crc32_known);
    m->sha256_digests = h->sha256_digests;
    m->sha256_count = h->sha256_count;
    m->sha1_hex_list = h->sha1_hex_list;
    m->sha1_count = h->sha1_count;
    if (h->known_dumps && h->known_dump_count >= 1) {
        m->known_dumps = h->known_dumps;
        m->known_dump_count = h->known_dump_count;
    }
    m->rom_help = h->rom_help;
    m->describe_cb = h->describe_cb;
    m->describe_ctx = h->describe_ctx;
    m->controller_types_offered = flag(h->controller_types_offered);
    m->controller_types_listed = flag(h->controller_types_listed);
    m->default_controller_type = pvs_clamp(h->default_controller_type, 0, 2);
    m->tpak_offered = flag(h->tpak_offered);
    m->aspect_mask = h->aspect_mask;
    m->window_width_offered = flag(h->window_width_offered);
    m->renderer_offered = flag(h->renderer_offered);
    m->internal_resolution_offered = flag(h->internal_resolution_offered);
    m->antialiasing_offered = flag(h->antialiasing_offered);
    m->texture_filter_offered = flag(h->texture_filter_offered);
    /* Labels and values share one count, so both lists must be present before any of the three
       fields is replaced. */
    if (h->texture_filter_labels && h->texture_filter_values && h->texture_filter_count > 0) {
        m->texture_filter_labels = h->texture_filter_labels;
        m->texture_filter_values = h->texture_filter_values;
        m->texture_filter_count = h->texture_filter_count;
    }
    m->fmv_filter_offered = flag(h->fmv_filter_offered);
    m->screen_model_offered = flag(h->screen_model_offered);
    m->scanlines_offered = flag(h->scanlines_offered);
    if (h->file_pattern_count > 0) {
        m->file_patterns = h->file_patterns;
        m->file_pattern_count = h->file_pattern_count;
    }
    m->file_filter_label = h->file_filter_label;
    m->presentation_target_offered = flag(h->presentation_target_offered);
    m->spu_hq_offered = flag(h->spu_hq_offered);
    m->rewind_offered = flag(h->rewind_offered);
    m->vsync_offered = flag(h->vsync_offered);
    m->skip_fmv_offered = flag(h->skip_fmv_offered);
    m->bios_offered = flag(h->bios_offered);
    m->bios_name = h->bios_name;
    m->bios_patterns = h->bios_patterns;
    m->bios_pattern_count = h->bios_pattern_count;
    m->bios_filter_label = h->bios_filter_label;
    m->deadzone_steps = flag(h->deadzone_steps);
    m->identity_offered = flag(h->identity_offered);
    m->identity_caption = h->identity_caption;
    /* Falls back to "ROM", so this text, unlike the captions around it, is non-null after the
       copy. */
    m->media_word = h->media_word ? h->media_word : "ROM";
    if (h->audio_option_count > 0) {
        m->audio_options = h->audio_options;
        m->audio_option_count = h->audio_option_count;
    }
}

/* Takes the leading run of entries that have a path, at most 8, and stops at the first null or
   empty one. With a count of 3 and paths "a", "" and "c", the result is 1 disc; the third is not
   reached. */
static void copy_discs(LauncherModel *m, const LauncherHostConfig *h)
{
    int limit = pvs_clamp(h->disc_count, 0, 8);
    int n = 0;
    if (h->disc_set)
        while (n < limit && h->disc_set[n].path && h->disc_set[n].path[0])
            n++;
    m->disc_count = n;
    /* Null whenever the count is 0, so the pointer and the count agree on whether there is a set. */
    m->disc_set = n ? h->disc_set : NULL;
}

/* Both pointers must be non-null. Guarded fields are left alone when the host gives nothing
   usable, so the model needs its starting values before this call. Each group reads back only
   model fields that it set itself, so no group depends on another having run. */
void pvs_model_copy_host(LauncherModel *m, const LauncherHostConfig *h)
{
    copy_identity(m, h);
    copy_callbacks(m, h);
    copy_video(m, h);
    copy_netplay_and_mods(m, h);
    copy_assist(m, h);
    copy_hashes_and_flags(m, h);
    copy_discs(m, h);
    m->tpak_offered = flag(h->tpak_offered);
}
