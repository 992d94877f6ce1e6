// Rebinding through the real launcher window, driven by its test script:
// the files the game reads change exactly as expected.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <SDL3/SDL_scancode.h>

#include "../host/host_test_util.h"
#include "golden_check.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class BindsRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    testutil::TempDir elsewhere;
    fs::path setup = hosttest::install_program(dir, "orvane");

    // The setup build with its launcher forced open, started from another
    // working folder than the executable's.
    ProcResult run(const std::string &script)
    {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "ORVANE_NO_LAUNCHER=", "WRQ_SMOKE_FRAMES=",
                                        "WRQ_BOOT_TIMING=", "WRQ_FORCE_SCALE=", "WRQ_NAV_ALWAYS=",
                                        "WRQ_SCRIPT=" + script};
        return testutil::run_process({setup.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
                                     env, elsewhere.path());
    }

    // The input-feed game on dir's config.ini for frames frames, started
    // from cwd, with the extra environment (the feed, a settings dump).
    ProcResult run_game(const fs::path &game, int frames, const fs::path &cwd,
                        const std::vector<std::string> &extra)
    {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=", "ORVANE_REWIND=0",
                                        "ORVANE_TEST_MAX_PLAYERS=", "ORVANE_RUN_FRAMES=" + std::to_string(frames)};
        env.insert(env.end(), extra.begin(), extra.end());
        return testutil::run_process({game.string(), "--no-launcher", "--config", (dir / "config.ini").string(),
                                      testutil::rom_path("lorom_nmicount").string()},
                                     "", env, cwd);
    }
};

