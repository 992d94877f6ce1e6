// The per-pixel renderer: agreement with the layer compositor on random
// scenes, and the features only it draws (modes 4-6, 512-pixel modes, EXTBG,
// direct colour, offset-per-tile in modes 4 and 6).
#include <random>

#include "ppu_scene.h"

using namespace ppu_test;

namespace {

constexpr uint32_t MAP1 = 0x0000, MAP2 = 0x0400, MAP3 = 0x0800;
constexpr uint32_t CHR = 0x2000; // name base nibble 2

class PpuPixel : public PpuTest {
protected:
    void SetUp() override
    {
        PpuTest::SetUp();
        wr(ppu, 0x2100, 0x0F);
        wr(ppu, 0x2107, (uint8_t)(MAP1 >> 8));
        wr(ppu, 0x2108, (uint8_t)(MAP2 >> 8));
        wr(ppu, 0x2109, (uint8_t)(MAP3 >> 8));
        wr(ppu, 0x210B, 0x22);
        wr(ppu, 0x210C, 0x22);
        for (int n = 0; n < 128; n++)
            put_sprite(ppu, n, 256, 0xE0, 0, 0, false);
        colour(ppu, 0, 0, 0, 0);
    }
    void draw(uint32_t flags = 0)
    {
        attach_frame(ppu, frame, flags);
        draw_frame(ppu);
    }
    // 0x00RRGGBB of a BGR555 colour at full brightness.
    static uint32_t rgb(int r, int g, int b)
    {
        auto c = [](int v) { return (uint32_t)((v << 3) | (v >> 2)); };
        return c(r) << 16 | c(g) << 8 | c(b);
    }
    Frame frame;
};

// ---- agreement with the compositor ----

// A random scene of mode 0-3 without mosaic and offset-per-tile entries.
// Modes 2 and 3 keep their sprites at priority 3: the compositor ranks BG1
// and BG2 of those modes as in mode 1, so sprites below priority 3 sort
// differently there by design.
void random_scene(PpuState *p, std::mt19937 &rng)
{
    auto byte = [&] { return (uint8_t)(rng() & 0xFF); };
    for (auto &w : p->vram)
        w = (uint16_t)rng();
    for (auto &c : p->cgram)
        c = (uint16_t)(rng() & 0x7FFF);
    int mode = (int)(rng() % 4);
    uint8_t bgmode = (uint8_t)(mode | (byte() & 0xF8));
    wr(p, 0x2105, bgmode);
    wr(p, 0x2106, 0);
    for (int n = 0; n < 4; n++) {
        wr(p, (uint16_t)(0x2107 + n), byte());
        wr16(p, (uint16_t)(0x210D + 2 * n), (int)(rng() & 0x3FF));
        wr16(p, (uint16_t)(0x210E + 2 * n), (int)(rng() & 0x3FF));
    }
    wr(p, 0x210B, byte());
    wr(p, 0x210C, byte());
    if (mode == 2) {
        // no entry of BG3's map (any of its four screens) applies to a layer
        uint32_t base = (uint32_t)(p->r.bgsc[2] >> 2) * 1024u;
        for (uint32_t i = 0; i < 4096; i++)
            p->vram[(base + i) & 0x7FFF] &= 0x9FFF;
    }
    wr(p, 0x2101, (uint8_t)(byte() & 0xE3));
    for (int n = 0; n < 128; n++) {
        int attr = byte();
        if (mode >= 2)
            attr |= 0x30;
        put_sprite(p, n, (int)(rng() % 512), byte(), byte(), attr, rng() & 1);
    }
    for (uint16_t r = 0x2123; r <= 0x212B; r++)
        wr(p, r, byte());
    for (uint16_t r = 0x212C; r <= 0x212F; r++)
        wr(p, r, (uint8_t)(byte() & 0x1F));
    wr(p, 0x2130, (uint8_t)(byte() & 0xFE));
    wr(p, 0x2131, byte());
    wr(p, 0x2132, byte());
    wr(p, 0x2132, byte());
    wr(p, 0x2133, (uint8_t)(byte() & 0x0A)); // pseudo-hires and OBJ interlace only
    wr(p, 0x2100, (uint8_t)(byte() & 0x0F));
}

TEST_F(PpuPixel, AgreesWithTheCompositorOnRandomScenes)
{
    for (int margin : {0, 64}) {
        ppu_set_wide_margin(ppu, margin);
        std::mt19937 rng(1234u + (unsigned)margin);
        for (int scene = 0; scene < 300; scene++) {
            random_scene(ppu, rng);
            draw(PPU_RENDER_COMPOSITOR);
            std::vector<uint8_t> compositor = frame.bgr0;
            draw(0);
            ASSERT_EQ(compositor, frame.bgr0) << "margin " << margin << " scene " << scene << " mode "
                                               << (ppu->r.bgmode & 7);
        }
    }
}

// ---- layer order ----

TEST_F(PpuPixel, SpritesInterleaveWithLayersByModeOrder)
{
    // mode 2: OBJ2 lies in front of BG2's high tiles, OBJ1 in front of BG1's low ones
    wr(ppu, 0x2105, 0x02);
    tile(ppu, CHR, 1, 4, tile_solid(1));
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));          // BG1 low
    map_rect(ppu, MAP2, 0, 0, 32, 32, map_entry(1, 1, true));    // BG2 high
    colour(ppu, 1, 31, 0, 0);
    colour(ppu, 17, 0, 31, 0);
    obj_tile(ppu, 0x4000, 0, tile_solid(1));
    wr(ppu, 0x2101, 0x02);
    colour(ppu, 0x81, 0, 0, 31);
    put_sprite(ppu, 0, 40, 40, 0, 0x20, false); // priority 2
    put_sprite(ppu, 1, 80, 40, 0, 0x10, false); // priority 1
    wr(ppu, 0x212C, 0x13);
    draw();
    EXPECT_EQ(frame.pixel(42, 42), rgb(0, 0, 31)); // OBJ2 over BG2 high
    EXPECT_EQ(frame.pixel(82, 42), rgb(0, 31, 0)); // BG2 high over OBJ1
    EXPECT_EQ(frame.pixel(120, 42), rgb(0, 31, 0));
}

