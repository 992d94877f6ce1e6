// Line renderer rules checked pixel by pixel: layer order, colour math,
// brightness, the layer mask, sprite limits and rotation, margins, the output
// format and the render paths.
#include "ppu_scene.h"

using namespace ppu_test;

namespace {

// Word addresses in VRAM. The low two bits of the map registers stay clear, so each map is one
// 32x32 screen of 0x0400 words and the four lie back to back.
constexpr uint32_t MAP1 = 0x0000, MAP2 = 0x0400, MAP3 = 0x0800, MAP4 = 0x0C00;
constexpr uint32_t CHR = 0x2000;
constexpr uint32_t OBJ = 0x4000;

// Expected output colour: five bits widen to eight by repeating the top three, then scale by
// brightness with truncation. Channel 1 at brightness 8 gives 8 * 8 / 15 = 4.
uint32_t rgb888(int r, int g, int b, int bright = 15)
{
    auto ch = [&](int c) { return (uint32_t)(((c << 3) | (c >> 2)) * bright / 15); };
    return ch(r) << 16 | ch(g) << 8 | ch(b);
}

class PpuRender : public PpuTest {
protected:
    void SetUp() override
    {
        PpuTest::SetUp();
        wr(ppu, 0x2100, 0x0F);
        wr(ppu, 0x2101, 0x02);
        wr(ppu, 0x2107, (uint8_t)(MAP1 >> 8));
        wr(ppu, 0x2108, (uint8_t)(MAP2 >> 8));
        wr(ppu, 0x2109, (uint8_t)(MAP3 >> 8));
        wr(ppu, 0x210A, (uint8_t)(MAP4 >> 8));
        wr(ppu, 0x210B, 0x22);
        wr(ppu, 0x210C, 0x22);
        // Parks the sprites below the picture at y 224. The x of 256 would not hide them by
        // itself, since it falls inside the right margin when one is drawn.
        for (int n = 0; n < 128; n++)
            put_sprite(ppu, n, 256, 0xE0, 0, 0, false);
        // A backdrop that is not black lets a transparent pixel be told from a blanked one.
        colour(ppu, 0, 1, 2, 3);
    }
    // Mode 1 with BG1 covered by solid tile 1 of colour 1.
    void solid_bg1(int r, int g, int b)
    {
        wr(ppu, 0x2105, 0x01);
        tile(ppu, CHR, 1, 4, tile_solid(1));
        map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
        colour(ppu, 1, r, g, b);
    }
    void draw(uint32_t flags = PPU_RENDER_COMPOSITOR)
    {
        attach_frame(ppu, frame, flags);
        draw_frame(ppu);
    }
    Frame frame;
};

TEST_F(PpuRender, Mode0Bg3InFrontOfBg4AndMathPerLayer)
{
    wr(ppu, 0x2105, 0x00);
    tile(ppu, CHR, 1, 2, tile_solid(1));
    map_rect(ppu, MAP2, 0, 0, 32, 4, map_entry(1, 0));
    map_rect(ppu, MAP3, 0, 4, 32, 8, map_entry(1, 0, true));
    map_rect(ppu, MAP4, 0, 4, 32, 12, map_entry(1, 0, true));
    colour(ppu, 0x21, 10, 0, 0);  // BG2
    colour(ppu, 0x41, 0, 10, 0);  // BG3
    colour(ppu, 0x61, 0, 0, 10);  // BG4
    wr(ppu, 0x212C, 0x0E);
    wr(ppu, 0x2130, 0x00);
    wr(ppu, 0x2131, 0x08); // colour math for BG4 only
    wr(ppu, 0x2132, 0x25); // fixed red 5
    draw();
    EXPECT_EQ(frame.pixel(10, 10), rgb888(10, 0, 0)); // BG2 not blended
    EXPECT_EQ(frame.pixel(10, 40), rgb888(0, 10, 0)); // BG3 over BG4, not blended
    EXPECT_EQ(frame.pixel(10, 70), rgb888(5, 0, 10)); // BG4 plus fixed colour
}

TEST_F(PpuRender, Mode1Bg3HighInFrontOfEverything)
{
    wr(ppu, 0x2105, 0x09);
    tile(ppu, CHR, 1, 4, tile_solid(1));
    // A 2bpp tile takes 8 words, so tile 4 starts at word 32, while 4bpp tile 1 fills words 16 to
    // 31.
    tile(ppu, CHR, 4, 2, tile_solid(2)); // 2bpp tile 4 for BG3, after BG1's tile
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0, true));
    map_rect(ppu, MAP3, 0, 0, 32, 32, map_entry(4, 1, true));
    obj_tile(ppu, OBJ, 0, tile_solid(3));
    put_sprite(ppu, 0, 50, 50, 0, 0x30, false);
    colour(ppu, 1, 31, 0, 0);
    colour(ppu, 4 + 2, 0, 31, 0); // BG3 palette 1, pixel 2
    colour(ppu, 128 + 3, 0, 0, 31);
    wr(ppu, 0x212C, 0x15);
    draw();
    EXPECT_EQ(frame.pixel(52, 53), rgb888(0, 31, 0));
    wr(ppu, 0x2105, 0x01); // without bit 3 the sprite and BG1 come first
    draw();
    EXPECT_EQ(frame.pixel(52, 53), rgb888(0, 0, 31));
    EXPECT_EQ(frame.pixel(10, 10), rgb888(31, 0, 0));
}

