// The FreeType and HarfBuzz colour renderer over the bundled colour emoji
// font, the probe and backend name, and the once-per-process backend line.
#include <unistd.h>

#include <fstream>
#include <string>

#include "emoji_fixture.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/theme_fonts.h"
#include "platform/emoji/color_emoji.h"
#include "test_util.h"
#include "ui_harness.h"

namespace {

using emojitest::EmojiTest;
using emojitest::utf8;

// Owns its bitmap and frees it on every way out of a test, including an early return from a failed
// ASSERT. A copy would free the same pixels twice, so it is passed by reference.
struct Rendered {
    int ok = 0;
    EmojiBitmap b{};
    ~Rendered() { pvs_emoji_bitmap_free(&b); }
};

// Use a fresh Rendered for each call: the old pixels are not freed here before the bitmap is
// filled again.
void render(const std::string &text, int size, Rendered &r)
{
    r.ok = pvs_emoji_render_cluster(text.data(), (int)text.size(), size, &r.b);
}

TEST_F(EmojiTest, GrinningFaceIsAMostlyYellowBitmap)
{
    ASSERT_STREQ(pvs_emoji_backend_name(), "directwrite");
    EXPECT_TRUE(pvs_emoji_available());
    Rendered r;
    render(utf8({0x1F600}), 32, r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.b.height, 32);
    EXPECT_GE(r.b.width, 28);
    EXPECT_LE(r.b.width, 40);
    int opaque = 0, yellow = 0;
    for (int i = 0; i < r.b.width * r.b.height; i++) {
        const uint8_t *p = &r.b.pixels[i * 4];
        // Soft edge pixels below half alpha are left out, so the yellow share is taken over the
        // solid part of the face only.
        if (p[3] < 128)
            continue;
        opaque++;
        if (p[0] > 200 && p[1] > 150 && p[2] < 120)
            yellow++;
    }
    // A third of the 32 x 32 square is 341 pixels. This lower bound keeps the yellow check from
    // passing on a nearly empty bitmap.
    EXPECT_GT(opaque, 32 * 32 / 3);
    EXPECT_GT(yellow, opaque / 2);
}

TEST_F(EmojiTest, JoinerFamilyAndFlagPairAreEachOneGlyph)
{
    Rendered face, family, flag, two;
    render(utf8({0x1F600}), 32, face);
    render(utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), 32, family);
    render(utf8({0x1F1EF, 0x1F1F5}), 32, flag);
    render(utf8({0x1F600, 0x1F600}), 32, two);  // two faces side by side, for scale
    ASSERT_TRUE(face.ok && family.ok && flag.ok && two.ok);
    // Sequences drawn as separate glyphs would be about two or three faces wide, so staying within
    // one and a half shows a single glyph. The pair of faces below proves that width does grow
    // with the glyph count, with one pixel allowed for rounding.
    EXPECT_LE(family.b.width, face.b.width * 3 / 2);
    EXPECT_LE(flag.b.width, face.b.width * 3 / 2);
    EXPECT_GE(two.b.width, face.b.width * 2 - 1);
    // The flag of Japan: a red disc on white.
    const uint8_t *centre = &flag.b.pixels[((flag.b.height / 2) * flag.b.width + flag.b.width / 2) * 4];
    // Strong red with little green can only be the disc, as the white field has high green too.
    // The fixture unloaded the flag sheet, so this flag comes from the font.
    EXPECT_GT(centre[0], 150);
    EXPECT_LT(centre[1], 100);
}

TEST_F(EmojiTest, SizesOutsideOneTo1024AreRefused)
{
    Rendered small, big, zero, bad;
    render(utf8({0x1F600}), 1, small);
    EXPECT_TRUE(small.ok);
    EXPECT_EQ(small.b.height, 1);
    render(utf8({0x1F600}), 1025, big);
    EXPECT_FALSE(big.ok);
    render(utf8({0x1F600}), 0, zero);
    EXPECT_FALSE(zero.ok);
    std::string many;
    // The height of 100 is within range, so the refusal shows that the limit of 1024 holds for the
    // resulting width as well.
    for (int i = 0; i < 12; i++)
        many += utf8({0x1F600});
    Rendered wide;
    render(many, 100, wide);  // about 1,280 pixels wide: refused
    EXPECT_FALSE(wide.ok);
    // The bytes FF and FE never occur in valid UTF-8. A refused render must leave the pixel
    // pointer null, so the destructor has nothing to free.
    render("\xFF\xFE", 32, bad);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.b.pixels, nullptr);
}

