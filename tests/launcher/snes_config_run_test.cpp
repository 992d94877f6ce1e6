// config.ini through a whole launcher run of the setup build: the launcher's
// import and export, then the host's own rewrite of the rows it owns.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "../host/own_x_server.h"
#include "host/config/config_files.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

size_t times_said(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        n++;
    return n;
}

class SnesConfigRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path setup = hosttest::install_program(dir, "orvane");
    std::string config = (dir / "config.ini").string();

    void run() { run_and_get(); }
    // The launcher opened and closed with nothing changed, or driven by a
    // test script.
    testutil::ProcResult run_and_get(const std::string &script = "")
    {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "ORVANE_NO_LAUNCHER=", "WRQ_SCRIPT=" + script,
                                        "WRQ_SMOKE_FRAMES=" + std::string(script.empty() ? "2" : ""),
                                        "WRQ_BOOT_TIMING=", "PSX_LAUNCHER_BOOT_TIMING=", "WRQ_FORCE_SCALE=",
                                        "WRQ_TEST_HIDDEN=", "WRQ_NAV_ALWAYS="};
        testutil::ProcResult r =
            testutil::run_process({setup.string(), "--launcher", "--config", config}, "", env, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r;
    }
    // The fresh file the program writes, every row of the host's and every
    // key of the launcher's table added at the value it gives anyway (the
    // sources as the gamepad switches say).
    void host_written_with_launcher_keys(const std::string &deadzone)
    {
        run();
        for (const auto &[key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"OutputMethod", "OpenGL"}, {"LinearFiltering", "0"}, {"Shader", ""}, {"FrameBlend", "0"},
                 {"VSync", "1"}, {"Renderer", "auto"}, {"DisplayAspect", "4:3"}, {"Widescreen", "0"}})
            set_key("Graphics", key, value);
        set_key("Sound", "AudioFreq", "32040");
        set_key("General", "SkipLauncher", "0");
        set_key("General", "RunAhead", "0");
        set_key("GamepadMap", "GamepadDeadzone", "3277");
        set_key("Netplay", "PlayerName", "");
        set_key("Graphics", "IgnoreAspectRatio", "0");
        // Both players on their gamepads, as the gamepad switches say.
        set_key("Controller", "SourceP1", "2");
        set_key("Controller", "SourceP2", "2");
        set_key("GamepadMap", "Deadzone", deadzone);
        set_key("GamepadMap", "DeadzoneP2", "10");
        set_key("Controller", "GuidP1", "030000005e0400008e02000014010000");
        set_key("Controller", "GuidP2", "");
    }
    // Sets one key of config.ini as a user's edit would, through the file's
    // own setter (a commented-out line of the key takes it).
    void set_key(const std::string &section, const std::string &key, const std::string &value)
    {
        testutil::ChangeDir here(dir.path());
        config_files::Files files = config_files::read(config.c_str());
        ASSERT_TRUE(files.files[0].complete);
        config_files::set(files, config_files::named(section, key), value, ini_lines::Missing::AfterComment);
        ASSERT_TRUE(config_files::write(files));
    }
};

// Every key of the launcher's table that this title offers, consistent with
// the host's rows: the launcher run and the host's rewrite change no byte.
// The launcher writes only what the user changed; the host rewrites its own
// rows (among them Renderer, OutputMethod, EnableGamepad1/2) from the same
// final preferences, so neither writer flips the other's keys.
TEST_F(SnesConfigRun, ConsistentFileIsLeftByteIdentical)
{
    host_written_with_launcher_keys("10");
    std::string before = testutil::read_text(config);
    for (const char *key : {"WindowScale", "Fullscreen", "OutputMethod", "LinearFiltering", "Shader", "FrameBlend",
                            "VSync", "Renderer", "EnableAudio", "AudioFreq", "Volume", "SkipLauncher", "RunAhead",
                            "SourceP1", "SourceP2", "IgnoreAspectRatio", "Deadzone", "DeadzoneP2", "GuidP1",
                            "GuidP2"})
        EXPECT_NE(before.find(std::string("\n") + key + " = "), std::string::npos) << key;
    run();
    EXPECT_EQ(testutil::read_text(config), before);
}

