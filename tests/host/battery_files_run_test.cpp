// The battery save's files when they cannot be trusted, through the real
// game build (headless), run as a user file modes apply to (nobody when the
// tests run as root):
// - an owner note that is there but cannot be read (no permission, a FIFO,
//   a folder, a loop of links) or does not say which ROM: the save may be
//   another ROM's, so it is neither loaded nor taken, the cause is said with
//   the way out, and this ROM keeps its own file;
// - a save.srm that cannot be read: said with its cause, battery RAM starts
//   blank, and the battery save at exit goes beside it, never over it;
// - the newest save beside a locked save.srm is the one written last, not
//   the one of the greatest number, and never an empty one;
// - the temporary file of a replace never outlives it: one with other
//   names at the temporary name loses only the name, and a full disk
//   leaves every file as it was and no temporary behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace battery_files_run {

namespace fs = std::filesystem;
using testutil::ProcResult;

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

// The NMI counter the battery fixture keeps in battery RAM; it grows by
// $0101 per NMI, from 0 in blank battery RAM.
int counter(const fs::path &file)
{
    std::vector<uint8_t> b = testutil::read_file(file);
    return b.size() >= 2 ? b[0] | b[1] << 8 : -1;
}

int nmis(int count) { return (count * 0x0101) & 0xFFFF; }

// Every entry under a folder with what it is, links and FIFOs not
// followed or opened: a file's mode and bytes (its size when the tests
// may not read it), a link's target, "folder" or "FIFO".
std::map<std::string, std::string> entries(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(folder).generic_string();
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0)
            out[rel] = "gone";
        else if (S_ISLNK(st.st_mode))
            out[rel] = "link -> " + fs::read_symlink(it->path()).string();
        else if (S_ISDIR(st.st_mode))
            out[rel] = "folder";
        else if (S_ISFIFO(st.st_mode))
            out[rel] = "FIFO";
        else if (access(it->path().c_str(), R_OK) != 0)
            out[rel] = "file, mode " + std::to_string(st.st_mode & 0777) + ", " + std::to_string(st.st_size) + " bytes";
        else
            out[rel] = "file, mode " + std::to_string(st.st_mode & 0777) + ": " + testutil::read_text(it->path());
    }
    return out;
}

// What a run added to a folder, and whether every entry it had is as it
// was.
std::string changes(const std::map<std::string, std::string> &before, const std::map<std::string, std::string> &after,
                    std::vector<std::string> *added)
{
    std::string changed;
    for (const auto &[name, what] : before) {
        auto it = after.find(name);
        if (it == after.end())
            changed += name + " is gone\n";
        else if (it->second != what)
            changed += name + " changed\n";
    }
    for (const auto &[name, what] : after)
        if (!before.count(name))
            added->push_back(name);
    return changed;
}

class BatteryFiles : public ::testing::Test {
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
        testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n");
        fs::create_directories(saves());
        fs::permissions(saves(), fs::perms::all);
    }

    // A run of the game build as the player, in the test's folder.
    ProcResult play(const std::string &rom, int frames)
    {
        std::vector<std::string> argv = as_player_;
        argv.insert(argv.end(), {game.string(), "--no-launcher", "--config", (dir / "config.ini").string(),
                                 testutil::rom_path(rom).string()});
        return bounded(argv, headless({"ORVANE_RUN_FRAMES=" + std::to_string(frames)}));
    }
    // Runs argv in the test's folder; one that has not ended after a
    // program's hang bound (waiting on a FIFO, say) is killed by its id and
    // reported with exit code -1. Standard output and error come together
    // in err.
    ProcResult bounded(const std::vector<std::string> &argv, const std::vector<std::string> &env)
    {
        const fs::path output = dir / "run-output.txt";
        const long pid = testutil::start_process(argv, env, dir.path(), output);
        ProcResult r;
        r.exit_code = testutil::end_of_process(pid, testutil::kProgramHangSeconds);
        if (r.exit_code == -1) {
            kill(pid_t(pid), SIGKILL);
            testutil::end_of_process(pid);
            r.exit_code = -1;
        }
        r.err = testutil::read_text(output);
        fs::remove(output);
        return r;
    }
    static std::vector<std::string> headless(std::vector<std::string> env)
    {
        std::vector<std::string> all = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                        "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_FILE_STEP_KILL=",
                                        "ORVANE_MSU1=", "ORVANE_DSP_SHADOW="};
        all.insert(all.end(), env.begin(), env.end());
        return all;
    }

    fs::path saves() const { return dir / "saves"; }
    // The owner text the game writes for a ROM file (no copier header):
    // its CRC-32 and size, from a reference apart from the program.
    static std::string owner_of(const std::string &rom)
    {
        return "crc32=" + hosttest::zlib_crc(testutil::rom_path(rom)) +
               " size=" + std::to_string(fs::file_size(testutil::rom_path(rom)));
    }
    static std::string own_file(const std::string &rom)
    {
        return "saves/save-" + hosttest::zlib_crc(testutil::rom_path(rom)) + ".srm";
    }
    // A file anyone may read and write (the player may replace it).
    static void writable(const fs::path &p)
    {
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    }
    // A file the player may not read: root's with mode 0600 when the tests
    // run as root (the player is nobody), else mode 0.
    static void forbid(const fs::path &p)
    {
        fs::permissions(p, geteuid() == 0 ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
    }

    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    std::vector<std::string> as_player_;
};

