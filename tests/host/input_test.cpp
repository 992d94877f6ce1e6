// Keyboard, gamepads and hotkeys: keybinds.ini, the command table, the
// preferred-pad rule with SDL's virtual joysticks, triggers, sticks and
// gestures.
#include "host_test_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include "host/config/config.h"
#include "host/input/input.h"
#include "host/loop/main_loop.h"
#include "host/pacer/frame_blend.h"
}

namespace fs = std::filesystem;
using testutil::TempDir;

namespace {

// Records every call the commands make outside the input unit.
std::vector<std::string> g_calls;
// Stands in for the loop's pause flag. toggle_pause flips it and returns the new value, and SetUp
// clears it, so the first pause of a test is recorded as "pause 1" and the next as "pause 0".
int g_paused;
void rec(const std::string &s) { g_calls.push_back(s); }

// Fills the command table with captureless lambdas, which convert to the plain function pointers a
// C struct holds. They can't carry test state, which is why the log and the pause flag are
// globals. Operations not assigned here stay null from the {} initialiser.
InputCommandOps recording_ops()
{
    InputCommandOps ops{};
    // Action 1 is recorded as a save and any other value as a load.
    ops.slot_action = [](int a, int s) { rec((a == 1 ? "save " : "load ") + std::to_string(s)); };
    ops.after_state_load = [] { rec("after_load"); };
    ops.console_reset = [](uint32_t f) { rec("reset " + std::to_string(f)); };
    ops.window_scale_step = [](int s) { rec("scale " + std::to_string(s)); };
    ops.screenshot_request = [] { rec("screenshot"); };
    ops.update_output_size = [] { rec("output_size"); };
    // Gets the config as it was before the command and compares it with g_config, so a string such
    // as "fs=0->1" also shows that the command changed g_config before making this call.
    ops.sync_window_mode = [](const DesktopConfig *before) {
        rec("sync fs=" + std::to_string(before->fullscreen) + "->" + std::to_string(g_config.fullscreen) +
            " vsync=" + std::to_string(before->vsync) + "->" + std::to_string(g_config.vsync));
    };
    ops.frame_blend_enable = [] { rec(std::string("blend ") + (g_config.frame_blend ? "on" : "off")); };
    ops.pause_dim = [] { rec("dim"); };
    // Has to return the new state, because the dimmed pause acts on it: HotkeyTable expects "dim"
    // after "pause 1" but not after "pause 0".
    ops.toggle_pause = [] {
        g_paused = !g_paused;
        rec("pause " + std::to_string(g_paused));
        return g_paused;
    };
    ops.set_turbo = [](int on) { rec("turbo " + std::to_string(on)); };
    ops.request_overlay = [](int w) { rec("overlay " + std::to_string(w)); };
    // Reports no open overlay, so that hotkeys pressed on a pad run.
    // PadButtonsWithModifiersRunHotkeys swaps this one entry to see them held back.
    ops.overlay_active = [] { return 0; };
    ops.has_ingame_launcher = [] { return 1; };
    ops.runahead_configure = [](int n) { rec("runahead " + std::to_string(n)); };
    ops.set_volume = [] { rec("set_volume"); };
    ops.show_volume = [](int v) { rec("show_volume " + std::to_string(v)); };
    ops.toggle_fps = [] { rec("fps"); };
    ops.show_toast = [](const char *t, int ms) { rec(std::string("toast ") + t + " " + std::to_string(ms)); };
    ops.rewind_scrub = [](int d) { rec("scrub " + std::to_string(d)); };
    ops.rewind_step_back = [] { rec("commit"); };
    ops.rewind_close = [] { rec("close"); };
    return ops;
}

// SDL is started once for the suite, while the command table, the call log and the working
// directory are set up anew for each test. g_config is a global, so a test that depends on a
// setting assigns it first.
class InputTest : public ::testing::Test {
protected:
    // The variable has to be in the environment before SDL_Init, so that SDL finds the dummy video
    // driver and needs no display.
    static void SetUpTestSuite()
    {
        video_driver().reset(new testutil::ScopedEnv("SDL_VIDEODRIVER", "dummy"));
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
    }
    // SDL is shut down while the variable is still set; the environment is released afterwards.
    static void TearDownTestSuite()
    {
        SDL_Quit();
        video_driver().reset();
    }
    // Keeps the ScopedEnv in a function-local static, so no separate definition is needed outside
    // the class. Returning the pointer by reference lets the suite's set-up fill it and its
    // tear-down empty it at a chosen moment rather than at program exit.
    static std::unique_ptr<testutil::ScopedEnv> &video_driver()
    {
        static std::unique_ptr<testutil::ScopedEnv> env;
        return env;
    }

