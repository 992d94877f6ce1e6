// The game build run end to end with a scripted keyboard and gamepad: the
// settings of config.ini are in effect from the start and come back
// unchanged from the rewrite at exit, renderer settings that disagree, an
// OutputMethod without a Renderer line, a shader pass far too large, shader
// settings of earlier builds, the VOLUME_DEMO self-test, the frame-blend
// hotkey, the window scale steps, players 3 and 5 through the multitap, the
// pad gestures, and saves that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <SDL3/SDL_scancode.h>

#include "host_test_util.h"
#include "sdl_renderer_probe.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Every row the exit rewrite owns for two players, so that a rewrite that
// changes nothing gives the same bytes back.
std::string full_config(const std::string &graphics, const std::string &sound, const std::string &general,
                        const std::string &keymap)
{
    return "[General]\n"
           "# Automatically save state on quit and reload on start\n"
           "Autosave = 0\n" +
           general +
           "SkipLauncher = 0\n"
           "RunAhead = 0\n"
           "\n[Graphics]\n"
           "# A comment the rewrite keeps\n"
           "WindowSize = Auto\n"
           "Fullscreen = 0\n"
           "DisplayAspect = 4:3\n"
           "Shader = \n"
           "Widescreen = 0\n" +
           graphics +
           "\n[Sound]\n"
           "EnableAudio = 1\n" +
           sound +
           "\n[KeyMap]\n" + keymap +
           "\n[GamepadMap]\n"
           "EnableGamepad1 = true\n"
           "EnableGamepad2 = true\n"
           "GamepadDeadzone = 3277\n"
           "\n[Netplay]\n"
           "PlayerName = \n"
           "\n[Controller]\n"
           "SourceP1 = 1\n"
           "SourceP2 = 0\n";
}

const fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

class SettingsRun : public ::testing::Test {
protected:
    // Root ignores folder permissions: the child then runs as nobody, in a
    // test folder everyone may use.
    std::vector<std::string> unprivileged()
    {
        if (geteuid() != 0)
            return {};
        EXPECT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "setpriv is needed to drop root for this test";
        fs::permissions(dir.path(), fs::perms::all);
        return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }

    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_input_feed");

    ProcResult run(const std::string &rom, const std::string &feed, std::vector<std::string> env = {},
                   const std::string &script = "", std::vector<std::string> prefix = {})
    {
        testutil::write_text(dir / "feed.txt", feed);
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {game.string(), "--no-launcher", "--config", (dir / "config.ini").string()});
        if (!script.empty()) {
            testutil::write_text(dir / "script.txt", script);
            argv.insert(argv.end(), {"--script", (dir / "script.txt").string()});
        }
        argv.push_back(testutil::rom_path(rom).string());
        std::vector<std::string> base = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                         "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                         "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_TEST_MAX_PLAYERS=",
                                         "ORVANE_TEST_INPUT_FEED=" + (dir / "feed.txt").string()};
        base.insert(base.end(), env.begin(), env.end());
        return testutil::run_process(argv, "", base, dir.path());
    }
};

// Non-default [Graphics], [General] and [Sound] values are in effect from
// the start; a run whose only change is one hotkey (VolumeDown) rewrites
// config.ini with that one line changed and every other byte as it was.
TEST_F(SettingsRun, StartUpSettingsHoldAndTheExitRewriteKeepsThem)
{
    std::string before = full_config("WindowScale = 2\n"
                                     "OutputMethod = OpenGL\n"
                                     "LinearFiltering = 1\n"
                                     "FrameBlend = 1\n"
                                     "VSync = 0\n"
                                     "Renderer = opengl\n",
                                     "AudioFreq = 48000\nVolume = 40\n", "DisableFrameDelay = 1\n",
                                     "VolumeDown = b\n");
    testutil::write_text(dir / "config.ini", before);
    ProcResult r = run("lorom_nmicount", "20 key b down\n21 key b up\n", {"ORVANE_RUN_FRAMES=40"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char *line : {"config parsed: output=2 new_renderer=0 scale=2 fullscreen=0 audio=1 freq=48000",
                             "renderer request: opengl ([Graphics] Renderer)", "frame blending on ([Graphics] FrameBlend)",
                             "window created: 640x480 ", "renderer initialized: opengl",
                             "audio device opened: freq=48000 (want 48000)"})
        EXPECT_TRUE(contains(r.err, line)) << line << "\n" << r.err;
    EXPECT_FALSE(contains(r.err, "Duplicate key")) << r.err;

    std::vector<std::string> want = lines_of(before);
    for (std::string &l : want)
        if (l == "Volume = 40")
            l = "Volume = 35";
    EXPECT_EQ(lines_of(testutil::read_text(dir / "config.ini")), want);
    EXPECT_EQ(testutil::read_text(dir / "config.ini").size(), before.size());
}

// "name=value" lines of the settings the game dumps at start, as a map.
std::map<std::string, std::string> dumped_settings(const fs::path &dump)
{
    std::map<std::string, std::string> out;
    for (const std::string &line : lines_of(testutil::read_text(dump))) {
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// A config.ini as users write it (a byte-order mark, CRLF line ends, ";"
// comments, a header with blanks inside its brackets, a row given twice):
// the game runs what the lines say. Sound is off, the volume is 40, player
// 2's deadzone is 30 % (9,830 of 32,767) and Pause is on the row's last key;
// nothing is refused.
TEST_F(SettingsRun, TheGameRunsTheLinesAsUsersWriteThem)
{
    testutil::write_text(dir / "config.ini", "\xEF\xBB\xBF; my settings\r\n"
                                             "[General]\r\n"
                                             "SkipLauncher = 0\r\n"
                                             "[ Sound ]\r\n"
                                             "Volume = 40\r\n"
                                             "EnableAudio = 0 ; muted\r\n"
                                             "[GamepadMap]\r\n"
                                             "DeadzoneP2 = 30 ; old pad\r\n"
                                             "[KeyMap]\r\n"
                                             "Pause = j\r\n"
                                             "Pause = k\r\n");
    const fs::path dump = dir / "settings.txt";
    ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=5", "ORVANE_TEST_SETTINGS_DUMP=" + dump.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char *refused : {"Invalid .ini section", "Can't parse", "Expecting", "Line holds"})
        EXPECT_FALSE(contains(r.err, refused)) << refused << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, "audio disabled in config")) << r.err;
    EXPECT_FALSE(contains(r.err, "audio device opened")) << r.err;
    std::map<std::string, std::string> settings = dumped_settings(dump);
    EXPECT_EQ(settings["enable_audio"], "0");
    EXPECT_EQ(settings["volume"], "40");
    EXPECT_EQ(settings["deadzone2"], "9830");
    EXPECT_EQ(settings["key" + std::to_string(SDL_SCANCODE_K)], "67") << "Pause";
    EXPECT_EQ(settings.count("key" + std::to_string(SDL_SCANCODE_J)), 0u);
}

// Lines that already say what the rewrite would write, in the user's own
// spelling (an OutputMethod in lower case, a Renderer line without blanks),
// come back byte for byte from the rewrite at exit.
TEST_F(SettingsRun, LinesInTheUsersSpellingComeBackAsWritten)
{
    std::string before = full_config("WindowScale = 2\n"
                                     "OutputMethod = sdl\n"
                                     "LinearFiltering = 0\n"
                                     "FrameBlend = 0\n"
                                     "VSync = 1\n"
                                     "Renderer=OpenGL\n",
                                     "AudioFreq = 32000\nVolume = 40\n", "", "VolumeDown = b\n");
    testutil::write_text(dir / "config.ini", before);
    ProcResult r = run("lorom_nmicount", "10 key b down\n11 key b up\n", {"ORVANE_RUN_FRAMES=20"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "renderer initialized: opengl\n")) << r.err;
    std::string want = before;
    want.replace(want.find("Volume = 40"), 11, "Volume = 35");
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), want);
}

