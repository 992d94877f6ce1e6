// The player's files through the real game build, run as a user file modes
// apply to. Saves the player locked (a battery save, an autosave, numbered
// and quick slots, the in-game launcher's restart state made read-only) are
// left as they are, byte for byte, with their previous copies, owner notes
// and pictures; the new data goes beside them under a name no earlier file
// holds, standard error names both, and the next start still reads the
// locked file. A keybinds.ini the game cannot read is left as it is while
// the game runs on the default keys. A locked save an earlier run saved
// beside is named with its newest such file at the next start (standard
// error, the screen, the run report). Also the mode a replaced save keeps
// whatever the umask, and a hard link at a picture or at
// audio_interpolation.txt that loses only its name.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

int count_of(const std::string &s, const std::string &part)
{
    int n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        n++;
    return n;
}

// The NMI counter the battery fixture keeps in battery RAM; it grows by
// $0101 per NMI.
int counter(const fs::path &file)
{
    std::vector<uint8_t> b = testutil::read_file(file);
    return b.size() >= 2 ? b[0] | b[1] << 8 : -1;
}

int nmis(int count) { return (count * 0x0101) & 0xFFFF; }

// A file's permission bits as "0644" ("none" when it is not there).
std::string mode_of(const fs::path &p)
{
    struct stat st;
    char text[16];
    if (stat(p.c_str(), &st) != 0)
        return "none";
    std::snprintf(text, sizeof text, "0%03o", unsigned(st.st_mode & 07777));
    return text;
}

const std::string kStateLine = "is read-only: it is left as it is, and this save went to ";

// The player's user: nobody (uid 65534) when the tests run as root, who
// ignores file modes; else the tests' own user.
class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() == 0) {
            if (access("/usr/bin/setpriv", X_OK) != 0)
                GTEST_SKIP() << "running as root without /usr/bin/setpriv: the game cannot be run as a user file "
                                "modes apply to";
            as_player_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        fs::permissions(dir.path(), fs::perms::all);
    }

    // A run of the game build as the player, in the test's folder, with the
    // scripted keys of feed.
    ProcResult run(const fs::path &game, const std::string &rom, const std::string &feed,
                   std::vector<std::string> env)
    {
        testutil::write_text(dir / "feed.txt", feed);
        std::vector<std::string> argv = as_player_;
        argv.insert(argv.end(), {game.string(), "--no-launcher", "--config", (dir / "config.ini").string(),
                                 testutil::rom_path(rom).string()});
        std::vector<std::string> base = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                         "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                         "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_FILE_STEP_KILL=",
                                         "ORVANE_TEST_MAX_PLAYERS=", "ORVANE_MSU1=",
                                         "ORVANE_TEST_INPUT_FEED=" + (dir / "feed.txt").string()};
        base.insert(base.end(), env.begin(), env.end());
        return testutil::run_process(argv, "", base, dir.path());
    }
    ProcResult play(const std::string &rom, const std::string &feed, int frames)
    {
        return run(game, rom, feed, {"ORVANE_RUN_FRAMES=" + std::to_string(frames)});
    }

    // Read-only for everyone, as a player protects a finished game.
    static void lock(const fs::path &p)
    {
        fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }

    fs::path saves() const { return dir / "saves"; }

    // Every file of the saves folder the player had before a run is where
    // it was, byte for byte, and the only new ones are those named.
    void expect_kept_and_only_new(const std::map<std::string, std::string> &before,
                                  const std::set<std::string> &named_new)
    {
        const std::map<std::string, std::string> after = testutil::tree_snapshot(saves());
        for (const auto &[name, what] : before) {
            auto it = after.find(name);
            ASSERT_NE(it, after.end()) << name << " is gone";
            EXPECT_TRUE(it->second == what) << name << " changed";
        }
        std::set<std::string> added;
        for (const auto &[name, what] : after)
            if (!before.count(name))
                added.insert(name);
        EXPECT_EQ(added, named_new);
    }

    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_input_feed");
    std::vector<std::string> as_player_;
};