    // The members are constructed before this runs, so cd_ has already moved into the temporary
    // directory and relative file names land there. The closing scan starts the test from the pads
    // attached now; its log is captured to keep it out of the test output.
    void SetUp() override
    {
        // Has to come before the recording table is installed: TearDown puts this copy back, and
        // LoopCommandsActOnTheRunningLoop uses it to reach the real operations.
        saved_ops_ = g_input_ops;
        g_input_ops = recording_ops();
        g_calls.clear();
        g_paused = 0;
        config_set_max_players(2);
        testutil::write_text("none.ini", "");
        config_read_file("none.ini");
        testing::internal::CaptureStderr();
        input_rescan_gamepads();
        testing::internal::GetCapturedStderr();
    }
    // Handles are closed before their devices are detached, and the removal events are then
    // drained so that none waits in SDL's queue for the next test. The original operations return
    // last, so whatever the clean-up triggers still goes to the recorder.
    void TearDown() override
    {
        for (SDL_Joystick *j : opened_)
            SDL_CloseJoystick(j);
        for (SDL_JoystickID id : attached_)
            SDL_DetachVirtualJoystick(id);
        drain();
        // The preferences name pads by the ids of this test's devices, which mean nothing to the
        // next one.
        memset(g_config.preferred_pad, 0, sizeof g_config.preferred_pad);
        testing::internal::CaptureStderr();
        input_rescan_gamepads();
        testing::internal::GetCapturedStderr();
        g_input_ops = saved_ops_;
    }

    // Plugs in a software gamepad and returns its instance id. The input unit hears of it through
    // SDL's added events, so a test calls drain() or input_rescan_gamepads() before it looks for
    // the player.
    SDL_JoystickID attach(const char *name)
    {
        SDL_VirtualJoystickDesc desc;
        // Zeroes the description and stores its size in the version field, which SDL checks. It
        // must come before the other fields are set, or it would wipe them.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        // SDL's gamepad buttons 0 to 14 end with the four d-pad directions, so 15 is enough to
        // reach SDL_GAMEPAD_BUTTON_DPAD_UP, which a test presses.
        desc.nbuttons = 15;
        desc.name = name;
        SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(id, 0u) << SDL_GetError();
        attached_.push_back(id);
        return id;
    }

    // SDL sets virtual buttons through an open joystick, not an id. The handle is kept in opened_
    // for TearDown to close, so callers must not close it themselves.
    SDL_Joystick *handle(SDL_JoystickID id)
    {
        SDL_Joystick *j = SDL_OpenJoystick(id);
        opened_.push_back(j);
        return j;
    }

    // Feeds every queued SDL event to the input unit; returns the log.
    std::string drain()
    {
        // GoogleTest allows one stderr capture at a time, so drain() must not be called between a
        // test's own CaptureStderr and GetCapturedStderr.
        testing::internal::CaptureStderr();
        // Changes to a virtual joystick become events when the joysticks are updated, so this
        // comes before the queue is read.
        SDL_UpdateJoysticks();
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            input_handle_event(&e);
        return testing::internal::GetCapturedStderr();
    }

    TempDir dir_;
    // Declared after dir_ because its initialiser uses dir_.path(). Destruction runs the other way
    // round, so the directory change is undone while the directory object still exists.
    testutil::ChangeDir cd_{dir_.path()};
    InputCommandOps saved_ops_;
    std::vector<SDL_JoystickID> attached_;
    std::vector<SDL_Joystick *> opened_;
};

// With no pad the start-up scan says what to check on this platform (SDL
// picks pads up while the game runs; the event devices must be readable).
TEST_F(InputTest, NoPadsSaysWhatToCheckOnThisPlatform)
{
    int count = 0;
    // The count is what matters here; the id array SDL returns belongs to the caller and is freed
    // at once.
    SDL_free(SDL_GetJoysticks(&count));
    if (count > 0)
        GTEST_SKIP() << "this machine has joysticks attached";
    testing::internal::CaptureStderr();
    input_rescan_gamepads();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Gamepad] No joysticks detected. Plug a controller in (it is picked up while the game runs), "
                       "and check that this user may read /dev/input/event* (the input group).\n"),
              std::string::npos)
        << log;
    // Restricted to the "[Gamepad]" lines, so that text other code prints to stderr can't decide
    // the result.
    EXPECT_EQ(hosttest::lines_starting(log, "[Gamepad]").find("Windows"), std::string::npos) << log;
}

