// The lorom_ppu_setini fixture run on the machine (interpreter-only body):
// HDMA writes MOSAIC and SETINI per band and the draw hook's replay shows
// them. Key pixels of each band are worked out here from the ROM's own
// palette and tiles; the whole pictures of both renderers are compared with
// their stored goldens too.
#include "core/runtime/game_info.h"
#include "ppu_fixture.h"

using namespace ppu_test;

namespace {

constexpr size_t PALETTE = 0x8000; // file offset of $81:8000

// The line a mosaic of size 4 shows: blocks from line 1 per pixel, from
// multiples of 4 in the compositor.
int pixel_mosaic(int line) { return line - (line - 1) % 4; }
int compositor_mosaic(int line) { return line - line % 4; }

class SetiniRom : public RomMachineTest {
protected:
    void SetUp() override
    {
        start("lorom_ppu_setini");
        ASSERT_EQ(rom_.size(), 131072u);
    }
    // 0x00RRGGBB of CGRAM entry i as the ROM's palette table holds it, at
    // full brightness.
    uint32_t cg(int i) const
    {
        uint16_t w = uint16_t(rom_[PALETTE + 2 * i] | rom_[PALETTE + 2 * i + 1] << 8);
        auto c = [](int v) { return uint32_t((v << 3) | (v >> 2)); };
        return c(w & 31) << 16 | c((w >> 5) & 31) << 8 | c((w >> 10) & 31);
    }
    // Bands 2-4, drawn alike by both renderers.
    void check_common_bands(const Frame &f) const
    {
        // band 2, mode 5 with BG interlace in field 0: Y = 2 x line + 1
        for (int line : {60, 61, 62, 63, 100})
            for (int x : {0, 128, 255})
                EXPECT_EQ(f.pixel(x, line), cg(((2 * line + 1) & 7) + 1)) << "band 2, line " << line << " x " << x;
        // band 3, mode 7 with EXTBG and mosaic 4 on BG1: the line start comes
        // from the line after mosaic; columns 0-3 of each tile are the EXTBG
        // layer's high-priority colour row + 1 in front of BG1, columns 4-7
        // BG1's $10 + row (its horizontal mosaic keeps the column's half)
        for (int line : {121, 124, 126, 150})
            for (int x : {1, 3, 9, 250}) {
                int row = pixel_mosaic(line) & 7;
                EXPECT_EQ(f.pixel(x, line), cg(row + 1)) << "band 3 EXTBG, line " << line << " x " << x;
                EXPECT_EQ(f.pixel(x + 4, line), cg(0x10 + row)) << "band 3 BG1, line " << line << " x " << x + 4;
            }
        // band 4: mode 1 without mosaic; the sprite at (100, 180) with OBJ
        // interlace in field 0 shows its row 2 x (line - 181) + 1 on line
        // 181 and after: colours $82, $84 ... $88 from the top tiles, $89 ... $8F
        // from the bottom ones; its rows from 16 on are empty (tiles 32 and 48)
        for (int line = 181; line <= 188; line++) {
            int row = 2 * (line - 181) + 1;
            int value = row < 8 ? row + 1 : row;
            EXPECT_EQ(f.pixel(100, line), cg(0x80 + value)) << "sprite, line " << line;
            EXPECT_EQ(f.pixel(115, line), cg(0x80 + value)) << "sprite, line " << line;
            EXPECT_EQ(f.pixel(99, line), cg((line & 7) + 1)) << "left of the sprite, line " << line;
            EXPECT_EQ(f.pixel(116, line), cg((line & 7) + 1)) << "right of the sprite, line " << line;
        }
        for (int line : {175, 189, 196, 220})
            EXPECT_EQ(f.pixel(104, line), cg((line & 7) + 1)) << "band 4 BG1, line " << line;
    }
};

TEST_F(SetiniRom, PerPixelPicture)
{
    Frame f = draw(0);
    // band 1: mode 1, mosaic 4 on BG1, blocks from line 1
    for (int line : {1, 4, 5, 9, 20, 50})
        for (int x : {0, 40, 255})
            EXPECT_EQ(f.pixel(x, line), cg((pixel_mosaic(line) & 7) + 1)) << "band 1, line " << line << " x " << x;
    check_common_bands(f);
    std::string diff = check_golden("lorom_ppu_setini_pixel", f);
    EXPECT_TRUE(diff.empty()) << diff;
}

TEST_F(SetiniRom, CompositorPicture)
{
    Frame f = draw(PPU_RENDER_COMPOSITOR);
    // band 1: the compositor starts its mosaic blocks at multiples of 4
    for (int line : {1, 4, 5, 9, 20, 50})
        for (int x : {0, 40, 255})
            EXPECT_EQ(f.pixel(x, line), cg((compositor_mosaic(line) & 7) + 1))
                << "band 1, line " << line << " x " << x;
    check_common_bands(f);
    std::string diff = check_golden("lorom_ppu_setini", f);
    EXPECT_TRUE(diff.empty()) << diff;
}

// The picture holds still from frame to frame: HDMA is re-armed every frame
// and nothing of SETINI (overscan among it) stops that.
TEST_F(SetiniRom, PictureHoldsAcrossFrames)
{
    Frame a = draw(0);
    snes_run_frame(0);
    snes_run_frame(0);
    Frame b = draw(0);
    EXPECT_EQ(a.bgr0, b.bgr0);
}

} // namespace
