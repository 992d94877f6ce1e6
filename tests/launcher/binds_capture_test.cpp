// The binding capture against hand-built SDL events and a virtual gamepad.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/launcher_input.h"
#include "launcher/model_accessors.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Each test starts a capture on the fixture's LauncherModel, passes SDL events one at a time
// through feed(), and checks the model's capture flags, its labels and the text written to
// config.ini or keybinds.ini in a temporary folder. The events are handed straight to the capture
// and not taken from SDL's queue, so a device id in them needs no real device. Where a test
// depends on which buttons are down, hold() must set the virtual pad's state before the matching
// event is fed. The config path and the key table outlive a test, so TearDown puts them back.
const ConsoleProfile *profile(const char *id)
{
    int n = 0;
    const ConsoleProfile *t = pvs_profile_table(&n);
    for (int i = 0; i < n; i++)
        if (std::string(t[i].id) == id)
            return &t[i];
    return nullptr;
}

// A file that cannot be opened reads as an empty string, so a missing file fails the text searches
// below instead of stopping the test.
std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The key code is looked up without modifiers and mod travels beside it: Shift with P gives the
// key code of plain P plus SDL_KMOD_LSHIFT.
SDL_Event key_down(SDL_Scancode sc, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false)
{
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.key = SDL_GetKeyFromScancode(sc, SDL_KMOD_NONE, false);
    e.key.mod = mod;
    e.key.repeat = repeat;
    return e;
}

SDL_Event pad_button(SDL_JoystickID id, int button, bool down = true)
{
    SDL_Event e{};
    e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
    e.gbutton.which = id;
    e.gbutton.button = Uint8(button);
    e.gbutton.down = down;
    return e;
}

// value must fit a Sint16, -32768 to 32767, or the cast changes it.
SDL_Event pad_axis(SDL_JoystickID id, int axis, int value)
{
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.which = id;
    e.gaxis.axis = Uint8(axis);
    e.gaxis.value = Sint16(value);
    return e;
}

class BindsCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
        pvs_binds_set_config_path((dir_ / "config.ini").c_str());
        testing::internal::CaptureStdout();
        // Only the folder of this path counts: keybinds.ini is looked for beside "x", and "x"
        // itself need not exist.
        pvs_binds_keybinds_locate((dir_ / "x").c_str());
        testing::internal::GetCapturedStdout();
        m_.profile = profile("snes");
    }
    // The launcher's slots and the test's own handle are closed before the virtual device goes,
    // and SDL_Quit comes last because the calls before it need SDL running. Tests that never call
    // attach() leave joy_ null and pad_ 0, which skips both steps.
    void TearDown() override
    {
        pvs_gamepad_close();
        if (joy_)
            SDL_CloseJoystick(joy_);
        if (pad_)
            SDL_DetachVirtualJoystick(pad_);
        SDL_Quit();
        pvs_binds_set_config_path(nullptr);
        for (int p = 1; p <= 2; p++)
            pvs_binds_keybinds_reset_player(p);
    }
    // A virtual gamepad opened in the launcher's slots.
    SDL_JoystickID attach()
    {
        SDL_VirtualJoystickDesc desc;
        // Fills in the structure's version field, without which SDL refuses the description, and
        // zeroes the rest.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = "Test Pad";
        pad_ = SDL_AttachVirtualJoystick(&desc);
        joy_ = SDL_OpenJoystick(pad_);
        PvsGamepadEntry list[8];
        testing::internal::CaptureStderr();
        EXPECT_EQ(pvs_gamepad_open(list, 8, false), 1);
        testing::internal::GetCapturedStderr();
        return pad_;
    }
    // Changes what SDL reports as held, but hands no event to the capture; that takes a separate
    // feed().
    void hold(int button, bool down)
    {
        SDL_SetJoystickVirtualButton(joy_, button, down);
        // SDL applies a virtual button's new state only at the next update, so without this call
        // the button would still read as before.
        SDL_UpdateJoysticks();
    }
    // Returns true when the capture consumed the event. Output is swallowed because saving the
    // keybinds prints a line.
    bool feed(const SDL_Event &e)
    {
        testing::internal::CaptureStdout();
        bool r = pvs_binds_capture_event(&m_, &e);
        testing::internal::GetCapturedStdout();
        return r;
    }
    testutil::TempDir dir_;
    LauncherModel m_{};
    // 0 is no valid SDL joystick id, so it stands for "nothing attached".
    SDL_JoystickID pad_ = 0;
    SDL_Joystick *joy_ = nullptr;
};