// Mode 7 keeps the tile map in the low bytes and the pixels in the high bytes of the same words,
// so each loop preserves the other half. The map names tile 1 (colour 5) everywhere and tile 0
// alternates colours 9 and 7, so the colour drawn tells a wrapped map from the tile 0 fill.
void mode7_far(PpuState *p, uint8_t m7sel)
{
    wr(p, 0x2105, 0x07);
    for (int i = 0; i < 64; i++)
        p->vram[i] = (uint16_t)((p->vram[i] & 0xFF) | ((i & 1 ? 7 : 9) << 8)); // tile 0
    for (int i = 0; i < 64; i++)
        p->vram[64 + i] = (uint16_t)((p->vram[64 + i] & 0xFF) | (5 << 8));     // tile 1
    for (int i = 0; i < 128 * 128; i++)
        p->vram[i] = (uint16_t)((p->vram[i] & 0xFF00) | 1);
    colour(p, 5, 31, 31, 0);
    colour(p, 7, 31, 0, 0);
    colour(p, 9, 0, 0, 31);
    wr16(p, 0x211B, 0x0100);
    wr16(p, 0x211E, 0x0100);
    wr16(p, 0x211F, 0x0800);
    wr16(p, 0x210D, 0x0800); // centre and camera at x 2048: outside the playfield
    wr(p, 0x211A, m7sel);
    wr(p, 0x212C, 0x01);
}

TEST_F(PpuRender, Mode7OutsideTransparent)
{
    mode7_far(ppu, 0x80);
    draw();
    for (int x = 0; x < 256; x += 17)
        EXPECT_EQ(frame.pixel(x, 100), rgb888(1, 2, 3));
}

// Screen x 0 maps to 2048, a multiple of 8, so even columns show colour 9 of tile 0 and odd ones
// colour 7.
TEST_F(PpuRender, Mode7OutsideRepeatsTileZero)
{
    mode7_far(ppu, 0xC0);
    draw();
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(frame.pixel(x, 100), (x & 1) ? rgb888(31, 0, 0) : rgb888(0, 0, 31)) << x;
}

// The playfield is 128 * 8 = 1024 pixels wide, so x 2048 wraps to column 0, where the map names
// tile 1.
TEST_F(PpuRender, Mode7WrapsWhenNotClipped)
{
    mode7_far(ppu, 0x00);
    draw();
    EXPECT_EQ(frame.pixel(0, 100), rgb888(31, 31, 0));
    EXPECT_EQ(frame.pixel(200, 180), rgb888(31, 31, 0));
}