// Pad One is attached first and would take player 1, but that place is reserved for Pad Two, so it
// goes to player 2. The test checks this by hot-plug and by rescan, then presses a button, unplugs
// and replaces the pad.
TEST_F(InputTest, PreferredPadRuleWithTwoVirtualGamepads)
{
    SDL_JoystickID first = attach("Pad One");
    SDL_JoystickID second = attach("Pad Two");
    ASSERT_TRUE(SDL_IsGamepad(first));
    // The preference holds the instance id plus one, which keeps 0 free for "no preference", the
    // value TearDown writes.
    g_config.preferred_pad[0] = (int)second + 1;
    // Hot-plug events for both devices (joystick-added events as well).
    std::string log = drain();
    // The log counts players from 1, while the player field and the function arguments count from
    // 0: "player 2" here is index 1 below.
    EXPECT_NE(log.find("Found controller 'Pad One' assigning to player 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Found controller 'Pad Two' assigning to player 1\n"), std::string::npos) << log;
    ASSERT_NE(input_player_by_joystick(first), nullptr);
    EXPECT_EQ(input_player_by_joystick(first)->player, 1);
    EXPECT_EQ(input_player_by_joystick(second)->player, 0);
    // Reserved is answered from the asking pad's side: player index 0 is closed to the first pad
    // but open to the second, which the preference names.
    EXPECT_TRUE(input_player_reserved(0, first));
    EXPECT_FALSE(input_player_reserved(0, second));
    // A second added event for the same pad opens nothing.
    EXPECT_FALSE(input_open_gamepad(first));

    // The same result from the start-up scan, with its listing.
    testing::internal::CaptureStderr();
    input_rescan_gamepads();
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Gamepad] SDL reports 2 joystick(s). enable_gamepad=[1,1,0,0,0]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Gamepad]   #0 name=Pad One is_game_controller=1\n"), std::string::npos) << log;
    EXPECT_EQ(input_player_by_joystick(first)->player, 1);
    EXPECT_EQ(input_player_by_joystick(second)->player, 0);

    // A real button press on the second pad reaches player 1's gamepad word.
    SDL_Joystick *j = handle(second);
    // Sets the device state; the press reaches the input unit through the event that drain()
    // produces.
    SDL_SetJoystickVirtualButton(j, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    drain();
    EXPECT_EQ(input_gamepad_word(0), kPadBit_Up);
    EXPECT_EQ(input_gamepad_word(1), 0);
    // With a null key array the pads alone supply the frame word. Its low 24 bits hold just player
    // 1's Up, since player 2 presses nothing, and the two top bits, checked next, are both set
    // while both players have a pad.
    EXPECT_EQ(input_frame_word(nullptr) & 0xFFFFFF, (uint32_t)kPadBit_Up);
    EXPECT_EQ(input_frame_word(nullptr) >> 30, 3u);
    // Unplugging releases what it held and frees the slot.
    SDL_DetachVirtualJoystick(second);
    // The pad disappears with Up still down, so a word that kept its old bits would leave the
    // direction stuck.
    drain();
    EXPECT_EQ(input_gamepad_word(0), 0);
    EXPECT_EQ(input_player_by_joystick(second), nullptr);
    // Player 1 is no longer reserved: a new pad takes it.
    SDL_JoystickID third = attach("Pad Three");
    // preferred_pad[0] still names the detached pad. The reservation counts while that pad is
    // connected, so the newcomer isn't turned away.
    log = drain();
    EXPECT_NE(log.find("Found controller 'Pad Three' assigning to player 1\n"), std::string::npos) << log;
    EXPECT_EQ(input_player_by_joystick(third)->player, 0);
}

TEST_F(InputTest, NoFreePlayerLeavesThePadUnassigned)
{
    // With the second player's gamepad disabled, A takes the one open place and B finds none.
    g_config.enable_gamepad[1] = false;
    attach("A");
    SDL_JoystickID b = attach("B");
    std::string log = drain();
    // The log counts from 1, so player 0 means that no player was assigned, which the null lookup
    // confirms.
    EXPECT_NE(log.find("Found controller 'B' assigning to player 0\n"), std::string::npos) << log;
    EXPECT_EQ(input_player_by_joystick(b), nullptr);
}

// Builds the event by hand and leaves the virtual device alone, so exact axis values go straight
// to input_handle_event. Values must fit SDL's signed 16-bit range, -32768 to 32767.
SDL_Event axis_event(SDL_JoystickID id, int axis, int value)
{
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.which = id;
    e.gaxis.axis = (Uint8)axis;
    e.gaxis.value = (Sint16)value;
    return e;
}

