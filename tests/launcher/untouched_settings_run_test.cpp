// Settings the user did not touch stay as they were, through the real game
// build and its launcher: the game's exit rewrite and a launcher opened and
// closed with nothing changed leave both gamepads on (a pad still drives
// the game afterwards), EnableAudio = 0 survives the launcher, player 2's
// deadzone slider reaches the game, and for a fresh file, a file the game
// rewrote, a file with every setting written by hand, a file of one line
// and files in the spellings users write (with a config.local.ini beside),
// the values the game runs with after the launcher are the ones it ran
// with before and the files keep their bytes; a change on a page goes to
// the line the game reads, in the file that holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "sha256_hex.h"
#include "test_util.h"
#include "under_asan.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// Bits of a controller word as the cartridge reads it serially: B 0, Up 4,
// Left 6, Right 7, A 8.
constexpr unsigned kB = 1u << 0, kUp = 1u << 4, kLeft = 1u << 6, kRight = 1u << 7, kA = 1u << 8;

// Window 1100x880: PLAY spans x 866..1076 and y 795..841.
const char kPlay[] = "size:1100x880;wait:3;click:971,818;wait:600";

class UntouchedSettingsRun : public ::testing::Test {
public:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_input_feed");
    // Reads both controller ports every frame into work RAM: player 1's
    // word at $0020, player 2's at $0024.
    fs::path rom = testutil::rom_path("lorom_multitap");
    std::string config = (dir / "config.ini").string();

    std::vector<std::string> game_env(const std::string &feed, int frames, std::vector<std::string> extra = {})
    {
        testutil::write_text(dir / "feed.txt", feed);
        std::vector<std::string> env = {"ORVANE_RUNAHEAD=", "ORVANE_REWIND=0", "ORVANE_MSU1=", "SNES_MULTITAP=",
                                        "ORVANE_VOLUME_DEMO=", "ORVANE_TEST_MAX_PLAYERS=",
                                        "ORVANE_TEST_SETTINGS_DUMP=",
                                        "ORVANE_RUN_FRAMES=" + std::to_string(frames),
                                        "ORVANE_TEST_INPUT_FEED=" + (dir / "feed.txt").string(),
                                        // The launcher takes the test cartridge as the title's dump.
                                        "ORVANE_TEST_ROM_SHA256=" + testutil::sha256_hex(testutil::read_file(rom))};
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }
    // The game started without the launcher.
    ProcResult play(const std::string &feed, int frames, std::vector<std::string> extra = {})
    {
        return hosttest::run_headless(dir, game, rom.string(), {"--config", config}, game_env(feed, frames, extra));
    }
    // The game started with its launcher, which the script drives (to PLAY,
    // or "quit" to close it).
    ProcResult launcher(const std::string &script, const std::string &feed = "", int frames = 10,
                        std::vector<std::string> extra = {})
    {
        std::vector<std::string> env = hosttest::launcher_env(script, game_env(feed, frames, extra));
        return testutil::run_process({game.string(), "--launcher", rom.string(), "--config", config}, "", env,
                                     dir.path());
    }
    std::string file() { return testutil::read_text(config); }
};

// The words the cartridge read, by "[feed] frame <f> $<address> = <word>".
std::map<std::string, unsigned> peeks(const std::string &err)
{
    std::map<std::string, unsigned> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        const std::string mark = "[feed] frame ";
        if (line.rfind(mark, 0) != 0)
            continue;
        size_t eq = line.find(" = ");
        if (eq != std::string::npos)
            out[line.substr(mark.size(), eq - mark.size())] = unsigned(std::stoul(line.substr(eq + 3), nullptr, 16));
    }
    return out;
}

