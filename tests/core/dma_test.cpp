// General DMA patterns and sizes, HDMA direct and indirect tables.
#include <cstring>

#include "chips/ppu/ppu.h"
#include "machine_fixture.h"

using namespace machine_test;

namespace {

class Dma : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        build(CART_LOROM);
        capture_port_writes();
    }
};

class DmaModes : public Dma, public ::testing::WithParamInterface<int> {};

TEST_P(DmaModes, BAddressSequence)
{
    int mode = GetParam();
    for (int i = 0; i < 8; i++) m_->wram[0x100 + i] = uint8_t(0x10 + i);
    setup_channel(2, uint8_t(mode), 0x40, 0x7E0100, 8);
    snes_write(m_, 0x420B, 0x04);
    ASSERT_EQ(port_writes().size(), 8u);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(port_writes()[i].addr, 0x2140 + g_dma_pattern[mode][i % 4]) << "mode " << mode << " unit " << i;
        EXPECT_EQ(port_writes()[i].value, 0x10 + i);
    }
    const DmaChannel &ch = m_->dma->channels[2];
    EXPECT_EQ(ch.size, 0);
    EXPECT_EQ(ch.a_addr, 0x0108);
    EXPECT_EQ(ch.unit, 0);
    EXPECT_EQ(ch.dma_enabled, 0);
    EXPECT_EQ(m_->dma->dma_active, 0);
}

INSTANTIATE_TEST_SUITE_P(AllModes, DmaModes, ::testing::Range(0, 8));

TEST_F(Dma, PatternTableMatchesModes)
{
    const uint8_t expected[8][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
                                    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}};
    const uint8_t lengths[8] = {1, 2, 2, 4, 4, 4, 2, 4};
    for (int m = 0; m < 8; m++) {
        EXPECT_EQ(g_dma_hdma_length[m], lengths[m]);
        for (int u = 0; u < 4; u++) EXPECT_EQ(g_dma_pattern[m][u], expected[m][u]);
    }
}

TEST_F(Dma, SizeZeroMoves65536Bytes)
{
    for (uint32_t i = 0; i < 0x10000; i++) m_->wram[i] = uint8_t(i * 7 + (i >> 8));
    snes_write(m_, 0x2181, 0x00);
    snes_write(m_, 0x2182, 0x00);
    snes_write(m_, 0x2183, 0x01);
    setup_channel(0, 0x00, 0x80, 0x7E0000, 0);
    snes_write(m_, 0x420B, 0x01);
    for (uint32_t i = 0; i < 0x10000; i++) ASSERT_EQ(m_->wram[0x10000 + i], m_->wram[i]) << i;
    EXPECT_EQ(m_->wram_port, 0u); // 65,536 bytes past $10000
    EXPECT_EQ(m_->dma->channels[0].a_addr, 0x0000);
    EXPECT_EQ(m_->dma->channels[0].size, 0);
}

