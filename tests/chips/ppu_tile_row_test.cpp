// The table-driven tile-row decoder against the bit-by-bit rule it replaces:
// pixel px of a row takes bit (7 - px) of each plane byte (bit px when
// flipped), plane pair i at word addr + 8 i, low byte planes 2i, high 2i + 1.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "chips/ppu/ppu_tile_row.h"

namespace {

void decode_bitwise(const uint16_t *vram, uint32_t addr, int bpp, int hflip, uint8_t out[8])
{
    for (int px = 0; px < 8; px++) {
        int bit = hflip ? px : 7 - px;
        uint8_t p = 0;
        for (int i = 0; i < bpp / 2; i++) {
            uint16_t w = vram[(addr + 8u * uint32_t(i)) & 0x7FFF];
            p |= uint8_t(((w >> bit) & 1) << (2 * i));
            p |= uint8_t(((w >> (8 + bit)) & 1) << (2 * i + 1));
        }
        out[px] = p;
    }
}

TEST(PpuTileRow, MatchesTheBitwiseRuleForEveryDepthFlipAndWrap)
{
    std::vector<uint16_t> vram(0x8000);
    std::mt19937 rng(1234);
    for (auto &w : vram)
        w = uint16_t(rng());
    // Addresses near the end of VRAM wrap their later planes to the start.
    const uint32_t addrs[] = {0, 7, 0x1234, 0x7FF8, 0x7FFF, 0x8003, 0x17FF0};
    for (int bpp : {2, 4, 8})
        for (int hflip : {0, 1})
            for (uint32_t addr : addrs) {
                uint8_t want[8], got[8];
                decode_bitwise(vram.data(), addr, bpp, hflip, want);
                ppu_decode_tile_row(vram.data(), addr, bpp, hflip, got);
                for (int px = 0; px < 8; px++)
                    ASSERT_EQ(got[px], want[px]) << "bpp " << bpp << " flip " << hflip << " addr " << addr << " px " << px;
            }
}

TEST(PpuTileRow, EverySinglePlaneBitLandsOnItsPixel)
{
    for (int plane = 0; plane < 8; plane++)
        for (int bit = 0; bit < 8; bit++) {
            std::vector<uint16_t> vram(0x8000);
            vram[8u * uint32_t(plane / 2)] = uint16_t(1u << (bit + 8 * (plane & 1)));
            uint8_t row[8];
            ppu_decode_tile_row(vram.data(), 0, 8, 0, row);
            for (int px = 0; px < 8; px++)
                EXPECT_EQ(row[px], px == 7 - bit ? 1u << plane : 0u) << "plane " << plane << " bit " << bit;
        }
}

}  // namespace