TEST_F(InputTest, TriggerHysteresisAndStickSectors)
{
    SDL_JoystickID id = attach("Pad");
    drain();
    ASSERT_NE(input_player_by_joystick(id), nullptr);
    // The list is positional, in the order of the kCmd_Controls commands. L2 and R2 stand in the
    // last two places, so the analogue triggers drive the controller's L and R.
    testutil::write_text("t.ini", "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, L2, R2\n");
    config_read_file("t.ini");
    // The rows run in order, each starting from the state the last one left. A released trigger is
    // pressed at 16000 but not at 15999, and a held one lasts down to 12000 and lets go at 11999.
    // That is why 14000 reads as released in the first row while 13000 reads as held in the third.
    struct { int value; bool held; } trigger[] = {
        {14000, false}, {16000, true}, {13000, true}, {12000, true}, {11999, false}, {15999, false}, {32767, true}, {0, false},
    };
    for (auto &t : trigger) {
        SDL_Event e = axis_event(id, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, t.value);
        EXPECT_TRUE(input_handle_event(&e));
        EXPECT_EQ((input_gamepad_word(0) & kPadBit_L) != 0, t.held) << t.value;
    }
    SDL_Event r = axis_event(id, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 20000);
    input_handle_event(&r);
    // An exact comparison works because the last row above returned the left trigger to 0, so L is
    // no longer set.
    EXPECT_EQ(input_gamepad_word(0), kPadBit_R);

    // 14142 is about 20000 divided by the square root of 2, so the diagonal rows push the stick as
    // far from the centre as the straight ones.
    const int big = 20000, diag = 14142;
    // Positive y is down. Eight directions give sectors of 45 degrees, with edges 22.5 degrees
    // from each axis: (20000, 7000) lies at about 19 degrees and stays Right, (20000, 9000) at
    // about 24 becomes Down and Right. Along an axis 3276 is still centred and 3277 counts. In the
    // last row the squares add up to 2147483648, one more than a signed 32-bit int can hold.
    struct { int x, y; uint16_t bits; } stick[] = {
        {big, 0, kPadBit_Right},          {diag, diag, kPadBit_Down | kPadBit_Right},
        {0, big, kPadBit_Down},           {-diag, diag, kPadBit_Down | kPadBit_Left},
        {-big, 0, kPadBit_Left},          {-diag, -diag, kPadBit_Up | kPadBit_Left},
        {0, -big, kPadBit_Up},            {diag, -diag, kPadBit_Up | kPadBit_Right},
        {big, 7000, kPadBit_Right},       {big, 9000, kPadBit_Down | kPadBit_Right},
        {2000, 2000, 0},                  {3277, 0, kPadBit_Right},
        {3276, 0, 0},                     {-32768, -32768, kPadBit_Up | kPadBit_Left},
    };
    for (auto &s : stick) {
        // Each event carries one axis, so between the two calls the stick has the new x with the
        // previous row's y. The bits are read after both.
        SDL_Event x = axis_event(id, SDL_GAMEPAD_AXIS_LEFTX, s.x), y = axis_event(id, SDL_GAMEPAD_AXIS_LEFTY, s.y);
        input_handle_event(&x);
        input_handle_event(&y);
        EXPECT_EQ(input_stick_bits(0), s.bits) << s.x << "," << s.y;
    }
    // A keyboard d-pad press of player 1 overrides the stick.
    bool keys[SDL_SCANCODE_COUNT] = {};
    keybinds_load(nullptr);
    keys[SDL_SCANCODE_DOWN] = true;
    // The last row left the stick up and left. If the two sources were merged, Up and Left would
    // appear beside Down.
    EXPECT_EQ(input_player_word(keys, 0) & 0xF0, kPadBit_Down);
}

