// The settings page and the save sections through the real programs: the
// game's launcher writes what the script changed on the settings page to
// config.ini and nothing else, a hotkey captured there lands in [KeyMap],
// Restore Defaults writes what a fresh config.ini has, an OutputMethod
// without a Renderer line comes back as written, a shader whose file name
// config.ini cannot hold is not saved and the page says why, and test hosts
// show the full display layout, the BIOS rows, memory cards with Quick Mods,
// Transfer Paks and the solar sensor, the shader row on a small screen and
// the shipped shaders listed once each (pictures compared with the stored
// ones).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "golden_check.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// Lines of a that differ from b, as "old -> new".
std::vector<std::string> changed_lines(const std::string &a, const std::string &b)
{
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    std::vector<std::string> out;
    while (true) {
        bool ga = bool(std::getline(sa, la)), gb = bool(std::getline(sb, lb));
        if (!ga && !gb)
            break;
        if (!ga)
            la = "<none>";
        if (!gb)
            lb = "<none>";
        if (la != lb)
            out.push_back(la + " -> " + lb);
    }
    return out;
}

class SettingsPageRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane");
    fs::path probe = hosttest::install_program(dir, "orvane_settings_probe");

    std::vector<std::string> env(const std::string &script) const
    {
        return hosttest::launcher_env(script);
    }
    ProcResult run_game(const std::string &script)
    {
        return testutil::run_process({game.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
                                     env(script), dir.path());
    }
    ProcResult run_probe(const std::string &kind, const std::string &script)
    {
        return testutil::run_process({probe.string(), kind, dir.path().string()}, "", env(script), dir.path());
    }
    std::string config() { return testutil::read_text(dir / "config.ini"); }
    void shaders()
    {
        fs::create_directories(dir / "assets/shaders/crt");
        fs::create_directories(dir / "assets/shaders/_work");
        testutil::write_text(dir / "assets/shaders/crt/crt-royale.glslp", "shaders = 1\n");
        testutil::write_text(dir / "assets/shaders/scanlines_soft.glsl", "// pass\n");
        testutil::write_text(dir / "assets/shaders/_work/draft.glsl", "// hidden\n");
        testutil::write_text(dir / "assets/shaders/readme.txt", "not a shader\n");
    }
    void expect_golden(const std::string &shot, const std::string &name)
    {
        EXPECT_EQ(uitest::check_golden_file((dir / shot).string(), name), "") << name;
    }
    // The settings page of a launcher whose config.ini names the shader, with
    // the shader list open; the setting goes back to config.ini as written.
    uitest::Picture open_shader_list(const std::string &shader, const std::string &shot)
    {
        testutil::write_text(dir / "config.ini", "[Graphics]\nShader = " + shader + "\n");
        ProcResult r = run_game("size:1100x880;view:settings;wait:3;press:Shader;wait:3;shot:" + shot + ";quit");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(contains(config(), "\nShader = " + shader + "\n")) << "written back as it was\n" << config();
        return uitest::load_picture((dir / shot).string());
    }
};

// Window 1100x880, settings page: the shader combo at (195, 451) lists
// None, Crt Crt Royale, Scanlines Soft 26 apart from y 501; the window scale
// combo at (435, 241) lists 1x..6x from y 291; the VSync combo at (435, 493)
// lists Off, On, Adaptive from y 543; the volume "-" button at (907, 283).
TEST_F(SettingsPageRun, ScriptedChangesReachConfigAndNothingElse)
{
    shaders();
    ProcResult r = run_game("quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string before = config();
    r = run_game("size:1100x880;view:settings;wait:3;shot:settings1100.png;click:195,451;wait:2;"
                 "shot:shader_combo.png;click:207,527;wait:2;click:435,241;wait:2;click:386,369;wait:2;"
                 "click:435,493;wait:2;click:391,543;wait:2;click:907,283;wait:1;click:907,283;wait:2;"
                 "size:800x880;wait:3;shot:settings800.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The lines of the changed settings change in place; the two the fresh
    // file has no line for join the end of [Graphics]'s body.
    std::string shader = (fs::path("assets/shaders") / "crt" / "crt-royale.glslp").string();
    std::string want = before;
    for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\nWindowScale = 3\n", "\nWindowScale = 4\n"},
             {"\nNoSpriteLimits = 1\n", "\nNoSpriteLimits = 1\nShader = " + shader + "\nVSync = 0\n"},
             {"\nVolume = 100\n", "\nVolume = 90\n"}}) {
        size_t at = want.find(from);
        ASSERT_NE(at, std::string::npos) << from << "\n" << before;
        want.replace(at, from.size(), to);
    }
    EXPECT_EQ(changed_lines(want, config()), std::vector<std::string>{}) << config();
    expect_golden("settings1100.png", "settings_snes_1100");
    expect_golden("shader_combo.png", "settings_snes_shader_combo");
    expect_golden("settings800.png", "settings_snes_800");
}

