// The launcher's SRAM import through the real programs: a game build whose
// launcher offers saves/save.srm, driven by the test script (Import, the
// built-in browser, PLAY), then the game itself on the ROM the import was
// for. The battery-counter fixtures keep an NMI counter at the start of
// their 8 KB of battery RAM, which grows by $0101 per NMI (lorom_nmisram2:
// $0203), one NMI per frame after the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool has(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

int nmis(int count, int step = 0x0101)
{
    return (count * step) & 0xFFFF;
}

class SramImportRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_battery_save");

    std::vector<std::string> quiet() const
    {
        return {"SNES_MULTITAP=", "ORVANE_RUNAHEAD=", "ORVANE_REWIND=0", "ORVANE_FILE_STEP_KILL=", "ORVANE_MSU1=",
                "ORVANE_DSP_SHADOW="};
    }
    // The game on a ROM without its launcher, for the given frames.
    ProcResult play(const std::string &rom, int frames)
    {
        std::vector<std::string> env = quiet();
        env.push_back("ORVANE_RUN_FRAMES=" + std::to_string(frames));
        return hosttest::run_headless(dir, game, testutil::rom_path(rom).string(), {}, env);
    }
    // The launcher on a ROM, driven by script; PLAY runs the game for the
    // given frames.
    ProcResult launcher(const std::string &rom, int frames, const std::string &script)
    {
        std::vector<std::string> extra = hosttest::no_desktop_picker(dir);
        for (const std::string &e : quiet())
            extra.push_back(e);
        extra.push_back("ORVANE_RUN_FRAMES=" + std::to_string(frames));
        return testutil::run_process({game.string(), "--launcher", testutil::rom_path(rom).string()}, "",
                                     hosttest::launcher_env(script, extra), dir.path());
    }
    fs::path saves() const { return dir / "saves"; }
    int counter(const fs::path &file) const
    {
        std::vector<uint8_t> b = testutil::read_file(file);
        return b.size() >= 2 ? b[0] | b[1] << 8 : -1;
    }
    std::string owner_of(const std::string &rom) const
    {
        return "crc32=" + hosttest::zlib_crc(testutil::rom_path(rom)) + " size=131072";
    }
    static std::string relative(const fs::path &p, const fs::path &base) { return p.lexically_relative(base).string(); }
};

// saves/save.srm belongs to lorom_nmisram2 (its owner note names it, and a
// run before left a .bak). A battery save imported in the launcher on
// lorom_nmisram is that ROM's: the note names it, the game goes on from
// the imported counter and writes save.srm at exit. The save the import
// replaced, and its previous copy, stay byte for byte under names no later
// save rotates away, and the launcher says where.
TEST_F(SramImportRun, TheImportIsTheChosenRomsAndTheReplacedSaveIsKept)
{
    ASSERT_EQ(play("lorom_nmisram2", 30).exit_code, 0);
    ASSERT_EQ(play("lorom_nmisram2", 30).exit_code, 0);
    ASSERT_EQ(testutil::read_text(saves() / "save.srm.rom"), owner_of("lorom_nmisram2"));
    const std::vector<uint8_t> replaced = testutil::read_file(saves() / "save.srm");
    const std::vector<uint8_t> previous = testutil::read_file(saves() / "save.srm.bak");
    ASSERT_EQ(counter(saves() / "save.srm"), nmis(58, 0x0203));
    const fs::path kept = saves() / ("save.srm.replaced-" + hosttest::zlib_crc(saves() / "save.srm"));
    const fs::path kept_bak = saves() / ("save.srm.bak.replaced-" + hosttest::zlib_crc(saves() / "save.srm.bak"));

    std::vector<uint8_t> imported(8192, 0x5C);
    imported[0] = 0x34;
    imported[1] = 0x12;
    const fs::path incoming = dir / "from another machine.srm";
    testutil::write_file(incoming, imported.data(), imported.size());

    ProcResult r = launcher("lorom_nmisram", 10,
                            "size:1100x880;wait:3;press:Import;wait:3;text:" + incoming.string() +
                                ";wait:2;press:Use selected file;wait:3;press:PLAY;wait:100000");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "exit: RUN_FRAMES reached")) << "PLAY started the game\n" << r.err;
    EXPECT_TRUE(has(r.err, "[launcher] before the import replaces saves/save.srm, its bytes are kept as " +
                               relative(kept, dir.path()) + "\n"))
        << r.err;
    EXPECT_TRUE(has(r.err, "[launcher] before the import replaces saves/save.srm.bak, its bytes are kept as " +
                               relative(kept_bak, dir.path()) + "\n"))
        << r.err;
    EXPECT_FALSE(has(r.err, "belongs to another ROM")) << r.err;
    // 9 NMIs in 10 frames, on top of the imported counter.
    EXPECT_EQ(counter(saves() / "save.srm"), (0x1234 + nmis(9)) & 0xFFFF);
    EXPECT_EQ(testutil::read_text(saves() / "save.srm.rom"), owner_of("lorom_nmisram"));
    ASSERT_TRUE(fs::exists(kept));
    ASSERT_TRUE(fs::exists(kept_bak));
    EXPECT_EQ(testutil::read_file(kept), replaced);
    EXPECT_EQ(testutil::read_file(kept_bak), previous);
    EXPECT_EQ(testutil::read_file(incoming), imported);

    // Two more runs rotate save.srm.bak twice: the kept files stay.
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(play("lorom_nmisram", 10).exit_code, 0);
    EXPECT_EQ(counter(saves() / "save.srm"), (0x1234 + nmis(27)) & 0xFFFF);
    EXPECT_EQ(testutil::read_file(kept), replaced);
    EXPECT_EQ(testutil::read_file(kept_bak), previous);
}

// The import over a save whose kept name already holds other bytes is not
// made: save.srm, its note and its .bak stay as they were.
TEST_F(SramImportRun, AnImportWhoseReplacedSaveCannotBeKeptIsNotMade)
{
    ASSERT_EQ(play("lorom_nmisram2", 30).exit_code, 0);
    const std::vector<uint8_t> before = testutil::read_file(saves() / "save.srm");
    const fs::path kept = saves() / ("save.srm.replaced-" + hosttest::zlib_crc(saves() / "save.srm"));
    const std::vector<uint8_t> in_the_way(100, 0x42);
    testutil::write_file(kept, in_the_way.data(), in_the_way.size());
    const std::vector<uint8_t> imported(8192, 0x5C);
    const fs::path incoming = dir / "import.srm";
    testutil::write_file(incoming, imported.data(), imported.size());

    ProcResult r = launcher("lorom_nmisram", 1,
                            "size:1100x880;wait:3;press:Import;wait:3;text:" + incoming.string() +
                                ";wait:2;press:Use selected file;wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "[launcher] saves/save.srm could not be kept aside; the battery save is not imported\n"))
        << r.err;
    EXPECT_EQ(testutil::read_file(saves() / "save.srm"), before);
    EXPECT_EQ(testutil::read_text(saves() / "save.srm.rom"), owner_of("lorom_nmisram2"));
    EXPECT_FALSE(fs::exists(saves() / "save.srm.bak"));
    EXPECT_EQ(testutil::read_file(kept), in_the_way);
}

} // namespace
