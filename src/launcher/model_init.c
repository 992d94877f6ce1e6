/* pvs_model_init: builds the launcher model from the host configuration,
 * the preferences and the start file, bringing every preference the host
 * offers into its range; and the export and restore of the preferences. */
#include "launcher/bios_choice.h"
#include "launcher/model_internal.h"
#include "launcher/netplay/netplay.h"
#include "launcher/passcode_file.h"
#include "launcher/pending_entry_points.h"
#include "launcher/save_media.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

/* Cuts src to size - 1 bytes and closes the text, so "7777" in a cell of 3 bytes gives "77". A
   NULL src empties dst. The two must not overlap, since memcpy does the copy. */
void pvs_copy_text(char *dst, size_t size, const char *src)
{
    if (!dst || size == 0)
        return;
    size_t n = src ? strlen(src) : 0;
    if (n >= size)
        n = size - 1;
    if (n)
        memcpy(dst, src, n);
    dst[n] = '\0';
}

void pvs_region_text(const LauncherModel *m, char *dst, size_t size)
{
    const char *text = m && m->subtitle ? m->subtitle : "";
    size_t n = strlen(text);
    /* Only a full outer pair is removed: "(USA)" has n = 5 and becomes the 3 characters "USA", and
       "()" becomes empty. The text is then no longer closed at n, which is why the copy below goes
       by length. */
    if (n >= 2 && text[0] == '(' && text[n - 1] == ')') {
        text++;
        n -= 2;
    }
    if (!dst || size == 0)
        return;
    if (n >= size)
        n = size - 1;
    memcpy(dst, text, n);
    dst[n] = '\0';
}

static int in_set(int v, const int *set, int count)
{
    for (int i = 0; i < count; i++)
        if (set[i] == v)
            return 1;
    return 0;
}

/* Shared by pvs_model_init and pvs_restore_defaults, which both deal with run_ahead themselves.
   Values are matched against the sets, not rounded, so a buffer of 120 becomes 50 and not 100. */
static void rewind_and_run_ahead_ranges(LauncherPrefs *p)
{
    static const int kBuffers[] = {50, 100, 150, 200};
    static const int kIntervals[] = {1, 4, 8, 12, 15};
    if (!in_set(p->rewind_buffer, kBuffers, 4))
        p->rewind_buffer = 50;
    if (!in_set(p->rewind_interval, kIntervals, 5))
        p->rewind_interval = 15;
}

/* Steps 5 to 13: ranges that need neither the profile nor the provider. */
static void early_ranges(LauncherModel *m, const LauncherHostConfig *h)
{
    LauncherPrefs *p = &m->prefs;
    if (p->netplay_view < 0 || p->netplay_view >= m->netplay_view_count)
        p->netplay_view = 0;
    /* The preference counts discs from 1, the model from 0: disc 2 of 3 gives 1, and disc 9 of 3
       is held at 2. Without discs the index is -1. */
    m->disc_current = m->disc_count ? pvs_clamp(p->disc_number - 1, 0, m->disc_count - 1) : -1;
    rewind_and_run_ahead_ranges(p);
    /* A patch stays on only if the host offers patches, the switch is on and a path is set.
       Otherwise the path goes too, so a switched-off patch leaves none behind. */
    if (m->patch_offered && p->patch_enabled && p->patch_path[0]) {
        p->patch_enabled = 1;
    } else {
        p->patch_enabled = 0;
        p->patch_path[0] = '\0';
    }
    /* The launch source and the patched checksums are not taken over from the given preferences;
       they start empty with each model. */
    p->launch_source_path[0] = '\0';
    p->patched_sha1[0] = '\0';
    p->patched_crc32[0] = '\0';
    p->fast_forward_toggle = p->fast_forward_toggle != 0;
    if (p->fast_forward_speed < 1)
        p->fast_forward_speed = m->fast_forward_min;
    else
        p->fast_forward_speed = pvs_clamp(p->fast_forward_speed, m->fast_forward_min, m->fast_forward_max);
    /* The host defaults count only when both tables are given. A stored code of 0 then means unset
       and takes the default. Without the tables, the codes in the preferences become the defaults
       themselves. */
    if (h && h->shortcut_key_defaults && h->shortcut_pad_defaults) {
        memcpy(m->shortcut_key_default, h->shortcut_key_defaults, sizeof m->shortcut_key_default);
        memcpy(m->shortcut_pad_default, h->shortcut_pad_defaults, sizeof m->shortcut_pad_default);
        for (int i = 0; i < m->shortcut_count; i++) {
            if (p->shortcut_key[i] == 0)
                p->shortcut_key[i] = m->shortcut_key_default[i];
            if (p->shortcut_pad[i] == 0)
                p->shortcut_pad[i] = m->shortcut_pad_default[i];
        }
    } else {
        memcpy(m->shortcut_key_default, p->shortcut_key, sizeof m->shortcut_key_default);
        memcpy(m->shortcut_pad_default, p->shortcut_pad, sizeof m->shortcut_pad_default);
    }
    if (m->scaling_filter_offered) {
        p->linear_filter = p->linear_filter != 0;
        p->sharp_filter = p->sharp_filter != 0;
        /* Linear wins when both flags are set, which leaves one of the three states that
           pvs_scaling_filter_cycle steps through. */
        if (p->linear_filter)
            p->sharp_filter = 0;
    }
    if (m->frame_blend_offered)
        p->frame_blend = p->frame_blend != 0;
    if (m->run_ahead_offered)
        p->run_ahead = pvs_clamp(p->run_ahead, 0, 4);
}

