// Controller ports: serial reads, strobe, multitap seats and auto-read.
#include "machine_fixture.h"

using namespace machine_test;

namespace {

// Drives both controller ports through the register bus and compares what comes back with the
// joypad state behind it. SetUp clears the globals through the base fixture, then builds a LoROM
// machine. A test sets pad words, latches them with strobe(), and shifts them out with
// read_serial() or reads the auto-read registers. The multitap choice outlives a joypad reset, so
// the base SetUp must switch both ports back to single pads.
class Joypad : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        build(CART_LOROM);
    }
    void strobe()
    {
        snes_write(m_, 0x4016, 1);
        snes_write(m_, 0x4016, 0);
    }
    // n reads of a port; D0 and D1 gathered into two words.
    std::pair<uint32_t, uint32_t> read_serial(uint16_t addr, int n)
    {
        // Read i fills bit i, so the first bit out is bit 0: 0x0A35 arrives as 1, 0, 1, 0 and so
        // on. The 32-bit words limit n to 32.
        uint32_t d0 = 0, d1 = 0;
        for (int i = 0; i < n; i++) {
            uint8_t v = snes_read(m_, addr);
            d0 |= uint32_t(v & 1) << i;
            d1 |= uint32_t((v >> 1) & 1) << i;
        }
        return {d0, d1};
    }
};

TEST_F(Joypad, SeventeenReadsWithoutMultitap)
{
    m_->pad1 = 0x0A35;
    m_->pad2 = 0x0F00;
    strobe();
    auto p1 = read_serial(0x4016, 17);
    EXPECT_EQ(p1.first, 0x0A35u | (1u << 16)); // then 1 after the 16 bits
    EXPECT_EQ(p1.second, 0u);
    auto p2 = read_serial(0x4017, 16);
    EXPECT_EQ(p2.first, 0x0F00u);
    // Port 1 was read 17 times but its count stays at 16, where the pad word ends.
    EXPECT_EQ(m_->serial_count1, 16);
    EXPECT_EQ(m_->serial_count2, 16);
    EXPECT_EQ(g_joypad.pads[0], 0x0A35);
}

TEST_F(Joypad, StrobeHighReadsLiveBitZero)
{
    m_->pad1 = 0x0001;
    snes_write(m_, 0x4016, 1);
    EXPECT_EQ(snes_read(m_, 0x4016), 1);
    EXPECT_EQ(snes_read(m_, 0x4016), 1); // no shifting while high
    // No write follows this change, so the next read can only give 0 by taking the current pad
    // instead of a latched copy.
    m_->pad1 = 0x0000;
    EXPECT_EQ(snes_read(m_, 0x4016), 0);
}

TEST_F(Joypad, FallingEdgeLatchesOnceMore)
{
    m_->pad1 = 0x0001;
    snes_write(m_, 0x4016, 1);
    m_->pad1 = 0x0002;
    snes_write(m_, 0x4016, 0);
    EXPECT_EQ(read_serial(0x4016, 2).first, 0x2u);
    m_->pad1 = 0x0004;
    snes_write(m_, 0x4016, 0); // low stays low: no latch
    EXPECT_EQ(g_joypad.latched[0], 0x0002);
}

TEST_F(Joypad, MultitapOnPort1SelectLow)
{
    joypad_set_multitap(0, 1);
    EXPECT_EQ(joypad_seat_count(), 5);
    for (int s = 0; s < 5; s++) joypad_set_pad(s, uint16_t(0x100 + s));
    snes_write(m_, 0x4201, 0x00); // port 1 select low
    strobe();
    auto low = read_serial(0x4016, 17);
    EXPECT_EQ(low.first, 0x102u | (1u << 16));  // seat 2, then its connected flag
    EXPECT_EQ(low.second, 0x103u | (1u << 16)); // seat 3
    // No second strobe is made: after 17 reads of the low pair, the high pair still starts at bit
    // 0, so each pair keeps its own position.
    snes_write(m_, 0x4201, 0x40);
    auto high = read_serial(0x4016, 16);
    EXPECT_EQ(high.first, 0x100u);
    EXPECT_EQ(high.second, 0x101u);
    auto p2 = read_serial(0x4017, 16); // port 2's single pad is seat 4
    EXPECT_EQ(p2.first, 0x104u);
    EXPECT_EQ(snes_read(m_, 0x4213), 0x40);
}