TEST_F(InputTest, PadButtonsWithModifiersRunHotkeys)
{
    SDL_JoystickID id = attach("Pad");
    drain();
    // A bare Save or Load means slot 0. Both bindings end in L1 and differ in their modifiers, so
    // with Back held and Guide up, L1 must choose Save.
    testutil::write_text("m.ini", "[GamepadMap]\nSave = Back+L1\nLoad = Back+Guide+L1\nPause = Start\n");
    config_read_file("m.ini");
    auto button = [&](int b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
        e.gbutton.which = id;
        e.gbutton.button = (Uint8)b;
        input_handle_event(&e);
    };
    button(kPad_Back, true);
    button(kPad_L1, true);
    button(kPad_L1, true);   // no change: ignored
    // Back is let go before L1. If the release of L1 were looked up with the modifiers held now,
    // it would end the plain L1 control instead of the Save that was pressed.
    button(kPad_Back, false);
    button(kPad_L1, false);  // uses the command chosen on press
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save 0"}));
    EXPECT_EQ(input_gamepad_word(0), 0);
    // Without Back the same button is an ordinary control again. The file gives no Controls line,
    // so this L comes from a mapping set elsewhere.
    button(kPad_L1, true);
    EXPECT_EQ(input_gamepad_word(0), kPadBit_L);
    button(kPad_L1, false);
    // Hotkeys from the pad do nothing while an overlay is open.
    g_calls.clear();
    // Replaces one operation in the installed table; TearDown restores the whole table, so the
    // change ends with this test.
    g_input_ops.overlay_active = [] { return 1; };
    button(kPad_Start, true);
    button(kPad_Start, false);
    EXPECT_TRUE(g_calls.empty());
}

// Presses and releases each command and compares the recorded calls. The rows share g_config and
// g_paused and so depend on their order: the second vsync row starts from what the first one left.
TEST_F(InputTest, HotkeyTable)
{
    struct Case {
        int command;
        std::vector<std::string> calls;
    };
    g_config.fullscreen = 0;
    g_config.vsync = 2;
    // Chosen near the top to show the limit: volume up goes from 98 to 100 and no further, and
    // volume down then gives 95.
    g_config.volume = 98;
    // Run-ahead goes from 3 to 4, wraps to 0, then goes to 1, which the last three rows follow.
    g_config.run_ahead = 3;
    const Case cases[] = {
        {kCmd_Load + 3, {"load 3", "after_load"}},
        {kCmd_Save + 19, {"save 19"}},
        {kCmd_Fullscreen, {"sync fs=0->1 vsync=2->2"}},
        {kCmd_Reset, {"reset 1", "after_load"}},
        {kCmd_PauseDimmed, {"pause 1", "dim"}},
        {kCmd_PauseDimmed, {"pause 0"}},
        {kCmd_WindowBigger, {"scale 1"}},
        {kCmd_WindowSmaller, {"scale -1"}},
        {kCmd_DisplayPerf, {"fps"}},
        {kCmd_ToggleRenderer, {"output_size"}},
        {kCmd_VolumeUp, {"set_volume", "show_volume 100"}},
        {kCmd_VolumeDown, {"set_volume", "show_volume 95"}},
        {kCmd_Screenshot, {"screenshot"}},
        {kCmd_ToggleVSync, {"sync fs=1->1 vsync=2->0"}},
        {kCmd_ToggleVSync, {"sync fs=1->1 vsync=0->1"}},
        {kCmd_ToggleRunAhead, {"runahead 4"}},
        {kCmd_ToggleRunAhead, {"runahead 0"}},
        {kCmd_ToggleRunAhead, {"runahead 1"}},
    };
    testing::internal::CaptureStdout();
    for (const Case &c : cases) {
        g_calls.clear();
        input_hotkey_command(c.command, true);
        EXPECT_EQ(g_calls, c.calls) << c.command;
        g_calls.clear();
        // These commands act on the press, so the release must record nothing.
        input_hotkey_command(c.command, false);
        EXPECT_TRUE(g_calls.empty()) << c.command;
    }
    input_hotkey_command(kCmd_ToggleWidescreen, true);
    std::string out = testing::internal::GetCapturedStdout();
    // Comparing the whole text also shows that the other commands in the table print nothing to
    // stdout.
    EXPECT_EQ(out, "New renderer = 1\nWidescreen is a per-title presentation setting; see the launcher's Mods page.\n");
    EXPECT_TRUE(g_config.settings_changed);
    EXPECT_EQ(g_config.fullscreen, 1);
    EXPECT_EQ(g_config.volume, 95);

    // Turbo and the controls follow the key.
    g_calls.clear();
    input_hotkey_command(kCmd_Turbo, true);
    input_hotkey_command(kCmd_Turbo, false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"turbo 1", "turbo 0"}));
    // Each player has twelve consecutive commands, and the later players follow on from
    // kCmd_ControlsP3. In the last row 12 * 5 + 9 skips five players from index 2 to index 7 and
    // picks the tenth control, Y.
    struct { int command, player; uint16_t bit; } controls[] = {
        {kCmd_Controls, 0, kPadBit_Up},         {kCmd_Controls + 6, 0, kPadBit_A},
        {kCmd_Controls + 7, 0, kPadBit_B},      {kCmd_ControlsP2 + 4, 1, kPadBit_Select},
        {kCmd_ControlsP3 + 11, 2, kPadBit_R},   {kCmd_ControlsP3 + 12 * 5 + 9, 7, kPadBit_Y},
    };
    for (auto &c : controls) {
        input_hotkey_command(c.command, true);
        EXPECT_EQ(input_keymap_word(c.player), c.bit) << c.command;
        input_hotkey_command(c.command, false);
        EXPECT_EQ(input_keymap_word(c.player), 0) << c.command;
    }
}

