// Capture of register writes by line, the replay while drawing, restoring the
// live state afterwards, OAM snapshots and the write log.
#include "ppu_fixture.h"

using namespace ppu_test;

namespace {

// A white backdrop at full brightness; turning INIDISP to 0 makes a line
// black, so the first black line shows where a write took effect.
class PpuCapture : public PpuTest {
protected:
    // The base set-up runs first because it unlinks any machine, which would undo link_machine.
    // Brightness is set before a test begins its capture, so the captured start state is white.
    void SetUp() override
    {
        PpuTest::SetUp();
        link_machine(ppu);
        ppu->cgram[0] = 0x7FFF;
        wr(ppu, 0x2100, 0x0F);
        attach_frame(ppu, frame);
    }
    int first_black_line() const
    {
        for (int line = 1; line <= 224; line++)
            if (frame.pixel(0, line) == 0)
                return line;
        return -1;
    }
    // The PPU's output points into this buffer after SetUp, so a test must not resize it before
    // drawing.
    Frame frame;
};

struct TimingCase {
    const char *name;
    int v, h;
    int first_line;     // first picture line showing the write, -1 none
};

class PpuCaptureTiming : public PpuCapture, public ::testing::WithParamInterface<TimingCase> {};

// The single INIDISP write is captured, the buffer is swapped out and the picture is drawn from
// it. The picture must change at the expected line, and the live registers must come back
// unchanged.
TEST_P(PpuCaptureTiming, WriteSeenFromLine)
{
    const TimingCase &c = GetParam();
    ppu_capture_begin(ppu);
    wr_at(ppu, c.v, c.h, 0x2100, 0x00);
    ppu_capture_swap();
    // The live INIDISP is already 0 here, while the replay starts again from the captured 0x0F.
    // This copy shows whether the draw puts the live value back.
    PpuRegs before = ppu->r;
    draw_frame(ppu);
    EXPECT_EQ(first_black_line(), c.first_line);
    if (c.first_line > 0) {
        // The last column is checked down to the bottom, so the write has to cover the full width
        // and stay in force for the rest of the picture.
        for (int line = c.first_line; line <= 224; line++)
            ASSERT_EQ(frame.pixel(255, line), 0u) << line;
    }
    EXPECT_EQ(std::memcmp(&before, &ppu->r, sizeof before), 0);
    EXPECT_EQ(ppu->r.inidisp, 0x00);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PpuCaptureTiming,
    ::testing::Values(TimingCase{"Line100H599", 100, 599, 100}, TimingCase{"Line100H600", 100, 600, 101},
                      TimingCase{"Line1H599", 1, 599, 1}, TimingCase{"Line1H600", 1, 600, 2},
                      TimingCase{"Line0H100", 0, 100, 1}, TimingCase{"Line0H600", 0, 600, 1},
                      TimingCase{"Line225H100", 225, 100, 1}, TimingCase{"Line261H1300", 261, 1300, 1},
                      TimingCase{"Line224H599", 224, 599, 224}, TimingCase{"Line224H600", 224, 600, -1},
                      TimingCase{"Line224H1363", 224, 1363, -1}),
    [](const ::testing::TestParamInfo<TimingCase> &i) { return std::string(i.param.name); });

TEST_F(PpuCapture, LineCodes)
{
    EXPECT_EQ(ppu_line_code(0), 37);
    EXPECT_EQ(ppu_line_code(224), 261);
    EXPECT_EQ(ppu_line_code(225), 0);
    EXPECT_EQ(ppu_line_code(261), 36);
    ppu_capture_begin(ppu);
    wr_at(ppu, 225, 100, 0x2105, 1);
    wr_at(ppu, 0, 100, 0x2105, 2);
    wr_at(ppu, 100, 599, 0x2105, 3);
    const PpuCaptureFrame *b = ppu_capture_buffer(ppu_capture_open_index());
    ASSERT_EQ(b->write_count, 3);
    EXPECT_EQ(b->writes[0].line_code, 0);
    EXPECT_EQ(b->writes[1].line_code, 36);
    EXPECT_EQ(b->writes[2].line_code, 99 + 37);
    EXPECT_EQ(b->writes[2].reg, 0x2105);
}

TEST_F(PpuCapture, PortRegistersAreNotCaptured)
{
    ppu_capture_begin(ppu);
    // These are OAM, VRAM and CGRAM address or data ports, a read port and an address at the end
    // of the range. None may take up an entry in the write list.
    for (uint16_t reg : {0x2104, 0x2115, 0x2116, 0x2117, 0x2118, 0x2119, 0x2121, 0x2122, 0x2134, 0x21FF})
        wr_at(ppu, 50, 700, reg, 0x01);
    EXPECT_EQ(ppu_capture_buffer(ppu_capture_open_index())->write_count, 0);
}

TEST_F(PpuCapture, VerticalBlankWritesBelongToNextPicture)
{
    ppu_capture_begin(ppu);
    wr_at(ppu, 50, 700, 0x2100, 0x00); // black from line 51
    ppu_capture_swap();
    wr_at(ppu, 230, 100, 0x2100, 0x0F); // next picture's vertical blank
    draw_frame(ppu);
    EXPECT_EQ(first_black_line(), 51);
    EXPECT_EQ(ppu->r.inidisp, 0x0F);

    wr_at(ppu, 120, 900, 0x2100, 0x00);
    ppu_capture_swap();
    draw_frame(ppu);
    EXPECT_EQ(first_black_line(), 121);
    EXPECT_EQ(frame.pixel(0, 1), 0xFFFFFFu & 0xFFFFFF);
}

TEST_F(PpuCapture, DrawBeforeAnySwapShowsOpenBufferAndKeepsLiveState)
{
    ppu_capture_begin(ppu);
    wr_at(ppu, 80, 700, 0x2100, 0x00);
    wr_at(ppu, 224, 700, 0x2105, 0x01);
    PpuRegs before = ppu->r;
    draw_frame(ppu);
    EXPECT_EQ(first_black_line(), 81);
    EXPECT_EQ(std::memcmp(&before, &ppu->r, sizeof before), 0);
}

TEST_F(PpuCapture, OverflowDropsWritesButLiveStateIsExact)
{
    ppu_capture_begin(ppu);
    // The two registers alternate, so neighbouring writes never merge into one entry and the
    // buffer really fills. The values written to $2100 keep the picture white.
    for (int i = 0; i < PPU_CAPTURE_MAX_WRITES; i++)
        wr_at(ppu, 10, 700, i & 1 ? 0x2100 : 0x2105, i & 1 ? 0x0F : 0x01);
    wr_at(ppu, 20, 700, 0x2100, 0x00); // the 4,097th
    const PpuCaptureFrame *b = ppu_capture_buffer(ppu_capture_open_index());
    EXPECT_EQ(b->write_count, PPU_CAPTURE_MAX_WRITES);
    EXPECT_EQ(b->writes_dropped, 1);
    ppu_capture_swap();
    draw_frame(ppu);
    // The dropped write is missing from the picture, which stays white throughout. The live
    // register still holds it, because a write acts on the PPU whether or not the capture has
    // room.
    EXPECT_EQ(first_black_line(), -1);
    EXPECT_EQ(ppu->r.inidisp, 0x00);
}

// A DMA of 64 KB to $2100 on one line (the size register left at 0) is one
// entry holding the last value, so the picture takes that value and later
// writes of the period still fit.
TEST_F(PpuCapture, RunOfOneRegisterIsOneEntryWithTheLastValue)
{
    ppu_capture_begin(ppu);
    ppu_set_write_source(PPU_SRC_DMA);
    for (int i = 0; i < 0x10000; i++)
        wr_at(ppu, 60, 700, 0x2100, i == 0xFFFF ? 0x00 : 0x0F);
    ppu_set_write_source(PPU_SRC_CPU);
    wr_at(ppu, 120, 700, 0x2100, 0x0F);
    const PpuCaptureFrame *b = ppu_capture_buffer(ppu_capture_open_index());
    EXPECT_EQ(b->write_count, 2);
    EXPECT_EQ(b->writes_dropped, 0);
    ppu_capture_swap();
    draw_frame(ppu);
    EXPECT_EQ(first_black_line(), 61);
    EXPECT_EQ(frame.pixel(0, 120), 0u);
    EXPECT_NE(frame.pixel(0, 121), 0u);
}

// Registers whose effect depends on the writes before them keep every write.
TEST_F(PpuCapture, WriteTwiceAndComponentRegistersKeepEveryWrite)
{
    ppu_capture_begin(ppu);
    // Both bytes of a write-twice scroll register are needed to rebuild its value. For $2132 the
    // top bits choose the components, so 0x3F sets red and 0x9F sets blue, and losing the first
    // would lose red.
    wr_at(ppu, 30, 700, 0x210D, 0x34);
    wr_at(ppu, 30, 700, 0x210D, 0x01);
    wr_at(ppu, 30, 700, 0x2132, 0x3F);
    wr_at(ppu, 30, 700, 0x2132, 0x9F);
    // wr() keeps only the low address byte and so cannot reach $420C. The test hands this register
    // to the capture directly, with its line.
    ppu_capture_note_write(0x420C, 30, 0x00);
    ppu_capture_note_write(0x420C, 30, 0x02);
    wr_at(ppu, 30, 700, 0x2105, 0x01);
    wr_at(ppu, 31, 700, 0x2105, 0x03);  // another line: a new entry
    const PpuCaptureFrame *b = ppu_capture_buffer(ppu_capture_open_index());
    ASSERT_EQ(b->write_count, 8);
    EXPECT_EQ(b->writes[1].value, 0x01);
    EXPECT_EQ(b->writes[3].value, 0x9F);
    EXPECT_EQ(b->writes[5].value, 0x02);
    EXPECT_EQ(b->writes[7].value, 0x03);
}

TEST_F(PpuCapture, OverflowOfOpenBufferKeepsLiveState)
{
    ppu_capture_begin(ppu);
    wr_at(ppu, 100, 700, 0x2100, 0x00);
    ppu_capture_swap();
    // Writes to this register never merge, so the open buffer overflows by five. The live state
    // can then not be rebuilt from that buffer and has to come from a saved copy. The scroll latch
    // is compared separately, as it lies outside PpuRegs.
    for (int i = 0; i < PPU_CAPTURE_MAX_WRITES + 5; i++)
        wr_at(ppu, 230, 100, 0x210D, (uint8_t)i);
    PpuRegs before = ppu->r;
    uint8_t latch = ppu->bg_latch;
    draw_frame(ppu);
    EXPECT_EQ(first_black_line(), 101);
    EXPECT_EQ(std::memcmp(&before, &ppu->r, sizeof before), 0);
    EXPECT_EQ(ppu->bg_latch, latch);
}

TEST_F(PpuCapture, WritesDuringDrawAreNotCapturedNorKept)
{
    ppu_capture_begin(ppu);
    wr_at(ppu, 30, 700, 0x2105, 0x01);
    ppu_capture_swap();
    PpuRegs before = ppu->r;
    int open_count = ppu_capture_buffer(ppu_capture_open_index())->write_count;

    ppu_replay_begin(ppu);
    ppu_replay_to_line(ppu, 261);
    for (int i = 1; i <= 224; i++) {
        ppu_replay_to_line(ppu, i - 1);
        ppu_render_line(ppu, i);
        // an HDMA line writing a scroll register while the frame is drawn
        ppu_set_write_source(PPU_SRC_HDMA);
        wr_at(ppu, i, 1024, 0x210D, (uint8_t)i);
        ppu_set_write_source(PPU_SRC_CPU);
    }
    ppu_replay_end(ppu);
    // The HDMA writes made during the draw must leave no trace: no new entries in the open buffer,
    // and no scroll value left in the live registers after the replay ends.
    EXPECT_EQ(ppu_capture_buffer(ppu_capture_open_index())->write_count, open_count);
    EXPECT_EQ(std::memcmp(&before, &ppu->r, sizeof before), 0);

    // a replay-tagged write outside a draw is not captured either
    ppu_set_write_source(PPU_SRC_REPLAY);
    wr_at(ppu, 40, 700, 0x2105, 0x02);
    ppu_set_write_source(PPU_SRC_CPU);
    EXPECT_EQ(ppu_capture_buffer(ppu_capture_open_index())->write_count, open_count);
}

TEST_F(PpuCapture, OtherPpuAndDisabledCaptureRecordNothing)
{
    ppu_capture_begin(ppu);
    // The machine link names the fixture's PPU as its own, so writes to a second PPU are ignored
    // even though wr_at moves the shared position.
    PpuState *other = ppu_create();
    wr_at(other, 50, 700, 0x2105, 0x01);
    EXPECT_EQ(ppu_capture_buffer(ppu_capture_open_index())->write_count, 0);
    ppu_destroy(other);

    uint32_t logged = ppu_write_log_count();
    // The switch stops the write log as well as the capture, and a later ppu_capture_begin leaves
    // capture off while it is set.
    ppu_capture_disabled = 1;
    wr_at(ppu, 50, 700, 0x2105, 0x01);
    EXPECT_EQ(ppu_capture_buffer(ppu_capture_open_index())->write_count, 0);
    EXPECT_EQ(ppu_write_log_count(), logged);
    ppu_capture_reset();
    ppu_capture_begin(ppu);
    EXPECT_FALSE(ppu_capture_is_on());
    ppu_capture_disabled = 0;
}

TEST_F(PpuCapture, UnfinishedDrawStillRestoresLiveState)
{
    ppu_capture_begin(ppu);
    wr_at(ppu, 60, 700, 0x2105, 0x01);
    ppu_capture_swap();
    wr_at(ppu, 230, 100, 0x2105, 0x03);
    PpuRegs before = ppu->r;
    ppu_replay_begin(ppu);
    ppu_replay_to_line(ppu, 100);
    ppu_replay_begin(ppu); // begun again without an end
    EXPECT_EQ(ppu->r.bgmode, 0x00);
    ppu_replay_to_line(ppu, 100);
    ppu_capture_begin(ppu); // next frame starts with the draw unfinished
    EXPECT_FALSE(ppu_replay_is_active());
    EXPECT_EQ(std::memcmp(&before, &ppu->r, sizeof before), 0);
    // the replay cannot be continued after it ended
    ppu_replay_to_line(ppu, 200);
    EXPECT_EQ(ppu->r.bgmode, 0x03);
}

// With no capture begun there is no start state to go back to. Each replay call must leave the
// registers alone, and no HDMA enable value is reported.
TEST_F(PpuCapture, ReplayWithoutCaptureDoesNothing)
{
    wr(ppu, 0x2105, 0x03);
    ppu_replay_begin(ppu);
    EXPECT_FALSE(ppu_replay_is_active());
    ppu_replay_to_line(ppu, 10);
    ppu_replay_end(ppu);
    EXPECT_EQ(ppu->r.bgmode, 0x03);
    uint8_t v = 0;
    EXPECT_EQ(ppu_replay_take_hdma_enable(&v), 0);
}

TEST_F(PpuCapture, HdmaEnableHandedOverOnce)
{
    // This is set before the capture begins, because the start value is read through the machine
    // link at that moment.
    machine().hdmaen = 0x05;
    ppu_capture_begin(ppu);
    EXPECT_EQ(ppu_capture_buffer(0)->hdma_enable, 0x05);
    ppu_capture_note_write(0x420C, 50, 0x03);
    ppu_capture_note_write(0x2104, 50, 0x03); // not a timed register
    ppu_capture_note_write(0x420C, 262, 0x01);
    ppu_capture_swap();
    EXPECT_EQ(ppu_capture_buffer(0)->write_count, 1);
    ppu_replay_begin(ppu);
    ppu_replay_to_line(ppu, 261);
    uint8_t v = 0;
    ppu_replay_to_line(ppu, 49);
    EXPECT_EQ(ppu_replay_take_hdma_enable(&v), 0);
    ppu_replay_to_line(ppu, 50);
    EXPECT_EQ(ppu_replay_take_hdma_enable(&v), 1);
    EXPECT_EQ(v, 0x03);
    EXPECT_EQ(ppu_replay_take_hdma_enable(&v), 0);
    ppu_replay_end(ppu);
    EXPECT_FALSE(ppu_replay_is_active());
}

// Sets the OAM address to 0 and writes two bytes, X and then Y. Both are needed, because the low
// table takes its data in pairs.
void upload_sprite0_x(PpuState *ppu, int v, int x)
{
    wr_at(ppu, v, 700, 0x2102, 0x00);
    wr_at(ppu, v, 700, 0x2103, 0x00);
    wr_at(ppu, v, 700, 0x2104, (uint8_t)x);
    wr_at(ppu, v, 700, 0x2104, 0x10);
}

TEST_F(PpuCapture, NineOamLinesKeepSevenAndTheLatest)
{
    ppu->oam[0] = 1;
    ppu_capture_begin(ppu);
    for (int k = 1; k <= 9; k++)
        upload_sprite0_x(ppu, k * 10, k * 10);
    ppu_capture_swap();
    const PpuCaptureFrame *b = ppu_capture_buffer(0);
    ASSERT_EQ(b->snapshot_count, 8);
    EXPECT_EQ(b->snapshots_dropped, 1);
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(b->snapshots[k].line_code, ppu_line_code((k + 1) * 10));
        EXPECT_EQ(b->snapshots[k].low[0], (k + 1) * 10);
    }
    EXPECT_EQ(b->snapshots[7].line_code, ppu_line_code(90));
    EXPECT_EQ(b->snapshots[7].low[0], 90);

