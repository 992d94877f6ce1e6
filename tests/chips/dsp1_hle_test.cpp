// The DSP-1 high-level model: byte conversations of its commands, the busy
// handshake, raster streaming, the stop report, the math primitives against
// double precision and the state block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chips/dsp1/dsp1.h"
#include "dsp1_test_util.h"

namespace {

using dsp1test::Cpu;

// Checks the high-level model two ways: through Cpu, which exchanges single bytes and waits for
// readiness as a console program would, and through direct calls such as dsp1_hle_command,
// dsp1_sin and dsp1_inv. Byte conversations leave their state in the shared record d, so the tests
// also read its phase, busy count and counters. Every fixture test gets a new d in the command
// phase. Within a test the order of commands matters, because $0A and $06 work from the setup that
// an earlier $02 stored.
class Dsp1Hle : public ::testing::Test {
protected:
    Dsp1State *d = dsp1_create_model(1);
    void TearDown() override { dsp1_destroy(d); }
};

TEST_F(Dsp1Hle, ResetStateIsCommandPhaseInEightBitMode)
{
    EXPECT_EQ(dsp1_status(d), DSP1_SR_RQM | DSP1_SR_DRC);
    EXPECT_EQ(dsp1_read(d, 1), 0x84);
}

TEST_F(Dsp1Hle, MultiplyWithRoundingBit)
{
    Cpu cpu(d);
    // $4000 x $4000 = $10000000, and >> 15 gives $2000. Command $20 returns one more than $00 for
    // the same factors.
    EXPECT_EQ(cpu.talk(0x20, {0x4000, 0x4000}, 1), std::vector<int16_t>{0x2001});
    EXPECT_EQ(cpu.talk(0x00, {0x4000, 0x4000}, 1), std::vector<int16_t>{0x2000});
    EXPECT_EQ(cpu.talk(0x00, {-0x4000, 0x4000}, 1), std::vector<int16_t>{-0x2000});
}

TEST_F(Dsp1Hle, InverseEdgeCases)
{
    Cpu cpu(d);
    // Zero has no reciprocal, so the model answers with the largest coefficient and exponent 47.
    // The next two are exact cases: 1 / 0.5 = 2 is $7FFF (just under 1) x 2^1, and 1 / -0.5 = -2
    // is $C000 (-0.5) x 2^2.
    EXPECT_EQ(cpu.talk(0x10, {0, 0}, 2), (std::vector<int16_t>{0x7FFF, 47}));
    EXPECT_EQ(cpu.talk(0x10, {0x4000, 0}, 2), (std::vector<int16_t>{0x7FFF, 1}));
    EXPECT_EQ(cpu.talk(0x10, {-0x4000, 0}, 2), (std::vector<int16_t>{int16_t(0xC000), 2}));
}

TEST_F(Dsp1Hle, SquaresAndDistance)
{
    Cpu cpu(d);
    // 3 x 2^28 = $30000000: 2r wraps to 0, r >> 15 = $6000
    EXPECT_EQ(cpu.talk(0x08, {0x4000, 0x4000, 0x4000}, 2), (std::vector<int16_t>{0, 0x6000}));
    // three squares of $7FFF and more overflow 32 bits and wrap
    std::vector<int16_t> big = cpu.talk(0x08, {int16_t(0x8000), int16_t(0x8000), int16_t(0x8000)}, 2);
    // Each square of $8000 is 2^30, so r = $C0000000. The low word of 2r is 0, and r >> 15 =
    // $18000 is cut to $8000.
    uint32_t r = uint32_t(3ull << 30);
    EXPECT_EQ(big, (std::vector<int16_t>{int16_t(uint16_t(r * 2u)), int16_t(uint16_t(r >> 15))}));
    // Three squares less the fourth: (3 - 1) x 2^28 = 2^29, and >> 15 gives $4000.
    EXPECT_EQ(cpu.talk(0x18, {0x4000, 0x4000, 0x4000, 0x4000}, 1), std::vector<int16_t>{0x4000});
    EXPECT_EQ(cpu.talk(0x28, {0, 0, 0}, 1), std::vector<int16_t>{0});
    // the chip's root table interpolation is within 2 %
    for (int16_t x : {0x1000, 0x3000, 0x4000, 0x5A82, 0x7000}) {
        int16_t got = cpu.talk(0x28, {x, 0, 0}, 1)[0];
        EXPECT_NEAR(got, x, x / 50) << x;
    }
    // A 3-4-5 triangle: the exact length is $5000, and the 2 % margin allows 409 either way.
    int16_t diag = cpu.talk(0x28, {0x3000, 0x4000, 0}, 1)[0];
    EXPECT_NEAR(diag, 0x5000, 0x5000 / 50);
}

TEST_F(Dsp1Hle, RotationsFollowSineAndCosine)
{
    Cpu cpu(d);
    std::vector<int16_t> q = cpu.talk(0x04, {0x4000, 0x7000}, 2); // 90 degrees
    EXPECT_NEAR(q[0], 0x7000, 8);
    EXPECT_NEAR(q[1], 0, 8);
    // $4000 x cos 45° = 11585 = $2D41. The second word is negative, which fixes the direction of
    // the rotation.
    std::vector<int16_t> rot = cpu.talk(0x0C, {0x2000, 0x4000, 0}, 2); // 45 degrees
    EXPECT_NEAR(rot[0], 0x2D41, 8);
    EXPECT_NEAR(rot[1], -0x2D41, 8);
}

TEST(Dsp1Math, SineAndCosineAgainstDoublePrecision)
{
    for (int a = -32768; a < 32768; a += 97) {
        double ref = std::sin(a * M_PI / 32768.0) * 32768.0;
        // The reference is clamped because +1.0 scales to 32768, one more than int16_t holds. -1.0
        // is exactly -32768 and fits.
        EXPECT_NEAR(dsp1_sin(int16_t(a)), std::fmax(std::fmin(ref, 32767.0), -32768.0), 12.0) << a;
        double cref = std::cos(a * M_PI / 32768.0) * 32768.0;
        EXPECT_NEAR(dsp1_cos(int16_t(a)), std::fmax(std::fmin(cref, 32767.0), -32768.0), 12.0) << a;
    }
    EXPECT_EQ(dsp1_sin(int16_t(0x8000)), 0);
    EXPECT_EQ(dsp1_cos(int16_t(0x8000)), -32768);
    EXPECT_EQ(dsp1_sin(0), 0);
}

TEST(Dsp1Math, InverseAgainstDoublePrecision)
{
    for (int c = -32768; c < 32768; c += 61) {
        if (c == 0) continue;
        for (int e : {0, 3, -2}) {
            int16_t coef, exp;
            dsp1_inv(int16_t(c), int16_t(e), &coef, &exp);
            double value = coef / 32768.0 * std::ldexp(1.0, exp);
            double ref = 1.0 / (c / 32768.0 * std::ldexp(1.0, e));
            // The ratio is compared, not the difference, so the 0.2 % tolerance means the same for
            // large and tiny reciprocals.
            EXPECT_NEAR(value / ref, 1.0, 0.002) << c << " " << e;
        }
    }
}

TEST_F(Dsp1Hle, ProjectionSetupRefusesSteepAngleAndStops)
{
    Cpu cpu(d);
    testing::internal::CaptureStderr();
    // A complete $00 conversation first, so that the stop report has earlier traffic to show: one
    // command byte, four parameter bytes and two result bytes.
    cpu.talk(0x00, {0x100, 0x100}, 1);
    EXPECT_TRUE(cpu.wait_ready());
    cpu.write(0x02);
    // Only the last word, $3801, is out of range. Its high byte $38 is the fourteenth parameter
    // byte, and writing it completes the command and triggers the stop.
    for (int16_t p : {0, 0, 0, 0, 0, 0, 0x3801}) {
        EXPECT_TRUE(cpu.wait_ready());
        cpu.write(uint8_t(p));
        EXPECT_TRUE(cpu.wait_ready());
        cpu.write(uint8_t(uint16_t(p) >> 8));
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[dsp1] HLE stopped on unsupported or invalid command 02; rebuild with "
                       "ORVANE_DSP1_IMPL=LLE and provide firmware\n"),
              std::string::npos)
        << err;
    // the ring: the $00 conversation first, the last $02 parameter byte last
    size_t first = err.find("[dsp1-host] master=");
    // Must be an ASSERT: substr below throws if the position is npos.
    ASSERT_NE(first, std::string::npos);
    std::string line0 = err.substr(first, err.find('\n', first) - first);
    EXPECT_NE(line0.find("W=00 sr=84 phase=0 command=00 input_byte=0 output_byte=0"), std::string::npos) << err;
    // Each line shows the state before its byte takes effect, so the $02 write still reads phase=0
    // command=00, and the last parameter byte has input_byte=13, not 14.
    EXPECT_NE(err.find("W=02 sr=84 phase=0 command=00 input_byte=0 output_byte=0"), std::string::npos) << err;
    EXPECT_NE(err.find("R=00 sr=90 phase=2 command=00 input_byte=4 output_byte=1"), std::string::npos) << err;
    EXPECT_NE(err.find("W=38 sr=90 phase=1 command=02 input_byte=13 output_byte=0\n[dsp1] HLE stopped"),
              std::string::npos)
        << err;
    size_t lines = 0;
    for (size_t p = err.find("[dsp1-host]"); p != std::string::npos; p = err.find("[dsp1-host]", p + 1)) lines++;
    EXPECT_EQ(lines, 22u); // 1 + 4 + 2 ($00) and 1 + 14 ($02)
    // dead until reset: zeros, writes ignored, RQM low
    EXPECT_EQ(dsp1_status(d) & DSP1_SR_RQM, 0);
    // Lets plenty of time pass, so that the zero read below comes from the stopped phase and not
    // from a busy period still running.
    cpu.advance(100000);
    cpu.write(0x00);
    EXPECT_EQ(cpu.read(), 0);
    EXPECT_EQ(d->h.phase, DSP1_PHASE_STOPPED);
    dsp1_reset(d);
    Cpu again(d);
    EXPECT_EQ(again.talk(0x20, {0x4000, 0x4000}, 1), std::vector<int16_t>{0x2001});
}

