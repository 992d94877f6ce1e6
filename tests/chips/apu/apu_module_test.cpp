// Sound-module registers, timers, batched running and its save-state block.
#include <gtest/gtest.h>

#include <cstring>

#include "apu_fixture.h"

namespace {

TEST(ApuRegisters, TimerReadsClearAndTargetsReadZero)
{
    ApuFixture f;
    f.apu->timers[0].output = 9;
    apu_write_io(f.apu, 0xFA, 0x40);
    EXPECT_EQ(apu_read_io(f.apu, 0xFA), 0);
    EXPECT_EQ(f.apu->timers[0].target, 0x40);
    EXPECT_EQ(apu_read_io(f.apu, 0xFD), 9);
    EXPECT_EQ(apu_read_io(f.apu, 0xFD), 0);
    EXPECT_EQ(apu_read_io(f.apu, 0xF0), 0);
    EXPECT_EQ(apu_read_io(f.apu, 0xF1), 0);
}

TEST(ApuRegisters, EnablingARunningTimerKeepsItsCounter)
{
    ApuFixture f;
    ApuTimer *t = &f.apu->timers[1];
    t->enabled = 1;
    t->counter = 3;
    t->output = 2;
    apu_write_io(f.apu, 0xF1, 0x02);
    EXPECT_EQ(t->counter, 3);
    EXPECT_EQ(t->output, 2);
    apu_write_io(f.apu, 0xF1, 0x00);
    apu_write_io(f.apu, 0xF1, 0x02);
    EXPECT_EQ(t->counter, 0);
    EXPECT_EQ(t->output, 0);
    EXPECT_EQ(f.apu->boot_rom_enabled, 0);
}

TEST(ApuRegisters, PortClearBitsAndBootRomOverlay)
{
    ApuFixture f;
    for (int p = 0; p < 4; p++)
        apu_set_port(f.apu, (uint8_t)p, (uint8_t)(0x10 + p));
    apu_write_io(f.apu, 0xF1, 0x90); // clear ports 0/1, keep the boot ROM
    EXPECT_EQ(apu_read_io(f.apu, 0xF4), 0);
    EXPECT_EQ(apu_read_io(f.apu, 0xF5), 0);
    EXPECT_EQ(apu_read_io(f.apu, 0xF6), 0x12);
    apu_write_io(f.apu, 0xFFC0, 0x55);
    EXPECT_EQ(apu_read_io(f.apu, 0xFFC0), 0xCD);
    apu_write_io(f.apu, 0xF1, 0x20);
    EXPECT_EQ(apu_read_io(f.apu, 0xFFC0), 0x55);
    EXPECT_EQ(apu_read_io(f.apu, 0xF6), 0);
}

TEST(ApuRegisters, DspAddressAndDataPort)
{
    ApuFixture f;
    apu_write_io(f.apu, 0xF2, 0x0C);
    apu_write_io(f.apu, 0xF3, 0x7F);
    EXPECT_EQ(f.dsp()->main_vol_l, 0x7F);
    EXPECT_EQ(apu_read_io(f.apu, 0xF3), 0x7F);
    apu_write_io(f.apu, 0xF2, 0x8C); // at $80 and above: no register write
    apu_write_io(f.apu, 0xF3, 0x11);
    EXPECT_EQ(f.dsp()->main_vol_l, 0x7F);
    EXPECT_EQ(apu_read_io(f.apu, 0xF3), 0x7F);
    EXPECT_EQ(f.apu->ram[0xF3], 0x11);
}

// Timer 2 (divider 16) with target 3: one output step per 48 clocks.
TEST(ApuTimers, BatchedAdvanceMatchesClockByClock)
{
    for (uint8_t target : {0, 1, 3, 200}) {
        ApuState a{}, b{};
        for (ApuState *s : {&a, &b}) {
            for (int n = 0; n < 3; n++) {
                s->timers[n].enabled = 1;
                s->timers[n].target = target;
                s->timers[n].counter = (uint8_t)(n * 7);
                s->timers[n].countdown = (uint8_t)(n * 5);
            }
        }
        uint32_t chunks[] = {1, 31, 128, 129, 1000, 65536, 7};
        for (uint32_t c : chunks) {
            apu_timers_advance(&a, c);
            for (uint32_t k = 0; k < c; k++)
                apu_timers_advance(&b, 1);
            for (int n = 0; n < 3; n++) {
                EXPECT_EQ(a.timers[n].countdown, b.timers[n].countdown) << int(target);
                EXPECT_EQ(a.timers[n].counter, b.timers[n].counter) << int(target);
                EXPECT_EQ(a.timers[n].output, b.timers[n].output) << int(target);
            }
        }
    }
}

TEST(ApuTimers, TargetZeroIsAPeriodOf256)
{
    ApuState a{};
    a.timers[2].enabled = 1;
    a.timers[2].target = 0;
    apu_timers_advance(&a, 16 * 255); // the first tick comes at once
    EXPECT_EQ(a.timers[2].output, 0);
    apu_timers_advance(&a, 16);
    EXPECT_EQ(a.timers[2].output, 1);
}

// A program that keeps timers, the S-DSP and the ports busy.
static void load_busy_program(ApuFixture &f)
{
    std::vector<uint8_t> prog = {
        0x8F, 0x10, 0xFA,             // mov $fa,#$10
        0x8F, 0x03, 0xFC,             // mov $fc,#$03
        0x8F, 0x05, 0xF1,             // mov $f1,#$05 (timers 0 and 2)
        0x8F, 0x0C, 0xF2,             // mov $f2,#$0c
        0x8F, 0x7F, 0xF3,             // mov $f3,#$7f
        // loop:
        0xE4, 0xFF,                   // mov a,$ff
        0x84, 0xF4,                   // adc a,$f4
        0xC4, 0xF5,                   // mov $f5,a
        0xE4, 0xFD,                   // mov a,$fd
        0xC4, 0xF6,                   // mov $f6,a
        0xAB, 0x20,                   // inc $20
        0x2F, 0xF3,                   // bra loop
    };
    f.load(0x0400, prog);
}

static std::vector<uint8_t> save_module(ApuState *apu)
{
    StateStreamBuffer counter;
    savestate_stream_buffer(&counter, nullptr, 0, 1);
    apu_serialize(apu, &counter.base);
    std::vector<uint8_t> out(counter.position);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, out.data(), out.size(), 1);
    apu_serialize(apu, &w.base);
    EXPECT_FALSE(w.failed);
    return out;
}

