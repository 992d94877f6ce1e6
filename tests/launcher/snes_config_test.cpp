// config.ini import and export of the SNES profile's launcher keys, and the
// line-preserving setter the export writes through.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/config/config.h"
#include "launcher/ini_lines.h"
#include "launcher/snes_config.h"
#include "test_util.h"

namespace fs = std::filesystem;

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

// The import reads only the keys the launcher keeps for itself: every
// other preference is the game's own reading of the files (the host glue's
// build). They are read under the game's line rules: comments, spaced
// headers, the last line of a key over config.ini then config.local.ini.
TEST_F(SnesConfig, ImportReadsTheLaunchersOwnKeysByTheGamesLineRules)
{
    testutil::ChangeDir here(dir_.path());
    host_.msu1_offered = 1;
    host_.shaders_offered = 1;
    host_.renderer_offered = 1;
    import_text("\xEF\xBB\xBF; mine\r\n"
                "[Sound]\r\n"
                "Msu1Enabled = 1 ; on\r\n"
                "Msu1Dir = /old\r\n"
                "Volume = 40\r\n"
                "[Graphics]\r\n"
                "WindowScale = 5\r\n"
                "Shader = crt.glslp\r\n"
                "Renderer = opengl\r\n"
                "[ Controller ]\r\n"
                "GuidP1 = 0300first ; a pad\r\n"
                "GuidP1 = 0300last\r\n"
                "GuidP2 = " + std::string(40, 'g') + "\r\n");
    EXPECT_EQ(prefs_.msu1_enabled, 1);
    EXPECT_STREQ(prefs_.msu1_dir, "/old");
    EXPECT_STREQ(prefs_.pad_guid[0], "0300last");
    EXPECT_STREQ(prefs_.pad_guid[1], "") << "a text that does not fit its field is ignored";
    EXPECT_EQ(prefs_.window_scale, 2);
    EXPECT_EQ(prefs_.volume, 0);
    EXPECT_STREQ(prefs_.shader_path, "");
    EXPECT_STREQ(prefs_.renderer_name, "");
    // config.local.ini's lines come last.
    testutil::write_text("config.local.ini", "[ sound ]\nMsu1Dir = /local # mine\nMsu1Enabled = false\n");
    pvs_snes_config_import(&prefs_, &host_);
    EXPECT_STREQ(prefs_.msu1_dir, "/local");
    EXPECT_EQ(prefs_.msu1_enabled, 0);
}

TEST_F(SnesConfig, ImportValueForms)
{
    struct Case {
        const char *line;
        int32_t expected;
    } cases[] = {
        {"Msu1Enabled = true", 1}, {"Msu1Enabled = FALSE", 0}, {"Msu1Enabled = 1", 1},
        {"Msu1Enabled = 2", 7},    {"Msu1Enabled = yes", 7},   {"Msu1Enabled = 1x", 7},
    };
    host_.msu1_offered = 1;
    for (const Case &c : cases) {
        prefs_.msu1_enabled = 7;
        import_text(std::string("[Sound]\n") + c.line + "\n");
        EXPECT_EQ(prefs_.msu1_enabled, c.expected) << c.line;
    }
}

TEST_F(SnesConfig, GatedKeysAreSkippedWhenTheirFlagIsOff)
{
    import_text("[Sound]\nMsu1Enabled = 1\nMsu1Dir = /msu\n");
    EXPECT_EQ(prefs_.msu1_enabled, 0);
    EXPECT_STREQ(prefs_.msu1_dir, "");
    host_.msu1_offered = 1;
    import_text("[Sound]\nMsu1Enabled = 1\nMsu1Dir = /msu\n");
    EXPECT_EQ(prefs_.msu1_enabled, 1);
    EXPECT_STREQ(prefs_.msu1_dir, "/msu");
}

TEST_F(SnesConfig, OtherProfilesAndMissingFilesReadNothing)
{
    host_.msu1_offered = 1;
    host_.platform_name = "NINTENDO 64";
    import_text("[Sound]\nMsu1Dir = /msu\n");
    EXPECT_STREQ(prefs_.msu1_dir, "");
    host_.platform_name = "SUPER NINTENDO";
    std::string missing = (dir_ / "missing.ini").string();
    host_.config_path = missing.c_str();
    pvs_snes_config_import(&prefs_, &host_);
    EXPECT_STREQ(prefs_.msu1_dir, "");
    pvs_snes_config_import(nullptr, &host_);
    pvs_snes_config_import(&prefs_, nullptr);
}

