// On-screen display: font, primitives (clipping, alpha), the toast, the FPS
// meter on a fake counter, the volume indicator and their pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "golden_image.h"
#include "host/osd/osd.h"

namespace {

// The fake clocks are plain functions without a context argument, so the time they report lives in
// these globals and a test moves it by hand. Nothing advances between two calls unless the test
// adds to them.
uint32_t g_ms;
uint64_t g_count;
uint32_t fake_ms() { return g_ms; }
uint64_t fake_counter() { return g_count; }
// 60,000 counts a second make the frame times whole numbers: 1,000 counts are 1/60 s and 2,000 are
// 1/30 s.
uint64_t fake_frequency() { return 60000; }

// The osd_ functions take no instance, so their state outlives a single test. The fixture
// therefore resets it on both sides of each test, with the fake clocks installed during both
// resets.
class Osd : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ms = 1000;
        g_count = 0;
        osd_set_clock(fake_ms, fake_counter, fake_frequency);
        osd_reset();
    }
    void TearDown() override
    {
        osd_reset();
        osd_set_clock(nullptr, nullptr, nullptr);
    }
};

TEST_F(Osd, GlyphRowsOfAAndFallbacks)
{
    const uint8_t want[8] = {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00};
    EXPECT_EQ(0, memcmp(osd_glyph('A'), want, 8));
    // These compare pointers, not rows: a character without a glyph of its own gets the very glyph
    // of '?'.
    EXPECT_EQ(osd_glyph('?'), osd_glyph('\t'));
    EXPECT_EQ(osd_glyph('?'), osd_glyph(200));
    EXPECT_NE(osd_glyph('a'), osd_glyph('A'));
    // The overlay lookup differs from the plain one: lower case shares the capitals' glyphs.
    EXPECT_EQ(osd_overlay_glyph('a'), osd_glyph('A'));
    EXPECT_EQ(osd_overlay_glyph('{'), osd_glyph('?'));
    EXPECT_EQ(osd_overlay_glyph('~'), osd_glyph('?'));
    const uint8_t zero[8] = {0x3E, 0x63, 0x73, 0x7B, 0x6F, 0x67, 0x3E, 0x00};
    EXPECT_EQ(0, memcmp(osd_glyph('0'), zero, 8));
}

TEST_F(Osd, AlphaBlendTable)
{
    struct Case {
        uint32_t src, dst, want;
    } cases[] = {
        {0x80000000u, 0xFFFFFFFFu, 0xFF000000u | 0x7F7F7Fu},   // (0 x 128 + 255 x 127) / 255 = 127
        {0x80FF0000u, 0xFFFFFFFFu, 0xFFFF7F7Fu},
        {0x00123456u, 0xFFABCDEFu, 0xFFABCDEFu},               // alpha 0 leaves the destination
        {0xFF123456u, 0xFFABCDEFu, 0xFF123456u},               // alpha 255 copies
        {0x40FFFFFFu, 0xFF000000u, 0xFF404040u},
    };
    for (const Case &c : cases) {
        uint32_t dst = c.dst;
        // A one-pixel blit with a pitch of 4 bytes, so each case tests the blend alone. For
        // 0x40FFFFFF over black a channel is (255 x 64 + 0 x 191) / 255 = 64, or 0x40, and the
        // result is opaque.
        osd_blit(&dst, 4, 1, 1, &c.src, 1, 1, 0, 0, 1, 1);
        EXPECT_EQ(c.want, dst) << std::hex << c.src;
    }
}

TEST_F(Osd, PrimitivesNeverWriteOutsideTheBuffer)
{
    // A 20 x 10 picture inside a guard of known words.
    std::vector<uint32_t> all(20 * 10 + 64, 0xDEADBEEFu);
    // 264 words in all: 32 of guard, 200 of picture, 32 of guard. The picture is cleared to 0 so
    // that only the guard holds the known word.
    uint32_t *buf = all.data() + 32;
    std::fill(buf, buf + 200, 0u);
    osd_fill_rect(buf, 20, 10, -5, -5, 100, 100, 0xFF00FF00u);
    osd_frame_rect(buf, 20, 10, -1, -1, 30, 30, 0xFFFF0000u);
    osd_fill_circle(buf, 20, 10, 0, 0, 15, 0xFF0000FFu);
    osd_draw_text(buf, 20, 10, -1, -1, "100%", 0xFFFFFFFFu);
    osd_draw_text_scaled(buf, 20, 10, 15, 5, "WIDE TEXT", 0xFFFFFFFFu, 3);
    osd_draw_badge(buf, 20, 10, 12, 2, 'A', 0xFF6BE06Bu);
    uint32_t src[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    osd_blit(buf, 80, 20, 10, src, 2, 2, 15, 8, 40, 40);
    // From -30 a 40-pixel target reaches up to 10, so its last ten columns and rows are visible
    // and the source position must start part-way in.
    osd_blit(buf, 80, 20, 10, src, 2, 2, -30, -30, 40, 40);
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(0xDEADBEEFu, all[i]);
        EXPECT_EQ(0xDEADBEEFu, all[32 + 200 + i]);
    }
}

