// Clock advance, IRQ and line distances, $4212 stepping, arithmetic registers.
#include "machine_fixture.h"

using namespace machine_test;

namespace {

// Places the beam (H and V), the clock or the registers of a freshly built LoROM machine at a
// chosen point, makes one or a few calls and compares the state that results. A line is 1364
// clocks and a frame 262 lines, so many expected values are sums of those two. Tables drive the
// clock advance, the distances to an IRQ or a line, and the multiply and divide registers; single
// tests cover register reads, catch-up, diagnostic counters and DMA cost. The IRQ timing and clock
// freeze switches live outside the machine, so the tests that change them put them back.
struct AdvanceCase {
    const char *name;
    uint16_t h, v;
    uint32_t clocks;
    int events;
    bool live_hdma;
    uint8_t hirq, virq;
    uint16_t htime, vtime;
    uint16_t end_h, end_v;
    uint32_t result;
    size_t hdma_lines;
    uint8_t nmi_flag, irq_line;
};

class AdvanceClock : public MachineTest, public ::testing::WithParamInterface<AdvanceCase> {};

// Channel 0 writes one byte a line to $2140 (seen by the port-write filter)
// from a table of 254 transfer lines in work RAM.
void arm_hdma_channel(SnesMachine *m)
{
    uint8_t *t = m->wram + 0x1000;
    // A count byte of 0xFF has bit 7 set, which asks for a new data byte on each line, and 127 in
    // its low seven bits. Two such blocks give 254 lines, more than the 225 a whole frame
    // transfers, so the zero at index 256 is not reached in these tests.
    t[0] = 0xFF;
    for (int i = 1; i < 128; i++) t[i] = static_cast<uint8_t>(i);
    t[128] = 0xFF;
    for (int i = 129; i < 256; i++) t[i] = static_cast<uint8_t>(i);
    t[256] = 0;
    snes_write(m, 0x004300, 0x00);
    snes_write(m, 0x004301, 0x40);
    snes_write(m, 0x004302, 0x00);
    snes_write(m, 0x004303, 0x10);
    snes_write(m, 0x004304, 0x7E);
    snes_write(m, 0x00420C, 0x01);
    // HDMA tables are normally loaded at the top of a frame. Cases may start in mid-frame, so the
    // load is made by hand, and only after the registers it depends on are written.
    dma_hdma_init(m->dma);
}

TEST_P(AdvanceClock, EndsWhereExpected)
{
    const AdvanceCase &c = GetParam();
    SnesMachine *m = build(CART_LOROM);
    ASSERT_NE(m, nullptr);
    capture_port_writes();
    snes_set_live_hdma(m, c.live_hdma);
    if (c.live_hdma) arm_hdma_channel(m);
    m->h = c.h;
    m->v = c.v;
    m->hirq_enable = c.hirq;
    m->virq_enable = c.virq;
    m->htime = c.htime;
    m->vtime = c.vtime;
    m->nmi_flag = c.v == 261 ? 1 : 0;
    uint32_t used = snes_advance_clock(m, c.clocks, c.events);
    EXPECT_EQ(used, c.result);
    EXPECT_EQ(m->h, c.end_h);
    EXPECT_EQ(m->v, c.end_v);
    EXPECT_EQ(port_writes().size(), c.hdma_lines);
    EXPECT_EQ(m->nmi_flag, c.nmi_flag);
    EXPECT_EQ(m->irq_line, c.irq_line);
    EXPECT_EQ(m->in_vblank, m->v > 224 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdvanceClock,
    ::testing::Values(
        AdvanceCase{"hdma_mid_segment", 1000, 10, 100, 1, true, 0, 0, 0x1FF, 0x1FF, 1100, 10, 100, 1, 0, 0},
        AdvanceCase{"hdma_not_live", 1000, 10, 100, 1, false, 0, 0, 0x1FF, 0x1FF, 1100, 10, 100, 0, 0, 0},
        AdvanceCase{"no_events_no_hdma", 1000, 10, 100, 0, true, 0, 0, 0x1FF, 0x1FF, 1100, 10, 100, 0, 0, 0},
        AdvanceCase{"hirq_stops_one_past", 0, 0, 1000, 1, false, 1, 0, 100, 0x1FF, 401, 0, 401, 0, 0, 1},
        AdvanceCase{"hirq_ignored_without_events", 0, 0, 1000, 0, false, 1, 0, 100, 0x1FF, 1000, 0, 1000, 0, 0, 0},
        AdvanceCase{"htime_341_never_fires", 0, 0, 2000, 1, false, 1, 0, 341, 0x1FF, 636, 1, 2000, 0, 0, 0},
        AdvanceCase{"virq_at_line_start", 0, 0, 13640, 1, false, 0, 1, 0, 5, 1, 5, 5 * 1364 + 1, 0, 0, 1},
        AdvanceCase{"hvirq", 0, 0, 13640, 1, false, 1, 1, 10, 3, 41, 3, 3 * 1364 + 41, 0, 0, 1},
        AdvanceCase{"vblank_begins", 1300, 224, 100, 1, false, 0, 0, 0x1FF, 0x1FF, 36, 225, 100, 0, 1, 0},
        AdvanceCase{"frame_wrap_clears_nmi", 1360, 261, 10, 1, false, 0, 0, 0x1FF, 0x1FF, 6, 0, 10, 0, 0, 0},
        AdvanceCase{"whole_frame_hdma", 0, 0, 357368, 1, true, 0, 0, 0x1FF, 0x1FF, 0, 0, 357368, 225, 0, 0},
        AdvanceCase{"hdma_exactly_at_1024", 0, 3, 1024, 1, true, 0, 0, 0x1FF, 0x1FF, 1024, 3, 1024, 1, 0, 0}),
    [](const ::testing::TestParamInfo<AdvanceCase> &info) { return std::string(info.param.name); });

class Timing : public MachineTest {};

TEST_F(Timing, HdmaLinesWriteTableBytesInOrder)
{
    SnesMachine *m = build(CART_LOROM);
    capture_port_writes();
    snes_set_live_hdma(m, 1);
    arm_hdma_channel(m);
    snes_advance_clock(m, 1364 * 3, 1);
    ASSERT_EQ(port_writes().size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(port_writes()[i].addr, 0x2140);
        EXPECT_EQ(port_writes()[i].value, i + 1);
        EXPECT_EQ(port_writes()[i].line, i);
    }
}

TEST_F(Timing, IrqTimingOffNeverStops)
{
    SnesMachine *m = build(CART_LOROM);
    snes_set_irq_timing(0);
    m->hirq_enable = 1;
    m->htime = 10;
    EXPECT_EQ(snes_advance_clock(m, 1364, 1), 1364u);
    EXPECT_EQ(m->irq_line, 0);
    // The switch takes no machine argument, so it has to be turned on again for the tests that
    // follow. The checks above are EXPECT, not ASSERT, so a failure still reaches this line.
    snes_set_irq_timing(1);
}

TEST_F(Timing, MissedIrqCountedOncePerPosition)
{
    SnesMachine *m = build(CART_LOROM);
    m->hirq_enable = 1;
    m->htime = 100;
    // The IRQ position is 100 * 4 = 400 and the beam is already at 500, so it is 100 clocks late.
    // Lateness is taken from where the advance starts, not from its end at 510. Going back to 500
    // below meets the same position again and must not add to the count.
    m->h = 500;
    snes_advance_clock(m, 10, 1);
    EXPECT_EQ(m->missed_irq_count, 1u);
    EXPECT_EQ(m->missed_irq_pos, 400u);
    EXPECT_EQ(m->missed_irq_late, 100);
    m->h = 500;
    snes_advance_clock(m, 10, 1);
    EXPECT_EQ(m->missed_irq_count, 1u);
}

TEST_F(Timing, FrameWithoutIrqIsCounted)
{
    SnesMachine *m = build(CART_LOROM);
    m->virq_enable = 1;
    m->vtime = 300; // never reached
    snes_run_clocks(m, SNES_CLOCKS_PER_FRAME);
    EXPECT_EQ(m->frames_without_irq, 1u);
    EXPECT_EQ(m->last_quiet_vtime, 300);
    EXPECT_EQ(m->master_clock, SNES_CLOCKS_PER_FRAME);
}

TEST_F(Timing, AutoJoypadReadAtLine225)
{
    SnesMachine *m = build(CART_LOROM);
    m->autojoy_enable = 1;
    m->pad1 = 0x0001; // B
    m->v = 224;
    m->h = 1360;
    // The line ends after 4 of the 10 clocks, so 6 have already come off the 4224 busy clocks.
    // Events are off here, yet the joypad read still starts.
    snes_advance_clock(m, 10, 0);
    EXPECT_EQ(m->autojoy_busy, 4224 - 6);
    EXPECT_EQ(g_joypad.auto_valid, 1);
    EXPECT_EQ(m->serial_count1, 16);
}

// An expected value of 0 means there is nothing to wait for: no IRQ is enabled, the line is
// already asserted, or HTIME or VTIME lies outside the frame.
struct IrqDistance {
    uint8_t hirq, virq;
    uint16_t htime, vtime, h, v;
    uint8_t irq_line;
    uint32_t expected;
};

class ClocksToIrq : public MachineTest, public ::testing::WithParamInterface<IrqDistance> {};

TEST_P(ClocksToIrq, Table)
{
    const IrqDistance &c = GetParam();
    SnesMachine *m = build(CART_LOROM);
    m->hirq_enable = c.hirq;
    m->virq_enable = c.virq;
    m->htime = c.htime;
    m->vtime = c.vtime;
    m->h = c.h;
    m->v = c.v;
    m->irq_line = c.irq_line;
    EXPECT_EQ(snes_clocks_to_irq(m), c.expected);
}

// Distances run to the position itself, so HTIME 100 gives 400, one less than where the advance
// stops. A position already reached counts as passed: H alone waits for the next line, 1364 - 500
// + 400 = 1264, while a V or combined match waits a whole frame.
INSTANTIATE_TEST_SUITE_P(
    Table, ClocksToIrq,
    ::testing::Values(IrqDistance{0, 0, 100, 10, 0, 0, 0, 0},          // none enabled
                      IrqDistance{1, 0, 100, 0x1FF, 0, 0, 0, 400},     // H only, VTIME unused
                      IrqDistance{1, 0, 100, 0x1FF, 500, 7, 0, 1264},  // passed: next line
                      IrqDistance{1, 0, 100, 0x1FF, 400, 7, 0, 1364},  // exactly there: next line
                      IrqDistance{1, 0, 100, 0x1FF, 0, 0, 1, 0},       // line already asserted
                      IrqDistance{1, 0, 341, 0x1FF, 0, 0, 0, 0},       // HTIME above 340
                      IrqDistance{0, 1, 0x1FF, 10, 100, 5, 0, 5 * 1364 - 100},
                      IrqDistance{0, 1, 0x1FF, 10, 0, 10, 0, 262 * 1364},
                      IrqDistance{0, 1, 0x1FF, 10, 100, 12, 0, 260 * 1364 - 100},
                      IrqDistance{0, 1, 0, 262, 0, 0, 0, 0},           // VTIME 262
                      IrqDistance{1, 1, 100, 10, 0, 10, 0, 400},
                      IrqDistance{1, 1, 100, 10, 500, 10, 0, 262 * 1364 + 400 - 500}));

struct LineDistance {
    uint16_t h, v;
    uint32_t line, expected;
};

class ClocksToLine : public MachineTest, public ::testing::WithParamInterface<LineDistance> {};

TEST_P(ClocksToLine, Table)
{
    const LineDistance &c = GetParam();
    SnesMachine *m = build(CART_LOROM);
    m->h = c.h;
    m->v = c.v;
    EXPECT_EQ(snes_clocks_to_line(m, c.line), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ClocksToLine,
                         ::testing::Values(LineDistance{0, 0, 262, 0}, LineDistance{0, 5, 5, 0},
                                           LineDistance{10, 5, 5, 262 * 1364 - 10}, LineDistance{0, 5, 6, 1364},
                                           LineDistance{1000, 261, 0, 364}, LineDistance{100, 10, 225, 215 * 1364 - 100}));

TEST_F(Timing, Read4212StepsOutsideTheInterpreter)
{
    SnesMachine *m = build(CART_LOROM);
    m->v = 224;
    m->h = 1200;
    uint64_t clock = m->master_clock;
    EXPECT_EQ(snes_read(m, 0x004212), 0x40);
    EXPECT_EQ(m->h, 1264);
    EXPECT_EQ(snes_read(m, 0x004212), 0x40);
    EXPECT_EQ(m->h, 1328);
    EXPECT_EQ(snes_read(m, 0x004212), 0x80);
    EXPECT_EQ(m->v, 225);
    EXPECT_EQ(m->h, 28);
    EXPECT_EQ(m->master_clock, clock);
    EXPECT_EQ(m->nmi_flag, 1);

    m->v = 224;
    m->h = 1300;
    EXPECT_EQ(snes_read(m, 0x004212) & 0x80, 0x80);
}

TEST_F(Timing, Read4212ShowsAutoJoypadBusy)
{
    SnesMachine *m = build(CART_LOROM);
    snes_write(m, 0x004200, 0x01);
    m->v = 224;
    m->h = 1340;
    EXPECT_EQ(snes_read(m, 0x004212), 0x81);
}

TEST_F(Timing, NmiFlagReadAndCleared)
{
    SnesMachine *m = build(CART_LOROM);
    snes_run_clocks(m, 225 * 1364);
    EXPECT_EQ(snes_read(m, 0x004210), 0x82);
    EXPECT_EQ(snes_read(m, 0x004210), 0x02);
    // The flag was cleared by the first read, so bit 7 can now come only from nmi_active, which
    // the read clears as well.
    m->nmi_active = 1;
    EXPECT_EQ(snes_read(m, 0x004210), 0x82);
    EXPECT_EQ(m->nmi_active, 0);
}

TEST_F(Timing, IrqLineReadAndCleared)
{
    SnesMachine *m = build(CART_LOROM);
    snes_write(m, 0x004207, 10);
    snes_write(m, 0x004208, 0);
    snes_write(m, 0x004200, 0x10);
    snes_run_clocks(m, 1000);
    EXPECT_EQ(snes_read(m, 0x004211), 0x80);
    EXPECT_EQ(snes_read(m, 0x004211), 0x00);
    // The second way to drop the line: switching the IRQ enables off through $4200, with no read
    // of $4211.
    m->irq_line = 1;
    snes_write(m, 0x004200, 0x00);
    EXPECT_EQ(m->irq_line, 0);
}

TEST_F(Timing, CatchUpFollowsTheCpuClock)
{
    SnesMachine *m = build(CART_LOROM);
    snes_catch_up(m, 5000);
    EXPECT_EQ(m->master_clock, 5000u);
    EXPECT_EQ(m->v, 3);
    EXPECT_EQ(m->h, 5000 - 3 * 1364);
    snes_catch_up(m, 100); // behind: the CPU's clock wins, H/V stay
    EXPECT_EQ(m->master_clock, 100u);
    EXPECT_EQ(m->v, 3);
    g_snes_clock_freeze = 1;
    snes_catch_up(m, 90000);
    EXPECT_EQ(m->master_clock, 100u);
    g_snes_clock_freeze = 0;
    m->hirq_enable = 1;
    m->htime = 300; // 1200 clocks into a line
    snes_catch_up(m, 100 + 1364 * 2);
    EXPECT_EQ(m->irq_line, 1);
    EXPECT_LT(m->master_clock, 100u + 1364 * 2);
    EXPECT_EQ(m->h, 1201);
}

TEST_F(Timing, LateVtimeWriteIsRecorded)
{
    SnesMachine *m = build(CART_LOROM);
    m->virq_enable = 1;
    m->v = 100;
    snes_write(m, 0x00420A, 0);
    snes_write(m, 0x004209, 50);
    EXPECT_EQ(m->late_vtime_count, 1u);
    EXPECT_EQ(m->late_vtime_value, 50);
    EXPECT_EQ(m->late_vtime_line, 100);
    snes_write(m, 0x004209, 150);
    EXPECT_EQ(m->late_vtime_count, 1u);
}

// The writes run in order because $4203 starts the multiplication and $4206 the division, using
// the operands written before. Product and remainder share $4216 and $4217, and a multiplication
// leaves the quotient alone. 1000 / 7 gives 142 and 6; dividing by zero gives 0xFFFF with the
// dividend as remainder.
struct MathCase {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    uint16_t quotient, result;
};

class MulDiv : public MachineTest, public ::testing::WithParamInterface<MathCase> {};

TEST_P(MulDiv, Table)
{
    SnesMachine *m = build(CART_LOROM);
    for (auto &w : GetParam().writes) snes_write(m, w.first, w.second);
    uint16_t q = snes_read(m, 0x4214) | snes_read(m, 0x4215) << 8;
    uint16_t r = snes_read(m, 0x4216) | snes_read(m, 0x4217) << 8;
    EXPECT_EQ(q, GetParam().quotient);
    EXPECT_EQ(r, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MulDiv,
    ::testing::Values(MathCase{{}, 0x0101, 0xFE01},
                      MathCase{{{0x4202, 12}, {0x4203, 34}}, 0x0101, 408},
                      MathCase{{{0x4202, 255}, {0x4203, 255}}, 0x0101, 65025},
                      MathCase{{{0x4204, 0xE8}, {0x4205, 0x03}, {0x4206, 7}}, 142, 6},
                      MathCase{{{0x4204, 0x34}, {0x4205, 0x12}, {0x4206, 0}}, 0xFFFF, 0x1234}));

TEST_F(Timing, GeneralDmaChargesItsCost)
{
    SnesMachine *m = build(CART_LOROM);
    snes_write(m, 0x004300, 0x00);
    snes_write(m, 0x004301, 0x80); // WMDATA
    snes_write(m, 0x004302, 0x00);
    snes_write(m, 0x004303, 0x00);
    snes_write(m, 0x004304, 0x00);
    snes_write(m, 0x004305, 4);
    snes_write(m, 0x004306, 0);
    snes_write(m, 0x00420B, 0x01);
    EXPECT_EQ(m->master_clock, 12u + 8 + 8 * 4);

    // A lambda passed as a plain function pointer cannot capture, so the cost is handed back
    // through a static variable.
    static uint64_t charged;
    charged = 0;
    g_snes_dma_cost_hook = [](SnesMachine *, uint64_t cost) { charged = cost; };
    // A size of 0 means 65536 bytes. The hook receives the cost in place of the master clock,
    // which stays at the 12 + 8 + 32 = 52 of the first transfer.
    snes_write(m, 0x004305, 0);
    snes_write(m, 0x00420B, 0x01);
    EXPECT_EQ(charged, 12u + 8 + 8ull * 65536);
    EXPECT_EQ(m->master_clock, 52u);
}

} // namespace
