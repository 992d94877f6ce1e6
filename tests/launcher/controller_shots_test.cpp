// Pictures of the controller pages drawn by test hosts in the launcher's
// look: the disc console's gamepad and keyboard grids (a key bound twice in
// the warn colour), the N64 form after "Save Profile", the motion meter,
// the 3D camera table, the assist page and the controller page's shortcut
// block with the fractional fast-forward speed. Each is compared with its
// stored picture.
#include <gtest/gtest.h>

#include <imgui.h>
#include <SDL3/SDL.h>

#include <cstring>
#include <functional>
#include <string>

#include "golden_check.h"
#include "launcher/binds/binds.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/controller_pages.h"
#include "launcher/pages/pages.h"
#include "model_accessors_fixture.h"
#include "mods/mod_runtime.h"
#include "test_util.h"
#include "ui_harness.h"

namespace {

using launchertest::AccessorModel;

constexpr int kWidth = 1240;
constexpr int kHeight = 760;

PvsGamepadEntry pad(uint32_t id, const char *name, const char *guid)
{
    PvsGamepadEntry e{};
    e.instance_id = id;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.guid, sizeof e.guid, "%s", guid);
    return e;
}

const PvsDrawnControl *control(const std::string &label)
{
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        if (c.label == label)
            return &c;
    return nullptr;
}

// Each test works in a folder of its own: the pages write the runtimes'
// keybinds.ini and input.ini in the working folder.
class ControllerShots : public ::testing::Test {
protected:
    // The binding files by their plain names, in this test's folder, as in a
    // fresh launcher: an earlier test in the same process may have left its
    // own (since removed) folder as the binding path.
    void SetUp() override { pvs_binds_load_all(nullptr, nullptr, nullptr); }
    void TearDown() override
    {
        pvs_launcher_gamepads_set(nullptr, 0);
        pvs_binds_load_all(nullptr, nullptr, nullptr);
    }
    LauncherModel &build(const char *platform, int players)
    {
        a_.host.title = "Shots";
        a_.host.platform_name = platform;
        a_.host.max_players = players;
        return a_.build();
    }
    uitest::Picture draw(uitest::UiWindow &win, LauncherModel &m, const std::function<void()> &before = nullptr,
                         void (*page)(LauncherModel *, const LauncherTheme *) = pvs_page_controller_config)
    {
        uitest::Picture pic;
        for (int i = 0; i < 3; i++)
            pic = win.frame([&] {
                pvs_page_clear_drawn_controls();
                if (before)
                    before();
                page(&m, &theme_);
            });
        return pic;
    }
    // A real click: the pointer moved there and a press and release sent
    // through SDL, as the launcher's test script does.
    void click(uitest::UiWindow &win, LauncherModel &m, ImVec2 at)
    {
        int count = 0;
        SDL_Window **windows = SDL_GetWindows(&count);
        ASSERT_TRUE(windows && count > 0);
        SDL_Window *w = windows[0];
        SDL_free(windows);
        float scale = win.ui_scale();
        SDL_WarpMouseInWindow(w, at.x * scale, at.y * scale);
        // The warp's own motion comes back from the X server whenever it
        // does (late on a busy server): the pointer's place goes in with the
        // press, as the buttons do, so the click never lands where the
        // pointer was before.
        SDL_Event move{};
        move.type = SDL_EVENT_MOUSE_MOTION;
        move.motion.windowID = SDL_GetWindowID(w);
        move.motion.x = at.x * scale;
        move.motion.y = at.y * scale;
        SDL_PushEvent(&move);
        win.frame([&] { pvs_page_controller_config(&m, &theme_); });
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
            e.button.windowID = SDL_GetWindowID(w);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.down = down;
            e.button.clicks = 1;
            e.button.x = at.x * scale;
            e.button.y = at.y * scale;
            SDL_PushEvent(&e);
            win.frame([&] { pvs_page_controller_config(&m, &theme_); });
        }
        SDL_WarpMouseInWindow(w, 5.0f, float(kHeight - 5) * scale);
    }
    void expect_golden(const uitest::Picture &pic, const char *name)
    {
        EXPECT_EQ(uitest::check_golden(name, pic), "") << name;
    }
    testutil::TempDir dir_;
    testutil::ChangeDir in_dir_{dir_.path()};
    AccessorModel a_;
    LauncherTheme theme_ = pvs_theme_default();
};

