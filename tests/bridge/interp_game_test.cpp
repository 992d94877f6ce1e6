// The interpreter-only game body on the stand-in machine: whole frames from
// the reset vector, NMI and IRQ dispatch, WAI idling and frame deadlines.
#include <gtest/gtest.h>

#include <string>

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "core/bridge/interp_game.h"
#include "core/state/state_stream.h"
#include "test_machine.h"
#include "test_util.h"

namespace {

class InterpGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmach::reset();
        interp_bridge_reset_switches();
        interp_clear_registrations();
        recomp_aot_set_tables(nullptr, 0, nullptr, 0);
        interp_game_reset();
        interp_take_wait_flag();
    }
    void load(const char *name) { tmach::load_lorom(testutil::read_file(testutil::rom_path(name))); }
    uint16_t wram16(uint16_t off) { return uint16_t(tmach::mem(0x7E0000u + off) | tmach::mem(0x7E0000u + off + 1) << 8); }
    void frame()
    {
        recomp_frame_begin();
        interp_only_game_info.run_frame();
    }
};

TEST_F(InterpGame, GameInfoRecord)
{
    EXPECT_STREQ(interp_only_game_info.title_id, "quorvex");
    EXPECT_STREQ(interp_only_game_info.save_prefix, "save");
    EXPECT_EQ(interp_only_game_info.run_frame, interp_game_run_frame);
    EXPECT_EQ(interp_only_game_info.draw, interp_game_render_frame);
    EXPECT_EQ(interp_only_game_info.reserved_3, interp_game_reset);
    // a console reset must start the guest again from its reset vector
    EXPECT_EQ(interp_only_game_info.reset, interp_game_reset);
    EXPECT_EQ(interp_only_game_info.input_filter, nullptr);

    // The resume address and WAI idling travel with save states.
    uint8_t buf[16] = {};
    StateStreamBuffer w;
    savestate_stream_buffer(&w, buf, sizeof buf, 1);
    interp_game_resume_pc = 0x80ABCD;
    interp_game_wai_idle = 1;
    interp_only_game_info.state_save(&w.base);
    EXPECT_EQ(w.position, 5u);
    interp_game_resume_pc = 0;
    interp_game_wai_idle = 0;
    ASSERT_EQ(buf[2], 0x80);
    buf[2] = 0xF0;
    buf[3] = 0x5A; // bits above the 24-bit address are dropped
    StateStreamBuffer r;
    savestate_stream_buffer(&r, buf, w.position, 0);
    interp_only_game_info.state_load(&r.base, 10);
    EXPECT_EQ(interp_game_resume_pc, 0xF0ABCDu);
    EXPECT_EQ(interp_game_wai_idle, 1);
    interp_game_reset();
}

TEST_F(InterpGame, InstructionTestRomPassesAndFramesEndAtTheirDeadline)
{
    load("lorom_cputest");
    frame();
    EXPECT_EQ(wram16(6), 0xA55A);
    EXPECT_EQ(wram16(0), wram16(2)) << "failures: " << wram16(4) / 2 << " first " << wram16(0x10);
    EXPECT_EQ(wram16(4), 0);
    // the first frame ends at line 225; later ones a whole frame later,
    // although the guest waits in WAI with interrupts disabled
    EXPECT_EQ(g_cpu.master_clock, 225u * 1364u);
    EXPECT_EQ(tmach::machine().master_clock, g_cpu.master_clock);
    EXPECT_EQ(interp_game_wai_idle, 1);
    for (int k = 1; k <= 3; k++) {
        frame();
        EXPECT_EQ(g_cpu.master_clock, 225u * 1364u + uint64_t(k) * 357368u);
    }
}

TEST_F(InterpGame, NmiCountIsOneLessThanFrames)
{
    load("lorom_nmicount");
    frame();
    EXPECT_EQ(wram16(0x10), 0); // first frame: reset vector, no NMI
    for (int n = 2; n <= 6; n++) {
        frame();
        EXPECT_EQ(wram16(0x10), n - 1);
    }
    EXPECT_EQ(tmach::machine().nmi_active, 0);
}

TEST_F(InterpGame, HirqInterruptsOncePerLine)
{
    load("lorom_hirqcount");
    frame();
    frame();
    uint16_t before = wram16(0x12);
    uint16_t main_before = wram16(0x14);
    frame();
    EXPECT_EQ(uint16_t(wram16(0x12) - before), 262);
    EXPECT_GT(uint16_t(wram16(0x14) - main_before), 262); // the main program ran between them
}

TEST_F(InterpGame, ResetStartsAgainFromResetVector)
{
    load("lorom_nmicount");
    frame();
    frame();
    EXPECT_NE(interp_game_resume_pc, 0u);
    interp_game_reset();
    EXPECT_EQ(interp_game_resume_pc, 0u);
    EXPECT_EQ(interp_game_wai_idle, 0);
    uint16_t count = wram16(0x10);
    frame(); // starts at the reset vector: no NMI dispatched, counter cleared
    EXPECT_EQ(wram16(0x10), 0);
    (void)count;
}

TEST_F(InterpGame, NoMachineDoesNothing)
{
    g_snes = nullptr;
    interp_game_run_frame();
    interp_game_render_frame();
    EXPECT_EQ(interp_game_resume_pc, 0u);
    EXPECT_FALSE(interp_game_irq_pending());
}

} // namespace