// ---- 512-pixel modes ----

TEST_F(PpuPixel, Mode5ShowsTheOddColumnsOfTheMainScreen)
{
    wr(ppu, 0x2105, 0x05);
    // 16-pixel wide tiles: tile 1 and 2 side by side; columns alternate 1, 2
    Pixels even_odd;
    for (int i = 0; i < 64; i++)
        even_odd[(size_t)i] = (uint8_t)((i & 1) ? 2 : 1);
    tile(ppu, CHR, 1, 4, even_odd);
    tile(ppu, CHR, 2, 4, even_odd);
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
    colour(ppu, 1, 31, 0, 0);
    colour(ppu, 2, 0, 0, 31);
    wr(ppu, 0x212C, 0x01);
    draw();
    for (int x = 0; x < 256; x += 37)
        EXPECT_EQ(frame.pixel(x, 50), rgb(0, 0, 31)) << x;
    // the sub screen reads the even columns
    wr(ppu, 0x212C, 0x00);
    wr(ppu, 0x212D, 0x01);
    wr(ppu, 0x2130, 0x02);
    wr(ppu, 0x2131, 0x20); // add to the backdrop
    draw();
    EXPECT_EQ(frame.pixel(10, 50), rgb(31, 0, 0));
}

TEST_F(PpuPixel, Mode6UsesSixteenPixelTilesOfOneLayer)
{
    wr(ppu, 0x2105, 0x06);
    Pixels t1 = tile_solid(1), t2 = tile_solid(2);
    tile(ppu, CHR, 4, 4, t1);
    tile(ppu, CHR, 5, 4, t2);
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(4, 0));
    colour(ppu, 1, 31, 0, 0);
    colour(ppu, 2, 0, 31, 0);
    wr(ppu, 0x212C, 0x01);
    draw();
    // eight screen pixels show tile 4, the next eight its right half, tile 5
    EXPECT_EQ(frame.pixel(0, 10), rgb(31, 0, 0));
    EXPECT_EQ(frame.pixel(3, 10), rgb(31, 0, 0));
    EXPECT_EQ(frame.pixel(4, 10), rgb(0, 31, 0));
    EXPECT_EQ(frame.pixel(7, 10), rgb(0, 31, 0));
    EXPECT_EQ(frame.pixel(8, 10), rgb(31, 0, 0));
}

