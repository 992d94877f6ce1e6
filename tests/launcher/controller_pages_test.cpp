// The controller pages' rules: the input-source list, the grid arrangement,
// duplicated keys, the deadzone range, the fast-forward speed, the gyro
// meter's output, Auto Map over real captures and a virtual gamepad, and
// a capture that must not follow the configured player to another one.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/launcher_input.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/controller_pages.h"
#include "launcher/pages/pages.h"
#include "model_accessors_fixture.h"
#include "test_util.h"
#include "ui_harness.h"

namespace {

using launchertest::AccessorModel;

// Makes a gamepad entry as the launcher would list it. Fields not set here, such as the gyro
// reading, stay zero, and snprintf cuts an overlong name or GUID to the field and terminates it.
PvsGamepadEntry pad(uint32_t id, const char *name, const char *guid)
{
    PvsGamepadEntry e{};
    e.instance_id = id;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.guid, sizeof e.guid, "%s", guid);
    return e;
}

// A launcher model for one platform name. The host fields are filled in before build() runs, so
// they are what the model is built from; a test that changes them later has to build again, as
// PadCapture does. The reference from m() is good for as long as this object lives.
struct Model {
    AccessorModel a;
    explicit Model(const char *platform, int players = 2)
    {
        a.host.title = "Pads";
        a.host.platform_name = platform;
        a.host.max_players = players;
        a.build();
    }
    LauncherModel &m() { return *a; }
};

// Reduces a source list to its labels, so that one comparison checks the names, their order and
// the number of entries.
std::vector<std::string> labels(const std::vector<PvsInputSource> &list)
{
    std::vector<std::string> out;
    for (const PvsInputSource &e : list)
        out.push_back(e.label);
    return out;
}

// Merges the three origins of an entry: saved controllers, the player's own pad and the attached
// pads. Seven inputs come down to four lines, in that order.
TEST(InputSources, SavedOwnAndConnectedPadsWithoutDuplicates)
{
    Model md("PLAYSTATION", 8);
    LauncherModel &m = md.m();
    m.prefs.multitap = 1;
    // Player 1 is on a pad that is no longer attached and has no saved entry.
    pvs_player_assign(&m, 0, 2, 7, "Old Pad", "g-own");
    PvsGamepadEntry pads[] = {pad(11, "Gamepad", "g-saved"), pad(12, "Arcade Stick", "g-two"),
                              pad(13, "Arcade Stick", "g-two")};
    // The last saved entry has an empty GUID, so it can't be matched to a pad and is left out of
    // the list although it has a name.
    std::vector<PvsSavedController> saved = {{"g-saved", "Saved Name", false},
                                             {"g-away", "Travel Pad", true},
                                             {"", "No Guid", true}};
    std::vector<PvsInputSource> list = pvs_input_source_list(&m, 0, pads, 3, saved);
    // The connected saved pad keeps its saved name: the pad only says
    // "Gamepad"; the unplugged saved one and the player's own pad are listed
    // disconnected; the second "g-two" is a duplicate.
    EXPECT_EQ(labels(list), (std::vector<std::string>{"Saved Name", "Travel Pad (disconnected)",
                                                      "Old Pad (disconnected)", "Arcade Stick"}));
    // Fatal, because the checks below subscript the list up to 3.
    ASSERT_EQ(list.size(), 4u);
    // The saved entry takes over instance id 11 from the attached pad with the same GUID; that
    // match is also what marks it connected.
    EXPECT_EQ(list[0].instance_id, 11);
    EXPECT_TRUE(list[0].connected);
    EXPECT_FALSE(list[1].connected);
    EXPECT_TRUE(list[1].enabled) << "a disconnected saved pad can still be chosen";
    // With no attached pad to supply an id, the player's own entry keeps the 7 it was assigned
    // with, and it is still the selected one.
    EXPECT_EQ(list[2].instance_id, 7);
    EXPECT_TRUE(list[2].selected);
    EXPECT_EQ(list[3].instance_id, 12);
}