// A changed key is written on its line in effect: the last one, in
// config.local.ini when that file sets it (config.ini keeps the key as it
// was there), with the key's spelling, its comment and its line end.
TEST_F(SnesConfig, ExportChangesTheLineInEffect)
{
    testutil::ChangeDir here(dir_.path());
    const std::string config = "[Sound]\r\nVolume = 40 ; quiet\r\nvolume=50\r\n[Graphics]\r\nFullscreen = 0\r\n";
    testutil::write_text(path_, config);
    testutil::write_text("config.local.ini", "[Graphics]\nFullscreen = 1 # on this machine\n");
    LauncherPrefs before = prefs_;
    before.volume = 50;
    before.fullscreen = 1;
    LauncherPrefs now = before;
    now.volume = 60;
    now.fullscreen = 2;
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_EQ(file(), "[Sound]\r\nVolume = 40 ; quiet\r\nvolume=60\r\n[Graphics]\r\nFullscreen = 0\r\n");
    EXPECT_EQ(testutil::read_text("config.local.ini"), "[Graphics]\nFullscreen = 2 # on this machine\n");
}

// A setting the game also reads in [Video] and [Emulation] changes on the
// line the game reads there: RunAhead under either section takes the new
// value in its place (its comment stays), no [General] line is added, and
// the game reads the new value.
TEST_F(SnesConfig, ExportChangesRunAheadWhereTheGameReadsIt)
{
    testutil::ChangeDir here(dir_.path());
    host_.run_ahead_offered = 1;
    for (const char *section : {"Video", "Emulation"}) {
        SCOPED_TRACE(section);
        const std::string head = std::string("[Sound]\nVolume = 40\n[") + section + "]\n";
        testutil::write_text(path_, head + "RunAhead = 2 ; mine\n");
        LauncherPrefs before = prefs_;
        before.run_ahead = 2;
        LauncherPrefs now = before;
        now.run_ahead = 3;
        pvs_snes_config_export(&now, &before, &host_);
        EXPECT_EQ(file(), head + "RunAhead = 3 ; mine\n");
        config_read_file(path_.c_str());
        EXPECT_EQ(g_config.run_ahead, 3);
    }
}

// Includes are followed as deep as the game follows them: eleven levels
// below config.ini, each setting the volume, give the game the eleventh
// level's volume (the twelfth is not read), and a change goes into that
// file; the levels above and below it keep their bytes.
TEST_F(SnesConfig, ExportFollowsIncludesAsDeepAsTheGame)
{
    testutil::ChangeDir here(dir_.path());
    std::filesystem::create_directory("inc");
    testutil::write_text(path_, "[Sound]\nVolume = 0\n!include inc/l1.ini\n");
    auto level = [](int i, int volume) {
        return "[Sound]\nVolume = " + std::to_string(volume) + "\n!include l" + std::to_string(i + 1) + ".ini\n";
    };
    for (int i = 1; i <= 12; i++)
        testutil::write_text("inc/l" + std::to_string(i) + ".ini", level(i, i));
    testing::internal::CaptureStderr();
    config_read_file(path_.c_str());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_config.volume, 11) << "the game reads eleven levels";
    LauncherPrefs before = prefs_;
    before.volume = 11;
    LauncherPrefs now = before;
    now.volume = 60;
    testing::internal::CaptureStderr();
    pvs_snes_config_export(&now, &before, &host_);
    config_read_file(path_.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_config.volume, 60);
    EXPECT_EQ(file(), "[Sound]\nVolume = 0\n!include inc/l1.ini\n");
    for (int i = 1; i <= 12; i++)
        EXPECT_EQ(testutil::read_text("inc/l" + std::to_string(i) + ".ini"), level(i, i == 11 ? 60 : i)) << i;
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

    // A text config.ini would read back as another (cut at a comment) is
    // never written either.
    host_.msu1_offered = 1;
    testutil::write_text(path_, "[Sound]\nMsu1Dir = /music\n");
    std::strcpy(now.msu1_dir, "/music/#1 pack");
    testing::internal::CaptureStderr();
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Msu1Dir = /music/#1 pack is not written"),
              std::string::npos);
    EXPECT_EQ(file().find("[Sound]\nMsu1Dir = /music\n"), 0u) << file();
    std::strcpy(now.msu1_dir, "/music/a ;b");
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_EQ(file().find("[Sound]\nMsu1Dir = /music\n"), 0u) << file();
    std::strcpy(now.msu1_dir, "/music/a;b");
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_EQ(file().find("[Sound]\nMsu1Dir = /music/a;b\n"), 0u) << file();

    // A text that is not terminated inside its field is never written.
    testutil::write_text(path_, "");
    std::memset(now.renderer_name, 'x', sizeof now.renderer_name);
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_EQ(file().find("Renderer"), std::string::npos);
}

