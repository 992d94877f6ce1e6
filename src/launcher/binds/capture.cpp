// Binding capture: the operations that start a capture and the event
// handler that turns the next key, mouse button or gamepad input into the
// binding of the clicked cell.
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/console_binds.h"

#include "launcher/model_accessors.h"
#include "launcher/pending_entry_points.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

// Axis travel, out of about 32767, at which a stick or trigger counts as pressed: 19999 is passed
// over, 20000 and -20000 are taken. Smaller motion, such as a stick's drift, leaves the capture
// waiting.
constexpr int kAxisTake = 20000;
// Counts the captures cancelled with Escape: the Escape a capture takes is
// not passed on, so sequences that start captures watch this instead.
int g_escape_serial = 0;

int profile_buttons(const LauncherModel *m) { return m->profile ? m->profile->button_count : 12; }

int key_columns(const LauncherModel *m) { return m->profile ? m->profile->key_columns : 1; }

// Decides where a captured input goes: true sends it through pvs_capture_set_key and
// pvs_capture_set_pad, false to the profile's own binding calls. The "psx" profile uses its own
// calls for actions even with host bindings on; its shortcuts still take the host route.
bool host_route(const LauncherModel *m)
{
    return m->host_input_bindings && (!pvs_binds_profile_is(m, "psx") || m->capture_is_shortcut);
}

// Clamped because the result indexes the per-player arrays. It counts from 0, while the binding
// calls count players from 1, hence the + 1 at the callers.
int page_player(const LauncherModel *m)
{
    int p = m->controller_page_player;
    return p < 0 ? 0 : p >= LAUNCHER_MAX_PLAYERS ? LAUNCHER_MAX_PLAYERS - 1 : p;
}

// Runs after the binding is stored, never before: storing still reads capture_target, which
// stepping or clearing may change.
void next(LauncherModel *m)
{
    if (m->map_all_active)
        pvs_capture_map_all_step(m);
    else
        pvs_capture_clear(m);
}

void store_key_slot(LauncherModel *m, int player, int action, int slot, int key)
{
    pvs_binds_set_key_slot(m, player, action, slot, key);
}

// Takes one input in two codings and uses the one its route needs. Button 3 is kind 1, index 3 for
// the profile and 4 for the host; axis 2 pushed negative is kind 2, index 2, direction -1, or 104
// for the host.
void store_pad(LauncherModel *m, int kind, int index, int direction, int host_value)
{
    if (host_route(m))
        pvs_capture_set_pad(m, host_value);
    else
        pvs_binds_set_pad_binding(m, page_player(m) + 1, m->capture_target, kind, index, direction);
}

void clear_binding(LauncherModel *m)
{
    int player = page_player(m) + 1;
    // A shortcut goes to the host calls even when host_route says no, because capture_target is
    // then a shortcut's index and not an action of the profile.
    if (host_route(m) || m->capture_is_shortcut) {
        if (m->capture_from_pad)
            pvs_capture_set_pad(m, 0);
        else
            pvs_capture_set_key(m, 0);
    } else if (m->capture_from_pad) {
        pvs_binds_set_pad_binding(m, player, m->capture_target, 0, 0, 0);
    } else if (key_columns(m) == 2) {
        // An empty N64 binding is kind 0 with value -1; the other two-column profiles store key 0.
        if (pvs_binds_profile_is(m, "n64")) {
            pvs_binds_n64_set_binding(m, player, m->capture_target, m->capture_slot, 0, -1);
        } else {
            store_key_slot(m, player, m->capture_target, m->capture_slot, 0);
        }
    } else {
        pvs_binds_set_key(m, player, m->capture_target, 0);
    }
    // In a map-all run a cleared action counts as answered, so the run moves on to the next one.
    next(m);
}

void backspace(LauncherModel *m)
{
    if (m->camera_capture_active) {
        pvs_binds_nes_set_camera_key(m, m->camera_capture_target, 0);
        pvs_camera_capture_end(m);
    } else if (m->hotkey_capture_active) {
        pvs_binds_set_hotkey(m, m->hotkey_capture_target, 0, 0);
        pvs_hotkey_capture_end(m);
    } else if (m->capture_active) {
        clear_binding(m);
    }
}

