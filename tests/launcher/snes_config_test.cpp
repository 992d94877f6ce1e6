// config.ini import and export of the SNES profile's launcher keys, and the
// line-preserving setter the export writes through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/ini_lines.h"
#include "launcher/snes_config.h"
#include "test_util.h"

namespace {

class SnesConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = (dir_ / "config.ini").string();
        host_.platform_name = "SUPER NINTENDO";
        host_.config_path = path_.c_str();
        prefs_.audio_rate = 48000;
        prefs_.window_scale = 2;
    }
    void import_text(const std::string &text)
    {
        testutil::write_text(path_, text);
        pvs_snes_config_import(&prefs_, &host_);
    }
    std::string file() const { return testutil::read_text(path_); }

    testutil::TempDir dir_;
    std::string path_;
    LauncherHostConfig host_{};
    LauncherPrefs prefs_{};
};

TEST_F(SnesConfig, ProfileIsTheSuperNintendoIgnoringCase)
{
    EXPECT_EQ(pvs_is_snes_profile(&host_), 1);
    host_.platform_name = "super nintendo";
    EXPECT_EQ(pvs_is_snes_profile(&host_), 1);
    host_.platform_name = "PLAYSTATION";
    EXPECT_EQ(pvs_is_snes_profile(&host_), 0);
    host_.platform_name = nullptr;
    EXPECT_EQ(pvs_is_snes_profile(&host_), 0);
    EXPECT_EQ(pvs_is_snes_profile(nullptr), 0);
}

TEST_F(SnesConfig, ImportReadsEachTypeAndIgnoresBadValues)
{
    host_.shaders_offered = 1;
    host_.vsync_offered = 1;
    host_.display_aspect_offered = 1;
    host_.renderer_offered = 1;
    host_.rewind_offered = 1;
    std::string long_shader(512, 's');
    import_text("; a comment\n"
                "WindowScale = 7\n"             // outside any section: never matches
                "[graphics]\n"
                "WindowScale = 3 # big\n"
                "Shader = a#b.glslp\n"
                "OutputMethod = opengl\n"
                "VSync = adaptive\n"
                "DisplayAspect = SquarePixels\n"
                "IgnoreAspectRatio = TRUE\n"
                "Fullscreen = 3\n"              // out of range
                "Renderer = software ; fast\n"  // texts keep the comment
                "[Sound]\n"
                "AudioFreq = 7999\n"
                "AudioFreq = abc\n"
                "Volume = 40;quiet\n"
                "  [ Rewind ]  \n"
                "Depth = 600\n"
                "Interval = 61\n"
                "[Controller]\n"
                "SourceP1 = 2\n"
                "GuidP1 = 030000005e0400008e02000014010000\n"
                "[Graphics]\n"
                "Shader = " + long_shader + "\n");
    EXPECT_EQ(prefs_.window_scale, 3);
    EXPECT_STREQ(prefs_.shader_path, "a#b.glslp");
    EXPECT_EQ(prefs_.output_method, 2);
    EXPECT_EQ(prefs_.vsync, 3);
    EXPECT_EQ(prefs_.aspect, 1);
    EXPECT_EQ(prefs_.ignore_aspect, 1);
    EXPECT_EQ(prefs_.fullscreen, 0);
    EXPECT_STREQ(prefs_.renderer_name, "software ; fast");
    EXPECT_EQ(prefs_.audio_rate, 48000);
    EXPECT_EQ(prefs_.volume, 40);
    EXPECT_EQ(prefs_.rewind_buffer, 600);
    EXPECT_EQ(prefs_.rewind_interval, 0);
    EXPECT_EQ(prefs_.source[0], 2);
    EXPECT_STREQ(prefs_.pad_guid[0], "030000005e0400008e02000014010000");
}