TEST_F(BindsRun, ScriptedCapturesWriteKeybindsAndConfig)
{
    testutil::write_text(dir / "keybinds.ini", "[player3]\na = K\n");
    ProcResult r = run("view:controller;capbtn:4;key:Z;wait:1;cappad:6;padbutton:0;wait:1;caphk:2;key:P;wait:1;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string kb = testutil::read_text(dir / "keybinds.ini");
    EXPECT_NE(kb.find("[player1]\na       = Z\nb       = Z\n"), std::string::npos) << kb;
    EXPECT_NE(kb.find("\n\n[player3]\na = K\n"), std::string::npos) << kb;
    EXPECT_FALSE(fs::exists(elsewhere / "keybinds.ini"));
    std::string config = testutil::read_text(dir / "config.ini");
    // Pad A moves from the SNES B button to the X button: the game binds a
    // pad button in one place only. The line keeps its spacing.
    EXPECT_NE(config.find("\nControls =   DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, , A, X, Lb, Rb\n"),
              std::string::npos)
        << config;
    EXPECT_NE(config.find("\nPause = P\n"), std::string::npos) << config;
    EXPECT_EQ(config.find("Pause = Shift+P"), std::string::npos) << config;
}

// Hotkeys captured on "#" and "," (keys config.ini takes for a comment and a
// separator) reach the game: the launcher stores them under words, the game
// binds them, and its presses step the volume down twice and up once.
TEST_F(BindsRun, HotkeysOnHashAndCommaReachTheGame)
{
    testutil::write_text(dir / "config.ini", "[Sound]\nVolume = 100\n");
    ProcResult r = run("view:controller;caphk:8;key:#;wait:1;caphk:7;key:,;wait:1;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string config = testutil::read_text(dir / "config.ini");
    EXPECT_NE(config.find("\nVolumeDown = Hash\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\nVolumeUp = Comma\n"), std::string::npos) << config;

    fs::path game = hosttest::install_program(dir, "orvane_game_input_feed");
    testutil::write_text(dir / "feed.txt", "20 key # down\n21 key # up\n30 key # down\n31 key # up\n"
                                           "40 key , down\n41 key , up\n");
    ProcResult g = run_game(game, 60, dir.path(), {"ORVANE_TEST_INPUT_FEED=" + (dir / "feed.txt").string()});
    ASSERT_EQ(g.exit_code, 0) << g.err;
    EXPECT_EQ(g.err.find("Unknown key"), std::string::npos) << g.err;
    config = testutil::read_text(dir / "config.ini");
    EXPECT_NE(config.find("\nVolume = 95\n"), std::string::npos) << config;
}

// Hotkeys captured on keys of other layouts (the euro sign, a CJK
// character: key codes far above the scancode range) reach the game: it
// reads every name the launcher writes, binds it, and its presses step the
// volume down twice and up once.
TEST_F(BindsRun, HotkeysOnKeysOfOtherLayoutsReachTheGame)
{
    testutil::write_text(dir / "config.ini", "[Sound]\nVolume = 100\n");
    ProcResult r = run("view:controller;caphk:8;key:\u20AC;wait:1;caphk:7;key:\u4E2D;wait:1;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string config = testutil::read_text(dir / "config.ini");
    EXPECT_NE(config.find("\nVolumeDown = \u20AC\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\nVolumeUp = \u4E2D\n"), std::string::npos) << config;

    fs::path game = hosttest::install_program(dir, "orvane_game_input_feed");
    testutil::write_text(dir / "feed.txt", "20 key \u20AC down\n21 key \u20AC up\n30 key \u20AC down\n"
                                           "31 key \u20AC up\n40 key \u4E2D down\n41 key \u4E2D up\n");
    ProcResult g = run_game(game, 60, dir.path(), {"ORVANE_TEST_INPUT_FEED=" + (dir / "feed.txt").string()});
    ASSERT_EQ(g.exit_code, 0) << g.err;
    EXPECT_EQ(g.err.find("Unknown key"), std::string::npos) << g.err;
    config = testutil::read_text(dir / "config.ini");
    EXPECT_NE(config.find("\nVolume = 95\n"), std::string::npos) << config;
}

// Gives p and everything in it to nobody (links not followed).
void hand_to_nobody(const fs::path &p)
{
    ASSERT_EQ(lchown(p.c_str(), 65534, 65534), 0) << p;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(p))
        ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
}

// A binding that could not be written is not shown as bound: with
// config.ini and keybinds.ini read-only for the user who runs the
// launcher, the cells keep showing what the files hold (pictured), the
// controller page and the settings page say why, and the files stay as they
// were (the game reads Ctrl+R for Reset).
TEST_F(BindsRun, ABindingThatCouldNotBeWrittenShowsWhatTheFileHolds)
{
    std::vector<std::string> user;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "the tests run as root and /usr/bin/setpriv, needed to run as another user, is missing";
        user = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const std::string config = "[KeyMap]\nReset = Ctrl+R\n";
    testutil::write_text(dir / "config.ini", config);
    run("quit");  // the keybinds.ini of the launcher
    const std::string keybinds = testutil::read_text(dir / "keybinds.ini");
    ASSERT_NE(keybinds.find("\na       = X\n"), std::string::npos) << keybinds;
    fs::permissions(dir / "config.ini", fs::perms(0444));
    fs::permissions(dir / "keybinds.ini", fs::perms(0444));
    if (!user.empty()) {
        hand_to_nobody(dir.path());
        hand_to_nobody(elsewhere.path());
    }
    std::vector<std::string> argv = user;
    for (const std::string &a : {setup.string(), std::string("--launcher"), std::string("--config"),
                                 (dir / "config.ini").string()})
        argv.push_back(a);
    const std::string why = " was not changed, as the file is read-only. What is shown is what the file holds.";
    const std::string note_config = "config.ini: Reset" + why;
    const std::string note_keys = "keybinds.ini: the key binding" + why;
    // The settings page, where hotkeys are bound, says it too.
    const std::string note_settings = "Changes made here are not saved: config.ini is read-only.";
    ProcResult r = testutil::run_process(
        argv, "",
        hosttest::launcher_env("size:1100x880;wait:10;view:controller;wait:10;caphk:1;key:T;wait:3;capbtn:4;key:Z;"
                               "wait:10;shot:unwritten.png;press:" + note_config + ";press:" + note_keys +
                               ";view:settings;wait:10;press:Ctrl+R;press:" + note_settings + ";press:" +
                               note_config + ";quit"),
        elsewhere.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    // The notes are there, and Reset's cell on the settings page shows
    // Ctrl+R: "press:" finds what the last frame drew, and says when
    // nothing has the label.
    EXPECT_EQ(r.err.find("[dbg] press: nothing labelled"), std::string::npos) << r.err;
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), config);
    EXPECT_EQ(testutil::read_text(dir / "keybinds.ini"), keybinds);
}

// A hotkey captured on the page changes the line the game binds: the last
// line of the row, in config.local.ini when that file gives the row (and
// config.ini stays byte for byte), with its key as written, its comment and
// its line end; the game then binds the captured key and not the old ones.
TEST_F(BindsRun, ACapturedHotkeyChangesTheLineInEffect)
{
    const std::string config = "[KeyMap]\r\nPause = j\r\npause = k ; mine\r\n";
    struct Case {
        const char *what;
        const char *local;  // config.local.ini in the working folder; nullptr: none
        std::string config_after, local_after;
    } cases[] = {
        {"config.ini only", nullptr, "[KeyMap]\r\nPause = j\r\npause = P ; mine\r\n", ""},
        {"config.local.ini gives the row", "[KeyMap]\nPause = u # here\n", config, "[KeyMap]\nPause = P # here\n"},
    };
    fs::path game = hosttest::install_program(dir, "orvane_game_input_feed");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::write_text(dir / "config.ini", config);
        fs::remove(elsewhere / "config.local.ini");
        if (c.local)
            testutil::write_text(elsewhere / "config.local.ini", c.local);
        ProcResult r = run("view:controller;caphk:2;key:P;wait:1;quit");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(testutil::read_text(dir / "config.ini"), c.config_after);
        if (c.local) {
            EXPECT_EQ(testutil::read_text(elsewhere / "config.local.ini"), c.local_after);
        }

        const fs::path dump = dir / "settings.txt";
        ProcResult g =
            run_game(game, 3, elsewhere.path(), {"ORVANE_TEST_INPUT_FEED=", "ORVANE_TEST_SETTINGS_DUMP=" + dump.string()});
        ASSERT_EQ(g.exit_code, 0) << g.err;
        const std::string settings = "\n" + testutil::read_text(dump);
        EXPECT_NE(settings.find("\nkey" + std::to_string(SDL_SCANCODE_P) + "=67\n"), std::string::npos) << settings;
        for (SDL_Scancode old : {SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_U})
            EXPECT_EQ(settings.find("\nkey" + std::to_string(old) + "="), std::string::npos) << settings;
    }
}

