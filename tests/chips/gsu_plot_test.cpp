// PLOT and RPIX: planar bytes at the character addresses of every screen
// layout, pixel read-back, transparency and dither.
#include "gsu_fixture.h"

#include "chips/gsu/gsu_internal.h"

namespace {

using GsuPlot = GsuTest;

// One screen setup. scmr goes to the GSU register as it is, por_obj is 0 or POR bit 4 (0x10), and
// planes is the depth that scmr selects, spelled out for the test's own arithmetic.
struct Layout {
    const char *name;
    uint8_t scmr;  // bits 0-1 depth, bit 2 and bit 5 height code
    uint8_t por_obj;
    int planes;
};

// The character address written out for the test, from the screen layout.
uint32_t char_address(const Layout &l, int x, int y, uint8_t scbr)
{
    // SCMR bit 2 becomes the low bit of the height code and bit 5 the high one: 0x06 gives code 1,
    // columns of 20 characters, and 0x23 gives code 2, columns of 24. Code 3 means the OBJ layout,
    // just as POR bit 4 does.
    int code = ((l.scmr >> 2) & 1) | (((l.scmr >> 5) & 1) << 1);
    uint32_t number;
    if (l.por_obj || code == 3)
        number = uint32_t(((y & 0x80) << 2) | (((x & 0x80) | (y & 0x78)) << 1) | ((x >> 3) & 15));
    else
        number = uint32_t((y >> 3) + (x >> 3) * (code == 0 ? 16 : code == 1 ? 20 : 24));
    // A character takes 8 bytes per plane and each row of a plane pair 2 bytes. The result is an
    // offset into RAM, without the 0x700000 that gsu_char_address includes.
    return uint32_t(l.planes) * 8 * number + scbr * 1024u + uint32_t(y & 7) * 2;
}

// Collects one bit from each plane. Planes 0 and 1 are neighbouring bytes, the next pair lies 16
// bytes on, and the leftmost pixel is bit 7.
int pixel_in_ram(const GsuState *g, const Layout &l, int x, int y, uint8_t scbr)
{
    uint32_t base = char_address(l, x, y, scbr);
    int c = 0;
    for (int p = 0; p < l.planes; p++) {
        uint32_t at = base + (p & 1) + (p / 2) * 16;
        c |= ((g->ram[at] >> (7 - (x & 7))) & 1) << p;
    }
    return c;
}

// The 20 x 10 block crosses character borders in both directions. The single points have bit 7 of
// x set, two of them bit 7 of y as well, which the OBJ layout turns into separate screen
// quadrants.
std::vector<std::pair<int, int>> test_pixels()
{
    std::vector<std::pair<int, int>> px;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++) px.push_back({x, y});
    px.push_back({130, 129});
    px.push_back({200, 150});
    px.push_back({255, 127});
    return px;
}

// Depends on both x and y, so swapped or shifted pixels show, and is cut to the depth: (1, 0)
// gives 8 with 4 planes and 0 with 2.
int colour_of(int x, int y, int planes) { return (x * 7 + y * 3 + 1) & ((1 << planes) - 1); }