// The same attached pad is listed against two saved entries. The saved name "Controller" says
// nothing about the pad and gives way to "Pro Pad", while "Mine" is kept over it.
TEST(InputSources, SavedPadWithoutOwnNameTakesTheConnectedName)
{
    Model md("PLAYSTATION", 8);
    PvsGamepadEntry pads[] = {pad(11, "Pro Pad", "g1")};
    std::vector<PvsInputSource> list = pvs_input_source_list(&md.m(), 0, pads, 1, {{"g1", "Controller", false}});
    EXPECT_EQ(labels(list), (std::vector<std::string>{"Pro Pad"}));
    list = pvs_input_source_list(&md.m(), 0, pads, 1, {{"g1", "Mine", true}});
    EXPECT_EQ(labels(list), (std::vector<std::string>{"Mine"}));
}

// Pads 20 and 21 report "Gamepad" and an empty name; on this console both are shown as
// "Controller". The pad held by player 2 stays in the list but can't be chosen by player 1.
TEST(InputSources, PadOfAnotherPlayerIsDisabledAndGamepadBecomesController)
{
    Model md("SUPER NINTENDO");
    LauncherModel &m = md.m();
    pvs_player_assign(&m, 1, 2, 21, "Gamepad", "g-b");
    PvsGamepadEntry pads[] = {pad(20, "Gamepad", "g-a"), pad(21, "", "g-b"), pad(22, "Other", "")};
    std::vector<PvsInputSource> list = pvs_input_source_list(&m, 0, pads, 3, {{"g-x", "Saved", true}});
    // Saved disc-console controllers belong to "psx" only; a pad without a
    // GUID is not listed.
    EXPECT_EQ(labels(list), (std::vector<std::string>{"Controller", "Controller"}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].enabled);
    EXPECT_FALSE(list[1].enabled) << "player 2 is on it";
    EXPECT_FALSE(list[0].selected);
    // For player 2 the same pad is enabled and selected.
    list = pvs_input_source_list(&m, 1, pads, 3, {});
    EXPECT_TRUE(list[1].enabled);
    EXPECT_TRUE(list[1].selected);
}

// An assignment can outlive the setting that allowed it. Player index 4 holds the pad, but with
// the multitap off the limit is 2, so that assignment doesn't block player 1; with it on, the same
// assignment counts again.
TEST(InputSources, PlayersBeyondTheLimitDoNotBlockAPad)
{
    Model md("PLAYSTATION", 8);
    LauncherModel &m = md.m();
    m.prefs.multitap = 0;  // limit 2
    pvs_player_assign(&m, 4, 2, 21, "Pad", "g-b");
    PvsGamepadEntry pads[] = {pad(21, "Pad", "g-b")};
    EXPECT_TRUE(pvs_input_source_list(&m, 0, pads, 1, {})[0].enabled);
    m.prefs.multitap = 1;
    EXPECT_FALSE(pvs_input_source_list(&m, 0, pads, 1, {})[0].enabled);
}

// The 40 pads have distinct GUIDs, so none is dropped as a duplicate and the cap alone shortens
// the list. The first 32 are kept in order, which makes "g31" the last.
TEST(InputSources, AtMost32Entries)
{
    Model md("SUPER NINTENDO");
    std::vector<PvsGamepadEntry> pads;
    for (int i = 0; i < 40; i++)
        pads.push_back(pad(uint32_t(100 + i), "Pad", ("g" + std::to_string(i)).c_str()));
    std::vector<PvsInputSource> list = pvs_input_source_list(&md.m(), 0, pads.data(), 40, {});
    ASSERT_EQ(list.size(), 32u);
    EXPECT_EQ(list.back().guid, "g31");
}

// On the NES profile, two pads with one GUID are both listed and their raw name is kept, unlike on
// the consoles above. The GUID can't tell them apart, so the selection goes by the instance id,
// here 6.
TEST(InputSources, RawPadsOnNesAreListedAsTheyAreAndChosenByPin)
{
    Model md("NINTENDO");
    LauncherModel &m = md.m();
    PvsGamepadEntry pads[] = {pad(5, "Gamepad", "same"), pad(6, "Gamepad", "same")};
    pvs_player_assign(&m, 0, 2, 6, "Gamepad", "same");
    std::vector<PvsInputSource> list = pvs_input_source_list(&m, 0, pads, 2, {});
    EXPECT_EQ(labels(list), (std::vector<std::string>{"Gamepad", "Gamepad"}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].selected);
    EXPECT_TRUE(list[1].selected) << "the pin names the second pad";
    // The assigned pad is not added as a disconnected line here: with no pads attached the list is
    // empty even though player 1 still has one.
    EXPECT_TRUE(pvs_input_source_list(&m, 0, nullptr, 0, {}).empty());
}