// The battery save and the autosave at exit, both locked: each stays as it
// is with its previous copy and owner note, the run's progress goes to
// "<file>.new-1", and standard error names both files. The next run still
// starts from the locked files and writes "<file>.new-2", never the first
// run's.
TEST_F(PlayerRun, LockedBatterySaveAndAutosaveAreLeftAndTheRunGoesBeside)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n");
    ASSERT_EQ(play("lorom_nmisram", "", 30).exit_code, 0);
    ProcResult r = play("lorom_nmisram", "", 30);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string autosave = "autosave-" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram")) + ".sav";
    for (const std::string &name : std::vector<std::string>{"save.srm", "save.srm.bak", "save.srm.rom", autosave,
                                                           autosave + ".rom"})
        ASSERT_TRUE(fs::exists(saves() / name)) << name;
    ASSERT_EQ(counter(saves() / "save.srm"), nmis(29 + 30));
    lock(saves() / "save.srm");
    lock(saves() / autosave);
    const std::map<std::string, std::string> locked = testutil::tree_snapshot(saves());

    for (int n = 1; n <= 2; n++) {
        SCOPED_TRACE("run " + std::to_string(n) + " with the files locked");
        const std::map<std::string, std::string> before = testutil::tree_snapshot(saves());
        r = play("lorom_nmisram", "", 30);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string suffix = ".new-" + std::to_string(n);
        for (const std::string &name : {std::string("save.srm"), autosave})
            EXPECT_EQ(count_of(r.err, "[saves] saves/" + name + " " + kStateLine + "saves/" + name + suffix + "\n"),
                      1)
                << r.err;
        expect_kept_and_only_new(before, {"save.srm" + suffix, autosave + suffix});
        EXPECT_EQ(mode_of(saves() / "save.srm"), "0444");
        EXPECT_EQ(mode_of(saves() / autosave), "0444");
        // Each run went on from the locked autosave (59 NMIs), not from the
        // run before it.
        EXPECT_EQ(counter(saves() / ("save.srm" + suffix)), nmis(29 + 30 + 30));
    }
    for (const auto &[name, what] : locked)
        EXPECT_TRUE(testutil::tree_snapshot(saves())[name] == what) << name << " changed";
}

// The width of the toast box at the top left of a screenshot (its grey
// 0x202020 background on the row below its top edge), and the picture's
// width; 0 for no box.
std::pair<int, int> toast_box(const fs::path &shot)
{
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    if (!px)
        return {-1, 0};
    int right = 0;
    for (int x = 0; x < w; x++) {
        const unsigned char *p = px + (size_t(3) * w + x) * 3;
        if (p[0] == 0x20 && p[1] == 0x20 && p[2] == 0x20)
            right = x + 1;
    }
    stbi_image_free(px);
    return {right, w};
}