TEST_F(SnesConfig, ImportValueForms)
{
    struct Case {
        const char *line;
        int32_t LauncherPrefs::*field;
        int32_t expected;
    } cases[] = {
        {"[Graphics]\nVSync = 0", &LauncherPrefs::vsync, 2},
        {"[Graphics]\nVSync = false", &LauncherPrefs::vsync, 2},
        {"[Graphics]\nVSync = TRUE", &LauncherPrefs::vsync, 1},
        {"[Graphics]\nVSync = 2", &LauncherPrefs::vsync, 7},
        {"[Graphics]\nDisplayAspect = 1:1", &LauncherPrefs::aspect, 2},
        {"[Graphics]\nDisplayAspect = CRT", &LauncherPrefs::aspect, 0},
        {"[Graphics]\nDisplayAspect = 3", &LauncherPrefs::aspect, 7},
        {"[Graphics]\nOutputMethod = SDL-Software", &LauncherPrefs::output_method, 1},
        {"[Graphics]\nOutputMethod = Vulkan", &LauncherPrefs::output_method, 7},
        {"[Sound]\nEnableAudio = false", &LauncherPrefs::audio_enabled, 0},
        {"[Sound]\nEnableAudio = 2", &LauncherPrefs::audio_enabled, 7},
        {"[Sound]\nAudioFreq = 96000", &LauncherPrefs::audio_rate, 96000},
        {"[Sound]\nAudioFreq = 96001", &LauncherPrefs::audio_rate, 7},
        {"[Sound]\nAudioFreq = 44100x", &LauncherPrefs::audio_rate, 7},
        {"[Sound]\nAudioFreq = 99999999999999999999", &LauncherPrefs::audio_rate, 7},
        {"[General]\nRunAhead = 4", &LauncherPrefs::run_ahead, 4},
        {"[General]\nRunAhead = 5", &LauncherPrefs::run_ahead, 7},
    };
    host_.vsync_offered = 1;
    host_.display_aspect_offered = 1;
    host_.run_ahead_offered = 1;
    for (const Case &c : cases) {
        prefs_ = LauncherPrefs{};
        prefs_.audio_enabled = prefs_.audio_rate = prefs_.output_method = prefs_.aspect = prefs_.vsync = 7;
        prefs_.*c.field = 7;
        import_text(c.line);
        EXPECT_EQ(prefs_.*c.field, c.expected) << c.line;
    }
    prefs_ = LauncherPrefs{};
    import_text("[GamepadMap]\nDeadzoneP2 = 35\n[controller]\nSourceP2 = 1\n");
    EXPECT_EQ(prefs_.deadzone[1], 35);
    EXPECT_EQ(prefs_.source[1], 1);
}

TEST_F(SnesConfig, GatedKeysAreSkippedWhenTheirFlagIsOff)
{
    import_text("[Graphics]\nShader = crt.glslp\nVSync = adaptive\nRenderer = opengl\n"
                "[Sound]\nMsu1Enabled = 1\nMsu1Dir = /msu\n[Rewind]\nEnabled = 1\n");
    EXPECT_STREQ(prefs_.shader_path, "");
    EXPECT_EQ(prefs_.vsync, 0);
    EXPECT_STREQ(prefs_.renderer_name, "");
    EXPECT_EQ(prefs_.msu1_enabled, 0);
    EXPECT_STREQ(prefs_.msu1_dir, "");
    EXPECT_EQ(prefs_.rewind_enabled, 0);
    host_.msu1_offered = 1;
    import_text("[Sound]\nMsu1Enabled = 1\nMsu1Dir = /msu\n");
    EXPECT_EQ(prefs_.msu1_enabled, 1);
    EXPECT_STREQ(prefs_.msu1_dir, "/msu");
}

TEST_F(SnesConfig, OverlongLinesAreDroppedWholeAndTheNextLineIsRead)
{
    std::string long_line = "Volume = 10" + std::string(3000 - 11, ' ');
    import_text("[Sound]\n" + long_line + "\nAudioFreq = 32000\n" + std::string(2047 - 9, ' ') +
                "Volume=55\n");
    EXPECT_EQ(prefs_.volume, 55);
    EXPECT_EQ(prefs_.audio_rate, 32000);
    prefs_.volume = 0;
    import_text("[Sound]\n" + std::string(2048 - 9, ' ') + "Volume=66\n");
    EXPECT_EQ(prefs_.volume, 0);
}

TEST_F(SnesConfig, OtherProfilesAndMissingFilesReadNothing)
{
    host_.platform_name = "NINTENDO 64";
    import_text("[Graphics]\nWindowScale = 5\n");
    EXPECT_EQ(prefs_.window_scale, 2);
    host_.platform_name = "SUPER NINTENDO";
    std::string missing = (dir_ / "missing.ini").string();
    host_.config_path = missing.c_str();
    pvs_snes_config_import(&prefs_, &host_);
    EXPECT_EQ(prefs_.window_scale, 2);
    pvs_snes_config_import(nullptr, &host_);
    pvs_snes_config_import(&prefs_, nullptr);
}

TEST_F(SnesConfig, ExportWritesOnlyChangedKeysAndTheGamepadSwitch)
{
    const std::string original = "# Orvane settings\n"
                                 "[Graphics]\n"
                                 "WindowScale = 2\n"
                                 "\n"
                                 "[Controller]\n"
                                 "# SourceP1 = 1\n"
                                 "SourceP2 = 0\n"
                                 "\n"
                                 "[GamepadMap]\n"
                                 "Controls = DpadUp, DpadDown\n"
                                 "EnableGamepad1 = false\n"
                                 "\n"
                                 "[KeyMap]\n"
                                 "Pause = P\n";
    testutil::write_text(path_, original);
    LauncherPrefs before = prefs_;
    before.source[0] = 1;
    LauncherPrefs now = before;
    now.source[0] = 2;
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_EQ(file(), "# Orvane settings\n"
                      "[Graphics]\n"
                      "WindowScale = 2\n"
                      "\n"
                      "[Controller]\n"
                      "SourceP1 = 2\n"
                      "SourceP2 = 0\n"
                      "\n"
                      "[GamepadMap]\n"
                      "Controls = DpadUp, DpadDown\n"
                      "EnableGamepad1 = true\n"
                      "\n"
                      "[KeyMap]\n"
                      "Pause = P\n");
    // Nothing changed: the file is left alone.
    testutil::write_text(path_, original);
    pvs_snes_config_export(&now, &now, &host_);
    EXPECT_EQ(file(), original);
}

