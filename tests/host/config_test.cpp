// Settings files: reader, warnings, bindings, migrations and the writer.
#include "test_util.h"

#include <gtest/gtest.h>
#include <SDL3/SDL_keycode.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" {
#include "host/config/config.h"
#include "host/config/config_internal.h"
}
#include "host/input/input.h"

namespace fs = std::filesystem;
using testutil::TempDir;

namespace {

// Runs each test in a fresh working folder (config.local.ini is relative).
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_set_max_players(2);
    }

    std::string read_with_errors(const std::string &file)
    {
        testing::internal::CaptureStderr();
        config_read_file(file.c_str());
        return testing::internal::GetCapturedStderr();
    }

    TempDir dir_;
    testutil::ChangeDir cd_{dir_.path()};
};

TEST_F(ConfigTest, DefaultTextIsExact)
{
    const char *t = config_default_text();
    EXPECT_EQ(strlen(t), 1983u);
    std::string s(t);
    EXPECT_EQ(s.substr(0, 10), "[General]\n");
    EXPECT_NE(s.find("\nLoad =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n"),
              std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 84),
              "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n");
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 67);
    // The default text reads back without a single warning.
    testutil::write_text("config.ini", s);
    EXPECT_EQ(read_with_errors("config.ini"), "");
    EXPECT_EQ(g_config.window_scale, 3);
    EXPECT_TRUE(g_config.no_sprite_limits);
    EXPECT_EQ(g_config.audio_freq, 32000);
}

TEST_F(ConfigTest, DefaultsWithoutFile)
{
    std::string err = read_with_errors("missing.ini");
    EXPECT_EQ(err, "Warning: Unable to read config file missing.ini\n");
    fs::create_directory("folder.ini");
    EXPECT_EQ(read_with_errors("folder.ini"),
              "Warning: Unable to read config file folder.ini: it is a folder, not a settings file; the defaults are "
              "used\n");
    EXPECT_EQ(g_config.audio_freq, 32040);
    EXPECT_EQ(g_config.vsync, 1);
    EXPECT_EQ(g_config.volume, 100);
    EXPECT_EQ(g_config.gamepad_deadzone, 3277);
    EXPECT_EQ(g_config.coverage_capture, -1);
    EXPECT_TRUE(g_config.enable_gamepad[0] && g_config.enable_gamepad[1] && !g_config.enable_gamepad[2]);
    EXPECT_EQ(g_config.source[0], 1);
    // Built-in keys apply to every row no file gave.
    EXPECT_EQ(config_lookup_key(SDLK_F1, 0), kCmd_Load);
    EXPECT_EQ(config_lookup_key(SDLK_F1, SDL_KMOD_LSHIFT), kCmd_Save);
    EXPECT_EQ(config_lookup_key(SDLK_RETURN, SDL_KMOD_RALT), kCmd_Fullscreen);
    EXPECT_EQ(config_lookup_key(SDLK_UP, 0), kCmd_Controls);
    EXPECT_EQ(config_lookup_key(SDLK_V, 0), kCmd_Controls + 11);
    EXPECT_EQ(config_lookup_key(SDLK_RSHIFT, SDL_KMOD_RSHIFT), kCmd_Controls + 4);
    EXPECT_EQ(config_lookup_key(SDLK_KP_PLUS, 0), kCmd_VolumeUp);
    EXPECT_EQ(config_lookup_key(SDLK_F11, 0), kCmd_SaveStateMenu);
    EXPECT_EQ(config_lookup_key(SDLK_L, SDL_KMOD_CTRL), 0);
    EXPECT_EQ(g_config.keyboard_controls_bound, 1);
    // Default gamepad map of players 1 and 2.
    EXPECT_EQ(config_lookup_joypad(kPad_DpadUp, 0), kCmd_Controls);
    EXPECT_EQ(config_lookup_joypad(kPad_B, 0), kCmd_Controls + 6);
    EXPECT_EQ(config_lookup_joypad(kPad_R1 + 17, 0), kCmd_ControlsP2 + 11);
    EXPECT_EQ(config_lookup_joypad(kPad_A + 2 * 17, 0), 0);
}