// A key without a name (key code 0: a key the keyboard layout maps to
// nothing, such as the spare key a tool that types text remaps for a moment)
// binds nothing: the capture goes on and waits for a key it can name.
void hotkey_event(LauncherModel *m, const SDL_Event &e)
{
    if (e.type != SDL_EVENT_KEY_DOWN || e.key.key == SDLK_UNKNOWN)
        return;
    // Scancodes 224..231 are the left and right Ctrl, Shift, Alt and GUI keys. Pressed alone they
    // do not end the capture; they arrive in key.mod with the next key, so Ctrl and then F5 stores
    // F5 with the Ctrl modifier.
    if (e.key.scancode >= 224 && e.key.scancode <= 231)
        return;
    pvs_binds_set_hotkey(m, m->hotkey_capture_target, int(e.key.key), int(e.key.mod));
    pvs_hotkey_capture_end(m);
}

bool is_pad_button(const SDL_Event &e, bool down)
{
    return e.type == (down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP);
}

void shortcut_pad_event(LauncherModel *m, const SDL_Event &e)
{
    if (is_pad_button(e, true)) {
        int b = e.gbutton.button;
        // The pressed button is added to the held ones by hand, so the mask has it even if the
        // polled state does not yet.
        uint32_t mask = (pvs_gamepad_buttons(e.gbutton.which) | (1u << b)) & ((1u << 26) - 1);
        // Clearing the lowest set bit leaves something only when two or more buttons are down.
        // Back (4) held with South (0) gives mask 17, stored as 1017.
        if ((mask & (mask - 1)) != 0) {
            pvs_capture_set_pad(m, 1000 + int(mask));
            pvs_capture_clear(m);
            return;
        }
        // Back alone is not taken, so that it can be held as the first half of a chord.
        if (b == SDL_GAMEPAD_BUTTON_BACK)
            return;
        bool chord_slot = m->capture_target == m->shortcut_chord_index;
        // The chord shortcut keeps even a single button in mask form: button 3 becomes 1008 there
        // and 4 in the other shortcuts.
        pvs_capture_set_pad(m, chord_slot ? (1 << b) + 1000 : b + 1);
        pvs_capture_clear(m);
    } else if (e.type == SDL_EVENT_GAMEPAD_AXIS_MOTION && std::abs(int(e.gaxis.value)) >= kAxisTake) {
        pvs_capture_set_pad(m, 100 + 2 * e.gaxis.axis + (e.gaxis.value > 0 ? 1 : 0));
        pvs_capture_clear(m);
    }
}

// The device a gamepad capture listens to: 0 when none is known.
uint32_t expected_device(const LauncherModel *m)
{
    // A connected pad already assigned to the player wins. Otherwise the saved GUID is looked up
    // among the connected pads, and the first match is used, as pads of one model can share a
    // GUID.
    int pl = page_player(m);
    if (m->player_pad_index[pl])
        return uint32_t(m->player_pad_index[pl]);
    const char *guid = m->prefs.pad_guid[pl];
    if (m->prefs.source[pl] != 2 || !guid[0])
        return 0;
    int count = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&count);
    uint32_t found = 0;
    for (int i = 0; ids && i < count && !found; i++) {
        char text[40];
        SDL_GUIDToString(SDL_GetGamepadGUIDForID(ids[i]), text, sizeof text);
        if (std::strcmp(text, guid) == 0)
            found = ids[i];
    }
    // SDL hands over ownership of the list, so it is freed here whether or not a pad matched.
    SDL_free(ids);
    return found;
}

