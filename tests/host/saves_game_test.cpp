// The user's saves through the real game build, run as child processes:
// a state taken in one run goes on in the next, two ROMs with battery RAM
// keep their own autosave and battery save, the shared files of earlier
// versions stay with their owner, and a kill at any step of the saves at
// exit never costs the battery save or the autosave. Also rom.cfg and the
// ROM refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class SavesGame : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    ProcResult run(const std::string &rom, std::vector<std::string> args, std::vector<std::string> env = {})
    {
        return hosttest::run_headless(dir, game, rom, args, env);
    }
    ProcResult run_frames(const std::string &rom_name, int frames, std::vector<std::string> args = {},
                          std::vector<std::string> env = {})
    {
        env.push_back("ORVANE_RUN_FRAMES=" + std::to_string(frames));
        return run(testutil::rom_path(rom_name).string(), args, env);
    }
    void autosave(bool on) { testutil::write_text(dir / "config.ini", std::string("[General]\nAutosave = ") + (on ? "1" : "0") + "\n"); }
    fs::path saves() const { return dir / "saves"; }
    // A ROM's autosave: named after the CRC-32 of its image.
    fs::path autosave_of(const std::string &rom_name)
    {
        return saves() / ("autosave-" + hosttest::zlib_crc(testutil::rom_path(rom_name)) + ".sav");
    }
    // The NMI counter the fixture keeps in battery RAM, as the battery save
    // holds it; it grows by $0101 per NMI (lorom_nmisram2: $0203).
    int counter(const fs::path &file)
    {
        std::vector<uint8_t> b = testutil::read_file(file);
        return b.size() >= 2 ? b[0] | b[1] << 8 : -1;
    }
    int counter() { return counter(saves() / "save.srm"); }
    void copy_saves(const fs::path &to)
    {
        fs::remove_all(to);
        fs::copy(saves(), to, fs::copy_options::recursive);
    }
    void restore_saves(const fs::path &from)
    {
        fs::remove_all(saves());
        fs::copy(from, saves(), fs::copy_options::recursive);
    }
};

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

int nmis(int count, int step = 0x0101) { return (count * step) & 0xFFFF; }

// 30 frames into the battery-counter fixture (16-bit registers, a stack of
// its own), saved; loaded in a new process by the autosave and by
// --resume-state: the counter goes on and the program never runs off into
// BRK.
TEST_F(SavesGame, StateGoesOnInANewProcess)
{
    autosave(true);
    ProcResult r = run_frames("lorom_nmisram", 30);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const int saved = counter();
    ASSERT_EQ(saved, nmis(29)) << "one NMI per frame after the first";
    ASSERT_TRUE(fs::exists(autosave_of("lorom_nmisram")));
    fs::copy_file(autosave_of("lorom_nmisram"), dir / "state30.sav");
    copy_saves(dir / "after30");

    struct Case {
        const char *what;
        bool autosave;
        std::vector<std::string> args;
    } cases[] = {
        {"autosave", true, {}},
        {"resume state", false, {"--resume-state", (dir / "state30.sav").string()}},
    };
    for (const Case &c : cases) {
        restore_saves(dir / "after30");
        // The counter can only come from the state.
        fs::remove(saves() / "save.srm");
        fs::remove(saves() / "save.srm.bak");
        autosave(c.autosave);
        r = run_frames("lorom_nmisram", 30, c.args);
        ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
        EXPECT_FALSE(has(r.err, "[brk]")) << c.what << "\n" << r.err;
        EXPECT_EQ(counter(), nmis(29 + 30)) << c.what;
    }
}