// The rewrite at start (a migrated GamepadDeadzone) runs before any
// renderer is in effect: it writes the migrated row on its line and adds
// nothing else, neither the title's default OutputMethod nor any other row
// the file leaves at its value; the Renderer line still decides.
TEST_F(SettingsRun, AStartRewriteWritesOnlyTheMigratedRow)
{
    testutil::write_text(dir / "config.ini", "[Graphics]\nRenderer = software\n[GamepadMap]\nGamepadDeadzone = 10000\n");
    ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(contains(r.err, "GamepadDeadzone moved from the former default")) << r.err;
    EXPECT_EQ(testutil::read_text(dir / "config.ini"),
              "[Graphics]\nRenderer = software\n[GamepadMap]\nGamepadDeadzone = 3277\n");
    EXPECT_TRUE(contains(r.err, "renderer initialized: sdl-software\n")) << r.err;
}

// Three presses of the frame-blend hotkey switch blending on, off and on,
// each logged as it happens, and the file keeps the last state.
TEST_F(SettingsRun, ToggleFrameBlendThreeTimesGivesOnOffOn)
{
    std::string before = full_config("WindowScale = 2\nOutputMethod = OpenGL\nLinearFiltering = 0\n"
                                     "FrameBlend = 0\nVSync = 1\nRenderer = opengl\n",
                                     "AudioFreq = 32000\nVolume = 100\n", "", "ToggleFrameBlend = b\n");
    testutil::write_text(dir / "config.ini", before);
    ProcResult r = run("lorom_nmicount",
                       "10 key b down\n11 key b up\n20 key b down\n21 key b up\n30 key b down\n31 key b up\n",
                       {"ORVANE_RUN_FRAMES=40"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> seen;
    for (const std::string &l : lines_of(r.err)) {
        if (contains(l, "frame blending on ("))
            seen.push_back("on");
        else if (contains(l, "frame blending off ("))
            seen.push_back("off");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"on", "off", "on"})) << r.err;

    std::vector<std::string> want = lines_of(before);
    for (std::string &l : want)
        if (l == "FrameBlend = 0")
            l = "FrameBlend = 1";
    EXPECT_EQ(lines_of(testutil::read_text(dir / "config.ini")), want);
}

// WindowSmaller and WindowBigger step from the scale the window opened at:
// without a WindowScale line that is 3, so WindowSmaller gives 2 (and the
// window 640 x 480, base 320 x 240), then WindowBigger 3 again.
TEST_F(SettingsRun, WindowScaleStepsStartFromTheScaleTheWindowOpenedAt)
{
    testutil::write_text(dir / "config.ini", "[KeyMap]\nWindowSmaller = b\nWindowBigger = n\n");
    ProcResult r = run("lorom_nmicount", "10 key b down\n11 key b up\n20 key n down\n21 key n up\n",
                       {"ORVANE_RUN_FRAMES=30"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "window created: 960x720 ")) << r.err;
    std::vector<std::string> steps;
    for (const std::string &l : lines_of(r.err))
        if (contains(l, "window scale: "))
            steps.push_back(l.substr(l.find("window scale: ")));
    EXPECT_EQ(steps, (std::vector<std::string>{"window scale: 3 -> 2 (640x480)", "window scale: 2 -> 3 (960x720)"}))
        << r.err;
}