/* Steps 14 to 17: netplay name and page defaults, host defaults. */
static void netplay_defaults(LauncherModel *m, const LauncherHostConfig *h)
{
    LauncherPrefs *p = &m->prefs;
    /* Cleared before the provider step, so that step sees no session carried over in the
       preferences. */
    memset(&p->netplay_session, 0, sizeof p->netplay_session);
    pvs_netplay_model_provider_defaults(m);
    pvs_copy_text(m->name_edit, sizeof m->name_edit, p->player_name);
    /* Without a player name the lobby name is left alone, as it would otherwise read "'s Lobby". */
    if (p->player_name[0])
        snprintf(m->lobby_name_edit, sizeof m->lobby_name_edit, "%s's Lobby", p->player_name);
    pvs_copy_text(m->preferred_port, sizeof m->preferred_port, "7777");
    pvs_copy_text(m->direct_port, sizeof m->direct_port, "7777");
    pvs_copy_text(m->lan_ip, sizeof m->lan_ip, "Detecting...");
    pvs_copy_text(m->direct_host_ip, sizeof m->direct_host_ip, "127.0.0.1");
    /* 0 would be the first lobby, so -1 stands for no selection. */
    m->selected_lobby = -1;
    m->input_delay = 6;
    m->input_prediction = 10;
    m->rollback = 1;
    if (h && h->host_default_prefs) {
        /* The whole structure is copied, so pvs_restore_defaults needs no host configuration. The
           flag tells it whether there is a set to restore. */
        m->host_defaults = *h->host_default_prefs;
        m->host_defaults_present = 1;
    }
}

/* Steps 18 to 22: lock, memory cards, profile, seats, controller types,
 * paks. */
