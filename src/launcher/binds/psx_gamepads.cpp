// The disc console players' gamepads: matched to connected devices every
// frame, named from the pad profile store, and stored when the launcher
// closes into the game or a rebuild.
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/console_binds.h"
#include "launcher/binds/pad_binds.h"

#include "host/config/config_text.h"
#include "launcher/model_accessors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Rejects null, the empty string and the exact text "Gamepad", so callers move on to a better
// name; the comparison is case-sensitive.
bool usable_name(const char *name) { return name && *name && std::strcmp(name, "Gamepad") != 0; }

std::string default_name(const char *guid)
{
    char name[64];
    pvs_binds_default_controller_name(guid, name, sizeof name);
    return name;
}

std::string stored_name(const char *guid)
{
    char name[64];
    pvs_binds_psx_pad_custom_name(pvs_binds_psx_store_path(), guid, name, sizeof name);
    return name;
}

void set_name(LauncherModel *m, int pl, const std::string &name)
{
    text_copy(m->player_pad_name[pl], sizeof m->player_pad_name[pl], name.c_str());
}

// An empty GUID matches nothing, so a device that reports none is never tied to a player by it.
// Identical controllers can share an SDL GUID; the first in the list then wins.
const PvsGamepadEntry *device_with(const PvsGamepadEntry *pads, int count, const char *guid)
{
    for (int i = 0; i < count; i++)
        if (guid[0] && std::strcmp(pads[i].guid, guid) == 0)
            return &pads[i];
    return nullptr;
}

// A player without a GUID gets a connected device no other gamepad player
// uses (the first device when all are taken), else a saved controller.
void assign_free(LauncherModel *m, int pl, const PvsGamepadEntry *pads, int count)
{
    if (count > 0) {
        // The first device stays the pick unless the loop finds one with a GUID that no other
        // player holds.
        const PvsGamepadEntry *pick = &pads[0];
        for (int i = 0; i < count; i++)
            if (pads[i].guid[0] && !pvs_binds_guid_used_by_other_player(m, pl, pads[i].guid)) {
                pick = &pads[i];
                break;
            }
        pvs_player_assign(m, pl, 2, int(pick->instance_id), pick->name, pick->guid);
        return;
    }
    const char *store = pvs_binds_psx_store_path();
    int saved = pvs_binds_psx_pad_count(store);
    // With nothing connected, the first stored entry not held by another player is taken, with
    // instance 0. If there is none, the GUID stays empty and sync_player tries again on its next
    // call.
    for (int n = 0; n < saved; n++) {
        char guid[40];
        if (!pvs_binds_psx_pad_entry_at(store, n, guid, sizeof guid, nullptr, 0) ||
            pvs_binds_guid_used_by_other_player(m, pl, guid))
            continue;
        std::string name = stored_name(guid);
        pvs_player_assign(m, pl, 2, 0, (usable_name(name.c_str()) ? name : default_name(guid)).c_str(), guid);
        return;
    }
}

// Runs for one player per sync: it fills in a missing GUID, then takes index and name from the
// connected device, or falls back to the stored name when the controller is absent.
void sync_player(LauncherModel *m, int pl, const PvsGamepadEntry *pads, int count)
{
    if (m->prefs.source[pl] != 2)
        return;
    if (!m->prefs.pad_guid[pl][0])
        assign_free(m, pl, pads, count);
    // Read only after assign_free, which may have given the player a controller; still empty means
    // there is nothing to match.
    const char *guid = m->prefs.pad_guid[pl];
    if (!guid[0])
        return;
    const char *store = pvs_binds_psx_store_path();
    if (const PvsGamepadEntry *dev = device_with(pads, count, guid)) {
        m->player_pad_index[pl] = int(dev->instance_id);
        // A name the user chose wins over the device's own; if it reads back empty, the name
        // already shown stays.
        if (pvs_binds_psx_pad_has_custom_name(store, guid)) {
            std::string name = stored_name(guid);
            if (!name.empty())
                set_name(m, pl, name);
        } else if (usable_name(dev->name)) {
            // Compared before set_name overwrites the old name; otherwise the test would always be
            // false and the store would never learn a new name. An unchanged name causes no write.
            bool changed = std::strcmp(dev->name, m->player_pad_name[pl]) != 0;
            set_name(m, pl, dev->name);
            if (changed)
                pvs_binds_psx_pad_set_auto_name(store, guid, dev->name, -1);
        }
        return;
    }
    // The controller is not connected: the name comes from the store, else the one already shown,
    // else the default. With "Gamepad" in both places, the default is used.
    m->player_pad_index[pl] = 0;
    std::string name = stored_name(guid);
    if (usable_name(name.c_str()))
        set_name(m, pl, name);
    else if (!usable_name(m->player_pad_name[pl]))
        set_name(m, pl, default_name(guid));
}