// Player 3 on the keyboard (a keybinds.ini key and a [KeyMap] row) and
// player 5 on a gamepad reach their multitap seats: the cartridge reads
// them serially and keeps the words in work RAM.
TEST_F(SettingsRun, PlayersThreeAndFiveReachTheMultitap)
{
    testutil::write_text(dir / "config.ini", "[GamepadMap]\nEnableGamepad1 = false\nEnableGamepad2 = false\n"
                                             "EnableGamepad5 = true\n[Controller]\nSourceP3 = 1\n"
                                             "[KeyMap]\nControlsP3 = j\n");
    testutil::write_text(dir / "keybinds.ini", "[player3]\na = K\n");
    // Pad buttons 1 (B, the SNES A) and 13 (d-pad left).
    ProcResult r = run("lorom_multitap",
                       "10 pad attach\n30 key j down\n30 key K down\n30 pad 1 down\n30 pad 13 down\n",
                       {"SNES_MULTITAP=both", "ORVANE_TEST_MAX_PLAYERS=8"}, "wait 60\ndump mt\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Found controller 'orvane input feed pad' assigning to player 5")) << r.err;
    std::vector<uint8_t> wram = testutil::read_file(dir / "mt.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    auto word = [&](size_t at) { return wram[at] | wram[at + 1] << 8; };
    EXPECT_GT(word(0x10), 50) << "the cartridge read the ports every frame";
    EXPECT_EQ(word(0x28), 0x0110) << "seat 2, player 3: Up ([KeyMap]) and A (keybinds.ini)";
    EXPECT_EQ(word(0x24), 0x0140) << "seat 4, player 5: A and Left from the pad";
    for (size_t at : {0x20, 0x22, 0x26, 0x2A, 0x2C, 0x2E})
        EXPECT_EQ(word(at), 0) << "seat at $" << std::hex << at << " pressed nothing";
}