// With no layer on the main screen the backdrop (1, 2, 3) enters the sum: 2 + 20 = 22 in green.
// The low byte of a line buffer entry is the colour index, 0x00 for the backdrop and 0x21 for
// palette 2, pixel 1.
TEST_F(PpuRender, SubScreenOnlyLayer)
{
    wr(ppu, 0x2105, 0x01);
    tile(ppu, CHR, 1, 4, tile_solid(1));
    map_rect(ppu, MAP2, 0, 0, 32, 32, map_entry(1, 2));
    colour(ppu, 0x21, 0, 20, 0);
    wr(ppu, 0x212C, 0x00);
    wr(ppu, 0x212D, 0x02);
    wr(ppu, 0x2130, 0x02);
    wr(ppu, 0x2131, 0x20); // backdrop plus sub screen
    draw();
    EXPECT_EQ(ppu->line_main[PPU_LINE_ORIGIN + 5], 0x0500);
    EXPECT_EQ(ppu->line_sub[PPU_LINE_ORIGIN + 5], 0x7100 + 0x21);
    EXPECT_EQ(frame.pixel(5, 5), rgb888(1, 22, 3));
}

// A 64x64 map is four screens of 1024 words, with the upper right at +1024 and the lower left at
// +2048.
TEST_F(PpuRender, TallWideTilemapLowerLeftScreen)
{
    wr(ppu, 0x2105, 0x01);
    wr(ppu, 0x2107, 0x03 | (uint8_t)(MAP1 >> 8)); // 64x64
    tile(ppu, CHR, 1, 4, tile_solid(1));
    tile(ppu, CHR, 2, 4, tile_solid(2));
    map_rect(ppu, MAP1 + 2048, 0, 0, 32, 32, map_entry(1, 0));
    map_rect(ppu, MAP1 + 1024, 0, 0, 32, 32, map_entry(2, 0));
    colour(ppu, 1, 31, 0, 0);
    colour(ppu, 2, 0, 31, 0);
    wr(ppu, 0x212C, 0x01);
    wr16(ppu, 0x210E, 0x00FF); // VOFS 255: line 1 is y 256
    draw();
    EXPECT_EQ(frame.pixel(3, 1), rgb888(31, 0, 0));
    EXPECT_EQ(frame.pixel(3, 100), rgb888(31, 0, 0));
    wr16(ppu, 0x210D, 0x0100); // HOFS 256: upper-right screen at y 0
    wr16(ppu, 0x210E, 0x0000);
    draw();
    EXPECT_EQ(frame.pixel(3, 1), rgb888(0, 31, 0));
}

// A 16x16 tile N is built from N, N + 1, N + 16 and N + 17. Each quarter has its own shade, so a
// wrong neighbour or flip shows.
TEST_F(PpuRender, BigTilesUseNeighbourNumbersWithFlips)
{
    wr(ppu, 0x2105, 0x11); // mode 1, BG1 16x16
    int shades[4] = {1, 2, 3, 4};
    int numbers[4] = {0x20, 0x21, 0x30, 0x31};
    for (int i = 0; i < 4; i++)
        tile(ppu, CHR, numbers[i], 4, tile_solid((uint8_t)shades[i]));
    for (int i = 1; i <= 4; i++)
        colour(ppu, i, i * 7, 0, 0);
    ppu->vram[MAP1] = map_entry(0x20);
    ppu->vram[MAP1 + 1] = map_entry(0x20, 0, false, true, true);
    wr(ppu, 0x212C, 0x01);
    draw();
    // line 1 shows y 1: upper half
    EXPECT_EQ(frame.pixel(2, 1), rgb888(7, 0, 0));
    EXPECT_EQ(frame.pixel(12, 1), rgb888(14, 0, 0));
    EXPECT_EQ(frame.pixel(2, 12), rgb888(21, 0, 0));
    EXPECT_EQ(frame.pixel(12, 12), rgb888(28, 0, 0));
    // both flips: the lower-right quarter shows at the upper left
    EXPECT_EQ(frame.pixel(18, 1), rgb888(28, 0, 0));
    EXPECT_EQ(frame.pixel(28, 12), rgb888(7, 0, 0));
}