TEST_F(EmojiTest, NoFontOrABrokenFontGivesBackendNone)
{
    testutil::TempDir tmp;
    testutil::write_text(tmp / "broken.ttf", "not a font at all");
    // Three kinds of failure: no file, a file that is no font, and a sound font without colour
    // glyphs.
    for (std::string path : {(tmp / "missing.ttf").string(), (tmp / "broken.ttf").string(),
                             uitest::font_path("LatoLatin-Regular.ttf")}) {
        SCOPED_TRACE(path);
        pvs_emoji_set_font_path(path.c_str());
        EXPECT_STREQ(pvs_emoji_backend_name(), "none");
        EXPECT_FALSE(pvs_emoji_available());
        Rendered r;
        render(utf8({0x1F600}), 32, r);
        EXPECT_FALSE(r.ok);
    }
    // Naming a good font after the failures brings the backend back, so a failed probe must not
    // stick once the path changes.
    pvs_emoji_set_font_path(uitest::font_path("NotoColorEmoji.ttf").c_str());
    EXPECT_STREQ(pvs_emoji_backend_name(), "directwrite");
}

TEST(ColorEmojiPlatform, StraightAlphaRule)
{
    // The wanted value is c * 255 / a, cut down to a whole number and capped at 255: 64 * 255 /
    // 128 = 127.5 gives 127, and 200 * 255 / 100 = 510 gives 255. With alpha 0 there is nothing to
    // divide by and the colour stays as it is.
    struct Case {
        uint8_t c, a, want;
    } cases[] = {{100, 0, 100}, {100, 255, 100}, {64, 128, 127}, {200, 100, 255}, {0, 7, 0}, {1, 2, 127}};
    for (const Case &c : cases)
        EXPECT_EQ(plat_color_emoji_unpremultiply(c.c, c.a), c.want) << (int)c.c << "/" << (int)c.a;
    EXPECT_EQ(plat_color_emoji_open(nullptr), nullptr);
    EXPECT_EQ(plat_color_emoji_open(""), nullptr);
    int32_t w = 0, h = 0;
    uint8_t *px = nullptr;
    EXPECT_EQ(plat_color_emoji_render(nullptr, "x", 1, 10, &w, &h, &px), 0);
}

// Run in a child process of its own: three font builds with no colour font
// write the backend line exactly once.
TEST(EmojiBackendLine, ChildBuildsFontsThreeTimes)
{
    // Only the parent test sets this variable. In an ordinary run the test skips, because other
    // tests of the same process may have written the line already.
    if (!std::getenv("ORVANE_BACKEND_LINE_CHILD"))
        GTEST_SKIP() << "runs as the child of WrittenOncePerProcess";
    pvs_emoji_set_font_path("/nonexistent/NotoColorEmoji.ttf");
    uitest::ImGuiContextScope scope;
    LauncherTheme t = pvs_theme_default();
    pvs_theme_apply(&t, 2.0f, nullptr, nullptr, nullptr, nullptr);
    pvs_theme_apply(&t, 1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(pvs_theme_backend_line_written());
}

TEST(EmojiBackendLine, WrittenOncePerProcess)
{
    char self[4096];
    // readlink adds no terminator, so one byte is kept free for it, and the count is checked
    // before it is used as an index.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    testutil::ProcResult r = testutil::run_process(
        {self, "--gtest_filter=EmojiBackendLine.ChildBuildsFontsThreeTimes"}, "", {"ORVANE_BACKEND_LINE_CHILD=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string line = "[pvs] color emoji backend: none; flags: provider\n";
    size_t first = r.err.find(line);
    ASSERT_NE(first, std::string::npos) << r.err;
    // The search starts one past the first hit and uses the shorter prefix, so a second line
    // naming a different backend would be caught too.
    EXPECT_EQ(r.err.find("[pvs] color emoji backend", first + 1), std::string::npos) << r.err;
}

} // namespace