// VOLUME_DEMO lowers the volume one step (5, not below 0) at its frame, once,
// and marks the settings changed: the rewrite at exit holds the new value. A
// frame the run never reaches changes nothing.
TEST_F(SettingsRun, VolumeDemoLowersTheVolumeOnceAtItsFrame)
{
    struct Case {
        const char *volume, *frame, *expect;
    } cases[] = {{"40", "10", "Volume = 35\n"}, {"3", "10", "Volume = 0\n"}, {"40", "50", nullptr}};
    for (const Case &c : cases) {
        const std::string before = std::string("[Sound]\nVolume = ") + c.volume + "\n";
        testutil::write_text(dir / "config.ini", before);
        ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=20", std::string("ORVANE_VOLUME_DEMO=") + c.frame});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string after = testutil::read_text(dir / "config.ini");
        if (c.expect) {
            EXPECT_TRUE(contains(after, c.expect)) << c.volume << " at " << c.frame << "\n" << after;
            EXPECT_FALSE(contains(after, std::string("Volume = ") + c.volume + "\n")) << after;
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// Settings that ask for different renderers: the log says which one decides,
// and the rewrite at exit (VOLUME_DEMO marks the settings changed) keeps the
// values that lost as the user wrote them. A configured shader needs OpenGL
// and wins over Renderer = software; without one, Renderer decides over
// OutputMethod.
TEST_F(SettingsRun, RendererSettingsThatDisagreeSayWhichDecidesAndAreKept)
{
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "assets/shaders/passthrough.glsl", dir / "passthrough.glsl");
    testutil::write_text(dir / "plain.glslp", "shaders = 1\nshader0 = passthrough.glsl\n");
    const std::string shader = (dir / "plain.glslp").string();
    struct Case {
        std::string graphics, decided, backend;
    } cases[] = {
        {"Renderer = software\nOutputMethod = OpenGL\nShader = " + shader + "\n",
         "renderer: opengl in effect: [Graphics] Shader decides (it needs OpenGL); config.ini keeps Renderer = "
         "software\n",
         "renderer initialized: opengl\n"},
        {"Renderer = software\nOutputMethod = OpenGL\n",
         "renderer: software in effect: [Graphics] Renderer decides over OutputMethod; config.ini keeps "
         "OutputMethod = OpenGL\n",
         "renderer initialized: sdl-software\n"},
    };
    for (const Case &c : cases) {
        testutil::write_text(dir / "config.ini", "[Graphics]\n" + c.graphics);
        ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(contains(r.err, c.decided)) << r.err;
        EXPECT_TRUE(contains(r.err, c.backend)) << r.err;
        EXPECT_FALSE(contains(r.err, "Shaders are supported only")) << r.err;
        const std::string after = testutil::read_text(dir / "config.ini");
        ASSERT_TRUE(contains(after, "Volume = 95\n")) << "rewritten at exit\n" << after;
        for (const std::string &line : lines_of(c.graphics))
            EXPECT_TRUE(contains(after, line + "\n")) << line << "\n" << after;
    }
}

// Without a Renderer line, OutputMethod decides: SDL and SDL-Software are
// used as written; with neither line the title's default (OpenGL) is used.
// The log says which setting decided, and the rewrite at exit (VOLUME_DEMO
// marks the settings changed) never puts another output method in the file,
// nor one the file did not have.
TEST_F(SettingsRun, OutputMethodWithoutRendererDecidesAndIsKept)
{
    struct Case {
        std::string graphics, decided, backend, method_after;
    } cases[] = {
        {"OutputMethod = SDL\n", "renderer: auto in effect: [Graphics] OutputMethod = SDL decides (no Renderer line)\n",
         "renderer initialized: sdl\n", "OutputMethod = SDL\n"},
        {"OutputMethod = SDL-Software\n",
         "renderer: software in effect: [Graphics] OutputMethod = SDL-Software decides (no Renderer line)\n",
         "renderer initialized: sdl-software\n", "OutputMethod = SDL-Software\n"},
        {"WindowScale = 2\n",
         "renderer: opengl in effect: config.ini names no Renderer or OutputMethod; the title's default "
         "OutputMethod = OpenGL applies\n",
         "renderer initialized: opengl\n", ""},
    };
    for (const Case &c : cases) {
        testutil::write_text(dir / "config.ini", "[Graphics]\n" + c.graphics);
        ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(contains(r.err, c.decided)) << c.graphics << r.err;
        EXPECT_TRUE(contains(r.err, c.backend)) << c.graphics << r.err;
        const std::string after = testutil::read_text(dir / "config.ini");
        ASSERT_TRUE(contains(after, "Volume = 95\n")) << "rewritten at exit\n" << after;
        for (const std::string &line : lines_of(c.graphics))
            EXPECT_TRUE(contains(after, line + "\n")) << line << "\n" << after;
        EXPECT_TRUE(contains(after, c.method_after)) << after;
        std::vector<std::string> methods;
        for (const std::string &line : lines_of(after))
            if (line.rfind("OutputMethod", 0) == 0)
                methods.push_back(line);
        EXPECT_EQ(methods.size(), c.method_after.empty() ? 0u : 1u) << after;
    }
}

// A shader preset whose first pass asks for 100000 times the picture is
// refused at the first frame, with the size it asked for, and the game goes
// on without it; the same preset at twice the picture is used.
TEST_F(SettingsRun, AShaderPassFarLargerThanAnyPictureIsRefused)
{
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "assets/shaders/passthrough.glsl", dir / "passthrough.glsl");
    for (const char *scale : {"100000", "2"}) {
        testutil::write_text(dir / "big.glslp", std::string("shaders = 2\nshader0 = passthrough.glsl\n"
                                                            "scale_type0 = source\nscale0 = ") +
                                                    scale + "\nshader1 = passthrough.glsl\n");
        testutil::write_text(dir / "config.ini",
                             "[Graphics]\nOutputMethod = OpenGL\nShader = " + (dir / "big.glslp").string() + "\n");
        ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=5"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "renderer initialized: opengl\n")) << r.err;
        const bool refused = std::string(scale) == "100000";
        EXPECT_EQ(contains(r.err, "Shader pass 1 would render at 25600000x22400000 pixels, more than 8192 a side; "
                                  "the shader preset is not used\n"),
                  refused)
            << r.err;
        EXPECT_EQ(contains(r.err, "shader preset " + (dir / "big.glslp").string() + " dropped; presenting without it"),
                  refused)
            << r.err;
    }
}

// Earlier builds shipped each one-pass shader twice, as "x.glsl" and as a
// one-pass "x.glslp" naming it, and their launcher stored whichever the user
// picked as "assets/shaders/x.glslp". Only the ".glsl" files ship now: a
// setting naming a retired ".glslp" in the shipped folder (as stored, or by
// its full path) runs the ".glsl" that replaced it and stays in config.ini
// as written; a file of that name the user keeps there is used as it is,
// and the same name in another folder is not replaced.
TEST_F(SettingsRun, ShaderSettingsOfEarlierBuildsRunTheFileThatReplacedThem)
{
    hosttest::install_shaders(dir);
    ASSERT_FALSE(fs::exists(dir / "assets/shaders/invert.glslp")) << "the build ships it no longer";
    fs::create_directories(dir / "mine");
    fs::copy_file(dir / "assets/shaders/invert.glsl", dir / "mine/invert.glsl");
    const std::string shipped = (dir / "assets/shaders").string();
    struct Case {
        std::string shader;
        std::string own_file; // written at the retired name first when not empty
        std::string used;     // the replacement named in the log, "" for none
        bool unreadable;
    } cases[] = {
        {"assets/shaders/invert.glslp", "", "/assets/shaders/invert.glsl", false},
        {"assets/shaders/passthrough.glslp", "", "/assets/shaders/passthrough.glsl", false},
        {"assets/shaders/history_blend.glslp", "", "/assets/shaders/history_blend.glsl", false},
        {shipped + "/passthrough.glslp", "", "/assets/shaders/passthrough.glsl", false},
        {"assets/shaders/invert.glslp", "shaders = 1\nshader0 = passthrough.glsl\n", "", false},
        {(dir / "mine/invert.glslp").string(), "", "", true},
    };
    for (const Case &c : cases) {
        fs::remove(dir / "assets/shaders/invert.glslp");
        if (!c.own_file.empty())
            testutil::write_text(dir / "assets/shaders/invert.glslp", c.own_file);
        const std::string graphics = "[Graphics]\nOutputMethod = OpenGL\nShader = " + c.shader + "\n";
        testutil::write_text(dir / "config.ini", graphics);
        ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "renderer initialized: opengl\n")) << r.err;
        const std::string note = "Shader '" + c.shader + "' is no longer shipped; using '";
        size_t at = r.err.find(note);
        if (c.used.empty()) {
            EXPECT_EQ(at, std::string::npos) << c.shader << "\n" << r.err;
        } else {
            ASSERT_NE(at, std::string::npos) << c.shader << "\n" << r.err;
            std::string line = r.err.substr(at + note.size(), r.err.find('\n', at) - at - note.size());
            EXPECT_EQ(line, fs::canonical(dir.path()).string() + c.used + "', which replaced it") << c.shader;
        }
        EXPECT_EQ(contains(r.err, "Unable to read file"), c.unreadable) << c.shader << "\n" << r.err;
        EXPECT_FALSE(contains(r.err, "presenting without it")) << r.err;
        const std::string after = testutil::read_text(dir / "config.ini");
        ASSERT_TRUE(contains(after, "Volume = 95\n")) << "rewritten at exit\n" << after;
        EXPECT_TRUE(contains(after, "\nShader = " + c.shader + "\n")) << after;
    }
}

