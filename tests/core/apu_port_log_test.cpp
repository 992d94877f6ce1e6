// CPU reads of the sound module's ports in the audio log, and the sound
// catch-up paths counted as frame-boundary work in the audio statistics.
#include <vector>

#include "chips/apu/module/apu.h"
#include "core/diag/audio_log.h"
#include "core/runtime/game_info.h"
#include "machine_fixture.h"

using namespace machine_test;

namespace {

class ApuPortLog : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        audio_log_reset_for_tests();
        guest_sync_active = 0;
        continuous_apu = 0;
        snes_frame = 0;
        frame_start_clock = 0;
        ASSERT_NE(build(CART_LOROM), nullptr);
        // The boot ROM announces itself with $AA/$BB on ports 0 and 1 and
        // then waits for the CPU.
        apu_run_cycles(m_->apu, 20000);
        ASSERT_EQ(m_->apu->out_ports[0], 0xAA);
        ASSERT_EQ(m_->apu->out_ports[1], 0xBB);
    }
    void TearDown() override
    {
        guest_sync_active = 0;
        snes_frame = 0;
        frame_start_clock = 0;
        audio_log_reset_for_tests();
        MachineTest::TearDown();
    }
    struct Read {
        int port, value;
        bool operator==(const Read &o) const { return port == o.port && value == o.value; }
    };
    static std::vector<Read> cpu_reads()
    {
        std::vector<AudioPortEvent> events(64);
        int n = audio_log_read_events(0, int(events.size()), events.data(), nullptr, nullptr);
        std::vector<Read> out;
        for (int i = 0; i < n; i++)
            if (events[i].event == AUDIO_EV_CPU_RD)
                out.push_back({events[i].port, events[i].value});
        return out;
    }
    static uint64_t boundary_samples()
    {
        AudioStats s;
        audio_log_get_stats(&s);
        return s.prod_cpu;
    }
    static uint64_t all_samples()
    {
        AudioStats s;
        audio_log_get_stats(&s);
        return s.produced;
    }
};

TEST_F(ApuPortLog, EveryCpuReadPathLogsChangedPortValues)
{
    // byte reads of recompiled code and of the machine bus, repeated values
    // logged once
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x2140), 0xAA);
    EXPECT_EQ(snes_read(m_, 0x802141), 0xBB);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x2140), 0xAA);
    // a word read covers two ports; the B-bus mirror $2144 is port 0 again
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x2142), 0x0000);
    m_->apu->out_ports[0] = 0x11;
    EXPECT_EQ(snes_io_read16(0x2144), 0xBB11);
    EXPECT_EQ(snes_read_bbus(m_, 0x40), 0x11);
    std::vector<Read> want = {{0, 0xAA}, {1, 0xBB}, {2, 0x00}, {3, 0x00}, {0, 0x11}};
    EXPECT_EQ(cpu_reads(), want);
    EXPECT_STREQ(audio_log_event_name(AUDIO_EV_CPU_RD), "cpu_rd");
}

TEST_F(ApuPortLog, ReadHooksChangeWhatTheLogSees)
{
    g_apu_read_hooks[0] = [](uint16_t addr, uint8_t *value) -> int {
        if (addr == 0x2141)
            *value = 0x42;
        return 0;
    };
    g_apu_read_hook_count = 1;
    EXPECT_EQ(snes_read(m_, 0x002141), 0x42);
    g_apu_read_hook_count = 0;
    std::vector<Read> want = {{1, 0x42}};
    EXPECT_EQ(cpu_reads(), want);
}

TEST_F(ApuPortLog, CatchUpOfOwedClocksIsBoundaryWork)
{
    audio_log_set_source(0);
    uint64_t produced = all_samples(), boundary = boundary_samples();
    m_->apu_owed = 6400.0;
    snes_apu_catch_up(m_);
    EXPECT_GT(all_samples(), produced);
    EXPECT_EQ(boundary_samples() - boundary, all_samples() - produced);
    EXPECT_EQ(audio_log_source(), 0);

    // inside other tagged work the tag in effect comes back
    audio_log_set_source(1);
    m_->apu_owed = 640.0;
    snes_apu_catch_up(m_);
    EXPECT_EQ(audio_log_source(), 1);
    audio_log_set_source(0);
}

TEST_F(ApuPortLog, GuestClockSyncOfAWordReadIsBoundaryWork)
{
    // a port write at the frame's start ties the guest clock to the sound
    // module's; 200,000 master clocks later the module is ~9,500 clocks behind
    guest_sync_active = 1;
    g_cpu.master_clock = 0;
    cpu_write8(&g_cpu, 0x00, 0x2143, 0x00);
    g_cpu.master_clock = 200000;
    uint64_t produced = all_samples(), boundary = boundary_samples();
    snes_io_read16(0x2140);
    EXPECT_GT(all_samples() - produced, 100u);
    EXPECT_EQ(boundary_samples() - boundary, all_samples() - produced);
    EXPECT_EQ(audio_log_source(), 0);
}

} // namespace