TEST_F(ConfigTest, KeyHandlersTable)
{
    struct Case {
        const char *section, *key, *value;
        bool ok;
    };
    const Case cases[] = {
        {"[Graphics]", "VSync", "adaptive", true},   {"[Graphics]", "VSync", "maybe", false},
        {"[Graphics]", "DisplayAspect", "squarepixels", true}, {"[Graphics]", "DisplayAspect", "16:9", false},
        {"[Graphics]", "WindowSize", "0x1280x720", true}, {"[Graphics]", "WindowSize", "1280", false}, {"[Graphics]", "WindowSize", "1280x", false},
        {"[Graphics]", "Bogus", "1", false},          {"[Video]", "Anything", "1", true},
        {"[Sound]", "AudioFreq", "96000", false},     {"[Sound]", "AudioFreq", "7999", false},
        {"[Sound]", "Bogus", "1", false},             {"[General]", "Autosave", "7", true},
        {"[Features]", "Anything", "1", false},       {"[Controller]", "SourceP3", "3", false},
        {"[Controller]", "SourceP9", "7", true},      {"[Controller.0300abcd]", "Controls", "x", true},
        {"[Diagnostics]", "ExposeCoverageMod", "2", false}, {"[Diagnostics]", "Other", "1", false},
        {"[Netplay]", "PlayerName", "Ann", true},     {"[GamepadMap]", "EnableGamepad9", "true", false},
        {"[KeyMap]", "TurboToggle", "F9", true},      {"[KeyMap]", "NoSuchRow", "F9", false},
        {"[Sound]", "Msu1Dir", "msu", true},          {"[GamepadMap]", "DeadzoneP2", "25", true},
        {"[GamepadMap]", "DeadzoneP2", "101", false}, {"[GamepadMap]", "DeadzoneP2", "2x", false},
        {"[GamepadMap]", "DeadzoneP2", "-1", false},  {"[GamepadMap]", "Deadzone", "40", true},
    };
    for (const Case &c : cases) {
        testutil::write_text("c.ini", std::string(c.section) + "\n" + c.key + " = " + c.value + "\n");
        std::string err = read_with_errors("c.ini");
        std::string expect = c.ok ? "" : std::string("c.ini:2: Can't parse '") + c.key + "'\n";
        EXPECT_EQ(err, expect) << c.section << " " << c.key << "=" << c.value;
    }
    testutil::write_text("c.ini", "[Graphics]\nWindowSize = 0x1280x720\nVSync = adaptive\nOutputMethod = OpenGL\n"
                                  "[Sound]\nVolume = 250\nAudioFreq = 44100\n[General]\nAutosave = 7\n"
                                  "[Video]\nRunAhead = 2\nLinearFilter = yes\n[Controller]\nSourceP2 = 2\n"
                                  "RewindGesture = Select+L3\n[Diagnostics]\nCoverageCapture = off\n");
    EXPECT_EQ(read_with_errors("c.ini"), "");
    EXPECT_EQ(g_config.window_width, 1280);
    EXPECT_EQ(g_config.window_height, 720);
    EXPECT_EQ(g_config.vsync, 2);
    EXPECT_EQ(g_config.output_method, 2);
    EXPECT_EQ(g_config.volume, 100);
    EXPECT_EQ(g_config.audio_freq, 44100);
    EXPECT_TRUE(g_config.autosave);
    EXPECT_EQ(g_config.run_ahead, 2);
    EXPECT_TRUE(g_config.linear_filtering);
    EXPECT_EQ(g_config.source[1], 2);
    EXPECT_TRUE(config_player_source_set(1));
    EXPECT_FALSE(config_player_source_set(0));
    EXPECT_FALSE(config_player_source_set(8));
    EXPECT_STREQ(g_config.rewind_gesture, "Select+L3");
    EXPECT_EQ(g_config.coverage_capture, 0);
}

// Player 2's own deadzone (a percentage) applies to player 2 only; without
// it player 2 uses GamepadDeadzone like everyone else. Player 1's launcher
// percentage (Deadzone) is not the game's: GamepadDeadzone is.
TEST_F(ConfigTest, PlayerTwoDeadzone)
{
    struct Case {
        const char *lines;
        int p1, p2, p3;
    } cases[] = {
        {"GamepadDeadzone = 6553\n", 6553, 6553, 6553},
        // 25 % of 32767 is 8191.75, rounded 8192; 100 % is the whole range.
        {"GamepadDeadzone = 6553\nDeadzoneP2 = 25\n", 6553, 8192, 6553},
        {"DeadzoneP2 = 100\nDeadzone = 40\n", 3277, 32767, 3277},
        {"DeadzoneP2 = 0\n", 3277, 0, 3277},
    };
    for (const Case &c : cases) {
        testutil::write_text("config.ini", std::string("[GamepadMap]\n") + c.lines);
        EXPECT_EQ(read_with_errors("config.ini"), "") << c.lines;
        EXPECT_EQ(config_player_deadzone(0), c.p1) << c.lines;
        EXPECT_EQ(config_player_deadzone(1), c.p2) << c.lines;
        EXPECT_EQ(config_player_deadzone(2), c.p3) << c.lines;
    }
    // A reload of the gamepad map leaves the deadzones as the launcher set
    // them.
    g_config.deadzone_p2 = 40;
    config_reload_gamepad_map("config.ini");
    EXPECT_EQ(g_config.deadzone_p2, 40);
}

TEST_F(ConfigTest, StartSettingsAndRenderer)
{
    testutil::write_text("s.ini", "[Graphics]\nOutputMethod = SDL-Software\n[Sound]\nAudioSamples = 1024\n"
                                  "[Controller]\nLauncherGesture = Start+L3\n");
    read_with_errors("s.ini");
    DesktopStartSettings st;
    config_start_settings(&st);
    EXPECT_EQ(st.output_method, 1);
    EXPECT_EQ(st.audio_samples, 1024);
    EXPECT_EQ(st.audio_freq, 32040);
    EXPECT_EQ(st.coverage_capture, -1);
    EXPECT_STREQ(st.launcher_gesture, "Start+L3");
    EXPECT_TRUE(g_config.output_method_given);
    EXPECT_STREQ(g_config.renderer, "");
}