// Select+R3 on player 1's pad is the rewind gesture; held on, it fires once.
TEST_F(SettingsRun, PadGestureFiresOnceWhileHeld)
{
    testutil::write_text(dir / "config.ini", "[Controller]\nRewindGesture = Select+R3\n");
    ProcResult r = run("lorom_nmicount", "5 pad attach\n20 pad 4 down\n20 pad 8 down\n",
                       {"ORVANE_RUN_FRAMES=60"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Found controller 'orvane input feed pad' assigning to player 1")) << r.err;
    size_t first = r.err.find("pad gesture: rewind");
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("pad gesture: rewind", first + 1), std::string::npos) << "held on, it fires once";
    EXPECT_FALSE(contains(r.err, "pad gesture: launcher"));
}

// A key tapped so briefly in the save-state browser that its press and its
// release arrive within one pump of the browser's loop still counts: Down
// tapped that way moves to slot 2, and S (pad X) then saves slot 2, not
// slot 1. Both the keyboard player's keys (keybinds.ini) and the pad
// buttons bound in [KeyMap] are tried.
TEST_F(SettingsRun, BrowserTakesAKeyTappedWithinOnePump)
{
    const struct {
        const char *what, *config;
    } cases[] = {{"keybinds.ini", ""}, {"[KeyMap] Controls", "[KeyMap]\nControls = j, k, None, None, None, None, None, None, None, None, None, None\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "saves");
        testutil::write_text(dir / "config.ini", c.config);
        bool keymap = c.config[0] != '\0';
        std::string down = keymap ? "k" : "Down";
        ProcResult r = run("lorom_nmicount",
                           "30 key F11 down\n30 key F11 up\n"
                           "browser:5 key " + down + " down\nbrowser:5 key " + down + " up\n"
                           "browser:12 key S down\nbrowser:20 key S up\n"
                           "browser:28 key Escape down\nbrowser:28 key Escape up\n",
                           {"ORVANE_RUN_FRAMES=60"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "save-state browser OPEN")) << r.err;
        EXPECT_TRUE(contains(r.err, "save-state browser CLOSED")) << r.err;
        EXPECT_TRUE(fs::exists(dir / "saves" / "save1.sav")) << "slot 2 saved";
        EXPECT_FALSE(fs::exists(dir / "saves" / "save0.sav")) << "the tap was missed: slot 1 saved";
    }
}

// With the saves folder read-only, the start says so before the session is
// played; the exit reports the battery save and the autosave it could not
// write, with path and reason (the previous file is kept only where there
// was one), and ends with status 1; the battery file of the earlier run is
// untouched.
TEST_F(SettingsRun, UnwritableSavesAreSaidAtStartAndAtExitGiveStatusOne)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n");
    // The probe file of a run stopped between its creation and removal.
    fs::create_directory(dir / "saves");
    testutil::write_text(dir / "saves/.orvane_write_probe", "");
    ProcResult r = run("lorom_battery", "", {"ORVANE_RUN_FRAMES=30"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "is not writable")) << r.err;
    for (const auto &e : fs::directory_iterator(dir / "saves"))
        EXPECT_TRUE(e.path().filename() == ".orvane_write_probe" ||
                    e.path().filename().string().rfind(".orvane_write_probe", 0) != 0)
            << "a probe stays behind: " << e.path();
    std::vector<uint8_t> saved = testutil::read_file(dir / "saves/save.srm");
    ASSERT_FALSE(saved.empty());

    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n");
    fs::permissions(dir / "saves", kReadOnlyFolder);
    r = run("lorom_battery", "", {"ORVANE_RUN_FRAMES=30"}, "", unprivileged());
    fs::permissions(dir / "saves", fs::perms::owner_all);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    size_t said = r.err.find("saves: saves is not writable (Permission denied): the battery save, the autosave "
                             "and save states of this session cannot be written\n");
    EXPECT_NE(said, std::string::npos) << r.err;
    EXPECT_LT(said, r.err.find("first frame simulated")) << r.err;
    const std::string autosave =
        "saves/autosave-" + hosttest::zlib_crc(testutil::rom_path("lorom_battery")) + ".sav";
    EXPECT_TRUE(contains(r.err, "exit: autosave not written: " + autosave + ": Permission denied\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "exit: battery save not written: saves/save.srm: Permission denied (the previous "
                                "file is kept)\n"))
        << r.err;
    EXPECT_EQ(testutil::read_file(dir / "saves/save.srm"), saved);
}

// A setting changed by a hotkey that cannot be written back at exit is
// reported with the file's path and the reason and gives status 1; the
// file stays as it was.
TEST_F(SettingsRun, UnwritableConfigAtExitGivesStatusOneAndKeepsTheFile)
{
    fs::create_directory(dir / "cfg");
    std::string before = "[Sound]\nVolume = 40\n[KeyMap]\nVolumeDown = b\n";
    testutil::write_text(dir / "cfg/config.ini", before);
    std::vector<std::string> prefix = unprivileged();
    fs::permissions(dir / "cfg", kReadOnlyFolder);
    testutil::write_text(dir / "feed.txt", "");
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {game.string(), "--no-launcher", "--config", (dir / "cfg/config.ini").string(),
                             testutil::rom_path("lorom_nmicount").string()});
    testutil::write_text(dir / "feed.txt", "10 key b down\n11 key b up\n");
    ProcResult r = testutil::run_process(
        argv, "",
        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=", "SNES_MULTITAP=",
         "ORVANE_RUNAHEAD=", "ORVANE_REWIND=0", "ORVANE_TEST_MAX_PLAYERS=", "ORVANE_RUN_FRAMES=30",
         "ORVANE_TEST_INPUT_FEED=" + (dir / "feed.txt").string()},
        dir.path());
    fs::permissions(dir / "cfg", fs::perms::owner_all);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "exit: settings not written: " + (dir / "cfg/config.ini").string() +
                                    ": Permission denied"))
        << r.err;
    EXPECT_EQ(testutil::read_text(dir / "cfg/config.ini"), before);
}