// Indexed by request number, 1 to 3; entry 0 is not counted.
int g_overlay_seen[4];
// Plays the overlay step of the loop. The range test keeps the index inside the array, and
// clearing the request stops the next iteration from counting it again.
int seen_overlay(HostLoop *loop, uint32_t)
{
    if (loop->overlay_request >= 1 && loop->overlay_request <= 3)
        g_overlay_seen[loop->overlay_request]++;
    loop->overlay_request = 0;
    return 1;
}
// Time stands still and sleeping returns at once, so the loop's pacing adds no real delay to the
// test.
double zero_clock(void *) { return 0.0; }
void no_sleep(void *, uint32_t) {}

// The commands that change the loop, with the real operations: the overlay
// commands reach the overlays of the running loop, Pause stops its frames,
// and the frame-blend toggle switches blending on, off and on with a line
// for each.
TEST_F(InputTest, LoopCommandsActOnTheRunningLoop)
{
    // Drops the recorder for this test, since the point is what the real operations do to the loop
    // that host_loop_start sets up.
    g_input_ops = saved_ops_;
    HostLoopOps ops{};
    ops.overlays = seen_overlay;
    HostClock clock{zero_clock, no_sleep, nullptr};
    HostLoop loop;
    host_loop_start(&loop, &ops, &clock, 60.0);
    memset(g_overlay_seen, 0, sizeof g_overlay_seen);
    for (int command : {kCmd_SaveStateMenu, kCmd_Rewind, kCmd_OpenLauncher}) {
        input_hotkey_command(command, true);
        input_hotkey_command(command, false);
        // One iteration per command consumes the request before the next command makes its own.
        host_loop_iterate(&loop);
    }
    EXPECT_EQ(g_overlay_seen[1], 1);
    EXPECT_EQ(g_overlay_seen[2], 1);
    EXPECT_EQ(g_overlay_seen[3], 0) << "no title here offers the in-game launcher";

    input_hotkey_command(kCmd_Pause, true);
    EXPECT_EQ(loop.paused, 1);
    // Pause toggles on each press, so a second press without a release between them resumes the
    // loop.
    input_hotkey_command(kCmd_Pause, true);
    EXPECT_EQ(loop.paused, 0);

    // A known start, so that three presses give on, off, on.
    g_config.frame_blend = false;
    g_config.settings_changed = false;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++)
        input_hotkey_command(kCmd_ToggleFrameBlend, true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(g_config.frame_blend);
    EXPECT_TRUE(g_config.settings_changed);
    EXPECT_NE(video_frame_blend_state(), nullptr);
    size_t on1 = err.find("frame blending on ([Graphics] FrameBlend)");
    size_t off = err.find("frame blending off ([Graphics] FrameBlend)");
    size_t on2 = err.rfind("frame blending on ([Graphics] FrameBlend)");
    // find gives the first "on" line and rfind the last. Had there been a single one, on1 and on2
    // would be equal and the ordering would fail; a missing "off" fails too, because npos is the
    // largest value.
    EXPECT_TRUE(on1 < off && off < on2 && on2 != std::string::npos) << err;
    video_frame_blend_shutdown();
    g_config.frame_blend = false;
}

