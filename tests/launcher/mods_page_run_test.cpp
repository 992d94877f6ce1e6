// The Mods page through the real game program and the real mod runtime: a
// package made by the zip tool lies in the program's mods folder, the test
// script opens the page, enables a feature with a click, sets an integer and
// a choice option, pictures the page and presses PLAY; the runtime's
// state.toml then holds exactly those choices. A package that cannot be
// loaded is shown on the page and keeps nothing else from working, and an
// install over it never takes a folder the user edited after it was listed.
// A state.toml and its temporary file of the same time are judged by what
// is in them. In the smallest window a feature name too long for the list
// ends in an ellipsis and shows whole as hover text (on an X server of the
// test's own; needs Xvfb).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "../host/own_x_server.h"
#include "golden_check.h"
#include "launcher/mod_files.h"
#include "mods/mods.h"
#include "test_util.h"
#include "under_asan.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

// The hang guard of the runs over 40,000 features: reading 40 manifests of
// 1,000 features, drawing hundreds of frames and committing take a few
// seconds in the normal tree and far longer in the sanitizer tree on a busy
// machine; a hang (a frame that reads and draws every feature, a Disable
// all that resolves the plan once per feature) takes many minutes.
constexpr double kHeavyHangSeconds = ORVANE_TEST_UNDER_ASAN ? 900.0 : 240.0;

class ModsPageRun : public ::testing::Test {
protected:
    testutil::TempDir dir;

