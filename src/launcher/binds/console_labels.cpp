// The label cells and the start-up load of the profiles that keep their
// bindings in files of their own.
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/console_binds.h"
#include "launcher/binds/pad_binds.h"

#include "launcher/model_accessors.h"

#include <cstring>
#include <string>

namespace {

// These own the text that the two store path functions return. A returned pointer holds until the
// next call of the same function, which assigns the string anew.
std::string g_psx_store_path;
std::string g_n64_store_path;

// Resets the whole row, not just the profile's own actions, so cells that the following refresh
// does not fill cannot keep older text.
void clear_row(LauncherModel *m, int pl)
{
    for (int a = 0; a < LAUNCHER_MAX_BUTTONS; a++) {
        pvs_binds_cell(m->key_label[pl][a], "(unbound)");
        pvs_binds_cell(m->key_label_alt[pl][a], "(unbound)");
        pvs_binds_cell(m->pad_label[pl][a], "(unbound)");
    }
}

void key_cell(char *cell, int key)
{
    char text[PVS_LABEL_CELL];
    pvs_binds_key_label(key, text, sizeof text);
    pvs_binds_cell(cell, text);
}

// Keys are looked up by player, gamepad bindings by the pad's GUID: two players with the same GUID
// show the same pad labels.
void refresh_psx(LauncherModel *m, int pl)
{
    const char *path = pvs_binds_binding_path("keybinds.ini");
    const char *guid = m->prefs.pad_guid[pl];
    for (int a = 0; a < PVS_PSX_KEY_ACTIONS; a++) {
        key_cell(m->key_label[pl][a], pvs_binds_psx_key_get(path, pl, a, 0));
        key_cell(m->key_label_alt[pl][a], pvs_binds_psx_key_get(path, pl, a, 1));
        char text[PVS_LABEL_CELL];
        pvs_binds_psx_pad_binding_text(pvs_binds_psx_store_path(), guid, a, text, sizeof text);
        pvs_binds_cell(m->pad_label[pl][a], text);
    }
}

void refresh_n64(LauncherModel *m, int pl)
{
    const char *path = pvs_binds_binding_path("input.cfg");
    const char *guid = m->prefs.pad_guid[pl];
    for (int i = 0; i < PVS_N64_INPUTS; i++) {
        int kind = 0, value = -1;
        // Device 0 is the keyboard, and the lookup takes no player, so each player's row shows the
        // same keys. Only slot 0 is read; the alternate cells stay "(unbound)" from clear_row.
        pvs_binds_n64_cfg_get(path, 0, i, 0, &kind, &value);
        char text[PVS_LABEL_CELL];
        pvs_binds_n64_binding_label(kind, value, text, sizeof text);
        pvs_binds_cell(m->key_label[pl][i], text);
        pvs_binds_n64_pad_binding_text(pvs_binds_n64_store_path(), guid, i, text, sizeof text);
        pvs_binds_cell(m->pad_label[pl][i], text);
    }
}

void refresh_genesis(LauncherModel *m, int pl)
{
    const char *path = pvs_binds_binding_path("settings.ini");
    for (int b = 0; b < 12; b++) {
        key_cell(m->key_label[pl][b], pvs_binds_genesis_key_get(path, pl, b));
        int kind = 0, index = 0, direction = 0;
        // Here the gamepad bindings come from the same file as the keys and go by player, not by
        // GUID.
        pvs_binds_genesis_pad_get(path, pl, b, &kind, &index, &direction);
        char text[PVS_LABEL_CELL];
        pvs_binds_pad_input_label(kind, index, direction, text, sizeof text);
        pvs_binds_cell(m->pad_label[pl][b], text);
    }
}

// "Gamepad" is treated as a placeholder, so a pad with that name still gets looked up for a better
// one.
bool usable_name(const char *name) { return name && *name && std::strcmp(name, "Gamepad") != 0; }

} // namespace

