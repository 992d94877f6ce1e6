// The picture fixture ROMs run on the machine (interpreter-only body), drawn
// with both renderers: each equals the reviewed picture the game build's
// run is compared with, and key pixels worked out from the rules (which
// layer shows, decided from the ROM's layout; its colour from the reference
// over the VRAM, CGRAM and OAM the ROM uploaded) hold too.
#include "ppu_fixture.h"
#include "ppu_reference.h"

using namespace ppu_test;

namespace {

class FixtureRom : public RomMachineTest {
protected:
    // Draws with both renderers; both must equal the stored picture.
    std::vector<Frame> pictures(const char *golden)
    {
        std::vector<Frame> out;
        for (uint32_t flags : {uint32_t(PPU_RENDER_COMPOSITOR), 0u}) {
            out.push_back(draw(flags));
            std::string diff = check_golden(golden, out.back());
            EXPECT_TRUE(diff.empty()) << golden << " flags " << flags << ": " << diff;
        }
        return out;
    }
    static void key(const std::vector<Frame> &frames, int x, int line, uint32_t want, const char *why)
    {
        for (const Frame &f : frames)
            EXPECT_EQ(f.pixel(x, line), want) << why << " at x " << x << ", line " << line;
    }
};

// Mode 5: the main screen's odd columns (X = 2x + 1). BG2's text tiles are
// high priority, BG1's low: text pixels drawn in odd columns show, those
// drawn only in even columns do not; BG1's stripes show their odd colour.
TEST_F(FixtureRom, Hires)
{
    start("lorom_ppu_hires");
    auto frames = pictures("lorom_ppu_hires");
    const PpuState *p = live_ppu();
    int text = 0, background = 0;
    for (int line : {34, 36, 66, 68, 82, 84, 120, 200})
        for (int x = 0; x < 256; x += 3) {
            int bg2 = ref_bg_at(p, 1, 2 * x + 1, line);
            int bg1 = ref_bg_at(p, 0, 2 * x + 1, line);
            if (bg2 >= 0) {
                text++;
                key(frames, x, line, out_cgram(p, bg2), "BG2 text");
            } else {
                background++;
                key(frames, x, line, out_cgram(p, bg1 >= 0 ? bg1 : 0), "BG1");
            }
        }
    EXPECT_GT(text, 20);
    EXPECT_GT(background, 20);
    // the "EVEN" line (tile row 10) has no pixel in an odd column
    for (int x = 0; x < 256; x++)
        for (int line = 81; line <= 87; line++)
            EXPECT_LT(ref_bg_at(p, 1, 2 * x + 1, line), 0) << x << ", " << line;
    // the stripes (rows 14-17) come out in colour 3
    key(frames, 10, 120, out_cgram(p, 3), "stripes, odd column");
}

// Mode 7 with EXTBG, only BG2 and sprites on: the EXTBG layer is the pixel's
// low 7 bits, bit 7 its priority. Order OBJ3, OBJ2, BG2h, OBJ1, BG1, OBJ0,
// BG2l: the priority 2 sprite lies in front of all, the priority 1 sprite
// shows through low pixels only.
TEST_F(FixtureRom, Extbg)
{
    start("lorom_ppu_extbg");
    auto frames = pictures("lorom_ppu_extbg");
    const PpuState *p = live_ppu();
    int seen[4] = {0, 0, 0, 0}; // plain low, plain high, sprite 1 over low, BG2 high over sprite 1
    for (int line = 1; line <= 224; line += 5)
        for (int x = 0; x < 256; x += 7) {
            int v = ref_mode7(p, x, line);
            ASSERT_GE(v, 0);
            int s0 = ref_obj(p, 0, x, line), s1 = ref_obj(p, 1, x, line);
            bool high = (v & 0x80) != 0;
            int want = v & 0x7F;
            if (s0 >= 0)
                want = s0;
            else if (s1 >= 0 && !high)
                want = s1, seen[2]++;
            else if (s1 >= 0)
                seen[3]++;
            else
                seen[high]++;
            key(frames, x, line, out_cgram(p, want), "EXTBG and sprites");
        }
    for (int k = 0; k < 4; k++)
        EXPECT_GT(seen[k], 0) << k;
}

// Mode 3 with direct colour: BG1's 8bpp pixel and its tile's palette make
// the colour; pixel 0 is transparent (backdrop).
TEST_F(FixtureRom, DirectColour)
{
    start("lorom_ppu_direct");
    auto frames = pictures("lorom_ppu_direct");
    const PpuState *p = live_ppu();
    for (int line = 1; line <= 224; line += 11)
        for (int x = 0; x < 256; x += 13) {
            int palette = 0;
            int v = ref_bg_at(p, 0, x, line, nullptr, &palette);
            key(frames, x, line, v >= 0 ? out_colour(direct_colour(v, palette)) : out_cgram(p, 0), "direct colour");
        }
    // pixel 0xFF with palette 7: red 30, green 30, blue 28
    EXPECT_EQ(direct_colour(0xFF, 7), bgr(30, 30, 28));
}

// Mode 4 offset-per-tile: screen tile column k (from 1) takes BG3's entry of
// column k - 1 from row 0 only; bit 15 set makes it vertical (line + entry),
// clear horizontal (X = (X AND 7) OR (8k + (entry AND 0x3F8))); bit 13 is
// BG1's.
TEST_F(FixtureRom, OffsetPerTileMode4)
{
    start("lorom_ppu_opt");
    auto frames = pictures("lorom_ppu_opt");
    const PpuState *p = live_ppu();
    uint32_t bg3 = (uint32_t)(p->r.bgsc[2] >> 2) * 1024u;
    int moved[2] = {0, 0};
    for (int line = 1; line <= 224; line += 9)
        for (int x = 0; x < 256; x += 3) {
            int X = x, Y = line, k = x / 8;
            if (k >= 1) {
                uint16_t e = p->vram[bg3 + (uint32_t)(k - 1)];
                if (e & 0x2000) {
                    if (e & 0x8000)
                        Y = line + (e & 0x3FF), moved[0] += (e & 0x3FF) != 0;
                    else
                        X = (X & 7) | (k * 8 + (e & 0x3F8)), moved[1] += (e & 0x3F8) != 0;
                }
            }
            int v = ref_bg_at(p, 0, X, Y);
            key(frames, x, line, out_cgram(p, v >= 0 ? v : 0), "BG1 through BG3's entries");
        }
    EXPECT_GT(moved[0], 0);
    EXPECT_GT(moved[1], 0);
}

} // namespace
