// Write logs (call trace, address range, halt) and the audio log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "diag_support.h"
#include "core/bridge/bridge.h"
#include "core/diag/audio_log.h"
#include "host/diag/wlog.h"
#include "test_util.h"

namespace fs = std::filesystem;
using diagtest::MachineScope;

namespace {

// These tests feed writes and audio events straight into the loggers and compare the resulting
// text, exit code or counters with exact expectations. Registers, frame and function name come
// from the fake machine, and the environment switches must be set before the first logging call.
// The write logs keep their files open, so a reset has to come between the last write and the
// read. The halt cases end the process and therefore run in a child through EXPECT_EXIT.
class WriteLog : public ::testing::Test {
protected:
    // Clears the switches as well, so variables set outside the test program cannot turn a log on.
    void SetUp() override
    {
        wlog_reset_for_tests();
        for (const char *n : {"ORVANE_WLOG", "ORVANE_WLOG_MAXCALLS", "ORVANE_WLOG_ADDR", "ORVANE_WLOG_ADDR_CAP",
                              "ORVANE_WLOG_STATE", "ORVANE_WLOG_ADDR_HALT"})
            unsetenv(n);
    }
    void TearDown() override
    {
        wlog_reset_for_tests();
        // Run again for its loop over the variables, which leaves none of them set for later
        // tests.
        SetUp();
    }
    // Ends the logging session, so it belongs after the last write of a test.
    std::string text(const char *name)
    {
        wlog_reset_for_tests(); // closes and flushes the files
        return testutil::read_text(dir / name);
    }
    MachineScope scope;
    testutil::TempDir dir;
};

TEST_F(WriteLog, CallTraceCountsOnlyCallsThatWrite)
{
    setenv("ORVANE_WLOG", (dir / "w.log").c_str(), 1);
    // Two calls are allowed. The one without writes must not use up a number, so the third call
    // entered still gets number 1 and is traced.
    setenv("ORVANE_WLOG_MAXCALLS", "2", 1);
    scope.m.regs = {0x1234, 0x0010, 0x0020, 0x1FF0, 0, 0x7E, 0x80, 1, 0};
    ASSERT_TRUE(wlog_active());
    wlog_enter_call("vram_payload_handler_M1X1_008000");
    EXPECT_FALSE(wlog_active()); // one call at a time
    // Changed inside the call: the CALL line has to show A=1234 from the entry and the EXIT line
    // A=BEEF from the end.
    scope.m.regs.a = 0xBEEF;
    wlog_write(0x7E, 0x1E00, 0x12, 1);
    wlog_write(0x00, 0x0100, 0xABCD, 2);
    wlog_exit_call();
    wlog_enter_call("quiet"); // writes nothing: not counted, prints nothing
    wlog_exit_call();
    wlog_write(0x7E, 0x0000, 1, 1); // outside a traced call
    wlog_enter_call("second");
    wlog_write(0x7F, 0xFFFF, 0x5, 1);
    wlog_exit_call();
    EXPECT_FALSE(wlog_active()); // the maximum is reached
    EXPECT_EQ(text("w.log"), "# CALL 0 vram_payload_handler_M1X1_008000 A=1234 X=0010 Y=0020 M=1 Xf=0 DB=7E PB=80\n"
                             "7E:1E00=12 w1\n00:0100=ABCD w2\n"
                             "# EXIT 0 A=BEEF X=0010 Y=0020 M=1 Xf=0 DB=7E\n"
                             "# CALL 1 second A=BEEF X=0010 Y=0020 M=1 Xf=0 DB=7E PB=80\n7F:FFFF=05 w1\n"
                             "# EXIT 1 A=BEEF X=0010 Y=0020 M=1 Xf=0 DB=7E\n");
}

// With no file named, the calls must do nothing and need no file or output.
TEST_F(WriteLog, CallTraceOffWithoutFile)
{
    EXPECT_FALSE(wlog_active());
    wlog_enter_call("x");
    wlog_write(0, 0, 0, 1);
    wlog_exit_call();
}

// Both ends belong to the range and the bank is ignored: 1E00 and 1EFF are logged from banks 7E,
// 00 and 80, while the neighbours 1DFF and 1F00 are not. The limits are hexadecimal in either case
// of letters.
TEST_F(WriteLog, AddressRangeInAnyBank)
{
    setenv("ORVANE_WLOG_ADDR", ("1e00:1EFF:" + (dir / "a.log").string()).c_str(), 1);
    scope.m.frame = 42;
    scope.m.function = "func_00_8000";
    wlog_addr_write(0x7E, 0x1E00, 0x01, 1, nullptr);
    wlog_addr_write(0x00, 0x1E00, 0x0203, 2, "dma");
    wlog_addr_write(0x7E, 0x1F00, 0x04, 1, nullptr);
    wlog_addr_write(0x7E, 0x1DFF, 0x04, 1, nullptr);
    // Without a function name the line ends in a question mark.
    scope.m.function = nullptr;
    wlog_addr_write(0x80, 0x1EFF, 0xFF, 1, nullptr);
    EXPECT_EQ(text("a.log"), "f42     7E:1E00=01 w1 func_00_8000\n"
                             "f42     00:1E00=0203 w2 func_00_8000 via=dma\n"
                             "f42     80:1EFF=FF w1 ?\n");
}

TEST_F(WriteLog, BusWriteReachesBothLogs)
{
    setenv("ORVANE_WLOG", (dir / "t.log").c_str(), 1);
    setenv("ORVANE_WLOG_ADDR", ("0:FFFF:" + (dir / "r.log").string()).c_str(), 1);
    wlog_enter_call("f");
    wlog_bus_write(0x7E, 0x0002, 0x09, 1);
    wlog_exit_call();
    // A single reset closes both files; the text helper would do it once for each file.
    wlog_reset_for_tests();
    EXPECT_NE(testutil::read_text(dir / "t.log").find("7E:0002=09 w1\n"), std::string::npos);
    EXPECT_EQ(testutil::read_text(dir / "r.log"), "f0      7E:0002=09 w1 ?\n");
}

// The cap counts lines and accepts a hexadecimal prefix: five writes match, and two are kept.
TEST_F(WriteLog, AddressRangeCap)
{
    setenv("ORVANE_WLOG_ADDR", ("0:FFFF:" + (dir / "c.log").string()).c_str(), 1);
    setenv("ORVANE_WLOG_ADDR_CAP", "0x2", 1);
    for (int i = 0; i < 5; i++)
        wlog_addr_write(0x7E, (uint16_t)i, 0, 1, nullptr);
    std::string t = text("c.log");
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 2);
}