TEST_F(ConfigTest, ReaderWarningsCarryFileAndLine)
{
    testutil::write_text("w.ini", "stray = 1\n[Bogus]\nignored = 1\n[Sound]\n  # comment only\nnoequals\n"
                                  "Volume = 50 # trailing comment\n[Features]\nX = 1\n");
    EXPECT_EQ(read_with_errors("w.ini"),
              "w.ini:1: Expecting [section]\n"
              "w.ini:2: Invalid .ini section [Bogus]\n"
              "w.ini:6: Expecting 'key=value'\n"
              "w.ini:9: Can't parse 'X'\n");
    EXPECT_EQ(g_config.volume, 50);
}

TEST_F(ConfigTest, LocalFileOverridesOnlyWhatItSets)
{
    testutil::write_text("config.ini", "[Graphics]\nWindowSize = 1280x720\nFullscreen = 1\n[Sound]\nVolume = 80\n");
    testutil::write_text("config.local.ini", "[Sound]\nVolume = 50\n[Graphics]\nWindowSize = 1920x1080\n");
    read_with_errors("config.ini");
    EXPECT_EQ(g_config.volume, 50);
    EXPECT_EQ(g_config.fullscreen, 1);
    EXPECT_EQ(g_config.window_width, 1920);
    EXPECT_EQ(g_config.window_height, 1080);
}

// Both files read under the line rules users write by: a byte-order mark,
// CRLF line ends, ";" comments at the start of a line and after a value,
// blanks inside a header's brackets, and the last line of a key counting
// over every copy of its section and over config.ini then config.local.ini.
TEST_F(ConfigTest, FilesAreReadAsUsersWriteThem)
{
    testutil::write_text("config.ini", "\xEF\xBB\xBF[General]\r\n"
                                       "; settings of mine\r\n"
                                       "SkipLauncher = 1 ; yes\r\n"
                                       "[ Sound ]\r\n"
                                       "Volume = 40\r\n"
                                       "EnableAudio = 0 ; muted\r\n"
                                       "[Graphics]\r\n"
                                       "Fullscreen = 1\r\n"
                                       "[\tSound\t]\r\n"
                                       "Volume = 30\r\n"
                                       "[GamepadMap]\r\n"
                                       "DeadzoneP2 = 30 ; old pad\r\n"
                                       "GamepadDeadzone = 9830\r\n"
                                       "GamepadDeadzone = 6553\r\n"
                                       "[KeyMap]\r\n"
                                       "Pause = ;\r\n");
    testutil::write_text("config.local.ini", "[Sound]\nVolume = 20 ; first\n[ sound ]\nVolume = 25\n"
                                             "[Graphics]\nFullscreen = 0\n");
    EXPECT_EQ(read_with_errors("config.ini"), "");
    EXPECT_TRUE(g_config.skip_launcher);
    EXPECT_FALSE(g_config.enable_audio);
    EXPECT_EQ(g_config.volume, 25);
    EXPECT_EQ(g_config.fullscreen, 0);
    EXPECT_EQ(g_config.deadzone_p2, 30);
    EXPECT_EQ(g_config.gamepad_deadzone, 6553);
    EXPECT_EQ(config_lookup_key(SDLK_SEMICOLON, 0), kCmd_Pause);
    fs::remove("config.local.ini");
}

TEST_F(ConfigTest, IncludesNestElevenLevels)
{
    fs::create_directory("inc");
    // main includes inc/l1.ini, l1 includes l2.ini ... l12 would be level 12.
    // With every level including the next one twice, 2^11 includes reach
    // past the limit: the depth is still said once, for what it is (not as
    // an unreadable file), and so is the limit of 100 includes.
    for (int twice = 0; twice <= 1; twice++) {
        testutil::write_text("config.ini", "!include \"inc/l1.ini\"\n");
        for (int i = 1; i <= 12; i++) {
            std::string next = "!include l" + std::to_string(i + 1) + ".ini\n";
            testutil::write_text("inc/l" + std::to_string(i) + ".ini",
                                 "[Sound]\nVolume = " + std::to_string(i) + "\n" + next + (twice ? next : ""));
        }
        std::string err = read_with_errors("config.ini");
        EXPECT_EQ(g_config.volume, 11);
        EXPECT_EQ(err, "Warning: includes nest more than 10 deep; inc/l12.ini and any include that deep are not "
                       "read\n" +
                           std::string(twice ? "Warning: more than 100 includes; inc/l7.ini and the ones after it "
                                               "are not read\n"
                                             : ""))
            << "twice " << twice;
    }
}

