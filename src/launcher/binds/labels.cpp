// The label cells of the controls pages, the loading of the binding sources
// at launcher start and the SNES players' gamepad matching.
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/console_binds.h"

#include "host/config/config_text.h"
#include "launcher/model_accessors.h"
#include "platform/posix/exe_paths.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fills the label cells of the launcher model with key, gamepad and hotkey names, and matches
// connected gamepads to the two SNES players. pvs_binds_load_all drives it: it sets the two shared
// paths, loads either the console's own bindings or keybinds.ini, and only then refreshes the
// labels, because the refresh functions read the tables that loading fills. Hotkey labels take
// another way, straight from the config files on each refresh.
std::string g_config_path = "config.ini";
std::string g_binding_path;

// Indexed by hotkey number, in step with pvs_binds_hotkey_name. An empty entry leaves the cell
// blank, while a hotkey listed without a key shows "(unbound)".
const char *const kHotkeyDefaults[PVS_BINDS_HOTKEYS] = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", "", "", "Keypad +", "Keypad -",
    "F",          "R",      "",        "",  "",    "F8", "F7", "Ctrl+L", "F9"};

// Profile action to keybinds.ini action: up, down, left, right, a, b, x, y,
// l, r, start, select (without x and y for the handheld's 10 buttons).
const int kGenericMap[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// The position is the label cell, the value the keybinds.ini action: cell 6 shows action 4 (l)
// here, but action 2 (x) in kGenericMap.
const int kGbaMap[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// The player counts from 1, as pvs_binds_keybinds_get expects; the label rows count from 0.
void refresh_generic(LauncherModel *m, int player)
{
    int pl = player - 1;
    bool gba = pvs_binds_profile_is(m, "gba");
    const int *map = gba ? kGbaMap : kGenericMap;
    int count = gba ? 10 : 12;
    char text[PVS_LABEL_CELL];
    for (int a = 0; a < count; a++) {
        pvs_binds_key_label(pvs_binds_keybinds_get(player, map[a]), text, sizeof text);
        pvs_binds_cell(m->key_label[pl][a], text);
    }
    if (!pvs_binds_profile_is(m, "snes"))
        return;
    pvs_binds_snes_pad_labels(m, pl);
}

// The other player of the SNES pair uses the GUID on a gamepad.
bool other_uses(const LauncherModel *m, int pl, const char *guid)
{
    // Works only for pl 0 and 1, the SNES pair.
    int other = 1 - pl;
    // A GUID left over in a player whose source is not 2 (gamepad) does not count as in use.
    return m->prefs.source[other] == 2 && std::strcmp(m->prefs.pad_guid[other], guid) == 0;
}

} // namespace

extern "C" {

void pvs_binds_cell(char *cell, const char *text)
{
    // The cell must have room for PVS_LABEL_CELL bytes, as the size is not passed in. Null text
    // clears it.
    text_copy(cell, PVS_LABEL_CELL, text ? text : "");
}

void pvs_binds_set_config_path(const char *path)
{
    g_config_path = path && *path ? path : "config.ini";
}

const char *pvs_binds_config_path(void) { return g_config_path.c_str(); }

const char *pvs_binds_profile_id(const LauncherModel *m)
{
    // Gives an empty string for a missing model, profile or id, so pvs_binds_profile_is can
    // compare without testing for null.
    return m && m->profile && m->profile->id ? m->profile->id : "";
}

int pvs_binds_profile_is(const LauncherModel *m, const char *id)
{
    return std::strcmp(pvs_binds_profile_id(m), id) == 0;
}

int pvs_binds_is_gb_platform(const LauncherModel *m)
{
    return pvs_binds_profile_is(m, "gb") || pvs_binds_profile_is(m, "gbc");
}

void pvs_binds_key_label(int key_code, char *out, int size)
{
    if (!out || size <= 0)
        return;
    std::string text = "(unbound)";
    // Mouse buttons use the codes just above SDL's scancodes, which end below 512: 514 gives
    // "Mouse2".
    if (key_code >= 513 && key_code <= 517) {
        text = "Mouse" + std::to_string(key_code - 512);
    } else if (key_code > 0 && key_code < SDL_SCANCODE_COUNT) {
        const char *name = SDL_GetScancodeName((SDL_Scancode)key_code);
        // A scancode SDL has no name for keeps "(unbound)".
        if (name && *name)
            text = name;
    }
    text_copy(out, size_t(size), text.c_str());
}

void pvs_binds_pad_input_label(int kind, int index, int direction, char *out, int size)
{
    if (!out || size <= 0)
        return;
    std::string text = "(unbound)";
    if (kind == 1) {
        const char *s = index >= 0 ? SDL_GetGamepadStringForButton((SDL_GamepadButton)index) : nullptr;
        if (s && *s)
            text = s;
    } else if (kind == 2) {
        const char *s = index >= 0 ? SDL_GetGamepadStringForAxis((SDL_GamepadAxis)index) : nullptr;
        // An axis without a name still shows as "axis-" or "axis+", unlike a button, which falls
        // back to "(unbound)". Direction 0 counts as "+".
        text = (s && *s) ? s : "axis";
        text += direction < 0 ? "-" : "+";
    }
    text_copy(out, size_t(size), text.c_str());
}

void pvs_binds_default_controller_name(const char *guid, char *out, int size)
{
    if (!out || size <= 0)
        return;
    // Only the last eight characters of a longer GUID are shown; "abc" gives "Controller abc", and
    // an empty one plain "Controller".
    std::string g = guid ? guid : "";
    std::string name = g.empty() ? "Controller"
                       : g.size() < 8 ? "Controller " + g
                                      : "Controller \u2026" + g.substr(g.size() - 8);
    text_copy(out, size_t(size < 64 ? size : 64), name.c_str());
}

// The player counts from 0 here, unlike in the label refresh functions. An empty GUID matches
// nobody, otherwise two players without a pad would seem to share one.
int pvs_binds_guid_used_by_other_player(const LauncherModel *m, int player, const char *guid)
{
    if (!m || !guid || !*guid)
        return 0;
    for (int p = 0; p < LAUNCHER_MAX_PLAYERS; p++)
        if (p != player && m->prefs.source[p] == 2 && std::strcmp(m->prefs.pad_guid[p], guid) == 0)
            return 1;
    return 0;
}

void pvs_binds_refresh_player_labels(LauncherModel *m, int player)
{
    if (!m || player < 1 || player > LAUNCHER_MAX_PLAYERS)
        return;
    // A console with its own bindings fills the cells itself; going on would overwrite them with
    // keys from keybinds.ini.
    if (pvs_binds_refresh_console_player(m, player))
        return;
    // keybinds.ini holds two tables here, and the getter answers any player other than 2 from the
    // first, so player 3 would show player 1's keys.
    if (player > 2)
        return;
    refresh_generic(m, player);
}

void pvs_binds_refresh_all_labels(LauncherModel *m)
{
    for (int p = 1; p <= LAUNCHER_MAX_PLAYERS; p++)
        pvs_binds_refresh_player_labels(m, p);
}

void pvs_binds_snes_load_hotkey_labels(LauncherModel *m)
{
    if (!m)
        return;
    // The defaults go in first, so a hotkey that no config line lists keeps its default label.
    for (int h = 0; h < PVS_BINDS_HOTKEYS; h++)
        pvs_binds_cell(m->hotkey_label[h], kHotkeyDefaults[h]);
    // The line in effect of a hotkey counts (the last one over config.ini
    // and config.local.ini): the game binds it and the setter changes it.
    config_files::Files files = pvs_binds_read_config();
    for (int h = 0; h < PVS_BINDS_HOTKEYS; h++) {
        std::string v;
        if (!pvs_binds_config_value(files, "KeyMap", pvs_binds_hotkey_name(h), v))
            continue;
        // Tested before pvs_binds_key_display, which would turn "None" into "(unbound: None)".
        bool unbound = v.empty() || text_equal_nocase(v.c_str(), "None") || text_equal_nocase(v.c_str(), "(unbound)");
        pvs_binds_cell(m->hotkey_label[h], unbound ? "(unbound)" : pvs_binds_key_display(v.c_str()).c_str());
    }
}

const char *pvs_binds_binding_path(const char *default_name)
{
    return g_binding_path.empty() ? (default_name ? default_name : "") : g_binding_path.c_str();
}

void pvs_binds_load_all(LauncherModel *m, const char *config_path, const char *binding_path)
{
    // The paths are set before the model is tested, so they take effect even when it is null.
    pvs_binds_set_config_path(config_path);
    g_binding_path = binding_path ? binding_path : "";
    if (!m)
        return;
    // keybinds.ini is left alone when the console has its own bindings; locating it would also
    // create it if it were absent.
    if (!pvs_binds_load_console(m)) {
        // The host reads keybinds.ini beside its executable: the launcher
        // edits that same file, whatever the working folder is.
        char dir[1024];
        desktop_exe_dir(dir, sizeof dir);
        pvs_binds_keybinds_locate(dir);
    }
    pvs_binds_refresh_all_labels(m);
    pvs_binds_nes_refresh_camera_labels(m);
    pvs_binds_snes_load_hotkey_labels(m);
}

void pvs_binds_snes_sync_gamepads(LauncherModel *m, const PvsGamepadEntry *pads, int count)
{
    if (!m || !pvs_binds_profile_is(m, "snes"))
        return;
    // Without a pad list the first pass assigns nothing, but the second can still fill in saved
    // names.
    if (!pads)
        count = 0;
    for (int pl = 0; pl < 2; pl++) {
        // Only a gamepad player without a GUID gets a pad; a saved choice stays even while that
        // pad is unplugged.
        if (m->prefs.source[pl] != 2 || m->prefs.pad_guid[pl][0])
            continue;
        for (int i = 0; i < count; i++) {
            // With two different pads and two open players, player 1 takes the first; player 2
            // then skips it, as its GUID is in use, and takes the second.
            if (!pads[i].guid[0] || other_uses(m, pl, pads[i].guid))
                continue;
            pvs_player_assign(m, pl, 2, int(pads[i].instance_id), pads[i].name, pads[i].guid);
            pvs_binds_snes_apply_controller_profile(m, pl + 1);
            break;
        }
    }
    for (int pl = 0; pl < 2; pl++) {
        if (m->prefs.source[pl] != 2 || !m->prefs.pad_guid[pl][0])
            continue;
        char name[64];
        // A name saved for this GUID goes before the one the device reports.
        if (pvs_binds_snes_read_controller_key(m->prefs.pad_guid[pl], "Name", name, sizeof name)) {
            text_copy(m->player_pad_name[pl], sizeof m->player_pad_name[pl], name);
            continue;
        }
        for (int i = 0; i < count; i++)
            if (std::strcmp(pads[i].guid, m->prefs.pad_guid[pl]) == 0) {
                text_copy(m->player_pad_name[pl], sizeof m->player_pad_name[pl], pads[i].name);
                m->player_pad_index[pl] = int(pads[i].instance_id);
                break;
            }
    }
}

} // extern "C"