// "connected" only while the player's gamepad is attached.
TEST(InputSources, ConnectedOnlyWithThePlayersGamepadAttached)
{
    Model snes("SUPER NINTENDO");
    LauncherModel &m = snes.m();
    // The attached-pad list is shared by the whole program, so it is emptied here and again at the
    // end, to keep pads from leaking between tests.
    pvs_launcher_gamepads_set(nullptr, 0);
    pvs_player_assign(&m, 0, 0, 0, nullptr, nullptr);
    EXPECT_STREQ(pvs_section_player_connection(&m, 0), "not assigned");
    pvs_player_assign(&m, 0, 1, 0, nullptr, nullptr);
    EXPECT_STREQ(pvs_section_player_connection(&m, 0), "keyboard");
    pvs_player_assign(&m, 0, 2, 7, "Pad", "guid-a");
    EXPECT_STREQ(pvs_section_player_connection(&m, 0), "not connected");
    // The GUID outranks the instance id. Here id 7 matches but the GUID doesn't, so the player's
    // pad is absent; in the next list the id has changed to 3 but the GUID matches, so it is
    // present.
    PvsGamepadEntry other[] = {pad(7, "Other", "guid-b")};
    pvs_launcher_gamepads_set(other, 1);
    EXPECT_STREQ(pvs_section_player_connection(&m, 0), "not connected") << "another pad with the same instance id";
    PvsGamepadEntry mine[] = {pad(3, "Pad", "guid-a")};
    pvs_launcher_gamepads_set(mine, 1);
    EXPECT_STREQ(pvs_section_player_connection(&m, 0), "connected");
    // Without a kept GUID the instance id tells.
    pvs_player_assign(&m, 1, 2, 3, "Pad", nullptr);
    EXPECT_STREQ(pvs_section_player_connection(&m, 1), "connected");
    pvs_player_assign(&m, 1, 2, 4, "Pad", nullptr);
    EXPECT_STREQ(pvs_section_player_connection(&m, 1), "not connected");
    pvs_launcher_gamepads_set(nullptr, 0);
}