// BG2 covers only the left 128 pixels, where red is (20 + 10) / 2 = 15. At x 200 the sub screen is
// transparent, so the fixed colour is added without halving: 20 + 2 = 22.
TEST_F(PpuRender, HalvingWithTransparentSubUsesFixedColourWhole)
{
    solid_bg1(20, 20, 20);
    map_rect(ppu, MAP2, 0, 0, 16, 32, map_entry(1, 1));
    colour(ppu, 0x11, 10, 0, 4);
    wr(ppu, 0x212C, 0x01);
    wr(ppu, 0x212D, 0x02);
    wr(ppu, 0x2130, 0x02);
    wr(ppu, 0x2131, 0x41); // BG1, add, half
    wr(ppu, 0x2132, 0x22); // fixed red 2
    draw();
    EXPECT_EQ(frame.pixel(10, 50), rgb888(15, 10, 12));  // (main + sub) / 2
    EXPECT_EQ(frame.pixel(200, 50), rgb888(22, 20, 20)); // main + fixed, not halved
}

// Each channel is clamped by itself: 30 + 8 stops at 31 and 4 - 8 at 0, with no carry or borrow
// into its neighbour.
TEST_F(PpuRender, AddSaturatesAndSubtractFloors)
{
    solid_bg1(30, 4, 16);
    wr(ppu, 0x212C, 0x01);
    wr(ppu, 0x2131, 0x01);
    wr(ppu, 0x2132, 0xE8); // fixed 8, 8, 8
    draw();
    EXPECT_EQ(frame.pixel(0, 1), rgb888(31, 12, 24));
    wr(ppu, 0x2131, 0x81);
    draw();
    EXPECT_EQ(frame.pixel(0, 1), rgb888(22, 0, 8));
}

struct BrightCase {
    int brightness;
    int channel;
    uint8_t value;
};

class PpuBrightness : public PpuRender, public ::testing::WithParamInterface<BrightCase> {};

TEST_P(PpuBrightness, ChannelValue)
{
    const BrightCase &c = GetParam();
    wr(ppu, 0x2100, (uint8_t)c.brightness);
    colour(ppu, 0, c.channel, c.channel, c.channel);
    wr(ppu, 0x2105, 0x01);
    draw();
    EXPECT_EQ(frame.pixel(100, 100), (uint32_t)c.value * 0x010101u);
}

INSTANTIATE_TEST_SUITE_P(Table, PpuBrightness,
                         ::testing::Values(BrightCase{15, 31, 255}, BrightCase{15, 0, 0}, BrightCase{15, 16, 132},
                                           BrightCase{0, 31, 0}, BrightCase{7, 31, 119}, BrightCase{8, 1, 4}));

TEST_F(PpuRender, OutputBytesAreBlueGreenRedZero)
{
    colour(ppu, 0, 31, 16, 1);
    wr(ppu, 0x2105, 0x01);
    draw();
    const uint8_t *p = &frame.bgr0[0];
    EXPECT_EQ(p[0], 8);   // blue 1
    EXPECT_EQ(p[1], 132); // green 16
    EXPECT_EQ(p[2], 255); // red 31
    EXPECT_EQ(p[3], 0);
}

// Forty sprites on the same lines exceed the limit of 32, so the clear range-over flag shows that
// blanked lines skip sprite evaluation. Brightness stays 15; the black comes from bit 7 of $2100.
TEST_F(PpuRender, ForcedBlankIsBlackWithoutSprites)
{
    for (int n = 0; n < 40; n++)
        put_sprite(ppu, n, n, 50, 0, 0, false);
    wr(ppu, 0x2100, 0x8F);
    draw();
    for (int line : {1, 100, 224})
        EXPECT_EQ(frame.pixel(128, line), 0u);
    EXPECT_EQ(rd(ppu, 0x213E) & 0x40, 0);
}

TEST_F(PpuRender, LayerMaskKeepsOnlySprites)
{
    solid_bg1(31, 0, 0);
    obj_tile(ppu, OBJ, 0, tile_solid(1));
    colour(ppu, 129, 0, 31, 0);
    put_sprite(ppu, 0, 100, 100, 0, 0x00, false);
    wr(ppu, 0x212C, 0x11);
    uint8_t saved = ppu_layer_mask;
    // The mask is a global that outlives the test, so it is put back right after drawing. BG1
    // stays enabled in $212C; only the mask hides it.
    ppu_layer_mask = 0x10;
    draw();
    ppu_layer_mask = saved;
    EXPECT_EQ(frame.pixel(10, 10), rgb888(1, 2, 3));
    EXPECT_EQ(frame.pixel(102, 103), rgb888(0, 31, 0));
}

