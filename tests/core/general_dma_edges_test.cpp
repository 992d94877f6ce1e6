// General DMA at two edges, with the bytes worked out by hand from the bus
// rules and checked for the bulk run (dma_run) and for byte steps alike:
// a source that starts inside an A-bus range the DMA cannot reach and runs
// out of it, and a fixed source written to a register whose last value is
// all that the frame's register capture keeps.
#include <cstring>
#include <string>
#include <vector>

#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "core/runtime/game_info.h"
#include "machine_fixture.h"

using namespace machine_test;

namespace {

enum class Path { Bulk, Steps };

const char *path_name(Path p) { return p == Path::Bulk ? "bulk run" : "byte steps"; }

class GeneralDmaEdges : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        ppu_reset_machine_link();
        ppu_capture_reset();
        ppu_capture_disabled = 0;
    }
    void TearDown() override
    {
        ppu_capture_reset();
        snes_frame = 0;
        MachineTest::TearDown();
    }
    // Arms the channels as an MDMAEN write does (the byte written stays on
    // the bus) and moves the transfer without charging its time, so that
    // the machine's line and H position stay where the test put them.
    void transfer(uint8_t enable, Path path)
    {
        dma_start(m_->dma, enable, 0);
        if (path == Path::Bulk)
            dma_run(m_->dma);
        else
            while (dma_step(m_->dma)) {
            }
    }
};

struct ReachCase {
    const char *name;
    uint32_t source;   // bank:address of the first byte
    uint16_t size;
    uint16_t unreached; // bytes from the start that lie in the unreachable range
};

// Channel 3, mode 1 into the VRAM data ports ($2118/$2119, address moving
// after the high byte), armed by MDMAEN = $08. The bytes taken from the
// unreachable range are the byte left on the bus, the $08 of the MDMAEN
// write; past the range's end the source is read again, and on a LoROM
// cartridge the addresses there are unmapped and read 0. So VRAM holds
// words $0808 for the unreached bytes, then words $0000.
TEST_F(GeneralDmaEdges, UnreachableRangeEndsWhereTheBusRulesEndIt)
{
    const ReachCase cases[] = {
        {"DMA registers $4300-$437F, then $4380", 0x004300, 0x0100, 0x80},
        {"their last bytes in bank $80, then $4380", 0x804370, 0x0040, 0x10},
        {"B-bus registers $2180-$21FF, then $2200", 0x002180, 0x0100, 0x80},
    };
    for (const ReachCase &c : cases) {
        for (Path path : {Path::Bulk, Path::Steps}) {
            SCOPED_TRACE(std::string(c.name) + ", " + path_name(path));
            snes_machine_destroy();
            build(CART_LOROM);
            ASSERT_NE(m_, nullptr);
            PpuState *ppu = m_->ppu;
            for (uint32_t w = 0x1000; w < 0x1100; w++)
                ppu->vram[w] = 0xA5A5;
            snes_write(m_, 0x2115, 0x80);
            snes_write(m_, 0x2116, 0x00);
            snes_write(m_, 0x2117, 0x10);
            // channels 0-2 hold bytes that are neither $08 nor 0, in case
            // the transfer read them
            for (int ch = 0; ch < 3; ch++)
                setup_channel(ch, uint8_t(0x41 + ch), uint8_t(0x51 + ch), 0x123456u + uint32_t(ch), 0x6789);
            setup_channel(3, 0x01, 0x18, c.source, c.size);
            transfer(0x08, path);

            for (uint32_t i = 0; i < c.size / 2u; i++) {
                uint16_t want = i < c.unreached / 2u ? 0x0808 : 0x0000;
                ASSERT_EQ(ppu->vram[0x1000 + i], want) << "VRAM word " << i << " of the transfer";
            }
            EXPECT_EQ(ppu->vram[0x1000 + c.size / 2u], 0xA5A5) << "the word after the transfer";
            EXPECT_EQ(ppu_vram_address(ppu), 0x1000 + c.size / 2u);
            const DmaChannel &ch = m_->dma->channels[3];
            EXPECT_EQ(ch.a_addr, uint16_t(c.source + c.size));
            EXPECT_EQ(ch.size, 0);
            EXPECT_EQ(ch.dma_enabled, 0);
            EXPECT_EQ(m_->dma->channels[0].mode, 1) << "channel 0's registers were not written";
            EXPECT_EQ(m_->dma->channels[0].b_addr, 0x51);
        }
    }
}