// Places on screen count row by row, while the layout is stored column by column. Place w lies in
// row w / columns and column w % columns, and reads cell column * rows + row. On the SNES, place 1
// is row 0, column 1 and so cell 3.
TEST(ControllerGrid, LayoutMappingAndFallbackByWidth)
{
    Model snes("SUPER NINTENDO");
    std::vector<int> got;
    for (int w = 0; w < 12; w++)
        got.push_back(pvs_grid_cell_button(&snes.m(), w, 12));
    // SNES 3 x 4, listed column by column: rows Up Right X L / Down A Y R /
    // Left B Start Select.
    EXPECT_EQ(got, (std::vector<int>{0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11}));
    // Four columns of 300 need exactly 1200, so this is the narrowest room in which the layout
    // still applies.
    EXPECT_EQ(pvs_grid_column_count(&snes.m(), 12, 1200.0f, 300.0f), 4);

    Model n64("NINTENDO 64", 4);
    got.clear();
    for (int w = 0; w < 18; w++)
        got.push_back(pvs_grid_cell_button(&n64.m(), w, 18));
    EXPECT_EQ(got, (std::vector<int>{4, 7, 2, 15, 8, 11, 5, 0, 3, 16, 9, 12, 6, 1, 14, 17, 10, 13}));
    EXPECT_EQ(pvs_grid_column_count(&n64.m(), 18, 1800.0f, 300.0f), 6);
    // A layout wider than the room would be cut off: columns by width.
    EXPECT_EQ(pvs_grid_column_count(&snes.m(), 12, 1199.0f, 300.0f), 3);
    // The fallback stops at 4 columns: 1799 / 300 would allow 5. It doesn't go below 1 either, as
    // the next check with room for less than one column shows.
    EXPECT_EQ(pvs_grid_column_count(&n64.m(), 18, 1799.0f, 300.0f), 4);
    EXPECT_EQ(pvs_grid_column_count(&n64.m(), 18, 100.0f, 300.0f), 1);

    // A layout that does not cover the button count falls back by width.
    EXPECT_EQ(pvs_grid_cell_button(&snes.m(), 5, 10), 5);
    // With 10 buttons the 12-cell layout doesn't apply, so the count is the room divided by 300,
    // rounded down and held between 1 and 4: 950 gives 3, 299 gives 0 and becomes 1, 5000 gives 16
    // and becomes 4.
    struct Case {
        float available;
        int columns;
    } cases[] = {{100.0f, 1}, {299.0f, 1}, {600.0f, 2}, {950.0f, 3}, {5000.0f, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(pvs_grid_column_count(&snes.m(), 10, c.available, 300.0f), c.columns) << c.available;
}

TEST(ControllerGrid, DuplicatedKeysNameTheOtherActions)
{
    Model md("PLAYSTATION", 8);
    LauncherModel &m = md.m();
    // Clears the labels left by building the model, so that the keys written below are the only
    // possible clashes.
    std::memset(m.key_label, 0, sizeof m.key_label);
    std::memset(m.key_label_alt, 0, sizeof m.key_label_alt);
    // Labels are indexed by player and then by action; key_label is column 0 and key_label_alt
    // column 1. The calls below take player, action and column in that order.
    std::strcpy(m.key_label[0][4], "W");       // Triangle
    std::strcpy(m.key_label_alt[0][6], "W");   // Cross, alternate
    std::strcpy(m.key_label_alt[0][4], "W");   // Triangle again, other slot
    std::strcpy(m.key_label[0][5], "D");
    std::strcpy(m.key_label[1][5], "D");       // another player's cell
    EXPECT_TRUE(pvs_grid_key_duplicated(&m, 0, 4, 0));
    EXPECT_TRUE(pvs_grid_key_duplicated(&m, 0, 6, 1));
    // The same key on player 2 is no clash, since duplicates are looked for within one player's
    // labels.
    EXPECT_FALSE(pvs_grid_key_duplicated(&m, 0, 5, 0));
    EXPECT_FALSE(pvs_grid_key_duplicated(&m, 0, 7, 0)) << "unbound";
    // The asked cell is skipped but its action is not: Triangle is named because its other column
    // holds "W" too. Asked from Cross, Triangle is named once although both of its columns match.
    EXPECT_EQ(pvs_grid_key_duplicates(&m, 0, 4, 0), "Triangle, Cross");
    EXPECT_EQ(pvs_grid_key_duplicates(&m, 0, 6, 1), "Triangle");
    // Long lists are cut at 160 bytes.
    for (int a = 0; a < 24; a++)
        std::strcpy(m.key_label[2][a], "Q");
    // The 160 bytes include the terminator, hence 159 characters. The list begins at action 1,
    // Down, because action 0 is the cell that was asked about.
    std::string all = pvs_grid_key_duplicates(&m, 2, 0, 0);
    EXPECT_EQ(all.size(), 159u);
    EXPECT_EQ(all.rfind("Down, Left, Right, Triangle", 0), 0u);
}

// The deadzone slider ends at 50 unless the stored value is already higher; then it ends at 100,
// so that the value still lies on the slider.
TEST(ControllerPage, DeadzoneRangeAndGyroOutput)
{
    EXPECT_EQ(pvs_deadzone_slider_max(0), 50);
    EXPECT_EQ(pvs_deadzone_slider_max(50), 50);
    EXPECT_EQ(pvs_deadzone_slider_max(51), 100);
    EXPECT_EQ(pvs_deadzone_slider_max(60), 100);
    // The output has the opposite sign of the rate: 1 at factor 1 gives -128. It is also limited:
    // a rate of 100 at factor 4 would reach 51200 at that slope but stops at 1536 in either
    // direction.
    EXPECT_FLOAT_EQ(pvs_gyro_output(1.0f, 1.0f), -128.0f);
    EXPECT_FLOAT_EQ(pvs_gyro_output(-100.0f, 4.0f), 1536.0f);
    EXPECT_FLOAT_EQ(pvs_gyro_output(100.0f, 4.0f), -1536.0f);
    PvsGamepadEntry e = pad(1, "Motion", "g");
    // A sensor reading that is not finite must count as no movement, both when it is read and when
    // it is converted; otherwise NaN would spread into the meter's arithmetic.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        e.gyro_reading = bad;
        EXPECT_EQ(pvs_gyro_rate(&e), 0.0f);
        EXPECT_EQ(pvs_gyro_output(bad, 1.0f), 0.0f);
    }
    e.gyro_reading = 0.5f;
    EXPECT_EQ(pvs_gyro_rate(&e), 0.5f);
    EXPECT_EQ(pvs_gyro_rate(nullptr), 0.0f);
}

TEST(AssistPage, TypedSpeedsAreClampedScaledAndRounded)
{
    LauncherModel m{};
    m.fast_forward_min = 10;
    m.fast_forward_max = 50;
    m.fast_forward_scale = 10;
    struct Case {
        double typed;
        int stored;
    } cases[] = {{9.3, 50}, {1.04, 10}, {2.25, 23}, {0.2, 10}, {3.0, 30}, {2.349, 23}};
    for (const Case &c : cases) {
        // A value outside the range, so a call that stored nothing can't pass on the result of the
        // case before.
        m.prefs.fast_forward_speed = -1;
        EXPECT_TRUE(pvs_fast_forward_store(&m, c.typed));
        EXPECT_EQ(m.prefs.fast_forward_speed, c.stored) << c.typed;
    }
    // NaN and infinity are refused, not clamped: the call returns false and the previous speed of
    // 31 stays.
    m.prefs.fast_forward_speed = 31;
    EXPECT_FALSE(pvs_fast_forward_store(&m, std::nan("")));
    EXPECT_FALSE(pvs_fast_forward_store(&m, HUGE_VAL));
    EXPECT_EQ(m.prefs.fast_forward_speed, 31);
}

// On the PlayStation profile the shortcut page's controller column needs a pad assigned to player
// 1 and attached. Attachment goes by GUID, so the pad assigned as id 9 is found again under id 3.
// The SNES profile shows the column even with the keyboard as source, and so does a null model.
TEST(AssistPage, ControllerColumnOnTheDiscConsoleNeedsPlayerOnesPad)
{
    Model psx("PLAYSTATION", 8);
    LauncherModel &m = psx.m();
    pvs_launcher_gamepads_set(nullptr, 0);
    m.prefs.source[0] = 1;
    EXPECT_FALSE(pvs_page_assist_shortcuts_visible(&m));
    pvs_player_assign(&m, 0, 2, 9, "Pad", "g9");
    EXPECT_FALSE(pvs_page_assist_shortcuts_visible(&m)) << "not connected";
    PvsGamepadEntry pads[] = {pad(3, "Pad", "g9")};
    pvs_launcher_gamepads_set(pads, 1);
    EXPECT_TRUE(pvs_page_assist_shortcuts_visible(&m)) << "same GUID";
    pvs_launcher_gamepads_set(nullptr, 0);
    Model snes("SUPER NINTENDO");
    snes.m().prefs.source[0] = 1;
    EXPECT_TRUE(pvs_page_assist_shortcuts_visible(&snes.m()));
    EXPECT_TRUE(pvs_page_assist_shortcuts_visible(nullptr));
}

// ---- Captures over a virtual gamepad ----

class PadCapture : public ::testing::Test {
protected:
    // Sets the binding paths to the test's own directory before building the model. The member md_
    // was already built once when the fixture was constructed, before those paths were set, so it
    // is built again here.
    void SetUp() override
    {
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
        pvs_binds_set_config_path((dir_ / "config.ini").c_str());
        testing::internal::CaptureStdout();
        pvs_binds_keybinds_locate((dir_ / "x").c_str());
        testing::internal::GetCapturedStdout();
        md_.a.host.title = "Pads";
        md_.a.host.platform_name = "SUPER NINTENDO";
        md_.a.build();
        // The Auto Map state is global and outlives a test, so it is reset on both sides of each
        // one.
        pvs_auto_map() = PvsAutoMap{};
    }
    // Undoes SetUp and attach() in reverse dependency order: the launcher's own gamepad handles
    // are closed first, then the test's joystick handle, then the virtual device is detached, and
    // SDL shuts down last. The checks on joy_ and pad_ cover a test that failed before attaching.
    void TearDown() override
    {
        pvs_auto_map() = PvsAutoMap{};
        pvs_launcher_gamepads_set(nullptr, 0);
        pvs_gamepad_close();
        if (joy_)
            SDL_CloseJoystick(joy_);
        if (pad_)
            SDL_DetachVirtualJoystick(pad_);
        SDL_Quit();
        pvs_binds_set_config_path(nullptr);
        // Players are numbered from 1 in this call, whereas the model's arrays and
        // pvs_player_assign count from 0. The reset keeps captured bindings from reaching the next
        // test.
        for (int p = 1; p <= 2; p++)
            pvs_binds_keybinds_reset_player(p);
    }
    LauncherModel &m() { return md_.m(); }
    // A virtual gamepad in the launcher's slots, given to player 1.
    void attach()
    {
        SDL_VirtualJoystickDesc desc;
        // Has to come before the fields are set, because it clears the descriptor and writes the
        // structure size that SDL checks.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = "Test Pad";
        pad_ = SDL_AttachVirtualJoystick(&desc);
        joy_ = SDL_OpenJoystick(pad_);
        PvsGamepadEntry list[8];
        testing::internal::CaptureStderr();
        // Expects the virtual pad to be the one gamepad found. Its name and GUID are taken from
        // the list and not from the descriptor, so the assignment matches what the launcher itself
        // sees.
        int n = pvs_gamepad_open(list, 8, false);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(n, 1);
        pvs_launcher_gamepads_set(list, n);
        pvs_player_assign(&m(), 0, 2, int(pad_), list[0].name, list[0].guid);
    }
    void axis(int a, int value)
    {
        // The new axis value takes effect at the next joystick update, so the update follows at
        // once; without it the page could still read the old position.
        SDL_SetJoystickVirtualAxis(joy_, a, Sint16(value));
        SDL_UpdateJoysticks();
    }
    // Hands a press and a release straight to the capture code. The virtual pad's own button state
    // is untouched, so Auto Map still finds the pad idle on the next frame.
    void feed_button(int button)
    {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
            // The event names the pad by the same instance id that attach() gave to player 1.
            e.gbutton.which = pad_;
            e.gbutton.button = Uint8(button);
            e.gbutton.down = down;
            testing::internal::CaptureStdout();
            pvs_binds_capture_event(&m(), &e);
            testing::internal::GetCapturedStdout();
        }
    }
    void escape()
    {
        SDL_Event e{};
        e.type = SDL_EVENT_KEY_DOWN;
        e.key.key = SDLK_ESCAPE;
        e.key.scancode = SDL_SCANCODE_ESCAPE;
        pvs_binds_capture_event(&m(), &e);
    }
    // One frame of the controller page; returns the grid's recorded lines.
    std::vector<std::string> draw()
    {
        // The record of drawn controls is shared and is cleared inside the frame, before the page
        // draws, so the result holds this frame's lines alone.
        std::vector<std::string> out;
        imgui_.frame([&] {
            pvs_page_clear_drawn_controls();
            pvs_page_controller_config(&m(), &theme_);
            for (const PvsDrawnControl &c : pvs_page_drawn_controls())
                out.push_back(c.label);
        });
        return out;
    }
    static bool has(const std::vector<std::string> &v, const std::string &s)
    {
        for (const std::string &x : v)
            if (x == s)
                return true;
        return false;
    }
    testutil::TempDir dir_;
    Model md_{"SUPER NINTENDO"};
    uitest::ImGuiContextScope imgui_;
    LauncherTheme theme_ = pvs_theme_default();
    // 0 is SDL's invalid joystick id, so it stands for "nothing attached" in TearDown.
    SDL_JoystickID pad_ = 0;
    SDL_Joystick *joy_ = nullptr;
};

