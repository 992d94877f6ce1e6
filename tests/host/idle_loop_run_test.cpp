// The interpreter's idle-loop fast-forwards through the game build: the D9
// wait gives the same work RAM in every frame as interpreting the loop, the
// bad-bank trap spares code in mapped banks, and a guest idling on a branch
// to itself leaves quiescent exits in the resume dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class IdleLoopRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    ProcResult run(const std::string &rom, std::vector<std::string> args, std::vector<std::string> env = {})
    {

        return hosttest::run_headless(dir, game, testutil::rom_path(rom).string(), args, env);
    }

    // The work-RAM CRC of every frame the dump wrote, in frame order.
    std::vector<std::string> crc_list(const fs::path &folder, int frames)
    {
        std::vector<std::string> out;
        const std::regex crc("\"crc32_wram\": \"(0x[0-9A-F]{8})\"");
        for (int f = 0; f < frames; f++) {
            char name[32];
            snprintf(name, sizeof name, "frame_%06d.json", f);
            std::smatch m;
            std::string text = testutil::read_text(folder / name);
            out.push_back(std::regex_search(text, m, crc) ? m[1].str() : "missing " + std::string(name));
        }
        return out;
    }

    // The interpreted-instruction count of the run report, -1 when the
    // report carries none.
    long long interpreted_instructions()
    {
        fs::path report = dir / "last_run_report.json";
        if (!fs::exists(report))
            return -1;
        std::smatch m;
        std::string text = testutil::read_text(report);
        static const std::regex insns("\"interp_insns\": ([0-9]+)");
        return std::regex_search(text, m, insns) ? std::stoll(m[1].str()) : -1;
    }
};

TEST_F(IdleLoopRun, D9WaitKeepsEveryFrameOfWorkRam)
{
    const int frames = 600;
    ProcResult fast = run("hirom_d9wait", {"--framedump", (dir / "fast").string()},
                          {"ORVANE_RUN_FRAMES=" + std::to_string(frames)});
    ASSERT_EQ(fast.exit_code, 0) << fast.err;
    const long long fast_insns = interpreted_instructions();
    ProcResult slow = run("hirom_d9wait", {"--framedump", (dir / "slow").string()},
                          {"ORVANE_RUN_FRAMES=" + std::to_string(frames), "ORVANE_NO_D9FF=1"});
    ASSERT_EQ(slow.exit_code, 0) << slow.err;
    const long long slow_insns = interpreted_instructions();

    std::vector<std::string> with_wait = crc_list(dir / "fast", frames);
    std::vector<std::string> without = crc_list(dir / "slow", frames);
    EXPECT_EQ(with_wait, without);
    EXPECT_NE(with_wait.front(), with_wait.back()) << "the main loop ran";
    fs::remove_all(dir / "fast");
    fs::remove_all(dir / "slow");
    // The run report's count, where the report carries it.
    if (fast_insns >= 0 && slow_insns >= 0) {
        EXPECT_GE(slow_insns, 10 * fast_insns) << fast_insns << " with the wait, " << slow_insns << " without";
    }
}

TEST_F(IdleLoopRun, NoD9SwitchInterpretsTheWait)
{
    // The write log's halt on the 30th pass of the main loop prints the
    // interpreter's histories: with the wait on, its slices end at the
    // interrupt as d9_irq; switched off, the loop is interpreted and the
    // slices end as irq_pending.
    const std::vector<std::string> halt = {"ORVANE_RUN_FRAMES=100", "ORVANE_WLOG_ADDR_HALT=20:1E"};
    ProcResult on = run("hirom_d9wait", {}, halt);
    ASSERT_EQ(on.exit_code, 42) << on.err;
    std::vector<std::string> off_env = halt;
    off_env.push_back("ORVANE_NO_D9FF=1");
    ProcResult off = run("hirom_d9wait", {}, off_env);
    ASSERT_EQ(off.exit_code, 42) << off.err;
    EXPECT_NE(on.err.find(" d9_irq "), std::string::npos) << on.err;
    EXPECT_EQ(on.err.find(" irq_pending "), std::string::npos) << on.err;
    EXPECT_EQ(off.err.find(" d9_irq "), std::string::npos) << off.err;
    EXPECT_NE(off.err.find(" irq_pending "), std::string::npos) << off.err;
    // Interpreted, the loop fills the recent steps.
    EXPECT_NE(off.err.find(" $C084B2 op=A5"), std::string::npos);
    EXPECT_EQ(on.err.find(" $C084B2 op=A5"), std::string::npos);
}

TEST_F(IdleLoopRun, BadBankTrapSparesTheRomBanks)
{
    // The fixture's main loop runs in bank $C0 from the start; after 120
    // passes one pass jumps through bank $C4, which this 128 KB image only
    // mirrors (without the trap that pass runs like the others: see the
    // 600-frame run above).
    ProcResult early = run("hirom_d9wait", {}, {"ORVANE_RUN_FRAMES=60", "ORVANE_TRAP_BADPB=1"});
    EXPECT_EQ(early.exit_code, 0) << early.err;
    EXPECT_EQ(early.err.find("[trap-badpb]"), std::string::npos) << early.err;

    ProcResult late = run("hirom_d9wait", {}, {"ORVANE_RUN_FRAMES=200", "ORVANE_TRAP_BADPB=1"});
    EXPECT_EQ(late.exit_code, 43) << late.err;
    EXPECT_NE(late.err.find("[trap-badpb] interp entered PB=$C4"), std::string::npos) << late.err;
}

TEST_F(IdleLoopRun, IdleBranchShowsQuiescentExitsInTheResumeDump)
{
    // The write log's halt on the NMI's frame counter prints the dump.
    ProcResult r = run("lorom_idle", {}, {"ORVANE_RUN_FRAMES=60", "ORVANE_WLOG_ADDR_HALT=10:5"});
    EXPECT_EQ(r.exit_code, 42) << r.err;
    size_t dump = r.err.find("[interp_resume] last 64 resume-PC writes");
    ASSERT_NE(dump, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" quiescent ", dump), std::string::npos) << r.err.substr(dump);
}

} // namespace