// Two ROMs with the same 8 KB of battery RAM, run in turn five times with
// the autosave on: each goes on from its own autosave, and each one's
// autosave and battery save are, after the other's run, byte for byte what
// its own last run left. The first ROM keeps save.srm; the second one's
// battery save is named after it, and the log says why.
TEST_F(SavesGame, TwoRomsInTurnKeepTheirOwnAutosaveAndBatterySave)
{
    autosave(true);
    struct Rom {
        std::string name;
        int step;
        fs::path battery, autosave;
        std::vector<uint8_t> last_battery, last_autosave;
    } roms[2] = {{"lorom_nmisram", 0x0101, saves() / "save.srm", autosave_of("lorom_nmisram"), {}, {}},
                 {"lorom_nmisram2", 0x0203,
                  saves() / ("save-" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram2")) + ".srm"),
                  autosave_of("lorom_nmisram2"), {}, {}}};
    for (int round = 1; round <= 5; round++) {
        for (int i = 0; i < 2; i++) {
            Rom &me = roms[i], &other = roms[1 - i];
            ProcResult r = run_frames(me.name, 30);
            ASSERT_EQ(r.exit_code, 0) << me.name << " round " << round << "\n" << r.err;
            EXPECT_FALSE(has(r.err, "[brk]")) << r.err;
            EXPECT_EQ(has(r.err, "autosave: loaded " + me.autosave.lexically_relative(dir.path()).string()), round > 1)
                << me.name << " round " << round << "\n" << r.err;
            if (i == 1) {
                EXPECT_TRUE(has(r.err, "[saves] saves/save.srm belongs to another ROM (crc32=" +
                                           hosttest::zlib_crc(testutil::rom_path(other.name)) +
                                           " size=131072); it is kept, and this ROM's battery save is " +
                                           me.battery.lexically_relative(dir.path()).string()))
                    << r.err;
            }
            // 29 NMIs in a first run of 30 frames, then 30 more per run.
            EXPECT_EQ(counter(me.battery), nmis(29 + 30 * (round - 1), me.step)) << me.name << " round " << round;
            me.last_battery = testutil::read_file(me.battery);
            me.last_autosave = testutil::read_file(me.autosave);
            ASSERT_FALSE(me.last_autosave.empty());
            if (!other.last_autosave.empty()) {
                EXPECT_EQ(testutil::read_file(other.battery), other.last_battery) << me.name << " round " << round;
                EXPECT_EQ(testutil::read_file(other.autosave), other.last_autosave) << me.name << " round " << round;
            }
        }
    }
    EXPECT_FALSE(fs::exists(saves() / "autosave.sav"));
}

// The shared "saves/autosave.sav" of earlier versions stays the autosave of
// the ROM its owner note names: another ROM neither loads nor replaces it
// and gets its own; the owner goes on from it and keeps writing it. One
// without a note is taken by the first ROM it loads in.
TEST_F(SavesGame, TheSharedAutosaveOfEarlierVersionsStaysWithItsOwner)
{
    autosave(true);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    fs::rename(autosave_of("lorom_nmisram"), saves() / "autosave.sav");
    fs::rename(autosave_of("lorom_nmisram").string() + ".rom", saves() / "autosave.sav.rom");
    const std::vector<uint8_t> shared = testutil::read_file(saves() / "autosave.sav");
    copy_saves(dir / "earlier");

    ProcResult r = run_frames("lorom_nmisram2", 10);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "autosave: saves/autosave.sav belongs to another ROM (crc32=" +
                               hosttest::zlib_crc(testutil::rom_path("lorom_nmisram")) +
                               " size=131072); it is kept, and this ROM's autosave is " +
                               autosave_of("lorom_nmisram2").lexically_relative(dir.path()).string()))
        << r.err;
    EXPECT_EQ(testutil::read_file(saves() / "autosave.sav"), shared);
    EXPECT_TRUE(fs::exists(autosave_of("lorom_nmisram2")));

    for (bool note : {true, false}) {
        restore_saves(dir / "earlier");
        if (!note)
            fs::remove(saves() / "autosave.sav.rom"); // the state's own ROM record proves the owner
        r = run_frames("lorom_nmisram", 10);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(has(r.err, "autosave: loaded saves/autosave.sav")) << r.err;
        EXPECT_EQ(counter(), nmis(29 + 10)) << "note " << note;
        EXPECT_NE(testutil::read_file(saves() / "autosave.sav"), shared) << "the owner writes it at exit";
        EXPECT_EQ(testutil::read_text(saves() / "autosave.sav.rom"),
                  "crc32=" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram")) + " size=131072");
        EXPECT_FALSE(fs::exists(autosave_of("lorom_nmisram")));
    }
}

