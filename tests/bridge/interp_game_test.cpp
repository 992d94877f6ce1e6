// The interpreter-only game body on the stand-in machine: whole frames from
// the reset vector, NMI and IRQ dispatch, WAI idling and frame deadlines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "core/bridge/interp_game.h"
#include "core/cpu/cpu_state.h"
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

    interp_game_reset();
}

// The game's part of a state: the resume address, WAI idling and the
// processor's registers, read back through the P-setting rule.
TEST_F(InterpGame, StatePartCarriesTheRegisters)
{
    uint8_t buf[64] = {};
    StateStreamBuffer w;
    savestate_stream_buffer(&w, buf, sizeof buf, 1);
    interp_game_resume_pc = 0x80ABCD;
    interp_game_wai_idle = 1;
    g_cpu.a = 0x1234;
    g_cpu.x = 0x5678;
    g_cpu.y = 0xBEEF;
    g_cpu.s = 0x1E80;
    g_cpu.d = 0x0300;
    g_cpu.db = 0x7E;
    g_cpu.e = 0;
    g_cpu.m = 0;
    g_cpu.xf = 0;
    g_cpu.c = 1;
    g_cpu.i = 1;
    g_cpu.z = g_cpu.v = g_cpu.n = g_cpu.dec = 0;
    g_cpu.open_bus = 0x42;
    interp_only_game_info.state_save(&w.base);
    ASSERT_EQ(w.position, 42u);
    EXPECT_EQ(std::string((const char *)buf, 4), "IGST");
    std::vector<uint8_t> part(buf, buf + w.position);

    // Power-on registers, then the part loaded back.
    g_cpu.a = g_cpu.x = g_cpu.y = 0;
    g_cpu.s = 0x01FF;
    g_cpu.d = 0;
    g_cpu.db = 0;
    g_cpu.e = g_cpu.m = g_cpu.xf = 1;
    g_cpu.c = 0;
    g_cpu.open_bus = 0;
    interp_game_resume_pc = 0;
    interp_game_wai_idle = 0;
    const uint64_t clock = g_cpu.master_clock;
    ASSERT_EQ(part[10], 0x80);
    part[10] = 0xF0;
    part[11] = 0x5A; // bits above the 24-bit address are dropped
    StateStreamBuffer r;
    savestate_stream_buffer(&r, part.data(), part.size(), 0);
    interp_only_game_info.state_load(&r.base, 10);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(interp_game_resume_pc, 0xF0ABCDu);
    EXPECT_EQ(interp_game_wai_idle, 1);
    EXPECT_EQ(g_cpu.a, 0x1234);
    EXPECT_EQ(g_cpu.x, 0x5678);
    EXPECT_EQ(g_cpu.y, 0xBEEF);
    EXPECT_EQ(g_cpu.s, 0x1E80);
    EXPECT_EQ(g_cpu.d, 0x0300);
    EXPECT_EQ(g_cpu.db, 0x7E);
    EXPECT_EQ(g_cpu.e, 0);
    EXPECT_EQ(g_cpu.m, 0);
    EXPECT_EQ(g_cpu.xf, 0);
    EXPECT_EQ(g_cpu.c, 1);
    EXPECT_EQ(g_cpu.i, 1);
    EXPECT_EQ(g_cpu.p, 0x05);
    EXPECT_EQ(g_cpu.open_bus, 0x42);
    EXPECT_EQ(g_cpu.master_clock, clock) << "the running machine's clock stays";

    // Emulation mode forces 8-bit registers and the stack into page 1.
    part[13 + 22] = 1; // E in the saved form
    g_cpu.e = 0;
    savestate_stream_buffer(&r, part.data(), part.size(), 0);
    interp_only_game_info.state_load(&r.base, 10);
    EXPECT_EQ(g_cpu.e, 1);
    EXPECT_EQ(g_cpu.m, 1);
    EXPECT_EQ(g_cpu.xf, 1);
    EXPECT_EQ(g_cpu.s, 0x0180);
    EXPECT_EQ(g_cpu.x, 0x78);
    EXPECT_EQ(g_cpu.y, 0xEF);
    part[13 + 22] = 0;

    // Cut anywhere, or of an unknown block version: refused, nothing taken;
    // the skipping reader takes nothing either.
    interp_game_resume_pc = 0x1111;
    g_cpu.a = 0x9999;
    for (size_t n = 0; n < part.size(); n++) {
        savestate_stream_buffer(&r, part.data(), n, 0);
        interp_only_game_info.state_load(&r.base, 10);
        EXPECT_TRUE(r.failed) << n;
    }
    std::vector<uint8_t> future = part;
    future[4] = 2;
    savestate_stream_buffer(&r, future.data(), future.size(), 0);
    interp_only_game_info.state_load(&r.base, 10);
    EXPECT_TRUE(r.failed);
    StateStreamBuffer skip;
    savestate_stream_skip(&skip, part.data(), part.size());
    interp_only_game_info.state_load(&skip.base, 10);
    EXPECT_FALSE(skip.failed);
    EXPECT_EQ(skip.position, part.size());
    EXPECT_EQ(interp_game_resume_pc, 0x1111u);
    EXPECT_EQ(g_cpu.a, 0x9999);

    // The form written before the block had a tag: the resume address and
    // the WAI byte; the registers stay those of the running game.
    uint8_t old[5] = {0xCD, 0xAB, 0xF0, 0x00, 1};
    savestate_stream_buffer(&r, old, sizeof old, 0);
    interp_only_game_info.state_load(&r.base, 10);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(interp_game_resume_pc, 0xF0ABCDu);
    EXPECT_EQ(interp_game_wai_idle, 1);
    EXPECT_EQ(g_cpu.a, 0x9999);
    savestate_stream_buffer(&r, old, 4, 0);
    interp_only_game_info.state_load(&r.base, 10);
    EXPECT_TRUE(r.failed);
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