TEST_F(Dsp1Hle, UnknownCommandStops)
{
    Cpu cpu(d);
    testing::internal::CaptureStderr();
    // The command byte alone stops the model; no parameters are awaited.
    cpu.write(0x55);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("invalid command 55;"), std::string::npos) << err;
    EXPECT_EQ(d->h.phase, DSP1_PHASE_STOPPED);
}

TEST_F(Dsp1Hle, RasterLinesStreamUntilAByteIsWritten)
{
    Cpu cpu(d);
    const std::vector<int16_t> setup = {0, 0, 0x300, 0x100, 0x200, 0, 0x1800};
    cpu.talk(0x02, setup, 4);
    ASSERT_EQ(d->h.valid, 1);
    // a second record answering single lines directly
    Dsp1State *ref = dsp1_create_model(1);
    // Computes one line's four words on ref without any byte traffic. ref needs its own $02 setup,
    // run below, before the first call.
    auto line_of = [&](int16_t line) {
        int16_t out[4];
        EXPECT_EQ(dsp1_hle_command(ref, 0x0A, &line, out), 1);
        return std::vector<int16_t>(out, out + 4);
    };
    int16_t setup_out[4];
    ASSERT_EQ(dsp1_hle_command(ref, 0x02, setup.data(), setup_out), 1);
    std::vector<int16_t> first = cpu.talk(0x0A, {40}, 4);
    EXPECT_EQ(first, line_of(40));
    for (int16_t line = 41; line < 45; line++) {
        std::vector<int16_t> got;
        for (int w = 0; w < 4; w++) {
            EXPECT_TRUE(cpu.wait_ready());
            uint8_t lo = cpu.read();
            EXPECT_TRUE(cpu.wait_ready());
            uint8_t hi = cpu.read();
            got.push_back(int16_t(lo | (hi << 8)));
        }
        EXPECT_EQ(got, line_of(line)) << line;
    }
    EXPECT_EQ(d->h.phase, DSP1_PHASE_RESULTS);
    // a written byte: the current line's results still run out, then commands again
    EXPECT_TRUE(cpu.wait_ready());
    cpu.write(0);
    EXPECT_EQ(d->h.phase, DSP1_PHASE_RESULTS);
    // A line is four words, eight bytes. The written byte takes the place of one of them, so seven
    // reads finish the line.
    for (int i = 0; i < 7; i++) {
        EXPECT_TRUE(cpu.wait_ready());
        cpu.read();
    }
    EXPECT_EQ(d->h.phase, DSP1_PHASE_COMMAND);
    EXPECT_EQ(cpu.talk(0x20, {0x4000, 0x4000}, 1), std::vector<int16_t>{0x2001});
    dsp1_destroy(ref);
}

