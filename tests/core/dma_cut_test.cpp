// A general DMA on a channel whose HDMA is enabled: the console ends it at
// that channel's next HDMA set-up (frame start) or HDMA transfer (H = 1,024 of
// a visible line while its table runs). Bytes take 8 master clocks each, the
// DMA 12 to start and each channel 8 before its bytes; a channel whose turn
// comes after its end moves nothing. The expected counts below are worked
// out by hand from those rules.
#include <cstring>
#include <vector>

#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "core/runtime/game_info.h"
#include "machine_fixture.h"

using namespace machine_test;

namespace {

constexpr uint32_t kLine = SNES_CLOCKS_PER_LINE;

class DmaCut : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        ppu_reset_machine_link();
        ppu_capture_reset();
        ppu_capture_disabled = 0;
        build(CART_LOROM);
        // sources below $80, the WMDATA target marked $A5
        for (uint32_t i = 0x1000; i < 0x10000; i++)
            m_->wram[i] = uint8_t((i * 7 + 3) & 0x7F);
        std::memset(m_->wram + 0x18000, 0xA5, 0x8000);
    }
    void TearDown() override
    {
        ppu_capture_reset();
        MachineTest::TearDown();
    }
    // Channel 1 as the SuperFX test programs set it: one byte a line to B
    // register b from a table (here at $7E:1000), size 0, so a general DMA
    // on it moves 65,536 bytes from the table on. With WMDATA as b the bytes
    // land in work RAM from $1:8000.
    void channel1(uint8_t b, const std::vector<uint8_t> &table)
    {
        std::memcpy(m_->wram + 0x1000, table.data(), table.size());
        setup_channel(1, 0x00, b, 0x7E1000, 0);
        point_wmdata();
    }
    void point_wmdata()
    {
        snes_write(m_, 0x2181, 0x00);
        snes_write(m_, 0x2182, 0x80);
        snes_write(m_, 0x2183, 0x01);
    }
    // HDMA on channel 1, set up at the frame start as the console does.
    void hdma_on_channel1(bool live)
    {
        snes_write(m_, 0x420C, 0x02);
        dma_hdma_init(m_->dma);
        snes_set_live_hdma(m_, live ? 1 : 0);
    }
    void at(uint16_t v, uint16_t h)
    {
        m_->v = v;
        m_->h = h;
    }
    // Runs MDMAEN; returns the master clocks it took.
    uint64_t mdmaen(uint8_t enable)
    {
        uint64_t before = m_->master_clock;
        snes_write(m_, 0x420B, enable);
        return m_->master_clock - before;
    }
    uint32_t moved_to_wmdata() const { return (m_->wram_port - 0x18000u) & 0x1FFFFu; }
    uint32_t moved_by(int ch) const { return uint16_t(0x10000 - m_->dma->channels[ch].size); }
    uint32_t position() const { return uint32_t(m_->v) * kLine + m_->h; }
};

// The table of the SuperFX test programs' band: 19 lines $80, 185 lines $0F,
// 1 line $80, end: it runs lines 0-204.
const std::vector<uint8_t> kBand = {19, 0x80, 29, 0x0F, 32, 0x0F, 32, 0x0F, 32, 0x0F, 32, 0x0F, 28, 0x0F, 1, 0x80, 0};
// A table that runs the whole picture.
const std::vector<uint8_t> kLong = {0x7F, 0x0F, 0x7F, 0x0F, 0x7F, 0x0F, 0};

// The SuperFX upload: MDMAEN = $03 on line 205, channel 0 sends 12 KB to
// VRAM (12 + 8 + 98,304 clocks: past the frame start, which comes after
// 57 x 1,364 = 77,748), so channel 1's DMA, still waiting, ends there.
TEST_F(DmaCut, WaitingChannelEndsAtFrameStartAndMovesNothing)
{
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "HDMA live" : "HDMA replayed");
        snes_machine_destroy();
        SetUp();
        channel1(0x80, kBand);
        hdma_on_channel1(live);
        setup_channel(0, 0x01, 0x18, 0x7E2000, 0x3000);
        at(205, 0);
        EXPECT_EQ(mdmaen(0x03), 12u + 8u + 8u * 0x3000u);
        if (!live) {
            EXPECT_EQ(moved_to_wmdata(), 0u);
        }
        const DmaChannel &ch1 = m_->dma->channels[1];
        EXPECT_EQ(ch1.size, 0);
        EXPECT_EQ(ch1.a_addr, 0x1000);
        EXPECT_EQ(ch1.dma_enabled, 0);
        const DmaChannel &ch0 = m_->dma->channels[0];
        EXPECT_EQ(ch0.size, 0);
        EXPECT_EQ(ch0.a_addr, 0x5000);
        // 205 x 1,364 + 98,324 = 377,944 = one frame + 20,576: line 15, H 116
        EXPECT_EQ(m_->v, 15);
        EXPECT_EQ(m_->h, 116);
        EXPECT_EQ(m_->dma->dma_active, 0);
    }
}

