// Optional picture outputs: layer planes with their rectangles, overlay
// sprites mixed with OAM sprites by order and depth, the supersampled mode 7
// plane, the layer capture planes, and what a reset keeps.
#include "ppu_scene.h"

using namespace ppu_test;

namespace {

// These are VRAM word addresses, and SetUp writes them to the registers in coarser steps. MAP2 >>
// 8 gives 0x04 for 0x2108, the 2 in each nibble of 0x210B selects 2 * 0x1000 = CHR for BG1 and
// BG2, and the 2 in 0x2101 selects 2 * 0x2000 = OBJ. Moving CHR or OBJ means changing those
// literals too.
constexpr uint32_t MAP1 = 0x0000, MAP2 = 0x0400;
constexpr uint32_t CHR = 0x2000;
constexpr uint32_t OBJ = 0x4000;

class PpuOutputs : public PpuTest {
protected:
    void SetUp() override
    {
        PpuTest::SetUp();
        wr(ppu, 0x2100, 0x0F);
        wr(ppu, 0x2101, 0x02);
        wr(ppu, 0x2105, 0x01);
        wr(ppu, 0x2107, (uint8_t)(MAP1 >> 8));
        wr(ppu, 0x2108, (uint8_t)(MAP2 >> 8));
        wr(ppu, 0x210B, 0x22);
        // Parks all 128 sprites at x 256, y 224, outside the picture, so only sprites a test
        // places itself can show up.
        for (int n = 0; n < 128; n++)
            put_sprite(ppu, n, 256, 0xE0, 0, 0, false);
        colour(ppu, 0, 0, 0, 0);
    }
    // A test's local buffers are already destroyed when this runs, so the pointers are dropped
    // before the base class tears down.
    void TearDown() override
    {
        // nothing of a test's buffers may stay reachable from the PPU
        for (int p = 0; p < PPU_PLANE_COUNT; p++) {
            ppu->plane_pixels[p] = nullptr;
            ppu->plane_pitch[p] = 0;
        }
        ppu->m7ss_pixels = nullptr;
        ppu->overlay = nullptr;
        ppu->overlay_count = 0;
        PpuTest::TearDown();
    }
    // Attaches the frame again on each call, so one test can draw with different flags in turn.
    void draw(uint32_t flags = PPU_RENDER_COMPOSITOR)
    {
        attach_frame(ppu, frame, flags);
        draw_frame(ppu);
    }
    // BG1 red where a checker has colour 1, BG2 green over the left half.
    void two_layers()
    {
        tile(ppu, CHR, 1, 4, tile_checker(1, 0, 2));
        tile(ppu, CHR, 2, 4, tile_solid(1));
        map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
        // Sixteen map columns of 8 pixels cover x 0 to 127. Palette 1 with tile colour 1 reads
        // palette entry 1 * 16 + 1 = 17, the green set below. The priority bit puts BG2 in front
        // of BG1.
        map_rect(ppu, MAP2, 0, 0, 16, 32, map_entry(2, 1, true));
        colour(ppu, 1, 31, 0, 0);
        colour(ppu, 17, 0, 31, 0);
        wr(ppu, 0x212C, 0x13);
    }
    Frame frame;
};

TEST_F(PpuOutputs, ExclusiveBg2PlaneLeavesTheFrame)
{
    two_layers();
    // The filler is neither green nor 0, so a 0 found later proves that the PPU cleared the pixel.
    std::vector<uint32_t> plane(256 * 224, 0xDEADBEEF);
    ppu->plane_pixels[PPU_PLANE_BG2] = plane.data();
    // The pitch is in bytes, four per pixel.
    ppu->plane_pitch[PPU_PLANE_BG2] = 256 * 4;
    ppu->plane_rect[PPU_PLANE_BG2] = PpuPlaneRect{0, 256, 0, 224, 1, 0, 0};
    draw();
    EXPECT_EQ(frame.pixel(0, 9), 0xFF0000u);  // BG1 shows where BG2 was
    EXPECT_EQ(frame.pixel(2, 9), 0u);
    EXPECT_EQ(plane[(size_t)9 * 256 + 0], 0xFF00FF00u); // opaque green
    EXPECT_EQ(plane[(size_t)9 * 256 + 200], 0u);        // BG2 not drawn there
    // not exclusive: the frame keeps BG2 and the plane still gets it
    ppu->plane_rect[PPU_PLANE_BG2].flags = 0;
    draw();
    EXPECT_EQ(frame.pixel(0, 10), 0x00FF00u);
    EXPECT_EQ(plane[(size_t)9 * 256 + 0], 0xFF00FF00u);
    // an empty rectangle turns the plane off but its rows are still cleared
    ppu->plane_rect[PPU_PLANE_BG2].x1 = 0;
    draw();
    EXPECT_EQ(plane[(size_t)9 * 256 + 0], 0u);
    EXPECT_EQ(frame.pixel(0, 10), 0x00FF00u);
}

TEST_F(PpuOutputs, ObjPlaneTakesItsSprites)
{
    obj_tile(ppu, OBJ, 0, tile_solid(1));
    colour(ppu, 129, 31, 31, 31);
    put_sprite(ppu, 3, 40, 40, 0, 0x30, false);
    put_sprite(ppu, 4, 80, 40, 0, 0x30, false);
    wr(ppu, 0x212C, 0x10);
    std::vector<uint32_t> plane(256 * 224);
    ppu->plane_pixels[PPU_PLANE_OBJ] = plane.data();
    ppu->plane_pitch[PPU_PLANE_OBJ] = 256 * 4;
    // The last two values pick the sprites: starting at 4, one of them. Sprite 4 therefore moves
    // to the plane and sprite 3 stays in the frame.
    ppu->plane_rect[PPU_PLANE_OBJ] = PpuPlaneRect{0, 256, 0, 224, 1, 4, 1};
    draw();
    EXPECT_EQ(frame.pixel(42, 42), 0xFFFFFFu);
    EXPECT_EQ(frame.pixel(82, 42), 0u);
    EXPECT_EQ(plane[(size_t)41 * 256 + 82], 0xFFFFFFFFu);
    EXPECT_EQ(plane[(size_t)41 * 256 + 42], 0u);
}

// Two overlapping overlay records and the expected winner. The lower order is in front, and depth,
// again lower in front, counts only when the orders are equal.
struct OverlayCase {
    int8_t order_a;
    uint32_t depth_a;
    int8_t order_b;
    uint32_t depth_b;
    // Holds 1 for the red record a or 2 for the blue record b, not a palette value.
    uint16_t front; // colour expected where both cover
};

class PpuOverlay : public PpuOutputs, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(PpuOverlay, OrderThenDepthDecide)
{
    const OverlayCase &c = GetParam();
    // Texels carry red in the low five bits and blue from bit 10.
    std::vector<int16_t> red(16 * 16, (int16_t)(0x8000 | 31)), blue(16 * 16, (int16_t)(0x8000 | (31 << 10)));
    // Red covers x 20 to 35 and blue x 28 to 43. Of the pixels checked below, x 30 lies in both,
    // 21 only in red and 40 only in blue.
    PpuOverlaySprite list[2] = {
        {20, 20, 16, 16, 16, 2, 0, c.order_a, c.depth_a, red.data()},
        {28, 20, 16, 16, 16, 2, 0, c.order_b, c.depth_b, blue.data()},
    };
    ppu->overlay = list;
    ppu->overlay_count = 2;
    wr(ppu, 0x212C, 0x10);
    // Both drawing paths, with and without the compositor flag, must agree on the order.
    for (uint32_t flags : {PPU_RENDER_COMPOSITOR, 0u}) {
        draw(flags);
        uint32_t want = c.front == 1 ? 0xFF0000u : 0x0000FFu;
        EXPECT_EQ(frame.pixel(30, 25), want) << flags;
        EXPECT_EQ(frame.pixel(21, 25), 0xFF0000u);
        EXPECT_EQ(frame.pixel(40, 25), 0x0000FFu);
    }
}

// The first two cases tie on order 5, so depth 1 beats 2 and then 2 beats 9. In the last two the
// lower order wins although its depth is 9 against 1.
INSTANTIATE_TEST_SUITE_P(Table, PpuOverlay,
                         ::testing::Values(OverlayCase{5, 1, 5, 2, 1}, OverlayCase{5, 9, 5, 2, 2},
                                           OverlayCase{3, 9, 5, 1, 1}, OverlayCase{7, 1, 6, 9, 2}));

TEST_F(PpuOutputs, OverlayWithAnOamSpritesOrderLosesToIt)
{
    obj_tile(ppu, OBJ, 0, tile_solid(1));
    colour(ppu, 129, 31, 31, 31);
    put_sprite(ppu, 6, 20, 20, 0, 0x00, false); // priority 0
    std::vector<int16_t> red(8 * 8, (int16_t)(0x8000 | 31));
    // The record has priority 3 against the OAM sprite's 0, yet loses at equal order 6, so
    // priority does not decide between sprites. The PPU holds a pointer to rec, so later edits
    // take effect at the next draw.
    PpuOverlaySprite rec{20, 20, 8, 8, 8, 3, 0, 6, 1, red.data()};
    ppu->overlay = &rec;
    ppu->overlay_count = 1;
    wr(ppu, 0x212C, 0x10);
    draw();
    EXPECT_EQ(frame.pixel(22, 22), 0xFFFFFFu);
    rec.order = 5;
    draw();
    EXPECT_EQ(frame.pixel(22, 22), 0xFF0000u);
    // with priority rotation the order counts from the first sprite: sprite 6
    // is visited first when rotation starts at 6, so order 5 comes last
    wr(ppu, 0x2102, 12);
    // Bit 7 turns rotation on. The address 12 counts words, two per sprite, so the first sprite is
    // 12 / 2 = 6.
    wr(ppu, 0x2103, 0x80);
    draw();
    EXPECT_EQ(frame.pixel(22, 22), 0xFFFFFFu);
    // skipped records: negative order, depth 0, short stride, priority 4
    wr(ppu, 0x2103, 0x00);
    // Apart from the first, these records have order 0 and would cover sprite 6 with red if
    // accepted, so white proves the skip. The last one has no pixel data.
    for (auto bad : {PpuOverlaySprite{20, 20, 8, 8, 8, 3, 0, -1, 1, red.data()},
                     PpuOverlaySprite{20, 20, 8, 8, 8, 3, 0, 0, 0, red.data()},
                     PpuOverlaySprite{20, 20, 8, 8, 7, 3, 0, 0, 1, red.data()},
                     PpuOverlaySprite{20, 20, 8, 8, 8, 4, 0, 0, 1, red.data()},
                     PpuOverlaySprite{20, 20, 8, 8, 8, 3, 0, 0, 1, nullptr}}) {
        rec = bad;
        draw();
        EXPECT_EQ(frame.pixel(22, 22), 0xFFFFFFu);
    }
}

TEST_F(PpuOutputs, SupersampledPlaneOfScaleOneCopiesTheFrame)
{
    two_layers();
    std::vector<uint32_t> ss(256 * 224, 0xDEADBEEF);
    ppu->m7ss_pixels = ss.data();
    ppu->m7ss_pitch = 256 * 4;
    ppu->m7ss_width = 256;
    ppu->m7ss_last_line = 224;
    ppu->m7ss_scale = 1;
    draw();
    std::vector<uint32_t> fb(256 * 224);
    std::memcpy(fb.data(), frame.bgr0.data(), fb.size() * 4);
    // Compares whole 32-bit pixels, top byte included.
    EXPECT_EQ(ss, fb);
}

TEST_F(PpuOutputs, SupersampledMode7PlaneOfScaleTwo)
{
    wr(ppu, 0x2105, 0x07);
    wr(ppu, 0x211B, 0x00);
    // The matrix registers take the low byte first, then the high byte: 0x0100 is 1.0 in 8.8 fixed
    // point.
    wr(ppu, 0x211B, 0x01);
    wr(ppu, 0x211E, 0x00);
    wr(ppu, 0x211E, 0x01);
    Pixels px;
    for (int i = 0; i < 64; i++)
        px[(size_t)i] = (uint8_t)(1 + i);
    put_m7_tile(ppu, 0, px.data());
    // The colours repeat after 32 entries, but neighbouring pixels inside the tile still differ,
    // so a sample taken one pixel off is noticed.
    for (int i = 1; i < 65; i++)
        colour(ppu, i, i & 31, (i * 3) & 31, (i * 7) & 31);
    wr(ppu, 0x212C, 0x01);
    std::vector<uint32_t> ss(512 * 448, 0xDEADBEEF);
    ppu->m7ss_pixels = ss.data();
    ppu->m7ss_pitch = 512 * 4;
    // Width and last line stay in screen pixels; only the buffer and its pitch grow with the
    // scale.
    ppu->m7ss_width = 256;
    ppu->m7ss_last_line = 224;
    ppu->m7ss_scale = 2;
    draw();
    // at scale 1.0 every sample of a screen pixel falls into that pixel
    for (int line : {1, 100, 224})
        for (int x : {0, 17, 255}) {
            uint32_t want = frame.pixel(x, line);
            for (int k = 0; k < 2; k++)
                for (int j = 0; j < 2; j++)
                    EXPECT_EQ(ss[(size_t)((line - 1) * 2 + k) * 512 + (size_t)x * 2 + j] & 0xFFFFFF, want)
                        << line << " " << x;
        }
    // a plane of the wrong width is cleared instead
    ppu->m7ss_width = 300;
    draw();
    EXPECT_EQ(ss[0], 0u);
}

TEST_F(PpuOutputs, CapturePlanesRecordPixelsAndPalettes)
{
    two_layers();
    // Palette 3 with colour 1 makes the captured byte 3 * 16 + 1 = 0x31. BG1 is recorded even
    // here, where BG2 covers it in the picture.
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 3));
    ppu->capture_select = 1;
    draw();
    EXPECT_EQ(ppu->capture_plane[0][0][0], 0x31);
    EXPECT_EQ(ppu->capture_plane[0][0][2], 0x00); // transparent
    // The second plane keeps the palette bits where the colour is 0, while the first stores 0
    // there.
    EXPECT_EQ(ppu->capture_plane[1][0][2], 0x30);
    ppu->capture_select = 2;
    draw();
    EXPECT_EQ(ppu->capture_plane[0][0][2], 0x11);
    EXPECT_EQ(ppu->capture_plane[0][0][200], 0x00);
}

