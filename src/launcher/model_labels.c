/* What the settings controls show: one label per setting, formatted from
 * the preferences inside the model and the host's lists. */
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"

#include <stdio.h>

/* Entry index of a host list: clamped to the list, a negative index gives
 * the first entry. */
static const char *list_entry(const char *const *list, int count, int index)
{
    /* NULL tells the caller that there is no list, so it can use a text of its own. An entry that
       is itself NULL gives an empty string instead and does not lead to that fallback. */
    if (!list || count < 1)
        return NULL;
    const char *s = list[pvs_clamp(index, 0, count - 1)];
    return s ? s : "";
}

const char *pvs_antialiasing_label(const LauncherModel *m)
{
    switch (m ? m->prefs.antialiasing : 0) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
    }
}

const char *pvs_aspect_label(const LauncherModel *m)
{
    static const char *const kAspects[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
    if (!m)
        return kAspects[0];
    /* The host's list comes first. The built-in names serve only when it is missing, with the
       index held to 0 to 2. */
    const char *s = list_entry(m->aspect_options, m->aspect_option_count, m->prefs.aspect);
    return s ? s : kAspects[pvs_clamp(m->prefs.aspect, 0, 2)];
}

const char *pvs_audio_device_label(const LauncherModel *m)
{
    if (!m || !m->prefs.audio_device[0])
        return "(system default)";
    return m->prefs.audio_device;
}

const char *pvs_audio_option_label(const LauncherModel *m)
{
    if (!m)
        return "";
    const char *s = list_entry(m->audio_options, m->audio_option_count, m->prefs.audio_option);
    return s ? s : "";
}

const char *pvs_fmv_filter_label(const LauncherModel *m)
{
    /* A missing model or a value outside 1 to 4 shows as Bicubic, in line with the 4 that
       video_ranges falls back to. */
    switch (m ? m->prefs.fmv_filter : 4) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

const char *pvs_fullscreen_label(const LauncherModel *m)
{
    int v = m ? m->prefs.fullscreen : 0;
    if (v <= 0)
        return "Off";
    return v == 1 ? "Borderless" : "Exclusive";
}

const char *pvs_presentation_target_label(const LauncherModel *m)
{
    /* One static buffer serves all calls, so the text holds only until the next call. The other
       labels that format numbers work the same way. */
    static char buffer[24];
    int fps = m ? m->prefs.presentation_target : 0;
    if (fps == 0)
        return "Display refresh";
    snprintf(buffer, sizeof buffer, "%d fps", fps);
    return buffer;
}

const char *pvs_rewind_buffer_label(const LauncherModel *m)
{
    static char buffer[16];
    int v = m ? m->prefs.rewind_buffer : 50;
    /* Shows 50 for an unlisted value, the same one the range step would store, but leaves the
       preference untouched. */
    if (v != 50 && v != 100 && v != 150 && v != 200)
        v = 50;
    snprintf(buffer, sizeof buffer, "%d", v);
    return buffer;
}

const char *pvs_rewind_interval_label(const LauncherModel *m)
{
    static char buffer[16];
    int v = m ? m->prefs.rewind_interval : 15;
    if (v != 1 && v != 4 && v != 8 && v != 12 && v != 15 && v != 30)
        v = 15;
    snprintf(buffer, sizeof buffer, "%d", v);
    return buffer;
}

const char *pvs_sample_rate_label(const LauncherModel *m)
{
    static char buffer[16];
    snprintf(buffer, sizeof buffer, "%d Hz", m ? m->prefs.audio_rate : 0);
    return buffer;
}

const char *pvs_scaling_filter_label(const LauncherModel *m)
{
    if (m && m->prefs.sharp_filter)
        return "Sharp fractional";
    if (m && m->prefs.linear_filter)
        return "Linear";
    return "Nearest";
}

int pvs_scanline_strength(const LauncherModel *m)
{
    int v = m ? m->prefs.scanline_strength : 50;
    /* A strength outside 1 to 100 is replaced, not clamped: 150 gives 50, and so does 0. */
    return v >= 1 && v <= 100 ? v : 50;
}

const char *pvs_screen_layout_label(const LauncherModel *m)
{
    const char *s = m ? list_entry(m->screen_layouts, m->screen_layout_count, m->prefs.screen_layout) : NULL;
    return s ? s : "Default";
}

const char *pvs_screen_model_label(const LauncherModel *m)
{
    static const char *const kModels[4] = {"Raw", "CRT", "Composite", "Trinitron"};
    int index = m ? m->prefs.screen_model : 0;
    const ConsoleProfile *pr = m ? m->profile : NULL;
    /* The profile's names win over the four built-in ones. Both paths clamp the index, so 7 shows
       the last name of whichever list is used. */
    const char *s = pr ? list_entry(pr->screen_models, pr->screen_model_count, index) : NULL;
    return s ? s : kModels[pvs_clamp(index, 0, 3)];
}

const char *pvs_supersampling_label(const LauncherModel *m)
{
    static char buffer[24];
    int v = m ? m->prefs.supersampling : 1;
    if (v == 0)
        v = 1;
    if (v < 1)
        v = 1;
    if (v > 4)
        v = 4;
    snprintf(buffer, sizeof buffer, "%dx", v);
    return buffer;
}

const char *pvs_texture_filter_label(const LauncherModel *m)
{
    /* The stored value is looked up among the host's values and the label at the same index is
       shown, so both arrays must hold texture_filter_count entries. An unlisted value, or a host
       without values, shows the first label. */
    if (m && m->texture_filter_labels && m->texture_filter_count > 0) {
        if (m->texture_filter_values)
            for (int i = 0; i < m->texture_filter_count; i++)
                if (m->texture_filter_values[i] == m->prefs.texture_filter)
                    return m->texture_filter_labels[i] ? m->texture_filter_labels[i] : "";
        return m->texture_filter_labels[0] ? m->texture_filter_labels[0] : "";
    }
    return m && m->prefs.texture_filter ? "Bilinear" : "Nearest";
}

const char *pvs_vsync_label(const LauncherModel *m)
{
    switch (m ? m->prefs.vsync : 1) {
    case 2: return "Off";
    case 3: return "Adaptive";
    default: return "On";
    }
}

const char *pvs_window_size_label(const LauncherModel *m)
{
    static char buffer[32];
    int width = m ? m->prefs.window_width : 0;
    int aspect = m ? m->prefs.aspect : 0;
    if (width < 1)
        width = 960;
    /* The height follows from width and aspect. Multiplying before dividing keeps the precision,
       and the rest is cut off: a width of 1280 gives 720 for aspect 1, 548 for aspect 2 and 960
       otherwise. */
    int height = aspect == 1 ? width * 9 / 16 : aspect >= 2 ? width * 9 / 21 : width * 3 / 4;
    snprintf(buffer, sizeof buffer, "%d \xC3\x97 %d", width, height);
    return buffer;
}

int pvs_stylus_offered(const LauncherModel *m)
{
    return m && m->stylus_offered;
}

int pvs_virtual_stylus_enabled(const LauncherModel *m)
{
    /* A value of 0 counts as on, so preferences that leave the field at zero have the stylus
       enabled; only a negative value turns it off. */
    return pvs_stylus_offered(m) && m->prefs.virtual_stylus >= 0;
}

int pvs_volume_step(LauncherModel *m, int delta)
{
    if (!m)
        return 0;
    /* The sum is held to 0 to 100 before it is stored, so 95 plus 10 gives 100 and 5 minus 10
       gives 0. The result is the volume now in force. */
    long v = (long)m->prefs.volume + delta;
    m->prefs.volume = v < 0 ? 0 : v > 100 ? 100 : (int)v;
    return m->prefs.volume;
}

int pvs_player_button_count(const LauncherModel *m, int player)
{
    const ConsoleProfile *pr = m ? m->profile : NULL;
    if (!pr)
        return 12;
    /* The player's controller type decides when the profile lists it; otherwise the profile's own
       count below applies. The player is held to 0 or 1, so a third player gets the count of the
       second one's type. */
    if (pr->controller_types && pr->controller_type_count > 0) {
        int type = m->prefs.controller_type[pvs_clamp(player, 0, 1)];
        for (int i = 0; i < pr->controller_type_count; i++)
            if (pr->controller_types[i].id == type)
                return pvs_clamp(pr->controller_types[i].button_count, 0, LAUNCHER_MAX_BUTTONS);
    }
    return pvs_clamp(pr->button_count, 0, LAUNCHER_MAX_BUTTONS);
}

int pvs_pad_binding_code(const LauncherModel *m, int shortcut, int button)
{
    /* The limit of 31 also keeps the shift below valid, since shifting a 32-bit value by 32 or
       more is undefined in C. */
    if (button < 0 || button > 31)
        return 0;
    /* The chord shortcut takes a bit mask plus 1000, the others the button number plus 1, which
       keeps 0 free for a button out of range. Button 3 gives 8 + 1000 = 1008 for the chord and 4
       otherwise. */
    if (m && m->shortcut_chord_index >= 0 && shortcut == m->shortcut_chord_index)
        return (int)(int32_t)((1u << button) + 1000u);
    return button + 1;
}
