// The controls-page operations of the profiles that keep their bindings in
// files of their own: each reaches the profile's file and refreshes the
// cells it changed.
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/console_binds.h"
#include "launcher/binds/pad_binds.h"

#include "host/config/config_text.h"
#include "launcher/model_accessors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Carries out controls-page edits for the profiles with binding files of their own, and keeps the
// page's cells in step with those files. An operation checks the profile and ranges, hands the
// change to that profile's store together with the file path, passes the store's result to noted,
// and then refills the affected cells by reading the store again. The page mostly counts players
// from 1, while the stores and the model's arrays count from 0, hence the repeated player - 1.
// Gamepad bindings of psx and n64 belong to a controller's GUID, so those operations do nothing
// for a player without one.
const char *psx_keys_path() { return pvs_binds_binding_path("keybinds.ini"); }
const char *n64_cfg_path() { return pvs_binds_binding_path("input.cfg"); }
const char *nes_path() { return pvs_binds_binding_path("keybinds.ini"); }
const char *genesis_path() { return pvs_binds_binding_path("settings.ini"); }
const char *gb_path() { return pvs_binds_binding_path("runtime_prefs.ini"); }

// The tests run left to right, so a null model or a missing profile ends in false before anything
// is read through it.
bool ready(const LauncherModel *m) { return m && m->profile && m->profile->id; }

bool player_in(int player, int last) { return player >= 1 && player <= last; }

// These two profiles key their gamepad bindings by controller GUID. Genesis keys them by player
// number instead and has its own branch where this is tested.
bool is_pad_store_profile(const LauncherModel *m)
{
    return pvs_binds_profile_is(m, "psx") || pvs_binds_profile_is(m, "n64");
}

// The player's GUID (players 1..8), or null.
const char *guid_of(const LauncherModel *m, int player)
{
    // The range must be tested before the index is formed: player 0 would otherwise read the
    // element before the array.
    if (!player_in(player, LAUNCHER_MAX_PLAYERS))
        return nullptr;
    // The result points into the model's preferences and is no copy. A caller that changes the
    // player's assignment while still needing the GUID has to copy it first, as forget_controller
    // does.
    const char *g = m->prefs.pad_guid[player - 1];
    return g[0] ? g : nullptr;
}

// The plain word "Gamepad" counts as having no name, so callers keep looking for something that
// tells one controller from another. The comparison is exact, including case.
bool usable_name(const char *name) { return name && *name && std::strcmp(name, "Gamepad") != 0; }

void key_cell(char *cell, int key)
{
    char text[PVS_LABEL_CELL];
    pvs_binds_key_label(key, text, sizeof text);
    pvs_binds_cell(cell, text);
}

// A change the page made to a binding file: the page's note says when it
// was not written (the cells then show what the file holds).
void noted(const char *path, const char *what, int written) { pvs_binds_note_write(path, what, written); }

// The input.cfg shared pad binding matching a controls-page gamepad input.
void mirror_n64_pad(int input, int kind, int index, int direction)
{
    // Translates the page's numbering into that of input.cfg: a button (1) becomes 2, and an axis
    // (2) becomes 3 for the positive or 4 for the negative direction. Axis 3 with direction -1 is
    // thus stored as kind 4, value 3. Other kinds keep 0 and -1, which leaves the input without a
    // pad binding.
    int cfg_kind = 0, value = -1;
    if (kind == 1) {
        cfg_kind = 2;
        value = index;
    } else if (kind == 2) {
        cfg_kind = direction < 0 ? 4 : 3;
        value = index;
    }
    // The 1 selects the gamepad half of input.cfg and the 0 its first slot. No player is passed,
    // so a change made for one player replaces the entry that all of them share.
    noted(n64_cfg_path(), "the gamepad binding", pvs_binds_n64_cfg_set(n64_cfg_path(), 1, input, 0, cfg_kind, value));
}

} // namespace