TEST_F(GsuPlot, EveryLayoutWritesPlanarBytesAndRpixReadsThemBack)
{
    const Layout layouts[] = {
        {"2bpp h128", 0x00, 0, 2}, {"4bpp h128", 0x01, 0, 4}, {"4bpp (depth code 2) h160", 0x06, 0, 4},
        {"8bpp h192", 0x23, 0, 8}, {"4bpp OBJ layout", 0x01, 0x10, 4}, {"4bpp height code 3", 0x25, 0, 4},
    };
    const uint8_t scbr = 2;
    auto px = test_pixels();
    for (const auto &l : layouts) {
        SCOPED_TRACE(l.name);
        // Cleared for each layout, so that no pixel of the previous one can pass for a result.
        std::memset(g->ram, 0, g->ram_size);
        gsu_write_register(g, 0x303A, l.scmr);
        gsu_write_register(g, 0x3038, scbr);
        GsuAsm a;
        a.ibt(0, 0x01 | l.por_obj).cmode();  // transparent colour 0 drawn too
        // PLOT steps R1, and R0 carries the colour, so all three registers are loaded again for
        // each pixel.
        for (auto [x, y] : px) a.iwt(1, x).iwt(2, y).iwt(0, colour_of(x, y, l.planes)).color().plot();
        a.rpix();  // flushes the pixel caches
        a.stop();
        load(a.done());
        start(0x8000);
        ASSERT_TRUE(run());
        for (auto [x, y] : px)
            ASSERT_EQ(pixel_in_ram(g, l, x, y, scbr), colour_of(x, y, l.planes)) << x << "," << y;

        GsuAsm r;
        // RPIX works out its address from POR too, so the OBJ bit must be the same as when the
        // pixels were drawn.
        r.ibt(0, l.por_obj).cmode();
        int i = 0;
        for (auto [x, y] : px) {
            r.iwt(1, x).iwt(2, y).to(3).rpix();
            // The bytes read back go to $F000 upwards, clear of the picture: the largest screen
            // here, 8bpp with 24 characters a column, ends at 2048 + 760 x 64 = 0xC600.
            r.iwt(4, 0xF000 + i++).from(3).alt1().b({0x34});  // STB (R4)
        }
        r.stop();
        load(r.done());
        start(0x8000);
        ASSERT_TRUE(run());
        i = 0;
        for (auto [x, y] : px) ASSERT_EQ(g->ram[0xF000 + i++], colour_of(x, y, l.planes)) << x << "," << y;
    }
}

TEST_F(GsuPlot, CharacterAddressesWorkedByHand)
{
    // 4bpp, 128 lines (16 columns of characters), SCBR 0
    gsu_write_register(g, 0x303A, 0x01);
    EXPECT_EQ(gsu_char_address(g, 8, 0), 0x700000u + 4 * 8 * 16);       // character 16
    EXPECT_EQ(gsu_char_address(g, 0, 9), 0x700000u + 4 * 8 * 1 + 2);    // character 1, row 1
    // 2bpp, 192 lines (24 columns), SCBR 3
    gsu_write_register(g, 0x303A, 0x20);
    gsu_write_register(g, 0x3038, 3);
    // x 17 lies in character column 2, so the character is 2 x 24 = 48; row 5 adds 10 bytes.
    EXPECT_EQ(gsu_char_address(g, 17, 5), 0x700000u + 3 * 1024 + 2 * 8 * (2 * 24) + 10);
    // 8bpp OBJ layout: (x, y) = (0x88, 0x89): ((0x80 << 2) | ((0x80 | 0x08) << 1) | 1)
    gsu_write_register(g, 0x303A, 0x03);
    gsu_write_register(g, 0x3038, 0);
    g->por = 0x10;
    EXPECT_EQ(gsu_char_address(g, 0x88, 0x89), 0x700000u + 8 * 8 * (0x200 | 0x110 | 1) + 2);
}