// Player 2's deadzone set back to the default loses its line only when
// player 1's is at the default too: without the line player 2 has player
// 1's deadzone (GamepadDeadzone), so with player 1 at 30 the line stays and
// says 10. Player 1's percentage is no key of the export: GamepadDeadzone,
// the host's row, holds it.
TEST_F(SnesConfig, PlayerTwosDeadzoneLineGoesOnlyWhenItWouldReadBackTheSame)
{
    static LauncherPrefs defaults;
    defaults = prefs_;
    defaults.deadzone[0] = defaults.deadzone[1] = 10;
    host_.host_default_prefs = &defaults;
    struct Case {
        int p1;
        const char *raw;
        const char *after;
    } cases[] = {{30, "9830", "[GamepadMap]\nGamepadDeadzone = 9830\nDeadzoneP2 = 10\n"},
                 {10, "3277", "[GamepadMap]\nGamepadDeadzone = 3277\n"}};
    for (const Case &c : cases) {
        testutil::write_text(path_, std::string("[GamepadMap]\nGamepadDeadzone = ") + c.raw + "\nDeadzoneP2 = 20\n");
        LauncherPrefs before = prefs_;
        before.deadzone[0] = c.p1;
        before.deadzone[1] = 20;
        LauncherPrefs now = before;
        now.deadzone[1] = 10;
        pvs_snes_config_export(&now, &before, &host_);
        EXPECT_EQ(file(), c.after) << c.p1;
    }
    // A changed player 1 writes no Deadzone line, and an old one stays.
    testutil::write_text(path_, "[GamepadMap]\nDeadzone = 25\n");
    LauncherPrefs before = prefs_;
    LauncherPrefs now = before;
    now.deadzone[0] = 40;
    pvs_snes_config_export(&now, &before, &host_);
    EXPECT_EQ(file(), "[GamepadMap]\nDeadzone = 25\n");
}

// What the settings page is told about the changes of a run: nothing
// while they would be written; the file that keeps them out and why when
// they would not be (the file their line is in, or, before any change,
// config.ini), and a settings file that cannot be read whatever changed.
TEST_F(SnesConfig, RefusalNamesTheFileThatKeepsTheChangesOut)
{
    testutil::ChangeDir here(dir_.path());
    struct Case {
        const char *what;
        const char *local;       // config.local.ini, nullptr: none
        bool config_read_only, local_read_only, local_fifo, volume_changed;
        const char *why;         // "" when the changes would be written
    } cases[] = {
        {"nothing in the way", "[Sound]\nVolume = 50\n", false, false, false, true, ""},
        {"config.ini read-only, nothing changed", nullptr, true, false, false, false, "config.ini is read-only"},
        {"config.ini read-only, the line in config.local.ini", "[Sound]\nVolume = 50\n", true, false, false, true,
         ""},
        {"the line in a read-only config.local.ini", "[Sound]\nVolume = 50\n", false, true, false, true,
         "config.local.ini is read-only"},
        {"the line in config.ini, config.local.ini read-only", "[Graphics]\nFullscreen = 0\n", false, true, false,
         true, ""},
        {"config.local.ini a FIFO", nullptr, false, false, true, false,
         "config.local.ini is a FIFO, socket or device, not a settings file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *name : {"config.ini", "config.local.ini"}) {
            if (fs::exists(dir_ / name))
                fs::permissions(dir_ / name, fs::perms(0644));
            fs::remove(dir_ / name);
        }
        testutil::write_text(path_, "[Sound]\nVolume = 80\n");
        if (c.local)
            testutil::write_text(dir_ / "config.local.ini", c.local);
        if (c.local_fifo) {
            ASSERT_EQ(mkfifo((dir_ / "config.local.ini").c_str(), 0644), 0);
        }
        if (c.config_read_only)
            fs::permissions(path_, fs::perms(0444));
        if (c.local_read_only)
            fs::permissions(dir_ / "config.local.ini", fs::perms(0444));
        LauncherPrefs before{};
        before.volume = 50;
        LauncherPrefs now = before;
        if (c.volume_changed)
            now.volume = 45;
        pvs_snes_config_watch(&before, &host_);
        char why[256] = "x";
        EXPECT_EQ(pvs_snes_config_refusal(&now, why, int(sizeof why)), *c.why ? 1 : 0);
        EXPECT_STREQ(why, c.why);
        pvs_snes_config_watch(nullptr, nullptr);
        EXPECT_EQ(pvs_snes_config_refusal(&now, why, int(sizeof why)), 0) << "nothing watched";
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