// The device a player takes at exit: the first whose GUID no earlier
// gamepad player uses (player 1 always the first), else the first.
void assign_at_exit(LauncherModel *m, int pl, const PvsGamepadEntry *pads, int count)
{
    if (count <= 0)
        return;
    const PvsGamepadEntry *pick = &pads[0];
    // With devices A and B and player index 0 on A, index 1 skips A and takes B. For index 0 the
    // loop does not run.
    for (int i = 0; pl > 0 && i < count; i++) {
        bool used = false;
        for (int q = 0; q < pl; q++)
            used |= m->prefs.source[q] == 2 && std::strcmp(m->prefs.pad_guid[q], pads[i].guid) == 0;
        if (!used) {
            pick = &pads[i];
            break;
        }
    }
    pvs_player_assign(m, pl, 2, int(pick->instance_id), pick->name, pick->guid);
}

} // namespace

extern "C" {

void pvs_binds_psx_sync_gamepads(LauncherModel *m, const PvsGamepadEntry *pads, int count)
{
    if (!m || !pvs_binds_profile_is(m, "psx"))
        return;
    // A zero count keeps the loops below from touching the null list.
    if (!pads)
        count = 0;
    int limit = std::min(pvs_player_limit(m), LAUNCHER_MAX_PLAYERS);
    for (int pl = 0; pl < limit; pl++)
        sync_player(m, pl, pads, count);
}

void pvs_binds_psx_commit_gamepads(LauncherModel *m, const PvsGamepadEntry *pads, int count)
{
    if (!m || !pvs_binds_profile_is(m, "psx"))
        return;
    if (!pads)
        count = 0;
    const char *store = pvs_binds_psx_store_path();
    // Goes through every player slot, not just those within the current player limit. Ascending
    // order matters, as assign_at_exit looks at the GUIDs of lower slots.
    for (int pl = 0; pl < LAUNCHER_MAX_PLAYERS; pl++) {
        if (m->prefs.source[pl] != 2)
            continue;
        if (!m->prefs.pad_guid[pl][0])
            assign_at_exit(m, pl, pads, count);
        const char *guid = m->prefs.pad_guid[pl];
        if (!guid[0])
            continue;
        // Handed back to the store with the name, so a user-chosen name keeps its mark and an
        // automatic one does not gain it.
        int user_named = pvs_binds_psx_pad_has_custom_name(store, guid);
        std::string name;
        if (user_named) {
            name = stored_name(guid);
            if (name.empty())
                name = default_name(guid);
        } else {
            // Used only when the device is absent or nameless; a connected device's name replaces
            // it below and updates the model too.
            name = usable_name(m->player_pad_name[pl]) ? m->player_pad_name[pl] : default_name(guid);
            const PvsGamepadEntry *dev = device_with(pads, count, guid);
            if (dev && dev->name[0]) {
                name = dev->name;
                set_name(m, pl, name);
                m->player_pad_index[pl] = int(dev->instance_id);
            }
        }
        // The deadzone is kept within the entry's percent range: 130 is stored as 100, -5 as 0.
        pvs_binds_psx_pad_set_profile(store, guid, name.c_str(), user_named,
                                      std::clamp(int(m->prefs.deadzone[pl]), 0, 100));
    }
}

} // extern "C"