TEST_F(BindsCapture, EveryEventIsConsumedOnlyWhileACaptureRuns)
{
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    EXPECT_FALSE(feed(motion));
    EXPECT_FALSE(feed(key_down(SDL_SCANCODE_A)));
    for (int kind = 0; kind < 3; kind++) {
        // A fresh model for each kind, so that no capture state carries over from the round
        // before.
        m_ = LauncherModel{};
        m_.profile = profile("snes");
        if (kind == 0)
            pvs_capture_begin_key(&m_, 0);
        else if (kind == 1)
            pvs_capture_begin_hotkey(&m_, 3);
        else
            pvs_capture_begin_camera_key(&m_, 2);
        EXPECT_TRUE(feed(motion)) << kind;
        // Escape ends the capture and is itself consumed; the same motion event after it passes
        // through again.
        EXPECT_TRUE(feed(key_down(SDL_SCANCODE_ESCAPE))) << kind;
        EXPECT_FALSE(feed(motion)) << kind;
    }
}

TEST_F(BindsCapture, StartsCheckTheirRanges)
{
    // Targets run from 0 to 11. The refused 12 and the accepted 11 both return 12, so the result
    // does not tell whether a capture began; capture_active does.
    EXPECT_EQ(pvs_capture_begin_key(&m_, 12), 12);
    EXPECT_EQ(m_.capture_active, 0);
    EXPECT_EQ(pvs_capture_begin_pad_button(&m_, 11), 12);
    EXPECT_EQ(m_.capture_active, 1);
    EXPECT_EQ(m_.capture_from_pad, 1);
    EXPECT_EQ(m_.capture_target, 11);
    pvs_capture_begin_hotkey(&m_, 18);
    EXPECT_EQ(m_.hotkey_capture_active, 0);
    // 17 is the last hotkey. Starting its capture ends the pad capture begun above, and the key
    // capture below ends this one in turn: one capture runs at a time.
    pvs_capture_begin_hotkey(&m_, 17);
    EXPECT_EQ(m_.hotkey_capture_active, 1);
    EXPECT_EQ(m_.capture_active, 0);
    pvs_capture_begin_key_alt(&m_, 2, 1);
    EXPECT_EQ(m_.capture_slot, 1);
    EXPECT_EQ(m_.hotkey_capture_active, 0);
}

TEST_F(BindsCapture, AxisValuesFromTwentyThousandAreTaken)
{
    struct Case {
        // 19999 and -19999 fall short and leave the capture waiting, 20000 binds the trigger, and
        // -20000 is far enough to end the capture but has the wrong sign for a trigger.
        int value;
        bool taken;
    } cases[] = {{19999, false}, {-19999, false}, {20000, true}, {-20000, false}};
    for (const Case &c : cases) {
        pvs_binds_snes_reset_pad_map(0);
        pvs_capture_begin_pad_button(&m_, 8); // L
        EXPECT_TRUE(feed(pad_axis(7, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, c.value)));
        PvsPadRow row;
        pvs_binds_snes_read_pad_map(0, row);
        // A negative trigger value ends the capture but binds nothing.
        EXPECT_EQ(m_.capture_active, c.value > -20000 && c.value < 20000) << c.value;
        // The capture counts in page order, where L is 8, but the row is in file order, where L is
        // place 10. "Lb" is the default that the reset put back.
        EXPECT_STREQ(row[10], c.taken ? "L2" : "Lb") << c.value;
        pvs_capture_clear(&m_);
    }
}

TEST_F(BindsCapture, ShiftIsIgnoredForHotkeysAndBoundForActions)
{
    // Shift alone keeps a hotkey capture waiting, since it may be the modifier of the key to come.
    // An action has no modifiers, so there Shift is the key.
    pvs_capture_begin_hotkey(&m_, 2);
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_LSHIFT, SDL_KMOD_LSHIFT)));
    EXPECT_EQ(m_.hotkey_capture_active, 1);
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_P, SDL_KMOD_LSHIFT)));
    EXPECT_EQ(m_.hotkey_capture_active, 0);
    EXPECT_STREQ(m_.hotkey_label[2], "Shift+P");
    EXPECT_NE(slurp(dir_ / "config.ini").find("Pause = Shift+P\n"), std::string::npos);

    pvs_capture_begin_key(&m_, 4); // A
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_LSHIFT, SDL_KMOD_LSHIFT)));
    EXPECT_EQ(m_.capture_active, 0);
    EXPECT_STREQ(m_.key_label[0][4], "Left Shift");
    // Here players count from 1 and actions follow the order of keybinds.ini, so A is 0, while the
    // capture target for A is 4.
    EXPECT_EQ(pvs_binds_keybinds_get(1, 0), SDL_SCANCODE_LSHIFT);
    EXPECT_NE(slurp(dir_ / "keybinds.ini").find("[player1]\na       = Left Shift\n"), std::string::npos);
}