// ---- mode 7 EXTBG and direct colour ----

struct ExtCase {
    uint8_t pixel;
    uint8_t obj_priority; // a sprite of this priority over the whole picture
    bool sprite_wins;
};

class PpuExtbg : public PpuPixel, public ::testing::WithParamInterface<ExtCase> {};

TEST_P(PpuExtbg, PixelBitSevenIsThePriority)
{
    const ExtCase &c = GetParam();
    wr(ppu, 0x2105, 0x07);
    wr(ppu, 0x2133, 0x40);
    wr(ppu, 0x211B, 0x00); // M7A = 1.0
    wr(ppu, 0x211B, 0x01);
    wr(ppu, 0x211E, 0x00); // M7D = 1.0
    wr(ppu, 0x211E, 0x01);
    Pixels px;
    px.fill(c.pixel);
    put_m7_tile(ppu, 0, px.data());
    colour(ppu, c.pixel, 31, 0, 31);
    colour(ppu, c.pixel & 0x7F, 0, 31, 0);
    obj_tile(ppu, 0x4000, 0, tile_solid(1));
    wr(ppu, 0x2101, 0x02);
    colour(ppu, 0x81, 0, 0, 31);
    put_sprite(ppu, 0, 100, 100, 0, c.obj_priority << 4, false);
    wr(ppu, 0x212C, 0x12); // BG2 (EXTBG) and sprites only
    draw();
    EXPECT_EQ(frame.pixel(50, 50), rgb(0, 31, 0)); // colour of the low 7 bits
    EXPECT_EQ(frame.pixel(102, 102), c.sprite_wins ? rgb(0, 0, 31) : rgb(0, 31, 0));
}

// High EXTBG pixels lie in front of OBJ1, low ones behind OBJ0.
INSTANTIATE_TEST_SUITE_P(Table, PpuExtbg,
                         ::testing::Values(ExtCase{0x85, 1, false}, ExtCase{0x85, 2, true},
                                           ExtCase{0x05, 0, true}, ExtCase{0x05, 3, true}));

TEST_F(PpuPixel, DirectColourOfPixelFFPalette7)
{
    wr(ppu, 0x2105, 0x03);
    wr(ppu, 0x2130, 0x01);
    tile(ppu, CHR, 1, 8, tile_solid(0xFF));
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 7));
    colour(ppu, 0xFF, 1, 1, 1);
    wr(ppu, 0x212C, 0x01);
    // the compositor flag does not stop direct colour: the line goes per pixel
    draw(PPU_RENDER_COMPOSITOR);
    EXPECT_EQ(frame.pixel(60, 60), rgb(30, 30, 28));
    draw(0);
    EXPECT_EQ(frame.pixel(60, 60), rgb(30, 30, 28));
    // and in mode 7 (palette 0)
    std::memset(ppu->vram, 0, sizeof ppu->vram);
    wr(ppu, 0x2105, 0x07);
    wr(ppu, 0x211B, 0x00);
    wr(ppu, 0x211B, 0x01);
    wr(ppu, 0x211E, 0x00);
    wr(ppu, 0x211E, 0x01);
    Pixels px;
    px.fill(0xFF);
    put_m7_tile(ppu, 0, px.data());
    draw(PPU_RENDER_COMPOSITOR);
    EXPECT_EQ(frame.pixel(60, 60), rgb(28, 28, 24));
}