TEST_F(ConfigTest, KeyMapRowsAndDuplicates)
{
    testutil::write_text("k.ini", "[KeyMap]\nLoad = F11\nSaveStateMenu = F11\nPause = F5\nReset = F5\n"
                                  "Save = ,None,(unbound),Ctrl+Alt+F4\nControlsP2 = w\nVolumeUp = Shift+=\n"
                                  "VolumeDown = Shift+-\nScreenshot = NoSuchKey\nRewind = F12,F10\n");
    std::string err = read_with_errors("k.ini");
    EXPECT_EQ(err, "Duplicate key: 'F5'\nUnknown key: 'NoSuchKey'\n");
    EXPECT_EQ(config_lookup_key(SDLK_F11, 0), kCmd_SaveStateMenu);
    EXPECT_EQ(config_lookup_key(SDLK_F5, 0), kCmd_Pause);
    EXPECT_EQ(config_lookup_key(SDLK_F4, SDL_KMOD_LCTRL | SDL_KMOD_RALT), kCmd_Save + 3);
    EXPECT_EQ(config_lookup_key(SDLK_F4, SDL_KMOD_LCTRL), 0);
    EXPECT_EQ(config_lookup_key(SDLK_W, 0), kCmd_ControlsP2);
    EXPECT_EQ(config_lookup_key(SDLK_F10, 0), kCmd_Rewind);
    EXPECT_EQ(config_lookup_key(SDLK_KP_PLUS, 0), kCmd_VolumeUp);
    EXPECT_EQ(config_lookup_key(SDLK_KP_MINUS, 0), kCmd_VolumeDown);
    EXPECT_TRUE(config_migrated_volume_keys());
    EXPECT_EQ(g_config.keyboard_controls_bound, 3);
    // Key codes with bits beyond the scancode flag and 9 bits never match.
    EXPECT_EQ(config_lookup_key(0x10000u | SDLK_F5, 0), 0);
}

// A row given again replaces its earlier line, as every other key does:
// later in the file, in a repeated section, and in config.local.ini (which
// is said only within one file). The Null row, a list of keys to silence,
// is given as often as one likes.
TEST_F(ConfigTest, ARowGivenAgainReplacesItsEarlierLine)
{
    testutil::write_text("d.ini", "[KeyMap]\nPause = j\nPause = k\nNull = n\nNull = o\nReset = q\n[GamepadMap]\n"
                                  "Controls = A\nControls = B\nControlsP2 = X\n[keymap]\nPause = m\n");
    testutil::write_text("config.local.ini", "[KeyMap]\nPause = u\n[GamepadMap]\nControlsP2 = Y\n");
    EXPECT_EQ(read_with_errors("d.ini"), "Duplicate row: 'Pause'; the last one counts\n"
                                         "Duplicate row: 'Controls'; the last one counts\n"
                                         "Duplicate row: 'Pause'; the last one counts\n");
    EXPECT_EQ(config_lookup_key(SDLK_J, 0), 0);
    EXPECT_EQ(config_lookup_key(SDLK_K, 0), 0);
    EXPECT_EQ(config_lookup_key(SDLK_M, 0), 0);
    EXPECT_EQ(config_lookup_key(SDLK_U, 0), kCmd_Pause);
    EXPECT_EQ(config_lookup_key(SDLK_Q, 0), kCmd_Reset);
    EXPECT_EQ(config_lookup_joypad(kPad_A, 0), 0);
    EXPECT_EQ(config_lookup_joypad(kPad_B, 0), kCmd_Controls);
    EXPECT_EQ(config_lookup_joypad(kPad_X + kPad_Count, 0), 0);
    EXPECT_EQ(config_lookup_joypad(kPad_Y + kPad_Count, 0), kCmd_ControlsP2);
    // A reload reads the rows in effect again.
    config_reload_key_map("d.ini");
    config_reload_gamepad_map("d.ini");
    EXPECT_EQ(config_lookup_key(SDLK_J, 0), 0);
    EXPECT_EQ(config_lookup_key(SDLK_U, 0), kCmd_Pause);
    EXPECT_EQ(config_lookup_joypad(kPad_X + kPad_Count, 0), 0);
    EXPECT_EQ(config_lookup_joypad(kPad_Y + kPad_Count, 0), kCmd_ControlsP2);
    fs::remove("config.local.ini");
}

// A field is taken whole however long it is: a gamepad name followed by 260
// blanks and more text is no name, and a key row of more than 2,048 bytes
// binds its last key by its whole name ("F10", not a cut "F1").
TEST_F(ConfigTest, LongFieldsAreTakenWhole)
{
    std::string load = "Load = F2" + std::string(2041, ' ') + ", F10";  // a 2,047-byte cut ends in "F1"
    testutil::write_text("long.ini", "[GamepadMap]\nControls = DpadRight" + std::string(260, ' ') + "x, B\n[KeyMap]\n" +
                                         load + "\n");
    std::string err = read_with_errors("long.ini");
    EXPECT_NE(err.find("Unknown gamepad button: 'DpadRight"), std::string::npos) << err;
    EXPECT_EQ(config_lookup_joypad(kPad_DpadRight, 0), 0);
    EXPECT_EQ(config_lookup_joypad(kPad_B, 0), kCmd_Controls + 1);
    EXPECT_EQ(config_lookup_key(SDLK_F2, 0), kCmd_Load);
    EXPECT_EQ(config_lookup_key(SDLK_F10, 0), kCmd_Load + 1);
    EXPECT_EQ(config_lookup_key(SDLK_F1, 0), 0);
}