// A save.srm of 8 KiB of another ROM whose owner note is there but cannot
// be read, or holds more than the note's form: the run says which note,
// why, that the save is neither loaded nor taken, and how to take it if it
// is this ROM's (remove the note). The save, its note and everything else
// beside them stay as they were, byte for byte and kind for kind; this
// ROM's battery save is its own file, from blank battery RAM.
TEST_F(BatteryFiles, ANoteThatCannotBeReadKeepsTheSaveUnloadedAndUntaken)
{
    const fs::path note = saves() / "save.srm.rom";
    const std::string mine = owner_of("lorom_nmisram");
    struct Case {
        const char *name;
        std::function<void()> make;
        std::string cause;
    } cases[] = {
        {"no permission",
         [&] {
             testutil::write_text(note, "crc32=DEADBEEF size=8192");
             forbid(note);
         },
         "Permission denied"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(note.c_str(), 0666), 0); }, "it is a FIFO"},
        {"a folder", [&] { fs::create_directory(note); }, "it is a folder"},
        {"a loop of links",
         [&] {
             fs::create_symlink("save.srm.rom.loop", note);
             fs::create_symlink("save.srm.rom", saves() / "save.srm.rom.loop");
         },
         "Too many levels of symbolic links"},
        {"this ROM's text with more after the size", [&] { testutil::write_text(note, mine + "x"); },
         "it holds \"" + mine + "x\""},
    };
    const std::vector<uint8_t> others(8192, 0xA5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves());
        fs::create_directories(saves());
        fs::permissions(saves(), fs::perms::all);
        testutil::write_file(saves() / "save.srm", others.data(), others.size());
        writable(saves() / "save.srm");
        c.make();
        const auto before = entries(saves());
        ProcResult r = play("lorom_nmisram", 5);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string own = own_file("lorom_nmisram");
        EXPECT_EQ(testutil::count_of(r.err, "[saves] saves/save.srm.rom, the note naming the ROM saves/save.srm belongs "
                                            "to, cannot be read (" +
                                                c.cause +
                                                "); the save may be another ROM's, so it is not loaded and is kept as "
                                                "it is, and this ROM's battery save is " +
                                                own +
                                                ". If saves/save.srm is this ROM's, remove saves/save.srm.rom and "
                                                "start the game again to take it\n"),
                  1u)
            << r.err;
        EXPECT_FALSE(has(r.err, "owner note")) << r.err;
        std::vector<std::string> added;
        EXPECT_EQ(changes(before, entries(saves()), &added), "") << r.err;
        const std::string own_name = fs::path(own).filename().string();
        EXPECT_EQ(added, (std::vector<std::string>{own_name, own_name + ".rom"})) << r.err;
        EXPECT_EQ(counter(dir / own), nmis(4)) << "this ROM's own battery save, from blank battery RAM";
        EXPECT_EQ(testutil::read_text(dir / (own + ".rom")), mine);
    }
}