// A config.ini larger than any settings file (the launcher tells the user
// it is not read and is left as it is) is left as it is by the exit
// rewrite too, after a hotkey changed a setting: its bytes and its time are
// what they were, standard error says why, and the unsaved change gives
// status 1. A file of exactly 1 MiB (1,048,576 bytes) is still a settings
// file and is rewritten.
TEST_F(SettingsRun, AConfigFileLargerThanAnySettingsFileIsNotRewrittenAtExit)
{
    for (size_t size : {size_t(1) << 20, (size_t(1) << 20) + 1}) {
        const bool rewritten = size == size_t(1) << 20;
        SCOPED_TRACE(size);
        std::string big = "[Sound]\nVolume = 40\n";
        const std::string line = "# a long comment line the user keeps in the file, again and again\n";
        while (big.size() + line.size() <= size - 3)
            big += line;
        big += "#" + std::string(size - big.size() - 2, '.') + "\n";
        ASSERT_EQ(big.size(), size);
        testutil::write_text(dir / "config.ini", big);
        const fs::file_time_type stamp = fs::last_write_time(dir / "config.ini") - std::chrono::hours(24);
        fs::last_write_time(dir / "config.ini", stamp);
        ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"});
        const std::string after = testutil::read_text(dir / "config.ini");
        if (rewritten) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(after.rfind("[Sound]\nVolume = 35\n" + line, 0), 0u) << after.substr(0, 200);
            EXPECT_FALSE(fs::last_write_time(dir / "config.ini") == stamp);
            continue;
        }
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "far more than a settings file holds (at most 1048576); it is left as it is"))
            << r.err;
        EXPECT_EQ(after, big);
        EXPECT_TRUE(fs::last_write_time(dir / "config.ini") == stamp);
    }
}

// A settings file that is there but cannot be read (no permission for the
// game's user, a FIFO or a folder at its name, far too large) is said at
// start with the reason, the game runs without its lines, and a setting a
// hotkey changed (VOLUME_DEMO) writes neither file: with config.local.ini
// unread the line in effect is not known, so config.ini is not touched
// either. The exit names the file and the same reason and gives status 1.
TEST_F(SettingsRun, AnUnreadableSettingsFileIsSaidAndNeitherFileIsWritten)
{
    struct Scene {
        const char *name;
        bool local;  // the unreadable file is config.local.ini (else config.ini)
        enum { NoPermission, Fifo, Folder, Huge } kind;
        const char *reason;
    };
    const Scene scenes[] = {
        {"config.local.ini without permission", true, Scene::NoPermission, "cannot be read (Permission denied)"},
        {"config.local.ini a FIFO", true, Scene::Fifo, "is a FIFO, socket or device, not a settings file"},
        {"config.local.ini a folder", true, Scene::Folder, "is a folder, not a settings file"},
        {"config.ini a FIFO", false, Scene::Fifo, "is a FIFO, socket or device, not a settings file"},
        {"config.ini a folder", false, Scene::Folder, "is a folder, not a settings file"},
        {"config.ini over 1 MiB", false, Scene::Huge, "holds 1048577 bytes, far more than a settings file holds"},
    };
    const std::string config_text = "[Sound]\nVolume = 80\n";
    const std::string local_text = "[Sound]\nVolume = 40\n";
    for (const Scene &scene : scenes) {
        SCOPED_TRACE(scene.name);
        for (const char *name : {"config.ini", "config.local.ini"})
            fs::remove_all(dir / name);
        const fs::path config = dir / "config.ini", local = dir / "config.local.ini";
        const fs::path target = scene.local ? local : config;
        testutil::write_text(scene.local ? config : local, scene.local ? config_text : local_text);
        std::vector<std::string> prefix;
        std::string big;
        switch (scene.kind) {
        case Scene::NoPermission:
            testutil::write_text(target, local_text);
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
            prefix = unprivileged();
            if (geteuid() != 0)
                fs::permissions(target, fs::perms::none);
            break;
        case Scene::Fifo: ASSERT_EQ(mkfifo(target.c_str(), 0600), 0); break;
        case Scene::Folder: fs::create_directory(target); break;
        case Scene::Huge:
            big = config_text + std::string((size_t(1) << 20) + 1 - config_text.size() - 1, '#') + "\n";
            testutil::write_text(target, big);
            break;
        }
        const std::string kept = scene.local ? config_text : local_text;
        ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"}, "", prefix);
        const std::string shown = scene.local ? "config.local.ini" : config.string();
        EXPECT_EQ(r.exit_code, 1) << r.err;
        if (scene.local) {
            EXPECT_TRUE(contains(r.err, "Warning: config.local.ini " + std::string(scene.reason) +
                                            "; its settings are not used, and neither it nor config file " +
                                            config.string() + " is written\n"))
                << r.err;
        } else if (scene.kind != Scene::Huge) {
            EXPECT_TRUE(contains(r.err, "Warning: Unable to read config file " + config.string() + ": it " +
                                            scene.reason + "; the defaults are used\n"))
                << r.err;
        }
        EXPECT_TRUE(contains(r.err, "exit: settings not written: " + shown + " " + scene.reason)) << r.err;
        // No line of the game's about either settings file reports a file
        // that is not there (the libraries' own lines, such as Mesa's about
        // its shader cache, name neither).
        for (const char *name : {"config.ini", "config.local.ini"})
            EXPECT_EQ(hosttest::lines_naming(r.err, name).find("No such file or directory"), std::string::npos)
                << r.err;
        EXPECT_EQ(testutil::read_text(scene.local ? config : local), kept) << "the other file is not written";
        if (scene.kind == Scene::Huge) {
            EXPECT_EQ(testutil::read_text(target), big);
        }
        if (scene.kind == Scene::NoPermission) {
            fs::permissions(target, fs::perms::owner_all);
            EXPECT_EQ(testutil::read_text(target), local_text);
        }
        EXPECT_EQ(scene.kind == Scene::Fifo, fs::is_fifo(target));
        EXPECT_EQ(scene.kind == Scene::Folder, fs::is_directory(target));
        EXPECT_FALSE(fs::exists(dir / "config.ini.tmp"));
        EXPECT_FALSE(fs::exists(dir / "config.local.ini.tmp"));
    }
}