// Keys whose names the file cannot hold ("#" opens a comment, "," separates
// keys) are stored under words; the words read in any case.
TEST_F(ConfigTest, KeysStoredUnderWords)
{
    testutil::write_text("w.ini", "[KeyMap]\nFullscreen = Hash\nReset = Ctrl+Comma\nTurbo = keypad hash\n"
                                  "Rewind = Shift+Keypad Comma\n");
    EXPECT_EQ(read_with_errors("w.ini"), "");
    EXPECT_EQ(config_lookup_key(SDLK_HASH, 0), kCmd_Fullscreen);
    EXPECT_EQ(config_lookup_key(SDLK_COMMA, SDL_KMOD_LCTRL), kCmd_Reset);
    EXPECT_EQ(config_lookup_key(SDLK_KP_HASH, 0), kCmd_Turbo);
    EXPECT_EQ(config_lookup_key(SDLK_KP_COMMA, SDL_KMOD_RSHIFT), kCmd_Rewind);
    EXPECT_STREQ(keybinds_stored_key_name("#", "#,"), "Hash");
    EXPECT_STREQ(keybinds_stored_key_name("Keypad ,", ","), "Keypad Comma");
    EXPECT_STREQ(keybinds_stored_key_name("#", ","), "#") << "a file that takes \"#\" keeps the name";
    EXPECT_STREQ(keybinds_stored_key_name("Keypad =", "#,"), "Keypad =");
    EXPECT_EQ(keybinds_key_from_name("COMMA"), SDL_SCANCODE_COMMA);
    EXPECT_EQ(keybinds_key_from_name("Keypad Hash"), SDL_SCANCODE_KP_HASH);
}

TEST_F(ConfigTest, LauncherWrittenBindingsAreRead)
{
    // Hotkeys as the launcher writes them, its other consoles' hotkeys, and
    // its [GamepadMap] rows with an unbound place.
    testutil::write_text("l.ini", "[KeyMap]\nReset = Ctrl+R\nPauseDimmed = P\nSolarLive = None\nTurboToggle = F9\n"
                                  "WindowBigger = None\n[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, "
                                  "Start, B, A, Y, , Lb, Rb\nControlsP2 = A, B\nDeadzone = 20\n[Controller]\nGuidP1 = 0300\n"
                                  "[Controller.0300]\nControls = A\nDeadzone = 10\nName = Pad\nNameCustom = 1\n");
    EXPECT_EQ(read_with_errors("l.ini"), "");
    EXPECT_EQ(config_lookup_key(SDLK_R, SDL_KMOD_LCTRL), kCmd_Reset);
    EXPECT_EQ(config_lookup_key(SDLK_P, 0), kCmd_PauseDimmed);
    EXPECT_EQ(config_lookup_key(SDLK_F9, 0), kCmd_Load + 8);
    EXPECT_EQ(config_lookup_joypad(kPad_X, 0), 0);
    EXPECT_EQ(config_lookup_joypad(kPad_L1, 0), kCmd_Controls + 10);
    EXPECT_EQ(config_lookup_joypad(kPad_A + 17, 0), kCmd_ControlsP2);
    EXPECT_EQ(config_lookup_joypad(kPad_DpadLeft + 17, 0), 0);
}

TEST_F(ConfigTest, TooManyBindingsAreRefusedNotFatal)
{
    std::string many = "[KeyMap]\n";
    for (int i = 0; i < 10050; i++) {
        many += "Null = ";
        static const char *const mods[] = {"", "Shift+", "Ctrl+", "Alt+", "Shift+Ctrl+", "Shift+Alt+", "Ctrl+Alt+", "Shift+Ctrl+Alt+"};
        many += mods[i % 8];
        many += std::to_string(i / 8 % 10);
        many += "\n";
    }
    // Only 80 distinct keys above; add more distinct ones through scancode names.
    testutil::write_text("m.ini", many);
    std::string err = read_with_errors("m.ini");
    EXPECT_NE(err.find("Duplicate key"), std::string::npos);
    EXPECT_EQ(err.find("Too many"), std::string::npos);

    std::string pads = "[GamepadMap]\n";
    for (int i = 0; i < 1100; i++)
        pads += "Null = A\n";
    testutil::write_text("p.ini", pads);
    err = read_with_errors("p.ini");
    EXPECT_NE(err.find("Too many joypad keys"), std::string::npos);
    EXPECT_LE(config_pad_binding_count(), 1000);
}

