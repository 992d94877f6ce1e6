// Two register rules at their narrowest: a window whose left and right edges
// are equal covers exactly that one column (the edges are inclusive), and a
// MOSAIC write restarts the per-pixel renderer's vertical mosaic count at
// line 0 until the line driver's caller restarts it at line 1.
#include "ppu_scene.h"

using namespace ppu_test;

namespace {

constexpr uint32_t MAP1 = 0x0000;
constexpr uint32_t CHR = 0x2000; // BG1 name base nibble 2

// 0x00RRGGBB of 5-bit channels at full brightness.
uint32_t rgb(int r, int g, int b)
{
    auto c = [](int v) { return (uint32_t)((v << 3) | (v >> 2)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

class PpuNarrow : public PpuTest {
protected:
    void SetUp() override
    {
        PpuTest::SetUp();
        wr(ppu, 0x2100, 0x0F);
        wr(ppu, 0x2105, 0x01);
        wr(ppu, 0x2107, (uint8_t)(MAP1 >> 8));
        wr(ppu, 0x210B, 0x02);
        for (int n = 0; n < 128; n++)
            put_sprite(ppu, n, 256, 0xE0, 0, 0, false);
        colour(ppu, 0, 1, 2, 3);
    }
    Frame frame;
};

// ---- one-pixel windows ----

struct WindowCase {
    const char *name;
    uint8_t w12sel, wobjsel, cgwsel;
    uint8_t wh[4];
    int first, last; // the columns that must show the backdrop (or black); last < first: none
};

void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

class PpuOnePixelWindow : public PpuNarrow, public ::testing::WithParamInterface<WindowCase> {};

// BG1 is red everywhere (solid tile, mode 1) over a backdrop of (1, 2, 3).
// A layer window masks BG1 on the main screen (TMW bit 0): inside it the
// backdrop shows. The colour window with clip-to-black "inside" turns its
// columns black. Each case names the columns by hand from its edges; every
// other column of lines 1, 100 and 224 must stay red. Both render paths.
TEST_P(PpuOnePixelWindow, MasksExactlyItsColumns)
{
    const WindowCase &c = GetParam();
    tile(ppu, CHR, 1, 4, tile_solid(1));
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
    colour(ppu, 1, 31, 0, 0);
    wr(ppu, 0x212C, 0x01);
    wr(ppu, 0x212E, 0x01);
    wr(ppu, 0x2123, c.w12sel);
    wr(ppu, 0x2125, c.wobjsel);
    wr(ppu, 0x2130, c.cgwsel);
    for (int i = 0; i < 4; i++)
        wr(ppu, (uint16_t)(0x2126 + i), c.wh[i]);
    const uint32_t red = rgb(31, 0, 0);
    const uint32_t masked = c.cgwsel ? 0 : rgb(1, 2, 3);
    for (uint32_t flags : {0u, (uint32_t)PPU_RENDER_COMPOSITOR}) {
        SCOPED_TRACE(flags ? "compositor" : "per pixel");
        attach_frame(ppu, frame, flags);
        draw_frame(ppu);
        for (int line : {1, 100, 224})
            for (int x = 0; x < 256; x++) {
                bool inside = x >= c.first && x <= c.last;
                ASSERT_EQ(frame.pixel(x, line), inside ? masked : red) << "x " << x << " line " << line;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PpuOnePixelWindow,
    ::testing::Values(
        // window 1 = [100, 100], BG1 masked inside: column 100 alone
        WindowCase{"Window1AtColumn100", 0x02, 0x00, 0x00, {100, 100, 0, 0}, 100, 100},
        // window 2 = [0, 0] and [255, 255]: the screen's edge columns
        WindowCase{"Window2AtColumn0", 0x08, 0x00, 0x00, {0, 0, 0, 0}, 0, 0},
        WindowCase{"Window2AtColumn255", 0x08, 0x00, 0x00, {0, 0, 255, 255}, 255, 255},
        // left above right: the window is empty, nothing is masked
        WindowCase{"LeftAboveRightIsEmpty", 0x02, 0x00, 0x00, {101, 100, 0, 0}, 1, 0},
        // the colour window (WOBJSEL bits 4-7) = [200, 200], black inside
        WindowCase{"ColourWindowAtColumn200", 0x00, 0x20, 0x80, {200, 200, 0, 0}, 200, 200}),
    [](const ::testing::TestParamInfo<WindowCase> &i) { return std::string(i.param.name); });

// Window 1 = [1, 1] and window 2 = [3, 3] combined by OR leave column 2
// between them red: checked apart from the table, whose cases are ranges.
TEST_F(PpuNarrow, ColumnBetweenTwoOnePixelWindowsIsNotMasked)
{
    tile(ppu, CHR, 1, 4, tile_solid(1));
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
    colour(ppu, 1, 31, 0, 0);
    wr(ppu, 0x212C, 0x01);
    wr(ppu, 0x212E, 0x01);
    wr(ppu, 0x2123, 0x0A);
    wr(ppu, 0x2126, 1);
    wr(ppu, 0x2127, 1);
    wr(ppu, 0x2128, 3);
    wr(ppu, 0x2129, 3);
    for (uint32_t flags : {0u, (uint32_t)PPU_RENDER_COMPOSITOR}) {
        attach_frame(ppu, frame, flags);
        draw_frame(ppu);
        EXPECT_EQ(frame.pixel(0, 50), rgb(31, 0, 0));
        EXPECT_EQ(frame.pixel(1, 50), rgb(1, 2, 3));
        EXPECT_EQ(frame.pixel(2, 50), rgb(31, 0, 0));
        EXPECT_EQ(frame.pixel(3, 50), rgb(1, 2, 3));
        EXPECT_EQ(frame.pixel(4, 50), rgb(31, 0, 0));
    }
}

// ---- the vertical mosaic count ----

// BG1 (mode 1, no scroll) shows tile row r in colour r + 1, so a line shows
// which map row it was taken from: line y shows row y AND 7 without mosaic.
// With MOSAIC = $31 (size 4, BG1) the per-pixel renderer shows line
// y - ((y - s) mod 4), s being the mosaic start line: 1 before each line the
// draw hook renders (ppu_render_line), 0 after a MOSAIC write. The line
// driver alone (ppu_draw_line) keeps whatever the last of those set.
TEST_F(PpuNarrow, MosaicWriteRestartsTheVerticalCountAtLineZero)
{
    Pixels rows{};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            rows[(size_t)(y * 8 + x)] = (uint8_t)(y + 1);
    tile(ppu, CHR, 1, 4, rows);
    map_rect(ppu, MAP1, 0, 0, 32, 32, map_entry(1, 0));
    const int colours[9][3] = {{0, 0, 0}, {31, 0, 0}, {0, 31, 0}, {0, 0, 31}, {31, 31, 0},
                               {31, 0, 31}, {0, 31, 31}, {31, 31, 31}, {16, 8, 4}};
    for (int i = 1; i <= 8; i++)
        colour(ppu, i, colours[i][0], colours[i][1], colours[i][2]);
    auto row_shown = [&](int line) {
        uint32_t got = frame.pixel(40, line);
        for (int r = 0; r < 8; r++)
            if (got == rgb(colours[r + 1][0], colours[r + 1][1], colours[r + 1][2]))
                return r;
        return -1;
    };
    wr(ppu, 0x212C, 0x01);
    attach_frame(ppu, frame, 0); // the per-pixel renderer

    ppu_render_line(ppu, 5); // start line 1: 5 - (4 mod 4) = 5
    EXPECT_EQ(row_shown(5), 5) << "without mosaic";
    wr(ppu, 0x2106, 0x31);
    ppu_draw_line(ppu, 6, 1); // start line 0: 6 - (6 mod 4) = 4
    EXPECT_EQ(row_shown(6), 4) << "right after the MOSAIC write";
    ppu_render_line(ppu, 6); // start line 1: 6 - (5 mod 4) = 5
    EXPECT_EQ(row_shown(6), 5) << "rendered by the draw hook's call";
    ppu_draw_line(ppu, 7, 1); // still 1: 7 - (6 mod 4) = 5
    EXPECT_EQ(row_shown(7), 5) << "the line driver keeps the count";
    wr(ppu, 0x2106, 0x31);
    ppu_draw_line(ppu, 7, 1); // 0 again: 7 - (7 mod 4) = 4
    EXPECT_EQ(row_shown(7), 4) << "a second MOSAIC write restarts it again";
}

} // namespace