TEST_F(WriteLog, RegisterStatePeeksWithoutTheBus)
{
    setenv("ORVANE_WLOG_ADDR", ("0:FFFF:" + (dir / "s.log").string()).c_str(), 1);
    setenv("ORVANE_WLOG_STATE", "", 1); // set at all
    scope.m.regs = {0x0001, 0x0002, 0x0003, 0x01FF, 0x0100, 0x7E, 0, 0, 1};
    scope.m.interp_pc = 0x00C0DE;
    wlog_addr_write(0x7E, 0x0000, 0x00, 1, nullptr);
    // The fake peek returns the low byte of the address it is given.
    EXPECT_EQ(text("s.log"), "f0      7E:0000=00 w1 ? A=0001 X=0002 Y=0003 S=01FF D=0100 DB=7E M=0 Xf=1 IPC=00C0DE "
                             "p34=363534 p38=3938 p3C=3D3C p3E=3F3E p42=42 p46=46 p4A=4A p4E=4E p52=52 p53=53 "
                             "p54=5554 p56=56 p57=57\n");
    // Each recorded peek address must have bank 0.
    for (uint32_t a : scope.m.peeks)
        EXPECT_EQ(a >> 16, 0u);
}

// A word written at 1E00 puts its high byte at 1E01, the watched address. 0x7F12 gives 7F, one
// below the minimum of 80, and 0x8012 gives exactly 80. The second write uses bank 00, so the low
// work RAM is watched through that bank too.
TEST_F(WriteLog, HaltOnHighByteOfAWordExitsWith42)
{
    auto run = [] {
        setenv("ORVANE_WLOG_ADDR_HALT", "1E01:80", 1);
        wlog_addr_write(0x7E, 0x1E00, 0x7F12, 2, nullptr); // high byte below the minimum
        wlog_addr_write(0x00, 0x1E00, 0x8012, 2, nullptr);
        // Reached only when nothing halted; the exit code 0 then fails the expectation of 42.
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(42),
                "\\[wlog_addr\\] HALT: write of 80 to g_ram\\[1E01\\] at frame=0 func=\\? IPC=000000 -- exiting for "
                "post-mortem");
}