    ppu_replay_begin(ppu);
    EXPECT_EQ(ppu->oam[0], 1); // the start copy
    ppu_replay_to_line(ppu, 261);
    struct { int line, x; } steps[] = {{9, 1}, {10, 10}, {45, 40}, {75, 70}, {89, 70}, {90, 90}, {223, 90}};
    for (auto &s : steps) {
        ppu_replay_to_line(ppu, s.line);
        EXPECT_EQ(ppu->oam[0], s.x) << "line " << s.line;
    }
    ppu_replay_end(ppu);
    EXPECT_EQ(ppu->oam[0], 90);
    // The address counts words, so the two bytes of the last upload leave it at 1.
    EXPECT_EQ(ppu->oam_addr, 1);
}

TEST_F(PpuCapture, SpriteOverflowFlagsClearedAtDrawStart)
{
    for (int n = 0; n < 128; n++)
        ppu->oam[n * 4 + 1] = 0xF0; // below the picture
    ppu->time_over = 1;
    ppu->range_over = 1;
    ppu_capture_begin(ppu);
    ppu_capture_swap();
    draw_frame(ppu);
    // The upper bits of $213E report the sprite overflows. With no sprite on the picture, the two
    // flags set by hand can only read as clear if the draw resets them.
    EXPECT_EQ(rd(ppu, 0x213E), 0x01);
}

