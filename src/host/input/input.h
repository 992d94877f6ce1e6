/* Keyboard, gamepads and hotkeys: keybinds.ini, the [KeyMap] and
 * [GamepadMap] commands, gamepad assignment, sticks, triggers, gestures and
 * the controller words of up to eight players. */
#ifndef ORVANE_HOST_INPUT_H
#define ORVANE_HOST_INPUT_H

#include "host/config/config.h"

#include <SDL3/SDL.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define INPUT_PLAYERS 8

/* Controller word bits. */
enum {
    kPadBit_B = 1 << 0, kPadBit_Y = 1 << 1, kPadBit_Select = 1 << 2, kPadBit_Start = 1 << 3,
    kPadBit_Up = 1 << 4, kPadBit_Down = 1 << 5, kPadBit_Left = 1 << 6, kPadBit_Right = 1 << 7,
    kPadBit_A = 1 << 8, kPadBit_X = 1 << 9, kPadBit_L = 1 << 10, kPadBit_R = 1 << 11,
};

typedef struct PlayerPad {
    uint32_t pressed;          /* bit n: button code n held */
    int joystick_id;           /* -1: no device */
    SDL_Joystick *raw;         /* raw joysticks only */
    SDL_Gamepad *gamepad;      /* gamepads only */
    uint8_t is_raw;
    uint8_t player;            /* 0..7 */
    uint8_t stick_dpad;        /* controller bits 4..7 from the stick */
    uint16_t command[17];      /* command chosen on press, used on release */
    int16_t stick_x, stick_y;
} PlayerPad;

typedef struct PadGesture {
    uint16_t bits;             /* controller bits */
    uint32_t buttons;          /* gamepad buttons (bit 7 L3, bit 8 R3) */
    bool enabled;
    bool latched;
} PadGesture;

/* What the commands call outside this unit; tests and the script runner may
 * swap entries. */
typedef struct InputCommandOps {
    void (*slot_action)(int action, int slot);
    void (*after_state_load)(void);
    void (*console_reset)(uint32_t flags);
    void (*window_scale_step)(int step);
    void (*screenshot_request)(void);
    void (*update_output_size)(void);
    void (*sync_window_mode)(const DesktopConfig *before);
    void (*frame_blend_enable)(void);
    void (*pause_dim)(void);
    int (*toggle_pause)(void);
    void (*set_turbo)(int on);
    void (*request_overlay)(int which);
    int (*overlay_active)(void);
    int (*has_ingame_launcher)(void);
    void (*runahead_configure)(int frames);
    void (*set_volume)(void);
    void (*show_volume)(int value);
    void (*toggle_fps)(void);
    void (*show_toast)(const char *text, int duration_ms);
    void (*rewind_scrub)(int direction);
    void (*rewind_step_back)(void);
    void (*rewind_close)(void);
} InputCommandOps;

extern InputCommandOps g_input_ops;
extern PlayerPad g_player_pads[INPUT_PLAYERS];

/* keybinds.ini */
void keybinds_load(const char *program_path);
void keybinds_parse_file(const char *path);
void keybinds_write_default(const char *path);
uint16_t keybinds_player_buttons(const bool *key_state, int player);
/* Scancode of an SDL key name (case ignored), of a stored name below, or of
 * one of the short aliases ("esc", "lshift", ...); 0 for anything else. */
int keybinds_key_from_name(const char *name);
/* The name a file stores for an SDL key name whose characters its reader
 * takes for something else (reserved: those characters, e.g. "#," for
 * config.ini, where "#" opens a comment and "," separates keys): "Hash",
 * "Comma", "Keypad Hash" or "Keypad Comma"; the name itself otherwise. */
const char *keybinds_stored_key_name(const char *name, const char *reserved);
/* The SDL key name a stored name stands for (case ignored); the name itself
 * when it is not one of them. */
const char *keybinds_key_name_from_stored(const char *stored);
void keybinds_trim(char *text);
/* Scancode of one action (player 1..8, action 0..11 in file order). */
int keybinds_get(int player, int action);
const char *keybinds_path(void);

/* Commands and events. */
void input_hotkey_command(int command, bool pressed);
void input_key_down(uint32_t key, uint16_t mods, bool pressed);
bool input_handle_event(const SDL_Event *event);
void input_open_gamepads(void);
bool input_open_gamepad(SDL_JoystickID id);
bool input_open_joystick(SDL_JoystickID id);
void input_rescan_gamepads(void);
PlayerPad *input_player_by_joystick(SDL_JoystickID id);
bool input_player_reserved(int player, SDL_JoystickID id);
void input_parse_gesture(PadGesture *gesture, const char *configured, const char *default_text,
                         const char *name, const char *key_name);
/* The rewind (0) and launcher (1) gestures. */
extern PadGesture g_input_gestures[2];
/* Every player's device slot back to none. */
void input_reset_joystick_slots(void);
/* True once when the gesture becomes complete with this pad word. */
bool input_gesture_fired(PadGesture *gesture, uint32_t pad_word);
void input_volume_step(int step);
void desktop_console_reset(void);
void rewind_strip_key(uint32_t key);
/* The joystick id of the virtual pad of the pad self-test (0: none). */
void input_set_selftest_pad(SDL_JoystickID id);
SDL_JoystickID input_selftest_pad(void);

/* Words. Player indexes are 0..7. */
uint16_t input_keymap_word(int player);
uint16_t input_gamepad_word(int player);
uint16_t input_stick_bits(int player);
/* keybinds.ini word of a keyboard player (SourceP<n> = 1), else 0. */
uint16_t input_keyboard_word(const bool *key_state, int player);
/* Everything one player presses: stick, gamepad, keyboard and [KeyMap]. */
uint16_t input_player_word(const bool *key_state, int player);
/* Players 1 and 2 in bits 0..23, bit 30 and 31 when they have a source. */
uint32_t input_frame_word(const bool *key_state);
/* Players 3 up to the lesser of the player count and the machine's seat
 * count: each player's stick, gamepad, keyboard and [KeyMap] bits go to its
 * seat (player 3 is seat 2) through set_pad. */
void input_feed_extra_players(const bool *key_state, int player_count, int seat_count,
                              void (*set_pad)(int seat, uint32_t word));

#ifdef __cplusplus
}
#endif
#endif