// Saves the player locked (the battery save, the autosave, slot 1) after a
// run saved each beside them: the next start still loads the locked files,
// and names the newest "<file>.new-<n>" of each on standard error, in the
// run report's "saves" list and on screen. The report also names where
// the battery save and the autosave at exit went. Each on-screen message
// ends inside the picture (the box around it with it), which shows about
// 31 characters: the whole file name did not fit.
TEST_F(PlayerRun, LockedSavesWithNewerDataBesideAreNamedAtTheNextStart)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n[KeyMap]\nSave = k\n");
    const std::string save_slot_1 = "10 key k down\n11 key k up\n";
    ASSERT_EQ(play("lorom_nmisram", save_slot_1, 30).exit_code, 0);
    const std::string autosave = "saves/autosave-" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram")) + ".sav";
    const std::vector<std::string> locked_files = {"saves/save.srm", autosave, "saves/save0.sav"};
    for (const std::string &f : locked_files)
        lock(dir / f);
    const int locked_counter = counter(saves() / "save.srm");

    const fs::path saved_shot = dir / "saved.ppm", start_shot = dir / "start.ppm";
    ProcResult r = run(game, "lorom_nmisram", save_slot_1,
                       {"ORVANE_RUN_FRAMES=30", "ORVANE_SCREENSHOT=" + saved_shot.string(), "ORVANE_SCREENSHOT_FRAME=20"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const std::string &f : locked_files)
        ASSERT_TRUE(fs::exists(dir / (f + ".new-1"))) << f << "\n" << r.err;
    const auto [saved_right, saved_width] = toast_box(saved_shot);
    EXPECT_GT(saved_right, 0) << "no message on screen";
    EXPECT_LT(saved_right, saved_width) << "the message runs off the picture";

    for (int run_number = 2; run_number <= 3; run_number++) {
        SCOPED_TRACE("start " + std::to_string(run_number));
        // The battery save and the autosave at exit went beside the locked
        // ones at every run: the newest is the last run's.
        const std::string newest = ".new-" + std::to_string(run_number - 1), next = ".new-" + std::to_string(run_number);
        r = run(game, "lorom_nmisram", "",
                {"ORVANE_RUN_FRAMES=30", "ORVANE_SCREENSHOT=" + start_shot.string(), "ORVANE_SCREENSHOT_FRAME=5"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string report = testutil::read_text(dir / "last_run_report.json");
        for (const std::string &f : locked_files) {
            const std::string newer = f + (f == "saves/save0.sav" ? ".new-1" : newest);
            EXPECT_EQ(count_of(r.err, "[saves] " + f + " is read-only: this run loads it as it is; newer data from an "
                                      "earlier run is in " + newer + "\n"),
                      1)
                << r.err;
            EXPECT_TRUE(has(report, "{\"event\": \"newer beside locked\", \"file\": \"" + f + "\", \"newer\": \"" +
                                        newer + "\"}"))
                << report;
        }
        EXPECT_TRUE(has(report, "{\"event\": \"battery save\", \"file\": \"saves/save.srm" + next + "\"}")) << report;
        EXPECT_TRUE(has(report, "{\"event\": \"autosave\", \"file\": \"" + autosave + next + "\"}")) << report;
        // Loaded from the locked battery save, not from the newer one.
        EXPECT_EQ(counter(saves() / ("save.srm" + next)), (locked_counter + nmis(30)) & 0xFFFF);
        const auto [right, width] = toast_box(start_shot);
        EXPECT_GT(right, 0) << "no message on screen";
        EXPECT_LT(right, width) << "the message runs off the picture";
    }
}

// Numbered and quick slots the player locked, saved while the game runs: a
// hotkey save of slot 1 and the browser's saves of slot 2 and the quick
// slot each leave the locked state and its picture as they are and write
// "<slot file>.new-<n>" (the browser's with its own picture beside it),
// named on standard error; a second run writes ".new-2".
TEST_F(PlayerRun, LockedSlotsSavedWhileTheGameRunsAreLeftAndTheStateGoesBeside)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n[KeyMap]\nSave = k\n");
    const std::string feed = "10 key k down\n11 key k up\n"
                             "30 key F11 down\n30 key F11 up\n"
                             "browser:5 key 2 down\nbrowser:5 key 2 up\n"
                             "browser:10 key S down\nbrowser:16 key S up\n"
                             "browser:22 key q down\nbrowser:22 key q up\n"
                             "browser:28 key S down\nbrowser:34 key S up\n"
                             "browser:40 key Escape down\nbrowser:40 key Escape up\n";
    ProcResult r = play("lorom_nmicount", feed, 60);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char *name : {"save0.sav", "save1.sav", "save1.sav.thumb", "savequick.sav", "savequick.sav.thumb"})
        ASSERT_TRUE(fs::exists(saves() / name)) << name << "\n" << r.err;
    for (const char *name : {"save0.sav", "save1.sav", "savequick.sav"})
        lock(saves() / name);

    for (int n = 1; n <= 2; n++) {
        SCOPED_TRACE("run " + std::to_string(n) + " with the slots locked");
        const std::map<std::string, std::string> before = testutil::tree_snapshot(saves());
        r = play("lorom_nmicount", feed, 60);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string suffix = ".new-" + std::to_string(n);
        for (const std::string name : {"save0.sav", "save1.sav", "savequick.sav"}) {
            EXPECT_EQ(count_of(r.err, "[saves] saves/" + name + " " + kStateLine + "saves/" + name + suffix + "\n"),
                      1)
                << r.err;
            EXPECT_EQ(mode_of(saves() / name), "0444") << name;
        }
        expect_kept_and_only_new(before, {"save0.sav" + suffix, "save1.sav" + suffix, "save1.sav" + suffix + ".thumb",
                                          "savequick.sav" + suffix, "savequick.sav" + suffix + ".thumb"});
        EXPECT_EQ(fs::file_size(saves() / ("save1.sav" + suffix + ".thumb")), 12u + 128 * 112 * 4);
    }
}