// A fixed source to INIDISP ($2100): sixteen writes of the one byte at
// $7E:1000 ($0F), made at line 40, H 700 (past H 600: the line's own). The
// next fifteen bytes of work RAM (the $80 of forced blank and others) are
// never read. INIDISP ends $0F; the capture keeps one entry, line 40 (code
// 77) with $0F, which the replay applies before line 41; the write log has
// sixteen $0F writes from general DMA.
TEST_F(GeneralDmaEdges, FixedSourceToInidispIsCapturedWithItsOneValue)
{
    for (Path path : {Path::Bulk, Path::Steps}) {
        SCOPED_TRACE(path_name(path));
        snes_machine_destroy();
        ppu_capture_reset();
        build(CART_LOROM);
        ASSERT_NE(m_, nullptr);
        PpuState *ppu = m_->ppu;
        m_->wram[0x1000] = 0x0F;
        for (uint32_t i = 1; i < 16; i++)
            m_->wram[0x1000 + i] = uint8_t(0x80 | i);
        snes_frame = 5;
        ppu_capture_begin(ppu);
        m_->v = 40;
        m_->h = 700;
        snes_write(m_, 0x2100, 0x8A); // forced blank before the DMA
        setup_channel(2, 0x08, 0x00, 0x7E1000, 16);
        uint32_t logged_before = ppu_write_log_count();
        transfer(0x04, path);

        EXPECT_EQ(ppu->r.inidisp, 0x0F);
        EXPECT_EQ(m_->dma->channels[2].a_addr, 0x1000) << "a fixed source does not move";
        EXPECT_EQ(m_->dma->open_bus, 0x0F);

        const PpuCaptureFrame *f = ppu_capture_buffer(ppu_capture_open_index());
        std::vector<PpuCaptureWrite> inidisp;
        for (int i = 0; i < f->write_count; i++)
            if (f->writes[i].reg == 0x2100)
                inidisp.push_back(f->writes[i]);
        ASSERT_EQ(inidisp.size(), 1u) << "the CPU's write and the DMA's on one line fold into one entry";
        EXPECT_EQ(inidisp[0].line_code, 77);
        EXPECT_EQ(inidisp[0].value, 0x0F);
        EXPECT_EQ(f->writes_dropped, 0);

        EXPECT_EQ(ppu_write_log_count() - logged_before, 16u);
        std::vector<PpuWriteLogEntry> all(PPU_WRITE_LOG_SIZE);
        int n = ppu_write_log_collect(5, all.data(), int(all.size()), nullptr);
        ASSERT_GE(n, 16);
        for (int i = n - 16; i < n; i++) {
            EXPECT_EQ(all[size_t(i)].reg, 0x2100);
            EXPECT_EQ(all[size_t(i)].value, 0x0F) << "log entry " << i - (n - 16);
            EXPECT_EQ(all[size_t(i)].source, 1) << "general DMA";
        }

        // The replay of the captured period shows the DMA's value from line 41.
        ppu_capture_swap();
        ppu_replay_begin(ppu);
        ppu_replay_to_line(ppu, 39);
        EXPECT_NE(ppu->r.inidisp, 0x0F) << "before line 40 the period's opening value";
        ppu_replay_to_line(ppu, 40);
        EXPECT_EQ(ppu->r.inidisp, 0x0F);
        ppu_replay_end(ppu);
    }
}

} // namespace
