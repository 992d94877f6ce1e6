// Widescreen margins: the margin limit, sprites in and out of the margins,
// the margin fills, HUD spans, clip columns, window extension, the edge rule,
// and the extended background layers (learning, world fetch, repeat fill).
#include <random>

#include "ppu_scene.h"

extern "C" {
#include "chips/ppu/ppu_render.h"
}

using namespace ppu_test;

namespace {

// VRAM word addresses. They must agree with the registers set in SetUp: character base nibble 2
// means 2 * 0x1000 words, OBJ name base 2 means 2 * 0x2000 words.
constexpr uint32_t MAP1 = 0x0000, MAP2 = 0x0400, MAP3 = 0x0800;
constexpr uint32_t CHR = 0x2000;
constexpr uint32_t OBJ = 0x4000;

// Starts from mode 1 at full brightness with three 32x32 maps and the sprites out of the picture.
// Tests set the margin, then the hints, then draw() and read pixels with at().
class PpuWide : public PpuTest {
protected:
    void SetUp() override
    {
        PpuTest::SetUp();
        // The background records and their statistics are globals, so without clearing them one
        // test's layers and counts would reach the next.
        std::memset(g_widebg, 0, sizeof g_widebg);
        std::memset(g_widebg_stats, 0, sizeof g_widebg_stats);
        wr(ppu, 0x2100, 0x0F);
        wr(ppu, 0x2101, 0x02);
        wr(ppu, 0x2105, 0x01);
        wr(ppu, 0x2107, (uint8_t)(MAP1 >> 8));
        wr(ppu, 0x2108, (uint8_t)(MAP2 >> 8));
        wr(ppu, 0x2109, (uint8_t)(MAP3 >> 8));
        wr(ppu, 0x210B, 0x22);
        wr(ppu, 0x210C, 0x22);
        // Sprites left at zero would lie at the top left corner; Y 0xE0 = 224 puts them below the
        // 224-line picture.
        for (int n = 0; n < 128; n++)
            put_sprite(ppu, n, 256, 0xE0, 0, 0, false);
        colour(ppu, 0, 0, 0, 0);
    }
    void TearDown() override
    {
        // Layers may still point at tables that were local to the test body and are gone by now,
        // so the records are cleared before the PPU is torn down.
        std::memset(g_widebg, 0, sizeof g_widebg);
        std::memset(g_widebg_stats, 0, sizeof g_widebg_stats);
        PpuTest::TearDown();
    }
    // BG1 whose screen pixel x (0-255, scroll 0) has its own colour: tile
    // column c uses palette c % 8 and tile c / 8 % 4 (pixels 1-8 by column).
    void column_picture()
    {
        // Neither tile uses colour 0, so the layer is opaque wherever it is drawn and a pixel of 0
        // in a test means that the layer is absent there.
        Pixels ramp;
        for (int i = 0; i < 64; i++)
            ramp[(size_t)i] = (uint8_t)((i & 7) + 1);
        tile(ppu, CHR, 1, 4, ramp);
        Pixels ramp2;
        for (int i = 0; i < 64; i++)
            ramp2[(size_t)i] = (uint8_t)((i & 7) + 8);
        tile(ppu, CHR, 2, 4, ramp2);
        // Column 9 gets tile 2 with palette 1. The entry repeats after 16 columns and is the same
        // in all 32 rows, so lines can be compared with one another.
        for (int c = 0; c < 32; c++)
            map_rect(ppu, MAP1, c, 0, c + 1, 32, map_entry(1 + (c / 8) % 2, c % 8));
        // 1031 is odd, so the products stay distinct and nonzero in 15 bits: the 127 colours
        // differ from one another and from the black backdrop.
        for (int i = 1; i < 128; i++)
            ppu->cgram[i] = (uint16_t)((i * 1031) & 0x7FFF);
        wr(ppu, 0x212C, 0x01);
    }
    // The default is the compositor; flags of 0 select the per-pixel renderer.
    void draw(uint32_t flags = PPU_RENDER_COMPOSITOR)
    {
        attach_frame(ppu, frame, flags);
        draw_frame(ppu);
    }
    // Pixel at screen x (may be negative) of a line.
    uint32_t at(int x, int line) const { return frame.pixel(x + ppu->margin_left, line); }
    // The last drawn picture. at() adds the current margin_left, so after a change of margin
    // draw() must run before pixels are read.
    Frame frame;
};

TEST_F(PpuWide, MarginIsAtMost272AndClearsTheHints)
{
    // Hints set before the margin call are lost, which is why the other tests set the margin
    // first.
    ppu->wide.wrap_mask = 3;
    ppu->wide.remap_count[0][0] = 2;
    ppu->edge_clip = 1;
    ppu_set_wide_margin(ppu, 300);
    EXPECT_EQ(ppu->margin_left, 272);
    EXPECT_EQ(ppu->margin_right, 272);
    EXPECT_EQ(ppu->margin_widest, 272);
    EXPECT_EQ(ppu->wide.wrap_mask, 0);
    EXPECT_EQ(ppu->wide.remap_count[0][0], 0);
    EXPECT_EQ(ppu->edge_clip, 1); // the sprite rules are not hints
    ppu_set_wide_margin(ppu, -5);
    EXPECT_EQ(ppu->margin_left, 0);
}

TEST_F(PpuWide, SpritesBeyond256StayRightOnlyInsideTheMargin)
{
    ppu_set_wide_margin(ppu, 64);
    obj_tile(ppu, OBJ, 0, tile_solid(1));
    // Sprite palettes start at CGRAM 128, so colour 1 of sprite palette 0 is entry 129.
    colour(ppu, 129, 31, 31, 31);
    // X has nine bits: 300 can mean 300 or 300 - 512 = -212. With a margin of 64 the picture ends
    // at 320, so 300 is kept on the right.
    put_sprite(ppu, 0, 300, 50, 0, 0x30, false);
    put_sprite(ppu, 1, 280, 100, 0, 0x30, false);
    wr(ppu, 0x212C, 0x10);
    draw();
    EXPECT_EQ(at(280, 102), 0xFFFFFFu); // both start inside the 64-pixel margin
    EXPECT_EQ(at(307, 52), 0xFFFFFFu);
    // with the right-margin list on, only listed sprites stay on the right;
    // the others count as X - 512: 300 is drawn at -212, off the picture
    ppu->right_list_on = 1;
    // Bit n stands for sprite n, so 0x02 lists sprite 1 at X 280 and leaves out sprite 0 at X 300.
    ppu->right_list[0] = 0x02;
    draw();
    EXPECT_EQ(at(280, 102), 0xFFFFFFu);
    for (int x = -64; x < 320; x++)
        ASSERT_EQ(at(x, 52), 0u) << x;
    // a margin of 40 ends at 296: the sprite at 300 goes to the left too
    ppu->right_list_on = 0;
    ppu_set_wide_margin(ppu, 40);
    draw();
    for (int x = -40; x < 296; x++)
        ASSERT_EQ(at(x, 52), 0u) << x;
    EXPECT_EQ(at(280, 102), 0xFFFFFFu);
}

// One row of the fill table: set prepares the hints, and the lambdas capture nothing so that they
// convert to a plain function pointer.
struct FillCase {
    const char *name;
    void (*set)(PpuWideHints *h);
    int x;       // margin pixel
    int source;  // picture pixel it shows
};

class PpuWideFill : public PpuWide, public ::testing::WithParamInterface<FillCase> {};

TEST_P(PpuWideFill, MarginShowsItsSource)
{
    const FillCase &c = GetParam();
    ppu_set_wide_margin(ppu, 16);
    column_picture();
    c.set(&ppu->wide);
    for (uint32_t flags : {PPU_RENDER_COMPOSITOR}) {
        draw(flags);
        EXPECT_EQ(at(c.x, 20), at(c.source, 220)) << c.name; // line 220 shows the plain picture
        EXPECT_NE(at(c.x, 20), 0u) << c.name;
    }
}

// Wrap moves by 256: -16 shows 240. Mirror turns about the edge pixel without repeating it: -1
// shows 1 and 256 shows 254. Stretch repeats the edge pixel: -16 shows 0 and 271 shows 255.
INSTANTIATE_TEST_SUITE_P(
    Table, PpuWideFill,
    ::testing::Values(
        FillCase{"wrap left", [](PpuWideHints *h) { h->wrap_mask = 1; }, -1, 255},
        FillCase{"wrap right", [](PpuWideHints *h) { h->wrap_mask = 1; }, 256, 0},
        FillCase{"wrap lines", [](PpuWideHints *h) { h->wrap_start[0] = 10, h->wrap_end[0] = 30; }, -16, 240},
        FillCase{"mirror left", [](PpuWideHints *h) { h->mirror_mask = 1; }, -1, 1},
        FillCase{"mirror right", [](PpuWideHints *h) { h->mirror_mask = 1; }, 256, 254},
        FillCase{"stretch", [](PpuWideHints *h) { h->stretch_start[0] = 1, h->stretch_end[0] = 100; }, -16, 0},
        FillCase{"stretch end", [](PpuWideHints *h) { h->stretch_start[0] = 1, h->stretch_end[0] = 100; }, 271,
                 255},
        FillCase{"remap",
                 [](PpuWideHints *h) {
                     // One item for lines from 1 up to 200 copies pixels 100-107 to -16 to -9, so
                     // -13, three pixels in, shows 103.
                     h->remap_start[0][0] = 1, h->remap_end[0][0] = 200, h->remap_count[0][0] = 1;
                     h->remap_items[0][0][0][0] = 100, h->remap_items[0][0][0][1] = 108;
                     h->remap_items[0][0][0][2] = -16, h->remap_items[0][0][0][3] = -8;
                 },
                 -13, 103},
        FillCase{"mirror region",
                 [](PpuWideHints *h) {
                     // The region's left edge is 10 and its edge pixel is repeated: 9 shows 10, 8
                     // shows 11, and so on to 5, which shows 14.
                     h->mirror1_start[0] = 1, h->mirror1_end[0] = 100;
                     h->mirror_x0_1[0] = 10, h->mirror_x1_1[0] = 200;
                 },
                 5, 14}),
    [](const ::testing::TestParamInfo<FillCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so the
        // spaces must go.
        std::string n = info.param.name;
        for (char &ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

TEST_F(PpuWide, BlankMaskAndBg3MarginStart)
{
    ppu_set_wide_margin(ppu, 32);
    column_picture();
    draw();
    EXPECT_NE(at(-5, 20), 0u); // native extension
    ppu->wide.blank_mask = 1;
    draw();
    EXPECT_EQ(at(-5, 20), 0u);
    // Layers count from 0, so 2 is BG3. Unlike BG1 it stays out of the margins until a start line
    // is given.
    EXPECT_EQ(ppu_layer_margin_allowed(ppu, 2, 50), 0);
    ppu->wide.bg3_margin_start = 40;
    EXPECT_EQ(ppu_layer_margin_allowed(ppu, 2, 39), 0);
    EXPECT_EQ(ppu_layer_margin_allowed(ppu, 2, 40), 1);
    ppu->wide.margin_layer_mask = 0x02;
    EXPECT_EQ(ppu_layer_margin_allowed(ppu, 1, 40), 1);
    EXPECT_EQ(ppu_layer_margin_allowed(ppu, 2, 40), 0);
}

TEST_F(PpuWide, MarginScrollOffsetsMoveOnlyTheMargins)
{
    ppu_set_wide_margin(ppu, 32);
    column_picture();
    draw();
    uint32_t left_src = at(-20 - 8, 20), right_src = at(300 - 256 + 256 + 5, 20);
    (void)right_src;
    uint32_t centre = at(100, 20);
    // Both offsets point outwards: the left margin shows the layer at x - 8, the right one at x +
    // 5. Pixel -20 must therefore show what -28 showed before.
    ppu->wide.scroll_left[0] = 8;
    ppu->wide.scroll_right[0] = 5;
    std::vector<uint8_t> before = frame.bgr0;
    draw();
    EXPECT_EQ(at(100, 20), centre);
    EXPECT_EQ(at(-20, 20), left_src);
    // right margin x shows the layer at x + 5: column x + 5 - 256 of the map
    EXPECT_EQ(at(260, 20), at(9, 20));
}

TEST_F(PpuWide, HudBoxMovesTheBoxEdgesOut)
{
    ppu_set_wide_margin(ppu, 32);
    column_picture();
    ppu->wide.hud_box1_start[0] = 10;
    ppu->wide.hud_box1_end[0] = 20;
    ppu->wide.hud_box1_x0[0] = 40;
    ppu->wide.hud_box1_x1[0] = 200;
    draw();
    std::vector<uint8_t> plain;
    // Both renderers have to follow the same rule, and the flags in the message tell which one
    // failed.
    for (uint32_t flags : {PPU_RENDER_COMPOSITOR, 0u}) {
        draw(flags);
        EXPECT_EQ(at(-32, 15), at(0, 5)) << flags;   // [-l, s - l) shows x + l
        EXPECT_EQ(at(7, 15), at(39, 5)) << flags;
        EXPECT_EQ(at(8, 15), 0u) << flags;           // [s - l, s) empty
        EXPECT_EQ(at(39, 15), 0u) << flags;
        EXPECT_EQ(at(40, 15), at(40, 5)) << flags;   // box unchanged
        EXPECT_EQ(at(200, 15), 0u) << flags;         // [e, e + r) empty
        EXPECT_EQ(at(232, 15), at(200, 5)) << flags; // from e + r: x - r
        EXPECT_EQ(at(287, 15), at(255, 5)) << flags;
    }
}

TEST_F(PpuWide, Bg3HudBandSplitsAtTheHudLimits)
{
    ppu_set_wide_margin(ppu, 16);
    // BG3 has 2 bits per pixel in mode 1, so palette p starts at CGRAM entry 4 * p and the solid
    // tile shows entry 4 * p + 1.
    tile(ppu, CHR, 3, 2, tile_solid(1));
    for (int c = 0; c < 32; c++)
        map_rect(ppu, MAP3, c, 0, c + 1, 32, map_entry(3, c % 8));
    for (int p = 0; p < 8; p++)
        colour(ppu, p * 4 + 1, p * 4 + 1, 31 - p * 3, 7);
    wr(ppu, 0x212C, 0x04);
    ppu->wide.hud_flags = 30;
    ppu->wide.hud_left = 64;
    ppu->wide.hud_right = 192;
    draw();
    EXPECT_EQ(at(-16, 10), at(0, 40));  // left part moved out by 16
    EXPECT_EQ(at(47, 10), at(63, 40));
    EXPECT_EQ(at(48, 10), 0u);
    EXPECT_EQ(at(100, 10), at(100, 40));
    EXPECT_EQ(at(192, 10), 0u);
    EXPECT_EQ(at(208, 10), at(192, 40));
    EXPECT_EQ(at(-16, 40), 0u); // below the band: no margins for BG3
}

TEST_F(PpuWide, HudSpritesMoveToTheNewEdges)
{
    ppu_set_wide_margin(ppu, 40);
    obj_tile(ppu, OBJ, 0, tile_solid(1));
    colour(ppu, 129, 31, 31, 31);
    put_sprite(ppu, 5, 10, 8, 0, 0x30, false);   // left HUD part
    put_sprite(ppu, 6, 230, 8, 0, 0x30, false);  // right HUD part
    put_sprite(ppu, 7, 10, 100, 0, 0x30, false); // not a HUD line
    // Sprites 5, 6 and 7 are named as HUD sprites, but only lines above 32 count as HUD. X 10 is
    // left of hud_left and moves to 10 - 40 = -30; X 230 is right of hud_right and moves to 270.
    // Sprite 7 at Y 100 stays.
    ppu->wide.hud_sprite1_first = 5;
    ppu->wide.hud_sprite1_count = 3;
    ppu->wide.hud_sprite_band_end = 32;
    ppu->wide.hud_left = 32;
    ppu->wide.hud_right = 224;
    wr(ppu, 0x212C, 0x10);
    draw();
    EXPECT_EQ(at(-30, 10), 0xFFFFFFu);
    EXPECT_EQ(at(10, 10), 0u);
    EXPECT_EQ(at(270, 10), 0xFFFFFFu);
    EXPECT_EQ(at(10, 102), 0xFFFFFFu);
}

TEST_F(PpuWide, EdgeRuleKeepsStillSpritesOutOfTheLeftMargin)
{
    ppu_set_wide_margin(ppu, 32);
    obj_tile(ppu, OBJ, 0, tile_solid(1));
    colour(ppu, 129, 31, 31, 31);
    put_sprite(ppu, 0, 512 - 4, 50, 0, 0x30, false);  // x -4: partly in the margin
    put_sprite(ppu, 1, 512 - 20, 80, 0, 0x30, false); // x -20: wholly in it
    wr(ppu, 0x212C, 0x10);
    // The rule cuts a still sprite at screen x 0: the sprite at -4 loses pixels -4 to -1 and keeps
    // 0 to 3, and the one at -20 vanishes.
    ppu->edge_clip = 1;
    draw();
    EXPECT_EQ(at(-2, 52), 0u);
    EXPECT_EQ(at(2, 52), 0xFFFFFFu);
    EXPECT_EQ(at(-16, 82), 0u);
    // Bits 0 and 1 exempt sprites 0 and 1, which brings their margin pixels back.
    ppu->edge_exempt[0] = 0x03;
    draw();
    EXPECT_EQ(at(-2, 52), 0xFFFFFFu);
    EXPECT_EQ(at(-16, 82), 0xFFFFFFu);
    // a moving sprite is not clipped
    ppu->edge_exempt[0] = 0;
    ppu->track_countdown[0] = 4;
    ppu->track_line = 300; // keep the next frame from recounting
    ppu_draw_line(ppu, 52, 1);
    EXPECT_EQ(at(-2, 52), 0xFFFFFFu);
}

TEST_F(PpuWide, ClipColumnsLimitTheFourBppLayers)
{
    ppu_set_wide_margin(ppu, 16);
    column_picture();
    // The switch is read through a pointer to this local, so wide_clip must be null again before
    // the test returns.
    int on = 1;
    ppu->wide_clip = &on;
    draw();
    EXPECT_EQ(at(-1, 20), 0u); // BG1 with both clips 0 draws 0-255
    EXPECT_NE(at(0, 20), 0u);
    EXPECT_EQ(at(256, 20), 0u);
    // The clips are widths cut from the two sides of the 256-pixel picture: 8 and 16 leave pixels
    // 8 to 239.
    ppu->wide.clip_left[0] = 8;
    ppu->wide.clip_right[0] = 16;
    draw();
    EXPECT_EQ(at(7, 20), 0u);
    EXPECT_NE(at(8, 20), 0u);
    EXPECT_NE(at(239, 20), 0u);
    EXPECT_EQ(at(240, 20), 0u);
    // Without the switch the clip widths still set above have no effect, and BG1 reaches into the
    // margins again.
    ppu->wide_clip = nullptr;
    draw();
    EXPECT_NE(at(-1, 20), 0u);
}

TEST_F(PpuWide, WindowExtensionWidensIntoTheMargins)
{
    ppu_set_wide_margin(ppu, 16);
    PpuSpans s;
    wr(ppu, 0x2123, 0x02); // BG1 window 1
    wr(ppu, 0x2126, 10);
    wr(ppu, 0x2127, 20);
    ppu_window_spans(ppu, 0, 1, 16, 16, &s);
    ASSERT_EQ(s.count, 3);
    // The right window register is inclusive while span edges are exclusive, so 10 to 20 becomes
    // [10, 21) between two outer spans.
    EXPECT_EQ(s.edge[1], 10);
    EXPECT_EQ(s.edge[2], 21);
    ppu->wide.window_ext_mask = 1;
    ppu->wide.window_ext_flags = 1;
    ppu_window_spans(ppu, 0, 1, 16, 16, &s);
    ASSERT_EQ(s.count, 3);
    // The window grows by the 16-pixel margin on both sides: 10 - 16 = -6 and 21 + 16 = 37.
    EXPECT_EQ(s.edge[1], -6);
    EXPECT_EQ(s.edge[2], 37);
    // Bit 1 belongs to the middle span, the window itself.
    EXPECT_EQ(s.mask, 2);
}

// ---- extended background layers ----

struct WorldTables {
    // Cells are stored row by row, one 16-bit map entry for each.
    std::vector<uint16_t> world = std::vector<uint16_t>(WIDEBG_WORLD_COLUMNS * WIDEBG_WORLD_ROWS);
    std::vector<uint8_t> presence = std::vector<uint8_t>(WIDEBG_WORLD_COLUMNS * WIDEBG_WORLD_ROWS / 8);
    // One bit per cell, as in presence. The bits start set, so a cleared one proves that learning
    // touched the cell.
    std::vector<uint8_t> stale = std::vector<uint8_t>(WIDEBG_WORLD_COLUMNS * WIDEBG_WORLD_ROWS / 8, 0xFF);
    // Lends raw pointers only: the tables must live as long as the layer is used.
    void attach(WideBgLayer &l)
    {
        l.world = world.data();
        l.presence = presence.data();
        l.stale = stale.data();
    }
    bool present(int row, int col) const
    {
        size_t i = (size_t)row * WIDEBG_WORLD_COLUMNS + (size_t)col;
        return (presence[i >> 3] >> (i & 7)) & 1;
    }
};

TEST_F(PpuWide, LearnedColumnsFillTheMargins)
{
    WorldTables t;
    WideBgLayer &l = g_widebg[0];
    l.enabled = 1;
    l.tilemap_address = MAP1;
    // 784 / 8 = 98, and column 98 is map column 2 of screen 3. Map column 5 is therefore world
    // column 3 * 32 + 5 = 101.
    l.world_x = 3 * 256 + 16; // screen x 0 is world column 98
    l.world_y = 0;
    t.attach(l);
    // a VRAM write to column 5, row 2 of the map
    wr(ppu, 0x2115, 0x80);
    wr(ppu, 0x2116, (uint8_t)(MAP1 + 2 * 32 + 5));
    wr(ppu, 0x2117, (uint8_t)((MAP1 + 2 * 32 + 5) >> 8));
    wr(ppu, 0x2118, 0x34);
    wr(ppu, 0x2119, 0x12);
    EXPECT_TRUE(t.present(2, 3 * 32 + 5));
    EXPECT_EQ(t.world[(size_t)2 * WIDEBG_WORLD_COLUMNS + 3 * 32 + 5], 0x1234);
    EXPECT_FALSE(t.stale[((size_t)2 * WIDEBG_WORLD_COLUMNS + 101) >> 3] & (1u << ((2 * WIDEBG_WORLD_COLUMNS + 101) & 7)));

    // a cell left of screen x 0 in the world is fetched instead of VRAM
    t.world[(size_t)2 * WIDEBG_WORLD_COLUMNS + 97] = 0x0007;
    size_t i = (size_t)2 * WIDEBG_WORLD_COLUMNS + 97;
    t.presence[i >> 3] |= (uint8_t)(1u << (i & 7));
    uint16_t e = 0;
    // Screen x -8 lies at world x 784 - 8 = 776, column 97, and Y 16 is row 2. The hit is counted
    // under index 0, the left side.
    ASSERT_EQ(ppu_widebg_fetch(ppu, 0, -8, -8, 16, &e), 1);
    EXPECT_EQ(e, 0x0007);
    EXPECT_EQ(g_widebg_stats[0].world_hits[0], 1u);
    ASSERT_EQ(ppu_widebg_fetch(ppu, 0, -16, -16, 16, &e), 0); // not learned: VRAM
    EXPECT_EQ(g_widebg_stats[0].world_misses[0], 1u);
    EXPECT_EQ(g_widebg_stats[0].vram_fallbacks[0], 1u);
    // The fill entry is stored plus one so that 0 can mean no fill: 0x0043 yields entry 0x0042 for
    // cells not learned.
    l.fill_entry = 0x0042 + 1;
    ASSERT_EQ(ppu_widebg_fetch(ppu, 0, -16, -16, 16, &e), 1);
    EXPECT_EQ(e, 0x0042);
    ppu_widebg_set_fetch_off(1);
    EXPECT_EQ(ppu_widebg_fetch(ppu, 0, -16, -16, 16, &e), 0);
    ppu_widebg_set_fetch_off(0);

    // and in a picture: the left margin shows the learned tile
    ppu_set_wide_margin(ppu, 16);
    tile(ppu, CHR, 7, 4, tile_solid(3));
    colour(ppu, 3, 0, 31, 0);
    wr(ppu, 0x212C, 0x01);
    // Without the fill, column 96 falls back to the empty map in VRAM. The picture is then green
    // only from -8 to -1, the learned column 97.
    l.fill_entry = 0;
    draw();
    EXPECT_EQ(at(-8, 17), 0x00FF00u);
    EXPECT_EQ(at(-1, 17), 0x00FF00u);
    EXPECT_EQ(at(-9, 17), 0u);
}

TEST_F(PpuWide, WideMapLearnsTheOtherScreenHalf)
{
    WorldTables t;
    WideBgLayer &l = g_widebg[1];
    l.enabled = 1;
    l.wide_tilemap = 1;
    l.scroll_direction = 1;
    l.tilemap_address = MAP2;
    // Half 1 of the 64-column map starts 1024 words on. It belongs to screen 5 when scrolling
    // right and to screen 3 when scrolling left, so columns 3 and 4 become world columns 163 and
    // 100.
    l.world_x = 256 * 4; // screen number 4 (even): half 1 lies one screen on
    t.attach(l);
    ppu_widebg_note_vram_write(MAP2 + 1024 + 3, 0x0101);
    EXPECT_TRUE(t.present(0, 5 * 32 + 3));
    l.scroll_direction = -1;
    ppu_widebg_note_vram_write(MAP2 + 1024 + 4, 0x0101);
    EXPECT_TRUE(t.present(0, 3 * 32 + 4));
    // outside the map: nothing learned
    ppu_widebg_note_vram_write(MAP2 + 2048, 0x0101);
    ppu_widebg_note_vram_write(MAP2 - 1, 0x0101);
    int count = 0;
    for (uint8_t b : t.presence)
        count += __builtin_popcount(b);
    // The two cells learned above and no others: a bit count over the whole table also catches a
    // write to a wrong place.
    EXPECT_EQ(count, 2);
}

TEST_F(PpuWide, RepeatFillFindsPeriodFour)
{
    WideBgLayer &l = g_widebg[0];
    l.enabled = 1;
    l.repeat_fill = 1;
    wr(ppu, 0x2107, (uint8_t)((MAP1 >> 8) | 1)); // 64 columns
    for (int c = 0; c < 64; c++) {
        // The right half of a 64-column map follows 1024 words after the left one.
        uint32_t a = MAP1 + (uint32_t)(c >= 32 ? 1024 : 0) + 3 * 32 + (uint32_t)(c & 31);
        ppu->vram[a] = (uint16_t)(0x100 + (c % 4));
    }
    // A scroll of 72 pixels makes map column 9 the first visible one, from which the repeat is
    // counted.
    wr16(ppu, 0x210D, 8 * 9); // first visible column c = 9
    uint16_t e = 0;
    // 40 is a multiple of the period 4, so column 49 shows the same entry as column 9: 0x100 + 9 %
    // 4 = 0x101.
    int X = (9 + 40) * 8;   // 40 columns after c
    ASSERT_EQ(ppu_widebg_fetch(ppu, 0, 300, X, 3 * 8, &e), 1);
    EXPECT_EQ(e, ppu->vram[MAP1 + 3 * 32 + 9]);
    EXPECT_EQ(l.repeat_cache[3].period, 4);
    // Index 1 counts the right side, since screen x 300 lies beyond 255.
    EXPECT_EQ(g_widebg_stats[0].repeat_fills[1], 1u);
    // a row without a period falls back
    ppu->vram[MAP1 + 4 * 32 + 12] = 0x777;
    ASSERT_EQ(ppu_widebg_fetch(ppu, 0, 300, X, 4 * 8, &e), 0);
}

// Random hints, records and planes never reach outside their buffers (run
// under the sanitizer build).
TEST_F(PpuWide, RandomHintsAndRecordsStayInsideTheBuffers)
{
    // The fixed seed makes a failing round repeatable. There are no expectations in the body: a
    // crash or a sanitizer report is what fails the test.
    std::mt19937 rng(77);
    WorldTables t;
    for (int round = 0; round < 60; round++) {
        // Goes up to 299, past the limit of 272. It must come before the random hints, because
        // setting the margin clears them.
        ppu_set_wide_margin(ppu, (int)(rng() % 300));
        // Raw bytes also give counts, line ranges and columns values far outside the picture, so
        // the renderers have to bound them on their own.
        auto *raw = reinterpret_cast<uint8_t *>(&ppu->wide);
        for (size_t i = 0; i < sizeof ppu->wide; i++)
            raw[i] = (uint8_t)rng();
        ppu->edge_clip = (uint8_t)(rng() & 1);
        ppu->right_list_on = (uint8_t)(rng() & 1);
        for (auto &b : ppu->right_list)
            b = (uint8_t)rng();
        int on = 1;
        ppu->wide_clip = (rng() & 1) ? &on : nullptr;
        for (int n = 0; n < 2; n++) {
            WideBgLayer &l = g_widebg[n];
            l.enabled = 1;
            l.wide_tilemap = (uint8_t)(rng() & 1);
            l.repeat_fill = (uint8_t)(rng() & 1);
            l.scroll_direction = (int32_t)rng();
            l.tile_shift = (uint8_t)(rng() % 6);
            l.world_x = (int32_t)rng();
            l.world_y = (int32_t)rng();
            l.reference_scroll = (int32_t)rng();
            l.tilemap_address = (uint16_t)rng();
            l.vertical_mode = (uint8_t)(rng() & 1);
            l.fill_entry = (int32_t)(rng() & 0x1FFFF);
            // Both layers share one set of tables; their contents do not matter here, only that
            // accesses stay inside.
            t.attach(l);
        }
        for (int i = 0; i < 64; i++)
            ppu_widebg_note_vram_write((uint16_t)rng(), (uint16_t)rng());
        for (auto &w : ppu->vram)
            w = (uint16_t)rng();
        wr(ppu, 0x2105, (uint8_t)(rng() % 8));
        wr(ppu, 0x212C, (uint8_t)rng());
        wr(ppu, 0x2123, (uint8_t)rng());
        wr(ppu, 0x2130, (uint8_t)(rng() & 0xFE));
        for (int n = 0; n < 128; n++)
            put_sprite(ppu, n, (int)(rng() % 512), (int)(rng() & 0xFF), (int)(rng() & 0xFF), (int)(rng() & 0xFF),
                       rng() & 1);
        // planes, overlay records and the supersampled plane with random
        // rectangles, sizes and strides, over buffers of their stated size
        std::vector<std::vector<uint32_t>> planes(PPU_PLANE_COUNT);
        for (int p = 0; p < PPU_PLANE_COUNT; p++) {
            uint32_t width = (uint32_t)(rng() % 900);
            // The extra element gives a plane of width 0 an allocation too. The pitch below is in
            // bytes, four per pixel.
            planes[(size_t)p].assign((size_t)width * 224 + 1, 0);
            ppu->plane_pixels[p] = width ? planes[(size_t)p].data() : nullptr;
            ppu->plane_pitch[p] = width * 4;
            ppu->plane_rect[p] = PpuPlaneRect{(int16_t)rng(), (int16_t)rng(), (int16_t)(rng() % 300 - 40),
                                              (int16_t)(rng() % 300 - 40), (uint8_t)rng(), (uint8_t)rng(),
                                              (uint8_t)rng()};
        }
        std::vector<std::vector<int16_t>> pix(4);
        PpuOverlaySprite recs[4];
        for (int i = 0; i < 4; i++) {
            uint16_t w = (uint16_t)(rng() % 80), h = (uint16_t)(rng() % 80), stride = (uint16_t)(rng() % 90);
            // The stride may be smaller than the width, and the buffer is sized by the stride, so
            // a row read at its full width could run past the end.
            pix[(size_t)i].assign((size_t)h * stride + 1, (int16_t)rng());
            recs[i] = PpuOverlaySprite{(int32_t)(rng() % 2000) - 1000, (int32_t)(rng() % 600) - 300, w, h, stride,
                                       (uint8_t)(rng() % 5), (uint8_t)rng(), (int8_t)rng(), (uint32_t)(rng() % 3),
                                       pix[(size_t)i].data()};
        }
        ppu->overlay = (rng() & 1) ? recs : nullptr;
        ppu->overlay_count = 4;
        uint8_t scale = (uint8_t)(rng() % 4);
        uint16_t last = (uint16_t)(rng() % 225);
        uint32_t ss_pitch = (uint32_t)(rng() % 4000);
        // The size in bytes is rounded up to whole pixels with one to spare, and scale 0 counts as
        // 1. Pitch 10, scale 2 and 3 lines make 60 bytes: 63 / 4 + 1 = 16 pixels.
        std::vector<uint32_t> ss(((size_t)ss_pitch * (scale ? scale : 1) * last + 3) / 4 + 1);
        ppu->m7ss_pixels = (rng() & 1) ? ss.data() : nullptr;
        ppu->m7ss_pitch = ss_pitch;
        ppu->m7ss_scale = scale;
        ppu->m7ss_last_line = last;
        ppu->m7ss_width = (uint16_t)(256 + 2 * ppu->margin_left);
        ppu->capture_select = (uint8_t)(rng() % 4);
        draw((rng() & 1) ? PPU_RENDER_COMPOSITOR : 0u);
        // The planes, overlay records and supersampled buffer are local to the round, so the PPU
        // must let go of them before they are freed.
        for (int p = 0; p < PPU_PLANE_COUNT; p++) {
            ppu->plane_pixels[p] = nullptr;
            ppu->plane_pitch[p] = 0;
        }
        ppu->overlay = nullptr;
        ppu->m7ss_pixels = nullptr;
    }
    // The last round may have left this pointing at its own local switch.
    ppu->wide_clip = nullptr;
}

} // namespace