// Alone in the vertical blank (line 250, H 100): the frame start comes after
// 12 x 1,364 - 100 = 16,268 clocks; after 12 + 8 the bytes that fit are
// (16,268 - 20) / 8 = 2,031, the rest is dropped.
TEST_F(DmaCut, VerticalBlankMovesWhatFitsBeforeFrameStart)
{
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "HDMA live" : "HDMA replayed");
        snes_machine_destroy();
        SetUp();
        channel1(0x80, kBand);
        hdma_on_channel1(live);
        at(250, 100);
        EXPECT_EQ(mdmaen(0x02), 12u + 8u + 8u * 2031u);
        EXPECT_EQ(moved_by(1), 2031u);
        EXPECT_EQ(m_->dma->channels[1].a_addr, 0x1000 + 2031);
        EXPECT_EQ(m_->dma->channels[1].dma_enabled, 0);
        EXPECT_EQ(position(), 0u) << "ends at the frame start";
        if (live)
            continue;  // HDMA went on writing WMDATA after the DMA
        EXPECT_EQ(moved_to_wmdata(), 2031u);
        EXPECT_EQ(m_->wram[0x18000 + 2030], m_->wram[0x1000 + 2030]);
        EXPECT_EQ(m_->wram[0x18000 + 2031], 0xA5) << "the first byte dropped";
    }
}

// On a visible line while the table runs, the channel's HDMA transfer of
// that line (H = 1,024) ends the DMA: from H 200, (824 - 20) / 8 = 100 bytes.
// At H = 1,024 itself that line's transfer has already happened (the clock
// reaching 1,024 runs it), so the next line's ends the DMA. Lines 0 to 224
// have a transfer: a write on line 223 after its point is ended by line
// 224's, one on line 224 after its point only by the frame start (line 262 =
// line 0 of the next frame). Once the table has ended, only the next frame
// start does.
TEST_F(DmaCut, RunningTableEndsItAtTheNextTransfer)
{
    struct Case {
        const std::vector<uint8_t> *table;
        uint16_t v, h;
        uint32_t bytes;
    } cases[] = {
        {&kLong, 100, 200, (1024 - 200 - 20) / 8},           // 100
        {&kLong, 100, 1100, (kLine - 1100 + 1024 - 20) / 8},  // next line's transfer: 158
        {&kLong, 100, 1024, (kLine - 20) / 8},                // at the point: the next line's, 168
        {&kLong, 223, 1100, (kLine - 1100 + 1024 - 20) / 8},  // line 224's transfer: 158
        {&kLong, 223, 1024, (kLine - 20) / 8},                // line 224's transfer: 168
        {&kLong, 224, 200, (1024 - 200 - 20) / 8},            // line 224's own: 100
        {&kLong, 224, 1024, (38 * kLine - 1024 - 20) / 8},    // the frame start: 6,348
        {&kBand, 0, 0, (1024 - 20) / 8},                      // 125
        {&kBand, 204, 200, (1024 - 200 - 20) / 8},            // the table's last line
        {&kBand, 204, 1100, (58 * kLine - 1100 - 20) / 8},    // ended on line 204: 9,749
    };
    for (const Case &c : cases) {
        for (bool live : {false, true}) {
            SCOPED_TRACE(testing::Message() << "line " << c.v << " H " << c.h << (live ? " live" : " replayed"));
            snes_machine_destroy();
            SetUp();
            channel1(0x80, *c.table);
            hdma_on_channel1(live);
            if (live)  // the table as clock advance leaves it there
                snes_run_clocks(m_, uint32_t(c.v) * kLine + c.h);
            else
                at(c.v, c.h);
            ASSERT_EQ(position(), uint32_t(c.v) * kLine + c.h);
            point_wmdata();
            uint64_t clocks = mdmaen(0x02);
            EXPECT_EQ(moved_by(1), c.bytes);
            EXPECT_EQ(m_->dma->channels[1].a_addr, 0x1000 + c.bytes);
            EXPECT_EQ(clocks, 20u + 8u * c.bytes);
            if (!live) {
                EXPECT_EQ(moved_to_wmdata(), c.bytes);
            }
        }
    }
}