    std::vector<std::string> env(const std::string &script) const
    {
        std::vector<std::string> extra = hosttest::no_desktop_picker(dir);
        extra.insert(extra.end(), {"SNES_MULTITAP=", "ORVANE_RUNAHEAD=", "ORVANE_RUN_FRAMES=30", "ORVANE_REWIND=0",
                                   "ORVANE_MSU1="});
        return hosttest::launcher_env(script, extra);
    }
    // The tone cartridge's package: "quiet" (off by default) has an integer
    // and a choice option.
    fs::path make_archive(const std::string &feature_name = "Quiet")
    {
        std::string digest, error;
        EXPECT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_apu_tone"), digest, &error)) << error;
        fs::path src = dir / "pack";
        fs::create_directories(src);
        testutil::write_text(src / "manifest.toml",
                             "format_version = 1\nid = \"tone.pack\"\nversion = \"1.2.0\"\nname = \"Tone pack\"\n"
                             "[[target]]\ngame_id = \"quorvex-usa\"\nrom_sha256 = \"" + digest + "\"\n"
                             "[[feature]]\nid = \"quiet\"\nname = \"" + feature_name + "\"\n"
                             "[[option]]\nfeature = \"quiet\"\nid = \"level\"\nlabel = \"Level\"\n"
                             "type = \"integer\"\nmin = 0\nmax = 10\ndefault = 5\n"
                             "[[option]]\nfeature = \"quiet\"\nid = \"mode\"\nlabel = \"Mode\"\n"
                             "type = \"choice\"\ndefault = \"soft\"\n"
                             "[[option.choice]]\nvalue = \"soft\"\nlabel = \"Soft\"\n"
                             "[[option.choice]]\nvalue = \"hush\"\nlabel = \"Hush\"\n");
        fs::path archive = dir / "tone.snesmod";
        auto zip = testutil::run_process({"zip", "-q", "-r", archive.string(), "."}, "", {}, src);
        EXPECT_EQ(zip.exit_code, 0) << zip.err;
        return archive;
    }
    void install_package(const std::string &feature_name = "Quiet")
    {
        fs::path archive = make_archive(feature_name);
        std::string id, version, error;
        ASSERT_TRUE(package_install_archive(dir / "mods" / "preloaded", archive, id, version, &error, false))
            << error;
    }
    // The game build that takes the tone cartridge as its ROM, with that
    // cartridge remembered in rom.cfg.
    fs::path install_game()
    {
        fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
        fs::path rom = dir / "tone.sfc";
        fs::copy_file(testutil::rom_path("lorom_apu_tone"), rom, fs::copy_options::overwrite_existing);
        testutil::write_text(dir / "rom.cfg", rom.string() + "\n");
        return game;
    }
    ProcResult run_game(const std::string &script)
    {
        fs::path game = install_game();
        return testutil::run_process({game.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
                                     env(script), dir.path());
    }
    void expect_golden(const std::string &shot, const std::string &name)
    {
        EXPECT_EQ(uitest::check_golden_file((dir / shot).string(), name), "") << name;
    }
};

// At display scale 1.5 in the smallest window (800 x 600 logical units,
// 1200 x 900 pixels; "size:1x1" leaves it there), on an X server of the
// test's own: a feature name too long for the Mods page's list ends in an
// ellipsis, and pointing at the entry shows the whole name as hover text,
// inside the window. The picture compared is the band of rows from the
// entry to the hover text's bottom (pixel rows 440 to 649): the whole
// window's picture would let a hover text of a few words pass the
// tolerance, as only its letters stand out from the dark panels. That no
// label of any page is cut at the scales 1, 1.5 and 2 there (this name
// among them) is SmallestWindow's.
TEST_F(ModsPageRun, NoLabelIsCutAtAnyScaleInASmallWindow)
{
    if (!hosttest::have_program("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    hosttest::OwnXServer x(dir.path(), 1300, 1000);
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    install_package("Restore the original arrangement of every stage theme and the title fanfare");
    std::vector<std::string> e =
        x.on_this_screen(env("size:1x1;wait:5;view:mods;wait:5;hover:feature:quiet;wait:5;shot:hover.png;quit"));
    e.insert(e.end(), {"WRQ_FORCE_USABLE_BOUNDS=1300x1000", "WRQ_FORCE_SCALE=1.5"});
    fs::path game = install_game();
    ProcResult r = testutil::run_process({game.string(), "--launcher", "--config", (dir / "config.ini").string()},
                                         "", e, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("[dbg] press: nothing labelled"), std::string::npos) << r.err;
    const uitest::Picture shot = uitest::load_picture((dir / "hover.png").string());
    ASSERT_EQ(shot.width, 1200) << r.err;
    ASSERT_EQ(shot.height, 900);
    ASSERT_TRUE(fs::exists(dir / "hover.png.clipped.txt")) << r.err;
    EXPECT_EQ(testutil::read_text(dir / "hover.png.clipped.txt"), "");
    constexpr size_t kTop = 440, kRows = 210, kRow = 1200 * 4;
    const std::vector<uint8_t> band(shot.rgba.begin() + kTop * kRow, shot.rgba.begin() + (kTop + kRows) * kRow);
    EXPECT_EQ(uitest::check_golden("mods_run_long_name_hover", 1200, int(kRows), band), "");
}

// Window 1100x880: the Quiet feature's check box at 65,315; the Level field
// at 706,383; the Mode combo at 744,425 with "Hush" at 700,501 when open;
// PLAY at 970,818.
TEST_F(ModsPageRun, EnableAFeatureAndSetItsOptionsThenPlay)
{
    install_package();
    ProcResult r = run_game("size:1100x880;wait:3;view:mods;wait:3;click:65,315;wait:2;click:706,383;wait:2;"
                            "key:backspace;text:8;key:return;wait:2;click:744,425;wait:3;click:700,501;wait:3;"
                            "shot:mods.png;click:970,818;wait:3");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("mods:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("exit: RUN_FRAMES reached"), std::string::npos) << "PLAY started the game\n" << r.err;
    expect_golden("mods.png", "mods_run_options");
    std::string state = testutil::read_text(dir / "mods" / "preloaded" / "state.toml");
    EXPECT_NE(state.find("[[package]]\nid = \"tone.pack\"\nversion = \"1.2.0\"\n"), std::string::npos) << state;
    EXPECT_NE(state.find("package_id = \"tone.pack\"\nid = \"quiet\"\nenabled = true\n\n"
                         "[feature.values]\nlevel = \"8\"\nmode = \"hush\"\n"),
              std::string::npos)
        << state;
}

// The desktop picker fails (no zenity on the PATH), so "Install .snesmod"
// (118,199) opens the built-in browser: the package's path typed into its
// File field and "Use selected file" (303,708) install it, which the status
// line reports in the ok colour (pictured). The line moves the feature's
// check box down to 65,341; turning the feature on clears it.
TEST_F(ModsPageRun, APackageInstalledThroughTheBuiltInBrowserIsEnabledAndCommitted)
{
    fs::path archive = make_archive();
    ProcResult r = run_game("size:1100x880;wait:3;view:mods;wait:3;click:118,199;wait:3;text:" + archive.string() +
                            ";wait:2;click:303,708;wait:3;shot:installed.png;click:65,341;wait:2;click:970,818;wait:3");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[dialog] file dialog failed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("mods:"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "mods" / "preloaded" / "packages" / "tone.pack" / "1.2.0" / "manifest.toml"));
    expect_golden("installed.png", "mods_run_installed");
    std::string state = testutil::read_text(dir / "mods" / "preloaded" / "state.toml");
    EXPECT_NE(state.find("[[package]]\nid = \"tone.pack\"\nversion = \"1.2.0\"\n"), std::string::npos) << state;
    EXPECT_NE(state.find("package_id = \"tone.pack\"\nid = \"quiet\"\nenabled = true\n"), std::string::npos)
        << state;
}

// A FIFO that the desktop's file picker hands over as the package to
// install (a stand-in for zenity on the PATH picks it) is refused at once,
// never waited on: the launcher goes on, PLAY starts the game, nothing is
// installed and the FIFO is left as it is.
TEST_F(ModsPageRun, AFifoPickedAsThePackageIsRefusedNotWaitedOn)
{
    const fs::path fifo = dir / "pipe.snesmod";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path bin = dir / "no-programs";
    fs::create_directories(bin);
    testutil::write_text(bin / "zenity", "#!/bin/sh\n"
                                         "if [ \"$1\" = --version ]; then echo 3.44.0; exit 0; fi\n"
                                         "printf '%s\\n' \"$FAKE_ZENITY_PICK\"\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    std::vector<std::string> e = env("size:1100x880;wait:3;view:mods;wait:3;click:118,199;wait:5;click:970,818;wait:3");
    e.push_back("FAKE_ZENITY_PICK=" + fifo.string());
    fs::path game = install_game();
    long pid = testutil::start_process({game.string(), "--launcher", "--config", (dir / "config.ini").string()}, e,
                                       dir.path(), dir / "run.out");
    const int status = testutil::end_of_process(pid);
    if (status < 0) {
        ::kill(pid_t(pid), SIGKILL);
        testutil::end_of_process(pid);
    }
    const std::string out = testutil::read_text(dir / "run.out");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("[dialog] file dialog failed"), std::string::npos) << "the picker answered\n" << out;
    EXPECT_NE(out.find("exit: RUN_FRAMES reached"), std::string::npos) << "PLAY started the game\n" << out;
    EXPECT_FALSE(fs::exists(dir / "mods" / "preloaded" / "packages" / "tone.pack")) << out;
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A hand-edited state.toml sets Level to 40 (its maximum is 10) and Mode to
// a value that is no choice: the page shows 10 and Soft, says under the
// feature's Validation heading which saved values were replaced (pictured),
// and PLAY commits the replacements.
TEST_F(ModsPageRun, SavedOptionValuesOutsideTheirOptionsAreReplacedAndShown)
{
    install_package();
    testutil::write_text(dir / "mods" / "preloaded" / "state.toml",
                         "format_version = 1\n\n[[feature]]\npackage_id = \"tone.pack\"\nid = \"quiet\"\n"
                         "enabled = true\n\n[feature.values]\nlevel = \"40\"\nmode = \"loud\"\n");
    ProcResult r = run_game("size:1100x880;wait:3;view:mods;wait:3;shot:replaced.png;click:970,818;wait:3");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char *line : {"mods: tone.pack/quiet: Level: the saved value 40 is outside what it allows (0 to 10); "
                             "10 is used instead.\n",
                             "mods: tone.pack/quiet: Mode: the saved value loud is not one of its choices; the "
                             "default Soft is used instead.\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("exit: RUN_FRAMES reached"), std::string::npos) << "PLAY started the game\n" << r.err;
    expect_golden("replaced.png", "mods_run_saved_value_replaced");
    std::string state = testutil::read_text(dir / "mods" / "preloaded" / "state.toml");
    EXPECT_NE(state.find("package_id = \"tone.pack\"\nid = \"quiet\"\nenabled = true\n\n"
                         "[feature.values]\nlevel = \"10\"\nmode = \"soft\"\n"),
              std::string::npos)
        << state;
}

// A package placed by hand whose manifest has one bad line is left out: the
// page lists it under its load-failure header, and the good package's
// feature is turned on and committed at PLAY.
TEST_F(ModsPageRun, ABadPackagePlacedByHandIsShownAndTheOthersStillWork)
{
    install_package();
    fs::path bad = dir / "mods" / "preloaded" / "packages" / "bad.pack" / "1.0.0";
    fs::create_directories(bad);
    testutil::write_text(bad / "manifest.toml", "format_version = 1\nid = \"bad.pack\"\nthis line is wrong\n");
    // Window 1100x880: under the header the Quiet check box sits at 65,459.
    ProcResult r = run_game("size:1100x880;wait:3;view:mods;wait:3;shot:failure.png;click:65,459;wait:2;"
                            "click:970,818;wait:3");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string skipped = "mods: skipped package " +
                                fs::path("mods/preloaded/packages/bad.pack/1.0.0/manifest.toml").string() +
                                ": invalid manifest line 3\n";
    EXPECT_NE(r.err.find(skipped), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("mods: unavailable"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("exit: RUN_FRAMES reached"), std::string::npos) << "PLAY started the game\n" << r.err;
    expect_golden("failure.png", "mods_run_load_failure");
    std::string state = testutil::read_text(dir / "mods" / "preloaded" / "state.toml");
    EXPECT_NE(state.find("package_id = \"tone.pack\"\nid = \"quiet\"\nenabled = true\n"), std::string::npos)
        << state;
    EXPECT_EQ(state.find("bad.pack"), std::string::npos) << state;
}

// The same folder is removed from the page: its Remove (67,235) opens the
// confirmation, whose Remove (pictured, at 580,470) deletes the folder;
// the page then lists no failure (pictured) and keeps the good package.
TEST_F(ModsPageRun, ABadPackagePlacedByHandIsRemovedFromThePage)
{
    install_package();
    fs::path bad = dir / "mods" / "preloaded" / "packages" / "bad.pack" / "1.0.0";
    fs::create_directories(bad);
    testutil::write_text(bad / "manifest.toml", "format_version = 1\nid = \"bad.pack\"\nthis line is wrong\n");
    ProcResult r = run_game("size:1100x880;wait:3;view:mods;wait:3;click:67,235;wait:3;shot:confirm.png;"
                            "click:580,470;wait:3;shot:removed.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_TRUE(fs::exists(dir / "mods" / "preloaded" / "packages" / "tone.pack" / "1.2.0" / "manifest.toml"));
    expect_golden("confirm.png", "mods_run_remove_failed_confirm");
    expect_golden("removed.png", "mods_run_remove_failed_done");
}

// A loaded package whose id fills the record's 95 bytes and, beside it, the
// user's old copy in a folder named that id and "-old" (its manifest names
// the id, so it fails to load). The failure row's Remove (67,271) opens the
// confirmation, which names the row's folder (pictured: its start and its
// "-old" end, with the tag that tells it apart), and its Remove deletes
// exactly the "-old" folder; the loaded package keeps every file and its
// feature is listed (pictured).
TEST_F(ModsPageRun, RemoveOnAFailureRowWithALongIdDeletesOnlyThatFolder)
{
    std::string digest, error;
    ASSERT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_apu_tone"), digest, &error)) << error;
    const std::string id = "long." + std::string(90, 'a');
    const std::string manifest = "format_version = 1\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"Long\"\n"
                                 "[[target]]\ngame_id = \"quorvex-usa\"\nrom_sha256 = \"" + digest + "\"\n"
                                 "[[feature]]\nid = \"kept\"\nname = \"Kept feature\"\n";
    const fs::path packages = dir / "mods" / "preloaded" / "packages";
    for (const std::string &folder : {id, id + "-old"}) {
        fs::create_directories(packages / folder / "1.0.0");
        testutil::write_text(packages / folder / "1.0.0" / "manifest.toml", manifest);
        testutil::write_text(packages / folder / "1.0.0" / "data.bin", folder == id ? "loaded data" : "old data");
    }
    const std::map<std::string, std::string> loaded = testutil::tree_snapshot(packages / id);
    ProcResult r = run_game("size:1100x880;wait:3;view:mods;wait:3;shot:listed.png;click:67,271;wait:3;"
                            "shot:confirm.png;press:modal:Remove;wait:3;shot:removed.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(packages / (id + "-old")));
    ASSERT_TRUE(fs::exists(packages / id));
    EXPECT_EQ(testutil::tree_snapshot(packages / id), loaded);
    expect_golden("confirm.png", "mods_run_remove_failed_long_id_confirm");
    expect_golden("removed.png", "mods_run_remove_failed_long_id");
}

// The packages folder is a link to a folder on another file system (a
// tmpfs), where x.pack 1.0.0 failed to load. A mended x.pack 1.0.0
// installed through the built-in browser takes its place there: the new
// version is in place, the old folder is gone, and no staging folder or
// empty id folder is left; the user's other file there stays.
TEST_F(ModsPageRun, AnInstallOverAFailureOnAnotherFileSystemLandsThere)
{
    testutil::OtherFileSystemDir other;
    if (other.path().empty())
        GTEST_SKIP() << other.why();
    fs::path archive = make_archive();
    const fs::path target = other.path() / "packages";
    const fs::path failed = target / "tone.pack" / "1.2.0";
    fs::create_directories(failed);
    testutil::write_text(failed / "manifest.toml", "format_version = 1\nid = \"tone.pack\"\nthis line is wrong\n");
    testutil::write_text(failed / "old.txt", "the old copy");
    testutil::write_text(target / "notes.txt", "the user's notes");
    const fs::path mods = dir / "mods" / "preloaded";
    fs::create_directories(mods);
    fs::create_directory_symlink(target, mods / "packages");
    ProcResult r = run_game("size:1100x880;wait:3;view:mods;wait:3;press:Install .snesmod;wait:3;"
                            "text:" + archive.string() + ";wait:2;click:303,708;wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testutil::read_text(failed / "manifest.toml"), testutil::read_text(dir / "pack" / "manifest.toml"));
    EXPECT_FALSE(fs::exists(failed / "old.txt"));
    std::vector<std::string> left;
    for (const fs::path &folder : {mods, target})
        for (const auto &entry : fs::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "packages", "tone.pack"}));
    EXPECT_EQ(testutil::tree_snapshot(target / "tone.pack"),
              (std::map<std::string, std::string>{
                  {"1.2.0", "folder"},
                  {"1.2.0/manifest.toml", "file: " + testutil::read_text(dir / "pack" / "manifest.toml")}}));
    EXPECT_EQ(testutil::read_text(target / "notes.txt"), "the user's notes");
}

// The page lists x.pack 1.0.0 as a package that failed to load; the folder
// holds the user's own work.txt and a picture under assets/. While the page
// is open the user edits one of them; then installs a mended x.pack 1.0.0
// through the built-in browser (the package appears in the browser's folder
// only once the edit is done). The install is refused and the page says
// why (pictured, the same for both edits); every file of the folder keeps
// its bytes, and nothing of the install is left.
TEST_F(ModsPageRun, AnInstallNeverReplacesAFailedFolderEditedAfterThePageListedIt)
{
    std::string digest, error;
    ASSERT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_apu_tone"), digest, &error)) << error;
    const fs::path made = dir / "made", archive = dir / "x.snesmod";
    fs::create_directories(made / "src");
    testutil::write_text(made / "src" / "manifest.toml",
                         "format_version = 1\nid = \"x.pack\"\nversion = \"1.0.0\"\nname = \"X pack\"\n"
                         "[[target]]\ngame_id = \"quorvex-usa\"\nrom_sha256 = \"" + digest + "\"\n"
                         "[[feature]]\nid = \"mended\"\nname = \"Mended\"\n");
    auto zip = testutil::run_process({"zip", "-q", "-r", (made / "x.snesmod").string(), "."}, "", {}, made / "src");
    ASSERT_EQ(zip.exit_code, 0) << zip.err;
    const fs::path packages = dir / "mods" / "preloaded" / "packages";
    const fs::path folder = packages / "x.pack" / "1.0.0";
    enum Edit { line_appended, picture_rewritten };
    for (Edit edit : {line_appended, picture_rewritten}) {
        SCOPED_TRACE(edit == line_appended ? "a line appended to work.txt"
                                           : "assets/tex.bin rewritten, its size and modification time kept");
        fs::remove_all(dir / "mods");
        for (const char *shot : {"listed.png", "listed.png.clipped.txt", "refused.png", "refused.png.clipped.txt"})
            fs::remove(dir / shot);
        fs::create_directories(folder / "assets");
        testutil::write_text(folder / "manifest.toml", "format_version = 1\nid = \"x.pack\"\nthis line is wrong\n");
        testutil::write_text(folder / "work.txt", "my notes\n");
        testutil::write_text(folder / "assets" / "tex.bin", "ABCDEFGH");
        fs::path game = install_game();
        const fs::path log = dir / "log.txt";
        long pid = testutil::start_process(
            {game.string(), "--launcher", "--config", (dir / "config.ini").string()},
            env("size:1100x880;wait:3;view:mods;wait:3;shot:listed.png;waitfile:" + archive.string() +
                ";press:Install .snesmod;wait:3;press:x.snesmod;wait:2;press:Use selected file;wait:3;"
                "shot:refused.png;quit"),
            dir.path(), log);
        ASSERT_GT(pid, 0);
        // The launcher waits for the archive, which comes once the edit is
        // done.
        testutil::wait_until([&] { return fs::exists(dir / "listed.png.clipped.txt") || !testutil::running(pid); },
                             testutil::kProgramHangSeconds);
        const bool listed = fs::exists(dir / "listed.png.clipped.txt");
        if (edit == line_appended) {
            std::ofstream(folder / "work.txt", std::ios::app) << "one more line\n";
        } else {
            const fs::file_time_type time = fs::last_write_time(folder / "assets" / "tex.bin");
            testutil::write_text(folder / "assets" / "tex.bin", "HGFEDCBA");
            fs::last_write_time(folder / "assets" / "tex.bin", time);
        }
        const std::map<std::string, std::string> edited = testutil::tree_snapshot(folder);
        fs::rename(made / "x.snesmod", archive);
        int status = testutil::end_of_process(pid, testutil::kProgramHangSeconds);
        if (status < 0) {
            kill(pid_t(pid), SIGKILL);
            testutil::end_of_process(pid);
        }
        const std::string err = testutil::read_text(log);
        ASSERT_TRUE(listed) << err;
        EXPECT_EQ(status, 0) << err;
        EXPECT_NE(err.find("mods: skipped package " +
                           fs::path("mods/preloaded/packages/x.pack/1.0.0/manifest.toml").string() +
                           ": invalid manifest line 3\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("[dbg] press: nothing labelled"), std::string::npos) << err;
        EXPECT_EQ(testutil::tree_snapshot(folder), edited);
        EXPECT_EQ(edited.at("work.txt"),
                  edit == line_appended ? "file: my notes\none more line\n" : "file: my notes\n");
        EXPECT_EQ(edited.at("assets/tex.bin"), edit == line_appended ? "file: ABCDEFGH" : "file: HGFEDCBA");
        // Nothing beside it either: no staging folder, no folder put aside.
        std::map<std::string, std::string> store = {{"x.pack", "folder"}, {"x.pack/1.0.0", "folder"}};
        for (const auto &[name, what] : edited)
            store["x.pack/1.0.0/" + name] = what;
        EXPECT_EQ(testutil::tree_snapshot(packages), store);
        expect_golden("refused.png", "mods_run_install_refused_edited");
        fs::rename(archive, made / "x.snesmod");
    }
}

// A whole state.toml.tmp and a state.toml with the same time, as a coarse
// clock leaves two writes within one tick. A whole state.toml (the writer's
// form) is the earlier one: the game takes the temporary file's choices and
// keeps the state file's bytes as state.toml.superseded. A state.toml edited
// by hand (no closing line) is the later one: its choices are taken and the
// temporary file is kept aside. PLAY then commits the choices taken; both
// kept files are named on standard error.
TEST_F(ModsPageRun, AStateFileAndItsTemporaryFileOfTheSameTimeAreJudgedByWhatIsInThem)
{
    const std::string feature = "[[feature]]\npackage_id = \"tone.pack\"\nid = \"quiet\"\nenabled = true\n\n"
                                "[feature.values]\nlevel = \"";
    const auto whole = [&](const std::string &level) {
        return "format_version = 1\n\n[[package]]\nid = \"tone.pack\"\nversion = \"1.2.0\"\n\n" + feature + level +
               "\"\nmode = \"soft\"\n\n# end of mod state\n";
    };
    const std::string hand = "format_version = 1\n\n" + feature + "3\"\nmode = \"hush\"\n";
    const struct {
        const char *name;
        std::string state, tmp;
        std::string committed;  // the option values PLAY writes
        std::string superseded; // state.toml.superseded afterwards
        std::string said;
    } cases[] = {
        {"a whole state file", whole("2"), whole("8"), "level = \"8\"\nmode = \"soft\"\n", whole("2"),
         "mods: state.toml.tmp and state.toml bear the same time; state.toml.tmp holds the last mod choices (this "
         "program never writes state.toml after it), so the mod choices come from state.toml.tmp, and the earlier "
         "ones of state.toml are kept as state.toml.superseded\n"},
        {"a state file edited by hand", hand, whole("8"), "level = \"3\"\nmode = \"hush\"\n", whole("8"),
         "mods: state.toml.tmp and state.toml bear the same time, and state.toml was not written by this program "
         "(it does not end with the closing line), so it is taken as the later; the mod choices come from "
         "state.toml and those of state.toml.tmp are kept as state.toml.superseded\n"},
    };
    const fs::path mods = dir / "mods" / "preloaded";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "mods");
        install_package();
        testutil::write_text(mods / "state.toml", c.state);
        testutil::write_text(mods / "state.toml.tmp", c.tmp);
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        for (const char *name : {"state.toml", "state.toml.tmp"})
            ASSERT_EQ(utimensat(AT_FDCWD, (mods / name).c_str(), times, 0), 0) << name;
        ProcResult r = run_game("size:1100x880;wait:3;view:mods;wait:3;click:970,818;wait:3");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("exit: RUN_FRAMES reached"), std::string::npos) << "PLAY started the game\n" << r.err;
        const std::string state = testutil::read_text(mods / "state.toml");
        EXPECT_NE(state.find("id = \"quiet\"\nenabled = true\n\n[feature.values]\n" + c.committed), std::string::npos)
            << state;
        // What a file holds, or that there is none.
        const auto held = [&mods](const char *name) {
            return fs::exists(mods / name) ? testutil::read_text(mods / name) : std::string("(no file)");
        };
        EXPECT_EQ(held("state.toml.superseded"), c.superseded);
        EXPECT_EQ(held("state.toml.tmp"), "(no file)");
        EXPECT_EQ(held("state.toml.incomplete"), c.state == hand ? hand : "(no file)");
    }
}

// 40 packages of 1,000 features each, placed by hand, on by default when
// asked; then the game program with the tone cartridge as its ROM.
void place_forty_thousand_features(const fs::path &dir, bool on)
{
    std::string digest, error;
    ASSERT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_apu_tone"), digest, &error)) << error;
    for (int p = 0; p < 40; p++) {
        std::string id = "big.pack" + std::to_string(p);
        std::string text = "format_version = 1\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"Big " +
                           std::to_string(p) + "\"\n[[target]]\ngame_id = \"quorvex-usa\"\nrom_sha256 = \"" +
                           digest + "\"\n";
        for (int f = 0; f < 1000; f++)
            text += "[[feature]]\nid = \"f" + std::to_string(f) + "\"\nname = \"Feature " + std::to_string(f) +
                    "\"\ngroup = \"Group " + std::to_string(f % 25) + "\"\n" + (on ? "default_enabled = true\n" : "");
        fs::path folder = dir / "mods" / "preloaded" / "packages" / id / "1.0.0";
        fs::create_directories(folder);
        testutil::write_text(folder / "manifest.toml", text);
    }
}

// 40,000 installed features: the page is drawn (pictured), then 300 more
// frames of it (a second picture proves they were drawn), and a SIGTERM
// while it stays open ends the program normally. The frame's speed is
// measured in orvane_bench (BM_ModsPageFrame); the wait here is bounded
// only near a hang.
TEST_F(ModsPageRun, TheProgramEndsOnSigtermWhileThePageShowsFortyThousandFeatures)
{
    place_forty_thousand_features(dir.path(), false);
    fs::path game = install_game();
    long pid = testutil::start_process(
        {game.string(), "--launcher", "--config", (dir / "config.ini").string()},
        env("size:1100x880;wait:3;view:mods;wait:3;shot:big.png;wait:300;shot:later.png;wait:1000000"), dir.path(),
        dir / "log.txt");
    ASSERT_GT(pid, 0);
    bool shown = testutil::wait_until([&] { return fs::exists(dir / "later.png.clipped.txt"); }, kHeavyHangSeconds);
    kill(pid_t(pid), SIGTERM);
    int status = testutil::end_of_process(pid, kHeavyHangSeconds);
    if (status < 0) {
        kill(pid_t(pid), SIGKILL);
        testutil::end_of_process(pid);
    }
    const std::string log = testutil::read_text(dir / "log.txt");
    ASSERT_TRUE(shown) << log;
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("mods: skipped"), std::string::npos) << log;
    expect_golden("big.png", "mods_run_forty_thousand");
}

// "Disable all" with 40,000 features on: one press turns every one off in
// one pass (the page's next frame shows its note, pictured with the pointer
// moved off the button), PLAY commits that, and state.toml says so for
// every feature. Turning them off one at a time with the plan resolved after
// each took minutes, far past the guard.
TEST_F(ModsPageRun, DisableAllTurnsOffFortyThousandFeaturesAndPlayCommitsIt)
{
    place_forty_thousand_features(dir.path(), true);
    fs::path game = install_game();
    long pid = testutil::start_process(
        {game.string(), "--launcher", "--config", (dir / "config.ini").string()},
        env("size:1100x880;wait:3;view:mods;wait:3;press:Disable all;wait:3;click:800,140;wait:3;shot:disabled.png;click:970,818;wait:3"),
        dir.path(), dir / "log.txt");
    ASSERT_GT(pid, 0);
    int status = testutil::end_of_process(pid, kHeavyHangSeconds);
    if (status < 0) {
        kill(pid_t(pid), SIGKILL);
        testutil::end_of_process(pid);
    }
    const std::string log = testutil::read_text(dir / "log.txt");
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("exit: RUN_FRAMES reached"), std::string::npos) << "PLAY started the game\n" << log;
    expect_golden("disabled.png", "mods_run_disable_all");
    const std::string state = testutil::read_text(dir / "mods" / "preloaded" / "state.toml");
    // Every big.pack feature's entry, and what it says.
    size_t off = 0, on = 0;
    const std::string entry = "[[feature]]\npackage_id = \"big.pack";
    for (size_t at = state.find(entry); at != std::string::npos; at = state.find(entry, at + 1)) {
        const size_t end = state.find("\n\n", at);
        const std::string text = state.substr(at, end == std::string::npos ? std::string::npos : end - at);
        off += text.find("\nenabled = false") != std::string::npos;
        on += text.find("\nenabled = true") != std::string::npos;
    }
    EXPECT_EQ(off, 40000u);
    EXPECT_EQ(on, 0u);
}

} // namespace
