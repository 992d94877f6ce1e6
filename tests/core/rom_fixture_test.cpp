// The test ROM fixtures are assembled by the build; check their bytes.
#include <gtest/gtest.h>

#include "core/state/le_bytes.h"
#include "test_util.h"

namespace {

struct RomCase {
    const char *name;
    size_t header;     // file offset of the $FFC0 header
    uint8_t map_mode;
    const char *title;
};

void PrintTo(const RomCase &c, std::ostream *os) { *os << c.name; }

class RomFixture : public ::testing::TestWithParam<RomCase> {};

TEST_P(RomFixture, HeaderAndResetVector)
{
    const RomCase &c = GetParam();
    auto rom = testutil::read_file(testutil::rom_path(c.name));
    ASSERT_EQ(rom.size(), 131072u);
    std::string title(rom.begin() + c.header, rom.begin() + c.header + 21);
    EXPECT_EQ(title.substr(0, std::string(c.title).size()), c.title);
    EXPECT_EQ(rom[c.header + 0x15], c.map_mode);
    EXPECT_EQ(rom[c.header + 0x17], 0x07); // 128 KB
    uint16_t complement = le_get16(&rom[c.header + 0x1C]);
    uint16_t checksum = le_get16(&rom[c.header + 0x1E]);
    EXPECT_EQ(complement ^ checksum, 0xFFFF);
    // Emulation reset vector points into $8000-$FFFF, at the SEI/CLC/XCE start.
    uint16_t reset = le_get16(&rom[c.header + 0x3C]);
    ASSERT_GE(reset, 0x8000);
    size_t bank_base = c.header & ~size_t(0x7FFF); // the $8000 half holding the header
    size_t off = bank_base + (reset - 0x8000);
    EXPECT_EQ(rom[off], 0x78);     // SEI
    EXPECT_EQ(rom[off + 1], 0x18); // CLC
    EXPECT_EQ(rom[off + 2], 0xFB); // XCE
}

INSTANTIATE_TEST_SUITE_P(Roms, RomFixture,
                         ::testing::Values(RomCase{"lorom_basic", 0x7FC0, 0x20, "ORVANE LOROM BASIC"},
                                           RomCase{"hirom_basic", 0xFFC0, 0x21, "ORVANE HIROM BASIC"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