// Player 1's deadzone is GamepadDeadzone, the key the game reads: a
// percentage line the launcher once wrote beside it ([GamepadMap] Deadzone)
// is not read, so a run that changes nothing leaves a hand-edited
// GamepadDeadzone as it is.
TEST_F(SnesConfigRun, AStaleDeadzoneLineDoesNotUndoGamepadDeadzone)
{
    host_written_with_launcher_keys("35");
    set_key("GamepadMap", "GamepadDeadzone", "9830");
    run();
    std::string after = testutil::read_text(config);
    EXPECT_NE(after.find("GamepadDeadzone = 9830\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("GamepadDeadzone = 11468\n"), std::string::npos) << after;
}

// A config.ini larger than any settings file: the launcher says it is not
// read and is left as it is, and so it is when the launcher closes (the
// host's rewrite after the launcher and the launcher's own export both
// leave it): its bytes and its time are what they were.
TEST_F(SnesConfigRun, AFileLargerThanAnySettingsFileIsLeftAsItIs)
{
    std::string big = "[Graphics]\nOutputMethod = SDL\nWindowScale = 4\n";
    while (big.size() <= (size_t(1) << 20))
        big += "# a long comment line the user keeps in the file, again and again\n";
    testutil::write_text(config, big);
    const fs::file_time_type stamp = fs::last_write_time(config) - std::chrono::hours(24);
    fs::last_write_time(config, stamp);
    testutil::ProcResult r = run_and_get();
    EXPECT_TRUE(r.err.find("it is not read and is left as it is") != std::string::npos) << r.err;
    EXPECT_EQ(testutil::read_text(config), big);
    EXPECT_TRUE(fs::last_write_time(config) == stamp);
}

// A RunAhead outside the launcher's 0..4 (the page shows the nearest end of
// the range) is the user's as long as the user does not change it: an
// untouched launcher run leaves every such line byte for byte, in
// [General] and in [Video].
TEST_F(SnesConfigRun, AnUntouchedRunLeavesARunAheadOutsideTheLaunchersRange)
{
    const std::pair<const char *, const char *> lines[] = {
        {"General", "7"}, {"General", "07"}, {"General", "65535"}, {"General", "-1"}, {"Video", "5"}, {"Video", "9"}};
    for (const auto &[section, value] : lines) {
        const std::string before =
            std::string("[Sound]\nVolume = 60\n[") + section + "]\nRunAhead = " + value + "\n";
        SCOPED_TRACE(before);
        testutil::write_text(config, before);
        run();
        EXPECT_EQ(testutil::read_text(config), before);
    }
}

// Linear filtering switched off on the settings page changes the line the
// game reads, under whichever name it is written ([Graphics]
// LinearFiltering, or [Video] LinearFilter), in the file that holds it: a
// key only config.local.ini sets stays out of config.ini, and of two lines
// in config.ini only the later one (in effect) changes. The host's rewrite
// after the launcher agrees, so nothing else changes.
TEST_F(SnesConfigRun, TheLineInEffectChangesUnderEitherName)
{
    const char kToggle[] = "size:1100x880;view:settings;wait:3;press:Linear filtering;wait:2;quit";
    const std::string base = "[Graphics]\nOutputMethod = SDL\n";
    struct Case {
        const char *name, *config, *local, *config_after, *local_after;
    };
    const Case cases[] = {
        {"only config.local.ini sets it", "", "[Video]\nLinearFilter = 1 ; my local override\n", "",
         "[Video]\nLinearFilter = 0 ; my local override\n"},
        {"both names in config.ini", "LinearFiltering = 1\n[Video]\nLinearFilter = 1\n", nullptr,
         "LinearFiltering = 1\n[Video]\nLinearFilter = 0\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::write_text(config, base + c.config);
        fs::remove(dir / "config.local.ini");
        if (c.local)
            testutil::write_text(dir / "config.local.ini", c.local);
        testutil::ProcResult r = run_and_get(kToggle);
        EXPECT_EQ(testutil::read_text(config), base + c.config_after) << r.err;
        if (c.local) {
            EXPECT_EQ(testutil::read_text(dir / "config.local.ini"), c.local_after);
        }
    }
}

// Window 1100x880, settings page: the volume "-" button at (907, 283).
const char kVolumeDown[] = "size:1100x880;view:settings;wait:3;click:907,283;wait:2;quit";

// A config.local.ini that is there but cannot be read (a folder at its
// name): the volume changed on the settings page is written into neither
// file, by the launcher's export or by the host's rewrite after it, and
// both say why on standard error.
TEST_F(SnesConfigRun, AnUnreadableLocalFileKeepsBothFilesAsTheyAre)
{
    const std::string before = "[Sound]\nVolume = 40\n";
    testutil::write_text(config, before);
    fs::create_directory(dir / "config.local.ini");
    testutil::ProcResult r = run_and_get(kVolumeDown);
    EXPECT_NE(r.err.find("[pvs] config.local.ini is a folder, not a settings file; launcher settings not written\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Warning: config.local.ini is a folder, not a settings file; its settings are not used, and "
                         "neither it nor config file " + config + " is written\n"),
              std::string::npos)
        << r.err;
    // The launcher's note, which its controls page shows as well.
    EXPECT_NE(r.err.find("config.local.ini: the file is a folder, not a settings file; it is not read and is left as "
                         "it is\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(testutil::read_text(config), before);
    EXPECT_TRUE(fs::is_directory(dir / "config.local.ini"));
    EXPECT_TRUE(fs::is_empty(dir / "config.local.ini"));
}

// The launcher's close that writes a change (its export and the host's
// rewrite after it) with links the user keeps: a link or a hard link at "config.ini.tmp" to a file
// of the user's elsewhere is never written through (only the name goes),
// and a "config.ini" kept elsewhere through a chain of links stays a link
// while the file at its end gets the host's rows. A config.ini the user
// made read-only is left as it is, byte for byte, the same file with the
// same time, and standard error says so.
TEST_F(SnesConfigRun, TheLaunchersCloseKeepsLinksAndLeavesAReadOnlyFile)
{
    using hosttest::KeptLinks;
    const std::string before = "[Sound]\nVolume = 40\n";
    const hosttest::KeptLinksScene scene{config, dir / "home"};
    for (KeptLinks kind : {KeptLinks::LinkAtTmp, KeptLinks::HardLinkAtTmp, KeptLinks::FileIsALink, KeptLinks::ReadOnly}) {
        SCOPED_TRACE(hosttest::kept_links_name(kind));
        const fs::path file = scene.plant(kind, before);
        const fs::file_time_type stamp = fs::last_write_time(file) - std::chrono::hours(24);
        fs::last_write_time(file, stamp);
        struct stat was;
        ASSERT_EQ(stat(file.c_str(), &was), 0);
        testutil::ProcResult r = run_and_get(kVolumeDown);
        scene.expect_kept(kind);
        if (kind == KeptLinks::ReadOnly) {
            EXPECT_NE(r.err.find("Warning: config file " + config +
                                 " is read-only; it is left as it is and the settings are not written\n"),
                      std::string::npos)
                << r.err;
            struct stat now;
            ASSERT_EQ(stat(file.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, was.st_ino) << "the same file";
            EXPECT_EQ(testutil::read_text(file), before);
            EXPECT_TRUE(fs::last_write_time(file) == stamp);
            fs::permissions(file, fs::perms::owner_all);
            continue;
        }
        const std::string after = testutil::read_text(file);
        EXPECT_EQ(after, "[Sound]\nVolume = 35\n") << "the volume stepped down once";
    }
}

// A config.local.ini that includes config.ini, as a user keeps one
// machine's settings beside shared ones. In the launcher's window on an X
// server of the test's own, the volume "+" is pressed, player 2's deadzone
// slider set and the Reset hotkey captured, then the launcher is closed:
// every change reaches config.ini (the volume and the hotkey on their
// lines, the deadzone a key no line set yet), which every writer (the
// hotkey's at once, the launcher's and the game's at the close) keeps as
// one file however it is reached, and config.local.ini keeps its bytes.
TEST_F(SnesConfigRun, AConfigIniTheLocalFileIncludesTakesEveryChange)
{
    if (!hosttest::have_program("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    hosttest::OwnXServer x(dir.path(), 1280, 1024);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    testutil::write_text(config, "[Sound]\nVolume = 40\n\n[KeyMap]\nReset = Ctrl+R\n");
    const std::string local = "[Graphics]\nFullscreen = 0\n!include config.ini\n";
    testutil::write_text(dir / "config.local.ini", local);
    std::vector<std::string> env = x.on_this_screen(hosttest::launcher_env(
        "size:1100x880;view:settings;wait:3;press:+;wait:2;view:controller;caphk:1;key:T;wait:1;player:1;wait:3;"
        "press:##dz;wait:3;quit",
        hosttest::no_desktop_picker(dir)));
    testutil::ProcResult r =
        testutil::run_process({setup.string(), "--launcher", "--config", config}, "", env, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("[dbg] press: nothing labelled"), std::string::npos) << r.err;
    EXPECT_EQ(testutil::read_text(config),
              "[Sound]\nVolume = 45\n\n[KeyMap]\nReset = T\n\n[GamepadMap]\nDeadzoneP2 = 25\n");
    EXPECT_EQ(testutil::read_text(dir / "config.local.ini"), local);
}

// Includes the game cannot take, each said once in a whole launcher run
// (its start, its pages and its close read the files several times) and
// for what it is: the reason a file was not read, without claiming the
// defaults (config.ini's own WindowScale still applies), a cycle, and an
// include the user made read-only, which the launcher names when a change
// cannot be written. Run as a user file modes apply to.
TEST_F(SnesConfigRun, IncludesThatCannotBeTakenAreSaidOnceForWhatTheyAre)
{
    std::vector<std::string> argv;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "the tests run as root and /usr/bin/setpriv, needed to run as another user, is missing";
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    for (const std::string &a : {setup.string(), std::string("--launcher"), std::string("--config"), config})
        argv.push_back(a);
    auto run_as_user = [&](const std::string &script) {
        if (geteuid() == 0) {
            EXPECT_EQ(lchown(dir.path().c_str(), 65534, 65534), 0);
            for (const fs::directory_entry &e : fs::directory_iterator(dir.path()))
                if (e.path().filename() != "locked.ini") {
                    EXPECT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
                }
        }
        testutil::ProcResult r = testutil::run_process(argv, "", hosttest::launcher_env(script), dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r;
    };
    const std::string d = dir.path().string() + "/";
    const std::string tail = "; its settings are not used, and neither it nor any other settings file is written\n";

    // One start with every include that cannot be read.
    const std::string with_all = "[Graphics]\nWindowScale = 5\n!include locked.ini\n!include pipe.ini\n"
                                 "!include big.ini\n!include loop.ini\n[Sound]\nVolume = 40\n";
    testutil::write_text(config, with_all);
    testutil::write_text(dir / "locked.ini", "[Sound]\nVolume = 10\n");
    fs::permissions(dir / "locked.ini", geteuid() == 0 ? fs::perms(0600) : fs::perms::none);
    ASSERT_EQ(mkfifo((dir / "pipe.ini").c_str(), 0644), 0);
    testutil::write_text(dir / "big.ini", "[Sound]\nVolume = 20\n");
    fs::resize_file(dir / "big.ini", 2u << 20);
    testutil::write_text(dir / "loop.ini", "[Rewind]\nDepth = 30\n!include config.ini\n");
    const struct {
        const char *what;
        std::string line;
    } said[] = {
        {"no permission", "Warning: Unable to read " + d + "locked.ini: it cannot be read (Permission denied)" + tail},
        {"a FIFO", "Warning: Unable to read " + d + "pipe.ini: it is a FIFO, socket or device, not a settings file" +
                       tail},
        {"over 1 MiB", "Warning: Unable to read " + d + "big.ini: it holds 2097152 bytes, far more than a settings "
                                                        "file holds (at most 1048576)" + tail},
        {"a cycle", "Warning: " + d + "config.ini is already being read; not included again\n"},
    };
    testutil::ProcResult r = run_as_user("size:1100x880;view:settings;wait:3;press:+;wait:2;view:controller;wait:3;quit");
    for (const auto &s : said)
        EXPECT_EQ(times_said(r.err, s.line), 1u) << s.what << "\n" << r.err;
    EXPECT_EQ(times_said(r.err, " the defaults are used"), 0u) << r.err;
    EXPECT_NE(r.err.find(" scale=5 fullscreen="), std::string::npos) << "config.ini's own setting\n" << r.err;
    EXPECT_EQ(testutil::read_text(config), with_all);

    // An include the user made read-only: the launcher's change is not
    // written, and the launcher names the include, not config.ini.
    for (const char *name : {"locked.ini", "pipe.ini", "big.ini", "loop.ini"})
        fs::remove(dir / name);
    const std::string with_read_only = "[Graphics]\nOutputMethod = SDL\n!include kept.ini\n";
    testutil::write_text(config, with_read_only);
    testutil::write_text(dir / "kept.ini", "[Sound]\nVolume = 40\n");
    fs::permissions(dir / "kept.ini", fs::perms(0444));
    r = run_as_user("size:1100x880;view:settings;wait:3;press:+;wait:2;quit");
    EXPECT_EQ(times_said(r.err, "[pvs] " + d + "kept.ini could not be written (Permission denied)\n"), 1u) << r.err;
    EXPECT_EQ(times_said(r.err, "[pvs] " + config + " could not be written"), 0u) << r.err;
    EXPECT_EQ(testutil::read_text(dir / "kept.ini"), "[Sound]\nVolume = 40\n");
    EXPECT_EQ(testutil::read_text(config), with_read_only);
}

} // namespace
