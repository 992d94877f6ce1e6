// Trace switches of the bridge: watched runs, register-write and port lines,
// and the bad-bank trap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "test_machine.h"

namespace {

// The trace switches come from environment variables, which outlive a test. TearDown removes them
// and has the bridge drop the values it read, so that later tests run without traces.
class BridgeDiag : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmach::reset();
        recomp_aot_set_tables(nullptr, 0, nullptr, 0);
        interp_clear_registrations();
        recomp_frame_begin();
    }
    void TearDown() override
    {
        for (const char *n : {"ORVANE_IBRWATCH", "ORVANE_IBRWATCH_FRAME", "ORVANE_REGWRITE_DIAG",
                              "ORVANE_APU_PORT_DIAG", "ORVANE_XCE_TRACE", "ORVANE_TRAP_BADPB"})
            unsetenv(n);
        interp_bridge_reset_switches();
    }
    // Rereads the switches first, so a setenv made just before the call takes effect. The stack
    // holds $7FFF as a JSR would leave it: the final RTS lifts S from $01FD to $01FF, which ends
    // the run.
    std::string run(uint32_t start)
    {
        interp_bridge_reset_switches();
        tmach::mem(0x0001FF) = 0x7F;
        tmach::mem(0x0001FE) = 0xFF;
        g_cpu.s = 0x01FD;
        testing::internal::CaptureStderr();
        interp_call(&g_cpu, start, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(BridgeDiag, WatchedRunsByRangeAndFrame)
{
    // INX, then RTS at $808001, the address the return line must show.
    tmach::put(0x808000, {0xE8, 0x60});
    setenv("ORVANE_IBRWATCH", "808000-80FFFF", 1);
    std::string err = run(0x808000);
    EXPECT_NE(err.find("[ibr] ENTER frame=0 pc=$808000 s_exit=$01FD cpu->S=$01FD\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[ibr] ret  op=$60 pc=$808001 sp=$01FF (s_enter=$01FD exit=1)\n"), std::string::npos) << err;
    // The run happens in frame 0, so a watch that begins at frame 100 prints nothing.
    setenv("ORVANE_IBRWATCH_FRAME", "100", 1);
    EXPECT_EQ(run(0x808000), "");
    // A range that cannot be parsed switches the watch off, even without a frame limit.
    setenv("ORVANE_IBRWATCH", "not a range", 1);
    unsetenv("ORVANE_IBRWATCH_FRAME");
    EXPECT_EQ(run(0x808000), "");
}

TEST_F(BridgeDiag, RegisterWriteAndPortLines)
{
    // LDA #$0F, STA $2100, STA $2140, XCE twice, RTS. The first XCE follows 2 + 3 + 3 bytes, hence
    // pc=$008008. Carry and e are both 0, so the swap shows 0->0.
    tmach::put(0x008000, {0xA9, 0x0F, 0x8D, 0x00, 0x21, 0x8D, 0x40, 0x21, 0xFB, 0xFB, 0x60});
    setenv("ORVANE_REGWRITE_DIAG", "1", 1);
    setenv("ORVANE_APU_PORT_DIAG", "1", 1);
    setenv("ORVANE_XCE_TRACE", "1", 1);
    std::string err = run(0x008000);
    EXPECT_NE(err.find("[regwrite] -> $2100 = 0F\n[regwrite]    $2100 done\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[apu_port] write $2140=0F master="), std::string::npos) << err;
    EXPECT_NE(err.find("[xce] f=0 pc=$008008 e=0->0 sp=$01FD\n"), std::string::npos) << err;
}

TEST_F(BridgeDiag, BadBankTrapEndsProgram)
{
    // The code goes by JML from bank $00 through $7E to $40. The trap must name only $40, so
    // running in work RAM does not set it off.
    tmach::put(0x008000, {0x5C, 0x00, 0x00, 0x7E, 0x00});
    tmach::put(0x7E0000, {0x5C, 0x00, 0x80, 0x40});
    tmach::put(0x408000, {0xEA});
    tmach::unmap_bank(0x40);
    setenv("ORVANE_TRAP_BADPB", "1", 1);
    interp_bridge_reset_switches();
    g_cpu.s = 0x01FD;
    // The exit happens in a child process, which leaves the test program itself running.
    EXPECT_EXIT(interp_call(&g_cpu, 0x008000, g_cpu.s, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0),
                ::testing::ExitedWithCode(43),
                "\\[trap-badpb\\] interp entered PB=\\$40 at pc=\\$408000 op=\\$EA");
}

} // namespace

namespace {

// Code in a bank outside the system banks that has ROM behind it runs with
// the trap on; only a bank with nothing behind it ends the program.
TEST_F(BridgeDiag, BadBankTrapSparesMappedBanks)
{
    tmach::put(0x008000, {0x5C, 0x00, 0x80, 0xC0}); // JML $C08000
    tmach::put(0xC08000, {0xE8, 0x5C, 0x00, 0x90, 0x00}); // INX ; JML $009000
    tmach::put(0x009000, {0x60});
    tmach::unmap_bank(0x40);
    setenv("ORVANE_TRAP_BADPB", "1", 1);
    g_cpu.x = 0;
    std::string err = run(0x008000);
    EXPECT_EQ(err.find("[trap-badpb]"), std::string::npos) << err;
    EXPECT_EQ(g_cpu.x, 1);
}

} // namespace