TEST_F(ConfigTest, GamepadRowsWithModifiers)
{
    config_set_max_players(5);
    testutil::write_text("g.ini", "[GamepadMap]\nControls = DpadUp, DpadDown, , DpadRight, Back, Start, B, A, Y, X, L1, R2\n"
                                  "Load = Back+L1\nSave = Back+Guide+L1\nReset = Bogus\nControlsP5 = A\nGamepadDeadzone = 10000\n");
    std::string err = read_with_errors("g.ini");
    EXPECT_EQ(err, "Unknown gamepad button: 'Bogus'\n");
    EXPECT_EQ(config_lookup_joypad(kPad_DpadLeft, 0), 0);
    EXPECT_EQ(config_lookup_joypad(kPad_R2, 0), kCmd_Controls + 11);
    EXPECT_EQ(config_lookup_joypad(kPad_L1, 0), kCmd_Controls + 10);
    EXPECT_EQ(config_lookup_joypad(kPad_L1, 1u << kPad_Back), kCmd_Load);
    EXPECT_EQ(config_lookup_joypad(kPad_L1, (1u << kPad_Back) | (1u << kPad_Guide)), kCmd_Save);
    EXPECT_EQ(config_lookup_joypad(kPad_A + 4 * 17, 0), kCmd_ControlsP3 + 2 * 12);
    // Players 2 to 4 got the default map, player 5 only its given row.
    EXPECT_EQ(config_lookup_joypad(kPad_DpadUp + 3 * 17, 0), kCmd_ControlsP3 + 12);
    EXPECT_EQ(config_lookup_joypad(kPad_DpadUp + 4 * 17, 0), 0);
    EXPECT_EQ(g_config.gamepad_deadzone, 3277);
    EXPECT_TRUE(config_migrated_deadzone());
}

TEST_F(ConfigTest, ReloadsRebuildOnlyTheirStores)
{
    testutil::write_text("config.ini", "[GamepadMap]\nEnableGamepad1 = false\nEnableGamepad3 = false\n"
                                       "[KeyMap]\nPause = j\n[Sound]\nVolume = 40\n");
    read_with_errors("config.ini");
    testutil::write_text("config.ini", "[GamepadMap]\nEnableGamepad1 = true\nEnableGamepad3 = true\nControls = X\n"
                                       "[KeyMap]\nPause = k\n[Sound]\nVolume = 90\n");
    config_reload_key_map(nullptr);
    EXPECT_EQ(config_lookup_key(SDLK_K, 0), kCmd_Pause);
    EXPECT_EQ(config_lookup_key(SDLK_J, 0), 0);
    EXPECT_EQ(g_config.volume, 40);
    config_reload_gamepad_map(nullptr);
    EXPECT_FALSE(g_config.enable_gamepad[0]);
    EXPECT_TRUE(g_config.enable_gamepad[2]);
    EXPECT_EQ(config_lookup_joypad(kPad_X, 0), kCmd_Controls);
    EXPECT_EQ(config_lookup_joypad(kPad_DpadUp, 0), 0);
}

TEST_F(ConfigTest, AltHotkeysAndLauncherGesture)
{
    config_use_alt_hotkeys();
    config_enable_launcher_gesture();
    testutil::write_text("a.ini", "[KeyMap]\nLoad = F1,F2,F3,F4,F5,F6,F7,F8\n");
    read_with_errors("a.ini");
    EXPECT_EQ(config_lookup_key(SDLK_F11, 0), kCmd_Load + 6);
    EXPECT_EQ(config_lookup_key(SDLK_F12, 0), kCmd_Load + 7);
    EXPECT_EQ(config_lookup_key(SDLK_F7, 0), kCmd_SaveStateMenu);
    EXPECT_EQ(config_lookup_key(SDLK_F8, 0), kCmd_Rewind);
    EXPECT_EQ(config_lookup_key(SDLK_L, SDL_KMOD_LCTRL), kCmd_OpenLauncher);
    std::string alt = config_default_text();
    EXPECT_NE(alt.find("\nSaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n"), std::string::npos);
    g_config_alt_hotkeys = g_config_launcher_gesture = false;
}

const char kGoldenIn[] =
    "# my settings\r\n"
    "[General]\n"
    "Autosave = 0\n"
    "RunAhead = 0\n"
    "\n"
    "[Graphics]\n"
    "  windowscale=2\n"
    "# Fullscreen = 1\n"
    "Fullscreen   = 0\n"
    "Shader = old.slangp\n"
    "\n"
    "[Sound]\n"
    "Volume = 100\n"
    "Msu1Enabled = 1\n"
    "Msu1Dir = packs\n"
    "\n"
    "[Video]\n"
    "Vsync = 1\n"
    "Something = kept\n"
    "\n"
    "[Controller.03000000de280000ff11000001000000]\n"
    "Controls = A, B\n"
    "Name = Pad\n"
    "\n"
    "[MyTool]\n"
    "Volume = 7\n"
    "[Graphics]\n"
    "VSync = 1\n"
    "[KeyMap]\n"
    "VolumeUp = Shift+=";