TEST_F(PpuOutputs, ResetKeepsPlanePointersAndClearsTheRest)
{
    // Only the address is compared and nothing is drawn, so the contents need no values.
    uint32_t dummy[4];
    PpuOverlaySprite rec{};
    ppu->plane_pixels[PPU_PLANE_BG3] = dummy;
    ppu->plane_pitch[PPU_PLANE_BG3] = 1024;
    ppu->plane_rect[PPU_PLANE_BG3] = PpuPlaneRect{0, 10, 0, 10, 1, 0, 0};
    ppu->m7ss_pixels = dummy;
    ppu->m7ss_pitch = 2048;
    ppu->m7ss_scale = 2;
    ppu->m7ss_width = 256;
    ppu->m7ss_last_line = 100;
    ppu->overlay = &rec;
    ppu->overlay_count = 1;
    ppu->capture_select = 2;
    ppu_reset(ppu);
    EXPECT_EQ(ppu->plane_pixels[PPU_PLANE_BG3], dummy);
    EXPECT_EQ(ppu->plane_pitch[PPU_PLANE_BG3], 1024u);
    // The pointer survives but the rectangle is empty again, so a caller has to set the rectangle
    // after each reset to get the plane back.
    EXPECT_EQ(ppu->plane_rect[PPU_PLANE_BG3].x1, 0);
    EXPECT_EQ(ppu->m7ss_pixels, dummy);
    EXPECT_EQ(ppu->m7ss_pitch, 2048u);
    EXPECT_EQ(ppu->m7ss_scale, 2);
    EXPECT_EQ(ppu->m7ss_last_line, 100);
    EXPECT_EQ(ppu->overlay, nullptr);
    EXPECT_EQ(ppu->overlay_count, 0u);
    EXPECT_EQ(ppu->capture_select, 0);
}

} // namespace