void fill_psx_keys(LauncherModel &m)
{
    static const char *kKeys[24] = {"Up",  "Down", "Left", "Right", "W", "D", "S", "A", "Q", "1", "E", "3",
                                    "Z",   "C",    "Return", "Right Shift", "T", "G", "F", "H",
                                    "I",   "K",    "J",    "L"};
    std::memset(m.key_label[0], 0, sizeof m.key_label[0]);
    std::memset(m.key_label_alt[0], 0, sizeof m.key_label_alt[0]);
    for (int a = 0; a < 24; a++)
        std::snprintf(m.key_label[0][a], PVS_LABEL_CELL, "%s", kKeys[a]);
    std::strcpy(m.key_label_alt[0][6], "Space");
    std::strcpy(m.key_label_alt[0][14], "W");  // Start also on W, like Triangle
}

TEST_F(ControllerShots, DiscConsoleKeyboardGridMarksAKeyBoundTwice)
{
    LauncherModel &m = build("PLAYSTATION", 8);
    m.prefs.source[0] = 1;
    m.controller_page_player = 0;
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic = draw(win, m, [&] { fill_psx_keys(m); });
    const PvsDrawnControl *unbound_alt = nullptr;
    int dashes = 0;
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        if (c.label == "-") {
            dashes++;
            unbound_alt = &c;
        }
    EXPECT_EQ(dashes, 22) << "unbound alternate slots show '-'";
    EXPECT_TRUE(unbound_alt);
    expect_golden(pic, "controller_psx_keyboard");
}

TEST_F(ControllerShots, DiscConsoleGamepadGrid)
{
    LauncherModel &m = build("PLAYSTATION", 8);
    PvsGamepadEntry pads[] = {pad(7, "Arcade Pad", "03000000aaaa0000bbbb000000000000")};
    pvs_launcher_gamepads_set(pads, 1);
    pvs_player_assign(&m, 0, 2, 7, "Arcade Pad", pads[0].guid);
    static const char *kPad[24] = {"dpup", "dpdown", "dpleft", "dpright", "y", "b", "a", "x",
                                   "l1",   "l2",     "r1",     "r2",      "l3", "r3", "start", "select",
                                   "lefty-", "lefty+", "leftx-", "leftx+", "righty-", "righty+", "rightx-", ""};
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic = draw(win, m, [&] {
        for (int a = 0; a < 24; a++)
            std::snprintf(m.pad_label[0][a], PVS_LABEL_CELL, "%s", kPad[a]);
    });
    EXPECT_TRUE(control("(unbound)"));
    EXPECT_TRUE(control("Delete Gamepad") && control("Delete Gamepad")->enabled);
    expect_golden(pic, "controller_psx_gamepad");
}

TEST_F(ControllerShots, N64FormShowsTheSavedNotice)
{
    LauncherModel &m = build("NINTENDO 64", 4);
    PvsGamepadEntry pads[] = {pad(9, "N64 Pad", "05000000cccc0000dddd000000000000")};
    pvs_launcher_gamepads_set(pads, 1);
    pvs_player_assign(&m, 0, 2, 9, "N64 Pad", pads[0].guid);
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    draw(win, m);
    const PvsDrawnControl *save = control("Save Profile");
    ASSERT_TRUE(save);
    ASSERT_TRUE(save->enabled);
    click(win, m, ImVec2((save->min.x + save->max.x) / 2, (save->min.y + save->max.y) / 2));
    uitest::Picture pic = draw(win, m);
    EXPECT_FALSE(m.capture_active);
    EXPECT_TRUE(control("Input Profile Saved!"));
    EXPECT_NE(testutil::read_text(dir_ / "input.ini").find("05000000cccc0000dddd000000000000"), std::string::npos)
        << "the profile is saved under the pad's GUID";
    expect_golden(pic, "controller_n64_saved");
}