// Goes through key codes rather than command numbers, so the lookup from key and modifiers to
// command is covered as well.
TEST_F(InputTest, KeyEventsAndRepeats)
{
    config_read_file("none.ini");
    input_key_down(SDLK_TAB, 0, true);
    input_key_down(SDLK_TAB, 0, false);
    input_key_down(SDLK_F1, 0, true);
    input_key_down(SDLK_F1, 0, true);   // key repeat loads again
    input_key_down(SDLK_F1, 0, false);
    // Shift+P is the pause without dimming: "pause 1" is recorded and no "dim" follows.
    input_key_down(SDLK_P, SDL_KMOD_LSHIFT, true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"turbo 1", "turbo 0", "load 0", "after_load", "load 0", "after_load",
                                                 "pause 1"}));
    g_calls.clear();
    input_key_down(SDLK_I, 0, true);
    EXPECT_EQ(g_calls.size(), 1u);
    // rfind with position 0 is a prefix test; the rest of the toast names the chosen mode and is
    // left open.
    EXPECT_EQ(g_calls[0].rfind("toast Audio: ", 0), 0u);
    EXPECT_TRUE(fs::exists("audio_interpolation.txt"));
    g_calls.clear();
    // Six keys give five calls: Return and Space both commit, and A has no meaning in the strip.
    for (uint32_t k : {SDLK_RETURN, SDLK_SPACE, SDLK_ESCAPE, SDLK_RIGHT, SDLK_LEFT, SDLK_A})
        rewind_strip_key(k);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"commit", "commit", "close", "scrub 1", "scrub -1"}));
}

TEST_F(InputTest, GesturesParseAndFireOnce)
{
    PadGesture g;
    testing::internal::CaptureStderr();
    input_parse_gesture(&g, "", "Select+R3", "rewind", "RewindGesture");
    EXPECT_TRUE(g.enabled);
    EXPECT_EQ(g.bits, kPadBit_Select);
    // R3 has no bit in the controller word, so a gesture keeps two masks: bits for controller
    // buttons and buttons for pad buttons, indexed by kPad number.
    EXPECT_EQ(g.buttons, 1u << kPad_R3);
    // Select by itself is refused and the default takes its place, so R3 is still required.
    input_parse_gesture(&g, "Select", "Select+R3", "rewind", "RewindGesture");
    EXPECT_EQ(g.buttons, 1u << kPad_R3);
    input_parse_gesture(&g, "Start+Turbo", "Select+L3", "launcher", "LauncherGesture");
    EXPECT_EQ(g.buttons, 1u << kPad_L3);
    input_parse_gesture(&g, "NONE", "Select+L3", "launcher", "LauncherGesture");
    EXPECT_FALSE(g.enabled);
    // Spaces separate names as "+" does, repeated ones are skipped, and "back" is another name for
    // Select. Parsing into the same object also replaces the disabled state left by the call
    // before.
    input_parse_gesture(&g, "back up  x", "Select+L3", "launcher", "LauncherGesture");
    EXPECT_EQ(g.bits, kPadBit_Select | kPadBit_Up | kPadBit_X);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[rewind] \"select\" is not a usable gesture; using Select+R3\n"
                   "[launcher] unknown button \"turbo\" in [Controller] LauncherGesture\n"
                   "[launcher] \"start+turbo\" is not a usable gesture; using Select+L3\n"
                   "[launcher] pad gesture disabled ([Controller] LauncherGesture = none)\n");
    EXPECT_FALSE(input_gesture_fired(&g, 0));
    uint32_t held = kPadBit_Select | kPadBit_Up | kPadBit_X;
    // A gesture fires once when all its buttons are down and stays quiet while they are held.
    // Letting go of Up and X arms it again, so the last call fires.
    EXPECT_TRUE(input_gesture_fired(&g, held));
    EXPECT_FALSE(input_gesture_fired(&g, held));
    EXPECT_FALSE(input_gesture_fired(&g, kPadBit_Select));
    EXPECT_TRUE(input_gesture_fired(&g, held));
}