// Window 1100x880, settings page: a shader whose file name config.ini cannot
// hold ("#", or ";" after a blank: the rest of the line would be read as a
// comment), picked from the shader list (None at y 501, the shader at 527),
// is not written: config.ini and config.local.ini stay byte for byte,
// standard error says why, and the page says why under the shader row (the
// stored picture).
TEST_F(SettingsPageRun, AShaderNameConfigIniCannotHoldIsNotSavedAndThePageSaysWhy)
{
    const std::string name = "night ;mode #2.glsl";
    fs::create_directories(dir / "assets/shaders");
    testutil::write_text(dir / "assets/shaders" / name, "// pass\n");
    ProcResult r = run_game("quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string before = config();
    const std::string local = "[Sound]\nVolume = 70 ; this machine only\n";
    testutil::write_text(dir / "config.local.ini", local);
    r = run_game("size:1100x880;view:settings;wait:3;click:195,451;wait:2;click:207,527;wait:3;"
                 "shot:not_saved.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(config(), before);
    EXPECT_EQ(testutil::read_text(dir / "config.local.ini"), local);
    EXPECT_TRUE(contains(r.err, "[pvs] [Graphics] Shader = assets/shaders/" + name +
                                    " is not written: it holds a \"#\" or a \";\" after a blank, where config.ini's "
                                    "lines end in a comment: it would be read back cut there\n"))
        << r.err;
    expect_golden("not_saved.png", "settings_snes_shader_not_saved");
}

// One past the last column of row y, left of x, that differs from the
// colour at x: where the control of that row ends.
int control_end(const uitest::Picture &p, int y, int x)
{
    auto at = [&](int col) { return &p.rgba[(size_t(y) * p.width + col) * 4]; };
    const uint8_t *back = at(x);
    for (int col = x - 1; col >= 0; col--)
        if (std::memcmp(at(col), back, 3) != 0)
            return col + 1;
    return 0;
}

// Window 1100x880, settings page: the shader row's last button ("Clear")
// ends where the window scale, renderer and run-ahead combos above and
// below it end, at the DISPLAY block's right edge, however wide the font
// draws its buttons.
TEST_F(SettingsPageRun, ShaderRowEndsWithTheOtherControls)
{
    ProcResult r = run_game("size:1100x880;view:settings;wait:3;shot:settings.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    uitest::Picture shot = uitest::load_picture((dir / "settings.png").string());
    ASSERT_EQ(shot.width, 1100);
    // Rows through the middle of the window scale, renderer, shader and
    // run-ahead controls; x 530 lies between the controls and the block's
    // border.
    int scale = control_end(shot, 241, 530), renderer = control_end(shot, 283, 530);
    int shader = control_end(shot, 440, 530), run_ahead = control_end(shot, 535, 530);
    EXPECT_EQ(renderer, scale);
    EXPECT_EQ(run_ahead, scale);
    EXPECT_EQ(shader, scale) << "the Clear button ends " << shader - scale << " px past the other controls";
}

// The launcher's window on a 1366x768 screen is 880x704, where the settings
// page has two narrow columns: the shader row keeps its combo at least 120
// wide and puts Browse, Folder and Clear on a line of their own below it,
// so nothing runs past the window. The combo (y 451) and the buttons (y 493)
// end where the window scale combo (y 241) ends, at the DISPLAY block's right
// edge; x 412 lies between the controls and the block's border.
TEST_F(SettingsPageRun, ShaderRowFitsTheWindowOnASmallScreen)
{
    testutil::write_text(dir / "config.ini", "[Graphics]\nShader = assets/shaders/mine.glsl\n");
    ProcResult r = testutil::run_process(
        {game.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
        hosttest::launcher_env("view:settings;wait:3;shot:small.png;quit", {"WRQ_FORCE_USABLE_BOUNDS=1366x768"}),
        dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    uitest::Picture shot = uitest::load_picture((dir / "small.png").string());
    ASSERT_EQ(shot.width, 880);
    ASSERT_EQ(shot.height, 704);
    EXPECT_EQ(shot.clipped, std::vector<std::string>{}) << "a label cut off by the window's edge";
    int scale = control_end(shot, 241, 412);
    EXPECT_GT(scale, 300);
    EXPECT_EQ(control_end(shot, 451, 412), scale) << "the shader combo";
    EXPECT_EQ(control_end(shot, 493, 412), scale) << "the Clear button";
    expect_golden("small.png", "settings_snes_880x704");
}

// The DISPLAY block and the open shader list (x 24-535, y 166-640) of two
// pictures: how many pixels differ.
int shader_list_differs(const uitest::Picture &a, const uitest::Picture &b)
{
    int n = 0;
    for (int y = 166; y < 640; y++)
        for (int x = 24; x < 535; x++)
            n += std::memcmp(&a.rgba[(size_t(y) * a.width + x) * 4], &b.rgba[(size_t(y) * b.width + x) * 4], 3) != 0;
    return n;
}

// The one-pass presets an earlier build shipped beside the single shaders
// (each names its shader), which a new build copied over an older install
// leaves in the folder.
void write_older_presets(const fs::path &shaders)
{
    for (const char *name : {"history_blend", "invert", "passthrough"})
        testutil::write_text(shaders / (std::string(name) + ".glslp"),
                             std::string("shaders = 1\nshader0 = ") + name + ".glsl\n");
}

// The shader folder as the build ships it lists each shader once, in name
// order: History Blend, Invert, Passthrough, Scale2x Linear (the shipped
// files history_blend.glsl, invert.glsl, passthrough.glsl and
// scale2x_linear.glslp). The k-th entry below "None", reached with the
// Down key k times, is the k-th file; the fifth Down goes round to "None".
// So it is after a new build was copied over an older install, with the
// older build's one-pass history_blend.glslp, invert.glslp and
// passthrough.glslp beside the shipped files: each name is listed once,
// and it stands for the file this build ships.
TEST_F(SettingsPageRun, ShippedShadersAreListedOnceEach)
{
    hosttest::install_shaders(dir);
    const char *const expected[] = {"history_blend.glsl", "invert.glsl", "passthrough.glsl", "scale2x_linear.glslp",
                                    nullptr};
    const std::string open = "size:1100x880;view:settings;wait:3;press:Shader;wait:3;";
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older install" : "as the build ships it");
        if (older)
            write_older_presets(dir / "assets/shaders");
        fs::remove(dir / "config.ini");
        const std::string shot = older ? "older.png" : "shipped.png";
        ProcResult r = run_game(open + "shot:" + shot + ";quit");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_golden(shot, "settings_shader_combo_shipped");
        if (older) {
            EXPECT_EQ(shader_list_differs(uitest::load_picture((dir / "older.png").string()),
                                          uitest::load_picture((dir / "shipped.png").string())),
                      0)
                << "the list differs from the one of the shipped folder";
        }
        const std::string fresh = config();
        for (int k = 1; k <= 5; k++) {
            testutil::write_text(dir / "config.ini", fresh);
            std::string script = open;
            for (int i = 0; i < k; i++)
                script += "key:Down;wait:1;";
            r = run_game(script + "key:Return;wait:2;quit");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            // "None", as the fresh file has it, changes nothing.
            if (!expected[k - 1]) {
                EXPECT_EQ(config(), fresh) << "Down " << k << " times";
                continue;
            }
            const std::string shader = (fs::path("assets/shaders") / expected[k - 1]).string();
            EXPECT_TRUE(contains(config(), "\nShader = " + shader + "\n")) << "Down " << k << " times\n" << config();
        }
    }
}

// An earlier launcher stored its one-pass "Invert" preset as
// assets/shaders/invert.glslp, a file the build no longer ships: the row
// shows the shader that replaced it (Invert, chosen in the list, no
// "Custom"), and the setting goes back to config.ini as it was written.
// The DISPLAY block and the open list are drawn exactly as for a setting
// that names invert.glsl itself, and unlike one that names a shader the
// list does not have.
TEST_F(SettingsPageRun, ShaderSettingOfAnEarlierBuildShowsTheShaderThatReplacedIt)
{
    hosttest::install_shaders(dir);
    uitest::Picture earlier = open_shader_list("assets/shaders/invert.glslp", "earlier.png");
    uitest::Picture named = open_shader_list("assets/shaders/invert.glsl", "named.png");
    uitest::Picture other = open_shader_list("assets/shaders/missing.glsl", "other.png");
    expect_golden("earlier.png", "settings_shader_earlier_build_name");
    ASSERT_EQ(earlier.width, 1100);
    ASSERT_EQ(named.width, 1100);
    ASSERT_EQ(other.width, 1100);
    EXPECT_EQ(shader_list_differs(earlier, named), 0);
    EXPECT_GT(shader_list_differs(other, named), 0) << "a shader the list does not have shows as Custom";
}

// The replacement stands in only while the older file is gone: with the
// older build's history_blend.glslp still in the folder (a new build copied
// over an older install), a setting that names it names that file, which
// the list does not show (it lists history_blend.glsl under the name), so
// the row reads "Custom" exactly as for a shader the list does not have,
// and not History Blend.
TEST_F(SettingsPageRun, ShaderSettingNamingAnOlderFileStillThereIsNotTakenForItsReplacement)
{
    hosttest::install_shaders(dir);
    write_older_presets(dir / "assets/shaders");
    uitest::Picture kept = open_shader_list("assets/shaders/history_blend.glslp", "kept.png");
    uitest::Picture named = open_shader_list("assets/shaders/history_blend.glsl", "named.png");
    uitest::Picture other = open_shader_list("assets/shaders/missing.glsl", "other.png");
    ASSERT_EQ(kept.width, 1100);
    ASSERT_EQ(named.width, 1100);
    ASSERT_EQ(other.width, 1100);
    EXPECT_EQ(shader_list_differs(kept, other), 0);
    EXPECT_GT(shader_list_differs(kept, named), 0) << "History Blend is not chosen for the older file";
}

TEST_F(SettingsPageRun, CapturedHotkeyLandsInKeyMapAndTheGrid)
{
    ProcResult r = run_game("size:1100x880;view:settings;wait:3;caphk:2;wait:2;shot:capturing.png;key:p;wait:3;"
                            "shot:captured.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string text = config();
    size_t keymap = text.find("[KeyMap]");
    ASSERT_NE(keymap, std::string::npos) << text;
    EXPECT_TRUE(contains(text.substr(keymap), "\nPause = P\n")) << text;
    expect_golden("capturing.png", "settings_hotkey_capturing");
    expect_golden("captured.png", "settings_hotkey_captured");
}

// Restore Defaults gives the settings and hotkeys a fresh config.ini has:
// each changed line gets the value of the file the program writes when it
// starts without one (the title's renderer choice, OpenGL, included), and
// the launcher's own deadzone and gamepad keys, which a fresh file does not
// have, go. A Deadzone line an earlier launcher wrote is read by nobody and
// stays as it is.
TEST_F(SettingsPageRun, RestoreDefaultsWritesWhatAFreshConfigHas)
{
    ProcResult r = testutil::run_process({game.string(), "--launcher"}, "", env("quit"), dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string fresh = config();
    // Lines a fresh file does not have, at the value it gives and at another.
    auto with_lines = [&](const std::string &graphics, const std::string &pads) {
        std::string text = fresh;
        text.insert(text.find("NoSpriteLimits = 1\n") + 19, graphics);
        text.insert(text.find("EnableGamepad2 = true\n") + 22, pads);
        return text;
    };
    std::string changed = with_lines("OutputMethod = SDL-Software\nRenderer = software\n",
                                     "GamepadDeadzone = 6553\nDeadzone = 20\nDeadzoneP2 = 20\n");
    const std::pair<std::string, std::string> edits[] = {{"WindowScale = 3", "WindowScale = 5"},
                                                         {"Volume = 100", "Volume = 40"},
                                                         {"AudioFreq = 32000", "AudioFreq = 48000"},
                                                         {"Fullscreen = Alt+Return", "Fullscreen = F5"},
                                                         {"Reset = Ctrl+r", "Reset = Ctrl+q"}};
    for (const auto &[from, to] : edits) {
        size_t at = changed.find(from + "\n");
        ASSERT_NE(at, std::string::npos) << from << "\n" << fresh;
        changed.replace(at, from.size(), to);
    }
    // The gamepads a run chose for the players, kept in a section a fresh
    // file does not have.
    changed += "\n[Controller]\nGuidP1 = 030000005e0400008e02000014010000\nGuidP2 = 03000000de280000ff11000001000000\n";
    testutil::write_text(dir / "config.ini", changed);
    r = run_game("size:1100x880;view:settings;wait:3;shot:clash.png;press:Restore Defaults;wait:3;"
                 "press:Restore Defaults;wait:3;shot:restored.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string after = config();
    EXPECT_FALSE(contains(after, "\nDeadzoneP2 = ")) << after;
    EXPECT_FALSE(contains(after, "Guid")) << after;
    // Only the section the user's file had is left, empty.
    EXPECT_EQ(after, with_lines("OutputMethod = OpenGL\nRenderer = auto\n", "GamepadDeadzone = 3277\nDeadzone = 20\n") +
                         "\n[Controller]\n");
    // The HOTKEYS grid names the key bound twice before, and no longer after.
    expect_golden("clash.png", "settings_hotkey_clash");
    expect_golden("restored.png", "settings_restored_defaults");
}

// A --config file that does not exist starts as a fresh config.ini: the
// file the launcher leaves is the one a start without config.ini leaves,
// byte for byte (one table of defaults: WindowScale 3, AudioFreq 32000 and
// every other setting as the fresh file has them).
TEST_F(SettingsPageRun, AMissingConfigFileStartsAsAFreshOne)
{
    ProcResult r = testutil::run_process({game.string(), "--launcher"}, "", env("quit"), dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string fresh = config();
    r = testutil::run_process({game.string(), "--launcher", "--config", (dir / "named.ini").string()}, "",
                              env("quit"), dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string named = testutil::read_text(dir / "named.ini");
    EXPECT_TRUE(contains(named, "\nWindowScale = 3\n")) << named;
    EXPECT_TRUE(contains(named, "\nAudioFreq = 32000\n")) << named;
    EXPECT_EQ(named, fresh);
}

// An OutputMethod without a Renderer line is what the launcher shows, and
// the file keeps it as it is when the launcher closes: the title's default
// (OpenGL) does not replace it and no Renderer line is added.
TEST_F(SettingsPageRun, OutputMethodWithoutRendererSurvivesTheLauncher)
{
    for (const char *method : {"SDL", "SDL-Software"}) {
        const std::string before = std::string("[Graphics]\nOutputMethod = ") + method + "\n";
        testutil::write_text(dir / "config.ini", before);
        ProcResult r = run_game("quit");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(config(), before);
    }
}

// The launcher's MSU-1 lines stay, and a rate the game cannot hold (it
// refuses the line and runs 32,040 Hz) is neither wrapped to another rate
// nor rewritten: nothing the user changed, nothing written.
TEST_F(SettingsPageRun, HostKeepsMsu1LinesAndARateItCannotHold)
{
    ProcResult r = run_game("quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string text = config();
    size_t at = text.find("AudioFreq = 32000");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 17, "AudioFreq = 96000\nMsu1Enabled = 1\nMsu1Dir = /music/msu");
    testutil::write_text(dir / "config.ini", text);
    r = run_game("quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string after = config();
    EXPECT_FALSE(contains(after, "AudioFreq = 30464")) << after;
    EXPECT_EQ(after, text);
}

TEST_F(SettingsPageRun, TestHostsShowEverySection)
{
    ProcResult r = run_probe("gba", "size:1100x880;view:settings;wait:3;shot:gba.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_golden("gba.png", "settings_gba_full_display_bios_solar");
    r = run_probe("psx", "size:1100x880;wait:3;shot:psx_dash.png;view:settings;wait:3;shot:psx_set.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_golden("psx_dash.png", "save_psx_memory_cards_quick_mods");
    expect_golden("psx_set.png", "settings_psx_bios");
    r = run_probe("n64", "size:1100x880;wait:3;shot:n64.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_golden("n64.png", "save_n64_transfer_paks");
}

// The first pak's "Remove" at (644, 345): the pak stays in the port, empty.
TEST_F(SettingsPageRun, RemovingACartridgeKeepsThePak)
{
    ProcResult r = run_probe("n64", "size:1100x880;wait:3;click:644,345;wait:3;shot:removed.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "tpak_state=1,1")) << r.out;
    expect_golden("removed.png", "save_n64_pak_removed");
}

} // namespace
