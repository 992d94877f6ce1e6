// Hotkey commands, key events, gamepads and joysticks, sticks, triggers and
// gestures.
#include "host/input/input.h"
#include "chips/apu/dsp/dsp.h"
#include "core/lock/emulation_lock.h"
#include "core/runtime/game_info.h"
#include "host/app/desktop_services.h"
#include "host/audio/audio_output.h"
#include "host/crash/host_log.h"
#include "host/osd/osd.h"
#include "host/loop/desktop_loop.h"
#include "host/pacer/frame_blend.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "host/video/video_output.h"
#include "platform/posix/file_replace.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// Turns SDL device events and key presses into controller bits for the game and into host commands
// such as save, reset or volume. Events enter through input_handle_event and input_key_down and
// are looked up in the configuration; a control command sets a held bit in a per-player word, and
// other commands go to input_hotkey_command. Stick directions stay in the pad slot.
// input_player_word and its relatives merge the held bits, sticks and keyboard when the game's
// input is read. Functions that search the pad slots call init_pads first, because a zeroed slot
// does not count as free.
PlayerPad g_player_pads[INPUT_PLAYERS];
PadGesture g_input_gestures[2];

// The outside actions that commands trigger. Code here tests an entry before calling it, so a null
// entry turns that action off.
InputCommandOps g_input_ops = {
    .slot_action = savestate_slot_action,
    .after_state_load = desktop_after_state_load,
    .console_reset = snes_console_reset,
    .window_scale_step = video_window_scale_step,
    .screenshot_request = video_screenshot_request,
    .update_output_size = video_update_output_size,
    .sync_window_mode = video_sync_window_mode,
    .frame_blend_enable = video_frame_blend_enable,
    .pause_dim = video_pause_dim,
    .toggle_pause = desktop_loop_toggle_pause,
    .set_turbo = desktop_loop_set_turbo,
    .request_overlay = desktop_loop_request_overlay,
    .overlay_active = desktop_overlay_active,
    .has_ingame_launcher = desktop_title_has_ingame_launcher,
    .runahead_configure = runahead_configure,
    .set_volume = audio_set_volume,
    .show_volume = osd_show_volume,
    .toggle_fps = osd_toggle_fps,
    .show_toast = osd_show_toast,
    .rewind_scrub = rewind_scrub,
    .rewind_step_back = rewind_step_back,
    .rewind_close = rewind_close,
};