static void profile_steps(LauncherModel *m, const LauncherHostConfig *h)
{
    LauncherPrefs *p = &m->prefs;
    if (!m->widescreen_lock_offered)
        p->widescreen_lock = 0;
    /* 0 counts as unset and switches the card on. A positive value becomes 1, and only a negative
       one becomes 0. */
    for (int i = 0; i < 2; i++)
        p->memcard_enabled[i] = p->memcard_enabled[i] == 0 ? 1 : p->memcard_enabled[i] > 0;
    /* The profile has to be found before the steps and ranges that follow. They read it without a
       NULL test, so this call must give a profile even when h is NULL. */
    m->profile = pvs_profile_find(h);
    m->is_snes = m->platform_name && strcmp(m->platform_name, "SUPER NINTENDO") == 0;
    /* The profile can lower the host's player count but not raise it: 4 players with a limit of 2
       give 2, and a limit of 0 changes nothing. */
    if (m->profile->player_limit > 0 && m->max_players > m->profile->player_limit)
        m->max_players = m->profile->player_limit;
    if (m->max_players < 1)
        m->max_players = 1;
    m->host_max_players = m->max_players < 1 ? 2 : m->max_players;
    pvs_netplay_model_provider_seats(m);
    /* The clamp comes after the provider step, so the range of 2 to 8 holds for whatever that step
       leaves. A count of 1 becomes 2. */
    m->host_max_players = pvs_clamp(m->host_max_players, 2, 8);
    if (m->controller_types_offered) {
        const ConsoleProfile *pr = m->profile;
        int has_list = pr->controller_types && pr->controller_type_count > 0;
        for (int i = 0; i < LAUNCHER_MAX_PLAYERS; i++) {
            int32_t *t = &p->controller_type[i];
            /* There are three cases. With a list in the profile, a type it does not hold falls
               back to the first entry. With listed types but no such list, 0 becomes 1 and a
               source of 1 forces type 2. When types are not listed, each player gets the host's
               default type. */
            if (m->controller_types_listed && has_list) {
                int found = 0;
                for (int k = 0; k < pr->controller_type_count; k++)
                    found |= pr->controller_types[k].id == *t;
                if (!found)
                    *t = pr->controller_types[0].id;
            } else if (m->controller_types_listed) {
                if (*t == 0)
                    *t = 1;
                if (p->source[i] == 1)
                    *t = 2;
            } else {
                *t = m->default_controller_type;
            }
        }
    }
    if (pvs_pak_probe) {
        int ports = pvs_pak_port_count(m);
        for (int i = 0; i < ports; i++)
            pvs_pak_probe(m, i);
    }
}

static int contains_nocase(const char *hay, const char *needle)
{
    size_t n = strlen(needle);
    /* Each position of hay is tried in turn. strncasecmp stops at the end of hay, so a rest
       shorter than the needle does not match, and a NULL hay gives 0. */
    for (; hay && *hay; hay++)
        if (strncasecmp(hay, needle, n) == 0)
            return 1;
    return 0;
}

/* Keeps the stored name in step with the index, because renderer_range finds the renderer by that
   name. An index without an id clears the name. */
static void sync_renderer_name(LauncherModel *m)
{
    LauncherPrefs *p = &m->prefs;
    if (m->renderer_ids && p->renderer >= 0 && p->renderer < m->renderer_count && m->renderer_ids[p->renderer])
        pvs_copy_text(p->renderer_name, sizeof p->renderer_name, m->renderer_ids[p->renderer]);
    else
        p->renderer_name[0] = '\0';
}

static void renderer_range(LauncherModel *m)
{
    LauncherPrefs *p = &m->prefs;
    /* With ids the name decides and the stored index is overwritten, so the choice survives a host
       list in another order. An unknown name gives index 0, and sync_renderer_name then stores the
       id that was really picked. */
    if (m->renderer_ids) {
        int index = 0;
        for (int i = 0; i < m->renderer_count; i++)
            if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], p->renderer_name) == 0) {
                index = i;
                break;
            }
        p->renderer = index;
        sync_renderer_name(m);
    } else if (m->renderer_labels && m->renderer_count > 0) {
        /* Labels alone leave only the index to go by. One outside the list moves to the first
           label containing "OpenGL", in upper or lower case, or to 0 if there is none. */
        if (p->renderer < 0 || p->renderer >= m->renderer_count) {
            p->renderer = 0;
            for (int i = 0; i < m->renderer_count; i++)
                if (contains_nocase(m->renderer_labels[i], "OpenGL")) {
                    p->renderer = i;
                    break;
                }
        }
    } else {
        /* With neither ids nor labels the setting is a plain switch, so each non-zero value
           becomes 1. */
        p->renderer = p->renderer != 0;
    }
}