extern "C" {

// Sets one of an action's two key slots, for the profiles that offer a second key. For other
// profiles it does nothing.
void pvs_binds_set_key_slot(LauncherModel *m, int player, int action, int slot, int key)
{
    if (!ready(m))
        return;
    if (pvs_binds_profile_is(m, "psx")) {
        if (!player_in(player, PVS_PSX_KEY_PLAYERS) || action < 0 || action >= PVS_PSX_KEY_ACTIONS)
            return;
        noted(psx_keys_path(), "the key binding",
              pvs_binds_psx_key_set(psx_keys_path(), player - 1, action, slot, key));
        int pl = player - 1;
        // Both slots of every action are read back, not just the one that was set, so a change the
        // store made to another slot would show as well.
        for (int a = 0; a < PVS_PSX_KEY_ACTIONS; a++) {
            key_cell(m->key_label[pl][a], pvs_binds_psx_key_get(psx_keys_path(), pl, a, 0));
            key_cell(m->key_label_alt[pl][a], pvs_binds_psx_key_get(psx_keys_path(), pl, a, 1));
        }
    } else if (pvs_binds_is_gb_platform(m)) {
        if (player != 1 || action < 0 || action > 7)
            return;
        noted(gb_path(), "the key binding", pvs_binds_gb_key_set(gb_path(), action, slot, key));
        // The whole player is refreshed because the Game Boy store lets a key be bound once only.
        // Binding key 29 to action 5, for example, clears it from action 4, whose first key it is
        // by default, and that cell must change too.
        pvs_binds_refresh_player_labels(m, 1);
    }
}

void pvs_binds_n64_set_binding(LauncherModel *m, int player, int input, int slot, int kind, int value)
{
    if (!ready(m) || !pvs_binds_profile_is(m, "n64") || !player_in(player, LAUNCHER_MAX_PLAYERS) || input < 0 ||
        input >= PVS_N64_INPUTS)
        return;
    // Kind 1 is a key and goes to the keyboard half (0) whatever the player uses. Other kinds go
    // to the half that matches the player's source: with source 2 they reach the gamepad half (1),
    // otherwise the keyboard half.
    int device = kind != 1 && m->prefs.source[player - 1] == 2 ? 1 : 0;
    noted(n64_cfg_path(), "the binding", pvs_binds_n64_cfg_set(n64_cfg_path(), device, input, slot, kind, value));
    // The entries of input.cfg are not kept per player, so one change can alter the cells of
    // several players.
    pvs_binds_refresh_all_labels(m);
}

void pvs_binds_nes_set_camera_key(LauncherModel *m, int camera_key, int key)
{
    // Camera keys are left alone while host_input_bindings is set. The twelve keys are numbered 0
    // to 11, and the number also indexes camera_key_label below.
    if (!ready(m) || !pvs_binds_profile_is(m, "nes") || m->host_input_bindings || camera_key < 0 || camera_key > 11)
        return;
    noted(nes_path(), "the camera key", pvs_binds_nes_camera_key_set(nes_path(), camera_key, key));
    key_cell(m->camera_key_label[camera_key], pvs_binds_nes_camera_key_get(nes_path(), camera_key));
}

void pvs_binds_nes_reset_camera_keys(LauncherModel *m)
{
    if (!ready(m) || !pvs_binds_profile_is(m, "nes") || m->host_input_bindings)
        return;
    noted(nes_path(), "the camera keys", pvs_binds_nes_camera_reset(nes_path()));
    pvs_binds_nes_refresh_camera_labels(m);
}

// ---- Dispatch of the shared operations ----

void pvs_binds_console_set_key(LauncherModel *m, int player, int action, int key)
{
    // Unlike the slot operation, the dispatchers do not test the model with ready themselves. They
    // count on their caller for that, as pvs_binds_set_key does before it forwards here.
    if (pvs_binds_profile_is(m, "psx") || pvs_binds_is_gb_platform(m)) {
        pvs_binds_set_key_slot(m, player, action, 0, key);
    } else if (pvs_binds_profile_is(m, "n64")) {
        if (!player_in(player, LAUNCHER_MAX_PLAYERS) || action < 0 || action >= PVS_N64_INPUTS)
            return;
        // The arguments after the path are the keyboard half (0), the input, the first slot (0),
        // the kind for a key (1) and the key itself.
        noted(n64_cfg_path(), "the key binding", pvs_binds_n64_cfg_set(n64_cfg_path(), 0, action, 0, 1, key));
        pvs_binds_refresh_all_labels(m);
    } else if (pvs_binds_profile_is(m, "nes")) {
        if (!player_in(player, 4) || action < 0 || action > 7)
            return;
        noted(nes_path(), "the key binding", pvs_binds_nes_key_set(nes_path(), player - 1, action, key));
        // The cell is filled from the store rather than from the key argument, so it shows the
        // binding that is held if the new one was not accepted.
        key_cell(m->key_label[player - 1][action], pvs_binds_nes_key_get(nes_path(), player - 1, action));
    } else if (pvs_binds_profile_is(m, "genesis")) {
        // The page edits two players here, although the settings file has sections for four.
        if (!player_in(player, 2) || action < 0 || action > 11)
            return;
        noted(genesis_path(), "the key binding", pvs_binds_genesis_key_set(genesis_path(), player - 1, action, key));
        key_cell(m->key_label[player - 1][action], pvs_binds_genesis_key_get(genesis_path(), player - 1, action));
    }
}

void pvs_binds_console_set_pad_binding(LauncherModel *m, int player, int action, int kind, int index, int direction)
{
    char text[PVS_LABEL_CELL];
    if (is_pad_store_profile(m)) {
        const char *guid = guid_of(m, player);
        bool psx = pvs_binds_profile_is(m, "psx");
        int count = psx ? 24 : PVS_N64_INPUTS;
        // This also serves as the player's range check: guid_of returns null outside
        // 1..LAUNCHER_MAX_PLAYERS, so the player - 1 indexes further down rely on it.
        if (!guid || action < 0 || action >= count)
            return;
        const char *store = psx ? pvs_binds_psx_store_path() : pvs_binds_n64_store_path();
        const char *name = m->player_pad_name[player - 1];
        if (psx) {
            // The controller's automatic name is stored only once the binding itself has been
            // written. The note reports the binding's result, not the name's.
            int written = pvs_binds_psx_pad_set_binding(store, guid, action, kind, index, direction);
            if (written)
                pvs_binds_psx_pad_set_auto_name(store, guid, name, -1);
            noted(store, "the gamepad binding", written);
            pvs_binds_psx_pad_binding_text(store, guid, action, text, sizeof text);
        } else {
            int written = pvs_binds_n64_pad_set_binding(store, guid, action, kind, index, direction);
            if (written)
                pvs_binds_n64_pad_set_auto_name(store, guid, name, -1);
            noted(store, "the gamepad binding", written);
            // An n64 gamepad binding lives in two places, the GUID's entry in the store and the
            // shared input.cfg, and both are set here. The cell's text comes from the GUID's
            // entry.
            mirror_n64_pad(action, kind, index, direction);
            pvs_binds_n64_pad_binding_text(store, guid, action, text, sizeof text);
        }
        pvs_binds_cell(m->pad_label[player - 1][action], text);
    } else if (pvs_binds_profile_is(m, "genesis")) {
        if (!player_in(player, 2) || action < 0 || action > 11)
            return;
        noted(genesis_path(), "the gamepad binding",
              pvs_binds_genesis_pad_set(genesis_path(), player - 1, action, kind, index, direction));
        // The binding is read back because the store may hold something other than the arguments:
        // it turns an axis direction of 0 into 1 and a button's direction into 0, and after a
        // failed write it reloads the file's old binding.
        int held_kind = 0, held_index = 0, held_direction = 0;
        pvs_binds_genesis_pad_get(genesis_path(), player - 1, action, &held_kind, &held_index, &held_direction);
        pvs_binds_pad_input_label(held_kind, held_index, held_direction, text, sizeof text);
        pvs_binds_cell(m->pad_label[player - 1][action], text);
    }
}

void pvs_binds_console_reset_player(LauncherModel *m, int player)
{
    if (pvs_binds_profile_is(m, "n64")) {
        if (!player_in(player, LAUNCHER_MAX_PLAYERS))
            return;
        const char *guid = guid_of(m, player);
        // Only the device in use is reset. A player on a gamepad gets both the GUID's entry and
        // the gamepad half of input.cfg reset, while the keys stay; any other player gets the
        // keyboard half reset.
        if (guid && m->prefs.source[player - 1] == 2) {
            noted(pvs_binds_n64_store_path(), "the gamepad bindings",
                  pvs_binds_n64_pad_reset_entry(pvs_binds_n64_store_path(), guid));
            noted(n64_cfg_path(), "the gamepad bindings", pvs_binds_n64_cfg_reset_device(n64_cfg_path(), 1));
        } else {
            noted(n64_cfg_path(), "the key bindings", pvs_binds_n64_cfg_reset_device(n64_cfg_path(), 0));
        }
        // Resetting a half of input.cfg touches what all players share, so this branch refreshes
        // everyone and returns before the single-player refresh at the end.
        pvs_binds_refresh_all_labels(m);
        return;
    }
    if (pvs_binds_profile_is(m, "psx")) {
        if (!player_in(player, LAUNCHER_MAX_PLAYERS))
            return;
        // With a GUID the controller's entry is reset and the keys stay. Without one the keys are
        // reset, but only for players who have keys, since the key table has fewer rows than there
        // may be players.
        if (const char *guid = guid_of(m, player))
            noted(pvs_binds_psx_store_path(), "the gamepad bindings",
                  pvs_binds_psx_pad_reset_entry(pvs_binds_psx_store_path(), guid));
        else if (player <= PVS_PSX_KEY_PLAYERS)
            noted(psx_keys_path(), "the key bindings", pvs_binds_psx_keys_reset_player(psx_keys_path(), player - 1));
    } else if (pvs_binds_profile_is(m, "nes")) {
        if (!player_in(player, 4))
            return;
        noted(nes_path(), "the key bindings", pvs_binds_nes_reset_player(nes_path(), player - 1));
    } else if (pvs_binds_profile_is(m, "genesis")) {
        if (!player_in(player, 2))
            return;
        // One call restores both the keys and the gamepad bindings of this player, which is why
        // the note speaks of bindings in general.
        noted(genesis_path(), "the bindings", pvs_binds_genesis_reset_player(genesis_path(), player - 1));
    } else if (pvs_binds_is_gb_platform(m)) {
        if (player != 1)
            return;
        noted(gb_path(), "the key bindings", pvs_binds_gb_reset(gb_path()));
    } else {
        return;
    }
    pvs_binds_refresh_player_labels(m, player);
}

// ---- Saved controllers of the disc console and the N64 ----

static void rename_controller(LauncherModel *m, int player, const char *name, bool psx)
{
    if (!ready(m) || !pvs_binds_profile_is(m, psx ? "psx" : "n64") || !name || !*name)
        return;
    const char *guid = guid_of(m, player);
    if (!guid)
        return;
    const char *store = psx ? pvs_binds_psx_store_path() : pvs_binds_n64_store_path();
    int written = psx ? pvs_binds_psx_pad_set_custom_name(store, guid, name)
                      : pvs_binds_n64_pad_set_custom_name(store, guid, name);
    // The model takes the new name only after a successful write, so the page keeps the old one
    // when the file did.
    noted(store, "the controller's name", written);
    if (written)
        text_copy(m->player_pad_name[player - 1], sizeof m->player_pad_name[player - 1], name);
}

void pvs_binds_psx_rename_controller(LauncherModel *m, int player, const char *name)
{
    rename_controller(m, player, name, true);
}

void pvs_binds_n64_rename_controller(LauncherModel *m, int player, const char *name)
{
    rename_controller(m, player, name, false);
}

// Removes the controller's saved entry and then takes the controller away from each player who was
// using it. When the entry cannot be removed, the assignments stay as they are.
static void forget_controller(LauncherModel *m, int player, bool psx)
{
    if (!ready(m) || !pvs_binds_profile_is(m, psx ? "psx" : "n64"))
        return;
    const char *g = guid_of(m, player);
    if (!g)
        return;
    // A copy is needed because g points into the model, and the loop below reassigns players while
    // still comparing against this GUID. Without it, the first reassignment could change the value
    // that later players are compared with.
    std::string guid = g;
    const char *store = psx ? pvs_binds_psx_store_path() : pvs_binds_n64_store_path();
    int written = psx ? pvs_binds_psx_pad_forget(store, guid.c_str()) : pvs_binds_n64_pad_forget(store, guid.c_str());
    noted(store, "the saved controller", written);
    if (!written) {
        pvs_binds_refresh_all_labels(m);
        return;
    }
    // Several players may hold the same GUID, so the loop does not stop at the first match. The
    // index q counts from 0 and is passed on in that form.
    for (int q = 0; q < LAUNCHER_MAX_PLAYERS; q++)
        if (m->prefs.source[q] == 2 && guid == m->prefs.pad_guid[q])
            pvs_player_assign(m, q, 1, 0, nullptr, nullptr);
    pvs_binds_refresh_all_labels(m);
}

void pvs_binds_psx_forget_controller(LauncherModel *m, int player) { forget_controller(m, player, true); }

void pvs_binds_n64_forget_controller(LauncherModel *m, int player) { forget_controller(m, player, false); }

// Stores the player's current controller name and dead zone under the controller's GUID. It needs
// both a GUID and source 2, so a GUID remembered for a player who has moved to another source is
// not saved.
static void save_controller_profile(LauncherModel *m, int player, bool psx)
{
    if (!ready(m) || !pvs_binds_profile_is(m, psx ? "psx" : "n64"))
        return;
    const char *guid = guid_of(m, player);
    if (!guid || m->prefs.source[player - 1] != 2)
        return;
    int pl = player - 1;
    char name[64];
    // An empty name or plain "Gamepad" is replaced by a default derived from the GUID, so that the
    // saved entry can be told from others.
    if (usable_name(m->player_pad_name[pl]))
        text_copy(name, sizeof name, m->player_pad_name[pl]);
    else
        pvs_binds_default_controller_name(guid, name, sizeof name);
    // The stored dead zone is a percentage: 130 is saved as 100 and -5 as 0.
    int deadzone = std::clamp(int(m->prefs.deadzone[pl]), 0, 100);
    if (psx) {
        const char *store = pvs_binds_psx_store_path();
        // Whether the entry already has a custom name is looked up first and handed on with the
        // name, so saving a profile does not by itself present an automatic name as one the user
        // chose.
        int named = pvs_binds_psx_pad_has_custom_name(store, guid);
        noted(store, "the controller profile", pvs_binds_psx_pad_set_profile(store, guid, name, named, deadzone));
    } else {
        const char *store = pvs_binds_n64_store_path();
        int named = pvs_binds_n64_pad_has_custom_name(store, guid);
        noted(store, "the controller profile", pvs_binds_n64_pad_set_profile(store, guid, name, named, deadzone));
    }
    text_copy(m->player_pad_name[pl], sizeof m->player_pad_name[pl], name);
    if (psx)
        pvs_binds_refresh_player_labels(m, player);
    else
        pvs_binds_refresh_all_labels(m);
}

void pvs_binds_psx_save_controller_profile(LauncherModel *m, int player) { save_controller_profile(m, player, true); }

void pvs_binds_n64_save_controller_profile(LauncherModel *m, int player) { save_controller_profile(m, player, false); }

void pvs_binds_psx_load_pad_profile(LauncherModel *m, int player)
{
    if (!ready(m) || !pvs_binds_profile_is(m, "psx"))
        return;
    // Here player counts from 0, unlike in the neighbouring operations, and an out-of-range value
    // is moved to the nearest player instead of being refused. The refresh at the end counts from
    // 1 and therefore gets pl + 1.
    int pl = std::clamp(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    const char *guid = m->prefs.pad_guid[pl];
    if (m->prefs.source[pl] != 2 || !guid[0])
        return;
    const char *store = pvs_binds_psx_store_path();
    char name[64];
    pvs_binds_psx_pad_custom_name(store, guid, name, sizeof name);
    // Without a usable stored name the model keeps the one it has. The dead zone, by contrast, is
    // replaced in either case.
    if (usable_name(name))
        text_copy(m->player_pad_name[pl], sizeof m->player_pad_name[pl], name);
    m->prefs.deadzone[pl] = pvs_binds_psx_pad_deadzone(store, guid);
    pvs_binds_refresh_player_labels(m, pl + 1);
}

void pvs_binds_psx_save_keybinds(LauncherModel *m, int player)
{
    if (!ready(m) || !pvs_binds_profile_is(m, "psx") || !player_in(player, LAUNCHER_MAX_PLAYERS))
        return;
    // The save covers the whole key file and takes no player; the argument only decides whose
    // cells are refreshed afterwards.
    noted(psx_keys_path(), "the key bindings", pvs_binds_psx_keys_save(psx_keys_path()));
    pvs_binds_refresh_player_labels(m, player);
}

int pvs_binds_psx_saved_controller_at(int n, char *guid, int guid_size, char *name, int name_size)
{
    return pvs_binds_psx_pad_entry_at(pvs_binds_psx_store_path(), n, guid, guid_size, name, name_size);
}

int pvs_binds_psx_saved_controller_count(void) { return pvs_binds_psx_pad_count(pvs_binds_psx_store_path()); }

int pvs_binds_psx_has_custom_name(const char *guid)
{
    // A missing or empty GUID is answered with 0 without asking the store.
    if (!guid || !*guid)
        return 0;
    return pvs_binds_psx_pad_has_custom_name(pvs_binds_psx_store_path(), guid);
}

} // extern "C"