// ---- offset-per-tile ----

TEST_F(PpuPixel, Mode4VerticalEntryMovesOneColumnDown)
{
    wr(ppu, 0x2105, 0x04);
    tile(ppu, CHR, 1, 8, tile_solid(1));
    tile(ppu, CHR, 2, 8, tile_solid(2));
    map_rect(ppu, MAP1, 0, 0, 32, 2, map_entry(1, 0));
    map_rect(ppu, MAP1, 0, 2, 32, 32, map_entry(2, 0));
    colour(ppu, 1, 31, 0, 0);
    colour(ppu, 2, 0, 31, 0);
    // BG3 column 4 (screen tile column 5): vertical entry for BG1, 16 lines
    map_rect(ppu, MAP3, 0, 0, 32, 32, 0);
    ppu->vram[MAP3 + 4] = 0x8000 | 0x2000 | 16;
    wr(ppu, 0x212C, 0x01);
    draw();
    EXPECT_EQ(frame.pixel(39, 1), rgb(31, 0, 0));
    EXPECT_EQ(frame.pixel(40, 1), rgb(0, 31, 0)); // line 1 reads row 17
    EXPECT_EQ(frame.pixel(47, 1), rgb(0, 31, 0));
    EXPECT_EQ(frame.pixel(48, 1), rgb(31, 0, 0));
    // without bit 15 the entry is horizontal: column 5 shows tile column 5 + 2
    ppu->vram[MAP3 + 4] = 0x2000 | 16;
    map_rect(ppu, MAP1, 7, 0, 8, 2, map_entry(2, 0));
    draw();
    EXPECT_EQ(frame.pixel(40, 1), rgb(0, 31, 0));
    EXPECT_EQ(frame.pixel(32, 1), rgb(31, 0, 0));
}

TEST_F(PpuPixel, Mode2EntriesApplyPerLayerBit)
{
    wr(ppu, 0x2105, 0x02);
    tile(ppu, CHR, 1, 4, tile_solid(1));
    tile(ppu, CHR, 2, 4, tile_solid(2));
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
    map_rect(ppu, MAP1, 0, 8, 32, 9, map_entry(2, 0)); // row 8 (lines 64-71)
    colour(ppu, 1, 31, 0, 0);
    colour(ppu, 2, 0, 31, 0);
    map_rect(ppu, MAP3, 0, 0, 32, 32, 0);
    ppu->vram[MAP3 + 32 + 2] = 0x4000 | 64; // vertical entry for BG2 only
    ppu->vram[MAP3 + 32 + 3] = 0x2000 | 63; // vertical entry for BG1: y + 63
    wr(ppu, 0x212C, 0x01);
    draw();
    EXPECT_EQ(frame.pixel(24, 1), rgb(31, 0, 0)); // column 3: BG2's entry
    EXPECT_EQ(frame.pixel(32, 1), rgb(0, 31, 0)); // column 4: line 1 + 63 = row 8
}

// ---- BG interlace, mosaic lines and mode 6 offset-per-tile ----

// A tile whose row r has value r + 1 in every column, and eight colours for
// the rows: the row a line shows can be read off its colour.
Pixels tile_rows()
{
    Pixels p;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            p[(size_t)(y * 8 + x)] = (uint8_t)(y + 1);
    return p;
}

void row_colours(PpuState *p)
{
    for (int r = 0; r < 8; r++)
        colour(p, r + 1, 31 - r * 4, r * 4, 8 + r * 2);
}

uint32_t row_rgb(int row)
{
    auto c = [](int v) { return (uint32_t)((v << 3) | (v >> 2)); };
    return c(31 - row * 4) << 16 | c(row * 4) << 8 | c(8 + row * 2);
}

struct InterlaceCase {
    uint8_t setini;
    uint8_t field;
    uint8_t mosaic;
    int line;
    int row; // the tile row the line shows
};