TEST_F(InputTest, KeybindsFileForEightPlayers)
{
    // No file: the defaults are written.
    testing::internal::CaptureStdout();
    // The argument is the program's path, and its directory decides where keybinds.ini is looked
    // for: "game" gives the working directory, "bin/game" gives bin.
    keybinds_load("game");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(keybinds_path(), "keybinds.ini");
    EXPECT_EQ(out, "[Keybinds] Wrote keybinds.ini\n");
    std::string text = testutil::read_text("keybinds.ini");
    EXPECT_EQ(text.rfind("# SNES Controller Keybinds\n", 0), 0u);
    EXPECT_NE(text.find("rebind one if you do.\n\n[player1]\na       = X\nb       = Z\n"), std::string::npos) << text;
    EXPECT_NE(text.find("select  = Right Shift\nup      = Up\n"), std::string::npos);
    // Player 3 has no default keys, so no section is written for it.
    EXPECT_EQ(text.find("[player3]"), std::string::npos);

    // A launcher-written file with extra actions, a [player5] section of
    // unbound keys and an upper-case action name.
    fs::create_directory("bin");
    // The awkward lines must bind nothing: l2 is not a known action, nonsense is not a key, and
    // player9 is out of range. The last "b = Q" sits behind 300 spaces and must not count either,
    // not even as the tail of a split line.
    testutil::write_text("bin/keybinds.ini", "# Controller Keybinds\n[player1]\nA = K\nl2 = Q\n[player2]\nup = w\n"
                                             "start = enter\n[player5]\na = None\nb = nonsense\n[player9]\na = J\n"
                                             "[player3]\nselect = Tab\n" + std::string(300, ' ') + "b = Q\n");
    testing::internal::CaptureStdout();
    keybinds_load("bin/game");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded bin/keybinds.ini\n");
    EXPECT_EQ(keybinds_get(1, 0), SDL_SCANCODE_K);
    // The file doesn't mention b for player 1, so the default Z remains. Players count from 1
    // here, and actions follow the file order: a is 0, b is 1, start is 6, select is 7, up is 8.
    EXPECT_EQ(keybinds_get(1, 1), SDL_SCANCODE_Z);
    EXPECT_EQ(keybinds_get(2, 8), SDL_SCANCODE_W);
    EXPECT_EQ(keybinds_get(2, 6), SDL_SCANCODE_RETURN);
    EXPECT_EQ(keybinds_get(3, 7), SDL_SCANCODE_TAB);
    EXPECT_EQ(keybinds_get(3, 1), 0);
    // Also guards the unknown section: had "[player9]" been skipped while player 5 stayed current,
    // its "a = J" would have landed here.
    EXPECT_EQ(keybinds_get(5, 0), 0);

    bool keys[SDL_SCANCODE_COUNT] = {};
    keys[SDL_SCANCODE_K] = keys[SDL_SCANCODE_TAB] = keys[SDL_SCANCODE_W] = true;
    EXPECT_EQ(keybinds_player_buttons(keys, 1), kPadBit_A);
    EXPECT_EQ(keybinds_player_buttons(keys, 3), kPadBit_Select);
    EXPECT_EQ(keybinds_player_buttons(keys, 2), kPadBit_Up);
    // Only keyboard players read them.
    g_config.source[0] = 1;
    // W is down and bound to player 2, yet player 2's word is 0 because its source is not the
    // keyboard. These calls count players from 0, the keybinds functions from 1.
    g_config.source[1] = 0;
    EXPECT_EQ(input_keyboard_word(keys, 0), kPadBit_A);
    EXPECT_EQ(input_keyboard_word(keys, 1), 0);

    testing::internal::CaptureStdout();
    // Despite its name it writes the table as it stands now, as player 3's Tab below shows.
    keybinds_write_default("bin/keybinds.ini");
    testing::internal::GetCapturedStdout();
    text = testutil::read_text("bin/keybinds.ini");
    EXPECT_NE(text.find("[player3]\na       = None\nb       = None\nx       = None\ny       = None\nl       = None\n"
                        "r       = None\nstart   = None\nselect  = Tab\n"),
              std::string::npos)
        << text;
    // Player 5 has no keys but had a section in the loaded file, so the section is kept; player 4
    // had none and gets none.
    EXPECT_NE(text.find("[player5]\na       = None\n"), std::string::npos);
    EXPECT_EQ(text.find("[player4]"), std::string::npos);
    EXPECT_EQ(text.find("[player9]"), std::string::npos);
    // The rewrite reads back the same table, player 5 included.
    testing::internal::CaptureStdout();
    keybinds_load("bin/game");
    keybinds_write_default("bin/keybinds.ini");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testutil::read_text("bin/keybinds.ini"), text);
}

TEST_F(InputTest, KeyNamesAndTrim)
{
    // The codes are SDL scancodes: enter is 40, the value of SDL_SCANCODE_RETURN. Case is ignored,
    // and 0 stands both for None and for a name that isn't known, so a caller can't tell the two
    // apart.
    struct { const char *name; int code; } names[] = {
        {"Right Shift", 229}, {"x", SDL_SCANCODE_X}, {"F12", SDL_SCANCODE_F12}, {"enter", 40}, {"ESC", 41},
        {"lctrl", 224},       {"None", 0},           {"", 0},                    {"bogus", 0}, {"Backslash", 49},
    };
    for (auto &n : names)
        EXPECT_EQ(keybinds_key_from_name(n.name), n.code) << n.name;
    EXPECT_EQ(keybinds_key_from_name(nullptr), 0);
    // An array rather than a pointer to a literal, because the trimming happens in place. The
    // space inside "value x" has to survive.
    char t[] = " \t\r\n value x \v\f\n";
    keybinds_trim(t);
    EXPECT_STREQ(t, "value x");
}

} // namespace
