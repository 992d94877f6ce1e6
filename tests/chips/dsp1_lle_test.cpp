// The DSP-1 low-level model: the project's own µPD77C25 program (words
// encoded by hand below) answers $00 multiplies through the data port in
// 16-bit and 8-bit transfer modes; the interpreter's flags, the missing
// firmware report and the state block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chips/dsp1/dsp1.h"
#include "dsp1_lle_program.h"
#include "dsp1_test_util.h"

namespace {

using dsp1test::Cpu;
using namespace dsp1prog;

// Drives the hand-encoded program through the chip's data and status ports and compares its
// answers with products computed on the host. Each test gets its own chip, loaded and then reset
// before the body runs, and talks to it through a Cpu whose clock decides how far the chip has
// got. The save and load helpers pass a chip's state through a flat byte block, so that a second
// chip can carry on from it.
class Dsp1Lle : public ::testing::Test {
protected:
    Dsp1State *d = dsp1_create_model(0);
    void SetUp() override
    {
        std::vector<uint8_t> fw = firmware_image();
        ASSERT_EQ(dsp1_load_firmware(d, fw.data(), fw.size()), 1);
        dsp1_reset(d);
    }
    void TearDown() override { dsp1_destroy(d); }
};

TEST_F(Dsp1Lle, MultiplyInSixteenBitMode)
{
    Cpu cpu(d);
    // The edges are in the signs: -1 x -1 is 1, which shifts down to 0, and 0x8000 squared is
    // 0x40000000, which shifts to 0x8000 and wraps to -32768 in 16 bits.
    const std::pair<int16_t, int16_t> cases[] = {{0x4000, 0x4000}, {-0x4000, 0x4000}, {0x1234, 0x7FFF}, {-1, -1},
                                                 {int16_t(0x8000), int16_t(0x8000)}, {0x0100, 0x0300}};
    for (auto [x, y] : cases) {
        int16_t want = int16_t((int32_t(x) * y) >> 15);
        EXPECT_EQ(cpu.talk(0x00, {x, y}, 1), std::vector<int16_t>{want}) << x << " " << y;
    }
}

TEST_F(Dsp1Lle, SixteenBitModeShowsInTheStatusRegister)
{
    Cpu cpu(d);
    ASSERT_TRUE(cpu.wait_ready());
    EXPECT_EQ(cpu.status(), 0x84); // RQM, DRC: 8-bit command byte
    cpu.write(0x00);
    ASSERT_TRUE(cpu.wait_ready());
    EXPECT_EQ(cpu.status(), 0x80); // 16-bit parameters
    // One RQM covers a whole 16-bit word, so it stays up after the low byte and drops after the
    // high one. The clock does not move between these writes and checks, so the program cannot
    // raise RQM again before it is read.
    cpu.write(0x00);
    EXPECT_EQ(cpu.status(), 0x90); // DRS: the high byte is next
    cpu.write(0x40);
    EXPECT_EQ(cpu.status() & 0x80, 0);
}

// The $40 command: the same multiply with every byte on its own handshake,
// the chip staying in 8-bit transfers.
std::vector<int16_t> talk8(Cpu &cpu, int16_t x, int16_t y)
{
    EXPECT_TRUE(cpu.wait_ready());
    cpu.write(COMMAND_MUL8);
    for (uint8_t b : {uint8_t(x), uint8_t(uint16_t(x) >> 8), uint8_t(y), uint8_t(uint16_t(y) >> 8)}) {
        EXPECT_TRUE(cpu.wait_ready());
        EXPECT_EQ(cpu.status() & 0x04, 0x04);
        cpu.write(b);
    }
    EXPECT_TRUE(cpu.wait_ready());
    uint8_t lo = cpu.read();
    EXPECT_EQ(cpu.status() & 0x80, 0); // an 8-bit read takes RQM at once
    EXPECT_TRUE(cpu.wait_ready());
    uint8_t hi = cpu.read();
    return {int16_t(lo | (hi << 8))};
}

TEST_F(Dsp1Lle, MultiplyInEightBitMode)
{
    Cpu cpu(d);
    // 0x7FFF x -0x2000 is -268427264, and the shift rounds down to -8192, not -8191. Both commands
    // share one chip because they return differently: $40 jumps to 0x001 with DRC still set, $00
    // to 0x000 to set it again.
    for (auto [x, y] : {std::pair<int16_t, int16_t>{0x4000, 0x4000}, {0x7FFF, -0x2000}, {0x0123, 0x4567}}) {
        int16_t want = int16_t((int32_t(x) * y) >> 15);
        EXPECT_EQ(talk8(cpu, x, y), std::vector<int16_t>{want});
        // and the 16-bit command still answers after it
        EXPECT_EQ(cpu.talk(0x00, {x, y}, 1), std::vector<int16_t>{want});
    }
}

TEST_F(Dsp1Lle, TimingTraceIsOffByDefault)
{
    Cpu cpu(d);
    testing::internal::CaptureStderr();
    cpu.talk(0x00, {1, 2}, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// dsp1_serialize works in both directions; the last argument of savestate_stream_buffer is 1 to
// write here and 0 to read in load.
std::vector<uint8_t> save(Dsp1State *d)
{
    std::vector<uint8_t> out(DSP1_STATE_SIZE);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, out.data(), out.size(), 1);
    dsp1_serialize(d, &w.base);
    EXPECT_EQ(w.position, DSP1_STATE_SIZE);
    return out;
}

void load(Dsp1State *d, std::vector<uint8_t> bytes)
{
    StateStreamBuffer r;
    savestate_stream_buffer(&r, bytes.data(), bytes.size(), 0);
    dsp1_serialize(d, &r.base);
}

TEST_F(Dsp1Lle, StateRoundTripMidConversation)
{
    Cpu cpu(d);
    cpu.talk(0x00, {0x1000, 0x2000}, 1);
    ASSERT_TRUE(cpu.wait_ready());
    cpu.write(0x00);
    ASSERT_TRUE(cpu.wait_ready());
    cpu.write(0x00);
    cpu.write(0x30);
    // Parameter 0 (0x3000) is complete and parameter 1 not yet sent, so the block has to carry a
    // half-finished conversation.
    std::vector<uint8_t> a = save(d);
    Dsp1State *e = dsp1_create_model(0);
    std::vector<uint8_t> fw = firmware_image();
    dsp1_load_firmware(e, fw.data(), fw.size());
    load(e, a);
    EXPECT_EQ(save(e), a);
    Cpu other(e);
    other.clock = 77'000'000'000ull;
    auto finish = [](Cpu &c) {
        EXPECT_TRUE(c.wait_ready());
        c.write(0x00);
        c.write(0x20);
        EXPECT_TRUE(c.wait_ready());
        uint8_t lo = c.read();
        EXPECT_TRUE(c.wait_ready());
        return int16_t(lo | (c.read() << 8));
    };
    // Both chips finish with parameter 1 = 0x2000: 0x3000 x 0x2000 = 0x06000000, and >> 15 gives
    // 0x0C00.
    EXPECT_EQ(finish(cpu), 0x0C00);
    EXPECT_EQ(finish(other), 0x0C00);
    dsp1_destroy(e);
}

TEST_F(Dsp1Lle, CorruptedStatesLoadWithRegistersInRange)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> fw = firmware_image();
    for (int round = 0; round < 200; round++) {
        std::vector<uint8_t> bytes(DSP1_STATE_SIZE);
        for (auto &b : bytes) b = uint8_t(rng());
        Dsp1State *e = dsp1_create_model(0);
        dsp1_load_firmware(e, fw.data(), fw.size());
        load(e, bytes);
        EXPECT_LE(e->pc, 0x7FF);
        EXPECT_LE(e->rp, 0x3FF);
        EXPECT_LE(e->dp, 0xFF);
        EXPECT_LE(e->sp, 15);
        Cpu cpu(e);
        cpu.clock = 1ull << 44;
        // No answers are compared here; the random reads and writes only have to run from whatever
        // registers the block left.
        for (int i = 0; i < 32; i++) {
            cpu.advance(rng() % 5000);
            if (rng() & 1) cpu.write(uint8_t(rng()));
            else cpu.read();
        }
        dsp1_destroy(e);
    }
}

TEST_F(Dsp1Lle, MissingFirmwareIsReportedOnce)
{
    Dsp1State *e = dsp1_create_model(0);
    // Capture has to start before the Cpu is built, because its constructor already runs the chip.
    testing::internal::CaptureStderr();
    Cpu cpu(e);
    for (int i = 0; i < 5; i++) cpu.advance(10000);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "[dsp1] firmware missing; DSP-1 will not execute. Set ORVANE_DSP1_ROM or place "
                             "dsp1b.rom/dsp1.rom nearby.\n";
    EXPECT_EQ(err, line);
    EXPECT_EQ(e->pc, 0);
    EXPECT_EQ(e->owed, 0);
    dsp1_destroy(e);
}

} // namespace
