// The start-up updater through the real program: the setup build (its
// update question answered from the environment) installed in a temporary
// folder with the install markers, against a release server of the test's
// own on 127.0.0.1; and the update script run alone over a temporary
// installation.
#include <gtest/gtest.h>

#include <array>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "launcher/updater.h"
#include "loopback_http.h"
#include "test_util.h"
#include "updater_fixture.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// Every regular file below root with the SHA-256 of its bytes, but the
// update log and the reports the program writes when a game run ends.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        if (e.is_regular_file() && rel != "update.log" && rel != "last_run_report.json" &&
            rel.rfind("crash_report_", 0) != 0)
            files[rel] = updatertest::sha256_hex(testutil::read_text(e.path()));
    }
    return files;
}

const char *const kFakeSetup = "#!/bin/sh\necho \"started in $(pwd)\" > setup-started.txt\n";

class UpdaterRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root);
        fs::create_directories(scratch);
        install(root / "orvane");
        testutil::write_text(root / "rom_identity.txt", "quorvex-usa\n");
    }

    // Copies the program to path and writes its update.ini beside it.
    void install(const fs::path &path, int timeout_ms = 8000)
    {
        fs::create_directories(path.parent_path());
        fs::copy_file(fs::path(ORVANE_BINARY_DIR) / "orvane_update_probe", path,
                      fs::copy_options::overwrite_existing);
        program = path;
        testutil::write_text(path.parent_path() / "update.ini", updatertest::update_ini(server.base(), timeout_ms));
    }

    std::string archive_path(const std::string &tag) const
    {
        return "owner/game/releases/download/" + tag + "/quorvex-" + tag + "-linux-x64.zip";
    }

    // Serves the release answer for tag and the archive with the given
    // published digest; archive_url replaces the archive's address.
    void publish(const std::string &tag, const std::string &zip, const std::string &digest,
                 const std::string &archive_url = "")
    {
        server.serve("/" + archive_path(tag), zip);
        server.serve("/repos/owner/game/releases/latest",
                     updatertest::release_json(tag, archive_url.empty() ? server.base() + archive_path(tag)
                                                                         : archive_url,
                                               digest));
    }

    ProcResult run(const std::string &answer = "no")
    {
        std::vector<std::string> env = {"DISPLAY=",
                                        "WAYLAND_DISPLAY=",
                                        "SDL_VIDEODRIVER=dummy",
                                        "SDL_AUDIO_DRIVER=dummy",
                                        "ORVANE_NO_LAUNCHER=",
                                        "TMPDIR=" + scratch.string(),
                                        "ORVANE_TEST_UPDATE_ANSWER=" + answer};
        return testutil::run_process({program.string(), "--no-launcher", rom}, "", env, program.parent_path());
    }

    // The user's installation: settings, ROM path, saves in both places.
    void user_files()
    {
        fs::create_directories(root / "saves");
        fs::create_directories(root / "build" / "saves");
        fs::create_directories(root / "assets");
        testutil::write_text(root / "config.ini", "; mine\n[General]\nSkipLauncher = 1\n");
        testutil::write_text(root / "keybinds.ini", "[player1]\nup      = W\n");
        testutil::write_text(root / "rom.cfg", rom + "\n");
        testutil::write_text(root / "saves" / "quorvex.srm", std::string(64, '\x11'));
        testutil::write_text(root / "build" / "saves" / "save.srm", std::string(64, '\x22'));
        testutil::write_text(root / "build" / "saves" / "slot1.state", "state bytes");
        testutil::write_text(root / "assets" / "readme.txt", "old");
    }

    // The new release: a setup program that leaves a marker, new and
    // changed files, and files of the kinds an update never replaces.
    std::string release_zip(const std::string &tag)
    {
        std::string top = "quorvex-" + tag + "/";
        return updatertest::make_zip(
            tmp / "release.zip",
            {{top + "orvane", kFakeSetup},
             {top + "new_file.txt", "new in " + tag},
             {top + "assets/readme.txt", "new"},
             {top + "config.ini", "[General]\nSkipLauncher = 0\n"},
             {top + "keybinds.ini", "[player1]\n"},
             {top + "rom.cfg", "/elsewhere.sfc\n"},
             {top + "update.ini", "[Update]\nCheckOnStart=1\n"},
             {top + "build/saves/save.srm", "release save"},
             {top + "saves/quorvex.srm", "release save"},
             {top + "old.bak", "b"},
             {top + "x.sav", "s"},
             {top + "x.thumb", "t"},
             {top + "x.state", "st"}});
    }

    testutil::TempDir tmp;
    fs::path root = tmp / "inst";
    fs::path scratch = tmp / "scratch";
    fs::path program;
    std::string rom = testutil::rom_path("lorom_basic").string();
    testutil::LoopbackHttp server;
};

