// Which banks outside the system banks have cartridge memory behind them:
// ROM of the image itself (not a mirror of a smaller image) or battery RAM.
#include "machine_fixture.h"

using namespace machine_test;

namespace {

struct BackingCase {
    uint8_t mapper;
    uint32_t rom_size, sram_size;
    uint32_t addr;
    bool backed;
};

class CartBacking : public MachineTest, public ::testing::WithParamInterface<BackingCase> {};

TEST_P(CartBacking, RomOfTheImageOrRam)
{
    const BackingCase &c = GetParam();
    ASSERT_NE(build(c.mapper, c.rom_size, c.sram_size), nullptr);
    EXPECT_EQ(cart_backs_code(g_cart, uint8_t(c.addr >> 16), uint16_t(c.addr)) != 0, c.backed) << std::hex << c.addr;
}

constexpr uint32_t K128 = 0x20000, M4 = 0x400000;

INSTANTIATE_TEST_SUITE_P(
    Table, CartBacking,
    ::testing::Values(
        // HiROM, 128 KB: banks $C0-$C1 and $40-$41; $C4 only mirrors $C0
        BackingCase{2, K128, 0, 0xC084B2, true}, BackingCase{2, K128, 0, 0xC1FFFF, true},
        BackingCase{2, K128, 0, 0x410000, true}, BackingCase{2, K128, 0, 0xC48000, false},
        BackingCase{2, K128, 0, 0x7D0000, false}, BackingCase{2, M4, 0, 0xFF8000, true},
        // LoROM: banks $40 and up start 2 MB into the image; battery RAM at $70
        BackingCase{1, M4, 0, 0xC38000, true}, BackingCase{1, K128, 0, 0xC08000, false},
        BackingCase{1, K128, 0x2000, 0x700000, true}, BackingCase{1, K128, 0, 0x700000, false},
        // work RAM always
        BackingCase{1, K128, 0, 0x7E1234, true}, BackingCase{2, K128, 0, 0x7F0000, true}));

} // namespace