/* Steps 23 to 29. */
static void video_ranges(LauncherModel *m, const LauncherHostConfig *h)
{
    LauncherPrefs *p = &m->prefs;
    if (m->aspect_options && m->aspect_option_count > 0) {
        p->aspect = pvs_clamp(p->aspect, 0, m->aspect_option_count - 1);
    } else if (m->aspect_mask) {
        p->aspect = pvs_clamp(p->aspect, 0, 2);
        /* Walks down to the next aspect whose bit is set, and stops at 0 even if bit 0 is clear:
           with a mask of 3, aspect 2 becomes 1. */
        while (p->aspect > 0 && !(m->aspect_mask & (1 << p->aspect)))
            p->aspect--;
    }
    if (h && h->screen_layouts && h->screen_layout_count > 0)
        p->screen_layout = pvs_clamp(p->screen_layout, 0, h->screen_layout_count - 1);
    else
        p->screen_layout = 0;
    static const int kWidths[] = {960, 1280, 1600, 1920};
    if (m->window_width_offered && !in_set(p->window_width, kWidths, 4))
        p->window_width = 960;
    if (m->internal_resolution_offered) {
        p->supersampling = pvs_clamp(p->supersampling == 0 ? 1 : p->supersampling, 1, 4);
        /* The stored resolution is one of the host's values, not an index. The check needs labels,
           values and a count together; without them the value stays as it is. */
        if (m->internal_resolution_labels && m->internal_resolution_values && m->internal_resolution_count > 0 &&
            !in_set(p->internal_resolution, m->internal_resolution_values, m->internal_resolution_count))
            p->internal_resolution = m->internal_resolution_values[0];
    }
    if (m->screen_model_offered) {
        int models = m->profile->screen_model_count > 0 ? m->profile->screen_model_count : 4;
        p->screen_model = pvs_clamp(p->screen_model, 0, models - 1);
    }
    if (m->texture_filter_offered) {
        if (m->texture_filter_count > 0) {
            if (!in_set(p->texture_filter, m->texture_filter_values, m->texture_filter_count))
                p->texture_filter = m->texture_filter_values[0];
        } else {
            p->texture_filter = p->texture_filter != 0;
        }
    }
    if (m->fmv_filter_offered && (p->fmv_filter < 1 || p->fmv_filter > 4))
        p->fmv_filter = 4;
}

/* Steps 30 to 36. */
static void remaining_ranges(LauncherModel *m)
{
    LauncherPrefs *p = &m->prefs;
    if (m->renderer_offered)
        renderer_range(m);
    static const int kTargets[] = {0, 90, 120, 144, 165, 240};
    if (m->presentation_target_offered && !in_set(p->presentation_target, kTargets, 6))
        p->presentation_target = 0;
    if (m->vsync_offered && (p->vsync < 1 || p->vsync > 3))
        p->vsync = 1;
    if (m->audio_option_count > 0)
        p->audio_option = pvs_clamp(p->audio_option, 0, m->audio_option_count - 1);
    if (m->deadzone_steps) {
        /* The integer division rounds toward zero to a multiple of 5, so 17 becomes 15, while 63
           becomes 60 and is then held at 50. The second entry takes over the first. */
        p->deadzone[0] = pvs_clamp(p->deadzone[0] / 5 * 5, 0, 50);
        p->deadzone[1] = p->deadzone[0];
    }
    if (m->mouse_offered) {
        /* A sensitivity of 0 or less counts as not set up, and the whole mouse group then takes
           its defaults, including source 1 for the first player. A positive value leaves the other
           fields alone and is only held between 0.01 and 0.5. */
        if (p->mouse_sensitivity <= 0.0f) {
            p->source[0] = 1;
            p->mouse_enabled = 1;
            p->mouse_sensitivity = 0.06f;
            p->mouse_invert_x = 0;
            p->mouse_invert_y = 1;
            p->mouse_button[0] = 0;
            p->mouse_button[1] = 2;
            p->mouse_button[2] = -1;
        } else if (p->mouse_sensitivity < 0.01f) {
            p->mouse_sensitivity = 0.01f;
        } else if (p->mouse_sensitivity > 0.5f) {
            p->mouse_sensitivity = 0.5f;
        }
    }
    if (m->gyro_offered) {
        /* 0 or less means unset and gives 1.0, while a small positive value such as 0.1 is raised
           to 0.25. */
        if (p->gyro_sensitivity <= 0.0f)
            p->gyro_sensitivity = 1.0f;
        else if (p->gyro_sensitivity < 0.25f)
            p->gyro_sensitivity = 0.25f;
        else if (p->gyro_sensitivity > 4.0f)
            p->gyro_sensitivity = 4.0f;
    }
    /* Only 0 counts as unset and gives 8; other values are held in range, so -3 becomes 1 and 40
       becomes 16. */
    if (m->profile->profile_level_flag)
        p->profile_level = p->profile_level == 0 ? 8 : pvs_clamp(p->profile_level, 1, 16);
}