class PpuBgInterlace : public PpuPixel, public ::testing::WithParamInterface<InterlaceCase> {};

// Modes 5 and 6 with SETINI bit 0: Y = 2Y + 1 in field 0 and 2Y in field 1
// for a layer without mosaic; a layer with mosaic takes 2Y (its line after
// mosaic) in both fields. Without bit 0, Y is the line.
TEST_P(PpuBgInterlace, RowFollowsTheField)
{
    const InterlaceCase &c = GetParam();
    for (uint8_t mode : {5, 6}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " line " << c.line);
        wr(ppu, 0x2105, mode);
        tile(ppu, CHR, 1, 4, tile_rows());
        tile(ppu, CHR, 2, 4, tile_rows()); // the right half of a 16-pixel tile
        map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
        row_colours(ppu);
        wr(ppu, 0x212C, 0x01);
        wr(ppu, 0x2106, c.mosaic);
        wr(ppu, 0x2133, c.setini);
        ppu->interlace_field = c.field;
        draw();
        for (int x : {0, 77, 255})
            EXPECT_EQ(frame.pixel(x, c.line), row_rgb(c.row)) << "x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PpuBgInterlace,
                         ::testing::Values(InterlaceCase{0x00, 0, 0x00, 5, 5},  // no interlace: Y = line
                                           InterlaceCase{0x00, 1, 0x00, 6, 6},
                                           InterlaceCase{0x01, 0, 0x00, 1, 3},  // 2 x 1 + 1
                                           InterlaceCase{0x01, 0, 0x00, 2, 5},  // 2 x 2 + 1
                                           InterlaceCase{0x01, 0, 0x00, 5, 3},  // 11 AND 7
                                           InterlaceCase{0x01, 1, 0x00, 1, 2},  // 2 x 1
                                           InterlaceCase{0x01, 1, 0x00, 3, 6},
                                           InterlaceCase{0x01, 0, 0x11, 1, 2},  // mosaic 2: line 1, 2 x 1
                                           InterlaceCase{0x01, 0, 0x11, 2, 2},  // still line 1
                                           InterlaceCase{0x01, 0, 0x11, 3, 6},  // line 3, 2 x 3
                                           InterlaceCase{0x01, 1, 0x11, 4, 6}));

struct MosaicLineCase {
    uint8_t mosaic;
    int line;
    int pixel_row;      // per-pixel: blocks from the mosaic start line (1)
    int compositor_row; // compositor: blocks at multiples of the size
};

class PpuMosaicLines : public PpuPixel, public ::testing::WithParamInterface<MosaicLineCase> {};

// Vertical mosaic: the per-pixel renderer shows line y - ((y - 1) mod size)
// (the mosaic start line is set to 1 before every rendered line), the
// compositor line y - (y mod size). Both for BG1 in mode 1 and for mode 7,
// whose line start comes from the line after mosaic.
TEST_P(PpuMosaicLines, BlocksStartWhereEachRendererStartsThem)
{
    const MosaicLineCase &c = GetParam();
    SCOPED_TRACE(testing::Message() << "mosaic " << std::hex << int(c.mosaic) << std::dec << " line " << c.line);
    wr(ppu, 0x2105, 0x01);
    tile(ppu, CHR, 1, 4, tile_rows());
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
    row_colours(ppu);
    wr(ppu, 0x212C, 0x01);
    wr(ppu, 0x2106, c.mosaic);
    draw(0);
    EXPECT_EQ(frame.pixel(40, c.line), row_rgb(c.pixel_row & 7)) << "per pixel, mode 1";
    draw(PPU_RENDER_COMPOSITOR);
    EXPECT_EQ(frame.pixel(40, c.line), row_rgb(c.compositor_row & 7)) << "compositor, mode 1";

    // mode 7, scale 1: playfield row = screen line
    std::memset(ppu->vram, 0, sizeof ppu->vram);
    Pixels rows = tile_rows();
    put_m7_tile(ppu, 0, rows.data());
    wr(ppu, 0x2105, 0x07);
    wr16(ppu, 0x211B, 0x0100);
    wr16(ppu, 0x211C, 0);
    wr16(ppu, 0x211D, 0);
    wr16(ppu, 0x211E, 0x0100);
    draw(0);
    EXPECT_EQ(frame.pixel(40, c.line), row_rgb(c.pixel_row & 7)) << "per pixel, mode 7";
    draw(PPU_RENDER_COMPOSITOR);
    EXPECT_EQ(frame.pixel(40, c.line), row_rgb(c.compositor_row & 7)) << "compositor, mode 7";
}