TEST_F(ControllerShots, MotionMeterOfPlayerOnesPad)
{
    a_.host.gyro_offered = 1;
    LauncherModel &m = build("SUPER NINTENDO", 2);
    PvsGamepadEntry pads[] = {pad(4, "Motion Pad", "03000000eeee0000ffff000000000000")};
    pads[0].gyro_active = 1;
    pads[0].gyro_reading = -4.0f;  // output +512 at sensitivity 1
    pvs_launcher_gamepads_set(pads, 1);
    pvs_player_assign(&m, 0, 2, 4, "Motion Pad", pads[0].guid);
    m.prefs.gyro_sensitivity = 1.0f;
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    expect_golden(draw(win, m), "controller_motion");
}

// A mod provider with one enabled camera feature, listed twice.
int camera_count(void *)
{
    return 2;
}

int camera_get(void *, int32_t index, ModFeatureInfo *out)
{
    std::snprintf(out->feature_name, sizeof out->feature_name, "Voxel %d", index);
    out->enabled = 1;
    out->camera_controls = 1;
    return 1;
}

TEST_F(ControllerShots, CameraTableDrawnOnce)
{
    LauncherModel &m = build("NINTENDO", 2);
    ModProviderTable table{};
    table.feature_count = camera_count;
    table.feature_get = camera_get;
    m.mod_provider = &table;
    m.prefs.source[0] = 1;
    static const char *kKeys[12] = {"Keypad 8", "Keypad 2", "Keypad 4", "Keypad 6", "Keypad 7", "Keypad 9",
                                    "Keypad +", "Keypad -", "Keypad /", "Keypad *", "Keypad 5", "Keypad 0"};
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic = draw(win, m, [&] {
        for (int i = 0; i < 12; i++)
            std::snprintf(m.camera_key_label[i], PVS_LABEL_CELL, "%s", kKeys[i]);
        m.camera_capture_active = 1;
        m.camera_capture_target = 6;
    });
    expect_golden(pic, "controller_camera");
}

const char *const kShortcutNames[3] = {"Infinite Lives", "Skip Cutscene", "Turbo Fire"};

void assist_host(LauncherHostConfig &h)
{
    h.assist_offered = 1;
    h.host_input_bindings = 1;
    h.shortcut_names = kShortcutNames;
    h.shortcut_count = 3;
    h.fast_forward_min = 10;
    h.fast_forward_max = 50;
    h.fast_forward_scale = 10;
}

TEST_F(ControllerShots, AssistPageAtScaleTen)
{
    assist_host(a_.host);
    LauncherModel &m = build("SUPER NINTENDO", 2);
    m.prefs.source[0] = 1;
    m.prefs.shortcut_key[0] = 58;   // F1
    m.prefs.shortcut_pad[1] = 1 + 4;
    m.prefs.fast_forward_speed = 25;
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic = draw(win, m, nullptr, pvs_page_assist_tools);
    EXPECT_FALSE(control("##assist_fast_forward_speed")) << "scale 10 has no whole-number slider";
    EXPECT_TRUE(control("Reset Assist Controls"));
    expect_golden(pic, "assist_page_scale10");
}

void assist_block(LauncherModel *m, const LauncherTheme *t)
{
    pvs_page_controller_assist_binds(m, t);
}

TEST_F(ControllerShots, ControllerPageAssistBlockAtScaleTen)
{
    assist_host(a_.host);
    LauncherModel &m = build("SUPER NINTENDO", 2);
    m.prefs.source[0] = 1;
    m.prefs.fast_forward_speed = 25;
    m.prefs.fast_forward_toggle = 1;
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic = draw(win, m, nullptr, assist_block);
    EXPECT_TRUE(control("##ff_slider"));
    EXPECT_TRUE(control("5x"));
    expect_golden(pic, "controller_assist_block_scale10");
}

} // namespace
