// The other console profiles' bindings reached through the controls-page
// operations and the capture: each rebinding changes exactly the lines of
// that profile's own file, and the cells show it.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/binds/binds.h"
#include "launcher/binds/console_binds.h"
#include "launcher/model_accessors.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Looks a profile up by its id in the library's table. The result points into that table and must
// not be freed; an unknown id gives nullptr, which load() turns into a test failure.
const ConsoleProfile *profile(const char *id)
{
    int n = 0;
    const ConsoleProfile *t = pvs_profile_table(&n);
    for (int i = 0; i < n; i++)
        if (std::string(t[i].id) == id)
            return &t[i];
    return nullptr;
}

// Reads in binary mode so that line endings reach the comparisons unchanged. A file that cannot be
// opened yields an empty string, not an error.
std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The event starts zeroed, and the key code is derived from the scancode through SDL's current key
// map, so the two fields agree. The binding files in these tests store scancodes or names.
SDL_Event key_down(SDL_Scancode sc)
{
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.key = SDL_GetKeyFromScancode(sc, SDL_KMOD_NONE, false);
    return e;
}

SDL_Event pad_button(SDL_JoystickID id, int button)
{
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.which = id;
    e.gbutton.button = Uint8(button);
    e.gbutton.down = true;
    return e;
}

// The value is narrowed to SDL's signed 16-bit axis range, so callers have to stay within -32768
// to 32767.
SDL_Event pad_axis(SDL_JoystickID id, int axis, int value)
{
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.which = id;
    e.gaxis.axis = Uint8(axis);
    e.gaxis.value = Sint16(value);
    return e;
}

// The lines of after that differ from before, in order (both split at LF).
std::string changed_lines(const std::string &before, const std::string &after)
{
    // Lines are compared by position. "a, b" against "a, c" gives just "c", but a line inserted at
    // the top shifts the rest and reports them as well. A one-line result therefore also shows
    // that no line was inserted above. Lines missing at the end of after are not reported.
    std::istringstream a(before), b(after);
    std::string la, lb, out;
    while (std::getline(b, lb)) {
        if (!std::getline(a, la))
            la = "\x01";
        if (la != lb)
            out += lb + "\n";
    }
    return out;
}

// The device id that use_pad() stores in the model and that the events carry, so that a capture
// takes them as coming from the player's own gamepad.
constexpr SDL_JoystickID kPad = 77;
const char kGuid[] = "03000000de28000000000000ff000000";

// Each test gets its own temporary folder and a zeroed model. load() has to come first, because it
// chooses the profile and the binding file; feed() then passes events to whichever capture the
// test has begun.
class ConsoleOps : public ::testing::Test {
protected:
    // The profile and player limit are put into the model before the library loads the files. A
    // failed ASSERT leaves this helper only, not the test that called it.
    void load(const char *id, const char *binding_file)
    {
        m_.profile = profile(id);
        ASSERT_NE(m_.profile, nullptr);
        m_.max_players = m_.profile->player_limit;
        binding_ = dir_ / binding_file;
        pvs_binds_load_all(&m_, (dir_ / "config.ini").c_str(), binding_.c_str());
    }
    // The index pl counts from 0, while the library calls that take a player count from 1:
    // use_pad(1) prepares the player addressed as 2 below. In the source field, 2 selects the
    // gamepad and 1 the keyboard.
    void use_pad(int pl)
    {
        m_.prefs.source[pl] = 2;
        std::snprintf(m_.prefs.pad_guid[pl], sizeof m_.prefs.pad_guid[pl], "%s", kGuid);
        m_.player_pad_index[pl] = int(kPad);
    }
    bool feed(const SDL_Event &e) { return pvs_binds_capture_event(&m_, &e); }
    // Runs before the members are destroyed, so the temporary folder and the model still exist
    // during this call.
    void TearDown() override { pvs_binds_load_all(nullptr, nullptr, nullptr); }
    testutil::TempDir dir_;
    fs::path binding_;
    LauncherModel m_{};
};