// An ownerless shared autosave (no owner note) that another ROM wrote: the
// state's ROM record names that ROM, so the running ROM refuses it, starts
// from reset, writes its own autosave and leaves the shared file byte for
// byte as it was. One that proves no owner at all (written before states
// recorded their ROM) is only read: the ROM goes on from it, but its
// autosave goes to its own file and the shared one stays as it was.
TEST_F(SavesGame, AnOwnerlessSharedAutosaveIsOnlyReadUnlessItsStateNamesTheRom)
{
    autosave(true);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    fs::rename(autosave_of("lorom_nmisram"), saves() / "autosave.sav");
    fs::remove(autosave_of("lorom_nmisram").string() + ".rom");
    const std::vector<uint8_t> shared = testutil::read_file(saves() / "autosave.sav");
    copy_saves(dir / "earlier");

    const fs::path b_battery = saves() / ("save-" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram2")) + ".srm");
    ProcResult r = run_frames("lorom_nmisram2", 10);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(has(r.err, "autosave: loaded saves/autosave.sav")) << r.err;
    // From reset: 9 NMIs in 10 frames; A's state would have brought A's
    // battery RAM (its counter at 29 NMIs) with it.
    EXPECT_EQ(counter(b_battery), nmis(9, 0x0203)) << r.err;
    EXPECT_EQ(testutil::read_file(saves() / "autosave.sav"), shared);
    EXPECT_FALSE(fs::exists(saves() / "autosave.sav.rom"));
    EXPECT_FALSE(fs::exists(saves() / "autosave.sav.bak"));
    EXPECT_TRUE(fs::exists(autosave_of("lorom_nmisram2")));

    // Without its ROM record: the first ROM that loads it reads it, twice
    // in a row, and never replaces it.
    restore_saves(dir / "earlier");
    hosttest::drop_rom_record(saves() / "autosave.sav");
    const std::vector<uint8_t> older = testutil::read_file(saves() / "autosave.sav");
    r = run_frames("lorom_nmisram", 10);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "autosave: loaded saves/autosave.sav, written before owners were kept: it is only read "
                           "and kept as it is, and this ROM's autosave is " +
                               autosave_of("lorom_nmisram").lexically_relative(dir.path()).string()))
        << r.err;
    EXPECT_EQ(counter(), nmis(29 + 10));
    EXPECT_EQ(testutil::read_file(saves() / "autosave.sav"), older);
    EXPECT_FALSE(fs::exists(saves() / "autosave.sav.rom"));
    ASSERT_TRUE(fs::exists(autosave_of("lorom_nmisram")));
    r = run_frames("lorom_nmisram", 10);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "autosave: loaded " + autosave_of("lorom_nmisram").lexically_relative(dir.path()).string()))
        << r.err;
    EXPECT_EQ(counter(), nmis(29 + 10 + 10));
    EXPECT_EQ(testutil::read_file(saves() / "autosave.sav"), older);
}

// An autosave that does not load says why: the shared one another ROM
// wrote, and this ROM's own one cut short.
TEST_F(SavesGame, AnAutosaveThatDoesNotLoadSaysWhy)
{
    autosave(true);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    const fs::path own = autosave_of("lorom_nmisram");
    fs::copy_file(own, saves() / "autosave.sav");
    ProcResult r = run_frames("lorom_nmisram2", 5);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "autosave: saves/autosave.sav did not load: it was saved with another ROM; it is kept, "
                           "and this ROM's autosave is " +
                               autosave_of("lorom_nmisram2").lexically_relative(dir.path()).string() + "\n"))
        << r.err;

    std::vector<uint8_t> cut = testutil::read_file(own);
    ASSERT_GT(cut.size(), 100000u);
    cut.resize(100000);
    testutil::write_file(own, cut.data(), cut.size());
    r = run_frames("lorom_nmisram", 5);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "autosave: " + own.lexically_relative(dir.path()).string() +
                               " did not load: it is cut short\n"))
        << r.err;
}