// The exact sequence of a user: the game changes the volume and rewrites
// config.ini at exit, the launcher is opened and closed with nothing
// changed, the game is started again: both pads are still on, each is
// given its player, and its buttons reach the cartridge (player 1's B
// button is the console's A, player 2's A button the console's B, by the
// default gamepad map).
TEST_F(UntouchedSettingsRun, GamepadsStayOnThroughTheExitRewriteAndAnUnchangedLauncher)
{
    ProcResult r = play("", 20, {"ORVANE_VOLUME_DEMO=5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(contains(file(), "\nVolume = 95\n")) << "rewritten at exit\n" << file();
    EXPECT_FALSE(contains(file(), "SourceP")) << "no source the user never set\n" << file();

    r = launcher("wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string after = file();
    EXPECT_TRUE(contains(after, "\nEnableGamepad1 = true\n")) << after;
    EXPECT_TRUE(contains(after, "\nEnableGamepad2 = true\n")) << after;
    EXPECT_FALSE(contains(after, "SourceP")) << after;

    r = play("5 pad attach\n6 pad2 attach\n20 pad 1 down\n20 pad 13 down\n20 pad2 0 down\n20 pad2 11 down\n"
             "30 peek 0x20\n30 peek 0x24\n",
             40);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Found controller 'orvane input feed pad' assigning to player 1\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "Found controller 'orvane input feed pad' assigning to player 2\n")) << r.err;
    std::map<std::string, unsigned> words = peeks(r.err);
    EXPECT_EQ(words["30 $0020"], kA | kLeft) << r.err;
    EXPECT_EQ(words["30 $0024"], kB | kUp) << r.err;
}

// The launcher offers no sound switch: EnableAudio = 0 stays off in the game
// PLAY starts and in the file, through a close and through PLAY; the
// in-game launcher's RESUME goes on without a restart for a sound output
// nobody changed.
TEST_F(UntouchedSettingsRun, EnableAudioOffSurvivesTheLauncher)
{
    const std::string off = "[Sound]\nEnableAudio = 0\nVolume = 40\n";
    testutil::write_text(config, off);
    ProcResult r = launcher("wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(file(), "\nEnableAudio = 0\n")) << file();
    r = launcher(kPlay);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "audio disabled in config")) << r.err;
    EXPECT_FALSE(contains(r.err, "audio device opened")) << r.err;
    EXPECT_TRUE(contains(file(), "\nEnableAudio = 0\n")) << file();

    // RESUME spans the same place as PLAY.
    testutil::write_text(config, off);
    r = play("", 40, hosttest::launcher_env(kPlay, {"ORVANE_INGAME_LAUNCHER_SELFTEST=10"}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "in-game launcher CLOSED - settings applied, guest resuming")) << r.err;
    EXPECT_FALSE(contains(r.err, "restarting")) << r.err;
    EXPECT_TRUE(contains(file(), "\nEnableAudio = 0\n")) << file();
}

// Player 2's deadzone slider, clicked in its middle (25 % of its 0..50),
// reaches the game that PLAY starts and the next start: player 2's stick
// pushed right to 20 % of its range stays inside the deadzone and at 30 %
// presses Right; player 1 (10 %, untouched) takes both as Right. A stick
// counts when x * x + y * y reaches the deadzone squared; 25 % is 8,192 of
// 32,767, 20 % is 6,553 and 30 % is 9,830.
TEST_F(UntouchedSettingsRun, PlayerTwosDeadzoneReachesTheGame)
{
    testutil::write_text(config, "[GamepadMap]\nGamepadDeadzone = 3277\n");
    const std::string feed = "5 pad attach\n6 pad2 attach\n"
                             "20 pad axis0 6553\n20 pad2 axis0 6553\n30 peek 0x20\n30 peek 0x24\n"
                             "40 pad axis0 9830\n40 pad2 axis0 9830\n50 peek 0x20\n50 peek 0x24\n";
    auto check = [&](const ProcResult &r, const char *what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_TRUE(contains(r.err, "assigning to player 2\n")) << r.err;
        std::map<std::string, unsigned> words = peeks(r.err);
        EXPECT_EQ(words["30 $0020"], kRight) << r.err;
        EXPECT_EQ(words["30 $0024"], 0u) << r.err;
        EXPECT_EQ(words["50 $0020"], kRight) << r.err;
        EXPECT_EQ(words["50 $0024"], kRight) << r.err;
    };
    ProcResult r = launcher("size:1100x880;view:controller;player:1;wait:3;press:##dz;wait:3;view:dashboard;"
                            "wait:3;click:971,818;wait:600",
                            feed, 60);
    EXPECT_TRUE(contains(file(), "\nDeadzoneP2 = 25\n")) << file();
    EXPECT_TRUE(contains(file(), "\nGamepadDeadzone = 3277\n")) << file();
    check(r, "the game PLAY started");
    check(play(feed, 60), "the next start");
}