INSTANTIATE_TEST_SUITE_P(Table, PpuMosaicLines,
                         ::testing::Values(MosaicLineCase{0x31, 1, 1, 0}, MosaicLineCase{0x31, 3, 1, 0},
                                           MosaicLineCase{0x31, 4, 1, 4}, MosaicLineCase{0x31, 5, 5, 4},
                                           MosaicLineCase{0x31, 8, 5, 8}, MosaicLineCase{0x31, 9, 9, 8},
                                           MosaicLineCase{0x21, 3, 1, 3}, MosaicLineCase{0x21, 6, 4, 6},
                                           MosaicLineCase{0x21, 7, 7, 6}, MosaicLineCase{0x30, 6, 6, 6}));

// Mode 6 offset-per-tile: a horizontal entry for BG1 moves screen column k
// (eight screen pixels, one 16-pixel tile) to the tile at (k x 8 + entry)
// doubled: X = (X AND 15) OR ((k x 8 + (entry AND 0x3F8)) x 2). With entry
// 16 that is tile column k + 2; column 0 takes no entry. The tile's left
// half (value 1) shows in screen pixels 0-3 of a column, its right half
// (value 2) in pixels 4-7.
TEST_F(PpuPixel, Mode6OffsetPerTileDoublesTheColumn)
{
    wr(ppu, 0x2105, 0x06);
    tile(ppu, CHR, 1, 4, tile_solid(1));
    tile(ppu, CHR, 2, 4, tile_solid(2));
    for (int c = 0; c < 32; c++)
        map_rect(ppu, MAP1, c, 0, c + 1, 32, map_entry(1, c % 8));
    for (int p = 0; p < 8; p++) {
        colour(ppu, p * 16 + 1, p * 4, 31 - p * 4, 16);
        colour(ppu, p * 16 + 2, p * 4, 31 - p * 4, 31);
    }
    auto shown = [](int p, int value) { return rgb(p * 4, 31 - p * 4, value == 1 ? 16 : 31); };
    map_rect(ppu, MAP3, 0, 0, 32, 32, 0);
    map_rect(ppu, MAP3, 0, 0, 32, 1, 0x2000 | 16); // row 0: horizontal entries
    wr(ppu, 0x212C, 0x01);
    draw();
    for (int k = 0; k < 32; k++) {
        int column = k == 0 ? 0 : k + 2;
        EXPECT_EQ(frame.pixel(8 * k, 40), shown(column % 8, 1)) << "screen column " << k;
        EXPECT_EQ(frame.pixel(8 * k + 3, 40), shown(column % 8, 1)) << "screen column " << k;
        EXPECT_EQ(frame.pixel(8 * k + 4, 40), shown(column % 8, 2)) << "screen column " << k;
        EXPECT_EQ(frame.pixel(8 * k + 7, 40), shown(column % 8, 2)) << "screen column " << k;
    }
    // an entry without BG1's bit leaves the columns where they are
    map_rect(ppu, MAP3, 0, 0, 32, 1, 0x4000 | 16);
    draw();
    for (int k = 0; k < 32; k++) {
        EXPECT_EQ(frame.pixel(8 * k + 1, 40), shown(k % 8, 1)) << "screen column " << k;
        EXPECT_EQ(frame.pixel(8 * k + 6, 40), shown(k % 8, 2)) << "screen column " << k;
    }
}

} // namespace