// Follows Auto Map across frames. Drawing the page without an active capture starts the capture
// for the cell in next and advances next; a button press ends that capture, and the following draw
// moves on.
TEST_F(PadCapture, AutoMapWalksTheTwelveCellsAndWaitsForAnIdlePad)
{
    attach();
    m().controller_page_player = 0;
    draw();
    pvs_auto_map() = PvsAutoMap{0, 0};
    // Cells in grid order; each gets the pad's button number + 1 as label.
    const int kOrder[12] = {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11};
    for (int cell = 0; cell < 12; cell++) {
        // A deflected stick would be taken as the answer for the next cell, so the sequence has to
        // hold while the pad is busy. During these three frames no capture starts and next stays
        // at 5; centring the stick lets it go on.
        if (cell == 5) {
            axis(SDL_GAMEPAD_AXIS_LEFTX, 30000);
            for (int frame = 0; frame < 3; frame++) {
                std::vector<std::string> lines = draw();
                EXPECT_TRUE(has(lines, "Auto Map - release the controller to continue")) << frame;
                EXPECT_FALSE(m().capture_active);
                EXPECT_EQ(pvs_auto_map().next, 5);
            }
            axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
        }
        // This draw starts the capture, and next already points one further while it runs. The
        // status line is checked after a second draw. For cell 1 it reads "Auto Map 2/12 - press
        // Right on the controller", as the grid's second cell is button 3.
        std::vector<std::string> lines = draw();
        ASSERT_TRUE(m().capture_active) << cell;
        EXPECT_TRUE(m().capture_from_pad);
        EXPECT_EQ(m().capture_target, kOrder[cell]) << cell;
        EXPECT_EQ(pvs_auto_map().next, cell + 1);
        char status[96];
        std::snprintf(status, sizeof status, "Auto Map %d/12 - press %s on the controller", cell + 1,
                      m().profile->buttons[kOrder[cell]].name);
        lines = draw();
        EXPECT_TRUE(has(lines, status)) << status;
        // The same button answers all twelve cells, so a binding already used by another action
        // must not interrupt the walk.
        feed_button(SDL_GAMEPAD_BUTTON_SOUTH);
        EXPECT_FALSE(m().capture_active);
    }
    // One more draw is needed to finish: next stands at 12 after the last capture and is set to
    // -1, the idle value, when the page finds no cell left.
    draw();
    EXPECT_EQ(pvs_auto_map().next, -1) << "the sequence ends after the last cell";
    EXPECT_TRUE(has(draw(), "Auto Map All"));
}