extern "C" {

// Builds the path anew on each call, so it follows the current binding path: the pad store
// input.ini belongs beside the key file.
const char *pvs_binds_psx_store_path(void)
{
    char out[1024];
    pvs_binds_sibling_path(pvs_binds_binding_path("keybinds.ini"), "input.ini", out, sizeof out);
    g_psx_store_path = out;
    return g_psx_store_path.c_str();
}

const char *pvs_binds_n64_store_path(void)
{
    char out[1024];
    pvs_binds_n64_store_file(pvs_binds_binding_path("input.cfg"), out, sizeof out);
    g_n64_store_path = out;
    return g_n64_store_path.c_str();
}

// The dispatchers below rely on this list. In pvs_binds_load_console the last branch takes
// whatever is left as Game Boy, and in the refresh it is Genesis, so an id added here needs a
// branch in both.
int pvs_binds_own_store(const LauncherModel *m)
{
    static const char *const kIds[] = {"psx", "nes", "genesis", "gb", "gbc", "n64"};
    for (const char *id : kIds)
        if (pvs_binds_profile_is(m, id))
            return 1;
    return 0;
}

// Expects player from 1 up, since player - 1 indexes the label arrays unchecked. The result 1
// means the profile is handled here, even when no cell was changed.
int pvs_binds_refresh_console_player(LauncherModel *m, int player)
{
    if (!pvs_binds_own_store(m))
        return 0;
    int pl = player - 1;
    if (pvs_binds_profile_is(m, "nes")) {
        // With host bindings on, the cells are not filled from keybinds.ini, so they are left
        // untouched rather than cleared.
        if (m->host_input_bindings)
            return 1;
        clear_row(m, pl);
        for (int b = 0; b < 8; b++)
            key_cell(m->key_label[pl][b], pvs_binds_nes_key_get(pvs_binds_binding_path("keybinds.ini"), pl, b));
    } else if (pvs_binds_is_gb_platform(m)) {
        // The Game Boy bindings have no player number; only the first player's row is filled.
        if (player != 1)
            return 1;
        clear_row(m, pl);
        const char *path = pvs_binds_binding_path("runtime_prefs.ini");
        for (int a = 0; a < 8; a++) {
            key_cell(m->key_label[pl][a], pvs_binds_gb_key_get(path, a, 0));
            key_cell(m->key_label_alt[pl][a], pvs_binds_gb_key_get(path, a, 1));
        }
    } else {
        clear_row(m, pl);
        if (pvs_binds_profile_is(m, "psx"))
            refresh_psx(m, pl);
        else if (pvs_binds_profile_is(m, "n64"))
            refresh_n64(m, pl);
        else
            refresh_genesis(m, pl);
    }
    return 1;
}

void pvs_binds_nes_refresh_camera_labels(LauncherModel *m)
{
    if (!m || !pvs_binds_profile_is(m, "nes") || m->host_input_bindings)
        return;
    for (int c = 0; c < 12; c++)
        key_cell(m->camera_key_label[c], pvs_binds_nes_camera_key_get(pvs_binds_binding_path("keybinds.ini"), c));
}

// Fills in missing names for players whose source is a gamepad with a saved GUID. The custom name
// from the pad store comes first, then the default name for the GUID; a usable name already
// present is kept.
void pvs_binds_psx_refresh_controller_names(LauncherModel *m)
{
    if (!m || !pvs_binds_profile_is(m, "psx"))
        return;
    for (int pl = 0; pl < LAUNCHER_MAX_PLAYERS; pl++) {
        const char *guid = m->prefs.pad_guid[pl];
        if (m->prefs.source[pl] != 2 || !guid[0] || usable_name(m->player_pad_name[pl]))
            continue;
        char name[64];
        pvs_binds_psx_pad_custom_name(pvs_binds_psx_store_path(), guid, name, sizeof name);
        if (!usable_name(name))
            pvs_binds_default_controller_name(guid, name, sizeof name);
        // Copies all 64 bytes, not just the text, so each player_pad_name entry must have room for
        // that many.
        std::memcpy(m->player_pad_name[pl], name, sizeof name);
    }
}

int pvs_binds_load_console(LauncherModel *m)
{
    if (!pvs_binds_own_store(m))
        return 0;
    if (pvs_binds_profile_is(m, "psx")) {
        pvs_binds_psx_keys_load(pvs_binds_binding_path("keybinds.ini"));
        // The pad store is read before the names are refreshed, because custom names are looked up
        // in it.
        pvs_binds_psx_pad_reload(pvs_binds_psx_store_path());
        pvs_binds_psx_refresh_controller_names(m);
    } else if (pvs_binds_profile_is(m, "n64")) {
        pvs_binds_n64_cfg_load(pvs_binds_binding_path("input.cfg"));
        pvs_binds_n64_pad_reload(pvs_binds_n64_store_path());
    } else if (pvs_binds_profile_is(m, "nes")) {
        if (!m->host_input_bindings) {
            int mouse = 1, crosshair = 1;
            const char *path = pvs_binds_binding_path("keybinds.ini");
            pvs_binds_nes_load(path);
            pvs_binds_nes_zapper_get(path, &mouse, &crosshair);
            m->zapper_mouse = mouse != 0;
            m->zapper_crosshair = crosshair != 0;
        } else {
            // With host bindings the switches come from the preferences instead of keybinds.ini: a
            // negative value is off, 0 and above is on.
            m->zapper_mouse = m->prefs.zapper >= 0;
            m->zapper_crosshair = m->prefs.crosshair >= 0;
        }
    } else if (pvs_binds_profile_is(m, "genesis")) {
        pvs_binds_genesis_load(pvs_binds_binding_path("settings.ini"));
    } else {
        pvs_binds_gb_load(pvs_binds_binding_path("runtime_prefs.ini"));
    }
    return 1;
}

} // extern "C"