TEST_F(Dma, FixedAndDecrementingSources)
{
    m_->wram[0x200] = 0xA0;
    m_->wram[0x1FF] = 0xA1;
    m_->wram[0x1FE] = 0xA2;
    setup_channel(0, 0x08, 0x40, 0x7E0200, 3); // fixed
    setup_channel(1, 0x10, 0x41, 0x7E0200, 3); // decrement
    snes_write(m_, 0x420B, 0x03);
    ASSERT_EQ(port_writes().size(), 6u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(port_writes()[i].value, 0xA0);
    EXPECT_EQ(port_writes()[3].value, 0xA0);
    EXPECT_EQ(port_writes()[4].value, 0xA1);
    EXPECT_EQ(port_writes()[5].value, 0xA2);
    EXPECT_EQ(m_->dma->channels[0].a_addr, 0x0200);
    EXPECT_EQ(m_->dma->channels[1].a_addr, 0x01FD);
}

TEST_F(Dma, BToADirection)
{
    for (int i = 0; i < 4; i++) m_->wram[0x5000 + i] = uint8_t(0xC0 + i);
    snes_write(m_, 0x2181, 0x00);
    snes_write(m_, 0x2182, 0x50);
    snes_write(m_, 0x2183, 0x00);
    setup_channel(0, 0x80, 0x80, 0x7E6000, 4);
    snes_write(m_, 0x420B, 0x01);
    for (int i = 0; i < 4; i++) EXPECT_EQ(m_->wram[0x6000 + i], 0xC0 + i);
}

// The A bus of a transfer does not reach the B-bus registers or the DMA
// registers: a DMA whose source runs over $2100-$21FF reads none of the data
// ports (their addresses stay) and moves the byte left on the bus; one that
// writes to $4300-$437F changes no channel.
TEST_F(Dma, ABusDoesNotReachBBusOrDmaRegisters)
{
    snes_write(m_, 0x2115, 0x80);
    snes_write(m_, 0x2116, 0x00);
    snes_write(m_, 0x2117, 0x10);
    snes_write(m_, 0x2181, 0x00);
    snes_write(m_, 0x2182, 0x04);
    snes_write(m_, 0x2183, 0x00);
    m_->wram[0x20FF] = 0x5A;
    setup_channel(0, 0x00, 0x40, 0x0020FF, 0x102);  // $20FF, $2100-$21FF, $2200
    snes_write(m_, 0x420B, 0x01);
    ASSERT_EQ(port_writes().size(), 0x102u);
    for (int i = 1; i <= 0x100; i++)
        ASSERT_EQ(port_writes()[size_t(i)].value, port_writes()[0].value) << "source $" << std::hex << 0x20FF + i;
    EXPECT_EQ(ppu_vram_address(m_->ppu), 0x1000);
    EXPECT_EQ(m_->wram_port, 0x400u);

    for (int i = 0; i < 4; i++) m_->wram[0x400 + i] = uint8_t(0xC0 + i);
    setup_channel(1, 0x80, 0x80, 0x004300, 4);  // $2180 to channel 0's registers
    snes_write(m_, 0x420B, 0x02);
    EXPECT_EQ(m_->wram_port, 0x404u);
    EXPECT_EQ(m_->dma->channels[0].mode, 0);
    EXPECT_EQ(m_->dma->channels[0].b_addr, 0x40);
    EXPECT_EQ(m_->dma->channels[0].a_addr, 0x2201);
}

TEST_F(Dma, RegistersReadBack)
{
    snes_write(m_, 0x4350, 0xDB);
    EXPECT_EQ(snes_read(m_, 0x4350), 0xDB);
    EXPECT_EQ(m_->dma->channels[5].mode, 3);
    EXPECT_EQ(m_->dma->channels[5].from_b, 1);
    EXPECT_EQ(m_->dma->channels[5].dmap_bit5, 0);
    snes_write(m_, 0x435F, 0x5E);
    EXPECT_EQ(snes_read(m_, 0x435B), 0x5E);
    EXPECT_EQ(snes_read(m_, 0x435C), 0x00);
    snes_write(m_, 0x4357, 0x12);
    snes_write(m_, 0x4358, 0x34);
    snes_write(m_, 0x4359, 0x56);
    snes_write(m_, 0x435A, 0x78);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4357), 0x12);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x4358), 0x5634);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x435A), 0x78);
}

TEST_F(Dma, ResetValues)
{
    const DmaChannel &ch = m_->dma->channels[7];
    EXPECT_EQ(ch.b_addr, 0xFF);
    EXPECT_EQ(ch.a_addr, 0xFFFF);
    EXPECT_EQ(ch.size, 0xFFFF);
    EXPECT_EQ(ch.mode, 7);
    EXPECT_EQ(snes_read(m_, 0x4370), 0xFF);
    EXPECT_EQ(m_->dma->hdma_init_mask, 0);
}

// HDMA is run live by clock advance; each port write records its line.
class Hdma : public Dma {
protected:
    void run_lines(int n) { snes_run_clocks(m_, 1364u * n); }
    void start(uint8_t enable)
    {
        snes_write(m_, 0x420C, enable);
        dma_hdma_init(m_->dma);
    }
    std::vector<std::tuple<uint16_t, uint16_t, uint8_t>> seen()
    {
        std::vector<std::tuple<uint16_t, uint16_t, uint8_t>> out;
        for (auto &w : port_writes()) out.emplace_back(w.line, w.addr, w.value);
        return out;
    }
};

using Seen = std::vector<std::tuple<uint16_t, uint16_t, uint8_t>>;

TEST_F(Hdma, DirectTableLinesAndValues)
{
    const uint8_t table[] = {0x02, 0x11, 0x12, 0x82, 0x21, 0x22, 0x31, 0x32, 0x00};
    memcpy(m_->wram + 0x1000, table, sizeof table);
    setup_channel(0, 0x01, 0x40, 0x7E1000, 0);
    start(0x01);
    run_lines(6);
    Seen expect = {{0, 0x2140, 0x11}, {0, 0x2141, 0x12}, {2, 0x2140, 0x21}, {2, 0x2141, 0x22},
                   {3, 0x2140, 0x31}, {3, 0x2141, 0x32}};
    EXPECT_EQ(seen(), expect);
    EXPECT_EQ(m_->dma->channels[0].terminated, 1);
}