// The in-game launcher's restart state, "saves/resume.sav", locked by the
// player: the restart leaves it as it is, writes the state beside it, and
// the restarted game goes on from that one (which it consumes, as it does
// resume.sav).
TEST_F(PlayerRun, ALockedRestartStateIsLeftAndTheRestartGoesOnFromTheOneBeside)
{
    fs::path ingame = hosttest::install_program(dir, "orvane_game_fake_ingame");
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n");
    fs::create_directories(saves());
    fs::permissions(saves(), fs::perms::all);
    const std::string kept = "the player's own moment\n";
    testutil::write_text(saves() / "resume.sav", kept);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((saves() / "resume.sav").c_str(), 65534, 65534), 0);
    }
    lock(saves() / "resume.sav");
    const std::map<std::string, std::string> before = testutil::tree_snapshot(saves());

    ProcResult r = run(ingame, "lorom_basic", "",
                       {"ORVANE_RUN_FRAMES=60", "ORVANE_INGAME_LAUNCHER_SELFTEST=20",
                        "ORVANE_TEST_INGAME_MARK=" + (dir / "mark").string(), "ORVANE_TEST_INGAME_AUDIO_FREQ=11025"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string folder = (fs::canonical(dir.path()) / "saves").string();
    EXPECT_TRUE(has(r.err, "[saves] " + folder + "/resume.sav " + kStateLine + folder + "/resume.sav.new-1\n"))
        << r.err;
    EXPECT_TRUE(has(r.err, "resume state " + folder + "/resume.sav.new-1: loaded")) << r.err;
    EXPECT_EQ(testutil::read_text(saves() / "resume.sav"), kept);
    EXPECT_EQ(mode_of(saves() / "resume.sav"), "0444");
    expect_kept_and_only_new(before, {});
}

// A hard link at the name of a file the game replaces, to a file of the
// user's elsewhere: a slot's picture saved in the browser, and
// audio_interpolation.txt written by the "i" key. Only the name goes; the
// user's file keeps its bytes and its one name, and the game's file is new.
TEST_F(PlayerRun, AHardLinkAtAFileTheGameWritesLosesOnlyTheName)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n");
    const struct {
        const char *what;
        const char *name;  // in the test's folder
        const char *feed;
        std::string expect; // the game's new file
    } cases[] = {
        {"picture of slot 2", "saves/save1.sav.thumb",
         "30 key F11 down\n30 key F11 up\nbrowser:5 key 2 down\nbrowser:5 key 2 up\n"
         "browser:10 key S down\nbrowser:16 key S up\nbrowser:22 key Escape down\nbrowser:22 key Escape up\n",
         ""},
        {"audio interpolation mode", "audio_interpolation.txt", "10 key i down\n11 key i up\n", "1\n"},
    };
    fs::create_directories(dir / "home");
    fs::create_directories(saves());
    fs::permissions(dir / "home", fs::perms::all);
    fs::permissions(saves(), fs::perms::all);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path user = dir / "home" / "user.txt", at = dir / c.name;
        const std::string mine = "the user's own text\n";
        fs::remove(at);
        fs::remove(user);
        testutil::write_text(user, mine);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(user.c_str(), 65534, 65534), 0);
        }
        fs::create_hard_link(user, at);
        ProcResult r = play("lorom_nmicount", c.feed, 40);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(testutil::read_text(user) == mine) << "the user's file was written through";
        EXPECT_EQ(fs::hard_link_count(user), 1u);
        ASSERT_TRUE(fs::exists(at));
        if (c.expect.empty())
            EXPECT_EQ(fs::file_size(at), 12u + 128 * 112 * 4);
        else
            EXPECT_EQ(testutil::read_text(at), c.expect);
        EXPECT_FALSE(fs::exists(fs::symlink_status(at.string() + ".tmp")));
    }
}