TEST_F(SnesConfig, ExportSkipsValuesOutOfRangeAndUnsafeTexts)
{
    host_.renderer_offered = 1;
    host_.vsync_offered = 1;
    testutil::write_text(path_, "[Graphics]\nRenderer = opengl\n");
    LauncherPrefs before = prefs_;
    std::strcpy(before.renderer_name, "opengl");
    LauncherPrefs now = before;
    std::strcpy(now.renderer_name, "soft\nware");
    now.window_scale = 9;
    now.volume = 101;
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_EQ(file(), "[Graphics]\nRenderer = opengl\n");

    std::strcpy(now.renderer_name, "software");
    now.vsync = 2;
    now.output_method = 1;
    now.audio_enabled = 1;
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_EQ(file(), "[Graphics]\nRenderer = software\nOutputMethod = SDL-Software\nVSync = 0\n\n"
                      "[Sound]\nEnableAudio = 1\n");

    // A text that is not terminated inside its field is never written.
    testutil::write_text(path_, "");
    std::memset(now.renderer_name, 'x', sizeof now.renderer_name);
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_EQ(file().find("Renderer"), std::string::npos);
}

// Player 2's deadzone set back to the default loses its line only when
// player 1's is at the default too: without the line player 2 has player
// 1's deadzone (GamepadDeadzone), so with player 1 at 30 the line stays and
// says 10.
TEST_F(SnesConfig, PlayerTwosDeadzoneLineGoesOnlyWhenItWouldReadBackTheSame)
{
    static LauncherPrefs defaults;
    defaults = prefs_;
    defaults.deadzone[0] = defaults.deadzone[1] = 10;
    host_.host_default_prefs = &defaults;
    struct Case {
        int p1;
        const char *after;
    } cases[] = {{30, "[GamepadMap]\nDeadzone = 30\nDeadzoneP2 = 10\n"}, {10, "[GamepadMap]\nDeadzone = 10\n"}};
    for (const Case &c : cases) {
        testutil::write_text(path_, "[GamepadMap]\nDeadzone = " + std::to_string(c.p1) + "\nDeadzoneP2 = 20\n");
        LauncherPrefs before = prefs_;
        before.deadzone[0] = c.p1;
        before.deadzone[1] = 20;
        LauncherPrefs now = before;
        now.deadzone[1] = 10;
        pvs_snes_config_export(&now, &before, &host_);
        EXPECT_EQ(file(), c.after) << c.p1;
    }
}

TEST_F(SnesConfig, ExportForOtherProfilesWritesNothing)
{
    host_.platform_name = "GAME BOY";
    LauncherPrefs now = prefs_;
    now.window_scale = 4;
    pvs_snes_config_export(&now, &prefs_, &host_);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST(IniLines, SetterKeepsOtherLines)
{
    struct Case {
        const char *before, *section, *key, *value, *after;
    } cases[] = {
        // A key whose name starts another key's is told apart.
        {"[GamepadMap]\nControlsP2 = A\n", "GamepadMap", "Controls", "B",
         "[GamepadMap]\nControlsP2 = A\nControls = B\n"},
        // A commented-out setting comes back in its place.
        {"[KeyMap]\n# Rewind = F8\nPause = P\n\n[Other]\n", "KeyMap", "Rewind", "F6",
         "[KeyMap]\nRewind = F6\nPause = P\n\n[Other]\n"},
        // CRLF files become LF files; a last line without LF gets one.
        {"[A]\r\nx = 1\r\ny = 2", "a", "X", "3", "[A]\nX = 3\ny = 2\n"},
        // A repeated section: only the first copy changes.
        {"[A]\nk = 1\n[B]\n[A]\nk = 2\n", "A", "k", "9", "[A]\nk = 9\n[B]\n[A]\nk = 2\n"},
        // A missing section is appended after an empty line.
        {"[A]\nk = 1", "B", "k", "2", "[A]\nk = 1\n\n[B]\nk = 2\n"},
        {"", "B", "k", "2", "[B]\nk = 2\n"},
        // A blank body: right after the header.
        {"[A]\n\n\n[B]\n", "A", "k", "1", "[A]\nk = 1\n\n\n[B]\n"},
    };
    testutil::TempDir dir;
    std::string path = (dir / "x.ini").string();
    for (const Case &c : cases) {
        testutil::write_text(path, c.before);
        std::vector<std::string> lines;
        ASSERT_TRUE(pvs_ini::read_lines(path, lines));
        pvs_ini::set(lines, c.section, c.key, c.value);
        ASSERT_TRUE(pvs_ini::write_lines(path, lines));
        EXPECT_EQ(testutil::read_text(path), c.after) << c.before;
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
}

} // namespace