TEST_F(Dsp1Hle, FrozenClockBusyEndsAfterSixCyclesPerDataRead)
{
    Cpu cpu(d);
    cpu.write(0x28); // busy 65 after the last parameter
    // Three parameter words, low byte first. Byte 1 is the high byte of the first word, giving
    // $4000, 0, 0.
    for (int i = 0; i < 6; i++) {
        cpu.wait_ready();
        cpu.write(i == 1 ? 0x40 : 0);
    }
    EXPECT_EQ(d->h.busy, 65u);
    for (int i = 0; i < 50; i++) EXPECT_EQ(cpu.status() & 0x80, 0) << "status reads leave the busy period";
    EXPECT_EQ(d->h.busy, 65u);
    for (int i = 0; i < 10; i++) EXPECT_EQ(cpu.read(), 0) << i;
    EXPECT_EQ(cpu.status() & 0x80, 0);
    // Ten data reads at six cycles each: 65 - 60 = 5. The next read covers the rest.
    EXPECT_EQ(d->h.busy, 5u);
    int16_t params[3] = {0x4000, 0, 0}, out[4];
    // Computes the expected words directly on the same record; the pending conversation must still
    // deliver its own result afterwards.
    ASSERT_EQ(dsp1_hle_command(d, 0x28, params, out), 1);
    EXPECT_EQ(cpu.read(), uint8_t(out[0])); // the eleventh read ends the period: the low byte
    EXPECT_EQ(cpu.read(), uint8_t(uint16_t(out[0]) >> 8));
}