TEST_F(PpuRender, PriorityRotationPutsFirstSpriteInFront)
{
    wr(ppu, 0x2105, 0x01);
    obj_tile(ppu, OBJ, 0, tile_solid(1));
    obj_tile(ppu, OBJ, 1, tile_solid(2));
    colour(ppu, 129, 31, 0, 0);
    colour(ppu, 130, 0, 31, 0);
    put_sprite(ppu, 15, 60, 60, 0, 0x00, false);
    put_sprite(ppu, 16, 64, 60, 1, 0x00, false);
    wr(ppu, 0x212C, 0x10);
    draw();
    EXPECT_EQ(frame.pixel(66, 62), rgb888(31, 0, 0)); // sprite 15 first without rotation
    // Bit 7 of $2103 turns rotation on, and the OAM word address picks the first sprite: 0x20 / 2
    // words per sprite = 16. Both sprites cover x 66, so the front one decides its colour.
    wr(ppu, 0x2102, 0x20);
    wr(ppu, 0x2103, 0x80);
    draw();
    EXPECT_EQ(frame.pixel(66, 62), rgb888(0, 31, 0));
}

// Ten 32-pixel sprites need 40 tiles, but a line fits 34, handed out from the last sprite
// backwards. Sprites 9 to 2 take 32, sprite 1 gets the remaining two (x 24 to 39) and sprite 0
// none.
TEST_F(PpuRender, TimeOverDropsFirstListedSprites)
{
    wr(ppu, 0x2105, 0x01);
    wr(ppu, 0x2101, 0x22); // 8 / 32
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            obj_tile(ppu, OBJ, r * 16 + c, tile_solid(1));
    colour(ppu, 129, 31, 31, 31);
    for (int i = 0; i < 10; i++)
        put_sprite(ppu, i, i * 24, 100, 0, 0, true); // 40 tiles
    wr(ppu, 0x212C, 0x10);
    draw();
    EXPECT_EQ(rd(ppu, 0x213E), 0x81);
    EXPECT_EQ(frame.pixel(1, 110), rgb888(1, 2, 3));          // sprite 0: no tile left
    EXPECT_EQ(frame.pixel(25, 110), rgb888(31, 31, 31));      // sprite 1: two columns
    EXPECT_EQ(frame.pixel(41, 110), rgb888(1, 2, 3));
    EXPECT_EQ(frame.pixel(50, 110), rgb888(31, 31, 31));      // sprite 2 and later whole
    EXPECT_EQ(frame.pixel(9 * 24 + 31, 110), rgb888(31, 31, 31));
}

// Sprite 32 is the 33rd on its line and drops out. It is probed at its last pixel, 224 + 7 = 231,
// because sprite 31 still covers x 224. The 33 tiles stay within the limit of 34, so time over
// stays clear.
TEST_F(PpuRender, RangeOverDropsLaterSprites)
{
    wr(ppu, 0x2105, 0x01);
    obj_tile(ppu, OBJ, 0, tile_solid(1));
    colour(ppu, 129, 31, 31, 31);
    for (int i = 0; i < 33; i++)
        put_sprite(ppu, i, i * 7, 30, 0, 0, false);
    wr(ppu, 0x212C, 0x10);
    draw();
    EXPECT_EQ(rd(ppu, 0x213E), 0x41);
    EXPECT_EQ(frame.pixel(31 * 7 + 3, 33), rgb888(31, 31, 31));
    EXPECT_EQ(frame.pixel(32 * 7 + 7, 33), rgb888(1, 2, 3));
    draw(PPU_RENDER_COMPOSITOR | PPU_RENDER_NO_SPRITE_LIMIT);
    EXPECT_EQ(rd(ppu, 0x213E), 0x01);
    EXPECT_EQ(frame.pixel(32 * 7 + 7, 33), rgb888(31, 31, 31));
}

