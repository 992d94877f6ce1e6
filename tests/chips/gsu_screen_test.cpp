// SuperFX screens as SuperFX test programs show them (lorom_superfx_screens):
// the GSU draws points, lines or polygons once into a 2, 4 or 8 bpp screen of
// 128, 160 or 192 lines; every frame the S-CPU copies a piece of it to VRAM
// by DMA together with a 65,536-byte DMA to $2100 on the channel that also
// runs the HDMA band of $2100 (which that channel's HDMA ends before it moves
// a byte, once HDMA is on). The GSU RAM, VRAM and the drawn picture must
// equal what gsu_screen_ref.h derives from the plotting rules and the
// console's tile format; the band must follow the HDMA table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "core/bridge/interp_game.h"
#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "gsu_screen_ref.h"
#include "test_util.h"

namespace {

constexpr size_t kBank3 = 0x18000;  // file offset of $83:8000
constexpr size_t kParts = kBank3 + 0x10, kLengths = kBank3 + 0x22, kPalette = kBank3 + 0x40;

struct ScreenCase {
    int depth;    // 0 2bpp, 1 4bpp, 2 8bpp
    int height;   // 0 128, 1 160, 2 192 lines
    int picture;  // 0 points, 1 lines, 2 polygons
};

const char *const kPictures[] = {"Points", "Lines", "Polygons"};

std::string case_name(const ScreenCase &c)
{
    static const int bpp[] = {2, 4, 8}, lines[] = {128, 160, 192};
    return std::string(kPictures[c.picture]) + std::to_string(bpp[c.depth]) + "bpp" + std::to_string(lines[c.height]);
}

void PrintTo(const ScreenCase &c, std::ostream *os) { *os << case_name(c); }

// The rendered lines that show the screen: the HDMA table forces blank on
// lines 1-48 (1-16 for 160 and 192 lines) and after the screen's last line.
int first_shown_line(int height) { return height == 0 ? 49 : 17; }

uint32_t rgb_of(uint16_t bgr555)
{
    auto expand = [](unsigned c) { return (c << 3) | (c >> 2); };
    return expand(bgr555 & 31) << 16 | expand(bgr555 >> 5 & 31) << 8 | expand(bgr555 >> 10 & 31);
}

class GsuScreen : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override
    {
        // what other tests of the program may have left set
        ppu_reset_machine_link();
        ppu_capture_reset();
        ppu_capture_disabled = 0;
        ppu_layer_mask = 0xFF;
        ppu_vram_write_hook = nullptr;
        ppu_set_write_source(PPU_SRC_CPU);
    }
    void TearDown() override
    {
        snes_set_game_info(nullptr);
        interp_game_reset();
        snes_machine_destroy();
    }

    // Builds the machine on the fixture with the case's configuration and
    // runs it until the whole screen went to VRAM, then two frames more.
    void run(const ScreenCase &c)
    {
        rom_ = testutil::read_file(testutil::rom_path("lorom_superfx_screens"));
        ASSERT_EQ(rom_.size(), 0x20000u);
        rom_[kBank3] = uint8_t(c.depth);
        rom_[kBank3 + 1] = uint8_t(c.height);
        rom_[kBank3 + 2] = uint8_t(c.picture);
        ASSERT_NE(snes_machine_build(rom_.data(), uint32_t(rom_.size())), nullptr);
        snes_set_game_info(&interp_only_game_info);
        interp_game_reset();
        ppu_set_output(g_ppu, frame_.data(), 256 * 4, PPU_RENDER_COMPOSITOR);
        int extra = -1;
        for (int f = 0; f < 240 && extra != 0; f++) {
            snes_run_frame(0);
            if (const GameInfo *gi = snes_get_game_info(); gi && gi->draw)
                gi->draw();
            if (extra > 0)
                extra--;
            else if (extra < 0 && g_snes->wram[0x300] == 0xA5)
                extra = 2;
        }
        ASSERT_EQ(extra, 0) << "the fixture never finished its upload";
    }

    // The reference screen of the case, from the draw records in the ROM.
    gsu_ref::Screen reference(const ScreenCase &c) const
    {
        static const int planes[] = {2, 4, 8}, lines[] = {128, 160, 192};
        gsu_ref::Screen s(planes[c.depth], lines[c.height]);
        std::vector<uint8_t> records;
        for (int part = 0; part <= c.height; part++) {
            size_t k = size_t(c.picture * 3 + part) * 2;
            size_t at = kBank3 + (gsu_ref::word_at(&rom_[kParts + k]) - 0x8000u);
            size_t n = gsu_ref::word_at(&rom_[kLengths + k]);
            records.insert(records.end(), rom_.begin() + long(at), rom_.begin() + long(at + n));
        }
        records.push_back(2);
        records.push_back(0);
        gsu_ref::run_records(s, records.data(), records.size());
        return s;
    }

