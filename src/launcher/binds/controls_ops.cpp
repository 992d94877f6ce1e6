// The controls pages' binding operations: each forwards to the store the
// active console profile keeps its bindings in and refreshes the cells.
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"

#include "host/config/config_text.h"
#include "host/config/ini_lines.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Receives the controls page's binding changes and routes them by profile. Profiles with a store
// of their own are passed to the console operations; the rest share one keybinds file for two
// players, and snes adds a gamepad map in the configuration. The snes controller operations copy
// between that live map and a section named after the controller's GUID, so a saved profile can be
// applied again to either player. Keybinds changes are made in memory first and then saved.
const int kGenericMap[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
const int kGbaMap[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// The SNES player (1..2) with a GUID, as an index 0..1; -1 otherwise.
int snes_player_with_guid(const LauncherModel *m, int player)
{
    // Every snes controller operation starts with this check, so -1 covers a wrong profile, a
    // wrong player and a player without a controller alike.
    if (!m || !m->profile || !pvs_binds_profile_is(m, "snes") || player < 1 || player > 2)
        return -1;
    return m->prefs.pad_guid[player - 1][0] ? player - 1 : -1;
}

std::string controller_section(const LauncherModel *m, int pl)
{
    std::string s = std::string("Controller.") + m->prefs.pad_guid[pl];
    // The section name is limited to 95 bytes. "Controller." takes 11 of them, which leaves 84 for
    // the GUID. Writers must all build the name here, or a long GUID would lead to different
    // sections.
    if (s.size() > 95)
        s.resize(95);
    return s;
}

int clamp_percent(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

} // namespace

extern "C" {

void pvs_binds_set_key(LauncherModel *m, int player, int action, int key)
{
    if (!m || !m->profile || !m->profile->id)
        return;
    // This comes before the range checks because those profiles have their own numbers of players
    // and actions, which the console operations check.
    if (pvs_binds_own_store(m)) {
        pvs_binds_console_set_key(m, player, action, key);
        return;
    }
    if (player < 1 || player > 2)
        return;
    bool gba = pvs_binds_profile_is(m, "gba");
    int count = gba ? 10 : 12;
    if (action < 0 || action >= count)
        return;
    // The page's order of actions differs from the file's order of slots: action 0 is slot 8 and
    // action 4 is slot 0. The maps part at action 6, which is slot 2 in general but slot 4 for
    // gba, whose ten actions skip slots 2 and 3. The count above must match the map's length.
    int slot = (gba ? kGbaMap : kGenericMap)[action];
    pvs_binds_keybinds_set(player, slot, key);
    int written = pvs_binds_keybinds_save();
    pvs_binds_note_write(pvs_binds_keybinds_path(), "the key binding", written);
    // The cell shows what the file holds: the new key, or the old one when
    // the file could not be written.
    char text[PVS_LABEL_CELL];
    pvs_binds_key_label(written ? key : pvs_binds_keybinds_get(player, slot), text, sizeof text);
    pvs_binds_cell(m->key_label[player - 1][action], text);
}

void pvs_binds_set_pad_binding(LauncherModel *m, int player, int action, int kind, int index, int direction)
{
    if (!m || !m->profile || !m->profile->id)
        return;
    if (pvs_binds_own_store(m)) {
        pvs_binds_console_set_pad_binding(m, player, action, kind, index, direction);
        return;
    }
    if (!pvs_binds_profile_is(m, "snes") || player < 1 || player > 2)
        return;
    pvs_binds_snes_set_pad_button(m, player - 1, action, kind, index, direction);
}

void pvs_binds_reset_player(LauncherModel *m, int player)
{
    if (!m || !m->profile || !m->profile->id)
        return;
    if (pvs_binds_own_store(m)) {
        pvs_binds_console_reset_player(m, player);
        return;
    }
    if (player < 1 || player > 2)
        return;
    pvs_binds_keybinds_reset_player(player);
    pvs_binds_note_write(pvs_binds_keybinds_path(), "the key bindings", pvs_binds_keybinds_save());
    // The snes gamepad map is not part of the keybinds file, so it needs a reset of its own.
    if (pvs_binds_profile_is(m, "snes"))
        pvs_binds_snes_reset_pad_map(player - 1);
    pvs_binds_refresh_player_labels(m, player);
}

void pvs_binds_snes_rename_controller(LauncherModel *m, int player, const char *name)
{
    int pl = snes_player_with_guid(m, player);
    if (pl < 0 || !name || !*name)
        return;
    std::string section = controller_section(m, pl);
    pvs_binds_config_set(section.c_str(), "Name", name);
    pvs_binds_config_set(section.c_str(), "NameCustom", "1");
    // The name as it was written: without control characters.
    char stored[64];
    pvs_binds_snes_read_controller_key(m->prefs.pad_guid[pl], "Name", stored, sizeof stored);
    // If nothing can be read back, the name as given is shown instead.
    text_copy(m->player_pad_name[pl], sizeof m->player_pad_name[pl], stored[0] ? stored : name);
}

void pvs_binds_snes_forget_controller(LauncherModel *m, int player)
{
    int pl = snes_player_with_guid(m, player);
    if (pl < 0)
        return;
    // Only the controller's own section is changed. The player's live gamepad map, name and
    // assignment stay as they are.
    std::string section = controller_section(m, pl);
    pvs_binds_config_set(section.c_str(), "Controls", "");
    pvs_binds_config_set(section.c_str(), "Name", "");
    pvs_binds_config_set(section.c_str(), "NameCustom", "0");
    pvs_binds_config_set(section.c_str(), "Deadzone", "");
}

void pvs_binds_snes_save_controller_profile(LauncherModel *m, int player)
{
    int pl = snes_player_with_guid(m, player);
    if (pl < 0)
        return;
    PvsPadRow row;
    // The profile is taken from the player's live map, and its entries are joined with ", " into a
    // single value in row order.
    pvs_binds_snes_read_pad_map(pl, row);
    std::string controls;
    for (int i = 0; i < PVS_BINDS_PAD_ROW; i++)
        controls += (i ? ", " : "") + std::string(row[i]);
    // The limit of 767 bytes plus the terminator fits the 768-byte buffer into which the apply
    // operation reads this value.
    controls = ini_lines::cut(controls, 767);
    std::string section = controller_section(m, pl);
    pvs_binds_config_set(section.c_str(), "Controls", controls.c_str());
    pvs_binds_config_set(section.c_str(), "Deadzone", std::to_string(clamp_percent(m->prefs.deadzone[pl])).c_str());
    if (m->player_pad_name[pl][0])
        pvs_binds_config_set(section.c_str(), "Name", m->player_pad_name[pl]);
}

void pvs_binds_snes_apply_controller_profile(LauncherModel *m, int player)
{
    int pl = snes_player_with_guid(m, player);
    if (pl < 0)
        return;
    const char *guid = m->prefs.pad_guid[pl];
    char value[768];
    // The saved map replaces the player's live line, "Controls" for the first player and
    // "ControlsP2" for the second. Without a saved map the live one stays.
    if (pvs_binds_snes_read_controller_key(guid, "Controls", value, sizeof value))
        pvs_binds_config_set("GamepadMap", pl == 1 ? "ControlsP2" : "Controls", value);
    // A controller without a saved dead zone gets 10, so the value of the controller used before
    // does not carry over.
    int deadzone = 10;
    if (pvs_binds_snes_read_controller_key(guid, "Deadzone", value, sizeof value))
        deadzone = clamp_percent(int(text_parse_number(value)));
    m->prefs.deadzone[pl] = deadzone;
    if (pvs_binds_snes_read_controller_key(guid, "Name", value, sizeof value))
        text_copy(m->player_pad_name[pl], sizeof m->player_pad_name[pl], value);
    // The refresh comes last because the cells depend on the gamepad map written above.
    pvs_binds_refresh_player_labels(m, player);
}

} // extern "C"
