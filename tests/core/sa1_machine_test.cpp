// SA-1 cartridges in the whole machine: the fixture cartridge runs to its
// end through the interpreter-only body, and the chip goes on running after
// a console reset in the middle of the run and after loading a state whose
// clock lies ahead of the console's.
#include <gtest/gtest.h>

#include <vector>

#include "chips/sa1/sa1.h"
#include "core/bridge/interp_game.h"
#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "test_util.h"

namespace {

class Sa1Machine : public ::testing::Test {
protected:
    void load()
    {
        rom_ = testutil::read_file(testutil::rom_path("sa1_fixture"));
        ASSERT_NE(snes_machine_build(rom_.data(), uint32_t(rom_.size())), nullptr);
        ASSERT_NE(g_snes->cart->sa1, nullptr);
        snes_set_game_info(&interp_only_game_info);
        interp_game_reset();
    }
    void TearDown() override
    {
        snes_set_game_info(nullptr);
        interp_game_reset();
        snes_machine_destroy();
    }
    Sa1State *chip() const { return g_snes->cart->sa1; }
    bool done() const { return g_snes->wram[0x2800] == 0xA5; }
    // Frames until the fixture's done flag, at most `limit`.
    int run_until_done(int limit)
    {
        for (int f = 1; f <= limit; f++) {
            snes_run_frame(0);
            if (done()) return f;
        }
        return -1;
    }
    void expect_all_marks()
    {
        for (int g = 0; g < 7; g++) EXPECT_EQ(g_snes->wram[0x2600 + g], 1) << "group " << g;
    }
    // The chip keeps pace with the console and executes instructions.
    void expect_running()
    {
        uint64_t n = chip()->instructions;
        snes_run_frame(0);
        EXPECT_GT(chip()->instructions, n + 10000);
        uint64_t now = g_cpu.master_clock;
        EXPECT_LE(chip()->clock, now + 1000);
        EXPECT_GE(chip()->clock + 1000, now);
    }
    std::vector<uint8_t> save()
    {
        StateStreamBuffer count;
        savestate_stream_buffer(&count, nullptr, 0, 1);
        snes_serialize(g_snes, &count.base);
        std::vector<uint8_t> out(count.position);
        StateStreamBuffer w;
        savestate_stream_buffer(&w, out.data(), out.size(), 1);
        snes_serialize(g_snes, &w.base);
        return out;
    }
    void restore(std::vector<uint8_t> &bytes)
    {
        StateStreamBuffer r;
        savestate_stream_buffer(&r, bytes.data(), bytes.size(), 0);
        snes_serialize(g_snes, &r.base);
        ASSERT_FALSE(r.failed);
    }
    std::vector<uint8_t> rom_;
};

TEST_F(Sa1Machine, FixtureRunsToItsEndWithEveryCheckPassing)
{
    load();
    ASSERT_GT(run_until_done(30), 0);
    expect_all_marks();
    expect_running();
}

TEST_F(Sa1Machine, ConsoleResetInTheMiddleOfTheRun)
{
    load();
    snes_run_frame(0);
    snes_run_frame(0); // the SA-1 waits for its timer IRQs
    ASSERT_FALSE(done());
    ASSERT_GT(chip()->instructions, 0u);
    snes_console_reset(1);
    EXPECT_EQ(chip()->clock, 0u) << "the chip's clock starts again";
    EXPECT_GT(g_cpu.master_clock, uint64_t(SA1_FRAME_CLOCKS));
    ASSERT_GT(run_until_done(30), 0) << "the S-CPU releases it again and it runs the whole program";
    expect_all_marks();
    expect_running();
}

TEST_F(Sa1Machine, StateSavedFurtherIntoTheRunLoads)
{
    load();
    ASSERT_GT(run_until_done(30), 0);
    for (int f = 0; f < 20; f++) snes_run_frame(0);
    std::vector<uint8_t> later = save();
    uint64_t saved_clock = chip()->clock;
    // a new run of the same cartridge, still early, loads it
    snes_set_game_info(nullptr);
    snes_machine_destroy();
    load();
    snes_run_frame(0);
    snes_run_frame(0);
    ASSERT_LT(g_cpu.master_clock + SA1_FRAME_CLOCKS, saved_clock);
    restore(later);
    EXPECT_EQ(chip()->clock, saved_clock);
    EXPECT_TRUE(done());
    snes_run_frame(0);
    expect_running();
    // and back to the state saved in this run before the load
    std::vector<uint8_t> now = save();
    snes_run_frame(0);
    restore(now);
    expect_running();
}

} // namespace