void pad_event(LauncherModel *m, const SDL_Event &e)
{
    bool button = is_pad_button(e, true) || is_pad_button(e, false);
    bool axis = e.type == SDL_EVENT_GAMEPAD_AXIS_MOTION;
    if (!button && !axis)
        return;
    uint32_t which = button ? e.gbutton.which : e.gaxis.which;
    uint32_t want = expected_device(m);
    // With a known device only its events count. Without one, "psx" and "n64" take no gamepad
    // input, while the other profiles accept any pad.
    if (want ? which != want : (pvs_binds_profile_is(m, "psx") || pvs_binds_profile_is(m, "n64")))
        return;
    // Waits until the pad is at rest, so an input still held cannot fill this action. The event
    // that finds the pad idle is used up as well; binding needs a fresh press after it.
    if (m->capture_wait_release) {
        if (pvs_gamepad_is_idle(which))
            m->capture_wait_release = 0;
        return;
    }
    bool psx = pvs_binds_profile_is(m, "psx");
    int action = m->capture_target;
    if (is_pad_button(e, true)) {
        int b = e.gbutton.button;
        bool dpad = b >= SDL_GAMEPAD_BUTTON_DPAD_UP && b <= SDL_GAMEPAD_BUTTON_DPAD_RIGHT;
        // Actions 0..3 take just the D-pad button in the same position (action 2 takes D-pad
        // left), and the later actions refuse the D-pad.
        if (psx && (action <= 3 ? b != SDL_GAMEPAD_BUTTON_DPAD_UP + action : dpad))
            return;
        store_pad(m, 1, b, 0, b + 1);
        next(m);
    } else if (axis && std::abs(int(e.gaxis.value)) >= kAxisTake) {
        int a = e.gaxis.axis;
        // Axes 0..3 are the two sticks, which only actions 16..23 accept. The triggers, axes 4 and
        // 5, pass this test for every action.
        if (psx && a <= 3 && (action < 16 || action > 23))
            return;
        store_pad(m, 2, a, e.gaxis.value < 0 ? -1 : 1, 100 + 2 * a + (e.gaxis.value > 0 ? 1 : 0));
        next(m);
    }
}

// Stores a key or mouse button in the clicked slot. During a map-all run auto-repeat is ignored,
// or one held key would fill the following actions too.
void key_event(LauncherModel *m, const SDL_Event &e)
{
    int player = page_player(m) + 1;
    if (e.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
        if (key_columns(m) != 2 || !m->capture_is_button || e.button.button < 1 || e.button.button > 5)
            return;
        // Mouse buttons sit above SDL's scancodes, so one number can hold either: left is 513, the
        // fifth button 517.
        store_key_slot(m, player, m->capture_target, m->capture_slot, 512 + e.button.button);
        next(m);
        return;
    }
    // A key of no known place (scancode 0) is no binding: the capture goes on.
    if (e.type != SDL_EVENT_KEY_DOWN || (m->map_all_active && e.key.repeat) || e.key.scancode == SDL_SCANCODE_UNKNOWN)
        return;
    int sc = int(e.key.scancode);
    if (host_route(m)) {
        pvs_capture_set_key(m, sc);
    } else if (key_columns(m) == 2) {
        if (pvs_binds_profile_is(m, "n64")) {
            pvs_binds_n64_set_binding(m, player, m->capture_target, m->capture_slot, 1, sc);
        } else {
            store_key_slot(m, player, m->capture_target, m->capture_slot, sc);
        }
    } else {
        pvs_binds_set_key(m, player, m->capture_target, sc);
    }
    next(m);
}

// The limit is the smaller of the profile's button count and LAUNCHER_MAX_BUTTONS, which keeps the
// action inside the label arrays.
bool action_in_range(const LauncherModel *m, int action)
{
    int limit = profile_buttons(m);
    if (limit > LAUNCHER_MAX_BUTTONS)
        limit = LAUNCHER_MAX_BUTTONS;
    return action >= 0 && action < limit;
}

} // namespace

