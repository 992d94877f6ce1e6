// Start-up outcomes of the real executables, run as child processes from a
// copy in a fresh folder: descriptor check, command line, launcher hand-off
// and its skip conditions, the setup build's end, the game build, the
// generate-and-rebuild hand-off and the log file of a console-less start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/runtime/game_info.h"
#include "host/app/desktop_main.h"
#include "host_test_util.h"
#include "launcher/launcher_services.h"
#include "platform/posix/exe_paths.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;
using testutil::run_process;

namespace {

// One test looks for this text anywhere in standard error and another demands that the output end
// with it, final newline included, so a change of wording in the program has to be made here too.
const std::string kSetupMessage =
    "Error: This is a setup build with no recompiled game code.\n"
    "Start it with --launcher and use \"Generate & rebuild\" with your own ROM; the rebuilt executable in build/ is "
    "the playable one.\n";

// No display, no launcher switches, no dialogs: every child starts alike.
std::vector<std::string> base_env(std::vector<std::string> extra = {})
{
    // An empty ORVANE_TEST_HELPER keeps helper_main in its do-nothing branch, and the other blanks
    // stop the settings of the developer's own shell from steering a child.
    std::vector<std::string> env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "ORVANE_NO_LAUNCHER=",
                                    "SDL_AUDIO_DRIVER=dummy", "SNES_MULTITAP=", "ORVANE_TEST_HELPER="};
    // Extras go after the defaults, so a name can appear twice, as with SDL_VIDEODRIVER= followed
    // by SDL_VIDEODRIVER=dummy; the tests count on the later entry taking effect.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// Tests compare this string verbatim with the launcher lines and with rom.cfg, so it must be the
// very text handed to the child.
std::string rom()
{
    return testutil::rom_path("lorom_basic").string();
}

// Both programs are installed in one fresh folder per test, which is also their working directory.
// Files they write beside themselves or in the current folder (config.ini, rom.cfg, orvane.log)
// therefore land in dir.
class Startup : public ::testing::Test {
protected:
    // Must stay the first member: the initialisers below use it, and members are built in order of
    // declaration.
    testutil::TempDir dir;
    fs::path setup = hosttest::install_program(dir, "orvane");
    fs::path fake = hosttest::install_program(dir, "orvane_fake_launcher");
    fs::path launcher_log = dir / "launcher.log";

