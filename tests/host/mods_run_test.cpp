// The mod runtime at game start, end to end through the game build: without
// a title ROM identity the runtime is unavailable and the game plays on; with
// the tone cartridge's digest as identity, another ROM is refused by the
// commit and the tone cartridge plays through the APU-port filter walk; a
// package installed from a zip-made archive is committed into "state.toml",
// a broken one is left out while the runtime stays available, and a change
// of mods in the in-game launcher restarts the game with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "mods/mods.h"
#include "mods_test_seam.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class ModsRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::string config;

    ProcResult run(const fs::path &game, const std::string &rom, std::vector<std::string> env = {})
    {
        std::vector<std::string> argv = {game.string(), "--no-launcher", testutil::rom_path(rom).string()};
        if (!config.empty())
            argv.insert(argv.begin() + 1, {"--config", config});
        std::vector<std::string> base = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                         "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                         "ORVANE_RUN_FRAMES=30", "ORVANE_REWIND=0", "ORVANE_MSU1="};
        base.insert(base.end(), env.begin(), env.end());
        return testutil::run_process(argv, "", base, dir.path());
    }
};

TEST_F(ModsRun, WithoutRomIdentityModsAreUnavailableAndTheGamePlays)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    ProcResult r = run(game, "lorom_nmicount");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("mods: unavailable: invalid SNES mod target identity\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("mods: plan rejected"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "mods" / "preloaded" / "state.toml"));
}

// The mod runtime takes only the verified dump: another ROM named on the
// command line is refused with that reason before anything is committed,
// never let through with a warning first.
TEST_F(ModsRun, WithTheToneIdentityAnotherRomIsRejected)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    ProcResult r = run(game, "lorom_nmicount");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("[Launcher] Not starting with an unverified ROM: this build's mods are made for the dump "
                         "named above, and its mod runtime refuses any other ROM.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("continuing anyway"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("mods: plan rejected"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("mods: unavailable"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "mods" / "preloaded" / "state.toml"));
}

TEST_F(ModsRun, WithTheToneIdentityTheToneRomPlaysAtItsPitch)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    ProcResult r = run(game, "lorom_apu_tone", {"ORVANE_RUN_FRAMES=120", "ORVANE_DSPOUT=" + (dir / "dsp.raw").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("mods:"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "mods" / "preloaded" / "state.toml")) << "the plan was committed";
    auto pcm = testutil::read_file(dir / "dsp.raw");
    ASSERT_GT(pcm.size(), 4u * 32040u);
    int peak = 0;
    double hz = hosttest::tone_hz(pcm, &peak);
    EXPECT_GT(peak, 1000) << "not silent";
    EXPECT_NEAR(hz, 1001.0, 6.0);
}

// A package for the tone cartridge with one feature on by default and one
// option, zipped by the zip tool and installed as the launcher would.
std::string install_tone_package(const fs::path &dir, const std::string &extra_line = "")
{
    std::string digest, error;
    EXPECT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_apu_tone"), digest, &error)) << error;
    fs::path src = dir / "pack";
    fs::create_directories(src / "data");
    testutil::write_text(src / "manifest.toml",
                         "format_version = 1\nid = \"tone.pack\"\nversion = \"1.2.0\"\nname = \"Tone pack\"\n"
                         "[[target]]\ngame_id = \"quorvex-usa\"\nrom_sha256 = \"" + digest + "\"\n"
                         "[[feature]]\nid = \"louder\"\nname = \"Louder\"\ndefault_enabled = true\n"
                         "[[feature]]\nid = \"quiet\"\nname = \"Quiet\"\n" + extra_line);
    testutil::write_text(src / "data" / "notes.txt", "la");
    auto zip = testutil::run_process({"zip", "-q", "-r", (dir / "tone.snesmod").string(), "."}, "", {}, src);
    EXPECT_EQ(zip.exit_code, 0) << zip.err;
    std::string id, version;
    EXPECT_TRUE(package_install_archive(dir / "mods" / "preloaded", dir / "tone.snesmod", id, version, &error, false))
        << error;
    return version;
}

