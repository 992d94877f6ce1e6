// The SA-1's cumulative sum of products ($2250 = 2) at the ends of its
// 40-bit result: the sum is a signed 40-bit number, -2^39 to 2^39 - 1, and
// the overflow flag ($230B bit 7) is set only by a sum outside that range.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chips/sa1/sa1.h"

namespace {

class Sa1Sum : public ::testing::Test {
protected:
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x100000, 0);
    std::vector<uint8_t> bw = std::vector<uint8_t>(0x10000, 0);
    Sa1State *chip = nullptr;

    void SetUp() override
    {
        chip = sa1_create(rom.data(), uint32_t(rom.size()), bw.data(), uint32_t(bw.size()));
        ASSERT_NE(chip, nullptr);
    }
    void TearDown() override { sa1_destroy(chip); }

    // The SA-1's own register writes and reads.
    void own(uint16_t addr, uint8_t v) { sa1_cpu_write(chip, addr, v); }
    uint8_t own_read(uint16_t addr) { return sa1_cpu_read(chip, addr); }

    // Adds n products a x b: MA once, then MB n times (each MB high-byte
    // write runs one step).
    void add(int16_t a, int16_t b, int n)
    {
        own(0x2251, uint8_t(a));
        own(0x2252, uint8_t(uint16_t(a) >> 8));
        own(0x2253, uint8_t(b));
        for (int i = 0; i < n; i++)
            own(0x2254, uint8_t(uint16_t(b) >> 8));
    }
    uint64_t result()
    {
        uint64_t mr = 0;
        for (int i = 4; i >= 0; i--)
            mr = mr << 8 | own_read(uint16_t(0x2306 + i));
        return mr;
    }
    bool overflow() { return (own_read(0x230B) & 0x80) != 0; }
};

// 2^39 - 1 = 511 x 2^30 + 32767^2 + 2 x 32767, since 32767^2 = 2^30 - 2^16 + 1
// and 2 x 32767 = 2^16 - 2. (-32768) x (-32768) is 2^30.
TEST_F(Sa1Sum, ReachingTheLargestSumSetsNoOverflow)
{
    own(0x2250, 0x02);
    add(-32768, -32768, 511);
    EXPECT_EQ(result(), 511ull << 30);
    add(32767, 32767, 1);
    add(32767, 2, 1);
    EXPECT_EQ(result(), 0x7FFFFFFFFFull);
    EXPECT_FALSE(overflow()) << "2^39 - 1 is inside the signed 40-bit range";
    add(1, 1, 1);
    EXPECT_EQ(result(), 0x8000000000ull) << "the sum wraps to -2^39";
    EXPECT_TRUE(overflow()) << "2^39 is outside it";
    add(1, 1, 1);
    EXPECT_EQ(result(), 0x8000000001ull) << "-2^39 + 1, inside the range";
    EXPECT_TRUE(overflow()) << "the flag stays until a new sum starts";
}

// -2^39 = 1024 x (-32768 x 16384) = 1024 x -2^29.
TEST_F(Sa1Sum, ReachingTheSmallestSumSetsNoOverflow)
{
    own(0x2250, 0x02);
    add(-32768, 16384, 1024);
    EXPECT_EQ(result(), 0x8000000000ull);
    EXPECT_FALSE(overflow()) << "-2^39 is inside the signed 40-bit range";
    add(-1, 1, 1);
    EXPECT_EQ(result(), 0x7FFFFFFFFFull) << "the sum wraps to 2^39 - 1";
    EXPECT_TRUE(overflow()) << "-2^39 - 1 is outside it";
    own(0x2250, 0x02);
    EXPECT_FALSE(overflow());
    EXPECT_EQ(result(), 0u);
}

} // namespace