/* Steps 37 and 38: the start file, the lock, the pass code and the memory
 * cards. The lock is read from the host configuration, since the model's
 * own copy is only taken afterwards. */
static void select_start_file(LauncherModel *m, const LauncherHostConfig *h, const char *start_file)
{
    const char *chosen = start_file;
    char remembered[512];
    /* A locked file skips the remembered one, so the caller's start file stays. A remembered path
       lives in the local buffer and is valid only until this function returns. */
    if (!(h && h->file_locked) && pvs_load_remembered_rom &&
        pvs_load_remembered_rom(h, start_file, remembered, (int)sizeof remembered))
        chosen = remembered;
    if (pvs_select_file)
        pvs_select_file(m, chosen);
    if (h) {
        m->file_locked = h->file_locked != 0;
        m->artwork_dir = h->artwork_dir;
        m->quick_mods_offered = h->quick_mods_offered != 0;
    }
    pvs_passcode_load(m);
    if (pvs_memcard_probe) {
        pvs_memcard_probe(m, 0);
        pvs_memcard_probe(m, 1);
    }
}

/* Step 44: where the first-run setup starts. */
static void toolchain_state(LauncherModel *m)
{
    /* Without a toolchain to install there is nothing to wait for, so it counts as present and
       setup starts at step 1. */
    if (!m->toolchain_offered) {
        m->setup_step = 1;
        m->toolchain_present = 1;
        return;
    }
    /* A missing check callback counts as an absent toolchain. The version texts are then emptied,
       and the host's own text, if it has one, becomes the job title. */
    if (m->toolchain_check_cb && m->toolchain_check_cb()) {
        m->toolchain_present = 1;
    } else {
        m->toolchain_installed_version[0] = '\0';
        m->toolchain_latest_version[0] = '\0';
        const char *text = m->toolchain_missing_text_cb ? m->toolchain_missing_text_cb() : NULL;
        if (text && text[0])
            pvs_copy_text(m->job_title, sizeof m->job_title, text);
    }
    /* Presence is tested first, so the update callback is not asked about a toolchain that is
       absent. */
    if (m->toolchain_present && m->toolchain_update_cb &&
        m->toolchain_update_cb(m->toolchain_installed_version, (int)sizeof m->toolchain_installed_version,
                               m->toolchain_latest_version, (int)sizeof m->toolchain_latest_version))
        m->toolchain_update_available = 1;
    /* Step 0 needs an open setup flow and a toolchain that is absent or has an update not waved
       off by toolchain_keep_current. This reads setup_flow_open, so pvs_model_init must decide
       that flag before it calls here. */
    int ready = m->toolchain_present && (!m->toolchain_update_available || m->toolchain_keep_current);
    m->setup_step = (!m->setup_flow_open || ready) ? 1 : 0;
}