TEST_F(UpdaterRun, NewerReleaseIsOfferedAndADeclineStartsTheGame)
{
    publish("v0.2.0", "zip", std::string(64, 'a'));
    ProcResult r = run("no");
    EXPECT_TRUE(contains(r.err, "[update] installed 0.1.1, latest v0.2.0\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[update-test] asked: v0.2.0 over 0.1.1, answer no\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "rom loaded: ")) << r.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(server.requests(), 1);
    EXPECT_TRUE(fs::is_empty(scratch));
}

TEST_F(UpdaterRun, NoNewerReleaseAsksNothing)
{
    for (const char *tag : {"v0.1.1", "release-5", "v0.1.0"}) {
        publish(tag, "zip", std::string(64, 'a'));
        ProcResult r = run("yes");
        EXPECT_TRUE(contains(r.err, std::string("[update] installed 0.1.1, latest ") + tag + "\n")) << r.err;
        EXPECT_FALSE(contains(r.err, "[update-test]")) << r.err;
        EXPECT_TRUE(contains(r.err, "rom loaded: ")) << r.err;
        EXPECT_EQ(r.exit_code, 1) << tag;
    }
    EXPECT_TRUE(fs::is_empty(scratch));
}

TEST_F(UpdaterRun, SwitchedOffOrNotAnInstallationQueriesNothing)
{
    publish("v0.2.0", "zip", std::string(64, 'a'));
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"CheckOnStart=0",
         [&] { testutil::write_text(root / "update.ini", updatertest::update_ini(server.base(), 8000, "0")); }},
        {".git beside the markers", [&] { fs::create_directories(root / ".git"); }},
        {"only rom_identity.txt",
         [&] {
             fs::remove(root / "orvane");
             install(root / "bin" / "game");
         }},
        {"no release service set", [&] { testutil::write_text(root / "update.ini", "[Update]\nCheckOnStart=1\n"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        fs::remove_all(root);
        SetUp();
        c.second();
        ProcResult r = run("yes");
        EXPECT_FALSE(contains(r.err, "[update")) << r.err;
        EXPECT_TRUE(contains(r.err, "rom loaded: ")) << r.err;
        EXPECT_EQ(r.exit_code, 1);
    }
    EXPECT_EQ(server.requests(), 0);
    EXPECT_TRUE(fs::is_empty(scratch));
}

TEST_F(UpdaterRun, NoAnswerInTimeStartsTheGame)
{
    updatertest::SilentServer silent;
    testutil::LoopbackHttp down;
    std::string down_base = down.base();
    down.stop();
    for (const std::string &ini : {updatertest::update_ini(silent.base(), 300), updatertest::update_ini(down_base, 300)}) {
        testutil::write_text(root / "update.ini", ini);
        ProcResult r = run("yes");
        EXPECT_TRUE(contains(r.err, "[update] no release information (offline?)\n")) << r.err;
        EXPECT_FALSE(contains(r.err, "[update] installed")) << r.err;
        EXPECT_TRUE(contains(r.err, "rom loaded: ")) << r.err;
        EXPECT_EQ(r.exit_code, 1);
    }
    EXPECT_TRUE(fs::is_empty(scratch));
}

TEST_F(UpdaterRun, UnsafeTagOrForeignArchiveAsksNothingAndWritesNoScript)
{
    const std::string digest(64, 'a');
    // Each refusal is said for what it is, never as a missing answer.
    const std::string foreign = "[update] the release information is refused: release v0.2.0 offers no archive "
                                "ending in \"-linux-x64.zip\" under " + server.base() +
                                "owner/game/releases/download/; nothing is offered\n";
    const std::vector<std::array<std::string, 3>> cases = {
        {"../../x", "", "[update] the release information is refused: its tag \"../../x\" is not one this program "
                        "takes (letters, digits, '.', '_' and '-', no \"..\"); nothing is offered\n"},
        {"v0.2.0", "http://localhost:" + std::to_string(server.port()) + "/" + archive_path("v0.2.0"), foreign},
        {"v0.2.0", server.base() + "other/game/releases/download/v0.2.0/quorvex-v0.2.0-linux-x64.zip", foreign},
    };
    for (const auto &c : cases) {
        publish(c[0], "zip", digest, c[1]);
        ProcResult r = run("yes");
        EXPECT_TRUE(contains(r.err, c[2])) << c[0] << " " << r.err;
        EXPECT_EQ(hosttest::lines_starting(r.err, "[update] no release information"), "") << r.err;
        EXPECT_FALSE(contains(r.err, "[update-test]")) << r.err;
        EXPECT_TRUE(contains(r.err, "rom loaded: ")) << r.err;
    }
    EXPECT_EQ(server.requests(), 3);
    EXPECT_TRUE(fs::is_empty(scratch));
    EXPECT_FALSE(fs::exists(root / "update.log"));
}

TEST_F(UpdaterRun, AcceptedUpdateIsCheckedInstalledAndKeepsSettingsAndSaves)
{
    user_files();
    std::string zip = release_zip("v0.2.0");
    publish("v0.2.0", zip, updatertest::sha256_hex(zip));
    auto before = snapshot(root);

    ProcResult r = run("yes");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[update] installed 0.1.1, latest v0.2.0\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[update] updater started for v0.2.0; exiting\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "rom loaded: ")) << r.err;
    EXPECT_TRUE(contains(r.out, "Done. The setup window opens next: press Generate & rebuild to build the new version.\n"))
        << r.out << r.err;
    EXPECT_EQ(server.requests(), 2);

    // New files are in; the user's files are byte for byte what they were.
    auto after = snapshot(root);
    EXPECT_EQ(testutil::read_text(root / "new_file.txt"), "new in v0.2.0");
    EXPECT_EQ(testutil::read_text(root / "assets" / "readme.txt"), "new");
    EXPECT_EQ(testutil::read_text(root / "orvane"), kFakeSetup);
    for (const char *kept : {"config.ini", "keybinds.ini", "rom.cfg", "update.ini", "saves/quorvex.srm",
                             "build/saves/save.srm", "build/saves/slot1.state", "rom_identity.txt"})
        EXPECT_EQ(after[kept], before[kept]) << kept;
    for (const char *never : {"old.bak", "x.sav", "x.thumb", "x.state"})
        EXPECT_EQ(after.count(never), 0u) << never;

    // The saves were copied first, and the new setup program was started in
    // the installation.
    std::vector<fs::path> backups;
    for (const auto &e : fs::directory_iterator(root / "save-backups"))
        backups.push_back(e.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(std::regex_match(backups[0].filename().string(),
                                 std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}_before_v0\\.2\\.0")))
        << backups[0];
    EXPECT_EQ(testutil::read_text(backups[0] / "save.srm"), std::string(64, '\x22'));
    EXPECT_EQ(testutil::read_text(backups[0] / "slot1.state"), "state bytes");
    EXPECT_EQ(testutil::read_text(root / "setup-started.txt"), "started in " + root.string() + "\n");
    // The log holds the script's lines; the private folder is gone.
    std::string log = testutil::read_text(root / "update.log");
    EXPECT_TRUE(contains(log, "Quorvex Recomp update to v0.2.0\nDownloading " + server.base() + archive_path("v0.2.0")))
        << log;
    EXPECT_TRUE(contains(log, "Installing (saves, save states and settings are kept)...\n")) << log;
    EXPECT_TRUE(fs::is_empty(scratch));
}

// An archive made by zip from files whose modes say nothing of what they
// are: files made private (0600, as an archive made without Unix modes
// unpacks them) and files marked executable (0755, as a FAT-like disk shows
// every file). Installed, a program is 0755 and every other file 0644: a
// program is a file that replaces a program of the installation or starts
// with "#!" or the ELF mark; a new folder is 0755, one already there keeps
// its mode. The setup program stays runnable and starts.
TEST_F(UpdaterRun, InstalledFilesArePlainOrProgramsWhateverModesTheArchiveGaveThem)
{
    user_files();
    const fs::path made = tmp / "made";
    const fs::path top = made / "quorvex-v0.2.0";
    const std::string elf("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16);
    struct Entry {
        const char *name;
        std::string content;
        fs::perms stored;
        const char *installed;
    } entries[] = {
        {"orvane", kFakeSetup, fs::perms(0600), "755"},
        {"new_file.txt", "new in v0.2.0", fs::perms(0600), "644"},
        {"notes.txt", "notes", fs::perms(0755), "644"},
        {"assets/readme.txt", "new", fs::perms(0600), "644"},
        {"tools/helper.sh", "#!/bin/sh\nexit 0\n", fs::perms(0600), "755"},
        {"tools/engine", elf, fs::perms(0600), "755"},
        {"tools/data.bin", "\x7f" "ELX", fs::perms(0755), "644"},
    };
    for (const Entry &e : entries) {
        fs::create_directories((top / e.name).parent_path());
        testutil::write_text(top / e.name, e.content);
        fs::permissions(top / e.name, e.stored);
    }
    fs::permissions(top / "tools", fs::perms(0700));
    // A folder of the installation keeps the mode its owner gave it.
    fs::permissions(root / "assets", fs::perms(0750));
    ProcResult zipped = testutil::run_process({"zip", "-q", "-r", "-X", (tmp / "release.zip").string(), "."}, "",
                                              {}, made);
    ASSERT_EQ(zipped.exit_code, 0) << zipped.err;
    const std::string zip = testutil::read_text(tmp / "release.zip");
    publish("v0.2.0", zip, updatertest::sha256_hex(zip));

    ProcResult r = run("yes");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.out, "Update failed")) << r.out;
    EXPECT_TRUE(contains(r.out, "Done. The setup window opens next")) << r.out;
    const auto mode = [](const fs::path &p) {
        char text[8];
        std::snprintf(text, sizeof text, "%03o", unsigned(fs::status(p).permissions() & fs::perms::all));
        return std::string(text);
    };
    for (const Entry &e : entries) {
        EXPECT_EQ(testutil::read_text(root / e.name), e.content) << e.name;
        EXPECT_EQ(mode(root / e.name), e.installed) << e.name;
    }
    EXPECT_EQ(mode(root / "tools"), "755");
    EXPECT_EQ(mode(root / "assets"), "750");
    EXPECT_TRUE(testutil::wait_until([&] { return fs::exists(root / "setup-started.txt"); },
                                     testutil::kProgramHangSeconds))
        << r.out;
}

// A download that stops sending ends after the bound the README names,
// says so, installs nothing and starts the game again.
TEST_F(UpdaterRun, StalledDownloadEndsWithAMessageAndInstallsNothing)
{
    user_files();
    std::string zip = release_zip("v0.2.0");
    publish("v0.2.0", zip, updatertest::sha256_hex(zip));
    server.hold("/" + archive_path("v0.2.0"), [] {});
    auto before = snapshot(root);
    ProcResult r = run("yes");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string reason = "the download stalled: nothing arrived for 20 seconds";
    EXPECT_TRUE(contains(r.out, "\nUpdate failed: " + reason + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Your game, saves and settings were not changed by the failed step.\n")) << r.out;
    EXPECT_TRUE(contains(r.err, "[update-test] warned: The update failed: " + reason + "; nothing was installed\n"))
        << r.err;
    EXPECT_EQ(snapshot(root), before);
    EXPECT_FALSE(fs::exists(root / "setup-started.txt"));
}

// An archive that does not match its published digest is never unpacked:
// the script fails, changes nothing, and starts the game again, which shows
// the failure and checks nothing on that start.
TEST_F(UpdaterRun, ArchiveWithAnotherDigestChangesNothingAndTheGameStartsAgain)
{
    user_files();
    std::string zip = release_zip("v0.2.0");
    publish("v0.2.0", zip, updatertest::sha256_hex(zip + "x"));
    auto before = snapshot(root);
    ProcResult r = run("yes");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[update] updater started for v0.2.0; exiting\n")) << r.err;
    const std::string reason = "the archive does not match its published SHA-256 (got " + updatertest::sha256_hex(zip) + ")";
    EXPECT_TRUE(contains(r.out, "\nUpdate failed: " + reason + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Your game, saves and settings were not changed by the failed step.\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "Extracting...")) << r.out;
    EXPECT_FALSE(contains(r.out, "Press Enter to close")) << r.out;
    // The game started again in its folder, told the user and played the
    // ROM of its rom.cfg without asking again.
    EXPECT_TRUE(contains(r.err, "[update] the last update failed: " + reason + "; nothing was installed\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[update-test] warned: The update failed: " + reason + "; nothing was installed\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "rom loaded: ")) << r.err;
    EXPECT_EQ(server.requests(), 2);
    auto after = snapshot(root);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(root / "save-backups"));
    EXPECT_FALSE(fs::exists(root / "setup-started.txt"));
    EXPECT_TRUE(fs::is_empty(scratch));
}

// A release that publishes no digest for its archive cannot be checked: it
// is not offered, the game is not closed and nothing is written.
TEST_F(UpdaterRun, ReleaseWithoutADigestAsksNothingAndChangesNothing)
{
    user_files();
    publish("v0.2.0", release_zip("v0.2.0"), "");
    auto before = snapshot(root);
    ProcResult r = run("yes");
    EXPECT_TRUE(contains(r.err, "[update] installed 0.1.1, latest v0.2.0\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[update] v0.2.0 publishes no SHA-256 for its archive; the update is not offered\n"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "[update-test]")) << r.err;
    EXPECT_FALSE(contains(r.err, "updater started")) << r.err;
    EXPECT_TRUE(contains(r.err, "rom loaded: ")) << r.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(snapshot(root), before);
    EXPECT_FALSE(fs::exists(root / "update.log"));
    EXPECT_TRUE(fs::is_empty(scratch));
}

// The launcher's "Check for updates on start" box writes update.ini beside
// the program; switched off there, the next start queries nothing.
TEST_F(UpdaterRun, LauncherSwitchTurnsTheCheckOff)
{
    publish("v0.2.0", "zip", std::string(64, 'a'));
    const std::string ini = updatertest::update_ini(server.base(), 8000);
    auto launcher = [&] {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "ORVANE_NO_LAUNCHER=", "WRQ_SMOKE_FRAMES=",
                                        "WRQ_FORCE_SCALE=", "WRQ_TEST_HIDDEN=", "WRQ_NAV_ALWAYS=",
                                        "WRQ_FORCE_USABLE_BOUNDS=1920x1080", "TMPDIR=" + scratch.string(),
                                        "WRQ_SCRIPT=size:1100x880;wait:3;click:310,818;wait:2;quit",
                                        "ORVANE_TEST_UPDATE_ANSWER=no"};
        return testutil::run_process({program.string(), "--launcher", "--config", (root / "config.ini").string()},
                                     "", env, root);
    };
    ProcResult r = launcher();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testutil::read_text(root / "update.ini"),
              std::string(ini).replace(ini.find("CheckOnStart=1"), 14, "CheckOnStart = 0"));
    EXPECT_EQ(server.requests(), 1);

    r = run("yes");
    EXPECT_FALSE(contains(r.err, "[update")) << r.err;
    EXPECT_EQ(server.requests(), 1);

    // Clicked again, the box writes the switch back on.
    r = launcher();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testutil::read_text(root / "update.ini"),
              std::string(ini).replace(ini.find("CheckOnStart=1"), 14, "CheckOnStart = 1"));
}

// The script alone, as the program starts it, so its exit code is seen:
// the ROM path of the rebuilt game is kept when the installation's own
// rom.cfg names no file.
TEST_F(UpdaterRun, ScriptAloneExitsZeroAndKeepsTheRomPath)
{
    user_files();
    testutil::write_text(root / "rom.cfg", "/nowhere/gone.sfc\n");
    testutil::write_text(root / "build" / "rom.cfg", "  " + rom + "  \n");
    std::string zip = release_zip("v0.3.1");
    publish("v0.3.1", zip, "");
    fs::path folder = scratch / "orvane-update-alone";
    fs::create_directories(folder);
    ASSERT_TRUE(updater_write_script((folder / "update.sh").c_str()));
    EXPECT_EQ(fs::status(folder / "update.sh").permissions() & fs::perms::all, fs::perms::owner_all);

    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    ProcResult r = testutil::run_process({"/bin/sh", (folder / "update.sh").string(), root.string(),
                                          server.base() + archive_path("v0.3.1"), updatertest::sha256_hex(zip),
                                          std::to_string(ended), "v0.3.1"},
                                         "", {}, root);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Keeping your ROM: " + rom + "\n")) << r.out;
    EXPECT_EQ(testutil::read_text(root / "rom.cfg"), rom);
    EXPECT_EQ(testutil::read_text(root / "new_file.txt"), "new in v0.3.1");
    EXPECT_TRUE(fs::exists(root / "setup-started.txt"));
    EXPECT_FALSE(fs::exists(folder));

    // A version text that could leave the backup folder is refused at once.
    fs::create_directories(folder);
    ASSERT_TRUE(updater_write_script((folder / "update.sh").c_str()));
    r = testutil::run_process({"/bin/sh", (folder / "update.sh").string(), root.string(),
                               server.base() + archive_path("v0.3.1"), updatertest::sha256_hex(zip), "0", "../x"},
                              "", {}, root);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.out, "Update failed: the version name is not usable\n")) << r.out;
}

} // namespace