// "!include" is followed by the writers as by the game: the line in effect
// may sit in an included file (named beside the including one), and the
// exit rewrite after a volume key changes it there, leaving config.ini's
// earlier line alone; the next start runs the new value. An included file
// the user made read-only is said and nothing at all is written.
TEST_F(SettingsRun, TheExitRewriteChangesTheLineInEffectInAnIncludedFile)
{
    const std::string config = "[Sound]\nVolume = 40\n!include \"more settings.ini\"\n";
    testutil::write_text(dir / "config.ini", config);
    testutil::write_text(dir / "more settings.ini", "# mine\n[Sound]\nVolume = 70 ; from the include\n");
    ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), config);
    EXPECT_EQ(testutil::read_text(dir / "more settings.ini"), "# mine\n[Sound]\nVolume = 65 ; from the include\n");
    // The next start runs 65: one more step down gives 60, in the include.
    r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testutil::read_text(dir / "more settings.ini"), "# mine\n[Sound]\nVolume = 60 ; from the include\n");

    // Read-only: said, and neither file changes.
    std::vector<std::string> prefix = unprivileged();
    fs::permissions(dir / "more settings.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"}, "", prefix);
    fs::permissions(dir / "more settings.ini", fs::perms::owner_all);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Warning: " + (dir / "more settings.ini").string() +
                                    " is read-only; it is left as it is and the settings are not written\n"))
        << r.err;
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), config);
    EXPECT_EQ(testutil::read_text(dir / "more settings.ini"), "# mine\n[Sound]\nVolume = 60 ; from the include\n");
}

// The exit rewrite (VOLUME_DEMO changed a setting) with links the user
// keeps: a link or a hard link at "config.ini.tmp" to a file of the user's
// elsewhere is never written through (only the name goes), and a
// "config.ini" kept elsewhere through a chain of links stays a link while
// the file at its end gets the new value. A config.ini the user made
// read-only is left as it is, byte for byte and the same file, standard
// error says so, and the unsaved change gives status 1.
TEST_F(SettingsRun, TheExitRewriteKeepsLinksAndLeavesAReadOnlyFile)
{
    using hosttest::KeptLinks;
    const std::string before = "[Sound]\nVolume = 40\n";
    const hosttest::KeptLinksScene scene{dir / "config.ini", dir / "home"};
    for (KeptLinks kind : {KeptLinks::LinkAtTmp, KeptLinks::HardLinkAtTmp, KeptLinks::FileIsALink, KeptLinks::ReadOnly}) {
        SCOPED_TRACE(hosttest::kept_links_name(kind));
        const fs::path file = scene.plant(kind, before);
        struct stat was;
        ASSERT_EQ(stat(file.c_str(), &was), 0);
        ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=20", "ORVANE_VOLUME_DEMO=10"});
        scene.expect_kept(kind);
        if (kind == KeptLinks::ReadOnly) {
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_TRUE(contains(r.err, "Warning: config file " + scene.file.string() +
                                            " is read-only; it is left as it is and the settings are not written\n"))
                << r.err;
            EXPECT_TRUE(contains(r.err, "exit: settings not written: " + scene.file.string() + ": Permission denied"))
                << r.err;
            struct stat now;
            ASSERT_EQ(stat(file.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, was.st_ino) << "the same file";
            EXPECT_EQ(testutil::read_text(file), before);
            fs::permissions(file, fs::perms::owner_all);
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string after = testutil::read_text(file);
        EXPECT_TRUE(contains(after, "[Sound]\nVolume = 35\n")) << after;
    }
}

// A renderer that SDL has but this machine cannot create (no Vulkan here)
// is not offered: a config.ini that names it starts on Auto, the SDL
// renderer of SDL's choice, and says why, and the file keeps the user's
// line as written.
TEST_F(SettingsRun, ARendererTheMachineCannotCreateIsNotOfferedAndTheGameStartsOnAuto)
{
    bool uncreatable = false;
    for (const hosttest::RenderDriver &d : hosttest::sdl_render_drivers())
        uncreatable |= d.name == "vulkan" && !d.creatable;
    if (!uncreatable)
        GTEST_SKIP() << "this machine can create a Vulkan renderer, or SDL has none";
    testutil::write_text(dir / "config.ini", "[Graphics]\nRenderer = vulkan\n");
    ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "renderer Vulkan (vulkan) is not offered: this machine cannot create it (")) << r.err;
    EXPECT_TRUE(contains(r.err, "[video] Renderer 'vulkan' cannot be created on this machine; using Auto\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "renderer initialized: sdl\n")) << r.err;
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), "[Graphics]\nRenderer = vulkan\n");
}