// Only what changed is written, each on its line in effect (the last one,
// [Graphics] VSync below the earlier [Video] Vsync), in the user's
// spelling, with its line end; a setting no line gives goes after the body
// of its section's first copy or into a new section; settings at the value
// the file gives (the rewind rows at their defaults) are not added.
const char kGoldenOut[] =
    "# my settings\r\n"
    "[General]\n"
    "Autosave = 0\n"
    "RunAhead = 2\n"
    "SkipLauncher = 1\n"
    "\n"
    "[Graphics]\n"
    "  windowscale=4\n"
    "# Fullscreen = 1\n"
    "Fullscreen   = 1\n"
    "Shader = \n"
    "DisplayAspect = 8:7\n"
    "OutputMethod = OpenGL\n"
    "FrameBlend = 1\n"
    "\n"
    "[Sound]\n"
    "Volume = 35\n"
    "Msu1Enabled = 1\n"
    "Msu1Dir = packs\n"
    "AudioFreq = 48000\n"
    "\n"
    "[Video]\n"
    "Vsync = 1\n"
    "Something = kept\n"
    "\n"
    "[Controller.03000000de280000ff11000001000000]\n"
    "Controls = A, B\n"
    "Name = Pad\n"
    "\n"
    "[MyTool]\n"
    "Volume = 7\n"
    "[Graphics]\n"
    "VSync = adaptive\n"
    "[KeyMap]\n"
    "VolumeUp = Keypad +\n"
    "VolumeDown = Keypad -\n"
    "\n"
    "[GamepadMap]\n"
    "EnableGamepad2 = false\n"
    "\n"
    "[Netplay]\n"
    "PlayerName = Ann\n";

TEST_F(ConfigTest, GoldenRewriteIsByteExact)
{
    testutil::write_text("config.ini", kGoldenIn);
    read_with_errors("config.ini");
    EXPECT_TRUE(config_migrated_volume_keys());
    g_config.window_scale = 4;
    g_config.fullscreen = 1;
    g_config.display_aspect = 1;
    g_config.output_method = 2;
    config_set_shader(nullptr);
    g_config.audio_freq = 48000;
    g_config.enable_gamepad[1] = false;
    g_config.skip_launcher = true;
    strcpy(g_config.player_name, "Ann");
    g_config.frame_blend = true;
    g_config.vsync = 2;
    g_config.run_ahead = 2;
    g_config.volume = 35;
    config_enable_rewind_keys();
    ASSERT_TRUE(WriteConfigFile("config.ini"));
    EXPECT_EQ(testutil::read_text("config.ini"), kGoldenOut);
    EXPECT_FALSE(fs::exists("config.ini.tmp"));
    // Rewriting again changes nothing, and the file reads back the same values.
    ASSERT_TRUE(WriteConfigFile("config.ini"));
    EXPECT_EQ(testutil::read_text("config.ini"), kGoldenOut);
    EXPECT_EQ(read_with_errors("config.ini"), "config.ini:30: Invalid .ini section [MyTool]\n");
    EXPECT_EQ(g_config.vsync, 2);
    EXPECT_EQ(g_config.volume, 35);
    EXPECT_EQ(g_config.run_ahead, 2);
    g_config_rewind_keys = false;
}

// The rewrite leaves both files byte for byte when the loaded settings are
// what they give; a changed setting goes to its line in effect (the last
// one, in config.local.ini when that file sets it), keeping the key as
// written, the comment, the line end and the byte-order mark; a setting no
// line gives joins config.ini with the file's line end.
TEST_F(ConfigTest, TheRewriteChangesOnlyTheLinesInEffect)
{
    const std::string config = "\xEF\xBB\xBF[Graphics]\r\nwindowscale=2 ; small\r\nFullscreen = 0\r\n[Sound]\r\n"
                               "Volume = 40\r\nVolume=50 # last\r\nEnableAudio = off\r\n";
    const std::string local = "[ graphics ]\nFullscreen = 1 ; here\n";
    testutil::write_text("config.ini", config);
    testutil::write_text("config.local.ini", local);
    EXPECT_EQ(read_with_errors("config.ini"), "");
    ASSERT_TRUE(WriteConfigFile("config.ini"));
    EXPECT_EQ(testutil::read_text("config.ini"), config);
    EXPECT_EQ(testutil::read_text("config.local.ini"), local);

    g_config.volume = 60;
    g_config.fullscreen = 2;
    g_config.window_scale = 4;
    g_config.skip_launcher = true;
    ASSERT_TRUE(WriteConfigFile("config.ini"));
    EXPECT_EQ(testutil::read_text("config.ini"),
              "\xEF\xBB\xBF[Graphics]\r\nwindowscale=4 ; small\r\nFullscreen = 0\r\n[Sound]\r\nVolume = 40\r\n"
              "Volume=60 # last\r\nEnableAudio = off\r\n\r\n[General]\r\nSkipLauncher = 1\r\n");
    EXPECT_EQ(testutil::read_text("config.local.ini"), "[ graphics ]\nFullscreen = 2 ; here\n");
    read_with_errors("config.ini");
    EXPECT_EQ(g_config.volume, 60);
    EXPECT_EQ(g_config.fullscreen, 2);
    EXPECT_EQ(g_config.window_scale, 4);
    fs::remove("config.local.ini");
}