TEST_F(ConsoleOps, DiscConsoleKeyAndPadCaptures)
{
    load("psx", "keybinds.ini");
    use_pad(0);
    fs::path store = dir_ / "input.ini";
    ASSERT_TRUE(fs::exists(store));
    std::string keys = slurp(binding_);
    pvs_capture_begin_key_alt(&m_, 6, 1); // cross, second key
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_SPACE)));
    // The line holds both columns, so the first key X must still stand in front of the new second
    // key.
    EXPECT_EQ(changed_lines(keys, slurp(binding_)), "cross     = X, Space\n");
    EXPECT_STREQ(m_.key_label_alt[0][6], "Space");
    EXPECT_STREQ(m_.key_label[0][6], "X");
    // Mouse buttons count for two-column profiles.
    pvs_capture_begin_key_alt(&m_, 4, 0);
    SDL_Event click{};
    click.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    click.button.button = 3;
    EXPECT_TRUE(feed(click));
    EXPECT_STREQ(m_.key_label[0][4], "Mouse3");
    EXPECT_NE(slurp(binding_).find("triangle  = Mouse3\n"), std::string::npos);

    // The d-pad actions take only their own d-pad button, once cleared.
    pvs_capture_begin_pad_button(&m_, 0);
    // Backspace during a gamepad capture is not ignored as a foreign device: it clears the
    // binding, which the file records as "up = none".
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_BACKSPACE)));
    std::string pads = slurp(store);
    EXPECT_NE(pads.find("[mapping." + std::string(kGuid) + "]\ndeadzone  = 10\nname_custom = 0\nup        = none\n"),
              std::string::npos)
        << pads;
    EXPECT_STREQ(m_.pad_label[0][0], "dpup") << "an unbound source shows the [mapping] row";
    pvs_capture_begin_pad_button(&m_, 0);
    EXPECT_TRUE(feed(pad_button(kPad, SDL_GAMEPAD_BUTTON_DPAD_DOWN)));
    // Both wrong buttons are consumed, as feed() returns true, yet they neither bind nor end the
    // capture. It stays active until the action's own d-pad button arrives.
    EXPECT_TRUE(feed(pad_button(kPad, SDL_GAMEPAD_BUTTON_SOUTH)));
    EXPECT_EQ(m_.capture_active, 1);
    EXPECT_TRUE(feed(pad_button(kPad, SDL_GAMEPAD_BUTTON_DPAD_UP)));
    EXPECT_EQ(m_.capture_active, 0);
    EXPECT_EQ(changed_lines(pads, slurp(store)), "up        = dpup\n");
    // Other actions refuse the d-pad; the triggers count for any action.
    pads = slurp(store);
    pvs_capture_begin_pad_button(&m_, 6);
    EXPECT_TRUE(feed(pad_button(kPad, SDL_GAMEPAD_BUTTON_DPAD_LEFT)));
    // The stick is pushed further than the trigger that follows, 30000 against 20000, and is still
    // passed over. It is refused for being a stick, not for too small a movement.
    EXPECT_TRUE(feed(pad_axis(kPad, SDL_GAMEPAD_AXIS_LEFTY, 30000)));
    EXPECT_TRUE(feed(pad_axis(kPad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 20000)));
    EXPECT_EQ(changed_lines(pads, slurp(store)), "cross     = righttrigger+\n");
    EXPECT_STREQ(m_.pad_label[0][6], "righttrigger+");
}