// A save that replaces a 0664 file keeps 0664 under umask 022 (and 077):
// the mode of the file it replaces, not one the umask cut down.
TEST_F(PlayerRun, AReplacedSaveKeepsItsModeWhateverTheUmask)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n");
    ASSERT_EQ(play("lorom_nmisram", "", 10).exit_code, 0);
    const std::string autosave = "autosave-" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram")) + ".sav";
    for (mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask == 022 ? "umask 022" : "umask 077");
        for (const std::string &name : {std::string("save.srm"), autosave})
            fs::permissions(saves() / name, fs::perms(0664));
        const int before = counter(saves() / "save.srm");
        const mode_t was = umask(mask);
        ProcResult r = play("lorom_nmisram", "", 10);
        umask(was);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(counter(saves() / "save.srm"), before) << "replaced";
        for (const std::string &name : {std::string("save.srm"), autosave})
            EXPECT_EQ(mode_of(saves() / name), "0664") << name;
    }
}

// The word the multitap fixture read from port 1 at a frame, by
// "[feed] frame <f> $0020 = <word>" (controller-word bits: A is bit 8).
int port1_word(const std::string &err, int frame)
{
    const std::string mark = "[feed] frame " + std::to_string(frame) + " $0020 = ";
    size_t at = err.find(mark);
    return at == std::string::npos ? -1 : int(std::stoul(err.substr(at + mark.size(), 4), nullptr, 16));
}

// A keybinds.ini beside the game that is there but cannot be read (made
// once under sudo with mode 600, or a folder): it is left as it is, the
// game runs on the default keys (X is player 1's A button) and standard
// error says so in one line naming the file and the reason. No default
// file is written over it.
TEST_F(PlayerRun, AKeybindsFileThatCannotBeReadIsLeftAndTheDefaultKeysAreUsed)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n[Controller]\nSourceP1 = 1\n");
    const fs::path file = dir / "keybinds.ini";
    const std::string theirs = "[player1]\na = K\n";
    const struct {
        const char *what;
        bool folder;
        std::string reason;
    } cases[] = {
        {"made under sudo, mode 600", false, "Permission denied"},
        {"a folder", true, "it is a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(file);
        if (c.folder) {
            fs::create_directory(file);
            testutil::write_text(file / "inside.txt", theirs);
        } else {
            testutil::write_text(file, theirs);
            if (geteuid() == 0)
                fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); // root's own
            else
                fs::permissions(file, fs::perms::none);
        }
        struct stat was;
        ASSERT_EQ(lstat(file.c_str(), &was), 0);
        const std::map<std::string, std::string> inside =
            c.folder ? testutil::tree_snapshot(file) : std::map<std::string, std::string>{};
        ProcResult r = play("lorom_multitap", "20 key X down\n30 peek 0x20\n", 40);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(count_of(r.err, "Warning: Unable to read keybinds file " + file.string() + " (" + c.reason +
                                      "); the default keys are used and the file is left as it is\n"),
                  1)
            << r.err;
        EXPECT_FALSE(has(r.out, "[Keybinds] Wrote")) << r.out;
        EXPECT_EQ(port1_word(r.err, 30), 1 << 8) << "the default keys: X is the A button\n" << r.err;
        struct stat now;
        ASSERT_EQ(lstat(file.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(now.st_uid, was.st_uid);
        if (c.folder) {
            EXPECT_EQ(testutil::tree_snapshot(file), inside);
        } else {
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(testutil::read_text(file), theirs);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(file.string() + ".tmp")));
    }
}

} // namespace
