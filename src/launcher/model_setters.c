/* Setters of the settings pages: each stores one value, brought into its
 * range, when the host offers the setting. */
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"

#include <string.h>

/* Stores settings-page values in the preferences, after testing the model and, for optional
   settings, the host's offer flag. Most numbers are clamped to their range, while a bad vsync
   mode, mouse slot or listed controller type is ignored and the old value stays. Player numbers
   are clamped before they index an array. The two reset functions copy defaults held in the model
   back over the preferences. */
static float clampf(float v, float lo, float hi)
{
    if (!(v >= lo)) /* also catches NaN */
        return lo;
    return v > hi ? hi : v;
}

static int player_index(int player)
{
    return pvs_clamp(player, 0, LAUNCHER_MAX_PLAYERS - 1);
}

void pvs_audio_device_set(LauncherModel *m, const char *name)
{
    if (m)
        pvs_copy_text(m->prefs.audio_device, sizeof m->prefs.audio_device, name);
}

void pvs_deadzone_set(LauncherModel *m, int player, int percent)
{
    if (m)
        m->prefs.deadzone[player_index(player)] = pvs_clamp(percent, 0, 100);
}

void pvs_fullscreen_set(LauncherModel *m, int mode)
{
    if (m)
        m->prefs.fullscreen = pvs_clamp(mode, 0, 2);
}

void pvs_gyro_sensitivity_set(LauncherModel *m, float value)
{
    if (m && m->gyro_offered)
        m->prefs.gyro_sensitivity = clampf(value, 0.25f, 4.0f);
}

void pvs_mouse_button_set(LauncherModel *m, int slot, int button)
{
    /* The slot indexes the array, so one outside 0 to 2 is dropped. Any negative button is stored
       as -1. */
    if (m && slot >= 0 && slot <= 2)
        m->prefs.mouse_button[slot] = button < 0 ? -1 : button;
}

float pvs_mouse_sensitivity_set(LauncherModel *m, float value)
{
    if (!m)
        return 0.0f;
    m->prefs.mouse_sensitivity = clampf(value, 0.01f, 0.5f);
    /* The stored value goes back to the caller, who can show what was really kept: a request for
       0.8 returns 0.5. */
    return m->prefs.mouse_sensitivity;
}

void pvs_msu1_folder_set(LauncherModel *m, const char *path)
{
    if (m)
        pvs_copy_text(m->prefs.msu1_dir, sizeof m->prefs.msu1_dir, path);
}

void pvs_hd_pack_folder_set(LauncherModel *m, const char *path)
{
    if (m)
        pvs_copy_text(m->prefs.texture_pack_dir, sizeof m->prefs.texture_pack_dir, path);
}

void pvs_run_ahead_set(LauncherModel *m, int frames)
{
    if (m && m->run_ahead_offered)
        m->prefs.run_ahead = pvs_clamp(frames, 0, 4);
}

void pvs_scanline_strength_set(LauncherModel *m, int value)
{
    /* The lower bound is 1 because pvs_scanlines_toggle takes a strength of 0 as not set and
       replaces it with 50. */
    if (m && m->scanlines_offered)
        m->prefs.scanline_strength = pvs_clamp(value, 1, 100);
}

void pvs_vsync_set(LauncherModel *m, int mode)
{
    if (m && m->vsync_offered && mode >= 1 && mode <= 3)
        m->prefs.vsync = mode;
}

void pvs_window_scale_set(LauncherModel *m, int scale)
{
    if (m)
        m->prefs.window_scale = pvs_clamp(scale, 1, 6);
}

static int profile_has_type_list(const LauncherModel *m)
{
    return m->profile && m->profile->controller_types && m->profile->controller_type_count > 0;
}