// A save.srm of this ROM's (its note says so) that cannot be read, without
// permission or as a FIFO: the start says so with its cause and that
// battery RAM starts blank (naming an earlier run's save beside it), the
// file is left as it is (kind, bytes, note, no .bak), and the battery save
// at exit goes to the first free "save.srm.new-<n>", said with the cause.
TEST_F(BatteryFiles, ASaveSrmThatCannotBeReadIsNeitherLoadedNorReplaced)
{
    const fs::path save = saves() / "save.srm";
    struct Case {
        const char *name;
        std::function<void()> make;
        std::string cause;
        bool earlier; // an earlier run's save.srm.new-1 beside it
    } cases[] = {
        {"no permission",
         [&] {
             const std::vector<uint8_t> bytes(8192, 0x5A);
             testutil::write_file(save, bytes.data(), bytes.size());
             forbid(save);
         },
         "Permission denied", false},
        {"a FIFO",
         [&] {
             ASSERT_EQ(mkfifo(save.c_str(), 0666), 0);
             writable(save);
         },
         "it is a FIFO", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves());
        fs::create_directories(saves());
        fs::permissions(saves(), fs::perms::all);
        c.make();
        testutil::write_text(saves() / "save.srm.rom", owner_of("lorom_nmisram"));
        std::string loaded = "[saves] saves/save.srm cannot be read (" + c.cause +
                             "): battery RAM starts blank, and the file is left as it is; this run's battery save "
                             "goes beside it at exit";
        if (c.earlier) {
            const std::vector<uint8_t> bytes(8192, 0x33);
            testutil::write_file(saves() / "save.srm.new-1", bytes.data(), bytes.size());
            loaded += ", and an earlier run's is in saves/save.srm.new-1";
        }
        const std::string went = std::string("saves/save.srm.new-") + (c.earlier ? "2" : "1");
        const auto before = entries(saves());
        ProcResult r = play("lorom_nmisram", 5);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(testutil::count_of(r.err, loaded + "\n"), 1u) << r.err;
        EXPECT_EQ(testutil::count_of(r.err, "[saves] saves/save.srm could not be read at start (" + c.cause +
                                                "): it is left as it is, and this save went to " + went + "\n"),
                  1u)
            << r.err;
        EXPECT_FALSE(has(r.err, "read-only")) << r.err;
        std::vector<std::string> added;
        EXPECT_EQ(changes(before, entries(saves()), &added), "") << r.err;
        EXPECT_EQ(added, std::vector<std::string>{fs::path(went).filename().string()}) << r.err;
        EXPECT_EQ(counter(dir / went), nmis(4)) << "from blank battery RAM";
    }
}

// A locked save.srm with three saves beside it from earlier runs: .new-1
// written last (the user removed an older .new-1 and the next run took the
// first free number again), .new-2 before it, and an empty .new-3 a run
// reserved and never wrote. The start names .new-1.
TEST_F(BatteryFiles, TheNewestSaveBesideALockedOneIsTheOneWrittenLast)
{
    const std::vector<uint8_t> locked(8192, 0x11), second(8192, 0x22), first(8192, 0x33);
    testutil::write_file(saves() / "save.srm", locked.data(), locked.size());
    testutil::write_text(saves() / "save.srm.rom", owner_of("lorom_nmisram"));
    testutil::write_file(saves() / "save.srm.new-2", second.data(), second.size());
    testutil::write_file(saves() / "save.srm.new-1", first.data(), first.size());
    testutil::write_text(saves() / "save.srm.new-3", "");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(saves() / "save.srm.new-2", now - std::chrono::hours(2));
    fs::last_write_time(saves() / "save.srm.new-1", now - std::chrono::hours(1));
    fs::last_write_time(saves() / "save.srm.new-3", now - std::chrono::minutes(1));
    fs::permissions(saves() / "save.srm", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ProcResult r = play("lorom_nmisram", 5);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testutil::count_of(r.err, "[saves] saves/save.srm is read-only: this run loads it as it is; newer data "
                                        "from an earlier run is in saves/save.srm.new-1\n"),
              1u)
        << r.err;
    EXPECT_EQ(testutil::count_of(r.err, "newer data from an earlier run"), 1u) << r.err;
}

