/* On/off switches of the settings pages; each flips one preference when the
 * host offers it, some with a small follow-up rule. */
#include "launcher/binds/console_binds.h"
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/pending_entry_points.h"

/* Flips on/off preferences, for optional features only when the host offers them, and applies the
   rules that tie some settings together. The multitap switches ask the shared multitap queries
   instead of a plain offer flag. The light-gun switches change the model's own fields first, and
   light_gun_store then puts them into the binding file or the preferences. */
static void flip(int32_t *v)
{
    *v = !*v;
}

void pvs_affine_filter_toggle(LauncherModel *m)
{
    if (m && m->affine_filter_offered)
        flip(&m->prefs.affine_filter);
}

void pvs_linear_filter_toggle(LauncherModel *m)
{
    if (!m)
        return;
    flip(&m->prefs.linear_filter);
    /* Linear and sharp filtering exclude each other here. Switching linear off again does not
       bring sharp back. */
    if (m->prefs.linear_filter && m->scaling_filter_offered)
        m->prefs.sharp_filter = 0;
}

void pvs_frame_blend_toggle(LauncherModel *m)
{
    if (m && m->frame_blend_offered)
        flip(&m->prefs.frame_blend);
}

void pvs_frame_interpolation_toggle(LauncherModel *m)
{
    if (m)
        flip(&m->prefs.frame_interpolation);
}

void pvs_hd_textures_toggle(LauncherModel *m)
{
    if (m && m->hd_textures_offered)
        flip(&m->prefs.hd_textures);
}

void pvs_integer_scaling_toggle(LauncherModel *m)
{
    if (m && m->integer_scaling_offered)
        flip(&m->prefs.integer_scaling);
}

void pvs_mouse_invert_x_toggle(LauncherModel *m)
{
    if (m)
        flip(&m->prefs.mouse_invert_x);
}

void pvs_mouse_invert_y_toggle(LauncherModel *m)
{
    if (m)
        flip(&m->prefs.mouse_invert_y);
}

void pvs_msu1_toggle(LauncherModel *m)
{
    if (m && m->msu1_offered)
        flip(&m->prefs.msu1_enabled);
}

void pvs_rewind_toggle(LauncherModel *m)
{
    if (m && m->rewind_offered)
        flip(&m->prefs.rewind_enabled);
}

void pvs_scanlines_toggle(LauncherModel *m)
{
    if (!m || !m->scanlines_offered)
        return;
    flip(&m->prefs.scanlines);
    /* Without a strength the switched-on scanlines would have the value 0, so 50 is filled in. A
       strength already chosen, such as 30, is kept. */
    if (m->prefs.scanlines && m->prefs.scanline_strength == 0)
        m->prefs.scanline_strength = 50;
}

void pvs_skip_fmv_toggle(LauncherModel *m)
{
    if (m)
        flip(&m->prefs.skip_fmv);
}

void pvs_spu_hq_toggle(LauncherModel *m)
{
    if (m)
        flip(&m->prefs.spu_hq);
}

void pvs_vsync_toggle(LauncherModel *m)
{
    if (m && m->vsync_offered)
        m->prefs.vsync = m->prefs.vsync == 2 ? 1 : 2;
}

void pvs_virtual_stylus_toggle(LauncherModel *m)
{
    /* The preference is signed: a negative value means off and becomes 1, while 0 counts as on and
       becomes -1. */
    if (m && m->stylus_offered)
        m->prefs.virtual_stylus = m->prefs.virtual_stylus < 0 ? 1 : -1;
}

void pvs_multitap_toggle(LauncherModel *m)
{
    /* This also covers a null model, for which the query returns 0. */
    if (!pvs_multitap_allowed(m))
        return;
    flip(&m->prefs.multitap);
    /* The open controller page must stay on a player who still exists: switching the multitap off
       while index 5 is shown moves the page to index 1. */
    int limit = m->prefs.multitap ? pvs_clamp(m->max_players, 1, 8) : 2;
    if (m->controller_page_player >= limit)
        m->controller_page_player = limit - 1;
}

void pvs_multitap_analog_toggle(LauncherModel *m)
{
    if (pvs_multitap_analog_allowed(m))
        flip(&m->prefs.multitap_analog);
}

/* The light-gun switches live in the NES binding file unless the host keeps
 * the bindings in the preferences. A file that could not be written keeps
 * its switches, and the page shows them. */
static void light_gun_store(LauncherModel *m, int32_t *pref, int was_on)
{
    if (!m->host_input_bindings) {
        /* Both switches are saved together, whichever one was flipped, so the model's fields must
           be up to date before this call. */
        int written = pvs_binds_nes_zapper_save(m->zapper_mouse, m->zapper_crosshair);
        const char *path = pvs_binds_binding_path("keybinds.ini");
        pvs_binds_note_write(path, "the Zapper switches", written);
        if (!written) {
            int mouse = 1, crosshair = 1;
            /* After a failed write both fields are read back, which undoes the flip the caller has
               just made. */
            pvs_binds_nes_zapper_get(path, &mouse, &crosshair);
            m->zapper_mouse = (uint8_t)(mouse != 0);
            m->zapper_crosshair = (uint8_t)(crosshair != 0);
        }
    } else {
        *pref = was_on ? -1 : 1;
    }
}

void pvs_zapper_toggle(LauncherModel *m)
{
    if (!m || !m->light_gun_offered)
        return;
    /* The earlier state is taken before the flip, since light_gun_store derives the preference
       from it: -1 if the switch was on, 1 if it was off. */
    int was_on = m->zapper_mouse != 0;
    m->zapper_mouse = !was_on;
    light_gun_store(m, &m->prefs.zapper, was_on);
}

void pvs_crosshair_toggle(LauncherModel *m)
{
    if (!m || !m->light_gun_offered)
        return;
    int was_on = m->zapper_crosshair != 0;
    m->zapper_crosshair = !was_on;
    light_gun_store(m, &m->prefs.crosshair, was_on);
}