TEST_F(Osd, FittedBlitKeepsTheAspectAndCentres)
{
    std::vector<uint32_t> dst(100 * 50, 0);
    std::vector<uint32_t> src(20 * 20, 0xFFFFFFFFu);
    // The smaller of 100 / 20 = 5 and 50 / 20 = 2.5 sets the scale. The 50 columns left over are
    // split evenly, so the picture covers columns 25 to 74.
    osd_blit_scaled(dst.data(), 400, 100, 50, src.data(), 20, 20);
    // 50 x 50 at (25, 0).
    EXPECT_EQ(0u, dst[24]);
    EXPECT_EQ(0xFFFFFFFFu, dst[25]);
    EXPECT_EQ(0xFFFFFFFFu, dst[49 * 100 + 74]);
    EXPECT_EQ(0u, dst[49 * 100 + 75]);
}

TEST_F(Osd, FpsReadsSixtyAfterTenFramesAtSixtyHertz)
{
    osd_set_fps_visible(1);
    EXPECT_STREQ("0 FPS", osd_fps_text());
    osd_fps_tick();   // the first reading only
    for (int i = 0; i < 10; i++) {
        // Ten intervals of 1,000 counts are 10,000 / 60,000 = 1/6 s, and 10 frames in 1/6 s are 60
        // per second.
        g_count += 1000;
        osd_fps_tick();
    }
    EXPECT_STREQ("60 FPS", osd_fps_text());
    osd_set_turbo(1);
    EXPECT_STREQ("60 FPS  TURBO", osd_fps_text());
    // A full ring at 30 per second reads 30.
    for (int i = 0; i < 64; i++) {
        // The older, faster intervals must have left the ring by the end: all 74 together would be
        // 138,000 counts, or 2.3 s, and read about 32.
        g_count += 2000;
        osd_fps_tick();
    }
    EXPECT_STREQ("30 FPS  TURBO", osd_fps_text());
    // Turning the meter on again starts over.
    osd_toggle_fps();
    EXPECT_STREQ("TURBO", osd_fps_text());
    osd_toggle_fps();
    EXPECT_STREQ("0 FPS  TURBO", osd_fps_text());
}

TEST_F(Osd, TurboAloneAndNothing)
{
    const uint32_t *px;
    int w, h;
    EXPECT_EQ(0, osd_get_text_image(&px, &w, &h));
    EXPECT_EQ(nullptr, px);
    EXPECT_EQ(0, w);
    osd_set_turbo(1);
    EXPECT_STREQ("TURBO", osd_fps_text());
    ASSERT_EQ(1, osd_get_text_image(&px, &w, &h));
    // Each character is 16 pixels wide and the picture adds 8 in all, so "TURBO" gives 88.
    EXPECT_EQ(5 * 16 + 8, w);
    EXPECT_EQ(24, h);
    EXPECT_TRUE(golden::matches("osd_turbo", px, w, h));
}

TEST_F(Osd, ToastLastsTwoSecondsAndIsReplaced)
{
    const uint32_t *px;
    int w, h;
    osd_show_toast("", 0);
    osd_show_toast(nullptr, 0);
    EXPECT_EQ(0, osd_get_text_image(&px, &w, &h));
    osd_show_toast("first", 0);
    g_ms += 1500;
    // Shown at 2,500 with duration 0, which stands for the default two seconds: still there at
    // 4,499, gone at 4,500. The first toast would have ended at 3,000, and the width below is that
    // of the 12 new characters.
    osd_show_toast("second toast", 0);
    g_ms += 1999;
    ASSERT_EQ(1, osd_get_text_image(&px, &w, &h));
    EXPECT_EQ(12 * 16 + 8, w);
    g_ms += 1;
    EXPECT_EQ(0, osd_get_text_image(&px, &w, &h));
}

TEST_F(Osd, ToastExpiresAcrossTheTickWrap)
{
    const uint32_t *px;
    int w, h;
    g_ms = 0xFFFFFF00u;
    osd_show_toast("wrap", 1000);   // expiry 0x2E8 after the wrap
    // The expiry is now numerically far below the clock, so a plain "now < expiry" would drop the
    // toast here. The comparison has to work on the wrapped difference.
    g_ms = 0xFFFFFFFFu;
    EXPECT_EQ(1, osd_get_text_image(&px, &w, &h));
    g_ms = 0x100u;
    EXPECT_EQ(1, osd_get_text_image(&px, &w, &h));
    g_ms = 0x2E8u;
    EXPECT_EQ(0, osd_get_text_image(&px, &w, &h));
}