TEST_F(PpuRender, SpriteSizesByObsel)
{
    static const int small[8] = {8, 8, 8, 16, 16, 32, 16, 16};
    static const int large[8] = {16, 32, 64, 32, 64, 64, 32, 32};
    wr(ppu, 0x2105, 0x01);
    for (int t = 0; t < 256; t++)
        obj_tile(ppu, OBJ, t, tile_solid(1));
    colour(ppu, 129, 31, 31, 31);
    wr(ppu, 0x212C, 0x10);
    for (int s = 0; s < 8; s++) {
        wr(ppu, 0x2101, (uint8_t)(s << 5 | 2));
        put_sprite(ppu, 0, 0, 0, 0, 0, false);
        put_sprite(ppu, 1, 100, 0, 0, 0, true);
        draw();
        int w0 = 0, w1 = 0;
        while (w0 < 100 && frame.pixel(w0, 1) == rgb888(31, 31, 31))
            w0++;
        while (100 + w1 < 256 && frame.pixel(100 + w1, 1) == rgb888(31, 31, 31))
            w1++;
        EXPECT_EQ(w0, small[s]) << "OBSEL size " << s;
        EXPECT_EQ(w1, large[s]) << "OBSEL size " << s;
    }
}

TEST_F(PpuRender, MarginsExtendLayersButNotBg3)
{
    ppu_set_wide_margin(ppu, 64);
    wr(ppu, 0x2105, 0x01);
    tile(ppu, CHR, 1, 4, tile_solid(1));
    // 2bpp tile 2 shares words 16 to 23 with the first half of 4bpp tile 1. Both need the same
    // bits there, as a solid pixel value of 1 sets only the lowest plane; another value would
    // spoil BG1's tile.
    tile(ppu, CHR, 2, 2, tile_solid(1)); // BG3 2bpp at the same base
    for (int c = 0; c < 32; c++)
        ppu->vram[MAP1 + c] = map_entry(1, c & 1);
    map_rect(ppu, MAP3, 0, 4, 32, 8, map_entry(2, 1));
    colour(ppu, 1, 31, 0, 0);
    colour(ppu, 17, 0, 31, 0);
    colour(ppu, 5, 0, 0, 31);
    wr(ppu, 0x212C, 0x15);
    obj_tile(ppu, OBJ, 0, tile_solid(1));
    colour(ppu, 129, 31, 31, 31);
    put_sprite(ppu, 0, 280, 100, 0, 0x30, false);
    draw();
    ASSERT_EQ(frame.width, 384);
    // screen x -64 is column 0 of the frame; BG1 wraps its 256-pixel map
    EXPECT_EQ(frame.pixel(0, 1), rgb888(31, 0, 0));   // x -64: tile column 24
    EXPECT_EQ(frame.pixel(64 + 256 + 10, 1), rgb888(0, 31, 0)); // x 266: column 1
    EXPECT_EQ(frame.pixel(10, 40), rgb888(1, 2, 3));  // BG3 stays inside 0-255
    EXPECT_EQ(frame.pixel(64 + 5, 40), rgb888(0, 0, 31));
    EXPECT_EQ(frame.pixel(64 + 282, 102), rgb888(31, 31, 31)); // sprite in the right margin
}

// A window edge at 0 or 255 also covers the margin beyond it, so the whole line is masked. Moving
// the left edge to 1 uncovers x 0, which is frame column 16.
TEST_F(PpuRender, WindowEdgesReachIntoMargins)
{
    ppu_set_wide_margin(ppu, 16);
    solid_bg1(31, 0, 0);
    wr(ppu, 0x212C, 0x01);
    wr(ppu, 0x212E, 0x01);
    wr(ppu, 0x2126, 0);
    wr(ppu, 0x2127, 255);
    wr(ppu, 0x2123, 0x02); // BG1 masked inside window 1: the whole line
    draw();
    EXPECT_EQ(frame.pixel(0, 50), rgb888(1, 2, 3));
    EXPECT_EQ(frame.pixel(16 + 256 + 15, 50), rgb888(1, 2, 3));
    wr(ppu, 0x2126, 1);
    draw();
    EXPECT_EQ(frame.pixel(16, 50), rgb888(31, 0, 0)); // x 0 outside [1, 255]
    EXPECT_EQ(frame.pixel(17, 50), rgb888(1, 2, 3));
}