TEST_F(PpuCapture, ResetTurnsCaptureOff)
{
    ppu_capture_begin(ppu);
    EXPECT_TRUE(ppu_capture_is_on());
    ppu_capture_reset();
    EXPECT_FALSE(ppu_capture_is_on());
    wr_at(ppu, 10, 700, 0x2105, 1);
    // Beginning again after a reset starts from buffer 0 with no entries, so the write made while
    // capture was off must not turn up there.
    ppu_capture_begin(ppu);
    EXPECT_EQ(ppu_capture_buffer(0)->write_count, 0);
    EXPECT_EQ(ppu_capture_open_index(), 0);
}

// ---- write log ----

TEST_F(PpuCapture, WriteLogRecordsFrameLineAndSource)
{
    machine().frame = 7001;
    // Counts are compared with this starting value, so the test does not depend on what the log
    // already holds.
    uint32_t start = ppu_write_log_count();
    wr(ppu, 0x2105, 0x01);
    wr(ppu, 0x2118, 0x01); // data ports are not logged
    wr(ppu, 0x2134, 0x01);
    ppu_set_write_source(PPU_SRC_DMA);
    wr(ppu, 0x2106, 0x11);
    ppu_set_write_source(PPU_SRC_HDMA);
    ppu_write_log_append(0x420C, 0x02);
    ppu_set_write_source(PPU_SRC_CPU);
    EXPECT_EQ(ppu_write_log_count(), start + 3);

    ppu_render_line(ppu, 40); // stored as line 41
    wr(ppu, 0x2107, 0x22);

    std::vector<PpuWriteLogEntry> out(16);
    int truncated = -1;
    int n = ppu_write_log_collect(7001, out.data(), 16, &truncated);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(truncated, 0);
    EXPECT_EQ(out[0].reg, 0x2105);
    EXPECT_EQ(out[0].line, 0);
    EXPECT_EQ(out[0].source, PPU_SRC_CPU);
    EXPECT_EQ(out[1].reg, 0x2106);
    EXPECT_EQ(out[1].source, PPU_SRC_DMA);
    EXPECT_EQ(out[2].reg, 0x420C);
    EXPECT_EQ(out[2].source, PPU_SRC_HDMA);
    EXPECT_EQ(out[3].reg, 0x2107);
    EXPECT_EQ(out[3].line, 41);
    EXPECT_EQ(out[3].frame, 7001);
}