TEST_F(ConsoleOps, DiscConsoleControllersForgetResetAndSync)
{
    load("psx", "keybinds.ini");
    m_.prefs.multitap = 1;
    use_pad(1);
    use_pad(3);
    // A general name like this one is replaced on saving by one made from the end of the GUID, so
    // that the stored controllers can be told apart.
    std::snprintf(m_.player_pad_name[1], sizeof m_.player_pad_name[1], "Gamepad");
    // Deliberately out of range: the store below holds 100, so the value is limited when it is
    // saved.
    m_.prefs.deadzone[1] = 140;
    pvs_binds_psx_save_controller_profile(&m_, 2);
    // Skips 24 of the 32 characters and keeps the last eight, "ff000000". The escaped bytes in the
    // expected name are the UTF-8 form of an ellipsis, giving "Controller …ff000000".
    std::string guid7 = std::string(kGuid).substr(24);
    EXPECT_STREQ(m_.player_pad_name[1], ("Controller \xe2\x80\xa6" + guid7).c_str());
    std::string store = slurp(dir_ / "input.ini");
    EXPECT_NE(store.find(std::string(kGuid) + " = Controller \xe2\x80\xa6" + guid7 + "\n"), std::string::npos);
    EXPECT_NE(store.find("deadzone  = 100\n"), std::string::npos);
    pvs_binds_psx_rename_controller(&m_, 2, "Blue");
    EXPECT_EQ(pvs_binds_psx_has_custom_name(kGuid), 1);
    EXPECT_EQ(pvs_binds_psx_saved_controller_count(), 1);
    // Reset on the keyboard with a GUID resets the pad entry, not the keys.
    pvs_binds_set_pad_binding(&m_, 2, 6, 1, 3, 0);
    // The player now uses the keyboard but keeps the GUID. That is the combination in which the
    // reset must leave the key file exactly as it was.
    m_.prefs.source[1] = 1;
    std::string keys = slurp(binding_);
    pvs_binds_reset_player(&m_, 2);
    EXPECT_EQ(slurp(binding_), keys);
    EXPECT_EQ(slurp(dir_ / "input.ini").find("cross     = y"), std::string::npos);
    m_.prefs.source[1] = 2;
    // Forgetting player 2's controller moves player 4 (same GUID) to the keyboard too.
    pvs_binds_psx_forget_controller(&m_, 2);
    EXPECT_EQ(m_.prefs.source[1], 1);
    EXPECT_EQ(m_.prefs.source[3], 1);
    EXPECT_EQ(m_.prefs.pad_guid[3][0], '\0');
    EXPECT_EQ(pvs_binds_psx_saved_controller_count(), 0);
    // One device, two gamepad players: on the disc console both get it.
    m_.prefs.source[0] = 2;
    // Forgetting the controller moved player 2 to the keyboard, so the gamepad source has to be
    // chosen again before the sync has two players to serve.
    m_.prefs.source[1] = 2;
    PvsGamepadEntry pad{};
    pad.instance_id = 5;
    std::snprintf(pad.name, sizeof pad.name, "Stick");
    std::snprintf(pad.guid, sizeof pad.guid, "1234567");
    pvs_binds_psx_sync_gamepads(&m_, &pad, 1);
    EXPECT_STREQ(m_.prefs.pad_guid[0], "1234567");
    EXPECT_STREQ(m_.prefs.pad_guid[1], "1234567");
    EXPECT_EQ(m_.player_pad_index[1], 5);
    EXPECT_STREQ(m_.player_pad_name[0], "Stick");
    // Unplugged: the stored automatic name stays.
    pvs_binds_psx_sync_gamepads(&m_, nullptr, 0);
    // The device index drops back to 0 while the name stays, so a name in the model does not mean
    // that the gamepad is connected.
    EXPECT_EQ(m_.player_pad_index[0], 0);
    EXPECT_STREQ(m_.player_pad_name[0], "Stick");
    // The commit is made with no gamepad present, so the name it writes has to come from what was
    // remembered of the earlier sync.
    pvs_binds_psx_commit_gamepads(&m_, nullptr, 0);
    EXPECT_NE(slurp(dir_ / "input.ini").find("1234567 = Stick\n"), std::string::npos);
}