// A [GamepadMap] row with four names binds only those four in the game: the
// page shows the other places unbound, and a capture changes its one place
// without binding the rest (the place that named the captured button
// before is unbound: the game binds a pad button in one place only).
TEST_F(BindsRun, ShortGamepadRowChangesInOnePlace)
{
    testutil::write_text(dir / "config.ini", "[GamepadMap]\nControls = A, B,X , Y\n");
    ProcResult r = run("view:controller;wait:2;shot:" + (dir / "short_row.png").string() +
                       ";cappad:6;padbutton:0;wait:1;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string config = testutil::read_text(dir / "config.ini");
    EXPECT_EQ(config.rfind("[GamepadMap]\nControls = , B,X , Y, , , , , A\n", 0), 0u) << config;
}

// A keybinds.ini line longer than the 255 bytes readers take loses its
// binding: the controls page says so, not only standard error.
TEST_F(BindsRun, ALineTooLongIsShownOnTheControlsPage)
{
    testutil::write_text(dir / "keybinds.ini", "[player1]\na = K\nb = " + std::string(300, 'Q') + "\n");
    ProcResult r = run("view:controller;wait:2;shot:" + (dir / "long_line.png").string() + ";quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("keybinds.ini:3: Line holds more than 255 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(uitest::check_golden_file((dir / "long_line.png").string(), "binds_run_long_line_note"), "");
}

// A keybinds.ini far larger than any settings file is not read (only its
// size is looked at, so this takes no time): the page and standard error
// say so, and a capture leaves the file as it is.
TEST_F(BindsRun, AFileFarTooLargeIsNotReadAndLeftAsItIs)
{
    const std::string head = "[player1]\na = K\n";
    testutil::write_text(dir / "keybinds.ini", head);
    const uintmax_t size = uintmax_t(64) << 20;
    fs::resize_file(dir / "keybinds.ini", size);  // sparse: nothing written past the head
    ProcResult r = run("view:controller;capbtn:4;key:Z;wait:1;shot:" + (dir / "too_large.png").string() + ";quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("keybinds.ini: the file holds 67108864 bytes, far more than a settings file holds"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fs::file_size(dir / "keybinds.ini"), size);
    std::ifstream in(dir / "keybinds.ini", std::ios::binary);
    std::string start(head.size(), '\0');
    in.read(start.data(), std::streamsize(start.size()));
    EXPECT_EQ(start, head);
    EXPECT_EQ(uitest::check_golden_file((dir / "too_large.png").string(), "binds_run_too_large_note"), "");
}

} // namespace