TEST_F(PpuCapture, WriteLogCollectsPreviousVerticalBlank)
{
    machine().frame = 8001;
    ppu_render_line(ppu, 224); // line 225 belongs to the next picture
    wr(ppu, 0x2105, 0x05);
    machine().frame = 8002;
    wr(ppu, 0x2105, 0x06);
    machine().frame = 8003;
    wr(ppu, 0x2105, 0x07);
    std::vector<PpuWriteLogEntry> out(8);
    int truncated = 0;
    int n = ppu_write_log_collect(8002, out.data(), 8, &truncated);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(out[0].value, 0x05);
    EXPECT_EQ(out[0].frame, 8002);
    EXPECT_EQ(out[0].line, -1);
    EXPECT_EQ(out[1].value, 0x06);
    EXPECT_EQ(ppu_write_log_collect(8002, out.data(), 1, &truncated), 1);
}

TEST_F(PpuCapture, WriteLogTruncatedAfterWrap)
{
    machine().frame = 9001;
    // Ten writes more than the log holds overwrite the first ten, so the oldest one left was
    // written with i = 10. Part of the frame is gone, which sets truncated.
    for (uint32_t i = 0; i < PPU_WRITE_LOG_SIZE + 10; i++)
        wr(ppu, 0x2105, (uint8_t)i);
    std::vector<PpuWriteLogEntry> out(4);
    int truncated = 0;
    EXPECT_EQ(ppu_write_log_collect(9001, out.data(), 4, &truncated), 4);
    EXPECT_EQ(truncated, 1);
    EXPECT_EQ(out[0].value, (uint8_t)10); // the oldest surviving entry
    machine().frame = 9003;
    wr(ppu, 0x2105, 0);
    EXPECT_EQ(ppu_write_log_collect(9003, out.data(), 4, &truncated), 1);
    EXPECT_EQ(truncated, 0);
}

// A collection with less room than the frame has writes says so: one line
// with the count left out, which a later collection with room resets.
TEST_F(PpuCapture, WriteLogSaysWhenItIsFull)
{
    machine().frame = 9501;
    for (int i = 0; i < 10; i++)
        wr(ppu, 0x2105, (uint8_t)i);
    machine().frame = 9502;
    wr(ppu, 0x2105, 0x55); // another frame: not counted
    std::vector<PpuWriteLogEntry> out(16);
    ::testing::internal::CaptureStderr();
    // Ten writes and room for four leave out six. The first four are kept, so out[3] holds 3. The
    // truncated pointer may be null.
    EXPECT_EQ(ppu_write_log_collect(9501, out.data(), 4, nullptr), 4);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ppu_write_log_left_out(), 6u);
    EXPECT_EQ(out[3].value, 3);
    EXPECT_EQ(said, "[ppuw] frame 9501: write log full at 4 entries, 6 more writes of the frame left out\n");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ppu_write_log_collect(9501, out.data(), 16, nullptr), 10);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ppu_write_log_left_out(), 0u);
}

} // namespace
