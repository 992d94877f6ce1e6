// The user's saves through the real game build, run as child processes:
// a state taken in one run goes on in the next, an autosave of one ROM
// survives another ROM, and a kill at any step of the saves at exit never
// costs the battery save or the autosave. Also rom.cfg and the ROM refusal.
#include <gtest/gtest.h>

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
    // The NMI counter the fixture keeps in battery RAM, as save.srm holds it;
    // it grows by $0101 per NMI.
    int counter()
    {
        std::vector<uint8_t> b = testutil::read_file(saves() / "save.srm");
        return b.size() >= 2 ? b[0] | b[1] << 8 : -1;
    }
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

int nmis(int count) { return (count * 0x0101) & 0xFFFF; }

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
    ASSERT_TRUE(fs::exists(saves() / "autosave.sav"));
    fs::copy_file(saves() / "autosave.sav", dir / "state30.sav");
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

// Running another ROM once with the autosave on leaves the first ROM's
// autosave byte for byte; the first ROM then goes on from it.
TEST_F(SavesGame, AnotherRomKeepsTheAutosave)
{
    autosave(true);
    ASSERT_EQ(run_frames("lorom_nmisram", 30).exit_code, 0);
    std::vector<uint8_t> first = testutil::read_file(saves() / "autosave.sav");
    ASSERT_FALSE(first.empty());

    ProcResult r = run_frames("lorom_nmicount", 10);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testutil::read_file(saves() / "autosave.sav"), first);
    EXPECT_TRUE(has(r.err, "autosave: saves/autosave.sav belongs to another ROM")) << r.err;
    EXPECT_TRUE(has(r.err, "autosave: kept saves/autosave.sav of another ROM")) << r.err;

    r = run_frames("lorom_nmisram", 10);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "autosave: loaded saves/autosave.sav")) << r.err;
    EXPECT_EQ(counter(), nmis(29 + 10));
}

// A kill at every write, flush, fsync, link, unlink and rename of the saves
// at exit (the autosave, its owner note, the battery save): the next start
// always finds the previous battery contents or the new ones, and an
// autosave that loads.
TEST_F(SavesGame, KillAtEveryStepOfTheSavesAtExit)
{
    autosave(true);
    ASSERT_EQ(run_frames("lorom_nmisram", 20).exit_code, 0);
    ASSERT_EQ(run_frames("lorom_nmisram", 20).exit_code, 0); // a .bak exists too
    const int before = counter();
    ASSERT_EQ(before, nmis(19 + 20));
    copy_saves(dir / "baseline");

    int steps = 0;
    for (int n = 1; n <= 60; n++) {
        restore_saves(dir / "baseline");
        autosave(true);
        ProcResult r = run_frames("lorom_nmisram", 20, {}, {"ORVANE_FILE_STEP_KILL=" + std::to_string(n)});
        if (r.exit_code == 0)
            break;
        steps = n;
        ASSERT_EQ(r.exit_code, 128 + 9) << "step " << n << "\n" << r.err;
        ASSERT_TRUE(has(r.err, "[file-step] " + std::to_string(n) + " ")) << r.err;
        // The swap is atomic: save.srm and the autosave are never missing.
        EXPECT_TRUE(fs::exists(saves() / "save.srm")) << "step " << n << "\n" << r.err;
        EXPECT_TRUE(fs::exists(saves() / "autosave.sav")) << "step " << n << "\n" << r.err;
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
        EXPECT_TRUE(has(v.err, "autosave: loaded saves/autosave.sav")) << "step " << n << "\n" << r.err << v.err;
    }
    // write, flush, fsync and rename of the state and of its owner note;
    // write, flush, fsync, unlink, link and rename of the battery save
    EXPECT_GE(steps, 10);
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