// A save.srm of earlier versions (no owner note) is taken by a ROM whose
// battery RAM it fits and goes on; one of another size is another ROM's:
// it is kept as it is, and the log says so.
TEST_F(SavesGame, ASaveSrmWithoutOwnerNoteIsTakenOnlyWhenItFits)
{
    autosave(false);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    fs::remove(saves() / "save.srm.rom");
    ProcResult r = run_frames("lorom_nmisram", 30);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Without a state each run starts from reset: 29 NMIs in 30 frames.
    EXPECT_EQ(counter(), nmis(29 + 29)) << "the battery RAM went on from the file";
    EXPECT_TRUE(fs::exists(saves() / "save.srm.rom"));

    fs::remove_all(saves());
    fs::create_directory(saves());
    std::vector<uint8_t> smaller(2048, 0x5A);
    testutil::write_file(saves() / "save.srm", smaller.data(), smaller.size());
    r = run_frames("lorom_nmisram", 30);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string own = "saves/save-" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram")) + ".srm";
    EXPECT_TRUE(has(r.err, "[saves] saves/save.srm holds 2048 bytes, not this ROM's 8192 of battery RAM: another "
                           "ROM's; it is kept, and this ROM's battery save is " +
                               own))
        << r.err;
    EXPECT_EQ(testutil::read_file(saves() / "save.srm"), smaller);
    EXPECT_FALSE(fs::exists(saves() / "save.srm.rom"));
    EXPECT_EQ(counter(dir / own), nmis(29));
}

// An ownerless save.srm that fits two ROMs, played B, A, B, B: B takes it,
// but its bytes are first kept under a name no rotation touches and the
// log says where; after the four runs that file still holds them.
TEST_F(SavesGame, AnOwnerlessSaveSrmIsKeptBeforeARomTakesIt)
{
    autosave(false);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    fs::remove(saves() / "save.srm.rom");
    fs::remove(saves() / "save.srm.bak");
    const std::vector<uint8_t> original = testutil::read_file(saves() / "save.srm");
    ASSERT_EQ(counter(), nmis(29));
    testutil::write_file(dir / "original.srm", original.data(), original.size());
    const std::string kept = "saves/save.srm.ownerless-" + hosttest::zlib_crc(dir / "original.srm");

    int run_no = 0;
    for (const char *rom : {"lorom_nmisram2", "lorom_nmisram", "lorom_nmisram2", "lorom_nmisram2"}) {
        ProcResult r = run_frames(rom, 10);
        ASSERT_EQ(r.exit_code, 0) << rom << "\n" << r.err;
        if (run_no++ == 0) {
            EXPECT_TRUE(has(r.err, "[saves] saves/save.srm has no owner note: before this ROM takes it, its bytes "
                                   "are kept as " +
                                       kept + "\n"))
                << r.err;
        }
    }
    std::vector<std::string> holding;
    for (const auto &e : fs::directory_iterator(saves()))
        if (testutil::read_file(e.path()) == original)
            holding.push_back(e.path().filename().string());
    EXPECT_EQ(holding, std::vector<std::string>{fs::path(kept).filename().string()}) << "files with the bytes";
}

// An ownerless save.srm and its previous copy (save.srm.bak, one run
// older): before another ROM whose battery RAM they fit takes them, both
// sets of bytes are kept under names no rotation touches, and after three
// more runs of that ROM both files still hold them.
TEST_F(SavesGame, AnOwnerlessSaveSrmIsKeptWithItsPreviousCopy)
{
    autosave(false);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    fs::remove(saves() / "save.srm.rom");
    const std::vector<uint8_t> current = testutil::read_file(saves() / "save.srm");
    const std::vector<uint8_t> previous = testutil::read_file(saves() / "save.srm.bak");
    ASSERT_EQ(counter(saves() / "save.srm"), nmis(29 + 29));
    ASSERT_EQ(counter(saves() / "save.srm.bak"), nmis(29));
    const fs::path kept_current = saves() / ("save.srm.ownerless-" + hosttest::zlib_crc(saves() / "save.srm"));
    const fs::path kept_previous = saves() / ("save.srm.bak.ownerless-" + hosttest::zlib_crc(saves() / "save.srm.bak"));

    for (int run_no = 0; run_no < 4; run_no++) {
        ProcResult r = run_frames("lorom_nmisram2", 10);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        if (run_no == 0) {
            for (const char *file : {"save.srm", "save.srm.bak"}) {
                const fs::path kept = std::string(file) == "save.srm" ? kept_current : kept_previous;
                EXPECT_TRUE(has(r.err, std::string("[saves] saves/") + file +
                                           " has no owner note: before this ROM takes it, its bytes are kept as " +
                                           kept.lexically_relative(dir.path()).string() + "\n"))
                    << r.err;
            }
        }
    }
    ASSERT_TRUE(fs::exists(kept_current));
    ASSERT_TRUE(fs::exists(kept_previous));
    EXPECT_EQ(testutil::read_file(kept_current), current);
    EXPECT_EQ(testutil::read_file(kept_previous), previous);
}