// No renderer that can start for the game's window after all (here Auto
// with SDL told to use a driver it does not have, and Mesa told to stop at
// OpenGL 2.1 so that Auto has nothing to go on to) ends the start with
// status 1, and the user is told where they look, in the message box of the
// other fatal start errors (its text also goes to standard error as
// "Error: ..." on one line): which renderer failed and which setting to
// change.
TEST_F(SettingsRun, ARendererThatCannotStartIsNamedWithTheSettingToChange)
{
    const char *no_core_opengl = "MESA_GL_VERSION_OVERRIDE=2.1";
    if (hosttest::opengl_33_core(dir / "gl-check", {no_core_opengl}) != 0)
        GTEST_SKIP() << "cannot tell that this machine's OpenGL takes " << no_core_opengl;
    const std::string settings = "[Graphics]\nRenderer = auto\nOutputMethod = SDL\n";
    testutil::write_text(dir / "config.ini", settings);
    ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "SDL_RENDER_DRIVER=none-such", no_core_opengl});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Error: The renderer Auto could not be started on this machine (")) << r.err;
    EXPECT_TRUE(contains(r.err, "). Choose another renderer on the launcher's settings page, or change [Graphics] "
                                "Renderer (and OutputMethod) in " +
                                    (dir / "config.ini").string() + ".\n"))
        << r.err;
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), settings);
}

// The exit rewrite judges what the files say from both files, as the start
// read them: a setting only config.local.ini gives, in the user's spelling
// ("yes"), is what the game runs and is left byte for byte when a volume
// key changes config.ini.
TEST_F(SettingsRun, TheExitRewriteReadsConfigLocalIniToo)
{
    testutil::write_text(dir / "config.ini", "[Sound]\nVolume = 40\n");
    const std::string local = "[Graphics]\nLinearFiltering = yes\nFrameBlend = on\n";
    testutil::write_text(dir / "config.local.ini", local);
    ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", "ORVANE_VOLUME_DEMO=5"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), "[Sound]\nVolume = 35\n");
    EXPECT_EQ(testutil::read_text(dir / "config.local.ini"), local);
}

// The OpenGL renderer the user named runs on a driver at exactly OpenGL
// 3.3 (Mesa told to stop there, on an X server of the test's own): 3.3 is
// the least the back end needs, not less than it.
TEST_F(SettingsRun, TheNamedOpenGlRendererRunsAtExactly33)
{
    const char *const exactly_33 = "MESA_GL_VERSION_OVERRIDE=3.3";
    if (!hosttest::have_program("Xvfb") || !hosttest::have_program("glxinfo"))
        GTEST_SKIP() << "needs Xvfb and glxinfo";
    hosttest::OwnXServer x(dir / "x", 640, 480);
    ASSERT_TRUE(x.ok());
    if (hosttest::glxinfo_core_version(x, {exactly_33}) != 33)
        GTEST_SKIP() << "this machine's OpenGL does not take " << exactly_33;
    const std::string settings = "[Graphics]\nRenderer = opengl\n";
    testutil::write_text(dir / "config.ini", settings);
    ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10", exactly_33, x.display_env(), "SDL_VIDEODRIVER="});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "renderer initialized: opengl")) << r.err;
    EXPECT_FALSE(contains(r.err, "renderer OpenGL (opengl) is not offered")) << r.err;
    EXPECT_EQ(testutil::read_text(dir / "config.ini"), settings);
}

// A keybinds.ini beside the game far larger than any settings file is not
// read at start (only its size is looked at): standard error says so, the
// game runs on the default keys and the file is left as it is.
TEST_F(SettingsRun, AKeybindsFileFarTooLargeIsNotReadAndLeftAsItIs)
{
    const std::string head = "[player1]\na = K\n";
    testutil::write_text(dir / "keybinds.ini", head);
    const uintmax_t size = uintmax_t(64) << 20;
    fs::resize_file(dir / "keybinds.ini", size);  // sparse: nothing written past the head
    ProcResult r = run("lorom_nmicount", "", {"ORVANE_RUN_FRAMES=10"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "keybinds.ini: the file holds 67108864 bytes, far more than a settings file holds "
                                "(at most 1048576); it is not read and is left as it is"))
        << r.err;
    EXPECT_FALSE(contains(r.out, "[Keybinds] Wrote")) << r.out;
    EXPECT_EQ(fs::file_size(dir / "keybinds.ini"), size);
    EXPECT_EQ(testutil::read_text(dir / "keybinds.ini").substr(0, head.size()), head);
}

} // namespace