// A key without a name (key code 0, scancode 0: a key the layout maps to
// nothing) binds nothing: the hotkey, key and camera captures go on, and
// the next key is the binding.
TEST_F(BindsCapture, AKeyWithoutANameIsNoBinding)
{
    const SDL_Event nameless = key_down(SDL_SCANCODE_UNKNOWN);
    ASSERT_EQ(nameless.key.key, SDLK_UNKNOWN);
    pvs_capture_begin_hotkey(&m_, 1);
    EXPECT_TRUE(feed(nameless));
    EXPECT_EQ(m_.hotkey_capture_active, 1);
    EXPECT_FALSE(fs::exists(dir_ / "config.ini"));
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_T)));
    EXPECT_STREQ(m_.hotkey_label[1], "T");

    // Taken before the capture starts, to show that the nameless key causes no rewrite of the
    // file.
    const std::string keys = slurp(dir_ / "keybinds.ini");
    pvs_capture_begin_key(&m_, 4);
    EXPECT_TRUE(feed(nameless));
    EXPECT_EQ(m_.capture_active, 1);
    EXPECT_EQ(slurp(dir_ / "keybinds.ini"), keys);
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_G)));
    EXPECT_STREQ(m_.key_label[0][4], "G");

    m_.profile = profile("nes");
    pvs_capture_begin_camera_key(&m_, 0);
    EXPECT_TRUE(feed(nameless));
    EXPECT_EQ(m_.camera_capture_active, 1);
    pvs_capture_begin_hotkey(&m_, 1);  // ends the camera capture
    EXPECT_EQ(m_.camera_capture_active, 0);
}

TEST_F(BindsCapture, BackspaceClearsOnceAndRepeatsPassThrough)
{
    // The page's player counts from 0 and the key table's from 1, so 1 here is player 2 below.
    m_.controller_page_player = 1;
    pvs_capture_begin_key(&m_, 5); // B of player 2
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_BACKSPACE)));
    EXPECT_EQ(m_.capture_active, 0);
    EXPECT_EQ(pvs_binds_keybinds_get(2, 1), 0);
    EXPECT_STREQ(m_.key_label[1][5], "(unbound)");
    // The capture is already over when a held Backspace repeats, so the repeat is left to the
    // caller.
    EXPECT_FALSE(feed(key_down(SDL_SCANCODE_BACKSPACE, SDL_KMOD_NONE, true)));
    pvs_capture_begin_hotkey(&m_, 0);
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_BACKSPACE)));
    EXPECT_STREQ(m_.hotkey_label[0], "(unbound)");
    EXPECT_NE(slurp(dir_ / "config.ini").find("Fullscreen = None\n"), std::string::npos);
}

TEST_F(BindsCapture, SelectWithAIsAChordShortcut)
{
    SDL_JoystickID id = attach();
    m_.host_input_bindings = 1;
    m_.shortcut_count = 2;
    m_.shortcut_chord_index = -1;
    pvs_capture_begin_shortcut(&m_, 1, 1);
    // The fed event alone would not make SDL report Select as held, so the state is set first and
    // stays set while A is pressed.
    hold(SDL_GAMEPAD_BUTTON_BACK, true);
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_BACK)));
    EXPECT_EQ(m_.capture_active, 1) << "Select alone is the hold modifier";
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_SOUTH)));
    // 1000 plus one bit for each button: Back is button 4 and South is button 0, so 1000 + 16 + 1
    // = 1017.
    EXPECT_EQ(m_.prefs.shortcut_pad[1], 1017);
    EXPECT_EQ(m_.capture_active, 0);
    // Select is released first, so that the next value holds East's bit alone: 1000 + 2 = 1002.
    hold(SDL_GAMEPAD_BUTTON_BACK, false);
    m_.shortcut_chord_index = 0;
    pvs_capture_begin_shortcut(&m_, 0, 1);
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_EAST)));
    EXPECT_EQ(m_.prefs.shortcut_pad[0], (1 << 1) + 1000);
}

