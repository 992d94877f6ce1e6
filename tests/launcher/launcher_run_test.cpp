// The launcher window run end to end: the setup build and the launcher probe
// started as child processes on the offscreen video driver.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// getline takes the newline off, so a returned line ends with its last visible character; the boot
// mark test relies on that when it compares line ends.
std::vector<std::string> lines_with(const std::string &text, const std::string &part)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (contains(line, part))
            out.push_back(line);
    return out;
}

class LauncherRun : public ::testing::Test {
protected:
    // Must stay above setup and probe: members are initialised in the order they are declared, and
    // both installs use this folder.
    testutil::TempDir dir;
    fs::path setup = hosttest::install_program(dir, "orvane");
    fs::path probe = hosttest::install_program(dir, "orvane_launcher_probe");

    // A name with nothing after the equals sign is passed as empty, which the launcher treats as
    // not set. The extra entries go last because tests repeat names from the base list, such as
    // SDL_FILE_DIALOG_DRIVER=zenity after the empty one, and count on the later entry taking
    // effect.
    std::vector<std::string> env(std::vector<std::string> extra) const
    {
        std::vector<std::string> all = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "ORVANE_NO_LAUNCHER=", "WRQ_SCRIPT=",
                                        "WRQ_SMOKE_FRAMES=", "WRQ_BOOT_TIMING=", "PSX_LAUNCHER_BOOT_TIMING=",
                                        "WRQ_FORCE_SCALE=", "WRQ_FORCE_USABLE_BOUNDS=", "WRQ_TEST_HIDDEN=",
                                        "WRQ_NAV_ALWAYS=", "PAVISE_PICKER_SELFTEST=", "SDL_FILE_DIALOG_DRIVER="};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    // The setup build with its launcher forced open.
    ProcResult run_setup(std::vector<std::string> extra)
    {
        // The config path lies in the test's folder, so launcher-window.ini is written there too,
        // where window_ini() reads it, and a second run in the same test finds what the first one
        // left.
        return testutil::run_process({setup.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
                                     env(std::move(extra)), dir.path());
    }
    // Standard output comes back without the keybinds lines, so tests can compare the whole of
    // r.out; r.err is passed on as it was.
    ProcResult run_probe(std::vector<std::string> args, std::vector<std::string> extra)
    {
        std::vector<std::string> argv = {probe.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return without_keybinds_log(testutil::run_process(argv, "", env(std::move(extra)), dir.path()));
    }
    // The launcher logs its keybinds.ini reads and writes on standard output;
    // the probe's own answer is what follows.
    static ProcResult without_keybinds_log(ProcResult r)
    {
        std::istringstream in(r.out);
        std::string line, kept;
        // getline does not tell whether the last line ended in a newline, so the loop adds one to
        // each kept line, and the check after it takes the last one off again if the output had
        // none. "[Keybinds] x\na" first becomes "a\n" and then "a". The test for an empty string
        // is needed because pop_back on one is undefined.
        while (std::getline(in, line))
            if (line.rfind("[Keybinds] ", 0) != 0)
                kept += line + "\n";
        if (!r.out.empty() && r.out.back() != '\n' && !kept.empty())
            kept.pop_back();
        r.out = kept;
        return r;
    }
    std::string window_ini() const { return testutil::read_text(dir / "launcher-window.ini"); }
};

// The smoke frame count ends the run without a user, with the same result=1 and empty path that a
// scripted quit gives.
TEST_F(LauncherRun, SmokeFramesEndTheRunWithEveryBootMarkInOrder)
{
    ProcResult r = run_probe({"run", (dir / "config.ini").string()},
                             {"WRQ_SMOKE_FRAMES=3", "WRQ_BOOT_TIMING=1", "WRQ_FORCE_USABLE_BOUNDS=1920x1080"});
    EXPECT_EQ(r.out, "result=1 out=[]\nsession=0\nsdl_video_up=0\n") << r.err;
    const char *const kMarks[] = {"pvs:run_window:enter",   "pvs:platform_open:begin",
                                  "pvs:platform_open:window+gl_ready", "pvs:model+binds_ready",
                                  "pvs:backend_run:begin",  "pvs:imgui_gl_ready",
                                  "pvs:textures_loaded",    "pvs:fonts_built",
                                  "pvs:first_swap",         "pvs:action_requested",
                                  "pvs:input_closed",       "pvs:backend_closed",
                                  "pvs:platform_closed"};
    std::vector<std::string> marks = lines_with(r.err, "[boot-timing]");
    // Has to be an ASSERT: the loop below indexes 13 lines, and with fewer it would read past the
    // end of the vector.
    ASSERT_EQ(marks.size(), 13u) << r.err;
    for (size_t i = 0; i < 13; i++) {
        // The times differ from run to run, so a line is checked in three parts: its fixed start,
        // the text between the two times, and the mark name at its very end. Comparing by index is
        // what checks the order.
        EXPECT_EQ(marks[i].rfind("[boot-timing] +", 0), 0u) << marks[i];
        EXPECT_TRUE(contains(marks[i], " ms  total ")) << marks[i];
        EXPECT_EQ(marks[i].substr(marks[i].size() - std::string(kMarks[i]).size()), kMarks[i]) << marks[i];
    }
    // The size is saved even though nothing resized the window: 1100x880 is the default, and it
    // fits the forced 1920x1080 bounds.
    EXPECT_EQ(window_ini(), "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");
    EXPECT_TRUE(contains(r.err, "[launcher] SDL runtime 3.")) << r.err;
}

// Over a running game, closing the window gives result=0 with the game's path, while quit gives
// result=1 and no path. Video is still up afterwards in both cases, unlike after a plain run.
TEST_F(LauncherRun, ClosingOverARunningGameContinuesTheGame)
{
    // The smoke frames stand for the user closing the window.
    ProcResult r = run_probe({"run-in-game", "-", "/games/game.sfc"}, {"WRQ_SMOKE_FRAMES=2"});
    EXPECT_EQ(r.out, "result=0 out=[/games/game.sfc]\nsession=0\nsdl_video_up=1\n") << r.err;
    // The script's quit is the quit action even in-game.
    r = run_probe({"run-in-game", "-", "/games/game.sfc"}, {"WRQ_SCRIPT=quit"});
    EXPECT_EQ(r.out, "result=1 out=[]\nsession=0\nsdl_video_up=1\n") << r.err;
}

TEST_F(LauncherRun, BootTimingSwitches)
{
    // PSX_LAUNCHER_BOOT_TIMING decides when it has a value, even 0 against WRQ_BOOT_TIMING=1. When
    // it is empty, WRQ_BOOT_TIMING decides. The last case leaves both at the empty values from
    // env(), which means off.
    struct Case {
        std::vector<std::string> env;
        bool on;
    } cases[] = {
        {{"WRQ_BOOT_TIMING=1"}, true},
        {{"WRQ_BOOT_TIMING=0"}, false},
        {{"PSX_LAUNCHER_BOOT_TIMING=0", "WRQ_BOOT_TIMING=1"}, false},
        {{"PSX_LAUNCHER_BOOT_TIMING=1"}, true},
        {{"PSX_LAUNCHER_BOOT_TIMING=", "WRQ_BOOT_TIMING=1"}, true},
        {{}, false},
    };
    for (const Case &c : cases) {
        std::vector<std::string> e = c.env;
        // Without a frame limit the launcher would wait for a user and the child process would not
        // end by itself.
        e.push_back("WRQ_SMOKE_FRAMES=1");
        ProcResult r = run_probe({"run", "-"}, e);
        EXPECT_EQ(contains(r.err, "[boot-timing]"), c.on) << c.env.size() << r.err;
        EXPECT_EQ(r.out, "result=1 out=[]\nsession=0\nsdl_video_up=0\n");
    }
}

TEST_F(LauncherRun, ScriptShotRemembersTheSizeForTheNextRun)
{
    // Commands are split at semicolons, which makes the five reported below. The relative name
    // a.png lands in the test's folder because the child is started there.
    ProcResult r = run_setup({"WRQ_SCRIPT=size:900x700;view:settings;wait:2;shot:a.png;quit",
                              "WRQ_FORCE_USABLE_BOUNDS=1920x1080"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[dbg] script: 5 commands\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[dbg] shot -> a.png (900x700)\n")) << r.err;
    int w = 0, h = 0, comp = 0;
    ASSERT_TRUE(stbi_info((dir / "a.png").c_str(), &w, &h, &comp));
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 700);
    // Three components: the picture is stored as RGB without alpha.
    EXPECT_EQ(comp, 3);
    EXPECT_EQ(window_ini(), "# Launcher dimensions in logical UI units.\nlogical_width=900\nlogical_height=700\n");

    // This script sets no size, so a 900x700 picture can come only from the file the first run
    // saved.
    r = run_setup({"WRQ_SCRIPT=shot:b.png;quit", "WRQ_FORCE_USABLE_BOUNDS=1920x1080"});
    EXPECT_TRUE(contains(r.err, "[dbg] shot -> b.png (900x700)\n")) << r.err;
}

// Without --config the program reads the config.ini beside it, and the
// window size file beside that one is read and written as well.
TEST_F(LauncherRun, WindowSizeIsRememberedWithTheDefaultConfig)
{
    // The file is given without the comment line, which the launcher adds when it saves. The shot
    // comes before the size command, so the picture shows the size that was read and the file
    // afterwards shows the size that was written.
    testutil::write_text(dir / "launcher-window.ini", "logical_width=1300\nlogical_height=900\n");
    ProcResult r = testutil::run_process({setup.string(), "--launcher"}, "",
                                         env({"WRQ_SCRIPT=shot:a.png;size:1000x700;wait:2;quit",
                                              "WRQ_FORCE_USABLE_BOUNDS=1920x1080"}),
                                         dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[dbg] shot -> a.png (1300x900)\n")) << r.err;
    EXPECT_EQ(window_ini(), "# Launcher dimensions in logical UI units.\nlogical_width=1000\nlogical_height=700\n");
}

TEST_F(LauncherRun, ForcedUsableBoundsFitTheFirstWindow)
{
    ProcResult r = run_setup({"WRQ_SMOKE_FRAMES=1", "WRQ_FORCE_USABLE_BOUNDS=1280x720"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The default 1100x880 is too tall for 720, so both sides shrink by the same factor: 820 / 656
    // and 1100 / 880 are both 1.25. The fitted size is also what gets saved.
    EXPECT_EQ(window_ini(), "# Launcher dimensions in logical UI units.\nlogical_width=820\nlogical_height=656\n");
}

TEST_F(LauncherRun, ForcedScaleSizesTheWindowInPixels)
{
    // Scale 2 doubles 1100x880 to 2200x1760, which the 4000x4000 bounds leave room for. 4.5 is not
    // applied: the window comes out the same as with scale 1.
    struct Case {
        const char *scale;
        const char *shot;
    } cases[] = {{"2", "(2200x1760)"}, {"4.5", "(1100x880)"}, {"1", "(1100x880)"}};
    for (const Case &c : cases) {
        ProcResult r = run_probe({"run", "-"}, {std::string("WRQ_FORCE_SCALE=") + c.scale,
                                                "WRQ_FORCE_USABLE_BOUNDS=4000x4000", "WRQ_SCRIPT=shot:s.png;quit"});
        EXPECT_TRUE(contains(r.err, std::string("[dbg] shot -> s.png ") + c.shot)) << c.scale << r.err;
    }
}

// An unknown command or key is reported and the script goes on, so the quit at the end is still
// reached and gives result=1.
TEST_F(LauncherRun, ScriptReportsUnknownCommandsAndKeys)
{
    ProcResult r = run_probe({"run", "-"}, {"WRQ_SCRIPT=bogus;key:nokeylikethis;key:escape;quit"});
    EXPECT_EQ(r.out, "result=1 out=[]\nsession=0\nsdl_video_up=0\n");
    EXPECT_TRUE(contains(r.err, "[dbg] unknown command: bogus\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[dbg] unknown key: nokeylikethis\n")) << r.err;
}

// A stand-in for the zenity dialog program: it answers the version probe
// and "chooses" the file named in its environment.
void write_fake_zenity(const fs::path &folder)
{
    fs::create_directories(folder);
    // An empty pick makes the script exit with 1 and print nothing, which the launcher takes as a
    // cancel. The path goes through %s, so a percent sign in it would not be read as a format.
    testutil::write_text(folder / "zenity", "#!/bin/sh\n"
                                            "if [ \"$1\" = --version ]; then echo 3.44.0; exit 0; fi\n"
                                            "if [ -z \"$FAKE_ZENITY_PICK\" ]; then exit 1; fi\n"
                                            "printf '%s\\n' \"$FAKE_ZENITY_PICK\"\n");
    // A newly written file is not executable, and without this the dialog program could not be
    // started.
    fs::permissions(folder / "zenity", fs::perms::owner_all);
}

// The folder goes first so that its zenity is found before an installed one. getenv returns null
// when PATH is unset, and adding a null pointer to a string is undefined, hence the fallback.
std::string path_with(const fs::path &folder)
{
    const char *path = std::getenv("PATH");
    return "PATH=" + folder.string() + ":" + (path ? path : "/usr/bin:/bin");
}

TEST_F(LauncherRun, PickerSelfTestPrintsThreeLinesWithoutAWindow)
{
    write_fake_zenity(dir / "bin");
    std::vector<std::string> base = {"SDL_FILE_DIALOG_DRIVER=zenity", path_with(dir / "bin")};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> e = base;
        e.insert(e.end(), more.begin(), more.end());
        return e;
    };
    // The self-test prints its lines and ends the launcher with result=2 and session=1, values
    // that the window runs above do not give.
    ProcResult r = run_probe({"run", "-"}, with({"PAVISE_PICKER_SELFTEST=1", "FAKE_ZENITY_PICK=/games/chosen.sfc"}));
    EXPECT_EQ(r.out, "[picker-selftest] native_available=1\n"
                     "[picker-selftest] result=1 path=[/games/chosen.sfc]\n"
                     "[picker-selftest] builtin_fallback=no\n"
                     "result=2 out=[]\nsession=1\nsdl_video_up=0\n")
        << r.err;
    // The window run above logs this line, so its absence shows that the self-test ended before
    // that point.
    EXPECT_FALSE(contains(r.err, "[launcher] SDL runtime")) << r.err;

    // The value "no" still turns the self-test on, unlike "0" and "false" below. No pick is given,
    // so the dialog counts as cancelled and the path is empty.
    r = run_probe({"run", "-"}, with({"PAVISE_PICKER_SELFTEST=no"}));
    EXPECT_EQ(r.out, "[picker-selftest] native_available=1\n"
                     "[picker-selftest] result=0 path=[]\n"
                     "[picker-selftest] builtin_fallback=no\n"
                     "result=2 out=[]\nsession=1\nsdl_video_up=0\n")
        << r.err;

    // With the self-test off the normal launcher opens, so a frame limit is needed to end it.
    for (const char *off : {"PAVISE_PICKER_SELFTEST=0", "PAVISE_PICKER_SELFTEST=false"}) {
        r = run_probe({"run", "-"}, with({off, "WRQ_SMOKE_FRAMES=1"}));
        EXPECT_EQ(r.out, "result=1 out=[]\nsession=0\nsdl_video_up=0\n") << off;
    }
}

TEST_F(LauncherRun, OpenPickerChecksTheFilter)
{
    write_fake_zenity(dir / "bin");
    // The filter is checked again on the path the dialog returns. *.CUE accepts disc.cue, so case
    // does not matter; a name without an extension fails *.cue and is answered like a cancel,
    // while *.* takes it even though it has no dot.
    struct Case {
        const char *picked;
        std::vector<std::string> patterns;
        const char *out;
    } cases[] = {
        {"/games/disc.cue", {"*.CUE"}, "pick=1 path=[/games/disc.cue]\n"},
        {"/games/disc", {"*.cue"}, "pick=0 path=[]\n"},
        {"/games/disc", {"*.*"}, "pick=1 path=[/games/disc]\n"},
        {"", {"*.cue"}, "pick=0 path=[]\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"pick"};
        args.insert(args.end(), c.patterns.begin(), c.patterns.end());
        ProcResult r = run_probe(args, {"SDL_FILE_DIALOG_DRIVER=zenity", path_with(dir / "bin"),
                                        std::string("FAKE_ZENITY_PICK=") + c.picked});
        EXPECT_EQ(r.out, c.out) << c.picked << r.err;
    }
}

TEST_F(LauncherRun, PickerFailureIsToldApartFromACancel)
{
    // No dialog program at all: the dialog cannot be shown.
    ProcResult r = run_probe({"pick", "*.sfc"}, {"SDL_FILE_DIALOG_DRIVER=zenity", "PATH=" + (dir / "none").string()});
    EXPECT_EQ(r.out, "pick=2 path=[]\n");
    EXPECT_TRUE(contains(r.err, "[dialog] file dialog failed: ")) << r.err;
    EXPECT_TRUE(contains(r.err, "[launcher] Select file could not be shown\n")) << r.err;

    write_fake_zenity(dir / "bin");
    // Now the program starts but exits without a choice: the answer is 0 and no failure is logged.
    r = run_probe({"pick", "*.sfc"}, {"SDL_FILE_DIALOG_DRIVER=zenity", path_with(dir / "bin"), "FAKE_ZENITY_PICK="});
    EXPECT_EQ(r.out, "pick=0 path=[]\n");
    EXPECT_FALSE(contains(r.err, "could not be shown")) << r.err;
}

} // namespace