TEST_F(WriteLog, HaltPrintsRecentStepsWhenAvailable)
{
    auto run = [] {
        // The address counts through both work RAM banks, so offset 0 of bank 7F is 10000.
        setenv("ORVANE_WLOG_ADDR_HALT", "10000:1", 1);
        // Set only in the child process, so it needs no clean-up. The count it receives is printed
        // to prove that 512 steps are asked for.
        interp_recent_dump_hook = [](int count, FILE *f) { fprintf(f, "recent %d\n", count); };
        wlog_addr_write(0x7F, 0x0000, 0x01, 1, nullptr);
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(42), "g_ram\\[10000\\].*\n.*recent 512");
}

TEST_F(WriteLog, NoHaltBelowMinimumOrElsewhereThenHaltAtTheMinimum)
{
    // Each write that must not halt leaves a mark on standard error; the
    // halt line has to come after all of them, from the last write only.
    auto run = [] {
        setenv("ORVANE_WLOG_ADDR_HALT", "0010:80", 1);
        wlog_addr_write(0x7E, 0x0010, 0x7F, 1, nullptr);  // below the minimum
        fputs("after-below\n", stderr);
        wlog_addr_write(0x7E, 0x0011, 0xFF, 1, nullptr);  // another address
        fputs("after-elsewhere\n", stderr);
        wlog_addr_write(0x40, 0x0010, 0xFF, 1, nullptr);  // not work RAM
        fputs("after-bank\n", stderr);
        wlog_addr_write(0x7E, 0x0010, 0x80, 1, nullptr);  // at the minimum
        fputs("not-reached\n", stderr);
        std::exit(0);
    };
    // Anchored at the start, so a halt line printed before the three marks cannot match.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(42),
                "^after-below\nafter-elsewhere\nafter-bank\n\\[wlog_addr\\] HALT: write of 80 to g_ram\\[0010\\]");
}

class AudioLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable is removed before the reset, so statistics start switched off.
        unsetenv("ORVANE_AUDIO_STATS");
        audio_log_reset_for_tests();
    }
    void TearDown() override
    {
        audio_log_reset_for_tests();
        unsetenv("ORVANE_AUDIO_STATS");
    }
    MachineScope scope;
};

// Repeated reads of an unchanged value add no event, but both equal queued values do. That leaves
// 8 events from the 11 log calls.
TEST_F(AudioLog, ChangedValuesOnlyForReads)
{
    scope.m.frame = 3;
    audio_log_port_read(0, 1);
    audio_log_port_read(0, 1);
    // 4 becomes port 0, whose last value was 1, so the 2 counts as a change.
    audio_log_port_read(4, 2); // port is masked to 0
    audio_log_spc_port_read(1, 5);
    audio_log_spc_port_read(1, 5);
    audio_log_spc_port_write(1, 5);
    audio_log_spc_port_write(1, 6);
    audio_log_port_queue(2, 9);
    audio_log_port_queue(2, 9);
    // Advances the sample count to 1, which the next event must carry.
    audio_stats_tick(0, 0, 0, 10);
    // Only the low byte is stored: 0x107 becomes 7.
    audio_log_port_write(3, 0x100 + 7);
    AudioPortEvent ev[16];
    uint64_t oldest = 99, total = 0;
    int n = audio_log_read_events(0, 16, ev, &oldest, &total);
    ASSERT_EQ(n, 8);
    EXPECT_EQ(total, 8u);
    EXPECT_EQ(oldest, 0u);
    int kinds[] = {AUDIO_EV_CPU_RD, AUDIO_EV_CPU_RD, AUDIO_EV_SPC_RD, AUDIO_EV_SPC_WR,
                   AUDIO_EV_SPC_WR, AUDIO_EV_CPU_WR, AUDIO_EV_CPU_WR, AUDIO_EV_CPU_AP};
    for (int i = 0; i < n; i++)
        EXPECT_EQ(ev[i].event, kinds[i]) << i;
    EXPECT_EQ(ev[1].port, 0);
    EXPECT_EQ(ev[1].value, 2);
    EXPECT_EQ(ev[7].value, 7);
    EXPECT_EQ(ev[7].sample, 1u);
    EXPECT_EQ(ev[7].frame, 3u);
    EXPECT_STREQ(audio_log_event_name(AUDIO_EV_SPC_WR), "spc_wr");
    // Reading from number 6 of 8 leaves two events. The two output pointers may be null.
    n = audio_log_read_events(6, 16, ev, nullptr, nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ev[0].event, AUDIO_EV_CPU_WR);
}