// The temporary file of a replace never outlives it. One run goes on from
// a first one with files of the user's linked at the temporary names of the
// battery save and the autosave: those lose only the name (their bytes and
// other names stay) and both saves are written. A third run, with its saves
// folder and config.ini on a full disk (a tmpfs of its own, in a mount
// namespace of the run's own) and a volume change to write back (the
// volume down key): the
// battery save, the autosave and config.ini each fail in words, every file
// stays as it was, and no temporary file is left.
TEST_F(BatteryFiles, TemporaryFilesNeverOutliveAReplace)
{
    const fs::path feed_game = hosttest::install_program(dir, "orvane_game_input_feed");
    testutil::write_text(dir / "feed.txt", "3 key k down\n4 key k up\n");
    const std::string config = "[General]\nAutosave = 1\n[KeyMap]\nVolumeDown = k\n";
    testutil::write_text(dir / "config.ini", config);
    // Runs the game (as the tests' own user) with argv in front: a
    // namespace's shell, or nothing.
    auto run = [&](std::vector<std::string> argv, const fs::path &config_file) {
        argv.insert(argv.end(), {feed_game.string(), "--no-launcher", "--config", config_file.string(),
                                 testutil::rom_path("lorom_nmisram").string()});
        return bounded(argv,
                       headless({"ORVANE_RUN_FRAMES=10", "ORVANE_TEST_INPUT_FEED=" + (dir / "feed.txt").string()}));
    };
    ProcResult r = run({}, dir / "config.ini");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string autosave = "autosave-" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram")) + ".sav";
    ASSERT_EQ(counter(saves() / "save.srm"), nmis(9));
    ASSERT_TRUE(fs::exists(saves() / autosave));

    const std::string users = "the user's own bytes\n";
    for (const std::string &name : {std::string("save.srm"), autosave}) {
        testutil::write_text(dir / (name + ".user"), users);
        fs::create_hard_link(dir / (name + ".user"), saves() / (name + ".tmp"));
    }
    r = run({}, dir / "config.ini");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "autosave: loaded saves/" + autosave)) << r.err;
    EXPECT_EQ(counter(saves() / "save.srm"), nmis(9 + 10)) << "the battery save was written\n" << r.err;
    for (const std::string &name : {std::string("save.srm"), autosave}) {
        EXPECT_EQ(testutil::read_text(dir / (name + ".user")), users) << name;
        EXPECT_EQ(fs::hard_link_count(dir / (name + ".user")), 1u) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(saves() / (name + ".tmp")))) << name;
    }
    const std::string written = testutil::read_text(dir / "config.ini");
    ASSERT_TRUE(has(written, "\nVolume = ")) << "the volume change was written back:\n" << written;

    // The full disk: what the run is given is copied onto a tmpfs that is
    // then filled; what it leaves is copied out before the namespace goes.
    const fs::path given = dir / "given", disk = dir / "disk", after = dir / "after";
    for (const fs::path &p : {given, disk, after})
        fs::create_directories(p);
    fs::copy(saves(), given / "saves", fs::copy_options::recursive);
    testutil::write_text(given / "config.ini", config);
    const std::vector<std::string> in_namespace = {"unshare", "--map-root-user", "--mount", "sh", "-c",
                                                   "m=$1 from=$2 after=$3\n"
                                                   "shift 3\n"
                                                   "mount -t tmpfs -o size=1m tmpfs \"$m\" || exit 99\n"
                                                   "cp -a \"$from/.\" \"$m/\" || exit 99\n"
                                                   "cat /dev/zero > \"$m/filler\" 2>/dev/null\n"
                                                   "cd \"$m\" && \"$@\"\n"
                                                   "s=$?\n"
                                                   "rm -f \"$m/filler\" && cp -a \"$m/.\" \"$after/\" || exit 98\n"
                                                   "exit $s",
                                                   "sh", disk.string(), given.string(), after.string()};
    const ProcResult can = testutil::run_process({"unshare", "--map-root-user", "--mount", "sh", "-c",
                                                  "mount -t tmpfs -o size=64k tmpfs \"$1\"", "sh", disk.string()});
    if (can.exit_code != 0)
        GTEST_SKIP() << "no tmpfs can be mounted in a mount namespace here: " << can.err;
    r = run(in_namespace, disk / "config.ini");
    ASSERT_NE(r.exit_code, 98) << r.err;
    ASSERT_NE(r.exit_code, 99) << r.err;
    EXPECT_TRUE(has(r.err, "autosave: loaded saves/" + autosave)) << r.err;
    EXPECT_TRUE(has(r.err, "Unable to write saves/save.srm.tmp\n")) << r.err;
    EXPECT_TRUE(has(r.err, "exit: autosave not written: saves/" + autosave + ": No space left on device")) << r.err;
    EXPECT_TRUE(has(r.err, "Warning: unable to write config file " + (disk / "config.ini").string() + "\n")) << r.err;
    std::vector<std::string> added;
    EXPECT_EQ(changes(entries(given / "saves"), entries(after / "saves"), &added), "");
    EXPECT_EQ(added, std::vector<std::string>{});
    EXPECT_EQ(testutil::read_text(after / "config.ini"), config);
    for (const auto &[name, what] : entries(after))
        EXPECT_NE(fs::path(name).extension(), ".tmp") << name << " was left";
}

} // namespace battery_files_run