TEST_F(Dsp1Hle, BusyPeriodsFromTheTable)
{
    Cpu cpu(d);
    auto busy_after = [&](uint8_t command, const std::vector<int16_t> &p) {
        cpu.wait_ready();
        cpu.write(command);
        for (int16_t v : p) {
            cpu.wait_ready();
            cpu.write(uint8_t(v));
            cpu.wait_ready();
            cpu.write(uint8_t(uint16_t(v) >> 8));
        }
        // Taken right after the last parameter byte, before any wait_ready can run the period
        // down. The results are then drained so that the next call starts in the command phase.
        uint32_t b = d->h.busy;
        for (int i = 0; i < d->h.result_count * 2; i++) {
            cpu.wait_ready();
            cpu.read();
        }
        return b;
    };
    EXPECT_EQ(busy_after(0x00, {1, 1}), 4u);
    EXPECT_EQ(busy_after(0x10, {1, 1}), 40u);
    EXPECT_EQ(busy_after(0x08, {1, 1, 1}), 6u);
    EXPECT_EQ(busy_after(0x28, {0x100, 0, 0}), 65u);
    // Keep the $02 and $06 lines in this order, as each $06 projects with the latest $02 setup.
    // Periods of both commands vary with their parameters, so one constant per command would not
    // pass.
    EXPECT_EQ(busy_after(0x02, {2176, 0, 0x300, 0x100, 0x200, 0, 0x1800}), 529u);
    EXPECT_EQ(busy_after(0x06, {0x10, 0x20, 0x30}), 338u);
    EXPECT_EQ(busy_after(0x02, {3808, 0, 0x300, 0x100, 0x200, 192, 0x1800}), 517u);
    EXPECT_EQ(busy_after(0x06, {3680, 0x80, 0x30}), 351u);
    EXPECT_EQ(busy_after(0x06, {3808, 2640, 0x30}), 342u);
    EXPECT_EQ(busy_after(0x02, {2048, 0, 0x300, 0x100, 0x200, 0, 0x1800}), 483u);
    EXPECT_EQ(busy_after(0x06, {0, 2831, 0}), 336u);
    cpu.wait_ready();
    cpu.write(0x80);
    EXPECT_EQ(d->h.busy, 2u);
}

TEST_F(Dsp1Hle, StatusWritesAreIgnored)
{
    Cpu cpu(d);
    // $20 is a valid command, so a status write mistaken for a data write would leave the command
    // phase and add to the ring.
    dsp1_write(d, 1, 0x20);
    EXPECT_EQ(d->h.phase, DSP1_PHASE_COMMAND);
    EXPECT_EQ(d->ring_count, 0u);
    EXPECT_EQ(cpu.talk(0x20, {0x4000, 0x4000}, 1), std::vector<int16_t>{0x2001});
}

TEST_F(Dsp1Hle, ClockConversionKeepsItsRemainder)
{
    Cpu cpu(d);
    uint64_t start = d->cycles;
    // Seven master clocks are about 2.48 chip cycles. Dropping the fraction at each step would
    // give 2,000 cycles in all instead of 2,477; the remainder left at the end is 797,256.
    for (int i = 0; i < 1000; i++) cpu.advance(7);
    // 7,000 master clocks of 21,477,272 Hz at 7,600,000 Hz
    EXPECT_EQ(d->cycles - start, 7000ull * 7600000ull / 21477272ull);
    EXPECT_EQ(d->remainder, uint32_t(7000ull * 7600000ull % 21477272ull));
}

std::vector<uint8_t> save(Dsp1State *d)
{
    // The first pass has no buffer and only counts the bytes; the second writes into a vector of
    // exactly that size.
    StateStreamBuffer count;
    savestate_stream_buffer(&count, nullptr, 0, 1);
    dsp1_serialize(d, &count.base);
    std::vector<uint8_t> out(count.position);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, out.data(), out.size(), 1);
    dsp1_serialize(d, &w.base);
    return out;
}