namespace {

// Controller bit of each control in control order (Up, Down, Left, Right,
// Select, Start, A, B, X, Y, L, R).
const uint16_t kControlBits[12] = {kPadBit_Up, kPadBit_Down, kPadBit_Left, kPadBit_Right, kPadBit_Select, kPadBit_Start,
                                   kPadBit_A,  kPadBit_B,    kPadBit_X,    kPadBit_Y,     kPadBit_L,      kPadBit_R};

// Bits held through input_hotkey_command, indexed by player. They are kept apart from the pad bits
// so that releasing a pad button cannot clear a bit held by a key.
uint16_t g_keymap_word[INPUT_PLAYERS];
// Bits held by pad buttons, changed by pad_button and cleared by a rescan.
uint16_t g_gamepad_word[INPUT_PLAYERS];
// Zero when unset. While this device is connected, input_open_gamepad refuses other gamepads.
SDL_JoystickID g_selftest_pad;

// A trigger presses at 16000 but releases only below 12000, so a value wavering around one
// threshold does not produce a burst of presses.
constexpr int kTriggerPress = 16000;
constexpr int kTriggerRelease = 12000;
constexpr int kRunAheadMax = 4;

// Player and bit of a control command; false for other commands.
bool control_of(int cmd, int *player, uint16_t *bit)
{
    // The commands form two ranges: 24 for the first two players, and the rest from the third
    // player on. kCmd_Controls + 13 gives index 13, so player 1 (counted from 0) and control 1,
    // Down.
    int index;
    if (cmd >= kCmd_Controls && cmd < kCmd_Controls + 24)
        index = cmd - kCmd_Controls;
    else if (cmd >= kCmd_ControlsP3 && cmd < kCmd_ControlsEnd)
        index = cmd - kCmd_ControlsP3 + 24;
    else
        return false;
    *player = index / 12;
    *bit = kControlBits[index % 12];
    return true;
}

// Sets or clears the controller bit of a control command; false for other
// commands.
bool set_control_bit(uint16_t *words, int cmd, bool on)
{
    int player;
    uint16_t bit;
    if (!control_of(cmd, &player, &bit))
        return false;
    if (on)
        words[player] |= bit;
    else
        words[player] &= (uint16_t)~bit;
    return true;
}

// Marks a slot as free. It does not close the SDL handles, so a caller that owns open ones closes
// them first.
void clear_pad(PlayerPad *p, int player)
{
    memset(p, 0, sizeof *p);
    p->joystick_id = -1;
    p->player = (uint8_t)player;
}

bool pads_initialised;
// Static storage starts with joystick_id 0, which reads as taken; this sets the ids to -1 before
// the slots are searched.
void init_pads()
{
    if (pads_initialised)
        return;
    for (int i = 0; i < INPUT_PLAYERS; i++)
        clear_pad(&g_player_pads[i], i);
    pads_initialised = true;
}

// Applies one change of a button to the slot, then routes its command to the game bits or to the
// hotkeys.
void pad_button(PlayerPad *pad, int code, bool down)
{
    if (code < 0 || code >= kPad_Count)
        return;
    uint32_t bit = 1u << code;
    // Drops repeats. A trigger held down reports many values above the press threshold, and a
    // toggle command must not run for each of them.
    if (((pad->pressed & bit) != 0) == down)
        return;
    int cmd;
    if (down) {
        pad->pressed |= bit;
        // The new button is already in pressed, so the lookup sees the full set of held buttons.
        // Codes are offset by player, which gives each player separate bindings.
        cmd = config_lookup_joypad(code + pad->player * kPad_Count, pad->pressed);
        pad->command[code] = (uint16_t)cmd;
    } else {
        pad->pressed &= ~bit;
        // Release uses the command remembered from the press. A fresh lookup could differ if other
        // buttons changed meanwhile, and would leave the first command's bit stuck.
        cmd = pad->command[code];
    }
    if (set_control_bit(g_gamepad_word, cmd, down))
        return;
    // Game bits were handled above even under an overlay; other pad commands are held back while
    // one is active.
    if (cmd != 0 && !(g_input_ops.overlay_active && g_input_ops.overlay_active()))
        input_hotkey_command(cmd, down);
}

// Sends a release for each held button, so a pad that vanishes leaves no game bit set. It must run
// before clear_pad, which forgets the remembered commands.
void release_all(PlayerPad *pad)
{
    for (int code = 0; code < kPad_Count; code++)
        if (pad->pressed & (1u << code))
            pad_button(pad, code, false);
}

// Eight 45-degree sectors, from the sector index below.
const uint8_t kSectorBits[8] = {
    kPadBit_Up,                  kPadBit_Up | kPadBit_Right,  kPadBit_Right, kPadBit_Down | kPadBit_Right,
    kPadBit_Down,                kPadBit_Down | kPadBit_Left, kPadBit_Left,  kPadBit_Up | kPadBit_Left,
};

// The d-pad bits of a stick position; none inside the deadzone (0..32767).
uint8_t stick_direction(int x, int y, int deadzone)
{
    // Doubles, because with both axes at -32768 the sum of squares is 2147483648, one more than a
    // 32-bit int holds.
    double dz = deadzone;
    double fx = x, fy = y;
    if (fx * fx + fy * fy < dz * dz)
        return 0;
    double ax = std::fabs(fx), ay = std::fabs(fy);
    double g = std::fabs(0.596227 * fx * fy);
    // Approximates the angle without trigonometry: 0 on the horizontal axis, 0.5 on the diagonal,
    // 1 on the vertical axis. The next two steps mirror it for left and up.
    double q = (ay * ay + g) / (ax * ax + ay * ay + 2 * g + 0.000001);  // 0..1 per quarter turn
    if (fx < 0)
        q = 2.0 - q;
    if (fy < 0)
        q = -q;
    // A full turn is 256 units, with right at 0, down at 64 and up at -64.
    int angle = (int)std::floor(q * 64.0);
    // Adds 64 to make up the zero point and 16 to centre the 32-unit sectors. Right gives 80 / 32
    // = 2; up-left gives -96 + 80 = -16, wrapped to 240, so sector 7. The inner + 256 keeps the
    // index from going negative.
    int sector = (((angle + 80) % 256 + 256) % 256) / 32;
    return kSectorBits[sector];
}

void pad_axis(PlayerPad *pad, int axis, int value)
{
    // Events bring one axis at a time, so both positions are stored and the direction is worked
    // out again from the pair.
    if (axis == 0 || axis == 1) {
        if (axis == 0)
            pad->stick_x = (int16_t)value;
        else
            pad->stick_y = (int16_t)value;
        pad->stick_dpad = stick_direction(pad->stick_x, pad->stick_y, config_player_deadzone(pad->player));
    } else if (axis == 4 || axis == 5) {
        // Triggers become buttons. A value from 12000 to 15999 changes nothing, so 14000 keeps a
        // pressed trigger pressed and a released one released.
        int code = axis == 4 ? kPad_L2 : kPad_R2;
        if (value >= kTriggerPress)
            pad_button(pad, code, true);
        else if (value < kTriggerRelease)
            pad_button(pad, code, false);
    }
}

bool joystick_connected(SDL_JoystickID id)
{
    int count = 0;
    SDL_JoystickID *ids = SDL_GetJoysticks(&count);
    bool found = false;
    // The list is null when SDL fails; the device then counts as not connected, and SDL_free
    // accepts the null.
    for (int i = 0; ids && i < count; i++)
        found |= ids[i] == id;
    SDL_free(ids);
    return found;
}

bool player_free(int p) { return g_player_pads[p].joystick_id < 0; }

void list_devices()
{
    int count = 0;
    SDL_JoystickID *ids = SDL_GetJoysticks(&count);
    fprintf(stderr, "[Gamepad] SDL reports %d joystick(s). enable_gamepad=[%d,%d,%d,%d,%d]\n", count,
            g_config.enable_gamepad[0], g_config.enable_gamepad[1], g_config.enable_gamepad[2],
            g_config.enable_gamepad[3], g_config.enable_gamepad[4]);
    for (int i = 0; ids && i < count; i++) {
        const char *name = SDL_GetJoystickNameForID(ids[i]);
        fprintf(stderr, "[Gamepad]   #%d name=%s is_game_controller=%d\n", i, name ? name : "(null)",
                SDL_IsGamepad(ids[i]) ? 1 : 0);
    }
    if (count == 0)
        fprintf(stderr, "[Gamepad] No joysticks detected. Plug a controller in (it is picked up while the game "
                        "runs), and check that this user may read /dev/input/event* (the input group).\n");
    // A second pass, so the whole device list is printed before the messages about assignments.
    // Devices that already hold a slot are refused by the open functions.
    for (int i = 0; ids && i < count; i++) {
        if (SDL_IsGamepad(ids[i]))
            input_open_gamepad(ids[i]);
        else
            input_open_joystick(ids[i]);
    }
    SDL_free(ids);
}

} // namespace