TEST_F(PpuRender, VramOverrideIsRead)
{
    wr(ppu, 0x2105, 0x01);
    std::vector<uint16_t> other(32768, 0);
    put_tile_fill(ppu, CHR + 16, 4, 1);
    ppu->vram[MAP1] = map_entry(1, 0);
    other[MAP1] = map_entry(0, 0); // tile 0 is empty there
    colour(ppu, 1, 31, 0, 0);
    wr(ppu, 0x212C, 0x01);
    draw();
    EXPECT_EQ(frame.pixel(0, 1), rgb888(31, 0, 0));
    ppu->vram_override = other.data();
    draw();
    // The pointer is cleared before the local vector it refers to is freed at the end of the test.
    ppu->vram_override = nullptr;
    EXPECT_EQ(frame.pixel(0, 1), rgb888(1, 2, 3));
}

TEST_F(PpuRender, PerPixelPathDrawsTheSamePicture)
{
    wr(ppu, 0x2105, 0x01);
    tile(ppu, CHR, 1, 4, tile_checker(1, 2, 1));
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
    colour(ppu, 1, 31, 0, 0);
    colour(ppu, 2, 0, 31, 0);
    wr(ppu, 0x212C, 0x01);
    draw(PPU_RENDER_COMPOSITOR);
    // Copied because the second draw writes into the same frame.
    std::vector<uint8_t> with = frame.bgr0;
    draw(0);
    EXPECT_EQ(with, frame.bgr0);
}

TEST_F(PpuRender, NoOutputOrNarrowPitchWritesNothing)
{
    wr(ppu, 0x2105, 0x01);
    ppu_set_output(ppu, nullptr, 1024, PPU_RENDER_COMPOSITOR);
    draw_frame(ppu);
    std::vector<uint8_t> small(224 * 100 * 4, 0xAB);
    // A pitch of 400 bytes cannot hold 256 pixels of 4 bytes (1024), so the buffer must stay
    // untouched; the 0xAB fill reveals a stray write.
    ppu_set_output(ppu, small.data(), 100 * 4, PPU_RENDER_COMPOSITOR);
    draw_frame(ppu);
    for (uint8_t b : small)
        ASSERT_EQ(b, 0xAB);
}

TEST_F(PpuRender, LineZeroClearsFlagsAndTogglesField)
{
    ppu->time_over = 1;
    ppu->range_over = 1;
    uint8_t field = ppu->interlace_field;
    ppu_render_line(ppu, 0);
    EXPECT_EQ(rd(ppu, 0x213E), 0x01);
    EXPECT_EQ(ppu->interlace_field, field ^ 1);
}

TEST_F(PpuRender, SpriteTrackingCountsMovingSprites)
{
    put_sprite(ppu, 3, 40, 50, 0, 0, false);
    ppu_render_line(ppu, 1);
    EXPECT_EQ(ppu->track_countdown[3], 0); // first sight
    ppu_render_line(ppu, 2); // not a frame start
    put_sprite(ppu, 3, 44, 50, 0, 0, false);
    ppu_render_line(ppu, 3);
    EXPECT_EQ(ppu->track_countdown[3], 0);
    ppu_render_line(ppu, 1);
    EXPECT_EQ(ppu->track_countdown[3], 4); // moved a little
    ppu_render_line(ppu, 224);
    ppu_render_line(ppu, 1);
    EXPECT_EQ(ppu->track_countdown[3], 3); // standing still
    ppu_render_line(ppu, 224);
    put_sprite(ppu, 3, 44, 50, 9, 0, false);
    ppu_render_line(ppu, 1);
    EXPECT_EQ(ppu->track_countdown[3], 0); // another tile: a new sprite
    EXPECT_EQ(ppu->track_x[3], 44);
}

} // namespace
