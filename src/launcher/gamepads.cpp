// The launcher's own gamepad slots: opened as pads attach, freed the frame
// they go away, with the gyro on while the host offers gyro aiming.
#include "launcher/launcher_input.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

namespace {

// Keeps a fixed table of open SDL gamepads and answers queries about them by SDL instance id.
// pvs_gamepad_open is meant to be called again and again: each call lists the attached pads, opens
// those without a slot, reads their gyro and frees the slots of pads that are gone. The idle and
// button queries look up that table, so they know a pad only after such a call. pvs_gamepad_close
// empties the table.
struct Slot {
    SDL_JoystickID id = 0;
    SDL_Gamepad *pad = nullptr;
    int gyro_enabled = 0;
};

Slot g_slots[PVS_GAMEPAD_SLOTS];

constexpr int kButtons = 26;
constexpr int kAxes = 6;
// SDL axes run from -32768 to 32767, so a stick may rest about a quarter of the way out: 7999 is
// still idle, 8000 is not.
constexpr int kIdleLimit = 7999;

void copy_text(char *dst, size_t size, const char *src)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}

void gyro_off(Slot &s)
{
    if (s.pad && s.gyro_enabled)
        SDL_SetGamepadSensorEnabled(s.pad, SDL_SENSOR_GYRO, false);
    s.gyro_enabled = 0;
}

void free_slot(Slot &s)
{
    // The sensor is switched off while the handle is still open; the reset at the end then marks
    // the slot free.
    gyro_off(s);
    if (s.pad)
        SDL_CloseGamepad(s.pad);
    s = Slot{};
}

void open_into_free_slot(SDL_JoystickID id)
{
    for (Slot &s : g_slots) {
        if (s.pad)
            continue;
        // A failed open leaves the slot free, and the next pvs_gamepad_open tries again. With all
        // slots taken the loop ends without opening anything, and the pad stays listed but has no
        // slot.
        SDL_Gamepad *pad = SDL_OpenGamepad(id);
        if (!pad)
            return;
        s.id = id;
        s.pad = pad;
        s.gyro_enabled = 0;
        const char *name = SDL_GetGamepadName(pad);
        char guid[64] = "";
        SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), guid, sizeof guid);
        char *mapping = SDL_GetGamepadMapping(pad);
        std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", (unsigned)id,
                     name && name[0] ? name : "Gamepad", guid[0] ? guid : "unknown", mapping ? mapping : "");
        // SDL hands the mapping string over to the caller; freeing null is harmless.
        SDL_free(mapping);
        return;
    }
}

void update_gyro(Slot &s, PvsGamepadEntry &e, bool want_gyro)
{
    if (!want_gyro) {
        gyro_off(s);
        e.gyro_active = 0;
        return;
    }
    // Tried on each call until it succeeds. Without a gyro or a reading, gyro_active keeps the
    // zero from the caller's memset.
    if (!s.gyro_enabled && SDL_GamepadHasSensor(s.pad, SDL_SENSOR_GYRO) &&
        SDL_SetGamepadSensorEnabled(s.pad, SDL_SENSOR_GYRO, true))
        s.gyro_enabled = 1;
    float data[3] = {0, 0, 0};
    if (s.gyro_enabled && SDL_GetGamepadSensorData(s.pad, SDL_SENSOR_GYRO, data, 3)) {
        e.gyro_active = 1;
        // SDL gives the rotation rates around x, y and z in that order; this is the one around z.
        e.gyro_reading = data[2];
    }
}

} // namespace

extern "C" int pvs_gamepad_slot(uint32_t instance_id)
{
    for (int i = 0; i < PVS_GAMEPAD_SLOTS; i++)
        if (g_slots[i].pad && g_slots[i].id == instance_id)
            return i;
    return -1;
}

extern "C" int pvs_gamepad_open(PvsGamepadEntry *list, int capacity, bool want_gyro)
{
    if (capacity < 0)
        capacity = 0;
    if (list && capacity > 0)
        std::memset(list, 0, sizeof *list * size_t(capacity));
    int count = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&count);
    int listed = 0;
    for (int i = 0; ids && i < count && list && listed < capacity; i++) {
        SDL_JoystickID id = ids[i];
        PvsGamepadEntry &e = list[listed++];
        e.instance_id = id;
        const char *name = SDL_GetGamepadNameForID(id);
        copy_text(e.name, sizeof e.name, name && name[0] ? name : "Gamepad");
        SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), e.guid, sizeof e.guid);
        if (pvs_gamepad_slot(id) < 0)
            open_into_free_slot(id);
        int slot = pvs_gamepad_slot(id);
        if (slot >= 0)
            update_gyro(g_slots[slot], e, want_gyro);
    }
    // A pad that went away frees its slot now.
    for (Slot &s : g_slots) {
        if (!s.pad)
            continue;
        bool attached = false;
        // Freeing comes after opening, so a new pad that found the table full gets the slot of a
        // departed one on the next call.
        for (int i = 0; ids && i < count; i++)
            attached = attached || ids[i] == s.id;
        if (!attached)
            free_slot(s);
    }
    SDL_free(ids);
    return listed;
}

extern "C" bool pvs_gamepad_is_idle(uint32_t instance_id)
{
    int slot = pvs_gamepad_slot(instance_id);
    // A pad without a slot cannot be read and counts as idle.
    if (slot < 0)
        return true;
    SDL_Gamepad *pad = g_slots[slot].pad;
    for (int b = 0; b < kButtons; b++)
        if (SDL_GetGamepadButton(pad, SDL_GamepadButton(b)))
            return false;
    for (int a = 0; a < kAxes; a++) {
        int v = SDL_GetGamepadAxis(pad, SDL_GamepadAxis(a));
        if (v < -kIdleLimit || v > kIdleLimit)
            return false;
    }
    return true;
}

extern "C" uint32_t pvs_gamepad_buttons(uint32_t instance_id)
{
    int slot = pvs_gamepad_slot(instance_id);
    if (slot < 0)
        return 0;
    uint32_t mask = 0;
    // Bit b stands for SDL button b: buttons 0 and 3 held give 1 + 8 = 9. The 26 buttons fit in
    // the 32 bits.
    for (int b = 0; b < kButtons; b++)
        if (SDL_GetGamepadButton(g_slots[slot].pad, SDL_GamepadButton(b)))
            mask |= 1u << b;
    return mask;
}

extern "C" void pvs_gamepad_close(void)
{
    for (Slot &s : g_slots)
        if (s.pad)
            free_slot(s);
}