extern "C" {

void input_set_selftest_pad(SDL_JoystickID id) { g_selftest_pad = id; }
SDL_JoystickID input_selftest_pad(void) { return g_selftest_pad; }

uint16_t input_keymap_word(int player) { return player >= 0 && player < INPUT_PLAYERS ? g_keymap_word[player] : 0; }
uint16_t input_gamepad_word(int player) { return player >= 0 && player < INPUT_PLAYERS ? g_gamepad_word[player] : 0; }

uint16_t input_stick_bits(int player)
{
    if (player < 0 || player >= INPUT_PLAYERS)
        return 0;
    init_pads();
    uint16_t bits = 0;
    // Matches on the player stored in the slot and skips free slots.
    for (const PlayerPad &p : g_player_pads)
        if (p.joystick_id >= 0 && p.player == player)
            bits |= p.stick_dpad;
    return bits;
}

uint16_t input_keyboard_word(const bool *key_state, int player)
{
    // Only source 1 reads the keyboard for a player; keybinds counts players from 1, hence the + 1
    // below.
    if (player < 0 || player >= INPUT_PLAYERS || g_config.source[player] != 1)
        return 0;
    return keybinds_player_buttons(key_state, player + 1);
}

uint16_t input_player_word(const bool *key_state, int player)
{
    if (player < 0 || player >= INPUT_PLAYERS)
        return 0;
    uint16_t keys = input_keyboard_word(key_state, player);
    // A keyboard d-pad press overrides the stick.
    uint16_t stick = (keys & 0xF0) ? 0 : input_stick_bits(player);
    // The stick gives way to the keyboard alone: with keyboard Up and stick Right the result has
    // Up, while directions from pad buttons or hotkeys are added to the stick.
    return (uint16_t)(stick | keys | g_gamepad_word[player] | g_keymap_word[player]);
}

uint32_t input_frame_word(const bool *key_state)
{
    init_pads();
    // Player 0 takes bits 0-11 and player 1 bits 12-23, so this relies on a player word fitting in
    // 12 bits.
    uint32_t word = input_player_word(key_state, 0) | (uint32_t)input_player_word(key_state, 1) << 12;
    for (int p = 0; p < 2; p++) {
        bool pad = false;
        for (const PlayerPad &pp : g_player_pads)
            pad |= pp.joystick_id >= 0 && pp.player == p;
        // Bits 30 and 31 tell that player 0 or 1 has a pad or the keyboard, even when nothing is
        // pressed.
        if (pad || g_config.source[p] == 1)
            word |= 1u << (30 + p);
    }
    return word;
}

void input_feed_extra_players(const bool *key_state, int player_count, int seat_count,
                              void (*set_pad)(int seat, uint32_t word))
{
    if (!set_pad)
        return;
    init_pads();
    // The smallest of players, seats and slots is the limit: with 5 players and 4 seats, seats 2
    // and 3 are fed. Players 0 and 1 travel in input_frame_word instead.
    int last = player_count < seat_count ? player_count : seat_count;
    if (last > INPUT_PLAYERS)
        last = INPUT_PLAYERS;
    for (int p = 2; p < last; p++) {
        // Here the stick is merged with the keyboard d-pad instead of giving way to it.
        uint16_t word = (uint16_t)(input_stick_bits(p) | g_gamepad_word[p] | input_keyboard_word(key_state, p) |
                                   g_keymap_word[p]);
        set_pad(p, word);
    }
}

void input_volume_step(int step)
{
    g_config.settings_changed = true;
    int v = g_config.volume + 5 * step;
    // Clamped to 0..100, so a step up from 98 gives 100. The value is stored before set_volume,
    // which receives no argument.
    g_config.volume = v < 0 ? 0 : v > 100 ? 100 : v;
    if (g_input_ops.set_volume)
        g_input_ops.set_volume();
    if (g_input_ops.show_volume)
        g_input_ops.show_volume(g_config.volume);
}

// Resets first, then runs the same follow-up as a loaded state, since in both cases the machine's
// state has been replaced under the host.
void desktop_console_reset(void)
{
    crash_host_log("console reset");
    if (g_input_ops.console_reset)
        g_input_ops.console_reset(1);
    if (g_input_ops.after_state_load)
        g_input_ops.after_state_load();
}

// Runs one command. The order matters: control bits and turbo need both press and release, so they
// are handled before releases are dropped.
void input_hotkey_command(int command, bool pressed)
{
    if (command <= 0)
        return;
    if (set_control_bit(g_keymap_word, command, pressed))
        return;
    if (command == kCmd_Turbo) {
        if (g_input_ops.set_turbo)
            g_input_ops.set_turbo(pressed);
        return;
    }
    if (!pressed)
        return;
    const InputCommandOps &ops = g_input_ops;
    // Twenty slots per range, with the slot number as the distance from the first command. Action
    // 2 loads and needs the follow-up call; action 1 below saves.
    if (command >= kCmd_Load && command < kCmd_Load + 20) {
        if (ops.slot_action)
            ops.slot_action(2, command - kCmd_Load);
        if (ops.after_state_load)
            ops.after_state_load();
        return;
    }
    if (command >= kCmd_Save && command < kCmd_Save + 20) {
        if (ops.slot_action)
            ops.slot_action(1, command - kCmd_Save);
        return;
    }
    DesktopConfig before;
    switch (command) {
    case kCmd_Fullscreen:
        // A copy from before the change, so sync_window_mode gets the old settings while g_config
        // holds the new ones.
        before = g_config;
        g_config.fullscreen = g_config.fullscreen ? 0 : 1;
        g_config.settings_changed = true;
        if (ops.sync_window_mode)
            ops.sync_window_mode(&before);
        break;
    case kCmd_Reset:
        desktop_console_reset();
        break;
    case kCmd_Pause:
        if (ops.toggle_pause)
            ops.toggle_pause();
        break;
    case kCmd_PauseDimmed:
        // Dims only when the toggle returns nonzero; a missing or zero-returning toggle leaves the
        // picture alone.
        if (ops.toggle_pause && ops.toggle_pause() && ops.pause_dim)
            ops.pause_dim();
        break;
    case kCmd_WindowBigger:
    case kCmd_WindowSmaller:
        if (ops.window_scale_step)
            ops.window_scale_step(command == kCmd_WindowBigger ? 1 : -1);
        break;
    case kCmd_DisplayPerf:
        if (ops.toggle_fps)
            ops.toggle_fps();
        break;
    case kCmd_ToggleRenderer:
        g_config.new_renderer = !g_config.new_renderer;
        if (ops.update_output_size)
            ops.update_output_size();
        printf("New renderer = %x\n", g_config.new_renderer ? 1u : 0u);
        break;
    case kCmd_ToggleWidescreen:
        printf("Widescreen is a per-title presentation setting; see the launcher's Mods page.\n");
        break;
    case kCmd_VolumeUp:
    case kCmd_VolumeDown:
        input_volume_step(command == kCmd_VolumeUp ? 1 : -1);
        break;
    case kCmd_SaveStateMenu:
    case kCmd_Rewind:
        if (ops.request_overlay)
            ops.request_overlay(command == kCmd_SaveStateMenu ? kOverlayRequest_Browser : kOverlayRequest_Rewind);
        break;
    case kCmd_Screenshot:
        if (ops.screenshot_request)
            ops.screenshot_request();
        break;
    case kCmd_OpenLauncher:
        if (ops.has_ingame_launcher && ops.has_ingame_launcher() && ops.request_overlay)
            ops.request_overlay(kOverlayRequest_Launcher);
        break;
    case kCmd_ToggleVSync:
        before = g_config;
        g_config.settings_changed = true;
        g_config.vsync = g_config.vsync == 0 ? 1 : 0;   // adaptive turns off
        if (ops.sync_window_mode)
            ops.sync_window_mode(&before);
        break;
    case kCmd_ToggleFrameBlend:
        g_config.settings_changed = true;
        g_config.frame_blend = !g_config.frame_blend;
        if (ops.frame_blend_enable)
            ops.frame_blend_enable();
        break;
    case kCmd_ToggleRunAhead: {
        // Cycles 0, 1, ... 4 and back to 0.
        g_config.settings_changed = true;
        // A negative setting counts as 0, so the first press gives 1.
        int n = g_config.run_ahead < 0 ? 0 : g_config.run_ahead;
        g_config.run_ahead = n >= kRunAheadMax ? 0 : n + 1;
        if (ops.runahead_configure)
            ops.runahead_configure(g_config.run_ahead);
        break;
    }
    default:
        break;
    }
}

namespace {

// The mode for the next start, replaced safely (a link at the name loses
// only the name); a file the user made read-only is left as it is.
void write_interpolation_file(uint32_t mode)
{
    const char *path = "audio_interpolation.txt";
    if (plat_file_read_only(path)) {
        fprintf(stderr, "Warning: %s is read-only; it is left as it is and the mode is not written\n", path);
        return;
    }
    char text[16];
    int n = snprintf(text, sizeof text, "%d\n", (int)mode);
    // n excludes the terminator, so mode 2 writes the two characters "2" and newline.
    if (!plat_replace_file(path, text, (size_t)n))
        fprintf(stderr, "Warning: unable to write %s\n", path);
}

} // namespace

void input_key_down(uint32_t key, uint16_t mods, bool pressed)
{
    int cmd = config_lookup_key(key, mods);
    if (cmd) {
        input_hotkey_command(cmd, pressed);
        return;
    }
    if (pressed && key == SDLK_I) {
        emulation_lock();   // the audio thread mixes with the current mode
        // The current mode is read and replaced under one lock. The cycle is 0, 1, 2, 0; the file
        // and the message follow after the unlock, so disk work does not hold up the emulation.
        uint32_t mode = (dsp_get_interpolation() + 1) % 3;
        dsp_set_interpolation(mode);
        emulation_unlock();
        write_interpolation_file(mode);
        char text[64];
        snprintf(text, sizeof text, "Audio: %s", dsp_interpolation_name(mode));
        if (g_input_ops.show_toast)
            g_input_ops.show_toast(text, 2500);
    }
}

// Finds the slot that holds a device, or null when it has none; event handling uses this to route
// events to a player.
PlayerPad *input_player_by_joystick(SDL_JoystickID id)
{
    init_pads();
    for (PlayerPad &p : g_player_pads)
        if (p.joystick_id >= 0 && (SDL_JoystickID)p.joystick_id == id)
            return &p;
    return nullptr;
}

bool input_player_reserved(int player, SDL_JoystickID id)
{
    if (player < 0 || player >= INPUT_PLAYERS)
        return false;
    // The setting stores the device id plus one, with 0 for no preference: 4 means id 3. A
    // player's own preferred device is never blocked.
    int pref = g_config.preferred_pad[player];
    if (pref == 0 || (SDL_JoystickID)(pref - 1) == id)
        return false;
    // The reservation lasts only while the preferred device is connected, so an absent one does
    // not keep the slot empty.
    return joystick_connected((SDL_JoystickID)(pref - 1));
}

// Opens a gamepad and gives it to a player: first one who prefers this device, then SDL's player
// index, then the lowest free player. Returns false when it is already open, refused or left
// without a slot.
bool input_open_gamepad(SDL_JoystickID id)
{
    init_pads();
    if (input_player_by_joystick(id))
        return false;   // never opened twice
    // Opened before a player is chosen, because the player index and name are read from the
    // handle. The refusals below must therefore close it.
    SDL_Gamepad *gp = SDL_OpenGamepad(id);
    if (!gp) {
        fprintf(stderr, "Could not open gamepad %d: %s\n", (int)id, SDL_GetError());
        return false;
    }
    if (g_selftest_pad && id != g_selftest_pad && joystick_connected(g_selftest_pad)) {
        SDL_CloseGamepad(gp);
        return false;
    }
    const int n = config_max_players();
    int chosen = -1;
    for (int p = 0; p < n && chosen < 0; p++)
        if (g_config.enable_gamepad[p] && player_free(p) && g_config.preferred_pad[p] == (int)id + 1)
            chosen = p;
    if (chosen < 0) {
        // One entry more than there are players, since SDL's index is put in front and appears
        // again in the plain order: index 2 gives 2, 0, 1, 2 and so on.
        int order[INPUT_PLAYERS + 1];
        int count = 0;
        // The self-test pad asks for player 0. SDL reports -1 when no index is set, and the range
        // check then skips it.
        int sdl_index = id == g_selftest_pad ? 0 : SDL_GetGamepadPlayerIndex(gp);
        if (sdl_index >= 0 && sdl_index < INPUT_PLAYERS)
            order[count++] = sdl_index;
        for (int p = 0; p < INPUT_PLAYERS; p++)
            order[count++] = p;
        for (int i = 0; i < count && chosen < 0; i++) {
            int p = order[i];
            if (p < n && g_config.enable_gamepad[p] && player_free(p) && !input_player_reserved(p, id))
                chosen = p;
        }
    }
    const char *name = SDL_GetGamepadName(gp);
    // With no slot found chosen is -1, so the message shows player 0.
    fprintf(stderr, "Found controller '%s' assigning to player %d\n", name ? name : "(null)", chosen + 1);
    if (chosen < 0) {
        SDL_CloseGamepad(gp);
        return false;
    }
    PlayerPad *pad = &g_player_pads[chosen];
    clear_pad(pad, chosen);
    // From here the slot owns the handle, until removal or a rescan closes it.
    pad->joystick_id = (int)id;
    pad->gamepad = gp;
    return true;
}

// Takes devices without an SDL gamepad mapping and gives them the lowest enabled, free and
// unreserved player. Their raw axis and button numbers are then used as if they were gamepad
// codes.
bool input_open_joystick(SDL_JoystickID id)
{
    init_pads();
    if (SDL_IsGamepad(id) || input_player_by_joystick(id))
        return false;   // gamepads arrive through their own event
    SDL_Joystick *js = SDL_OpenJoystick(id);
    if (!js) {
        fprintf(stderr, "Could not open raw joystick %d: %s\n", (int)id, SDL_GetError());
        return false;
    }
    const int n = config_max_players();
    for (int p = 0; p < n; p++) {
        if (!g_config.enable_gamepad[p] || !player_free(p) || input_player_reserved(p, id))
            continue;
        const char *name = SDL_GetJoystickName(js);
        fprintf(stderr, "Found unmapped raw joystick '%s' assigning to player %d\n", name ? name : "(null)", p + 1);
        PlayerPad *pad = &g_player_pads[p];
        clear_pad(pad, p);
        pad->joystick_id = (int)id;
        pad->raw = js;
        pad->is_raw = 1;
        return true;
    }
    SDL_CloseJoystick(js);
    return false;
}

// Forces init_pads to mark the slots free again. It does not touch device handles;
// input_rescan_gamepads closes them.
void input_reset_joystick_slots(void)
{
    pads_initialised = false;
    init_pads();
}

void input_open_gamepads(void)
{
    init_pads();
    list_devices();
}

void input_rescan_gamepads(void)
{
    init_pads();
    for (int i = 0; i < INPUT_PLAYERS; i++) {
        PlayerPad &p = g_player_pads[i];
        if (p.raw)
            SDL_CloseJoystick(p.raw);
        if (p.gamepad)
            SDL_CloseGamepad(p.gamepad);
        clear_pad(&p, i);
    }
    // No release events will arrive for buttons held on the closed devices, so their bits are
    // cleared here.
    memset(g_gamepad_word, 0, sizeof g_gamepad_word);
    memset(g_keymap_word, 0, sizeof g_keymap_word);
    list_devices();
}

// Returns true when the event was used here. SDL also sends joystick events for a gamepad, so
// is_raw decides which of the two kinds a slot listens to; otherwise one press would count twice.
bool input_handle_event(const SDL_Event *e)
{
    init_pads();
    switch (e->type) {
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
        PlayerPad *p = input_player_by_joystick(e->gaxis.which);
        if (p && !p->is_raw)
            pad_axis(p, e->gaxis.axis, e->gaxis.value);
        return true;
    }
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
        PlayerPad *p = input_player_by_joystick(e->jaxis.which);
        if (!p || !p->is_raw)
            return false;
        pad_axis(p, e->jaxis.axis, e->jaxis.value);
        return true;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP: {
        PlayerPad *p = input_player_by_joystick(e->gbutton.which);
        // Codes from kPad_L2 up are not taken from button events; the triggers reach pad_button
        // through pad_axis.
        if (p && !p->is_raw && e->gbutton.button < kPad_L2)
            pad_button(p, e->gbutton.button, e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN);
        return true;
    }
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_UP: {
        PlayerPad *p = input_player_by_joystick(e->jbutton.which);
        if (!p || !p->is_raw)
            return false;
        if (e->jbutton.button < kPad_L2)
            pad_button(p, e->jbutton.button, e->type == SDL_EVENT_JOYSTICK_BUTTON_DOWN);
        return true;
    }
    case SDL_EVENT_GAMEPAD_ADDED:
        input_open_gamepad(e->gdevice.which);
        return true;
    case SDL_EVENT_JOYSTICK_ADDED:
        // SDL announces gamepads here too; input_open_joystick turns those away.
        input_open_joystick(e->jdevice.which);
        return true;
    case SDL_EVENT_GAMEPAD_REMOVED: {
        PlayerPad *p = input_player_by_joystick(e->gdevice.which);
        if (p && !p->is_raw) {
            // Order matters: release while the slot still knows its commands, close the handle,
            // then clear the slot. The player number is passed by value, so it survives the
            // clearing.
            release_all(p);
            if (p->gamepad)
                SDL_CloseGamepad(p->gamepad);
            clear_pad(p, p->player);
        }
        return true;
    }
    case SDL_EVENT_JOYSTICK_REMOVED: {
        PlayerPad *p = input_player_by_joystick(e->jdevice.which);
        if (!p || !p->is_raw)
            return false;
        // Same order as for a gamepad, with the raw handle.
        release_all(p);
        SDL_CloseJoystick(p->raw);
        clear_pad(p, p->player);
        return true;
    }
    default:
        return false;
    }
}

