/* The binding capture's operations on the model: ending a capture, storing
 * a captured key or pad code, and the disc console's map-all walk. */
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/pending_entry_points.h"

void pvs_capture_clear(LauncherModel *m)
{
    if (!m)
        return;
    m->capture_active = 0;
    m->capture_from_pad = 0;
    m->capture_is_shortcut = 0;
    m->capture_wait_release = 0;
    m->map_all_active = 0;
    m->map_all_position = 0;
}

void pvs_camera_capture_end(LauncherModel *m)
{
    if (m)
        m->camera_capture_active = 0;
}

void pvs_hotkey_capture_end(LauncherModel *m)
{
    if (m)
        m->hotkey_capture_active = 0;
}

/* The cell a running capture of the wanted kind writes, or null. */
static int32_t *capture_cell(LauncherModel *m, int from_pad)
{
    if (!m || !m->capture_active || (m->capture_from_pad != 0) != from_pad || m->capture_target < 0)
        return NULL;
    int target = m->capture_target;
    if (m->capture_is_shortcut) {
        if (target >= m->shortcut_count)
            return NULL;
        return from_pad ? &m->prefs.shortcut_pad[target] : &m->prefs.shortcut_key[target];
    }
    int player = pvs_clamp(m->controller_page_player, 0, LAUNCHER_MAX_PLAYERS - 1);
    if (target >= pvs_player_button_count(m, player))
        return NULL;
    return from_pad ? &m->prefs.pad_binding[player][target] : &m->prefs.key_binding[player][target];
}

void pvs_capture_set_key(LauncherModel *m, int code)
{
    int32_t *cell = capture_cell(m, 0);
    if (cell)
        *cell = code;
}

void pvs_capture_set_pad(LauncherModel *m, int code)
{
    int32_t *cell = capture_cell(m, 1);
    if (cell)
        *cell = code;
}

/* The controller page's player uses a gamepad and a device is recorded for
 * it; stands in until the launcher's gamepad unit is part of the program. */
static int gamepad_present_standin(const LauncherModel *m)
{
    int player = pvs_clamp(m->controller_page_player, 0, LAUNCHER_MAX_PLAYERS - 1);
    return m->prefs.source[player] == 2 && m->player_pad_name[player][0] != '\0';
}

/* The disc console's pad after its first cell (Up): Down, Left, Right, the
 * left stick, Cross, Circle, Square, Triangle, the right stick, L1, L2, R1,
 * R2, Start, Select, L3, R3. */
static const int kMapAllOrder[23] = {1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

void pvs_capture_map_all_step(LauncherModel *m)
{
    if (!m || !m->map_all_active)
        return;
    int buttons = m->profile ? pvs_clamp(m->profile->button_count, 0, LAUNCHER_MAX_BUTTONS) : 12;
    for (;;) {
        m->map_all_position++;
        if (m->map_all_position >= LAUNCHER_MAX_BUTTONS || m->map_all_position < 1) {
            pvs_capture_clear(m);
            return;
        }
        int cell = kMapAllOrder[m->map_all_position - 1];
        if (cell >= buttons)
            continue;
        int pad = pvs_gamepad_present ? pvs_gamepad_present(m) != 0 : gamepad_present_standin(m);
        m->capture_active = 1;
        m->capture_target = cell;
        m->capture_slot = 0;
        m->capture_is_button = 1;
        m->capture_is_shortcut = 0;
        m->capture_from_pad = (uint8_t)pad;
        m->capture_wait_release = (uint8_t)pad;
        return;
    }
}