TEST_F(ModsRun, AnInstalledPackageIsCommittedIntoTheStateFile)
{
    ASSERT_EQ(install_tone_package(dir.path()), "1.2.0");
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    config = (dir / "config.ini").string();
    ProcResult r = run(game, "lorom_apu_tone");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("mods:"), std::string::npos) << r.err;
    std::string state = testutil::read_text(dir / "mods" / "preloaded" / "state.toml");
    EXPECT_NE(state.find("[[package]]\nid = \"tone.pack\"\nversion = \"1.2.0\"\n"), std::string::npos) << state;
    EXPECT_NE(state.find("package_id = \"tone.pack\"\nid = \"louder\"\nenabled = true\n"), std::string::npos)
        << state;
    EXPECT_NE(state.find("package_id = \"tone.pack\"\nid = \"quiet\"\nenabled = false\n"), std::string::npos)
        << state;
    for (const fs::path &folder : {dir / "mods" / "preloaded", dir / "mods" / "preloaded" / "packages"})
        for (const auto &entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(".staging-", 0), 0u) << entry.path();
}

// The louder feature (on by default) needs an MSU-1 folder shared under a key.
const std::string kMsu1Resource = "[[resource]]\nfeature = \"louder\"\nid = \"pack\"\nlabel = \"MSU-1 pack\"\n"
                                  "format = \"folder\"\nidentity = \"snes.msu1.pack\"\nshared_key = \"msu1\"\n";