TEST_F(ConsoleOps, N64KeyAndPadBindings)
{
    load("n64", "input.cfg");
    use_pad(0);
    // Writes the file out first, so that the comparison after the capture has a complete text to
    // start from.
    pvs_binds_n64_cfg_write(binding_.c_str());
    std::string cfg = slurp(binding_);
    pvs_capture_begin_key(&m_, 8); // L
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_G)));
    // 10 is SDL's scancode for G. This file stores the number, while the cell shows the name.
    EXPECT_EQ(changed_lines(cfg, slurp(binding_)), "kb.L.0=key:10\n");
    EXPECT_STREQ(m_.key_label[0][8], "G");
    EXPECT_STREQ(m_.key_label[2][8], "G") << "every player shows the one keyboard table";
    cfg = slurp(binding_);
    std::string store = slurp(dir_ / "input.ini");
    pvs_capture_begin_pad_button(&m_, 0); // A
    EXPECT_TRUE(feed(pad_button(kPad, SDL_GAMEPAD_BUTTON_NORTH)));
    // One capture writes to two files in two spellings: the north button is "button:3" in the
    // profile's own file and "y" in the controller's section of input.ini.
    EXPECT_EQ(changed_lines(cfg, slurp(binding_)), "pad.A.0=button:3\n");
    EXPECT_NE(slurp(dir_ / "input.ini").find("[mapping." + std::string(kGuid) + "]\ndeadzone    = 15\n"
                                              "name_custom = 0\na           = y\n"),
              std::string::npos);
    EXPECT_STREQ(m_.pad_label[0][0], "y");
    // Backspace on this one-column profile binds key 0.
    pvs_capture_begin_key(&m_, 2);
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_BACKSPACE)));
    EXPECT_NE(slurp(binding_).find("kb.Z.0=key:0\n"), std::string::npos);
    EXPECT_STREQ(m_.key_label[0][2], "Key 0");
    // A cleared keyboard binding is written as "none" and stays cleared
    // after the next load.
    m_.prefs.source[0] = 1;
    // The player argument counts from 1 and -1 stands for no key. This differs from the Backspace
    // above, which leaves a binding to key 0 and not an empty one. The label for no key is a dash.
    pvs_binds_n64_set_binding(&m_, 1, 1, 0, 0, -1);
    EXPECT_NE(slurp(binding_).find("\nkb.B.0=none\n"), std::string::npos);
    EXPECT_STREQ(m_.key_label[0][1], "\xe2\x80\x94");
    pvs_binds_n64_cfg_load(binding_.c_str());
    // The load call is given just the path and not the model, so the labels in m_ have to be
    // refreshed before they can show what was read.
    pvs_binds_refresh_all_labels(&m_);
    EXPECT_STREQ(m_.key_label[0][1], "\xe2\x80\x94");
}

TEST_F(ConsoleOps, NesKeysCameraAndZapper)
{
    load("nes", "keybinds.ini");
    m_.light_gun_offered = 1;
    EXPECT_EQ(m_.zapper_mouse, 1);
    std::string before = slurp(binding_);
    pvs_capture_begin_key(&m_, 4);
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_G)));
    EXPECT_EQ(changed_lines(before, slurp(binding_)), "a = G\n");
    EXPECT_STREQ(m_.key_label[0][4], "G");
    before = slurp(binding_);
    // Camera keys have a capture and labels of their own but share the binding file with the
    // buttons, so the one changed line also shows that the button lines were left alone.
    pvs_capture_begin_camera_key(&m_, 0);
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_H)));
    EXPECT_EQ(changed_lines(before, slurp(binding_)), "look_up = H\n");
    EXPECT_STREQ(m_.camera_key_label[0], "H");
    pvs_capture_begin_camera_key(&m_, 0);
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_BACKSPACE)));
    EXPECT_STREQ(m_.camera_key_label[0], "(unbound)");
    before = slurp(binding_);
    // The switch was on after loading, so a single toggle has to write false.
    pvs_zapper_toggle(&m_);
    EXPECT_EQ(changed_lines(before, slurp(binding_)), "mouse = false\n");
    pvs_binds_nes_reset_camera_keys(&m_);
    EXPECT_STREQ(m_.camera_key_label[0], "Keypad 8");
}

// The note the page shows for a change a file did not take, "" when none.
std::string refused_note(const std::string &file, const std::string &what)
{
    // The whole sentence is compared, so a change to the library's wording has to be made here
    // too. Returning "" when there is no match lets callers test for the note's presence and for
    // its absence.
    const std::string note =
        file + ": " + what + " was not changed, as the file is read-only. What is shown is what the file holds.";
    for (int i = 0; i < pvs_binds_note_count(); i++)
        if (pvs_binds_note(i) == note)
            return note;
    return "";
}