// The timers' first stage divides the same 1.024 MHz clock as the S-DSP's
// sample counter, in step from the reset: timers 0 and 1 step every 128
// clocks (8 kHz), on the clock of every fourth sample, timer 2 every 16 (64
// kHz), on every sample's clock and half-way between; a save state keeps
// that phase. Timers 0 and 2 run with target 1 (one output step a tick) from
// clock 1 on; the SPC700 stops at once (the boot ROM would clear them).
TEST(ApuTimers, FirstStageKeepsTheSampleGridFromTheReset)
{
    ApuFixture f;
    f.load(0x0400, {0xFF});
    apu_run_cycles(f.apu, 1);
    f.apu->timers[0].target = 1;
    f.apu->timers[2].target = 1;
    apu_write_io(f.apu, 0xF1, 0x05);
    auto step_and_check = [](ApuFixture &m, uint64_t until) {
        for (uint64_t c = m.apu->sync.clock; c < until; c++) {
            uint32_t samples = m.dsp()->ring_write;
            uint8_t out0 = m.apu->timers[0].output, out2 = m.apu->timers[2].output;
            apu_run_cycles(m.apu, 1); // clock c
            bool sample = m.dsp()->ring_write != samples;
            EXPECT_EQ(sample, c % 32 == 0) << "clock " << c;
            EXPECT_EQ(m.apu->timers[0].output != out0, c % 128 == 0) << "clock " << c;
            EXPECT_EQ(m.apu->timers[2].output != out2, c % 16 == 0) << "clock " << c;
        }
    };
    step_and_check(f, 1000);
    EXPECT_EQ(f.apu->timers[0].output, 7); // clocks 128 to 896
    std::vector<uint8_t> blob = save_module(f.apu);
    ApuFixture g;
    StateStreamBuffer r;
    savestate_stream_buffer(&r, blob.data(), blob.size(), 0);
    apu_serialize(g.apu, &r.base);
    g.apu->sync.clock = 1000; // the clock itself is not in the block
    step_and_check(g, 1600);
    EXPECT_EQ(g.apu->timers[0].output, 12);
}