    ProcResult run(const fs::path &exe, std::vector<std::string> args, std::vector<std::string> env = {})
    {
        // The program path becomes argument zero, and the expected usage texts are built from the
        // same string.
        args.insert(args.begin(), exe.string());
        return run_process(args, "", base_env(env), dir.path());
    }
    std::vector<std::string> fake_env(int action, std::vector<std::string> more = {})
    {
        std::vector<std::string> env = {"ORVANE_TEST_LAUNCHER_ACTION=" + std::to_string(action),
                                        "ORVANE_TEST_LAUNCHER_LOG=" + launcher_log.string()};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }
};

TEST_F(Startup, HelpPrintsTheUsageAndExitsZero)
{
    for (const char *flag : {"--help", "-h"}) {
        // The unknown option after the help flag would give exit code 2 by itself, so a zero here
        // shows that help wins over a bad command line.
        ProcResult r = run(setup, {flag, "--bogus"});
        EXPECT_EQ(r.exit_code, 0) << flag;
        EXPECT_EQ(hosttest::without_host_log(r.err), hosttest::usage(setup.string())) << flag;
    }
}

TEST_F(Startup, RejectedCommandLinesExitTwo)
{
    ProcResult r = run(setup, {"--bogus"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(hosttest::without_host_log(r.err), "unknown option: --bogus\n\n" + hosttest::usage(setup.string()));

    r = run(setup, {"--launcher", "--no-launcher"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(hosttest::without_host_log(r.err),
              "--launcher and --no-launcher are mutually exclusive\n\n" + hosttest::usage(setup.string()));

    // A bad value for a known option gives its one line without the usage text, unlike the two
    // rejections above.
    r = run(setup, {"--coverage-capture=yes"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(hosttest::without_host_log(r.err), "--coverage-capture requires on or off\n");
}

TEST_F(Startup, LauncherQuitExitsZero)
{
    ProcResult r = run(fake, {}, fake_env(1));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "launcher: opening GUI\n"));
    EXPECT_TRUE(contains(r.err, "launcher: action=1 rom=(none)\n"));
    EXPECT_TRUE(contains(r.err, "] exit: player quit from the launcher\n"));
    // Both reads return temporaries that live until the end of this declaration, so the pointer
    // from the first is still valid while the string copies from it.
    std::string log(reinterpret_cast<const char *>(testutil::read_file(launcher_log).data()),
                    testutil::read_file(launcher_log).size());
    // The three escaped bytes are the UTF-8 form of an em dash. Comparing the whole file also
    // shows that the window was opened exactly once.
    EXPECT_EQ(log, "run_window title=Quorvex \xE2\x80\x94 Launcher folder=. start=(none)\n");
}

TEST_F(Startup, LaunchWithoutAPathIsRefusedWithoutADialog)
{
    // Action 0 with no ORVANE_TEST_LAUNCHER_ROM stands for a launch that names no cartridge.
    ProcResult r = run(fake, {}, fake_env(0));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(
        contains(r.err, "launcher: LAUNCH returned without a ROM path; refusing to fall back to a file picker\n"));
    // The absent lines matter as much as the present one: the run must stop here and not go on to
    // the ordinary ROM choice, its usage text or a resolved path.
    EXPECT_FALSE(contains(r.err, "No ROM selected"));
    EXPECT_EQ(hosttest::lines_starting(r.err, "usage: "), "") << r.err;
    EXPECT_FALSE(contains(r.err, "rom resolved"));
}

TEST_F(Startup, LaunchWithAPathGoesOnToTheMachine)
{
    // The video driver is offscreen because dummy would skip the launcher, and with it the path
    // this test follows.
    ProcResult r = run(fake, {}, fake_env(0, {"ORVANE_TEST_LAUNCHER_ROM=" + rom(), "SDL_VIDEODRIVER=offscreen"}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, "launcher: action=0 rom=" + rom() + "\n"));
    EXPECT_TRUE(contains(r.err, "rom resolved: " + rom() + "\n"));
    EXPECT_TRUE(contains(r.err, kSetupMessage)) << r.err;
}

TEST_F(Startup, RestartNeverFallsThroughToRomChoice)
{
    ProcResult r = run(fake, {}, fake_env(4));
    EXPECT_FALSE(contains(r.err, "You must legally own"));
    EXPECT_EQ(hosttest::lines_starting(r.err, "usage: "), "") << r.err;
    EXPECT_FALSE(contains(r.err, "rom resolved"));
    EXPECT_TRUE(fs::exists(launcher_log));
    // Whether the restart itself succeeds is left open, but the exit code and the message must
    // agree: zero goes with the restarted line, anything else with the failure line.
    if (r.exit_code == 0)
        EXPECT_TRUE(contains(r.err, "launcher: restarted\n"));
    else
        EXPECT_TRUE(contains(r.err, "launcher: restart FAILED; start the game again\n")) << r.err;
}

TEST_F(Startup, EachSkipConditionKeepsTheLauncherClosed)
{
    // The rows that add --launcher show that an explicit request does not override a script, a
    // paused start or the dummy video driver.
    struct Case {
        const char *label;
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        {"--script", {"--script", "s.txt"}, {}},
        {"--framedump", {"--framedump", "frames"}, {}},
        {"--paused", {"--paused"}, {}},
        {"--paused --launcher", {"--paused", "--launcher"}, {}},
        {"--script --launcher", {"--launcher", "--script", "s.txt"}, {}},
        {"SDL_VIDEODRIVER=dummy", {}, {"SDL_VIDEODRIVER=dummy"}},
        {"SDL_VIDEODRIVER=dummy --launcher", {"--launcher"}, {"SDL_VIDEODRIVER=dummy"}},
        {"ORVANE_NO_LAUNCHER=1", {}, {"ORVANE_NO_LAUNCHER=1"}},
        {"--no-launcher", {"--no-launcher"}, {}},
    };
    for (const Case &c : cases) {
        // The cases share one folder, so a log left by an earlier run would be taken for a
        // launcher opened in this one. Removing a file that does not exist is no error.
        fs::remove(launcher_log);
        // Action 1 would quit with exit code 0 if the launcher did open, so the exit code 1
        // expected below is a second sign that it stayed closed.
        ProcResult r = run(fake, c.args, fake_env(1, c.env));
        EXPECT_FALSE(fs::exists(launcher_log)) << c.label;
        EXPECT_FALSE(contains(r.err, "launcher: opening GUI")) << c.label;
        EXPECT_EQ(r.exit_code, 1) << c.label;
        EXPECT_TRUE(contains(r.err, hosttest::usage(fake.string()) + "\nYou must legally own a copy of Quorvex.\n"))
            << c.label << r.err;
    }
    // Neither an empty ORVANE_NO_LAUNCHER nor another video driver skips it.
    for (const char *env : {"ORVANE_NO_LAUNCHER=", "SDL_VIDEODRIVER=Dummy"}) {
        fs::remove(launcher_log);
        // The value Dummy differs from the skipping one in its capital letter alone, which pins
        // the comparison as case-sensitive.
        ProcResult r = run(fake, {}, fake_env(1, {env}));
        EXPECT_TRUE(fs::exists(launcher_log)) << env;
        EXPECT_EQ(r.exit_code, 0) << env;
    }
}

TEST_F(Startup, SetupBuildEndsAtTheMachineConstructor)
{
    // The build's own dump (the demo cartridge) passes the ROM check and
    // the mod runtime's commit.
    ProcResult r = run(setup, {"--no-launcher", testutil::rom_path("lorom_ppu_hdma").string()},
                       {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, "rom loaded: 131072 bytes\n")) << r.err;
    std::string err = hosttest::without_host_log(r.err);
    // The length is tested first because the subtraction is unsigned: with a shorter text it would
    // wrap round and compare would throw instead of failing the test.
    EXPECT_TRUE(err.size() >= kSetupMessage.size() &&
                err.compare(err.size() - kSetupMessage.size(), std::string::npos, kSetupMessage) == 0)
        << r.err;
    EXPECT_FALSE(contains(r.err, "SnesInit:"));
    // The folder beside the executable was the anchor: config.ini is there.
    EXPECT_TRUE(fs::exists(dir / "config.ini"));
    EXPECT_TRUE(contains(r.err, "[Launcher] Config/saves anchored to '" + dir.path().string() + "/'.\n"));
}

TEST_F(Startup, NoRomEndsWithTheOwnershipNote)
{
    ProcResult r = run(setup, {"--no-launcher"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, hosttest::usage(setup.string()) + "\nYou must legally own a copy of Quorvex.\n"));
}

TEST_F(Startup, ConfigGivenKeepsTheWorkingDirectory)
{
    // A second folder keeps the working directory apart from the executable's, so the two
    // config.ini checks below can tell which of them was written to.
    testutil::TempDir cwd;
    testutil::write_text(cwd / "my.ini", "[General]\n");
    std::vector<std::string> args = {setup.string(), "--no-launcher", "--config", "my.ini"};
    // Calls run_process directly, because run would start the child in dir.
    ProcResult r = run_process(args, "", base_env(), cwd.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(contains(r.err, "anchored"));
    EXPECT_FALSE(fs::exists(dir / "config.ini"));
    EXPECT_FALSE(fs::exists(cwd / "config.ini"));
}

TEST_F(Startup, GameBuildRunsTheRegisteredGameInfo)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_toy");
    ProcResult r = run(game, {"--no-launcher", rom()}, {"SDL_VIDEODRIVER=dummy", "ORVANE_RUN_FRAMES=1"});
    EXPECT_TRUE(contains(r.err, "[toy] GameInfo registered\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "rom loaded: 131072 bytes\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "setup build"));
}

TEST_F(Startup, KeymapDumpShowsTheBoundKeysWithTheLocalFileReadOnce)
{
    // Help ends the program before the keymap dump, so standard output stays empty even with the
    // dump switched on.
    ProcResult r = run(setup, {"--help"}, {"ORVANE_KEYMAP_DUMP=1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    // config.local.ini adds keys of its own: read once, they bind once and
    // warn nothing.
    testutil::write_text(dir / "config.local.ini", "[KeyMap]\nPause = l\nScreenshot = Shift+f\n");
    // The added keys share letters with other bindings, F beside Shift+F and L beside Ctrl+L, so
    // the dump also shows that modifiers keep them apart.
    r = run(setup, {"--no-launcher"}, {"ORVANE_KEYMAP_DUMP=1"});
    size_t dump = r.out.find("[keymap] ");
    // Has to stop the test when nothing was dumped, since substr would throw on a start position
    // of npos.
    ASSERT_NE(dump, std::string::npos) << r.out;
    // Cuts from the first keymap line up to the OpenLauncher line, which fixes the order of the
    // eight lines between as well as their text.
    EXPECT_EQ(r.out.substr(dump, r.out.find("[keymap] OpenLauncher") - dump),
              "[keymap] VolumeUp = Keypad +\n"
              "[keymap] VolumeDown = Keypad -\n"
              "[keymap] SaveStateMenu = F11\n"
              "[keymap] Rewind = F12\n"
              "[keymap] Screenshot = Shift+F\n"
              "[keymap] DisplayPerf = F\n"
              "[keymap] Pause = L\n"
              "[keymap] Reset = Ctrl+R\n")
        << r.out;
    EXPECT_TRUE(contains(r.out, "[keymap] OpenLauncher = Ctrl+L\n")) << r.out;
    EXPECT_FALSE(contains(r.out + r.err, "Duplicate key")) << r.err;
}

TEST_F(Startup, NoStandardErrorWritesTheLogBesideTheExecutable)
{
    // The shell only closes standard error; the program path arrives as $0.
    ProcResult r = run_process({"/bin/sh", "-c", "exec \"$0\" --help 2>&-", setup.string()}, "", base_env(),
                               dir.path());
    // Since exec replaces the shell, this is the program's own exit code.
    EXPECT_EQ(r.exit_code, 0);
    std::vector<uint8_t> log = testutil::read_file(dir / "orvane.log");
    EXPECT_EQ(hosttest::without_host_log(std::string(log.begin(), log.end())), hosttest::usage(setup.string()));
}

// Waits for a file a program the test started writes.
bool wait_for(const fs::path &p)
{
    // Polls, because a started program may still be running after the process that launched it has
    // ended. It sees that the file exists, not that its content is complete.
    return testutil::wait_until([&] { return fs::exists(p); }, testutil::kProgramHangSeconds);
}

TEST_F(Startup, GenerateAndRebuildHandsOverToTheRebuildScript)
{
    fs::path script = dir / "rebuild.sh";
    // The script leaves an empty file named rebuilt in its own folder as proof that it ran.
    testutil::write_text(script, ": > \"$(dirname \"$0\")/rebuilt\"\n");
    ProcResult r = run(fake, {}, fake_env(3, {"ORVANE_TEST_LAUNCHER_ROM=" + rom(),
                                              "ORVANE_TEST_LAUNCHER_RELAUNCH=" + script.string()}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "orvane-codegen: starting deferred rebuild helper\n")) << r.err;
    std::vector<uint8_t> cfg = testutil::read_file(dir / "rom.cfg");
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()), rom() + "\n");
    EXPECT_TRUE(wait_for(dir / "rebuilt"));

    fs::remove(launcher_log);
    // The same action without ORVANE_TEST_LAUNCHER_RELAUNCH must fail, not end quietly as if a
    // rebuild had begun.
    r = run(fake, {}, fake_env(3));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, "orvane-codegen: relaunch requested but no path\n")) << r.err;
}

// In a child copy of this test program (ORVANE_TEST_HELPER set), the helper
// runs before the test framework and ends the process itself.
int helper_main()
{
    const char *mode = std::getenv("ORVANE_TEST_HELPER");
    // Unset and empty both mean an ordinary test run, so control returns and the framework starts
    // as usual.
    if (!mode || !mode[0])
        return 0;
    std::string m = mode;
    if (m == "no_display_name" || m == "no_game_info") {
        static const GameInfo gi = {};
        GameDescriptor d{};
        // Each mode fills one of the two required fields and leaves the other null, so the refusal
        // can be put down to that one field.
        if (m == "no_game_info")
            d.display_name = "Quorvex";
        else
            d.game_info = &gi;
        char prog[] = "game";
        char *argv[] = {prog, nullptr};
        std::exit(orvane_desktop_main(&d, 1, argv));
    }
    // The tests name a module inside their temporary folder, and rom.cfg is then expected beside
    // it instead of beside this test program.
    desktop_set_module_path_override(std::getenv("ORVANE_TEST_MODULE"));
    const char *target = std::getenv("ORVANE_TEST_TARGET");
    // The flag tells a rebuild script (1) from an executable to start directly (0).
    if (m == "codegen_script")
        codegen_set_relaunch_path(target, 1);
    else if (m == "codegen_exe")
        codegen_set_relaunch_path(target, 0);
    codegen_relaunch(std::getenv("ORVANE_TEST_ROM"));
}
// The value is not used; initialising this global is what makes helper_main run ahead of main.
const int g_helper = helper_main();

ProcResult run_helper(const std::string &mode, const fs::path &cwd, std::vector<std::string> env = {})
{
    env.push_back("ORVANE_TEST_HELPER=" + mode);
    env.insert(env.begin(), "DISPLAY=");
    // On Linux this path names the running executable, so the child is this same test program, and
    // the variable added above turns it into the helper.
    return run_process({"/proc/self/exe"}, "", env, cwd);
}

TEST(StartupDescriptor, MissingFieldsExitTwoWithTheExactLine)
{
    testutil::TempDir dir;
    for (const char *mode : {"no_display_name", "no_game_info"}) {
        ProcResult r = run_helper(mode, dir.path());
        EXPECT_EQ(r.exit_code, 2) << mode;
        EXPECT_TRUE(contains(r.err, "orvane_desktop_main: descriptor needs display_name and game_info\n")) << mode;
    }
}

TEST(Codegen, RelaunchesTheRebuiltExecutableWithLauncher)
{
    testutil::TempDir dir;
    fs::path exe = dir / "rebuilt_game";
    // The first argument becomes part of the file name, so launched--launcher appears just when
    // the program was started with --launcher.
    testutil::write_text(exe, "#!/bin/sh\n: > \"$(dirname \"$0\")/launched$1\"\n");
    // Started directly, not through a shell, the file needs execute permission.
    fs::permissions(exe, fs::perms::owner_all);
    std::string module = (dir / "orvane").string();
    ProcResult r = run_helper("codegen_exe", dir.path(),
                              {"ORVANE_TEST_MODULE=" + module, "ORVANE_TEST_TARGET=" + exe.string(),
                               "ORVANE_TEST_ROM=/roms/game.sfc"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(contains(r.err, "orvane-codegen: relaunching " + exe.string() + "\n"));
    EXPECT_TRUE(wait_for(dir / "launched--launcher"));
    std::vector<uint8_t> cfg = testutil::read_file(dir / "rom.cfg");
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()), "/roms/game.sfc\n");
}

TEST(Codegen, NeverWritesALineBreakIntoRomCfg)
{
    testutil::TempDir dir;
    fs::path script = dir / "rebuild.sh";
    testutil::write_text(script, "exit 0\n");
    std::string module = (dir / "orvane").string();
    // One path has a line feed in the middle, the other ends in a carriage return. Elsewhere
    // rom.cfg is the path and a newline, so a break inside the path would make a second line.
    for (const char *bad : {"/roms/a.sfc\n/etc/passwd", "/roms/a.sfc\r"}) {
        ProcResult r = run_helper("codegen_script", dir.path(),
                                  {"ORVANE_TEST_MODULE=" + module, "ORVANE_TEST_TARGET=" + script.string(),
                                   std::string("ORVANE_TEST_ROM=") + bad});
        // The unusable path costs the rom.cfg entry but not the hand-over, which still ends with
        // zero.
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_FALSE(fs::exists(dir / "rom.cfg"));
    }
}

TEST(Codegen, FailsWhenTheProcessCannotStart)
{
    testutil::TempDir dir;
    std::string module = (dir / "orvane").string();
    ProcResult r = run_helper("codegen_exe", dir.path(),
                              {"ORVANE_TEST_MODULE=" + module, "ORVANE_TEST_TARGET=" + (dir / "missing").string(),
                               "ORVANE_TEST_ROM=/roms/game.sfc"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, "orvane-codegen: CreateProcess failed\n"));
}

} // namespace