// An ownerless save.srm whose bytes, or whose previous copy's bytes, cannot
// be kept aside (the kept name already holds other bytes): the ROM does not
// take it. The run says so, uses its own battery save, and leaves save.srm,
// save.srm.bak and the file in the way byte for byte as they were, with no
// owner note.
TEST_F(SavesGame, AnOwnerlessSaveSrmThatCannotBeKeptIsLeftAsItIs)
{
    autosave(false);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    fs::remove(saves() / "save.srm.rom");
    copy_saves(dir / "earlier");
    const std::vector<uint8_t> current = testutil::read_file(saves() / "save.srm");
    const std::vector<uint8_t> previous = testutil::read_file(saves() / "save.srm.bak");
    const fs::path own = saves() / ("save-" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram2")) + ".srm");
    const std::vector<uint8_t> in_the_way(8192, 0x77);

    for (const char *blocked : {"save.srm", "save.srm.bak"}) {
        SCOPED_TRACE(blocked);
        restore_saves(dir / "earlier");
        const fs::path taken = saves() / (std::string(blocked) + ".ownerless-" + hosttest::zlib_crc(saves() / blocked));
        testutil::write_file(taken, in_the_way.data(), in_the_way.size());
        ProcResult r = run_frames("lorom_nmisram2", 10);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(has(r.err, "[saves] saves/save.srm has no owner note and could not be kept aside; it is left as "
                               "it is\n"))
            << r.err;
        ASSERT_TRUE(fs::exists(own)) << r.err;
        EXPECT_EQ(counter(own), nmis(9, 0x0203)) << "the ROM's own battery save, from reset";
        EXPECT_EQ(testutil::read_file(saves() / "save.srm"), current);
        EXPECT_EQ(testutil::read_file(saves() / "save.srm.bak"), previous);
        EXPECT_EQ(testutil::read_file(taken), in_the_way);
        EXPECT_FALSE(fs::exists(saves() / "save.srm.rom"));
    }
}

// Probe files that killed runs left beside the program and in the saves
// folder: the start still anchors to the program's folder, says nothing
// about a read-only folder, saves there, and leaves no probe of its own.
TEST_F(SavesGame, LeftoverProbeFilesChangeNothing)
{
    autosave(false);
    fs::create_directory(saves());
    testutil::write_text(dir / ".orvane_write_probe", "");
    testutil::write_text(saves() / ".orvane_write_probe", "");
    ProcResult r = run_frames("lorom_nmisram", 10);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "[Launcher] Config/saves anchored to '" + dir.path().string() + "/'.")) << r.err;
    EXPECT_FALSE(has(r.err, "not writable")) << r.err;
    EXPECT_EQ(counter(), nmis(9));
    for (const fs::path &folder : {dir.path(), saves()})
        for (const auto &e : fs::directory_iterator(folder))
            EXPECT_TRUE(e.path().filename() == ".orvane_write_probe" ||
                        e.path().filename().string().find("write_probe") == std::string::npos)
                << e.path();
}