TEST_F(BindsCapture, DiscConsoleRestrictsDpadAndSticks)
{
    SDL_JoystickID id = attach();
    m_.profile = profile("psx");
    ASSERT_NE(m_.profile, nullptr);
    // Ties player 1 to this pad by its SDL instance id; a press from id + 1 is then consumed but
    // not bound.
    m_.player_pad_index[0] = int(id);
    pvs_capture_begin_pad_button(&m_, 0); // up
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_DPAD_LEFT)));
    EXPECT_EQ(m_.capture_active, 1);
    EXPECT_TRUE(feed(pad_button(id + 1, SDL_GAMEPAD_BUTTON_DPAD_UP)));
    EXPECT_EQ(m_.capture_active, 1) << "another device";
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_DPAD_UP)));
    EXPECT_EQ(m_.capture_active, 0);
    // A face button refuses the D-pad and the stick. The stick's -32000 is well past the 20000
    // limit, so it is turned down for being a stick and not for its size; the trigger is accepted.
    pvs_capture_begin_pad_button(&m_, 6); // cross
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_DPAD_DOWN)));
    EXPECT_TRUE(feed(pad_axis(id, SDL_GAMEPAD_AXIS_LEFTX, -32000)));
    EXPECT_EQ(m_.capture_active, 1);
    EXPECT_TRUE(feed(pad_axis(id, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 30000)));
    EXPECT_EQ(m_.capture_active, 0);
}

TEST_F(BindsCapture, MapAllWaitsForAnIdlePad)
{
    SDL_JoystickID id = attach();
    m_.profile = profile("psx");
    m_.host_input_bindings = 0;
    m_.prefs.source[0] = 2;
    std::snprintf(m_.player_pad_name[0], sizeof m_.player_pad_name[0], "Test Pad");
    m_.player_pad_index[0] = int(id);
    pvs_capture_map_all(&m_);
    ASSERT_EQ(m_.map_all_active, 1);
    EXPECT_EQ(m_.capture_from_pad, 1);
    EXPECT_EQ(m_.capture_target, 0);
    // The button must already read as held when its press is fed: that is what makes the run wait
    // for a release after binding target 0.
    hold(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_DPAD_UP)));
    EXPECT_EQ(m_.map_all_position, 1);
    EXPECT_EQ(m_.capture_target, 1);
    EXPECT_EQ(m_.capture_wait_release, 1);
    // Still held: a repeated press only tests for idle.
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_DPAD_DOWN)));
    EXPECT_EQ(m_.capture_wait_release, 1);
    EXPECT_EQ(m_.map_all_position, 1);
    // The state is cleared before the release event, because the capture tests for an idle pad
    // when an event arrives. The release ends the wait without advancing the position.
    hold(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_DPAD_UP, false)));
    EXPECT_EQ(m_.capture_wait_release, 0);
    EXPECT_EQ(m_.map_all_position, 1);
    EXPECT_TRUE(feed(pad_button(id, SDL_GAMEPAD_BUTTON_DPAD_DOWN)));
    EXPECT_EQ(m_.map_all_position, 2);
    // Escape ends the whole run, not just the current target.
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_ESCAPE)));
    EXPECT_EQ(m_.map_all_active, 0);
}

TEST_F(BindsCapture, SnesPadCaptureTakesAnyDeviceAndWritesTheRow)
{
    m_.controller_page_player = 1;
    pvs_capture_begin_pad_button(&m_, 4); // A
    // No device 42 is attached and no pad is assigned to the player, yet the press is taken.
    EXPECT_TRUE(feed(pad_button(42, SDL_GAMEPAD_BUTTON_NORTH)));
    EXPECT_EQ(m_.capture_active, 0);
    EXPECT_STREQ(m_.pad_label[1][4], "Y");
    // There was no row in the file, so the default names are written around the new one: page
    // target 4 is the seventh name, here Y. The search ends there and does not check the later
    // places.
    EXPECT_NE(slurp(dir_ / "config.ini").find("ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, Y,"),
              std::string::npos);
}

} // namespace
