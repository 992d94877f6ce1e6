// The idle-loop fast-forwards on the real machine through the
// interpreter-only body: the game computes the same work RAM with and
// without them while far fewer instructions are interpreted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/bridge/bridge.h"
#include "core/bridge/interp_game.h"
#include "core/build/machine_build.h"
#include "core/hash/hash.h"
#include "core/interp/interp_cpu.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "test_util.h"

namespace {

// The D9 wait the title's table names: LDA $D9 ; BEQ at $C0:84B2, ended by
// the V-IRQ at line 216.
const InterpIdleLoops kLoops = {0xC084B2, {0xA5, 0xD9, 0xF0, 0xFC}, 0xD9, 216, nullptr, 0};

struct RunResult {
    std::vector<uint32_t> crcs;
    uint64_t instructions = 0;
};

class IdleLoopsOnMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("ORVANE_NO_D9FF");
        interp_bridge_reset_switches();
        interp_register_idle_loops(&kLoops);
    }
    void TearDown() override
    {
        unsetenv("ORVANE_NO_D9FF");
        interp_bridge_reset_switches();
        interp_register_idle_loops(nullptr);
    }
    RunResult run(const char *rom_name, int frames, bool d9_off)
    {
        if (d9_off)
            setenv("ORVANE_NO_D9FF", "1", 1);
        else
            unsetenv("ORVANE_NO_D9FF");
        interp_bridge_reset_switches();
        std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path(rom_name));
        EXPECT_NE(snes_machine_build(rom.data(), uint32_t(rom.size())), nullptr);
        snes_set_game_info(&interp_only_game_info);
        interp_game_reset();
        RunResult out;
        const uint64_t before = interp_total_instructions();
        for (int f = 0; f < frames; f++) {
            snes_run_frame(0);
            out.crcs.push_back(crc32_buffer(g_snes->wram, SNES_WRAM_SIZE));
        }
        out.instructions = interp_total_instructions() - before;
        snes_set_game_info(nullptr);
        interp_game_reset();
        snes_machine_destroy();
        return out;
    }
    // Resume records of this reason among those kept since `since` (the
    // history holds the last 1,024).
    uint64_t resume_reasons(uint8_t reason, uint64_t since) const
    {
        const uint64_t total = interp_resume_total();
        const uint64_t from = total - since > INTERP_RESUME_HISTORY ? total - INTERP_RESUME_HISTORY : since;
        uint64_t n = 0;
        for (uint64_t k = from; k < total; k++)
            n += interp_resume_at(k)->reason == reason;
        return n;
    }
};

TEST_F(IdleLoopsOnMachine, D9WaitComputesTheSameWorkRamWithFewerInstructions)
{
    const uint64_t resumes = interp_resume_total();
    RunResult fast = run("hirom_d9wait", 120, false);
    const uint64_t d9_exits = resume_reasons(INTERP_REASON_D9_IRQ, resumes);
    ASSERT_LE(interp_resume_total() - resumes, INTERP_RESUME_HISTORY);
    RunResult slow = run("hirom_d9wait", 120, true);
    ASSERT_EQ(fast.crcs.size(), slow.crcs.size());
    for (size_t f = 0; f < fast.crcs.size(); f++)
        ASSERT_EQ(fast.crcs[f], slow.crcs[f]) << "frame " << f;
    EXPECT_NE(fast.crcs.front(), fast.crcs.back()) << "the main loop ran";
    EXPECT_GE(d9_exits, 100u);
    EXPECT_GT(fast.instructions, 0u);
    EXPECT_GE(slow.instructions, 10 * fast.instructions)
        << "with the wait " << fast.instructions << ", without " << slow.instructions;
}

TEST_F(IdleLoopsOnMachine, IdleBranchEndsSlicesQuiescent)
{
    const uint64_t resumes = interp_resume_total();
    RunResult r = run("lorom_idle", 20, false);
    EXPECT_GT(interp_resume_total() - resumes, 20u * 50u) << "many short slices in each frame";
    EXPECT_GT(resume_reasons(INTERP_REASON_QUIESCENT, resumes), 900u) << "ended early, as quiescent";
    // Every NMI still came: the frame counter at $0010 changes work RAM
    // in every frame after the first two.
    for (size_t f = 2; f < r.crcs.size(); f++)
        EXPECT_NE(r.crcs[f], r.crcs[f - 1]) << "frame " << f;
}

} // namespace