/* Step 45: default label cells. */
static void default_labels(LauncherModel *m)
{
    static const char *const kKeys[12] = {"Up", "Down", "Left", "Right", "X", "Z",
                                          "S",  "A",    "D",    "C",     "Enter", "RShift"};
    /* The profile's count is cut to the size of the label arrays. Only 12 default keys exist, so
       from button 12 on the main key cell reads "(unbound)" like the others. */
    int buttons = m->profile ? m->profile->button_count : 12;
    if (buttons > LAUNCHER_MAX_BUTTONS)
        buttons = LAUNCHER_MAX_BUTTONS;
    for (int j = 0; j < buttons; j++) {
        for (int pl = 0; pl < LAUNCHER_MAX_PLAYERS; pl++) {
            pvs_copy_text(m->key_label[pl][j], PVS_LABEL_CELL, j < 12 ? kKeys[j] : "(unbound)");
            pvs_copy_text(m->key_label_alt[pl][j], PVS_LABEL_CELL, "(unbound)");
            pvs_copy_text(m->pad_label[pl][j], PVS_LABEL_CELL, "(unbound)");
        }
        if (j < 12)
            pvs_copy_text(m->camera_key_label[j], PVS_LABEL_CELL, "(unbound)");
    }
    for (int k = 0; k < PVS_HOTKEY_COUNT; k++)
        m->hotkey_label[k][0] = '\0';
}

void pvs_model_init(LauncherModel *m, const LauncherPrefs *prefs, const LauncherHostConfig *h,
                    const char *start_file)
{
    if (!m)
        return;
    /* The steps below write only what applies and count on zero for the rest, such as an empty
       lobby name or a closed setup flow. */
    memset(m, 0, sizeof *m);
    if (h) {
        pvs_model_copy_host(m, h);
    } else {
        m->title = "Unknown Game";
        m->subtitle = "";
        m->media_word = "ROM";
        m->max_players = 2;
        m->shortcut_chord_index = -1;
        m->fast_forward_min = 2;
        m->fast_forward_max = 2;
        m->fast_forward_scale = 1;
    }
    /* Copied before the range steps, as they correct the model's copy in place. Without
       preferences the zeros go through the same steps, where many of them count as unset and take
       a default. */
    if (prefs)
        m->prefs = *prefs;
    /* The order matters: profile_steps finds the profile that video_ranges and remaining_ranges
       read, and the file is selected only once the preferences are in range. */
    early_ranges(m, h);
    netplay_defaults(m, h);
    profile_steps(m, h);
    video_ranges(m, h);
    remaining_ranges(m);
    select_start_file(m, h, start_file);
    m->page = 0;
    m->action = 0;
    m->controller_page_player = 0;
    m->setup_flow_open = 0;
    m->setup_step = 1;
    m->toolchain_auto_download = 1;
    m->job_fraction = -1.0f;
    if (!h || !m->toolchain_offered) {
        m->toolchain_check_cb = NULL;
        m->toolchain_install_cb = NULL;
        m->toolchain_update_cb = NULL;
    }
    /* The BIOS status must be refreshed before the setup test below reads bios_ok and
       bios_needs_prepare. */
    pvs_bios_refresh_status(m);
    if (m->netplay_return && m->netplay_available && m->netplay_provider)
        pvs_netplay_model_return_to_lobby(m);
    /* Setup opens by itself only where codegen is offered and one of these holds: the host asks
       for it, no file is chosen, the file size reads "--", or an offered BIOS is neither ok nor
       waiting to be prepared. */
    if (m->codegen_offered &&
        (m->open_setup_at_start || !m->file_chosen || strcmp(m->file_size_text, "--") == 0 ||
         (m->bios_offered && !m->bios_ok && !m->bios_needs_prepare)))
        m->setup_flow_open = 1;
    toolchain_state(m);
    default_labels(m);
}

void pvs_model_export_prefs(LauncherModel *m, LauncherPrefs *prefs)
{
    if (!m)
        return;
    if (prefs)
        *prefs = m->prefs;
    /* The hook works on the model, so it runs even when the caller passes no place for the
       preferences. */
    if (pvs_remember_verified_rom)
        pvs_remember_verified_rom(m);
}

void pvs_restore_defaults(LauncherModel *m)
{
    if (!m || !m->host_defaults_present)
        return;
    /* Replaces the whole set, including paths and the player name. Of the ranges set by
       pvs_model_init, only the rewind values and run_ahead are applied again. */
    m->prefs = m->host_defaults;
    rewind_and_run_ahead_ranges(&m->prefs);
    m->prefs.run_ahead = pvs_clamp(m->prefs.run_ahead, 0, 4);
    m->popup_restore_defaults = 0;
}