void load(Dsp1State *d, std::vector<uint8_t> bytes)
{
    StateStreamBuffer r;
    // A last argument of 0 makes the stream read, so the same dsp1_serialize call restores the
    // fields that save wrote.
    savestate_stream_buffer(&r, bytes.data(), bytes.size(), 0);
    dsp1_serialize(d, &r.base);
}

TEST_F(Dsp1Hle, StateRoundTripIsByteIdenticalAndResumesTheConversation)
{
    Cpu cpu(d);
    cpu.talk(0x02, {0, 0, 0x300, 0x100, 0x200, 0, 0x1800}, 4);
    cpu.wait_ready();
    cpu.write(0x06);
    cpu.wait_ready();
    // The state is saved in the middle of a word: the low byte $10 of $06's first parameter is in,
    // and finish supplies its high byte.
    cpu.write(0x10);
    std::vector<uint8_t> a = save(d);
    EXPECT_EQ(a.size(), DSP1_STATE_SIZE);
    Dsp1State *e = dsp1_create_model(1);
    load(e, a);
    EXPECT_EQ(save(e), a);
    // both finish the command alike, the loaded one with a clock far ahead
    Cpu other(e);
    other.clock = 50'000'000;
    auto finish = [](Cpu &c) {
        std::vector<int16_t> out;
        c.wait_ready();
        c.write(0x00);
        for (int16_t p : {0x20, 0x30}) {
            c.wait_ready();
            c.write(uint8_t(p));
            c.wait_ready();
            c.write(uint8_t(p >> 8));
        }
        for (int i = 0; i < 3; i++) {
            c.wait_ready();
            uint8_t lo = c.read();
            c.wait_ready();
            out.push_back(int16_t(lo | (c.read() << 8)));
        }
        return out;
    };
    EXPECT_EQ(finish(cpu), finish(other));
    dsp1_destroy(e);
}

TEST_F(Dsp1Hle, CorruptedStatesLoadWithinRangeAndNeverStall)
{
    // The fixed seed makes a failing round repeat on every run.
    std::mt19937 rng(7);
    std::vector<uint8_t> base = save(d);
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> bytes = base;
        // Every third round replaces all bytes; the others change about one in eight, so that much
        // of the state stays plausible.
        for (auto &b : bytes)
            if (round % 3 == 0 || rng() % 8 == 0) b = uint8_t(rng());
        // Every fifth round loads the state into a record created with 0, the instruction
        // interpreter, instead of the high-level model.
        Dsp1State *e = dsp1_create_model(round % 5 != 0);
        load(e, bytes);
        // The bounds keep indexes inside their arrays: 2,048 program words, 1,024 data ROM words,
        // and two bytes for each parameter or result word.
        EXPECT_LE(e->pc, 0x7FF);
        EXPECT_LE(e->rp, 0x3FF);
        EXPECT_LE(e->sp, 15);
        EXPECT_LE(e->h.phase, 3);
        EXPECT_LE(e->h.in_byte, e->h.param_count * 2);
        EXPECT_LE(e->h.out_byte, e->h.result_count * 2);
        Cpu cpu(e);
        // 2^40 master clocks are about 14 hours of chip time. The loop below has no expectations
        // of its own; it passes by finishing promptly.
        cpu.clock = 1ull << 40;
        for (int i = 0; i < 64; i++) {
            cpu.advance(rng() % 4000);
            if (rng() & 1) cpu.write(uint8_t(rng()));
            else cpu.read();
        }
        dsp1_destroy(e);
    }
}

TEST_F(Dsp1Hle, ResetOrAnEarlierClockNeverStalls)
{
    Cpu cpu(d);
    cpu.clock = 900'000'000'000ull; // far into a long run: one frame at most is owed
    cpu.talk(0x00, {1, 2}, 1);
    dsp1_reset(d);
    // As an unsigned 64-bit difference, 5,000 - 900,000,000,000 would wrap to an enormous number
    // of owed clocks.
    cpu.clock = 5000; // the console's clock went back
    EXPECT_EQ(cpu.talk(0x20, {0x4000, 0x4000}, 1), std::vector<int16_t>{0x2001});
    // A forward jump of nearly eight minutes must not stall the next conversation either.
    cpu.clock += 10'000'000'000ull;
    EXPECT_EQ(cpu.talk(0x20, {0x4000, 0x4000}, 1), std::vector<int16_t>{0x2001});
}

} // namespace