// Every profile's binding file made read-only: a capture leaves the file
// as it was, the library's table and the cell keep the key the file holds,
// and the page's note says why; the file made writable again, the next
// capture is written and the note goes. Before, the table and the cell
// took the new key while the file kept the old one.
TEST_F(ConsoleOps, AFileThatCannotBeWrittenKeepsItsKeyInTheTableAndTheCell)
{
    // The library's getters take different arguments, so each case wraps its own in a lambda
    // without captures, which converts to the plain function pointer held here.
    struct Case {
        const char *id, *file;
        int (*held)(const char *path);  // the library's key of player 1's action 4, slot 0
    } cases[] = {
        {"psx", "keybinds.ini", [](const char *p) { return pvs_binds_psx_key_get(p, 0, 4, 0); }},
        {"n64", "input.cfg",
         [](const char *p) {
             // This getter returns the kind and the value through pointers. Starting them at 0
             // makes the result defined even if the getter leaves them alone, and 0 is not the
             // scancode for G or H.
             int kind = 0, value = 0;
             pvs_binds_n64_cfg_get(p, 0, 4, 0, &kind, &value);
             return value;
         }},
        {"nes", "keybinds.ini", [](const char *p) { return pvs_binds_nes_key_get(p, 0, 4); }},
        {"genesis", "settings.ini", [](const char *p) { return pvs_binds_genesis_key_get(p, 0, 4); }},
        {"gb", "runtime_prefs.ini", [](const char *p) { return pvs_binds_gb_key_get(p, 4, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        load(c.id, c.file);
        pvs_capture_begin_key(&m_, 4);
        // The first capture runs while the file is writable. It gives every profile the same known
        // key, G, whatever its default was, so the refused change to H can be recognised.
        ASSERT_TRUE(feed(key_down(SDL_SCANCODE_G)));
        ASSERT_STREQ(m_.key_label[0][4], "G");
        const std::string held = slurp(binding_);
        fs::permissions(binding_, fs::perms(0444));
        // Capturing keeps the expected complaint out of the test output and lets its path be
        // checked. GoogleTest allows one capture of stderr at a time, so it has to be collected
        // before the next one begins.
        testing::internal::CaptureStderr();
        pvs_capture_begin_key(&m_, 4);
        // The event still counts as consumed although the key could not be stored, so the return
        // value does not tell whether the file was written.
        EXPECT_TRUE(feed(key_down(SDL_SCANCODE_H)));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(slurp(binding_), held);
        EXPECT_EQ(c.held(binding_.c_str()), SDL_SCANCODE_G);
        EXPECT_STREQ(m_.key_label[0][4], "G");
        EXPECT_NE(refused_note(c.file, "the key binding"), "") << err;
        EXPECT_NE(err.find(binding_.string()), std::string::npos) << err;

        fs::permissions(binding_, fs::perms(0644));
        pvs_capture_begin_key(&m_, 4);
        EXPECT_TRUE(feed(key_down(SDL_SCANCODE_H)));
        EXPECT_EQ(c.held(binding_.c_str()), SDL_SCANCODE_H);
        EXPECT_STREQ(m_.key_label[0][4], "H");
        EXPECT_EQ(refused_note(c.file, "the key binding"), "");
        pvs_binds_load_all(nullptr, nullptr, nullptr);
        // The psx and nes cases use the same file name, and input.ini is common to the profiles.
        // Deleting both keeps one case's G or H from being loaded by the next.
        fs::remove_all(dir_.path() / c.file);
        fs::remove(dir_ / "input.ini");
    }

    // The disc console's gamepad store, and the NES Zapper switch.
    load("psx", "keybinds.ini");
    use_pad(0);
    const fs::path store = dir_ / "input.ini";
    pvs_capture_begin_pad_button(&m_, 6);
    // North is stored as "y" and east as "b". The refused attempt below must leave "y", and the
    // later one must give "b".
    ASSERT_TRUE(feed(pad_button(kPad, SDL_GAMEPAD_BUTTON_NORTH)));
    ASSERT_STREQ(m_.pad_label[0][6], "y");
    std::string held = slurp(store);
    fs::permissions(store, fs::perms(0444));
    testing::internal::CaptureStderr();
    pvs_capture_begin_pad_button(&m_, 6);
    EXPECT_TRUE(feed(pad_button(kPad, SDL_GAMEPAD_BUTTON_EAST)));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(store), held);
    EXPECT_STREQ(m_.pad_label[0][6], "y");
    EXPECT_NE(refused_note("input.ini", "the gamepad binding"), "");
    fs::permissions(store, fs::perms(0644));
    pvs_capture_begin_pad_button(&m_, 6);
    EXPECT_TRUE(feed(pad_button(kPad, SDL_GAMEPAD_BUTTON_EAST)));
    EXPECT_STREQ(m_.pad_label[0][6], "b");
    EXPECT_EQ(refused_note("input.ini", "the gamepad binding"), "");
    pvs_binds_load_all(nullptr, nullptr, nullptr);
    fs::remove(binding_);
    fs::remove(store);

    load("nes", "keybinds.ini");
    m_.light_gun_offered = 1;
    held = slurp(binding_);
    fs::permissions(binding_, fs::perms(0444));
    testing::internal::CaptureStderr();
    pvs_zapper_toggle(&m_);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(binding_), held);
    EXPECT_EQ(m_.zapper_mouse, 1);
    EXPECT_NE(refused_note("keybinds.ini", "the Zapper switches"), "");
    fs::permissions(binding_, fs::perms(0644));
    pvs_zapper_toggle(&m_);
    // One toggle after the refusal gives 0. Had the refused toggle been kept somewhere, this one
    // would have switched the value back to 1.
    EXPECT_EQ(m_.zapper_mouse, 0);
    EXPECT_EQ(refused_note("keybinds.ini", "the Zapper switches"), "");
}

TEST_F(ConsoleOps, GenesisKeyAndPadBindings)
{
    load("genesis", "settings.ini");
    ASSERT_FALSE(fs::exists(binding_)) << "nothing is written before a change";
    pvs_capture_begin_key(&m_, 6); // C
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_V)));
    std::string text = slurp(binding_);
    // The first change writes the defaults along with it: the section begins with Up, which was
    // never touched. The numbers are SDL scancodes, 82 for Up and 25 for V.
    EXPECT_EQ(text.rfind("[input.p1]\nkey.Up = 82\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nkey.C = 25\n"), std::string::npos);
    EXPECT_STREQ(m_.key_label[0][6], "V");
    // Any device is taken on the Genesis.
    pvs_capture_begin_pad_button(&m_, 4);
    // Device 9 belongs to no player in the model, and use_pad() was not called. The push of -20000
    // on the right stick's horizontal axis, number 2 in SDL, is stored with its direction as
    // "axis:2:-".
    EXPECT_TRUE(feed(pad_axis(9, SDL_GAMEPAD_AXIS_RIGHTX, -20000)));
    EXPECT_EQ(changed_lines(text, slurp(binding_)), "pad.A = axis:2:-\n");
    EXPECT_STREQ(m_.pad_label[0][4], "rightx-");
}

TEST_F(ConsoleOps, GameBoyKeySlots)
{
    load("gb", "runtime_prefs.ini");
    pvs_capture_begin_key_alt(&m_, 4, 1); // a, second key
    // The Up key is the default first key of the up action. Giving it to a takes it away there, so
    // one capture changes two entries: up's first slot becomes "none" and a's second slot gets
    // scancode 82.
    EXPECT_TRUE(feed(key_down(SDL_SCANCODE_UP)));
    std::string text = slurp(binding_);
    EXPECT_NE(text.find("keyboard.up.0=none\n"), std::string::npos) << text;
    EXPECT_NE(text.find("keyboard.a.1=key:82\n"), std::string::npos) << text;
    EXPECT_STREQ(m_.key_label_alt[0][4], "Up");
    EXPECT_STREQ(m_.key_label[0][0], "(unbound)");
    pvs_binds_reset_player(&m_, 1);
    EXPECT_STREQ(m_.key_label[0][0], "Up");
}

} // namespace