TEST(ApuRun, BatchedAndPerClockRunsAgreeOverAMillionClocks)
{
    ApuFixture a, b;
    load_busy_program(a);
    load_busy_program(b);
    uint64_t guest = 0;
    for (int round = 0; round < 61; round++) {
        for (ApuFixture *f : {&a, &b})
            ASSERT_TRUE(apu_queue_port_write(f->apu, (uint8_t)round, (uint8_t)(round * 3), guest + 997));
        guest += 16411;
        apu_run_cycles(a.apu, 16411);
        for (int k = 0; k < 16411; k++)
            apu_cycle(b.apu);
    }
    ASSERT_GE(a.apu->sync.clock, 1000000u);
    EXPECT_EQ(a.apu->sync.clock, b.apu->sync.clock);
    EXPECT_EQ(a.apu->sync.queue_read, b.apu->sync.queue_read);
    EXPECT_EQ(a.apu->ram[0x20], b.apu->ram[0x20]);
    EXPECT_EQ(save_module(a.apu), save_module(b.apu));
    EXPECT_GT(a.dsp()->ring_write, 0u);
}

TEST(ApuState, BlockLayoutAndRoundTrip)
{
    ApuFixture f;
    load_busy_program(f);
    apu_run_cycles(f.apu, 100000);
    std::vector<uint8_t> blob = save_module(f.apu);
    ASSERT_EQ(blob.size(), 65576u + DSP_STATE_BYTES + 15u);
    EXPECT_EQ(blob[65536], f.apu->boot_rom_enabled);
    uint32_t phase;
    std::memcpy(&phase, &blob[65540], 4);
    EXPECT_EQ(phase, f.apu->clock_phase);
    EXPECT_EQ(blob[65569], f.apu->instr_left);

    ApuFixture g;
    StateStreamBuffer r;
    savestate_stream_buffer(&r, blob.data(), blob.size(), 0);
    apu_serialize(g.apu, &r.base);
    EXPECT_EQ(save_module(g.apu), blob);
    // the queue and the clock are not in the block
    EXPECT_EQ(g.apu->sync.clock, 0u);
}

TEST(ApuState, QueueSnapshotRoundTrip)
{
    ApuFixture f, g;
    apu_run_cycles(f.apu, 500);
    ASSERT_TRUE(apu_queue_port_write(f.apu, 1, 0x22, 10000));
    ASSERT_TRUE(apu_queue_port_write(f.apu, 2, 0x33, 10050));
    auto *snap = new ApuQueueSnapshot;
    apu_queue_save(f.apu, snap);
    apu_queue_load(g.apu, snap);
    apu_queue_load(g.apu, nullptr);
    delete snap;
    EXPECT_EQ(g.apu->sync.clock, 500u);
    EXPECT_EQ(apu_queue_count(g.apu), 2u);
    EXPECT_EQ(g.apu->sync.last_due, f.apu->sync.last_due);
    EXPECT_EQ(g.apu->sync.bases_valid, 1);
}

} // namespace