TEST_F(Osd, TextImagesEqualTheirGoldens)
{
    const uint32_t *px;
    int w, h;
    osd_toast_slot_saved(1);
    ASSERT_EQ(1, osd_get_text_image(&px, &w, &h));
    EXPECT_EQ(24, h);
    EXPECT_TRUE(golden::matches("osd_toast_one_line", px, w, h));

    osd_set_fps_visible(1);
    osd_fps_tick();
    for (int i = 0; i < 10; i++) {
        g_count += 1000;
        osd_fps_tick();
    }
    ASSERT_EQ(1, osd_get_text_image(&px, &w, &h));
    // A second line adds 18 rows to the 24 of a single one. The toast is still up because g_ms has
    // not moved, and as the longer line it sets the width.
    EXPECT_EQ(42, h);
    EXPECT_EQ(std::string("Slot 1 saved").size() * 16 + 8, size_t(w));
    EXPECT_TRUE(golden::matches("osd_fps_and_toast", px, w, h));

    osd_set_fps_visible(0);
    osd_show_toast(std::string(70, 'W').c_str(), 0);
    ASSERT_EQ(1, osd_get_text_image(&px, &w, &h));
    // Of the 70 characters 63 are kept, which gives 1,016 pixels.
    EXPECT_EQ(63 * 16 + 8, w);
    EXPECT_LE(w, OSD_TEXT_IMAGE_MAX_W);
    EXPECT_TRUE(golden::matches("osd_toast_cut", px, w, h));
}

TEST_F(Osd, VolumeImagesEqualTheirGoldens)
{
    struct Case {
        int value;
        const char *golden;
    } cases[] = {{0, "osd_volume_0"}, {50, "osd_volume_50"}, {100, "osd_volume_100"}, {150, "osd_volume_100"}};
    for (const Case &c : cases) {
        // 150 shares the picture of 100, as values above the range are clamped.
        osd_show_volume(c.value);
        const uint32_t *px;
        int w, h;
        ASSERT_EQ(1, osd_get_volume_image(&px, &w, &h));
        ASSERT_EQ(60, w);
        ASSERT_EQ(160, h);
        EXPECT_TRUE(golden::matches(c.golden, px, w, h)) << c.value;
        if (c.value >= 100) {
            // Opposite corners of the track, which spans columns 22 to 37 and rows 4 to 131. At
            // full volume both are filled, while row 3 just above still shows the translucent
            // panel.
            EXPECT_EQ(0xFFFFFFFFu, px[4 * 60 + 22]);
            EXPECT_EQ(0xFFFFFFFFu, px[131 * 60 + 37]);
            EXPECT_EQ(0xC0202020u, px[3 * 60 + 22]);
        }
        if (c.value == 0) {
            // At 0 even the lowest row of the track keeps its unfilled grey.
            EXPECT_EQ(0xFF505050u, px[131 * 60 + 30]);
        }
    }
    // Hidden once 1,500 ms have passed.
    g_ms += 1499;
    const uint32_t *px;
    int w, h;
    EXPECT_EQ(1, osd_get_volume_image(&px, &w, &h));
    g_ms += 1;
    EXPECT_EQ(0, osd_get_volume_image(&px, &w, &h));
}

TEST_F(Osd, ComposeAtHalfSizeTopLeftAndRightEdge)
{
    const int W = 256, H = 224;
    std::vector<uint32_t> frame(W * H, 0xFF000000u);
    osd_show_toast("HI", 0);
    osd_show_volume(100);
    osd_compose(frame.data(), W * 4, W, H, 2);
    // Text image 40 x 24 at half size: 20 x 12 at (2, 2).
    EXPECT_EQ(0xFF000000u, frame[1 * W + 1]);
    // The text panel is opaque: at the volume panel's alpha of 0xC0, 0x20 over black would come
    // out as 0x18.
    EXPECT_EQ(0xFF202020u, frame[2 * W + 2]);
    EXPECT_EQ(0xFF000000u, frame[2 * W + 22]);
    // Volume 30 x 80 at (256 - 2 - 30, 72): the filled track at its middle.
    EXPECT_EQ(0xFFFFFFFFu, frame[(72 + 10) * W + 224 + 15]);
    EXPECT_EQ(0xFF000000u, frame[(72 + 10) * W + 255]);
    EXPECT_EQ(0xFF000000u, frame[71 * W + 224 + 15]);
}

} // namespace