// Reads a button combination such as "L3 + R3" into two masks. The first attempt uses the
// configured text, or the default when that is null or empty; the second uses the default.
void input_parse_gesture(PadGesture *g, const char *configured, const char *default_text, const char *name,
                         const char *key_name)
{
    memset(g, 0, sizeof *g);
    const char *source = (configured && *configured) ? configured : default_text;
    for (int attempt = 0; attempt < 2; attempt++) {
        char text[64];
        size_t n = 0;
        // Lowercases and cuts to 63 characters, so matching ignores case.
        for (; source && source[n] && n < sizeof text - 1; n++)
            text[n] = (char)tolower((unsigned char)source[n]);
        text[n] = 0;
        if (strcmp(text, "none") == 0) {
            fprintf(stderr, "[%s] pad gesture disabled ([Controller] %s = none)\n", name, key_name);
            g->enabled = false;
            return;
        }
        // r3 and l3 have no controller bit, so they go into a mask of pad buttons; the other names
        // go into the mask for the controller word.
        static const struct { const char *name; uint16_t bits; uint32_t buttons; } kTokens[] = {
            {"r3", 0, 1u << kPad_R3},       {"l3", 0, 1u << kPad_L3},        {"b", kPadBit_B, 0},
            {"y", kPadBit_Y, 0},            {"select", kPadBit_Select, 0},   {"back", kPadBit_Select, 0},
            {"start", kPadBit_Start, 0},    {"up", kPadBit_Up, 0},           {"down", kPadBit_Down, 0},
            {"left", kPadBit_Left, 0},      {"right", kPadBit_Right, 0},     {"a", kPadBit_A, 0},
            {"x", kPadBit_X, 0},            {"l", kPadBit_L, 0},             {"r", kPadBit_R, 0},
        };
        bool bad = false;
        int buttons = 0;
        g->bits = 0;
        g->buttons = 0;
        char *cur = text;
        while (*cur) {
            size_t skip = strspn(cur, "+ \t");
            cur += skip;
            if (!*cur)
                break;
            size_t len = strcspn(cur, "+ \t");
            char token[24];
            snprintf(token, sizeof token, "%.*s", (int)(len < 23 ? len : 23), cur);
            cur += len;
            bool known = false;
            for (const auto &t : kTokens) {
                if (strcmp(token, t.name) == 0) {
                    g->bits |= t.bits;
                    g->buttons |= t.buttons;
                    known = true;
                    buttons++;
                    break;
                }
            }
            if (!known) {
                fprintf(stderr, "[%s] unknown button \"%s\" in [Controller] %s\n", name, token, key_name);
                // Parsing goes on after an unknown name, so one pass reports them all.
                bad = true;
            }
        }
        // At least two buttons are required, so one ordinary press cannot trigger the gesture.
        if (!bad && buttons >= 2) {
            g->enabled = true;
            return;
        }
        if (attempt == 0)
            fprintf(stderr, "[%s] \"%s\" is not a usable gesture; using %s\n", name, text, default_text);
        source = default_text;
    }
    // Reached when the default did not pass either; whatever it named still counts, so a default
    // of "r3" alone works. Empty masks leave the gesture off, since they would match any input.
    g->enabled = g->bits || g->buttons;
}

