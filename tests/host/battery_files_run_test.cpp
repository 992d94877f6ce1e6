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
//   the one of the greatest number, and never an empty one.
#include <gtest/gtest.h>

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
        return testutil::run_process(argv, "", headless({"ORVANE_RUN_FRAMES=" + std::to_string(frames)}),
                                     dir.path());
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

} // namespace battery_files_run