// A channel whose HDMA is off runs to completion, whatever the position.
TEST_F(DmaCut, ChannelWithoutHdmaIsNotEnded)
{
    channel1(0x80, kBand);
    setup_channel(0, 0x01, 0x18, 0x7E2000, 0x3000);
    snes_set_live_hdma(m_, 0);
    at(205, 0);
    EXPECT_EQ(mdmaen(0x03), 12u + 8u + 8u * 0x3000u + 8u + 8u * 0x10000u);
    EXPECT_EQ(moved_to_wmdata(), 0x10000u);
    EXPECT_EQ(m_->dma->channels[1].size, 0);
}

// HDMA on channel 1 does not end channel 0's DMA.
TEST_F(DmaCut, OnlyTheSameChannelIsEnded)
{
    channel1(0x00, kLong);
    hdma_on_channel1(false);
    setup_channel(0, 0x00, 0x80, 0x7E2000, 0x1000);
    point_wmdata();
    at(100, 200);
    EXPECT_EQ(mdmaen(0x01), 12u + 8u + 8u * 0x1000u);
    EXPECT_EQ(moved_to_wmdata(), 0x1000u);
    EXPECT_EQ(m_->dma->channels[0].size, 0);
}

// The bytes a DMA moves are written on the line of the MDMAEN write: those
// of a DMA in the vertical blank belong to that blank's capture, before the
// HDMA of the frame that follows, not to the line where its time ends.
TEST_F(DmaCut, WritesAreCapturedOnTheLineOfTheWrite)
{
    channel1(0x00, kBand);  // to $2100, as the SuperFX test programs do
    hdma_on_channel1(false);
    snes_frame = 3;
    ppu_capture_begin(m_->ppu);
    at(250, 100);
    mdmaen(0x02);
    const PpuCaptureFrame *f = ppu_capture_buffer(ppu_capture_open_index());
    ASSERT_GE(f->write_count, 1);
    const PpuCaptureWrite &last = f->writes[f->write_count - 1];
    EXPECT_EQ(last.reg, 0x2100);
    EXPECT_EQ(last.value, m_->wram[0x1000 + 2030]) << "the last of the 2,031 bytes";
    // written at H 100 (below 600): counted on line 249, code 249 - 225
    for (int i = 0; i < f->write_count; i++)
        EXPECT_EQ(f->writes[i].line_code, 249 - 225) << "entry " << i;
    snes_frame = 0;
}

// An IRQ raised while a DMA runs does not shorten the DMA's time: V-IRQ on
// line 10, 4 KB from line 5 (12 + 8 + 32,768 clocks) ends on line 29, H 52.
TEST_F(DmaCut, IrqDuringTheTransferKeepsItsWholeTime)
{
    snes_write(m_, 0x4209, 10);
    snes_write(m_, 0x420A, 0);
    snes_write(m_, 0x4200, 0x20);
    setup_channel(0, 0x01, 0x18, 0x7E2000, 0x1000);
    at(5, 0);
    EXPECT_EQ(mdmaen(0x01), 12u + 8u + 8u * 0x1000u);
    EXPECT_EQ(m_->v, 29);
    EXPECT_EQ(m_->h, 52);
    EXPECT_EQ(m_->irq_line, 1);
}

// dma_plan itself: two HDMA channels and one without, from line 100, H 0,
// both tables running: channel 0 gets 12 + 8, then (1,024 - 20) / 8 = 125
// bytes (to 1,020); channel 2's turn comes before its end (1,024), its 8
// clocks pass, but no byte fits; channel 3 moves its 16 bytes.
TEST_F(DmaCut, PlanOfSeveralChannels)
{
    std::memcpy(m_->wram + 0x1000, kLong.data(), kLong.size());
    setup_channel(0, 0x00, 0x80, 0x7E1000, 0x400);
    setup_channel(2, 0x00, 0x80, 0x7E1000, 0x400);
    setup_channel(3, 0x00, 0x80, 0x7E1000, 16);
    snes_write(m_, 0x420C, 0x05);
    dma_hdma_init(m_->dma);
    snes_set_live_hdma(m_, 0);
    at(100, 0);
    DmaPlan plan;
    dma_plan(m_->dma, 0x0D, &plan);
    EXPECT_EQ(plan.bytes[0], 125u);
    EXPECT_EQ(plan.bytes[2], 0u);
    EXPECT_EQ(plan.bytes[3], 16u);
    EXPECT_EQ(plan.cut, 0x05);
    EXPECT_EQ(plan.clocks, 12u + 8u + 8u * 125u + 8u + 8u + 8u * 16u);
}

}  // namespace