TEST_F(ConfigTest, MigrationsRewriteTheFile)
{
    testutil::write_text("config.ini", "[KeyMap]\nVolumeUp = Shift+=\nVolumeDown = Shift+-\n[GamepadMap]\nGamepadDeadzone = 10000\n");
    read_with_errors("config.ini");
    ASSERT_TRUE(config_migrated_volume_keys());
    ASSERT_TRUE(config_migrated_deadzone());
    ASSERT_TRUE(WriteConfigFile(nullptr));
    std::string out = testutil::read_text("config.ini");
    EXPECT_NE(out.find("[KeyMap]\nVolumeUp = Keypad +\nVolumeDown = Keypad -\n[GamepadMap]\nGamepadDeadzone = 3277\n"),
              std::string::npos)
        << out;
    read_with_errors("config.ini");
    EXPECT_FALSE(config_migrated_volume_keys());
    EXPECT_FALSE(config_migrated_deadzone());
}

// Rows of players from the player count on are left alone; a player's
// source row is written only when a file gave it (or the user chose it):
// the default source, written, would read back as the user's choice. A
// gamepad switch at the value the file gives (the default) is not added.
TEST_F(ConfigTest, PlayerRowsOnlyBelowPlayerCount)
{
    testutil::write_text("config.ini", "[Controller]\nSourceP5 = 2\nSourceP6 = 1\n");
    config_set_max_players(5);
    read_with_errors("config.ini");
    g_config.source[4] = 1;
    g_config.source[5] = 2;
    g_config.source[2] = 2; // changed, but never given nor chosen
    ASSERT_TRUE(WriteConfigFile("config.ini"));
    EXPECT_EQ(testutil::read_text("config.ini"), "[Controller]\nSourceP5 = 1\nSourceP6 = 1\n");
    // A player's gamepad switch that changed is written.
    g_config.enable_gamepad[4] = true;
    g_config.enable_gamepad[5] = true;
    ASSERT_TRUE(WriteConfigFile("config.ini"));
    EXPECT_EQ(testutil::read_text("config.ini"),
              "[Controller]\nSourceP5 = 1\nSourceP6 = 1\n\n[GamepadMap]\nEnableGamepad5 = true\n");
    // A source given (or chosen) is written with its value.
    g_config.source[1] = 2;
    g_config.source_given[1] = true;
    ASSERT_TRUE(WriteConfigFile("config.ini"));
    EXPECT_EQ(testutil::read_text("config.ini"), "[Controller]\nSourceP5 = 1\nSourceP6 = 1\nSourceP2 = 2\n\n"
                                                 "[GamepadMap]\nEnableGamepad5 = true\n");
}

TEST_F(ConfigTest, WriteFailuresKeepTheFile)
{
    // A folder in the way of the temporary file: nothing is replaced.
    testutil::write_text("config.ini", "[Sound]\nVolume = 10\n");
    fs::create_directory("config.ini.tmp");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteConfigFile("config.ini"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: unable to write config file config.ini\n");
    EXPECT_EQ(testutil::read_text("config.ini"), "[Sound]\nVolume = 10\n");
    // A path that exists but cannot be read is not rewritten at all.
    fs::create_directory("dir.ini");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteConfigFile("dir.ini"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("dir.ini"), std::string::npos);
    EXPECT_TRUE(fs::is_directory("dir.ini"));
}

// A config.local.ini that cannot be read whole (far larger than any
// settings file) hides which line of a key is in effect: neither file is
// written, and standard error says so.
TEST_F(ConfigTest, AConfigLocalIniNotReadWholeStopsTheRewrite)
{
    testutil::write_text("config.ini", "[Sound]\nVolume = 10\n");
    std::string big = "[Sound]\nVolume = 20\n";
    big.resize((size_t(1) << 20) + 1, '#');
    testutil::write_text("config.local.ini", big);
    read_with_errors("config.ini");
    EXPECT_EQ(g_config.volume, 10) << "a file past the bound is not read at all";
    g_config.volume = 30;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteConfigFile("config.ini"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Warning: config.local.ini holds 1048577 bytes, far more than a settings file holds (at most "
                  "1048576); its settings are not used, and neither it nor config file config.ini is written\n"),
              std::string::npos);
    EXPECT_EQ(testutil::read_text("config.ini"), "[Sound]\nVolume = 10\n");
    EXPECT_EQ(testutil::read_text("config.local.ini"), big);
    fs::remove("config.local.ini");
}

TEST_F(ConfigTest, ValuesCannotAddLines)
{
    strcpy(g_config.player_name, "Ann\n[KeyMap]\nReset = F1");
    ASSERT_TRUE(WriteConfigFile("v.ini"));
    std::string out = testutil::read_text("v.ini");
    // Cut at its line feed the name would read back as another: it is not
    // written at all.
    EXPECT_EQ(out.find("Ann"), std::string::npos);
    EXPECT_EQ(out.find("Reset"), std::string::npos);
}

} // namespace