TEST_F(Joypad, MultitapOnPort2Only)
{
    joypad_set_multitap(1, 1);
    EXPECT_EQ(joypad_seat_count(), 5);
    EXPECT_EQ(joypad_data_index(1, 0), 3); // select lines start low
    // Bit 7 of 0x4201 is port 2's select line. Seat 0 stays with port 1's single pad, so port 2
    // gets seats 1 and 2 when high, 3 and 4 when low.
    snes_write(m_, 0x4201, 0x80);
    EXPECT_EQ(joypad_data_index(1, 0), 1);
    EXPECT_EQ(joypad_data_index(1, 1), 2);
    snes_write(m_, 0x4201, 0x00);
    EXPECT_EQ(joypad_data_index(1, 0), 3);
    EXPECT_EQ(joypad_data_index(1, 1), 4);
    EXPECT_EQ(joypad_data_index(0, 0), 0);
    EXPECT_EQ(joypad_data_index(0, 1), -1);
}

TEST_F(Joypad, TwoMultitapsGiveEightSeats)
{
    joypad_set_multitap(0, 1);
    joypad_set_multitap(1, 1);
    EXPECT_EQ(joypad_seat_count(), 8);
    snes_write(m_, 0x4201, 0xC0);
    EXPECT_EQ(joypad_data_index(1, 0), 4);
    EXPECT_EQ(joypad_data_index(1, 1), 5);
    for (int s = 0; s < 8; s++) EXPECT_EQ(g_joypad.connected[s], 1);
}

TEST_F(Joypad, StrobeHighOnMultitapPortReadsTwo)
{
    joypad_set_multitap(0, 1);
    snes_write(m_, 0x4016, 1);
    EXPECT_EQ(snes_read(m_, 0x4016), 2);
}

TEST_F(Joypad, AutoReadRegistersWithoutMultitap)
{
    m_->pad1 = 0x0001; // B
    m_->pad2 = 0x0800; // R
    // Words appear bit-reversed across a register pair: bit 0 becomes bit 15, 0x80 in the high
    // byte, and bit 11 becomes bit 4, 0x10 in the low byte.
    EXPECT_EQ(snes_read(m_, 0x4219), 0x80);
    EXPECT_EQ(snes_read(m_, 0x4218), 0x00);
    EXPECT_EQ(snes_read(m_, 0x421A), 0x10);
    EXPECT_EQ(snes_read(m_, 0x421C), 0x00);
}

TEST_F(Joypad, AutoReadWithMultitap)
{
    joypad_set_multitap(0, 1);
    joypad_set_pad(0, 0x0001);
    joypad_set_pad(1, 0x0100);
    joypad_set_pad(4, 0x0010);
    snes_write(m_, 0x4201, 0xC0);
    EXPECT_EQ(snes_read(m_, 0x4219), 0x00); // before any auto-read
    snes_write(m_, 0x4200, 0x01);
    // 226 lines of 1364 clocks reach past the start of vertical blank, when the auto-read runs.
    snes_run_clocks(m_, 226 * 1364);
    EXPECT_EQ(g_joypad.auto_valid, 1);
    EXPECT_EQ(snes_read(m_, 0x4219), 0x80); // seat 0: B in bit 7 of $4219
    EXPECT_EQ(snes_read(m_, 0x4218), 0x00);
    EXPECT_EQ(snes_read(m_, 0x421B), 0x08); // port 2 D0: seat 4, Up
    EXPECT_EQ(snes_read(m_, 0x421C), 0x80); // port 1 D1: seat 1, A
    EXPECT_EQ(snes_read(m_, 0x421D), 0x00);
    // serial reads after an auto-read continue past the 16 bits
    EXPECT_EQ(snes_read(m_, 0x4016) & 1, 1);
}

TEST_F(Joypad, SetPadKeepsTwelveBitsAndIgnoresBadSeats)
{
    joypad_set_pad(3, 0xFFFF);
    EXPECT_EQ(g_joypad.pads[3], 0x0FFF);
    joypad_set_pad(8, 1);
    joypad_set_pad(-1, 1);
    EXPECT_EQ(joypad_reverse_bits(0x0001, 0x4219), 0x80);
    EXPECT_EQ(joypad_reverse_bits(0x0001, 0x4218), 0x00);
    EXPECT_EQ(snes_read(m_, 0x4016 + 1) & 0xFC, 0);
}

TEST_F(Joypad, ResetKeepsMultitaps)
{
    joypad_set_multitap(1, 1);
    joypad_set_pad(2, 5);
    joypad_reset();
    EXPECT_EQ(g_joypad.pads[2], 0);
    EXPECT_EQ(joypad_port_is_multitap(1), 1);
    // With only port 2 on a multitap the seats are 0 to 4, so seat 5 is the first one not
    // connected.
    EXPECT_EQ(g_joypad.connected[4], 1);
    EXPECT_EQ(g_joypad.connected[5], 0);
}

} // namespace