void pvs_controller_type_set(LauncherModel *m, int player, int type)
{
    if (!m || !m->controller_types_offered || !m->controller_types_listed)
        return;
    /* Only the first two players have a selectable type, a narrower range than player_index gives. */
    int pl = pvs_clamp(player, 0, 1);
    if (profile_has_type_list(m)) {
        /* With a profile list the type is an id and not a position. An id that is not listed
           leaves the preference as it was. */
        for (int i = 0; i < m->profile->controller_type_count; i++)
            if (m->profile->controller_types[i].id == type) {
                m->prefs.controller_type[pl] = type;
                return;
            }
        return;
    }
    /* A keyboard player can only have type 2, the same rule pvs_controller_type_fixup applies when
       the source changes. */
    if (m->prefs.source[pl] == 1 && type != 2)
        return;
    type = pvs_clamp(type, 0, 2);
    /* Type 0 is never stored: -3 is clamped to 0 and becomes 1, while 7 becomes 2. */
    m->prefs.controller_type[pl] = type == 0 ? 1 : type;
}

/* Brings the built-in type in line with the player's source: the keyboard gets 2 and a gamepad
   gets 1. A player without a device keeps the old type, and profiles with their own list are left
   alone. pvs_player_assign calls this after each change of source. */
void pvs_controller_type_fixup(LauncherModel *m, int player)
{
    if (!m || !m->controller_types_offered || !m->controller_types_listed || profile_has_type_list(m))
        return;
    int pl = player_index(player);
    if (m->prefs.source[pl] == 1)
        m->prefs.controller_type[pl] = 2;
    else if (m->prefs.source[pl] == 2)
        m->prefs.controller_type[pl] = 1;
}

/* Copies text without the blanks and tabs at either end, cut to fit. */
static void copy_trimmed(char *dst, size_t size, const char *text)
{
    if (!text)
        text = "";
    while (*text == ' ' || *text == '\t')
        text++;
    size_t n = strlen(text);
    /* Text made up only of blanks has already been walked to its end, so n is 0 and the result is
       an empty string. */
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        n--;
    /* One byte is kept for the terminator: ten characters into a buffer of eight leave seven. The
       size must be at least 1, or the subtraction would wrap. */
    if (n >= size)
        n = size - 1;
    memcpy(dst, text, n);
    dst[n] = '\0';
}

void pvs_solar_code_set(LauncherModel *m, const char *text)
{
    if (m && m->solar_offered)
        copy_trimmed(m->prefs.solar_code, sizeof m->prefs.solar_code, text);
}

void pvs_solar_location_set(LauncherModel *m, const char *text)
{
    if (m && m->solar_offered)
        copy_trimmed(m->prefs.solar_location, sizeof m->prefs.solar_location, text);
}

void pvs_solar_full_sun_set(LauncherModel *m, int value)
{
    if (m && m->solar_offered)
        m->prefs.solar_full_sun = pvs_clamp(value, 300, 1200);
}

void pvs_solar_level_set(LauncherModel *m, int value)
{
    if (m && m->solar_offered)
        m->prefs.solar_level = pvs_clamp(value, 0, 8);
}

void pvs_solar_live_set(LauncherModel *m, int on)
{
    if (m && m->solar_offered)
        m->prefs.solar_live = on != 0;
}

void pvs_shortcuts_reset(LauncherModel *m)
{
    if (!m)
        return;
    /* The lengths are those of the preference arrays, so the default arrays must be at least as
       large. */
    memcpy(m->prefs.shortcut_key, m->shortcut_key_default, sizeof m->prefs.shortcut_key);
    memcpy(m->prefs.shortcut_pad, m->shortcut_pad_default, sizeof m->prefs.shortcut_pad);
}

void pvs_player_bindings_reset(LauncherModel *m, int player)
{
    if (!m || !m->host_input_bindings || !m->host_defaults_present)
        return;
    int pl = player_index(player);
    /* Only this player's rows are copied; the other players keep their bindings. */
    memcpy(m->prefs.key_binding[pl], m->host_defaults.key_binding[pl], sizeof m->prefs.key_binding[pl]);
    memcpy(m->prefs.pad_binding[pl], m->host_defaults.pad_binding[pl], sizeof m->prefs.pad_binding[pl]);
}