TEST_F(Hdma, RepeatCount81TransfersOnOneLine)
{
    const uint8_t table[] = {0x81, 0x55, 0x01, 0x66, 0x00};
    memcpy(m_->wram + 0x1000, table, sizeof table);
    setup_channel(0, 0x00, 0x40, 0x7E1000, 0);
    start(0x01);
    run_lines(4);
    Seen expect = {{0, 0x2140, 0x55}, {1, 0x2140, 0x66}};
    EXPECT_EQ(seen(), expect);
}

TEST_F(Hdma, IndirectTable)
{
    const uint8_t table[] = {0x83, 0x00, 0x30, 0x01, 0x10, 0x30, 0x00};
    memcpy(m_->wram + 0x1000, table, sizeof table);
    const uint8_t data[] = {0xD0, 0xD1, 0xD2};
    memcpy(m_->wram + 0x3000, data, sizeof data);
    m_->wram[0x3010] = 0xE0;
    setup_channel(3, 0x40, 0x42, 0x7E1000, 0);
    snes_write(m_, 0x4337, 0x7E);
    start(0x08);
    run_lines(6);
    Seen expect = {{0, 0x2142, 0xD0}, {1, 0x2142, 0xD1}, {2, 0x2142, 0xD2}, {3, 0x2142, 0xE0}};
    EXPECT_EQ(seen(), expect);
}

TEST_F(Hdma, ZeroFirstByteTerminatesAtOnce)
{
    m_->wram[0x1000] = 0;
    setup_channel(0, 0x00, 0x40, 0x7E1000, 0);
    start(0x01);
    EXPECT_EQ(m_->dma->channels[0].terminated, 1);
    run_lines(3);
    EXPECT_TRUE(port_writes().empty());
}

TEST_F(Hdma, EnableTwiceDoesNotReinitialise)
{
    setup_channel(0, 0x00, 0x40, 0x7E1000, 0);
    snes_write(m_, 0x420C, 0x01);
    EXPECT_EQ(m_->dma->hdma_init_mask, 0x01);
    dma_hdma_init(m_->dma);
    EXPECT_EQ(m_->dma->hdma_init_mask, 0x00);
    snes_write(m_, 0x420C, 0x01);
    EXPECT_EQ(m_->dma->hdma_init_mask, 0x00);
    snes_write(m_, 0x420C, 0x00);
    snes_write(m_, 0x420C, 0x01);
    EXPECT_EQ(m_->dma->hdma_init_mask, 0x01);
    EXPECT_EQ(g_cpu_last_hdmaen, 0x01);
}

TEST_F(Hdma, MidFrameEnableStartsOnNextLineWithoutTransfer)
{
    const uint8_t table[] = {0x01, 0x77, 0x00};
    memcpy(m_->wram + 0x1000, table, sizeof table);
    setup_channel(0, 0x00, 0x40, 0x7E1000, 0);
    m_->v = 10;
    snes_write(m_, 0x420C, 0x01);
    run_lines(3);
    Seen expect = {{11, 0x2140, 0x77}};
    EXPECT_EQ(seen(), expect);
}

TEST_F(Hdma, FrameWrapInitialisesLiveHdma)
{
    const uint8_t table[] = {0x01, 0x42, 0x00};
    memcpy(m_->wram + 0x1000, table, sizeof table);
    setup_channel(0, 0x00, 0x40, 0x7E1000, 0);
    start(0x01);
    snes_run_clocks(m_, SNES_CLOCKS_PER_FRAME + 1364);
    Seen expect = {{0, 0x2140, 0x42}, {0, 0x2140, 0x42}};
    EXPECT_EQ(seen(), expect);
}

TEST_F(Hdma, ReplayModeLeavesHdmaToTheDrawHook)
{
    const uint8_t table[] = {0x01, 0x42, 0x00};
    memcpy(m_->wram + 0x1000, table, sizeof table);
    setup_channel(0, 0x00, 0x40, 0x7E1000, 0);
    start(0x01);
    snes_set_live_hdma(m_, 0);
    run_lines(3);
    EXPECT_TRUE(port_writes().empty());
    dma_hdma_run_line(m_->dma);
    EXPECT_EQ(port_writes().size(), 1u);
}

} // namespace
