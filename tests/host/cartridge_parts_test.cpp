// The game build on cartridges whose coprocessor this build cannot make: the
// one start-up line that names the missing part, and a game that runs on to
// its frame limit. And the sound-port reads of a running game in the
// audio-log dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class CartridgeParts : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    ProcResult run(const std::string &rom, std::vector<std::string> args, std::vector<std::string> env = {})
    {

        return hosttest::run_headless(dir, game, testutil::rom_path(rom).string(), args, env);
    }
};

std::vector<std::string> lines_with(const std::string &text, const std::string &needle)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(needle) != std::string::npos)
            out.push_back(line);
    return out;
}

struct BoardCase {
    const char *rom;
    const char *part;
};

// Every coprocessor board finds its chip: no start-up line names a missing
// part, and the cartridge's program runs to its frame limit.
class BoardWithChip : public CartridgeParts, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(BoardWithChip, NoLineNamesAMissingPartAndTheGameRunsToItsFrameLimit)
{
    const BoardCase &c = GetParam();
    ProcResult r = run(c.rom, {"--framedump", (dir / "frames").string()},
                       {"ORVANE_RUN_FRAMES=60", "ORVANE_FRAMEDUMP_START=59"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 60 frames"), std::string::npos) << r.err;
    EXPECT_TRUE(lines_with(r.err, "machine: missing").empty()) << c.part << "\n" << r.err;
    // the program of the cartridge ran: its pattern and done marker are in
    // work RAM at the last frame
    std::vector<uint8_t> wram = testutil::read_file(dir / "frames" / "frame_000059_wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(wram[0x200 + i], i) << i;
    EXPECT_EQ(wram[0x300], 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardWithChip,
                         ::testing::Values(BoardCase{"lorom_sa1", "SA-1"}, BoardCase{"lorom_superfx", "SuperFX"},
                                           BoardCase{"lorom_dsp1", "DSP-1"}),
                         [](const ::testing::TestParamInfo<BoardCase> &i) { return std::string(i.param.rom); });

TEST_F(CartridgeParts, PlainCartridgeStartsWithoutTheLine)
{
    ProcResult r = run("lorom_basic", {}, {"ORVANE_RUN_FRAMES=5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(lines_with(r.err, "missing").empty()) << r.err;
}

// The tone fixture talks to the sound module's boot ROM through $2140-$2141:
// the dump lists the values the CPU read as "cpu_rd" events, in order.
TEST_F(CartridgeParts, SoundPortReadsOfTheGameAreInTheAudioLogDump)
{
    testutil::write_text(dir / "s.txt", "wait 30\ndump t\nquit\n");
    ProcResult r = run("lorom_apu_tone", {"--script", (dir / "s.txt").string()},
                       {"ORVANE_DUMP_DIR=" + dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream in(dir / "t.apu.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    std::vector<std::pair<unsigned, unsigned>> reads; // port, value
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            f.push_back(cell);
        if (f.size() == 7 && f[3] == "cpu_rd")
            reads.emplace_back(unsigned(std::stoul(f[4])), unsigned(std::stoul(f[5], nullptr, 16)));
    }
    // boot ROM ready ($AA, $BB), the $CC echo, and the sound program's answer
    const std::vector<std::pair<unsigned, unsigned>> want = {{0, 0xAA}, {1, 0xBB}, {0, 0xCC}, {0, 0x77}};
    size_t at = 0;
    for (const auto &r : reads)
        if (at < want.size() && r == want[at])
            at++;
    EXPECT_EQ(at, want.size()) << reads.size() << " cpu_rd events";
}

} // namespace