// Escape has to end the whole sequence and not just the current cell. Two frames are drawn
// afterwards because a sequence still running would start its next capture on a draw.
TEST_F(PadCapture, EscapeStopsAutoMapWithoutTheNextCapture)
{
    attach();
    draw();
    pvs_auto_map() = PvsAutoMap{0, 0};
    draw();
    ASSERT_TRUE(m().capture_active);
    escape();
    EXPECT_FALSE(m().capture_active);
    draw();
    draw();
    EXPECT_FALSE(m().capture_active) << "no capture after Escape";
    EXPECT_EQ(pvs_auto_map().next, -1);
}

// The second field of the state is the player the sequence belongs to. The page shows another
// player here, so it neither starts a capture nor drops the sequence: next stays at 0.
TEST_F(PadCapture, AutoMapOfAnotherPlayerDoesNotRunHere)
{
    attach();
    pvs_auto_map() = PvsAutoMap{0, 1};
    std::vector<std::string> lines = draw();
    EXPECT_FALSE(m().capture_active);
    EXPECT_TRUE(has(lines, "Auto Map All"));
    EXPECT_EQ(pvs_auto_map().next, 0);
}

TEST_F(PadCapture, SwitchingThePlayerDuringACaptureStoresNothing)
{
    attach();
    m().controller_page_player = 0;
    draw();
    // Both players get the same pad, so the button event fits either of them. With separate pads
    // the press could be ignored for the wrong reason and the test would prove nothing.
    pvs_player_assign(&m(), 1, 2, int(pad_), "Test Pad", m().prefs.pad_guid[0]);
    pvs_binds_refresh_all_labels(&m());
    // Copied as strings, because the label buffers in the model are what a wrongly stored capture
    // would overwrite.
    std::string before_p2 = m().pad_label[1][6];
    std::string before_p1 = m().pad_label[0][6];
    pvs_capture_begin_pad_button(&m(), 6);
    ASSERT_TRUE(m().capture_active);
    // First way of switching: opening the page for player index 1 must end the capture begun for
    // player index 0, so the press that follows has nothing to answer.
    pvs_open_controller_page(&m(), 1);
    feed_button(SDL_GAMEPAD_BUTTON_SOUTH);
    // The page drawn for another player ends a capture too (the test script
    // sets the player without the page operation).
    draw();
    // Second way: the capture now belongs to player index 1 and the page's player is changed
    // directly. Nothing notices until the page is drawn, so the draw must come before the button
    // press.
    pvs_capture_begin_pad_button(&m(), 6);
    m().controller_page_player = 0;
    draw();
    feed_button(SDL_GAMEPAD_BUTTON_SOUTH);
    EXPECT_EQ(std::string(m().pad_label[1][6]), before_p2);
    EXPECT_EQ(std::string(m().pad_label[0][6]), before_p1);
    EXPECT_FALSE(m().capture_active);
}

} // namespace