TEST_F(ModsRun, AnMsu1FolderChosenThroughTheTableReachesTheGame)
{
    testutil::ScopedEnv msu("ORVANE_MSU1", nullptr); // the table's commit below sets it in this process
    ASSERT_EQ(install_tone_package(dir.path(), kMsu1Resource), "1.2.0");
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    config = (dir / "config.ini").string();
    ProcResult r = run(game, "lorom_apu_tone");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("mods: plan rejected: Resolve the highlighted mod conflicts before Play.\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "mods" / "preloaded" / "state.toml"));

    // The launcher's mods page chooses the folder and commits.
    const fs::path music = dir / "music";
    fs::create_directories(music);
    std::string digest, error;
    ASSERT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_apu_tone"), digest, &error)) << error;
    const std::string folder = (dir / "mods" / "preloaded").string();
    ASSERT_EQ(snes_mod_runtime_initialize_c(folder.c_str(), "quorvex-usa", digest.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    const ModProviderTable *t = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->feature_resource_set_path(t->context, "tone.pack", "louder", "pack", music.c_str()), 1);
    EXPECT_EQ(t->commit(t->context, testutil::rom_path("lorom_apu_tone").c_str()), 1) << t->error(t->context);
    mods_test_reset();

    r = run(game, "lorom_apu_tone");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("mods:"), std::string::npos) << r.err;
    std::string state = testutil::read_text(dir / "mods" / "preloaded" / "state.toml");
    EXPECT_NE(state.find("[[shared_resource]]\nid = \"msu1\"\npath = \"" + music.string() + "\"\n"),
              std::string::npos)
        << state;
    EXPECT_NE(r.out.find("[MSU-1] enabled: base='" + music.string() + "'"), std::string::npos) << r.out;
}

// The in-game launcher, opened by its self-test at frame 20 over the tone
// cartridge, turns the Louder feature on (its MSU-1 folder was chosen
// before) and resumes: the game restarts from that moment with the feature
// applied. Window 1100x880: the Louder check box at 65,315, RESUME at
// 970,818.
TEST_F(ModsRun, AModsChangeInTheInGameLauncherRestartsTheGameWithIt)
{
    ASSERT_EQ(install_tone_package(dir.path(), kMsu1Resource), "1.2.0");
    const fs::path music = dir / "music";
    fs::create_directories(music);
    const fs::path state = dir / "mods" / "preloaded" / "state.toml";
    testutil::write_text(state, "format_version = 1\n\n[[shared_resource]]\nid = \"msu1\"\npath = \"" +
                                    music.string() + "\"\n\n[[feature]]\npackage_id = \"tone.pack\"\nid = "
                                    "\"louder\"\nenabled = false\n\n# end of mod state\n");
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    config = (dir / "config.ini").string();
    std::vector<std::string> env = hosttest::launcher_env(
        "size:1100x880;wait:3;view:mods;wait:3;click:65,315;wait:3;click:970,818;wait:3",
        {"ORVANE_RUN_FRAMES=60", "ORVANE_INGAME_LAUNCHER_SELFTEST=20", "ORVANE_INGAME_LAUNCHER_SELFTEST_RESTART=1"});
    ProcResult r = run(game, "lorom_apu_tone", env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("mods:"), std::string::npos) << r.err;
    // The state file changed, which the running game cannot take (the
    // self-test's own restart reason comes after it and is not named).
    EXPECT_NE(r.err.find("in-game launcher: the mods changed, which a running game cannot take; restarting from "
                         "this moment"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("settings applied"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in-game launcher: restarted"), std::string::npos) << r.err;
    const std::string resume = (fs::canonical(dir.path()) / "saves/resume.sav").string();
    EXPECT_NE(r.err.find("resume state " + resume + ": loaded"), std::string::npos) << r.err;
    // Only the restarted game has the feature's MSU-1 folder.
    const std::string msu1 = "[MSU-1] enabled: base='" + music.string() + "'";
    size_t first = r.out.find(msu1);
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(msu1, first + 1), std::string::npos) << r.out;
    std::string text = testutil::read_text(state);
    EXPECT_NE(text.find("package_id = \"tone.pack\"\nid = \"louder\"\nenabled = true\n"), std::string::npos) << text;
}

// The tone cartridge's game build installed in run_dir and run there for
// 30 frames without the launcher.
ProcResult run_tone_game(const testutil::TempDir &run_dir)
{
    fs::path game = hosttest::install_program(run_dir, "orvane_game_tone_identity");
    std::vector<std::string> argv = {game.string(), "--no-launcher", "--config", (run_dir / "config.ini").string(),
                                     testutil::rom_path("lorom_apu_tone").string()};
    return testutil::run_process(argv, "",
                                 {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=",
                                  "SNES_MULTITAP=", "ORVANE_RUNAHEAD=", "ORVANE_RUN_FRAMES=30", "ORVANE_REWIND=0",
                                  "ORVANE_MSU1="},
                                 run_dir.path());
}

// What a stop of the writer, or of the disk under it, can leave in the mods
// folder, settled by the game's start and its commit:
// - the last commit's publish failed after the old state file was gone: its
//   whole temporary file holds the choices (Louder off, Quiet on), which
//   the game takes and commits back into "state.toml";
// - the same file cut short just before Quiet's "enabled = true" line (a
//   crash while it was written) reads as a whole file of fewer choices but
//   ends without the writer's closing line: the game does not take it,
//   starts from the defaults (Louder on, Quiet off) and keeps it aside;
// - the publish failed beside an older "state.toml" (Louder on, Quiet off):
//   the newer whole temporary file is taken all the same;
// - the whole text with a [[package]] section after the closing line is not
//   what the writer leaves, and is not taken;
// - a "state.toml" itself cut short is read as far as it goes (Louder off,
//   Quiet without its line) and kept aside before the commit rewrites it.
TEST_F(ModsRun, WhatAStoppedWriteLeftOfTheStateFileIsSettledAtStart)
{
    const std::string whole = "format_version = 1\n\n[[package]]\nid = \"tone.pack\"\nversion = \"1.2.0\"\n"
                              "\n[[feature]]\npackage_id = \"tone.pack\"\nid = \"louder\"\nenabled = false\n"
                              "\n[[feature]]\npackage_id = \"tone.pack\"\nid = \"quiet\"\nenabled = true\n"
                              "\n# end of mod state\n";
    const std::string older = "format_version = 1\n\n[[package]]\nid = \"tone.pack\"\nversion = \"1.2.0\"\n"
                              "\n[[feature]]\npackage_id = \"tone.pack\"\nid = \"louder\"\nenabled = true\n"
                              "\n[[feature]]\npackage_id = \"tone.pack\"\nid = \"quiet\"\nenabled = false\n"
                              "\n# end of mod state\n";
    const std::string cut = whole.substr(0, whole.find("enabled = true\n"));
    const std::string after_end = whole + "\n[[package]]\nid = \"tone.pack\"\nversion = \"1.2.0\"\n";
    const std::string not_whole = "mods: state.toml.tmp is not a whole state file (cut short, or written by an older "
                                  "version without the closing line); the mod choices start afresh and the file is "
                                  "kept as state.toml.incomplete\n";
    const struct {
        const char *name;
        std::string tmp, state; // empty: no such file
        std::string line;
        const char *louder, *quiet;
        std::string kept; // what "state.toml.incomplete" holds afterwards; empty: no such file
    } cases[] = {
        {"whole", whole, "", "mods: state.toml was missing; the mod choices come from state.toml.tmp\n", "false",
         "true", ""},
        {"cut before enabled = true", cut, "", not_whole, "true", "false", cut},
        {"whole beside an older state.toml", whole, older,
         "mods: state.toml.tmp holds the last mod choices, which never took the place of state.toml; the mod "
         "choices come from state.toml.tmp\n",
         "false", "true", ""},
        {"a section after the closing line", after_end, "", not_whole, "true", "false", after_end},
        {"state.toml cut before enabled = true", "", cut,
         "mods: state.toml does not end with the closing line (cut short, edited by hand, or written by an older "
         "version); its mod choices are read as far as they go, and a copy is kept as state.toml.incomplete\n",
         "false", "false", cut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir run_dir;
        ASSERT_EQ(install_tone_package(run_dir.path()), "1.2.0");
        const fs::path mods = run_dir / "mods" / "preloaded";
        if (!c.state.empty()) {
            testutil::write_text(mods / "state.toml", c.state);
            fs::last_write_time(mods / "state.toml", fs::last_write_time(mods / "state.toml") - std::chrono::hours(1));
        }
        if (!c.tmp.empty())
            testutil::write_text(mods / "state.toml.tmp", c.tmp);
        ProcResult r = run_tone_game(run_dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        std::string state = testutil::read_text(mods / "state.toml");
        EXPECT_NE(state.find(std::string("package_id = \"tone.pack\"\nid = \"louder\"\nenabled = ") + c.louder + "\n"),
                  std::string::npos)
            << state;
        EXPECT_NE(state.find(std::string("package_id = \"tone.pack\"\nid = \"quiet\"\nenabled = ") + c.quiet + "\n"),
                  std::string::npos)
            << state;
        EXPECT_NE(state.find("\n# end of mod state\n"), std::string::npos) << state;
        EXPECT_FALSE(fs::exists(mods / "state.toml.tmp"));
        EXPECT_EQ(fs::exists(mods / "state.toml.incomplete"), !c.kept.empty());
        if (!c.kept.empty() && fs::exists(mods / "state.toml.incomplete")) {
            EXPECT_EQ(testutil::read_text(mods / "state.toml.incomplete"), c.kept);
        }
    }
}

// A whole state.toml.tmp and a whole, older state.toml of the same time
// (a coarse clock), the state file made read-only by the user and every
// name it could be kept aside under taken (state.toml.superseded, -2 to
// -1000): the temporary file's choices are read where it is, and both
// files stay as they are, as standard error says. Before, the temporary
// file was renamed over the locked state file all the same.
TEST_F(ModsRun, AStateFileThatCannotBeKeptAsideAtATimeTieIsNeverReplaced)
{
    const auto whole = [](const char *louder, const char *quiet) {
        return std::string("format_version = 1\n\n[[package]]\nid = \"tone.pack\"\nversion = \"1.2.0\"\n"
                           "\n[[feature]]\npackage_id = \"tone.pack\"\nid = \"louder\"\nenabled = ") +
               louder + "\n\n[[feature]]\npackage_id = \"tone.pack\"\nid = \"quiet\"\nenabled = " + quiet +
               "\n\n# end of mod state\n";
    };
    ASSERT_EQ(install_tone_package(dir.path()), "1.2.0");
    const fs::path mods = dir / "mods" / "preloaded";
    testutil::write_text(mods / "state.toml", whole("true", "false"));
    testutil::write_text(mods / "state.toml.tmp", whole("false", "true"));
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const char *name : {"state.toml", "state.toml.tmp"})
        ASSERT_EQ(utimensat(AT_FDCWD, (mods / name).c_str(), times, 0), 0) << name;
    fs::permissions(mods / "state.toml", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(mods / "state.toml.superseded");
    for (int n = 2; n <= 1000; n++)
        fs::create_directory(mods / ("state.toml.superseded-" + std::to_string(n)));

    ProcResult r = run(hosttest::install_program(dir, "orvane_game_tone_identity"), "lorom_apu_tone");
    EXPECT_NE(r.err.find("mods: state.toml.tmp and state.toml bear the same time; state.toml.tmp holds the last mod "
                         "choices (this program never writes state.toml after it), so the mod choices come from "
                         "state.toml.tmp, and state.toml could not be kept aside, so both files stay as they are\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(testutil::read_text(mods / "state.toml"), whole("true", "false"));
    EXPECT_EQ(testutil::read_text(mods / "state.toml.tmp"), whole("false", "true"));
}

// Links the user keeps in the mods folder, through the game's commit at
// start: a link (or a hard link) at "state.toml.tmp" to a file of the
// user's outside the mods folder is never written through, and is never
// what becomes "state.toml"; a "state.toml" kept elsewhere through a link
// (Louder off) stays a link, and the file it leads to gets the new text.
TEST_F(ModsRun, LinksInTheModsFolderAreKeptAndNeverWrittenThrough)
{
    enum class Kind { LinkAtTmp, HardLinkAtTmp, StateIsALink };
    const struct {
        const char *name;
        Kind kind;
    } cases[] = {
        {"link at state.toml.tmp", Kind::LinkAtTmp},
        {"hard link at state.toml.tmp", Kind::HardLinkAtTmp},
        {"state.toml is a link", Kind::StateIsALink},
    };
    const std::string mine = "my own notes, not mod state\n";
    const std::string kept = "format_version = 1\n\n[[feature]]\npackage_id = \"tone.pack\"\nid = \"louder\"\n"
                             "enabled = false\n\n# end of mod state\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir run_dir;
        ASSERT_EQ(install_tone_package(run_dir.path()), "1.2.0");
        const fs::path mods = run_dir / "mods" / "preloaded", home = run_dir / "home";
        fs::create_directories(home);
        const fs::path user = home / "user.txt", dotfile = home / "dots-state.toml";
        testutil::write_text(user, mine);
        switch (c.kind) {
        case Kind::LinkAtTmp: fs::create_symlink(user, mods / "state.toml.tmp"); break;
        case Kind::HardLinkAtTmp: fs::create_hard_link(user, mods / "state.toml.tmp"); break;
        case Kind::StateIsALink:
            testutil::write_text(dotfile, kept);
            fs::create_symlink(dotfile, mods / "state.toml");
            break;
        }
        ProcResult r = run_tone_game(run_dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(testutil::read_text(user), mine);
        EXPECT_EQ(fs::hard_link_count(user), 1u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(mods / "state.toml.tmp")));
        fs::path state = mods / "state.toml";
        if (c.kind == Kind::StateIsALink) {
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(state, ec), dotfile);
            EXPECT_FALSE(fs::exists(fs::symlink_status(dotfile.string() + ".tmp")));
            state = dotfile;
        } else {
            EXPECT_FALSE(fs::is_symlink(state));
            EXPECT_NE(r.err.find("mods: state.toml.tmp is not a file this program wrote"), std::string::npos) << r.err;
        }
        const std::string text = testutil::read_text(state);
        EXPECT_NE(text.find(std::string("package_id = \"tone.pack\"\nid = \"louder\"\nenabled = ") +
                            (c.kind == Kind::StateIsALink ? "false" : "true") + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("[[package]]\nid = \"tone.pack\"\nversion = \"1.2.0\"\n"), std::string::npos) << text;
    }
}

// The Mods page is open (the runtime read the mods folder when it started)
// when a link, or a hard link, to a file of the user's outside the mods
// folder appears at "state.toml.tmp"; the user turns Quiet on and commits
// through the provider: the user's file keeps every byte and never becomes
// "state.toml", which is a new file holding the choice.
TEST_F(ModsRun, ALinkAtTheTemporaryNameIsNeverWrittenThroughByTheModsPagesCommit)
{
    ASSERT_EQ(install_tone_package(dir.path()), "1.2.0");
    std::string digest, error;
    ASSERT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_apu_tone"), digest, &error)) << error;
    const fs::path mods = dir / "mods" / "preloaded", user = dir / "home" / "user.txt";
    const std::string mine = "my own notes, not mod state\n";
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        fs::remove_all(dir / "home");
        fs::create_directories(dir / "home");
        testutil::write_text(user, mine);
        ASSERT_EQ(snes_mod_runtime_initialize_c(mods.c_str(), "quorvex-usa", digest.c_str()), 1)
            << snes_mod_runtime_last_error_c();
        if (hard)
            fs::create_hard_link(user, mods / "state.toml.tmp");
        else
            fs::create_symlink(user, mods / "state.toml.tmp");
        const ModProviderTable *t = snes_mod_runtime_launcher_provider_c();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->feature_enable(t->context, "tone.pack", "quiet", 1), 1) << t->error(t->context);
        EXPECT_EQ(t->commit(t->context, testutil::rom_path("lorom_apu_tone").c_str()), 1) << t->error(t->context);
        mods_test_reset();
        EXPECT_EQ(testutil::read_text(user), mine);
        EXPECT_EQ(fs::hard_link_count(user), 1u);
        EXPECT_FALSE(fs::is_symlink(mods / "state.toml"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(mods / "state.toml.tmp")));
        const std::string text = testutil::read_text(mods / "state.toml");
        EXPECT_NE(text.find("package_id = \"tone.pack\"\nid = \"quiet\"\nenabled = true\n"), std::string::npos)
            << text;
    }
}

// Installs killed while they unpacked left their staging folders (an hour
// ago), in the mods folder and in its packages folder; the game's start
// sweeps them and keeps a folder of another name, and one whose own time is
// an hour old but that holds a file written a moment ago (an install still
// unpacking into it).
TEST_F(ModsRun, TheStagingFolderOfAKilledInstallIsSweptAtStart)
{
    ASSERT_EQ(install_tone_package(dir.path()), "1.2.0");
    const fs::path mods = dir / "mods" / "preloaded";
    const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const fs::path swept[] = {mods / ".staging-123456789", mods / "packages" / ".staging-987654321"};
    const fs::path kept[] = {mods / ".staging-mine", mods / ".staging-555"};
    for (const fs::path &folder : {swept[0], swept[1], kept[0], kept[1]}) {
        fs::create_directories(folder / "data");
        testutil::write_text(folder / "data" / "notes.txt", "la");
        testutil::set_tree_time(folder, hour_ago);
    }
    testutil::write_text(kept[1] / "data" / "fresh.bin", "unpacked just now");
    fs::last_write_time(kept[1], hour_ago);
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    config = (dir / "config.ini").string();
    ProcResult r = run(game, "lorom_apu_tone");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const fs::path &folder : swept) {
        EXPECT_NE(r.err.find("mods: removed the unfinished install " +
                             folder.lexically_relative(dir.path()).string() + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(folder));
    }
    for (const fs::path &folder : kept)
        EXPECT_EQ(testutil::read_text(folder / "data" / "notes.txt"), "la");
    EXPECT_EQ(testutil::read_text(kept[1] / "data" / "fresh.bin"), "unpacked just now");
    EXPECT_TRUE(fs::exists(mods / "packages" / "tone.pack" / "1.2.0" / "manifest.toml"));
}

TEST_F(ModsRun, ABrokenManifestIsLeftOutAndTheModsStayAvailable)
{
    ASSERT_EQ(install_tone_package(dir.path()), "1.2.0");
    fs::path manifest = dir / "mods" / "preloaded" / "packages" / "tone.pack" / "1.2.0" / "manifest.toml";
    testutil::write_text(manifest, testutil::read_text(manifest) + "\nnot a key value line\n");
    fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
    config = (dir / "config.ini").string();
    ProcResult r = run(game, "lorom_apu_tone");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string line = "mods: skipped package " +
                       fs::path("mods/preloaded/packages/tone.pack/1.2.0/manifest.toml").string() +
                       ": invalid manifest line 16\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("mods: unavailable"), std::string::npos) << r.err;
    // The runtime stayed available: the plan was committed without the package.
    std::string state = testutil::read_text(dir / "mods" / "preloaded" / "state.toml");
    EXPECT_EQ(state.find("tone.pack"), std::string::npos) << state;
}

} // namespace
