// The RAM guard as the game build meets it: a body recompiled from work RAM
// whose guard record no longer matches the live bytes is refused at each
// call, and the refusals of one address are reported on standard error at
// the 1st, 2nd, 4th, 8th ... refusal, each line with the count so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

// The "[ram-guard]" lines of a run's standard error, in order.
std::vector<std::string> guard_lines(const std::string &err)
{
    std::vector<std::string> out;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("[ram-guard]", 0) == 0)
            out.push_back(line);
    return out;
}

// The fixture calls $7E:2000 once, and twice more ten frames later: three
// frames see one refusal, twenty all three, of which the first and second
// are reported (the third is no power of two).
TEST(RamGuardGame, EachRefusedCallCountsOnce)
{
    const std::string refused =
        "[ram-guard] $7E2000 live WRAM bytes no longer match the recompiled snapshot (expected FNV 00000000, got ";
    struct Case {
        int frames;
        std::vector<std::string> counts;
    } cases[] = {{3, {"[x1]"}}, {20, {"[x1]", "[x2]"}}};
    for (const Case &c : cases) {
        testutil::TempDir dir;
        fs::path game = hosttest::install_program(dir, "orvane_game_ram_guard");
        testutil::write_text(dir / "config.ini",
                             "[General]\nAutosave = 0\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 0\n");
        ProcResult r = hosttest::run_headless(dir, game, testutil::rom_path("lorom_ram_guard").string(), {},
                                              {"ORVANE_RUN_FRAMES=" + std::to_string(c.frames)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> lines = guard_lines(r.err);
        ASSERT_EQ(lines.size(), c.counts.size()) << c.frames << " frames\n" << r.err;
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].rfind(refused, 0), 0u) << lines[i];
            const std::string tail = "running interpreter floor " + c.counts[i];
            EXPECT_EQ(lines[i].substr(lines[i].size() - std::min(lines[i].size(), tail.size())), tail) << lines[i];
        }
    }
}

} // namespace