// A kill at every write, flush, fsync, link, unlink, rename and folder sync
// of the saves at exit (the autosave, its owner note, the battery save): the
// next start always finds the previous battery contents or the new ones, and
// an autosave that loads. Every rename into place is followed by a sync of
// its folder.
TEST_F(SavesGame, KillAtEveryStepOfTheSavesAtExit)
{
    autosave(true);
    ASSERT_EQ(run_frames("lorom_nmisram", 20).exit_code, 0);
    ASSERT_EQ(run_frames("lorom_nmisram", 20).exit_code, 0); // a .bak exists too
    const int before = counter();
    ASSERT_EQ(before, nmis(19 + 20));
    copy_saves(dir / "baseline");

    const fs::path own_autosave = autosave_of("lorom_nmisram");
    const std::string own_autosave_text = own_autosave.lexically_relative(dir.path()).string();
    std::vector<std::string> step_names; // "what path" of each step
    int steps = 0;
    for (int n = 1; n <= 60; n++) {
        restore_saves(dir / "baseline");
        autosave(true);
        ProcResult r = run_frames("lorom_nmisram", 20, {}, {"ORVANE_FILE_STEP_KILL=" + std::to_string(n)});
        if (r.exit_code == 0)
            break;
        steps = n;
        ASSERT_EQ(r.exit_code, 128 + 9) << "step " << n << "\n" << r.err;
        const std::string mark = "[file-step] " + std::to_string(n) + " ";
        ASSERT_TRUE(has(r.err, mark)) << r.err;
        size_t at = r.err.find(mark) + mark.size();
        step_names.push_back(r.err.substr(at, r.err.find(": killed here", at) - at));
        // The swap is atomic: save.srm and the autosave are never missing.
        EXPECT_TRUE(fs::exists(saves() / "save.srm")) << "step " << n << "\n" << r.err;
        EXPECT_TRUE(fs::exists(own_autosave)) << "step " << n << "\n" << r.err;
        copy_saves(dir / "killed");

        // The battery save alone (no autosave on top).
        autosave(false);
        ProcResult v = run_frames("lorom_nmisram", 1);
        ASSERT_EQ(v.exit_code, 0) << v.err;
        int now = counter();
        EXPECT_TRUE(now == before || now == nmis(19 + 20 + 20)) << "step " << n << ": counter " << now << "\n" << r.err;

        // The autosave.
        restore_saves(dir / "killed");
        autosave(true);
        v = run_frames("lorom_nmisram", 1);
        ASSERT_EQ(v.exit_code, 0) << v.err;
        EXPECT_TRUE(has(v.err, "autosave: loaded " + own_autosave_text)) << "step " << n << "\n" << r.err << v.err;
    }
    // write, flush, fsync, rename and folder sync of the state; write,
    // flush, fsync, unlink, link, rename and folder sync of the battery save
    EXPECT_GE(steps, 12);
    std::vector<std::string> renamed;
    for (size_t i = 0; i < step_names.size(); i++) {
        if (step_names[i].rfind("rename ", 0) != 0)
            continue;
        renamed.push_back(step_names[i].substr(7));
        ASSERT_LT(i + 1, step_names.size());
        EXPECT_EQ(step_names[i + 1], "dirsync " + renamed.back()) << "after step " << i + 1;
    }
    for (const std::string &file : {own_autosave_text, std::string("saves/save.srm")})
        EXPECT_NE(std::find(renamed.begin(), renamed.end(), file), renamed.end()) << file;
}

// A ROM that is refused, or that does not load, is never remembered in
// rom.cfg; a refused ROM is reported without the usage text.
TEST_F(SavesGame, OnlyLoadedRomsAreRemembered)
{
    ProcResult r = run_frames("lorom_nmisram", 1);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string good = testutil::rom_path("lorom_nmisram").string();
    EXPECT_EQ(testutil::read_text(dir / "rom.cfg"), good + "\n");

    testutil::write_text(dir / "empty.sfc", "");
    std::vector<uint8_t> junk(64, 0x55);
    testutil::write_file(dir / "junk.sfc", junk.data(), junk.size());
    for (const char *bad : {"empty.sfc", "junk.sfc"}) {
        r = run((dir / bad).string(), {}, {"ORVANE_RUN_FRAMES=1"});
        EXPECT_NE(r.exit_code, 0) << bad;
        EXPECT_EQ(testutil::read_text(dir / "rom.cfg"), good + "\n") << bad;
        EXPECT_FALSE(has(r.err, "usage:")) << bad << "\n" << r.err;
    }
}

} // namespace