// Colour 0 is judged on the low nibble of COLR, or on the whole byte at 8bpp unless POR bit 3 is
// set. In the 2bpp case colour 4 passes that check but only its low two bits are stored, so 0 is
// drawn over a background of 3.
TEST_F(GsuPlot, TransparencyRules)
{
    const struct { const char *name; uint8_t scmr, por, colr; bool drawn; } cases[] = {
        {"4bpp colour $10 is transparent", 0x01, 0x00, 0x10, false},
        {"4bpp colour $10 drawn with POR bit 0", 0x01, 0x01, 0x10, true},
        {"8bpp colour $10 drawn", 0x03, 0x00, 0x10, true},
        {"8bpp colour $10 with POR bit 3 is transparent", 0x03, 0x08, 0x10, false},
        {"2bpp colour 4 drawn: low nibble not 0", 0x00, 0x00, 0x04, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With all bits set, a skipped pixel reads as the full mask and can be told from a drawn
        // 0.
        std::memset(g->ram, 0xFF, g->ram_size);
        gsu_write_register(g, 0x303A, c.scmr);
        GsuAsm a;
        a.ibt(0, c.por).cmode();
        a.iwt(1, 3).iwt(2, 1).plot().rpix().stop();
        load(a.done());
        start(0x8000);
        // Set directly and after the start, because COLOR would pass the value through the POR
        // nibble modes; the program has no COLOR of its own.
        g->colr = c.colr;
        ASSERT_TRUE(run());
        int planes = (c.scmr & 3) == 0 ? 2 : (c.scmr & 3) == 3 ? 8 : 4;
        Layout l{"", c.scmr, 0, planes};
        int mask = (1 << planes) - 1;
        int drawn_colour = c.colr & mask;
        EXPECT_EQ(pixel_in_ram(g, l, 3, 1, 0), c.drawn ? drawn_colour : mask);
        EXPECT_EQ(pixel_in_ram(g, l, 2, 1, 0), mask);  // neighbour untouched by the merge
    }
}

// POR bit 1 turns dither on. PLOT steps x, so each pair of PLOTs covers an even and an odd pixel,
// and the second row starts with the other nibble because x + y decides.
TEST_F(GsuPlot, DitherPicksNibblesByPixelParity)
{
    gsu_write_register(g, 0x303A, 0x01);
    GsuAsm a;
    a.ibt(0, 0x03).cmode().iwt(0, 0x5A).color();
    a.iwt(2, 0).iwt(1, 0).plot().plot().iwt(2, 1).iwt(1, 0).plot().plot().rpix().stop();
    ASSERT_TRUE(run_program(a.done()));
    Layout l{"", 0x01, 0, 4};
    EXPECT_EQ(pixel_in_ram(g, l, 0, 0, 0), 0xA);  // even: low nibble
    EXPECT_EQ(pixel_in_ram(g, l, 1, 0, 0), 0x5);  // odd: high nibble
    EXPECT_EQ(pixel_in_ram(g, l, 0, 1, 0), 0x5);
    EXPECT_EQ(pixel_in_ram(g, l, 1, 1, 0), 0xA);
}

// Bits 2 and 3 both keep the old high nibble, 1 here. Bit 2 takes the new low nibble from the
// value's high half (A), bit 3 from its low half (B), and with both set bit 2 wins.
TEST_F(GsuPlot, ColorFollowsPorNibbleModes)
{
    const struct { uint8_t por, before, value, after; } cases[] = {
        {0x00, 0x12, 0xAB, 0xAB},
        {0x04, 0x12, 0xAB, 0x1A},
        {0x08, 0x12, 0xAB, 0x1B},
        {0x0C, 0x12, 0xAB, 0x1A},
    };
    for (const auto &c : cases) {
        GsuAsm a;
        a.ibt(0, c.por).cmode().iwt(0, c.value).color().stop();
        load(a.done());
        start(0x8000);
        g->colr = c.before;
        ASSERT_TRUE(run());
        EXPECT_EQ(g->colr, c.after) << int(c.por);
    }
}

// Eight PLOTs from x 8 fill one character row, which moves from pixel[0] to pixel[1] under
// position 1 (x 8 / 8, row 0). STOP does not write it out, so RAM changes only with the explicit
// flush.
TEST_F(GsuPlot, FullCacheLineMovesToTheSecondaryCache)
{
    gsu_write_register(g, 0x303A, 0x01);
    GsuAsm a;
    a.ibt(0, 0x01).cmode().ibt(0, 5).color().iwt(1, 8).iwt(2, 0);
    for (int i = 0; i < 8; i++) a.plot();
    a.stop();
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_EQ(g->pixel[0].written, 0);
    EXPECT_EQ(g->pixel[1].written, 0xFF);
    EXPECT_EQ(g->pixel[1].position, 1);
    EXPECT_EQ(g->ram[4 * 8 * 16], 0);  // not yet in RAM
    gsu_flush_pixel_caches(g);
    // Colour 5 has bits 0 and 2 set: planes 0 and 2 are filled and plane 1 stays empty.
    EXPECT_EQ(g->ram[4 * 8 * 16], 0xFF);      // plane 0 of colour 5
    EXPECT_EQ(g->ram[4 * 8 * 16 + 1], 0x00);  // plane 1
    EXPECT_EQ(g->ram[4 * 8 * 16 + 16], 0xFF); // plane 2
}

}  // namespace
