// The interpreter-only body on the real machine (not the bridge tests'
// stand-in): interrupts, frame deadlines and access timing as the machine
// core counts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chips/apu/module/apu.h"
#include "core/bridge/bridge.h"
#include "core/bridge/interp_game.h"
#include "core/build/machine_build.h"
#include "core/cpu/cpu_state.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "test_util.h"

namespace {

class InterpOnMachine : public ::testing::Test {
protected:
    void load(const char *name)
    {
        rom_ = testutil::read_file(testutil::rom_path(name));
        ASSERT_NE(snes_machine_build(rom_.data(), uint32_t(rom_.size())), nullptr);
        snes_set_game_info(&interp_only_game_info);
        interp_game_reset();
    }
    void TearDown() override
    {
        snes_set_game_info(nullptr);
        interp_game_reset();
        snes_machine_destroy();
    }
    uint16_t wram16(uint32_t off) const { return uint16_t(g_snes->wram[off] | g_snes->wram[off + 1] << 8); }
    std::vector<uint8_t> rom_;
};

TEST_F(InterpOnMachine, InstructionTestRomPasses)
{
    load("lorom_cputest");
    for (int i = 0; i < 3; i++)
        snes_run_frame(0);
    EXPECT_EQ(wram16(6), 0xA55A);
    EXPECT_GT(wram16(0), 50);
    EXPECT_EQ(wram16(0), wram16(2)) << "first failure " << wram16(0x10);
}

TEST_F(InterpOnMachine, NmiCountsOneLessThanFrames)
{
    load("lorom_nmicount");
    for (int n = 1; n <= 20; n++) {
        snes_run_frame(0);
        ASSERT_EQ(wram16(0x10), n - 1) << "after frame " << n;
    }
}

TEST_F(InterpOnMachine, HIrqFiresOncePerLine)
{
    load("lorom_hirqcount");
    snes_run_frame(0);
    snes_run_frame(0);
    uint16_t irqs = wram16(0x12), main_loop = wram16(0x14);
    snes_run_frame(0);
    EXPECT_EQ(uint16_t(wram16(0x12) - irqs), 262);
    EXPECT_GT(uint16_t(wram16(0x14) - main_loop), 262) << "the main program runs between them";
}

TEST_F(InterpOnMachine, FramesEndAtTheirDeadlineWhileTheGuestWaits)
{
    // The instruction test ends in WAI with interrupts disabled.
    load("lorom_cputest");
    snes_run_frame(0);
    uint64_t first = g_snes->master_clock;
    for (int k = 1; k <= 3; k++) {
        snes_run_frame(0);
        EXPECT_EQ(g_snes->master_clock - first, uint64_t(k) * SNES_CLOCKS_PER_FRAME) << "frame " << k;
    }
}

// Bus clocks plus 6 per internal cycle, with access times from the real
// memory map: LDA $2137 costs 8 (opcode) + 8 + 8 (operand) + 6 (the B bus),
// and from the FastROM mirror after $420D = 1, 6 + 6 + 6 + 6.
TEST_F(InterpOnMachine, LdaFromTheBBusCostsItsAccessClocks)
{
    rom_.assign(0x20000, 0xEA);
    const uint8_t code[] = {0xAD, 0x37, 0x21, 0x80, 0xFE}; // LDA $2137; BRA -2
    std::copy(code, code + sizeof code, rom_.begin());
    ASSERT_NE(snes_machine_build_as(rom_.data(), uint32_t(rom_.size()), 1 /* LoROM */, 0), nullptr);
    struct Case {
        uint32_t start;
        int fastrom;
        uint64_t clocks;
    } cases[] = {{0x008000, 0, 30}, {0x808000, 0, 30}, {0x808000, 1, 24}, {0x008000, 1, 30}};
    for (const Case &c : cases) {
        cpu_write8(&g_cpu, 0x00, 0x420D, uint8_t(c.fastrom));
        uint64_t m0 = g_cpu.master_clock;
        interp_set_deadline(m0 + 1); // stops at the first check, after one instruction
        interp_call_slice(&g_cpu, c.start);
        interp_set_deadline(0);
        EXPECT_EQ(g_cpu.master_clock - m0, c.clocks) << std::hex << c.start << " fastrom " << c.fastrom;
    }
}

// The sound module keeps time with the CPU from the reset, before the guest
// has written a port: at every frame end it has run the CPU's master clocks
// since the reset at 17,088 clocks per 357,368, DRAM refresh and idle lines
// included. A frame advances it at least 17,088 clocks, the first one after
// a reset too, which runs from line 0 to the vertical blank (225 lines).
TEST_F(InterpOnMachine, SoundModuleKeepsTheCpuTimeBeforeAnyPortWrite)
{
    struct Guest {
        const char *name;
        std::vector<uint8_t> code;
    } guests[] = {
        {"waits with interrupts off", {0x78, 0xCB, 0x80, 0xFD}}, // SEI; WAI; BRA -3
        {"loops on a branch", {0x78, 0x80, 0xFE}},               // SEI; BRA -2
    };
    continuous_apu = 1;
    for (const Guest &g : guests) {
        rom_.assign(0x20000, 0xEA);
        std::copy(g.code.begin(), g.code.end(), rom_.begin());
        rom_[0x7FFC] = 0x00; // reset vector $8000
        rom_[0x7FFD] = 0x80;
        ASSERT_NE(snes_machine_build_as(rom_.data(), uint32_t(rom_.size()), 1 /* LoROM */, 0), nullptr);
        snes_set_game_info(&interp_only_game_info);
        interp_game_reset();
        snes_console_reset(0);
        for (int round = 0; round < 2; round++) {
            // the second round after a console reset in the middle of a run
            uint64_t start = g_cpu.master_clock, frame_start = start, want = 0;
            for (int f = 1; f <= 4; f++) {
                snes_run_frame(0);
                uint64_t elapsed = g_cpu.master_clock - frame_start;
                uint64_t clocks = elapsed * 17088 / 357368;
                want += std::max<uint64_t>(clocks, 17088);
                frame_start = g_cpu.master_clock;
                if (f == 1) {
                    // to the start of line 225, past it by at most an instruction
                    EXPECT_GE(elapsed, 225u * 1364u) << g.name;
                    EXPECT_LT(elapsed, 225u * 1364u + 64u) << g.name;
                }
                EXPECT_EQ(apu_produced_clocks(), want) << g.name << ", frame " << f << ", round " << round;
            }
            EXPECT_GT(g_cpu.master_clock - start, 3u * 357368u);
            snes_console_reset(0);
        }
        snes_set_game_info(nullptr);
        interp_game_reset();
        snes_machine_destroy();
    }
    continuous_apu = 0;
}

} // namespace