// Ten events more than the ring holds push out numbers 0 to 9. The oldest one left is number 10,
// and its value is 10 as well.
TEST_F(AudioLog, RingKeepsTheNewest)
{
    for (uint32_t i = 0; i < AUDIO_LOG_RING + 10; i++)
        audio_log_port_queue(0, (int)(i & 0xFF));
    // Static, to keep an array of this length off the stack.
    static AudioPortEvent ev[AUDIO_LOG_RING];
    uint64_t oldest = 0, total = 0;
    int n = audio_log_read_events(0, (int)AUDIO_LOG_RING, ev, &oldest, &total);
    EXPECT_EQ(n, (int)AUDIO_LOG_RING);
    EXPECT_EQ(oldest, 10u);
    EXPECT_EQ(total, AUDIO_LOG_RING + 10u);
    EXPECT_EQ(ev[0].value, 10);
}

// Six of the eight ticks drop their sample, but neighbouring drops join into one run until
// something ends it. A consumed block, a DSP event, a kept sample or too many events in between
// each start a new run, which makes five.
TEST_F(AudioLog, DropRuns)
{
    audio_stats_tick(0, 0, 1, 5);      // run 1
    audio_stats_tick(300, 0, 1, 5);    // continues, audible
    audio_log_consumed_block(10, 3);   // ends the run
    audio_stats_tick(0, -257, 1, 5);   // run 2, audible
    audio_log_dsp_event(0x4C, 1);      // ends the run
    audio_stats_tick(0, 0, 1, 9);      // run 3
    audio_stats_tick(0, 0, 0, 2);
    // Not audible: 300 and -257 count, 256 does not, so the size must be above 256.
    audio_stats_tick(0, 256, 1, 2);    // run 4
    for (int i = 0; i < 16384; i++)
        audio_log_port_queue(0, 0);
    audio_stats_tick(0, 0, 1, 2);      // too many events since run 4 began: run 5
    audio_log_set_source(1);
    // The only tick made under source 1, hence prod_cpu of 1.
    audio_stats_tick(0, 0, 0, 1);
    audio_log_set_source(0);
    audio_log_underflow(0, 30);
    audio_log_priming(0);
    AudioStats s;
    audio_log_get_stats(&s);
    EXPECT_EQ(s.produced, 8u);
    EXPECT_EQ(s.dropped, 6u);
    EXPECT_EQ(s.dropped_audible, 2u);
    EXPECT_EQ(s.drop_runs, 5u);
    EXPECT_EQ(s.consume_calls, 1u);
    EXPECT_EQ(s.consumed_frames, 10u);
    EXPECT_EQ(s.hiwater, 9u);
    EXPECT_EQ(s.prod_cpu, 1u);
    EXPECT_EQ(s.underflows, 1u);
    EXPECT_EQ(s.missing_frames, 30u);
    EXPECT_EQ(s.priming, 1u);
}

// Only the exact text 1 selects standard error, so 01 is a file name. It is relative, hence the
// change of folder, and the line already there must survive.
TEST_F(AudioLog, StatisticsAppendToANamedFile)
{
    testutil::TempDir dir;
    {
        testutil::ChangeDir cd(dir.path());
        testutil::write_text(dir / "01", "kept\n");
        setenv("ORVANE_AUDIO_STATS", "01", 1);
        audio_stats_tick(1, 1, 0, 4);
        audio_log_reset_for_tests(); // closes the file
    }
    std::string t = testutil::read_text(dir / "01");
    ASSERT_EQ(t.rfind("kept\n# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls "
                      "occupancy hiwater prod_cpu prod_audio missing_frames priming\n",
                      0),
              0u);
    // The match starts behind the time in the first column, which varies. After it come 1 produced
    // sample and an occupancy and high-water mark of 4.
    EXPECT_NE(t.find(" 1 0 0 0 0 0 0 4 4 0 0 0 0\n"), std::string::npos);
}

TEST_F(AudioLog, StatisticsOffForZeroOrEmpty)
{
    for (const char *v : {"0", ""}) {
        // Without a reset for each value, the choice made for the one before could stay in force.
        audio_log_reset_for_tests();
        setenv("ORVANE_AUDIO_STATS", v, 1);
        testing::internal::CaptureStderr();
        audio_stats_tick(0, 0, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << v;
    }
    audio_log_reset_for_tests();
    setenv("ORVANE_AUDIO_STATS", "1", 1);
    testing::internal::CaptureStderr();
    audio_stats_tick(0, 0, 0, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("# ms produced"), std::string::npos);
}

} // namespace