bool input_gesture_fired(PadGesture *g, uint32_t pad_word)
{
    if (!g->enabled)
        return false;
    init_pads();
    // Controller bits come from the given word, but stick clicks are read from the first pad slot.
    bool complete = (pad_word & g->bits) == g->bits && (g_player_pads[0].pressed & g->buttons) == g->buttons;
    // Fires once per hold: with complete running no, yes, yes, no, yes over five calls, it fires
    // on the second and fifth.
    bool fire = complete && !g->latched;
    g->latched = complete;
    return fire;
}

// Keys of the rewind strip: Return or Space steps back to the chosen point, Escape closes, and the
// arrows scrub by one in either direction.
void rewind_strip_key(uint32_t key)
{
    switch (key) {
    case SDLK_RETURN:
    case SDLK_SPACE:
        if (g_input_ops.rewind_step_back)
            g_input_ops.rewind_step_back();
        break;
    case SDLK_ESCAPE:
        if (g_input_ops.rewind_close)
            g_input_ops.rewind_close();
        break;
    case SDLK_RIGHT:
        if (g_input_ops.rewind_scrub)
            g_input_ops.rewind_scrub(1);
        break;
    case SDLK_LEFT:
        if (g_input_ops.rewind_scrub)
            g_input_ops.rewind_scrub(-1);
        break;
    default:
        break;
    }
}

} // extern "C"