// "name=value" lines of a settings dump, as a map.
std::map<std::string, std::string> settings_in(const fs::path &dump)
{
    std::map<std::string, std::string> out;
    std::istringstream in(testutil::read_text(dump));
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The settings whose values differ between two dumps, "name: a -> b".
std::vector<std::string> differences(const std::map<std::string, std::string> &a,
                                     const std::map<std::string, std::string> &b)
{
    std::vector<std::string> out;
    std::map<std::string, std::string> all = a;
    all.insert(b.begin(), b.end());
    for (const auto &[name, value] : all) {
        auto x = a.find(name), y = b.find(name);
        const std::string from = x == a.end() ? "(none)" : x->second, to = y == b.end() ? "(none)" : y->second;
        if (from != to)
            out.push_back(name + ": " + from + " -> " + to);
    }
    return out;
}

// The launcher opened and closed with nothing changed, then PLAY with
// nothing changed, then a start without the launcher: the game PLAY
// started and the next start run every setting as in `before` (the dump of
// a start without the launcher). `after` looks at the files after each of
// the first two steps.
void expect_launcher_round_changes_nothing(UntouchedSettingsRun &t, const std::map<std::string, std::string> &before,
                                           const fs::path &dump, const std::vector<std::string> &dumping,
                                           const std::function<void(const char *)> &after = {})
{
    ProcResult r = t.launcher("wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (after)
        after("after the launcher was opened and closed");
    fs::remove(dump);
    r = t.launcher(kPlay, "", 5, dumping);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(contains(r.err, "launcher: action=0")) << r.err;
    EXPECT_EQ(differences(before, settings_in(dump)), std::vector<std::string>{}) << "in the game PLAY started";
    if (after)
        after("after PLAY and the game's exit");

    r = t.play("", 5, dumping);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(differences(before, settings_in(dump)), std::vector<std::string>{}) << "in the next start";
}

// Every key of the settings table at a value other than its default
// (contradictions included: player 1's source is the gamepad while its
// gamepad switch is off), as a user may write the file by hand.
const char kHandWritten[] = "[General]\n"
                            "Autosave = 1\n"
                            "DisplayPerfInTitle = 1\n"
                            "DisableFrameDelay = 1\n"
                            "SkipLauncher = 1\n"
                            "EnableSnes9xOracle = 0\n"
                            "RunAhead = 1\n"
                            "[Graphics]\n"
                            "WindowSize = 400x300\n"
                            "NewRenderer = 1\n"
                            "IgnoreAspectRatio = 1\n"
                            "DisplayAspect = 8:7\n"
                            "Fullscreen = 1\n"
                            "WindowScale = 1\n"
                            "LinearFiltering = 1\n"
                            "OutputMethod = SDL-Software\n"
                            "Renderer = opengl\n"
                            "Shader = assets/shaders/invert.glsl\n"
                            "NoSpriteLimits = 1\n"
                            "Widescreen = 1\n"
                            "FrameBlend = 1\n"
                            "VSync = adaptive\n"
                            "[Sound]\n"
                            "EnableAudio = 0\n"
                            "AudioFreq = 48000\n"
                            "AudioChannels = 1\n"
                            "AudioSamples = 1024\n"
                            "Volume = 40\n"
                            "[Diagnostics]\n"
                            "ExposeCoverageMod = 1\n"
                            "CoverageCapture = 0\n"
                            "[Netplay]\n"
                            "PlayerName = Tester\n"
                            "[Controller]\n"
                            "RewindGesture = Start+R3\n"
                            "LauncherGesture = Start+L3\n"
                            "SourceP1 = 2\n"
                            "SourceP2 = 1\n"
                            "SourceP3 = 2\n"
                            "SourceP4 = 1\n"
                            "SourceP5 = 2\n"
                            "SourceP6 = 1\n"
                            "SourceP7 = 2\n"
                            "SourceP8 = 1\n"
                            "[GamepadMap]\n"
                            "EnableGamepad1 = false\n"
                            "EnableGamepad2 = false\n"
                            "EnableGamepad3 = true\n"
                            "EnableGamepad4 = true\n"
                            "EnableGamepad5 = true\n"
                            "EnableGamepad6 = true\n"
                            "EnableGamepad7 = true\n"
                            "EnableGamepad8 = true\n"
                            "GamepadDeadzone = 6553\n"
                            "DeadzoneP2 = 30\n"
                            "[Rewind]\n"
                            "Enabled = 0\n"
                            "Depth = 30\n"
                            "Interval = 3\n";

// For a fresh file, a file the game rewrote at exit, a file written by hand
// and a file that gives one setting only, the launcher opened and closed
// with nothing changed, then PLAY with nothing changed: every setting the
// game runs with (dumped before the first frame) is what it was in a start
// without the launcher before, in the game PLAY started and in the next
// start. The sanitizer tree, several times slower, runs the hand-written
// file, which has every setting at a value of its own.
TEST_F(UntouchedSettingsRun, AnUnchangedLauncherRunChangesNoSettingInEffect)
{
    hosttest::install_shaders(dir);
    const fs::path dump = dir / "settings.txt";
    const std::vector<std::string> dumping = {"ORVANE_TEST_SETTINGS_DUMP=" + dump.string()};
    struct Case {
        const char *what;
        const char *text;   // written first; nullptr: no file (the game makes a fresh one)
        bool rewrite;       // the game changes the volume and rewrites the file at exit first
    } cases[] = {
        {"fresh", nullptr, false},
        {"rewritten by the game at exit", nullptr, true},
        {"written by hand", kHandWritten, false},
        // Every other setting at the value a file without it gives.
        {"with one line", "[Sound]\nVolume = 40\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (ORVANE_TEST_UNDER_ASAN && c.text != kHandWritten)
            continue;
        fs::remove(config);
        fs::remove_all(dir / "saves");
        if (c.text)
            testutil::write_text(config, c.text);
        if (c.rewrite) {
            ProcResult r = play("", 20, {"ORVANE_VOLUME_DEMO=5"});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            ASSERT_TRUE(contains(file(), "\nVolume = 95\n")) << file();
        }
        ProcResult r = play("", 5, dumping);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::map<std::string, std::string> before = settings_in(dump);
        ASSERT_GT(before.size(), 50u) << testutil::read_text(dump);
        if (c.text == kHandWritten) {
            EXPECT_EQ(before.at("enable_audio"), "0");
            EXPECT_EQ(before.at("deadzone2"), "9830") << "30 % of 32767, rounded";
        }

        expect_launcher_round_changes_nothing(*this, before, dump, dumping);
    }
}

// The launcher's preferences are the game's own reading of config.ini and
// config.local.ini: with a key given twice (the last line counts) and a
// key config.local.ini overrides, a launcher opened and closed with
// nothing changed leaves every setting the game runs with as it was, in
// the game PLAY starts and in the next start.
TEST_F(UntouchedSettingsRun, TheLauncherTakesTheSettingsTheGameRuns)
{
    const fs::path dump = dir / "settings.txt";
    const std::vector<std::string> dumping = {"ORVANE_TEST_SETTINGS_DUMP=" + dump.string()};
    testutil::write_text(config, "[Sound]\nVolume = 40\n[Graphics]\nFullscreen = 0\n[Sound]\nVolume = 60\n");
    testutil::write_text(dir / "config.local.ini", "[Graphics]\nFullscreen = 1\n[General]\nRunAhead = 2\n");
    ProcResult r = play("", 5, dumping);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::map<std::string, std::string> before = settings_in(dump);
    ASSERT_EQ(before.at("volume"), "60");
    ASSERT_EQ(before.at("fullscreen"), "1");
    ASSERT_EQ(before.at("run_ahead"), "2");

    expect_launcher_round_changes_nothing(*this, before, dump, dumping);
}

// Player 2's deadzone is given twice: the page shows the last line, the one
// the game runs (40 %, so the slider spans 0..50), and the slider, clicked
// in its middle (25 %), changes that line: the game PLAY starts and the
// next start run it (8,192 of 32,767), and the first line stays as it was.
TEST_F(UntouchedSettingsRun, ASliderChangeGoesToTheLineTheGameReads)
{
    testutil::write_text(config, "[GamepadMap]\nGamepadDeadzone = 3277\nDeadzoneP2 = 20\nDeadzoneP2 = 40 ; old pad\n");
    const fs::path dump = dir / "settings.txt";
    const std::vector<std::string> dumping = {"ORVANE_TEST_SETTINGS_DUMP=" + dump.string()};
    ProcResult r = launcher("size:1100x880;view:controller;player:1;wait:3;press:##dz;wait:3;view:dashboard;"
                            "wait:3;click:971,818;wait:600",
                            "", 5, dumping);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(file(), "\nDeadzoneP2 = 20\nDeadzoneP2 = 25 ; old pad\n")) << file();
    EXPECT_EQ(settings_in(dump).at("deadzone2"), "8192") << "the game PLAY started";
    r = play("", 5, dumping);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(settings_in(dump).at("deadzone2"), "8192") << "the next start";
}

// The files in the spellings users write (";" comment lines and inline ";"
// and "#" comments, blanks inside header brackets, keys and sections given
// twice, CRLF line ends, a byte-order mark, keys and values in any letter
// case, a config.local.ini beside with its own values): a launcher opened
// and closed with nothing changed, then PLAY with nothing changed and the
// game's exit, leave config.ini and config.local.ini byte for byte as they
// were, and every setting and binding the game runs with (dumped before
// the first frame) is what it was in a start without the launcher before,
// in the game PLAY started and in the next start. The sanitizer tree,
// several times slower, runs the case with both files.
TEST_F(UntouchedSettingsRun, FilesInTheUsersSpellingsStayAsTheyAre)
{
    struct Case {
        const char *what;
        std::string config, local;  // local: config.local.ini, "" for none
    } cases[] = {
        {"comments",
         "; my settings\n[General]\nSkipLauncher = 0 ; not yet\n[Sound]\nEnableAudio = 0 ; muted\n"
         "Volume = 40 # quiet\n  ; Volume = 10\n[GamepadMap]\nDeadzoneP2 = 30 ; old pad\n"
         "GamepadDeadzone = 6553 # 20 %\n[KeyMap]\nPause = ; ; the semicolon key\n",
         ""},
        {"spaced headers", "[ Sound ]\nVolume = 40\n[\tGraphics ]\nWindowScale = 2\n[ KeyMap ]\nReset = j\n", ""},
        {"duplicates",
         "[Sound]\nVolume = 40\nVolume = 60\n[Graphics]\nFullscreen = 1\nWindowScale = 2\n[Sound]\nVolume = 70\n"
         "[GamepadMap]\nDeadzoneP2 = 20\nDeadzoneP2 = 35\nControls = A, B\n[KeyMap]\nPause = j\nPause = k\n"
         "[GamepadMap]\nControls = B, A\n",
         ""},
        {"CRLF and a byte-order mark",
         "\xEF\xBB\xBF[Sound]\r\nVolume = 40\r\nEnableAudio = 0\r\n[Graphics]\r\nWindowScale = 2\r\nFullscreen = 0", ""},
        {"the user's own spellings",
         "[general]\r\nskiplauncher = FALSE\r\n[Sound]\r\nVolume=40\r\nenableaudio = no\r\n[graphics]\r\n"
         "windowscale=2\r\nFULLSCREEN = 0\r\nLinearFiltering = true\r\nVSync = on\r\nOutputMethod = opengl\r\n"
         "Renderer = OpenGL\r\nDisplayAspect = squarepixels\r\nframeblend = YES\r\n[gamepadmap]\r\n"
         "EnableGamepad1 = 1\r\nEnableGamepad2 = no\r\n[controller]\r\nsourcep1 = 1\r\n",
         ""},
        {"config.local.ini beside",
         "[Graphics]\nFullscreen = 0\nWindowScale = 2\n[Sound]\nVolume = 40\nEnableAudio = 1\n[KeyMap]\nPause = j\n",
         "[Graphics]\r\nFullscreen = 1\r\n[ Sound ]\r\nVolume = 60 ; here\r\nEnableAudio = 0\r\n[GamepadMap]\r\n"
         "DeadzoneP2 = 25\r\nGamepadDeadzone = 9830\r\n[KeyMap]\r\nPause = k\r\n"},
    };
    const fs::path dump = dir / "settings.txt";
    const fs::path local = dir / "config.local.ini";
    const std::vector<std::string> dumping = {"ORVANE_TEST_SETTINGS_DUMP=" + dump.string()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (ORVANE_TEST_UNDER_ASAN && c.local.empty())
            continue;
        fs::remove_all(dir / "saves");
        testutil::write_text(config, c.config);
        fs::remove(local);
        if (!c.local.empty())
            testutil::write_text(local, c.local);
        auto files_kept = [&](const char *when) {
            EXPECT_EQ(testutil::read_text(config), c.config) << when;
            if (!c.local.empty()) {
                EXPECT_EQ(testutil::read_text(local), c.local) << when;
            }
        };
        ProcResult r = play("", 5, dumping);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(contains(r.err, "Invalid .ini section")) << r.err;
        EXPECT_FALSE(contains(r.err, "Can't parse")) << r.err;
        const std::map<std::string, std::string> before = settings_in(dump);
        ASSERT_GT(before.size(), 50u) << testutil::read_text(dump);
        files_kept("after a start without the launcher");

        expect_launcher_round_changes_nothing(*this, before, dump, dumping, files_kept);
    }
}

// A setting changed on the settings page goes to its line in effect and
// nowhere else: the window scale to config.ini's line, the volume, which
// config.local.ini sets, to that file's line; each keeps its comment and
// its CRLF, every other byte of both files stays, and the game PLAY starts
// runs both values (4x, and 40 stepped down once to 35).
TEST_F(UntouchedSettingsRun, ASettingChangedOnAPageChangesOnlyItsLine)
{
    const fs::path local = dir / "config.local.ini";
    testutil::write_text(config, "[Graphics]\r\nWindowScale = 2 ; small\r\nFullscreen = 0\r\n[Sound]\r\nVolume = 90\r\n");
    testutil::write_text(local, "[Sound]\r\nVolume = 40 # this machine\r\n");
    const fs::path dump = dir / "settings.txt";
    // Window 1100x880, settings page: the window scale combo at (435, 241)
    // lists 1x..6x 26 apart from y 291; the volume "-" button at (907, 283).
    ProcResult r = launcher("size:1100x880;view:settings;wait:3;click:435,241;wait:2;click:386,369;wait:2;"
                            "click:907,283;wait:2;view:dashboard;wait:3;click:971,818;wait:600",
                            "", 5, {"ORVANE_TEST_SETTINGS_DUMP=" + dump.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(contains(r.err, "launcher: action=0")) << r.err;
    EXPECT_EQ(file(), "[Graphics]\r\nWindowScale = 4 ; small\r\nFullscreen = 0\r\n[Sound]\r\nVolume = 90\r\n");
    EXPECT_EQ(testutil::read_text(local), "[Sound]\r\nVolume = 35 # this machine\r\n");
    std::map<std::string, std::string> settings = settings_in(dump);
    EXPECT_EQ(settings.at("window_scale"), "4");
    EXPECT_EQ(settings.at("volume"), "35");
}

// Player 1's deadzone is GamepadDeadzone, the raw value the README names:
// its slider, clicked in its middle (25 % of 0..50), writes GamepadDeadzone
// = 8,192 and nothing else, and every player runs it. A Deadzone line an
// earlier launcher wrote beside it is read by nobody: after the user sets
// GamepadDeadzone = 9830 by hand, a launcher opened and closed with nothing
// changed leaves the file as it is and all players run 9,830.
TEST_F(UntouchedSettingsRun, PlayerOnesDeadzoneIsGamepadDeadzone)
{
    const fs::path dump = dir / "settings.txt";
    const std::vector<std::string> dumping = {"ORVANE_TEST_SETTINGS_DUMP=" + dump.string()};
    auto every_player = [&](const char *raw, const char *when) {
        std::map<std::string, std::string> settings = settings_in(dump);
        for (int p = 1; p <= 8; p++)
            EXPECT_EQ(settings.at("deadzone" + std::to_string(p)), raw) << when << ", player " << p;
    };
    testutil::write_text(config, "[GamepadMap]\nGamepadDeadzone = 3277\n");
    ProcResult r = launcher("size:1100x880;view:controller;player:0;wait:3;press:##dz;wait:3;view:dashboard;"
                            "wait:3;click:971,818;wait:600",
                            "", 5, dumping);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(file(), "[GamepadMap]\nGamepadDeadzone = 8192\n");
    every_player("8192", "the game PLAY started");

    const std::string edited = "[GamepadMap]\nGamepadDeadzone = 9830\nDeadzone = 25\n";
    testutil::write_text(config, edited);
    r = launcher("wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(file(), edited);
    r = play("", 5, dumping);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    every_player("9830", "the next start");
}

// A file without WindowScale runs the desktop main's scale, 3x, and the
// settings page shows it: choosing 3x there changes nothing (no line is
// written), and choosing 2x takes effect in the game PLAY starts and is
// written.
TEST_F(UntouchedSettingsRun, TheWindowScaleShownIsTheOneThatRuns)
{
    const fs::path dump = dir / "settings.txt";
    const std::vector<std::string> dumping = {"ORVANE_TEST_SETTINGS_DUMP=" + dump.string()};
    const std::string before = "[Sound]\nVolume = 40\n";
    // Window 1100x880, settings page: the window scale combo at (435, 241)
    // lists 1x..6x 26 apart from y 291.
    struct Case {
        const char *what;
        int item_y;
        const char *scale;
        std::string after;
    } cases[] = {{"3x", 343, "3", before}, {"2x", 317, "2", before + "\n[Graphics]\nWindowScale = 2\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::write_text(config, before);
        ProcResult r = launcher("size:1100x880;view:settings;wait:3;click:435,241;wait:2;click:386," +
                                    std::to_string(c.item_y) + ";wait:2;view:dashboard;wait:3;click:971,818;wait:600",
                                "", 5, dumping);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_TRUE(contains(r.err, "launcher: action=0")) << r.err;
        EXPECT_EQ(settings_in(dump).at("window_scale"), c.scale);
        EXPECT_EQ(file(), c.after);
    }
}

} // namespace
