// Players, devices, multitap, the page switch with its netplay hook, the
// popups and the binding capture's model operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/console_profiles.h"
#include "model_accessors_fixture.h"

namespace {

using launchertest::AccessorModel;

// Assigning a device brings the player, the source and the texts into range, and keeps the pad
// fields consistent with the source. Source 7 is limited to 2, a gamepad, and -2 to 0, which is
// shown as None.
TEST(ModelPlayers, AssignGamepadAndKeyboard)
{
    AccessorModel b;
    LauncherModel &m = b.build();
    pvs_player_assign(&m, 1, 7, 4, nullptr, "030000005e0400008e02000014010000");
    EXPECT_EQ(m.prefs.source[1], 2);
    EXPECT_EQ(m.player_pad_index[1], 4);
    // The pin is the pad index plus one, which leaves 0 free to mean that no pad is pinned.
    EXPECT_EQ(m.prefs.pad_pin[1], 5);
    EXPECT_STREQ(m.player_pad_name[1], "Gamepad");
    EXPECT_STREQ(m.prefs.pad_guid[1], "030000005e0400008e02000014010000");
    // The generic name "Gamepad" says little, so the GUID is shown in its place when there is one.
    // Further down, the same name without a GUID is shown as it is.
    EXPECT_STREQ(pvs_player_device_label(&m, 1), "030000005e0400008e02000014010000");

    pvs_player_assign(&m, 1, 2, 0, "Xbox Controller", nullptr);
    EXPECT_STREQ(pvs_player_device_label(&m, 1), "Xbox Controller");
    EXPECT_STREQ(m.prefs.pad_guid[1], "");
    pvs_player_assign(&m, 1, 2, 0, "Gamepad", nullptr);
    EXPECT_STREQ(pvs_player_device_label(&m, 1), "Gamepad");

    // Player 9 lands on the last one, 7. The pad details passed along are dropped because the
    // source is the keyboard; kept, they would leave the player tied to a pad no longer in use.
    pvs_player_assign(&m, 9, 1, 3, "Pad", "guid");
    EXPECT_EQ(m.prefs.source[7], 1);
    EXPECT_EQ(m.prefs.pad_pin[7], 0);
    EXPECT_STREQ(m.player_pad_name[7], "");
    EXPECT_STREQ(m.prefs.pad_guid[7], "");
    EXPECT_STREQ(pvs_player_device_label(&m, 7), "Keyboard");
    pvs_player_assign(&m, 7, -2, 0, nullptr, nullptr);
    EXPECT_STREQ(pvs_player_device_label(&m, 7), "None");

    // Both texts are longer than their fields and must be cut with room for the terminator: 39
    // characters for the GUID and 63 for the name.
    std::string long_guid(60, 'f');
    pvs_player_assign(&m, 0, 2, 1, std::string(90, 'n').c_str(), long_guid.c_str());
    EXPECT_EQ(std::strlen(m.prefs.pad_guid[0]), 39u);
    EXPECT_EQ(std::strlen(m.player_pad_name[0]), 63u);
}

// This console offers no choice of types, so the type must be worked out again on each assignment:
// the keyboard gives 2 and a gamepad gives 1. A type left from the previous device would no longer
// match.
TEST(ModelPlayers, AssignFixesTheControllerTypeWithoutAProfileList)
{
    AccessorModel b;
    b.host.platform_name = "PLAYSTATION";
    b.host.controller_types_offered = 1;
    b.host.controller_types_listed = 1;
    LauncherModel &m = b.build();
    pvs_player_assign(&m, 2, 1, 0, nullptr, nullptr);
    EXPECT_EQ(m.prefs.controller_type[2], 2);
    pvs_player_assign(&m, 2, 2, 0, nullptr, nullptr);
    EXPECT_EQ(m.prefs.controller_type[2], 1);
}

TEST(ModelPlayers, KeyboardAndMouse)
{
    AccessorModel b;
    b.host.mouse_offered = 1;
    b.host.controller_types_offered = 1;
    b.host.controller_types_listed = 1;
    b.host.platform_name = "PLAYSTATION";
    LauncherModel &m = b.build();
    pvs_player_assign(&m, 0, 2, 3, "Pad", "guid");
    // Switching to keyboard and mouse goes through the same cleaning as an ordinary assignment:
    // the pin, the index and the GUID of the pad assigned above are all reset.
    pvs_player1_keyboard_mouse(&m, 1);
    EXPECT_EQ(m.prefs.source[0], 1);
    EXPECT_EQ(m.prefs.pad_pin[0], 0);
    EXPECT_EQ(m.player_pad_index[0], 0);
    EXPECT_STREQ(m.prefs.pad_guid[0], "");
    EXPECT_EQ(m.prefs.controller_type[0], 2);
    EXPECT_STREQ(pvs_player_device_label(&m, 0), "Keyboard + Mouse");
    pvs_player1_keyboard_mouse(&m, 0);
    EXPECT_STREQ(pvs_player_device_label(&m, 0), "Keyboard");

    // Without a mouse offered by the host the call changes nothing, so player 1 stays on source 2
    // and isn't moved to the keyboard.
    AccessorModel no_mouse;
    LauncherModel &n = no_mouse.build();
    n.prefs.source[0] = 2;
    pvs_player1_keyboard_mouse(&n, 1);
    EXPECT_EQ(n.prefs.source[0], 2);
    EXPECT_EQ(n.prefs.mouse_enabled, 0);
}

// The console allows eight players, but the limit stays at 2 until the multitap is switched on.
// The analog option has a condition of its own, the default controller type: refused with 2,
// allowed with 1.
TEST(ModelPlayers, PlayerLimitAndMultitapOnTheDiscConsole)
{
    AccessorModel b;
    b.host.platform_name = "PLAYSTATION";
    b.host.max_players = 8;
    b.host.default_controller_type = 2;
    LauncherModel &m = b.build();
    ASSERT_EQ(m.max_players, 8);
    EXPECT_TRUE(pvs_multitap_allowed(&m));
    EXPECT_FALSE(pvs_multitap_enabled(&m));
    EXPECT_EQ(pvs_player_limit(&m), 2);
    EXPECT_FALSE(pvs_multitap_analog_allowed(&m));
    pvs_multitap_analog_toggle(&m);
    EXPECT_EQ(m.prefs.multitap_analog, 0);
    pvs_multitap_toggle(&m);
    EXPECT_TRUE(pvs_multitap_enabled(&m));
    EXPECT_EQ(pvs_player_limit(&m), 8);

    pvs_open_controller_page(&m, 6);
    EXPECT_EQ(m.page, 2);
    EXPECT_EQ(m.controller_page_player, 6);
    // Switching the multitap off drops the limit from 8 to 2, so the controller page, open for
    // player 6, has to move to the last remaining player, index 1.
    pvs_multitap_toggle(&m);
    EXPECT_EQ(pvs_player_limit(&m), 2);
    EXPECT_EQ(m.controller_page_player, 1);

    m.default_controller_type = 1;
    EXPECT_TRUE(pvs_multitap_analog_allowed(&m));
    pvs_multitap_analog_toggle(&m);
    EXPECT_TRUE(pvs_multitap_analog_enabled(&m));

    AccessorModel snes;
    snes.host.max_players = 2;
    LauncherModel &s = snes.build();
    EXPECT_FALSE(pvs_multitap_allowed(&s));
    EXPECT_EQ(pvs_player_limit(&s), 2);
    pvs_multitap_toggle(&s);
    EXPECT_EQ(s.prefs.multitap, 0);
    // The index is held to the eight players the model has room for and not to this console's
    // limit of 2, so 40 becomes 7.
    pvs_open_controller_page(&s, 40);
    EXPECT_EQ(s.controller_page_player, 7);
}

// Kept at namespace scope because the hook is a plain function pointer without a user argument and
// has nowhere else to record to. The test using it clears it at its start and end.
std::vector<std::pair<int, int>> g_hook_calls;

void record_hook(int entering, int page)
{
    g_hook_calls.emplace_back(entering, page);
}

// The hook fires when the netplay pages, 3, 4, 8 and 9, are entered from outside or left for
// another page, and stays silent for moves among them. Each record holds 1 for entering or 0 for
// leaving, and then the new page.
TEST(ModelPages, NetplayHookOnEnteringAndLeaving)
{
    g_hook_calls.clear();
    AccessorModel b;
    LauncherModel &m = b.build();
    m.netplay_available = 1;
    m.netplay_page_hook = record_hook;
    pvs_set_page(&m, 3);
    ASSERT_EQ(g_hook_calls.size(), 1u);
    EXPECT_EQ(g_hook_calls[0], std::make_pair(1, 3));
    m.list_refresh_requested = 1;
    pvs_set_page(&m, 4);
    EXPECT_EQ(g_hook_calls.size(), 1u);
    EXPECT_EQ(m.list_refresh_requested, 0);
    EXPECT_EQ(m.page, 4);
    pvs_set_page(&m, 8);
    EXPECT_EQ(g_hook_calls.size(), 1u);
    // Pages outside the valid range are refused, and the page stays at 8. Since nothing changed,
    // the hook isn't called either.
    pvs_set_page(&m, 12);
    pvs_set_page(&m, -1);
    EXPECT_EQ(m.page, 8);
    pvs_set_page(&m, 0);
    ASSERT_EQ(g_hook_calls.size(), 2u);
    EXPECT_EQ(g_hook_calls[1], std::make_pair(0, 0));
    pvs_set_page(&m, 0);
    pvs_set_page(&m, 1);
    EXPECT_EQ(g_hook_calls.size(), 2u);
    pvs_set_page(&m, 9);
    ASSERT_EQ(g_hook_calls.size(), 3u);
    EXPECT_EQ(g_hook_calls[2], std::make_pair(1, 9));

    // Written to the field directly, which bypasses the hook. Going to the page already shown must
    // return early: the pending refresh survives, while a real change cleared it above.
    m.page = 3;
    m.list_refresh_requested = 1;
    pvs_set_page(&m, 3);
    EXPECT_EQ(m.list_refresh_requested, 1);

    AccessorModel off;
    LauncherModel &o = off.build();
    // A hook alone isn't enough. With netplay_available left at 0, entering and leaving page 3
    // adds no call to the three already recorded.
    o.netplay_page_hook = record_hook;
    pvs_set_page(&o, 3);
    pvs_set_page(&o, 0);
    EXPECT_EQ(g_hook_calls.size(), 3u);
    g_hook_calls.clear();
}

TEST(ModelPopups, SkipLauncherPgoAndDefaults)
{
    LauncherPrefs defaults{};
    AccessorModel b;
    LauncherModel &m = b.build();
    pvs_skip_launcher_prompt(&m);
    EXPECT_EQ(m.popup_skip_launcher, 1);
    pvs_skip_launcher_cancel(&m);
    EXPECT_EQ(m.popup_skip_launcher, 0);
    pvs_skip_launcher_prompt(&m);
    pvs_skip_launcher_confirm(&m);
    EXPECT_EQ(m.prefs.skip_launcher, 1);
    EXPECT_EQ(m.popup_skip_launcher, 0);
    // The prompt is needed only to switch the setting on. When it is already on, the same call
    // switches it off at once, with no popup to confirm.
    pvs_skip_launcher_prompt(&m);
    EXPECT_EQ(m.prefs.skip_launcher, 0);
    EXPECT_EQ(m.popup_skip_launcher, 0);

    pvs_pgo_prompt_open(&m);
    EXPECT_EQ(m.popup_pgo, 0);
    // The popup needs both a callback and an idle launcher, so the callback is supplied first and
    // the busy job is tried on its own before the prompt may open.
    m.pgo_cb = [](const char *, char *, int, char *, int, LauncherProgressFn, void *) { return 1; };
    m.job_busy = 1;
    pvs_pgo_prompt_open(&m);
    EXPECT_EQ(m.popup_pgo, 0);
    m.job_busy = 0;
    pvs_pgo_prompt_open(&m);
    EXPECT_EQ(m.popup_pgo, 1);
    pvs_pgo_cancel(&m);
    EXPECT_EQ(m.popup_pgo, 0);
    m.popup_fmv_timing = 1;
    pvs_fmv_timing_cancel(&m);
    EXPECT_EQ(m.popup_fmv_timing, 0);

    EXPECT_FALSE(pvs_defaults_available(&m));
    pvs_restore_defaults_prompt_open(&m);
    EXPECT_EQ(m.popup_restore_defaults, 0);
    AccessorModel d;
    d.host.host_default_prefs = &defaults;
    LauncherModel &dm = d.build();
    EXPECT_TRUE(pvs_defaults_available(&dm));
    pvs_restore_defaults_prompt_open(&dm);
    EXPECT_EQ(dm.popup_restore_defaults, 1);
    pvs_restore_defaults_cancel(&dm);
    EXPECT_EQ(dm.popup_restore_defaults, 0);
}

// A capture writes to the cell chosen by the controller page's player and the capture target. The
// steps change one condition at a time, and where a write must be refused they read the old value
// back.
TEST(ModelCapture, SetKeyAndPadWriteTheCapturedCell)
{
    AccessorModel b;
    b.host.shortcut_count = 2;
    LauncherModel &m = b.build();
    m.controller_page_player = 1;
    m.capture_active = 1;
    m.capture_target = 5;
    pvs_capture_set_key(&m, 44);
    EXPECT_EQ(m.prefs.key_binding[1][5], 44);
    pvs_capture_set_pad(&m, 3);
    // The capture is still waiting for a key, so the pad press is dropped; it is accepted once
    // capture_from_pad is set.
    EXPECT_EQ(m.prefs.pad_binding[1][5], 0);
    m.capture_from_pad = 1;
    pvs_capture_set_pad(&m, 3);
    EXPECT_EQ(m.prefs.pad_binding[1][5], 3);
    // Button cells of this console end at 11, so 12 is refused, although the array has a twelfth
    // index that could be read and written.
    m.capture_target = 12;
    pvs_capture_set_pad(&m, 9);
    EXPECT_EQ(m.prefs.pad_binding[1][12], 0);
    m.capture_is_shortcut = 1;
    m.capture_target = 1;
    pvs_capture_set_pad(&m, 1016);
    EXPECT_EQ(m.prefs.shortcut_pad[1], 1016);
    // With two shortcuts offered, indices 0 and 1 are valid and 2 is not.
    m.capture_target = 2;
    pvs_capture_set_pad(&m, 7);
    EXPECT_EQ(m.prefs.shortcut_pad[2], 0);
    m.capture_from_pad = 0;
    m.capture_target = 0;
    pvs_capture_set_key(&m, 43);
    EXPECT_EQ(m.prefs.shortcut_key[0], 43);
    // Two more refusals, a negative target and then a capture that isn't active. The 43 written
    // before must still be there after both.
    m.capture_target = -1;
    pvs_capture_set_key(&m, 50);
    m.capture_active = 0;
    m.capture_target = 0;
    pvs_capture_set_key(&m, 51);
    EXPECT_EQ(m.prefs.shortcut_key[0], 43);

    m.map_all_active = 1;
    m.map_all_position = 5;
    m.capture_active = 1;
    m.capture_wait_release = 1;
    m.camera_capture_active = 1;
    m.hotkey_capture_active = 1;
    pvs_capture_clear(&m);
    EXPECT_EQ(m.capture_active, 0);
    EXPECT_EQ(m.capture_is_shortcut, 0);
    EXPECT_EQ(m.capture_wait_release, 0);
    EXPECT_EQ(m.map_all_position, 0);
    EXPECT_EQ(m.map_all_active, 0);
    // Clearing ends the binding capture and the walk through all cells, but camera and hotkey
    // captures are separate and have their own calls to end them.
    EXPECT_EQ(m.camera_capture_active, 1);
    pvs_camera_capture_end(&m);
    pvs_hotkey_capture_end(&m);
    EXPECT_EQ(m.camera_capture_active, 0);
    EXPECT_EQ(m.hotkey_capture_active, 0);
}

// Steps through the map-all walk without assigning anything and collects the targets it visits.
// Cell 0 is the starting point and so isn't in the result, and the step that ends the walk adds
// nothing. The guard of 40 stops a walk that would never finish.
std::vector<int> walk_map_all(LauncherModel &m)
{
    std::vector<int> cells;
    m.map_all_active = 1;
    m.map_all_position = 0;
    m.capture_active = 1;
    m.capture_target = 0;
    for (int guard = 0; guard < 40 && m.map_all_active; guard++) {
        pvs_capture_map_all_step(&m);
        if (m.map_all_active)
            cells.push_back(m.capture_target);
    }
    return cells;
}

TEST(ModelCapture, MapAllWalkOnTheDiscConsole)
{
    AccessorModel b;
    b.host.platform_name = "PLAYSTATION";
    b.host.max_players = 8;
    LauncherModel &m = b.build();
    // The walk follows its own order and not the cell numbers. With the starting cell 0, these 23
    // targets cover cells 0 to 23 once each.
    std::vector<int> want = {1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
    EXPECT_EQ(walk_map_all(m), want);
    EXPECT_EQ(m.map_all_active, 0);
    EXPECT_EQ(m.capture_active, 0);
    EXPECT_EQ(m.map_all_position, 0);

    // A pad on the controller page's player: each cell waits for release and
    // captures from the pad.
    m.controller_page_player = 0;
    // The device decides how a cell is captured. With a pad, the button just pressed may still be
    // down, so the next cell must wait for its release; after the change to the keyboard both
    // flags have to be reset by the next step.
    pvs_player_assign(&m, 0, 2, 0, "DualShock", "guid");
    m.map_all_active = 1;
    m.map_all_position = 0;
    pvs_capture_map_all_step(&m);
    EXPECT_EQ(m.capture_target, 1);
    EXPECT_EQ(m.capture_from_pad, 1);
    EXPECT_EQ(m.capture_wait_release, 1);
    pvs_player_assign(&m, 0, 1, 0, nullptr, nullptr);
    pvs_capture_map_all_step(&m);
    EXPECT_EQ(m.capture_target, 2);
    EXPECT_EQ(m.capture_from_pad, 0);
    EXPECT_EQ(m.capture_wait_release, 0);

    // A pad with fewer cells: those beyond its count are skipped.
    ConsoleProfile small = *m.profile;
    // With 12 cells, targets 12 to 23 drop out of the walk while the others keep their relative
    // order.
    small.button_count = 12;
    m.profile = &small;
    want = {1, 2, 3, 6, 5, 7, 4, 8, 9, 10, 11};
    EXPECT_EQ(walk_map_all(m), want);

    // A step without an active walk must leave the position alone.
    m.map_all_active = 0;
    m.map_all_position = 3;
    pvs_capture_map_all_step(&m);
    EXPECT_EQ(m.map_all_position, 3);
}

} // namespace