extern "C" {

// Returns the number of actions whether or not a capture began; an action out of range leaves a
// running capture as it is. Any slot_selector but 1 means the first slot.
int pvs_capture_begin_key_alt(LauncherModel *m, int action, int slot_selector)
{
    if (!m)
        return 0;
    if (action_in_range(m, action)) {
        m->capture_is_shortcut = 0;
        m->hotkey_capture_active = 0;
        m->capture_is_button = 1;
        m->camera_capture_active = 0;
        m->capture_active = 1;
        m->capture_target = action;
        m->capture_slot = slot_selector == 1 ? 1 : 0;
        m->capture_from_pad = 0;
    }
    return profile_buttons(m);
}

int pvs_capture_begin_key(LauncherModel *m, int action) { return pvs_capture_begin_key_alt(m, action, 0); }

int pvs_capture_begin_pad_button(LauncherModel *m, int action)
{
    int count = pvs_capture_begin_key(m, action);
    // Set after the key capture has begun, because beginning one resets this flag to 0.
    if (m && m->capture_active)
        m->capture_from_pad = 1;
    return count;
}

void pvs_capture_begin_shortcut(LauncherModel *m, int shortcut, int from_pad)
{
    if (!m || shortcut < 0 || shortcut >= m->shortcut_count)
        return;
    m->capture_is_shortcut = 1;
    m->hotkey_capture_active = 0;
    m->capture_active = 1;
    m->capture_from_pad = from_pad ? 1 : 0;
    m->capture_target = shortcut;
    m->capture_slot = 0;
}

void pvs_capture_begin_camera_key(LauncherModel *m, int camera_key)
{
    if (!m || camera_key < 0 || camera_key > 11)
        return;
    // The other kinds are switched off, as the flags alone tell the event handler which capture
    // gets the input.
    m->capture_active = 0;
    m->capture_from_pad = 0;
    m->hotkey_capture_active = 0;
    m->camera_capture_active = 1;
    m->camera_capture_target = camera_key;
}

void pvs_capture_begin_hotkey(LauncherModel *m, int hotkey)
{
    if (!m || hotkey < 0 || hotkey > 17)
        return;
    m->capture_active = 0;
    m->camera_capture_active = 0;
    m->hotkey_capture_active = 1;
    m->hotkey_capture_target = hotkey;
}

void pvs_capture_map_all(LauncherModel *m)
{
    if (!m || !pvs_binds_profile_is(m, "psx"))
        return;
    m->map_all_active = 1;
    m->capture_wait_release = 0;
    m->map_all_position = 0;
    // The entry point itself can be null; the run then maps keys. The choice is made once here,
    // for the first action.
    bool pad = pvs_gamepad_present ? pvs_gamepad_present(m) != 0 : false;
    if (pad)
        pvs_capture_begin_pad_button(m, 0);
    else if (profile_buttons(m) >= 1)
        pvs_capture_begin_key(m, 0);
}

// Compare the number from before a capture with the one after it: a difference means Escape was
// pressed while a capture was running.
int pvs_capture_escape_serial(void)
{
    return g_escape_serial;
}

// Returns true for every event that arrives during a capture, even one that binds nothing, so the
// caller can keep it from the page. Escape and a fresh Backspace are tested first, ahead of the
// handlers that would bind them.
bool pvs_binds_capture_event(LauncherModel *m, const SDL_Event *event)
{
    if (!m || !event)
        return false;
    if (!m->capture_active && !m->hotkey_capture_active && !m->camera_capture_active)
        return false;
    const SDL_Event &e = *event;
    if (e.type == SDL_EVENT_KEY_DOWN && e.key.key == SDLK_ESCAPE) {
        g_escape_serial++;
        pvs_capture_clear(m);
        pvs_hotkey_capture_end(m);
        pvs_camera_capture_end(m);
    } else if (e.type == SDL_EVENT_KEY_DOWN && e.key.key == SDLK_BACKSPACE && !e.key.repeat) {
        backspace(m);
    } else if (m->camera_capture_active) {
        if (e.type == SDL_EVENT_KEY_DOWN && e.key.scancode != SDL_SCANCODE_UNKNOWN) {
            pvs_binds_nes_set_camera_key(m, m->camera_capture_target, int(e.key.scancode));
            pvs_camera_capture_end(m);
        }
    } else if (!m->capture_active) {
        // Some capture is active and the other two kinds are ruled out, so this one is for a
        // hotkey.
        hotkey_event(m, e);
    } else if (m->capture_from_pad) {
        if (m->host_input_bindings && m->capture_is_shortcut)
            shortcut_pad_event(m, e);
        else
            pad_event(m, e);
    } else {
        key_event(m, e);
    }
    return true;
}

} // extern "C"
