// The flag sheet: size rules, the presence map, area-averaged flags, and
// flags drawn from the sheet before the colour font.
#include <stb/stb_image_write.h>

#include <vector>

#include "emoji_fixture.h"
#include "test_util.h"

namespace {

using emojitest::EmojiTest;
using emojitest::FakeRenderer;
using emojitest::utf8;

// A sheet of side x side pixels with cell (row, col) filled with colour;
// every other cell transparent.
struct Cell {
    // The row is the first letter of the country pair and the column the second, both counted from
    // A as 0. J,P is therefore row 9, column 15, which on a 520 pixel sheet covers x 300 to 319
    // and y 180 to 199.
    int row, col;
    uint8_t r, g, b, a;
};

// Cells must lie in rows and columns 0 to 25, since nothing here checks them against the pixel
// buffer. The buffer starts zeroed, so an empty cell list gives a fully transparent sheet.
std::string write_sheet(const testutil::TempDir &tmp, const char *name, int width, int height,
                        std::initializer_list<Cell> cells)
{
    std::vector<uint8_t> px((size_t)width * height * 4, 0);
    // Integer division drops any remainder: a width of 500 gives 19 pixel columns, and the last 6
    // pixels belong to no cell. A height of 13 gives 0, so nothing could be painted.
    int cw = width / 26, ch = height / 26;
    for (const Cell &c : cells)
        for (int y = c.row * ch; y < (c.row + 1) * ch; y++)
            for (int x = c.col * cw; x < (c.col + 1) * cw; x++) {
                uint8_t *p = &px[((size_t)y * width + x) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
    std::string path = (tmp / name).string();
    stbi_write_png(path.c_str(), width, height, 4, px.data(), width * 4);
    return path;
}

constexpr int J = 'J' - 'A', P = 'P' - 'A';

TEST_F(EmojiTest, SheetOf520GivesTwentyPixelCellsAnd500IsRefused)
{
    testutil::TempDir tmp;
    std::string good = write_sheet(tmp, "flags.png", 520, 520, {{J, P, 200, 10, 20, 255}});
    EXPECT_EQ(pvs_emoji_flag_sheet_loaded(), 0);
    ASSERT_EQ(pvs_emoji_load_flag_sheet(good.c_str()), 1);
    // The lookup folds case but keeps the order of the letters, and a character that is no letter
    // has no cell.
    EXPECT_TRUE(pvs_emoji_flag_cell_present('J', 'P'));
    EXPECT_TRUE(pvs_emoji_flag_cell_present('j', 'p'));
    EXPECT_FALSE(pvs_emoji_flag_cell_present('P', 'J'));
    EXPECT_FALSE(pvs_emoji_flag_cell_present('1', 'P'));
    EmojiBitmap b{};
    // The asked size equals the cell size, 520 / 26 = 20, so no averaging takes place and each of
    // the 400 pixels must carry the sheet's exact colour.
    ASSERT_TRUE(pvs_emoji_render_flag('J', 'P', 20, &b));
    EXPECT_EQ(b.width, 20);
    EXPECT_EQ(b.height, 20);
    for (int i = 0; i < 400; i++)
        ASSERT_EQ(b.pixels[i * 4] == 200 && b.pixels[i * 4 + 1] == 10 && b.pixels[i * 4 + 3] == 255, true) << i;
    // Freeing also clears the pointer and the width, which lets the same struct be filled again by
    // a later call.
    pvs_emoji_bitmap_free(&b);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 0);
    // Refused sheets leave the loaded one in place.
    std::string narrow = write_sheet(tmp, "narrow.png", 500, 520, {});
    std::string tiny = write_sheet(tmp, "tiny.png", 26, 13, {});
    testutil::write_text(tmp / "text.png", "not a picture");
    // Four ways to fail: a width that is no multiple of 26, a height below one pixel per cell, a
    // file that is no picture, and a missing file. The J,P check after each one shows that a
    // failed load must not touch the map already in use.
    for (const std::string &bad : {narrow, tiny, (tmp / "text.png").string(), (tmp / "none.png").string()}) {
        EXPECT_EQ(pvs_emoji_load_flag_sheet(bad.c_str()), 0) << bad;
        EXPECT_TRUE(pvs_emoji_flag_cell_present('J', 'P'));
    }
    // A sheet of 26 x 26 (one-pixel cells) is the smallest accepted.
    EXPECT_EQ(pvs_emoji_load_flag_sheet(write_sheet(tmp, "one.png", 26, 26, {{0, 0, 1, 2, 3, 255}}).c_str()), 1);
    // A successful load replaces the whole presence map instead of adding to it: J,P is gone and
    // only A,A is left.
    EXPECT_FALSE(pvs_emoji_flag_cell_present('J', 'P'));
    EXPECT_TRUE(pvs_emoji_flag_cell_present('A', 'A'));
}

TEST_F(EmojiTest, FlagsAreAreaAveragedWithAlphaWeightedColour)
{
    testutil::TempDir tmp;
    // Cell U,S: 20 x 20, left half opaque blue, right half transparent red.
    std::vector<uint8_t> px((size_t)520 * 520 * 4, 0);
    int row = 'U' - 'A', col = 'S' - 'A';
    for (int y = row * 20; y < row * 20 + 20; y++)
        for (int x = col * 20; x < col * 20 + 20; x++) {
            uint8_t *p = &px[((size_t)y * 520 + x) * 4];
            bool left = x < col * 20 + 10;
            // The transparent half keeps a red of 255 on purpose. A plain average over the cell
            // would mix that red in, while one weighted by alpha gives it no weight.
            p[0] = left ? 0 : 255, p[1] = 0, p[2] = left ? 255 : 0, p[3] = left ? 255 : 0;
        }
    std::string path = (tmp / "us.png").string();
    stbi_write_png(path.c_str(), 520, 520, 4, px.data(), 520 * 4);
    ASSERT_EQ(pvs_emoji_load_flag_sheet(path.c_str()), 1);
    EmojiBitmap b{};
    // The single pixel averages all 400 of the cell: 200 of them have alpha 255, so the alpha is
    // 200 * 255 / 400 = 127.5, rounded up to 128.
    ASSERT_TRUE(pvs_emoji_render_flag('U', 'S', 1, &b));  // one pixel for the whole cell
    EXPECT_EQ(b.width, 1);
    EXPECT_EQ(b.pixels[3], 128);  // half covered
    EXPECT_EQ(b.pixels[0], 0);    // the transparent red does not count
    EXPECT_EQ(b.pixels[2], 255);
    pvs_emoji_bitmap_free(&b);
    // At size 2 each pixel covers 10 x 10 of the cell, so the second pixel lies wholly in the
    // transparent half. Its weight is zero, and its colour must come out as 0, not as the hidden
    // red.
    ASSERT_TRUE(pvs_emoji_render_flag('U', 'S', 2, &b));
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.pixels[4 + 3], 0);  // right half: transparent black
    EXPECT_EQ(b.pixels[4 + 0], 0);
    pvs_emoji_bitmap_free(&b);
    // The sheet is loaded but cell A,A is fully transparent, which counts as having no flag.
    EXPECT_FALSE(pvs_emoji_render_flag('A', 'A', 20, &b));
}

TEST_F(EmojiTest, FlagPairsComeFromTheSheetWhenItHasTheCell)
{
    use_fake();
    FakeRenderer::width = 7;
    testutil::TempDir tmp;
    ASSERT_EQ(pvs_emoji_load_flag_sheet(write_sheet(tmp, "f.png", 520, 520, {{J, P, 1, 2, 3, 255}}).c_str()), 1);
    // Regional indicators run from U+1F1E6 for A, so U+1F1EF is 9 further on, J. Each takes four
    // bytes in UTF-8, eight for a pair.
    std::string jp = utf8({0x1F1EF, 0x1F1F5}), us = utf8({0x1F1FA, 0x1F1F8});
    int a = 0, b = 0;
    EXPECT_TRUE(pvs_emoji_parse_flag_pair(jp.data(), (int)jp.size(), &a, &b));
    EXPECT_EQ(a, 'J');
    EXPECT_EQ(b, 'P');
    // Four bytes hold only the first indicator. The eight bytes of the two faces below have the
    // right length but are no indicators.
    EXPECT_FALSE(pvs_emoji_parse_flag_pair(jp.data(), 4, &a, &b));
    std::string face = utf8({0x1F600, 0x1F600});
    EXPECT_FALSE(pvs_emoji_parse_flag_pair(face.data(), 8, &a, &b));
    EmojiBitmap bm{};
    ASSERT_TRUE(pvs_emoji_render_cluster(jp.data(), (int)jp.size(), 20, &bm));
    EXPECT_EQ(bm.width, 20);  // from the sheet
    EXPECT_EQ(FakeRenderer::calls, 0);
    pvs_emoji_bitmap_free(&bm);
    ASSERT_TRUE(pvs_emoji_render_cluster(us.data(), (int)us.size(), 20, &bm));
    EXPECT_EQ(bm.width, 7);  // no cell: the colour font renderer
    pvs_emoji_bitmap_free(&bm);
    EXPECT_FALSE(pvs_emoji_render_cluster(nullptr, 8, 20, &bm));
    EXPECT_FALSE(pvs_emoji_render_cluster(jp.data(), (int)jp.size(), 20, nullptr));
}

} // namespace
