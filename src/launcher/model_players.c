/* Players: who uses which input device, how the dashboard names it, how
 * many players the console allows and the disc console's multitap. */
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"

#include <string.h>

/* Records for each player whether input comes from nothing, the keyboard or a gamepad (source 0, 1
   or 2), and derives the dashboard label from it. An assignment writes the live pad fields and the
   saved preferences together, then has the controller type adjusted to the new source. The
   multitap queries build on one another: analog needs an allowed multitap, which needs a disc
   profile and more than two players. */
static int is_disc_console(const LauncherModel *m)
{
    return m && m->profile && m->profile->disc_based;
}

void pvs_player_assign(LauncherModel *m, int player, int source, int pad_index, const char *pad_name,
                       const char *guid)
{
    if (!m)
        return;
    int pl = pvs_clamp(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    LauncherPrefs *p = &m->prefs;
    p->source[pl] = pvs_clamp(source, 0, 2);
    if (p->source[pl] == 2) {
        m->player_pad_index[pl] = pad_index;
        /* The pin is the pad index plus one: pad 0 is stored as 1, which leaves 0 to mean no pad. */
        p->pad_pin[pl] = pad_index + 1;
        pvs_copy_text(m->player_pad_name[pl], sizeof m->player_pad_name[pl], pad_name ? pad_name : "Gamepad");
        pvs_copy_text(p->pad_guid[pl], sizeof p->pad_guid[pl], guid);
    } else {
        m->player_pad_index[pl] = 0;
        p->pad_pin[pl] = 0;
        m->player_pad_name[pl][0] = '\0';
        p->pad_guid[pl][0] = '\0';
    }
    pvs_controller_type_fixup(m, pl);
}

void pvs_player1_keyboard_mouse(LauncherModel *m, int on)
{
    if (!m || !m->mouse_offered)
        return;
    LauncherPrefs *p = &m->prefs;
    p->source[0] = 1;
    m->player_pad_index[0] = 0;
    p->pad_pin[0] = 0;
    m->player_pad_name[0][0] = '\0';
    p->pad_guid[0][0] = '\0';
    int has_type_list = m->profile && m->profile->controller_types && m->profile->controller_type_count > 0;
    /* Type 2 is the keyboard's type in the built-in numbering only; a profile with its own list
       has its own ids, so its choice stays. */
    if (m->controller_types_offered && m->controller_types_listed && !has_type_list)
        p->controller_type[0] = 2;
    p->mouse_enabled = on != 0;
}

const char *pvs_player_device_label(const LauncherModel *m, int player)
{
    if (!m)
        return "None";
    int pl = pvs_clamp(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    const LauncherPrefs *p = &m->prefs;
    if (p->source[pl] == 2) {
        const char *name = m->player_pad_name[pl];
        /* "Gamepad" is the placeholder stored for a nameless pad, so the GUID is preferred to it
           as the more telling label. */
        if (name[0] && strcmp(name, "Gamepad") != 0)
            return name;
        return p->pad_guid[pl][0] ? p->pad_guid[pl] : "Gamepad";
    }
    if (pl == 0 && p->source[0] == 1 && m->mouse_offered)
        return p->mouse_enabled ? "Keyboard + Mouse" : "Keyboard";
    return p->source[pl] == 1 ? "Keyboard" : "None";
}

int pvs_player_limit(const LauncherModel *m)
{
    if (!m)
        return 1;
    /* With max_players 8 the limit is 2 while the multitap is off and up to 8 once it is on. Other
       consoles ignore the switch. */
    if (pvs_multitap_allowed(m) && !m->prefs.multitap)
        return 2;
    return pvs_clamp(m->max_players, 1, LAUNCHER_MAX_PLAYERS);
}

int pvs_multitap_allowed(const LauncherModel *m)
{
    return is_disc_console(m) && m->max_players > 2;
}

int pvs_multitap_enabled(const LauncherModel *m)
{
    return pvs_multitap_allowed(m) && m->prefs.multitap;
}

int pvs_multitap_analog_allowed(const LauncherModel *m)
{
    return pvs_multitap_allowed(m) && (m->controller_types_listed || m->default_controller_type != 2);
}

int pvs_multitap_analog_enabled(const LauncherModel *m)
{
    return pvs_multitap_analog_allowed(m) && m->prefs.multitap_analog;
}

void pvs_open_controller_page(LauncherModel *m, int player)
{
    if (!m)
        return;
    int next = pvs_clamp(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    /* A running capture stores into the configured player's cells: it ends
     * here so an input meant for one player never lands in another's. */
    if (next != m->controller_page_player && m->capture_active)
        pvs_capture_clear(m);
    m->controller_page_player = next;
    pvs_set_page(m, PVS_PAGE_CONTROLLER);
}