    uint32_t pixel(int x, int line) const { return frame_[size_t(line - 1) * 256 + size_t(x)] & 0xFFFFFF; }
    uint16_t palette(int i) const { return gsu_ref::word_at(&rom_[kPalette + size_t(i) * 2]); }

    std::vector<uint8_t> rom_;
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(256 * 240);
};

// Where two byte images differ first, as a pixel position of the screen.
std::string first_difference(const std::vector<uint8_t> &want, const uint8_t *got, const gsu_ref::Screen &s)
{
    int rows = s.height / 8, differ = 0;
    std::string where;
    for (size_t i = 0; i < want.size(); i++) {
        if (want[i] == got[i])
            continue;
        if (differ++ == 0) {
            size_t tile = i / (8 * size_t(s.planes)), in = i % (8 * size_t(s.planes));
            int x = int(tile / size_t(rows)) * 8, y = int(tile % size_t(rows)) * 8 + int(in % 16) / 2;
            int plane = int(in / 16) * 2 + int(in & 1);
            char text[160];
            std::snprintf(text, sizeof text, "byte %zu (x %d-%d, y %d, plane %d): want %02X, got %02X", i, x, x + 7, y,
                          plane, want[i], got[i]);
            where = text;
        }
    }
    return differ ? std::to_string(differ) + " bytes differ, first " + where : std::string();
}

TEST_P(GsuScreen, GsuRamVramAndPictureFollowThePlotRules)
{
    const ScreenCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(run(c));
    gsu_ref::Screen ref = reference(c);
    std::vector<uint8_t> want = ref.bitplanes();

    // the GSU's own screen in its RAM
    ASSERT_GE(g_snes->cart->sram_size, want.size());
    EXPECT_EQ(first_difference(want, g_snes->cart->sram, ref), "") << "GSU RAM";

    // VRAM from word 0, as the DMA put it there
    std::vector<uint8_t> vram(want.size());
    for (size_t i = 0; i < vram.size(); i++)
        vram[i] = uint8_t(g_ppu->vram[i / 2] >> (i & 1 ? 8 : 0));
    EXPECT_EQ(first_difference(want, vram.data(), ref), "") << "VRAM";

    // the picture: black where HDMA forces blank, the screen in the band
    int first = first_shown_line(c.height), last = first + ref.height - 1;
    int wrong_blank = 0, wrong_shown = 0;
    std::string example;
    for (int line = 1; line <= 224; line++)
        for (int x = 0; x < 256; x++) {
            bool shown = line >= first && line <= last;
            uint32_t want_rgb = shown ? rgb_of(palette(ref.at(x, line - first))) : 0;
            if (pixel(x, line) == want_rgb)
                continue;
            (shown ? wrong_shown : wrong_blank)++;
            if (example.empty()) {
                char text[120];
                std::snprintf(text, sizeof text, "line %d x %d: want %06X, got %06X", line, x, want_rgb, pixel(x, line));
                example = text;
            }
        }
    EXPECT_EQ(wrong_blank, 0) << "pixels wrong on force-blanked lines; first " << example;
    EXPECT_EQ(wrong_shown, 0) << "pixels wrong inside the band; first " << example;

    // the last frame's write log holds the band's four HDMA writes of $2100,
    // and none of channel 1's general DMA: its HDMA set-up at the frame start
    // ends it while it still waits behind channel 0's piece (8 KB or more,
    // more than the 37 lines from the vertical blank to the frame start)
    std::vector<PpuWriteLogEntry> log(PPU_WRITE_LOG_SIZE);
    int n = ppu_write_log_collect(int32_t(snes_frame), log.data(), int(log.size()), nullptr);
    std::vector<int> band;
    int dma_to_2100 = 0;
    for (int i = 0; i < n; i++) {
        if (log[size_t(i)].reg != 0x2100)
            continue;
        if (log[size_t(i)].source == PPU_SRC_HDMA)
            band.push_back(log[size_t(i)].value);
        dma_to_2100 += log[size_t(i)].source == PPU_SRC_DMA;
    }
    EXPECT_EQ(band, (std::vector<int>{0x80, 0x0F, 0x0F, 0x80}));
    EXPECT_EQ(dma_to_2100, 0);
}

std::vector<ScreenCase> all_cases()
{
    std::vector<ScreenCase> cases;
    for (int depth = 0; depth < 3; depth++)
        for (int height = 0; height < 3; height++)
            for (int picture = 0; picture < 3; picture++)
                cases.push_back({depth, height, picture});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, GsuScreen, ::testing::ValuesIn(all_cases()),
                         [](const auto &info) { return case_name(info.param); });

}  // namespace
