// A SuperFX screen uploaded as SuperFX test programs upload theirs
// (lorom_superfx_upload): HDMA channel 1 writes $2100 from a table, forced
// blank above and below a band; every frame MDMAEN = $03 at a fixed line
// starts channel 0 (half of the GSU screen to VRAM) and a general DMA on
// channel 1, which HDMA also runs and whose size register the program never
// writes (tens of kilobytes from the table on to $2100). On the console channel
// 1's HDMA set-up at the next frame start ends that general DMA while it
// still waits behind channel 0, so it writes nothing: every frame shows the
// band exactly as the table gives it, with the whole screen in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "core/bridge/interp_game.h"
#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "core/dma/dma.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "gsu_screen_ref.h"
#include "test_util.h"

namespace {

constexpr size_t kBank3 = 0x18000;  // file offset of $83:8000
constexpr size_t kRecords = kBank3 + 0x10, kLengths = kBank3 + 0x14, kPalette = kBank3 + 0x40;

// The band tables of the two screens, as SuperFX test programs write them
// (line count, $2100 value; 0 ends the table):
//   192 lines: 19 x $80, 29 + 4 x 32 + 28 x $0F, 1 x $80, 0
//   128 lines: 48 x $80, 4 x 32 x $0F, 1 x $80, 0
const std::vector<uint8_t> kBand192 = {19, 0x80, 29, 0x0F, 32, 0x0F, 32, 0x0F, 32, 0x0F,
                                       32, 0x0F, 28, 0x0F, 1,  0x80, 0};
const std::vector<uint8_t> kBand128 = {48, 0x80, 32, 0x0F, 32, 0x0F, 32, 0x0F, 32, 0x0F, 1, 0x80, 0};

struct UploadCase {
    const char *name;
    int screen;  // the fixture's configuration byte
    int planes;
    int height;
    const std::vector<uint8_t> *band;
};

const UploadCase kCases[] = {
    {"Screen4bpp192", 0, 4, 192, &kBand192},
    {"Screen8bpp128", 1, 8, 128, &kBand128},
};

// $2100 on each of the 224 rows of the picture (row r is V line r + 1): HDMA
// writes an entry's value on the first of its lines, after that line is
// drawn, so it holds from the next row on until the next entry; after the
// table's end the last value stays.
std::vector<uint8_t> inidisp_by_row(const std::vector<uint8_t> &band)
{
    std::vector<uint8_t> rows(224, 0x80);
    int line = 0;
    uint8_t value = 0x80;
    for (size_t i = 0; band[i] != 0; i += 2) {
        value = band[i + 1];
        for (int k = 0; k < band[i]; k++, line++)
            if (line < 224)
                rows[size_t(line)] = value;
    }
    for (; line < 224; line++)
        rows[size_t(line)] = value;
    return rows;
}

void PrintTo(const UploadCase &c, std::ostream *os) { *os << c.name; }

uint32_t rgb_of(uint16_t bgr555)
{
    auto expand = [](unsigned c) { return (c << 3) | (c >> 2); };
    return expand(bgr555 & 31) << 16 | expand(bgr555 >> 5 & 31) << 8 | expand(bgr555 >> 10 & 31);
}

class GsuUpload : public ::testing::TestWithParam<UploadCase> {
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

    void build(const UploadCase &c)
    {
        rom_ = testutil::read_file(testutil::rom_path("lorom_superfx_upload"));
        ASSERT_EQ(rom_.size(), 0x20000u);
        rom_[kBank3] = uint8_t(c.screen);
        ASSERT_NE(snes_machine_build(rom_.data(), uint32_t(rom_.size())), nullptr);
        snes_set_game_info(&interp_only_game_info);
        interp_game_reset();
        ppu_set_output(g_ppu, frame_.data(), 256 * 4, PPU_RENDER_COMPOSITOR);
    }
    void run_frame()
    {
        snes_run_frame(0);
        if (const GameInfo *gi = snes_get_game_info(); gi && gi->draw)
            gi->draw();
    }

    // The screen the GSU draws, from the draw records in the ROM.
    gsu_ref::Screen reference(const UploadCase &c) const
    {
        gsu_ref::Screen s(c.planes, c.height);
        size_t k = size_t(c.screen) * 2;
        size_t at = kBank3 + (gsu_ref::word_at(&rom_[kRecords + k]) - 0x8000u);
        size_t n = gsu_ref::word_at(&rom_[kLengths + k]);
        std::vector<uint8_t> records(rom_.begin() + long(at), rom_.begin() + long(at + n));
        records.push_back(2);
        records.push_back(0);
        gsu_ref::run_records(s, records.data(), records.size());
        return s;
    }

    uint32_t pixel(int x, int row) const { return frame_[size_t(row) * 256 + size_t(x)] & 0xFFFFFF; }
    uint16_t palette(int i) const { return gsu_ref::word_at(&rom_[kPalette + size_t(i) * 2]); }

    // Rows of the picture that differ from the band: black rows that are not
    // black, band rows that are not the screen row they show.
    std::string picture_faults(const UploadCase &c, const gsu_ref::Screen &ref) const
    {
        std::vector<uint8_t> inidisp = inidisp_by_row(*c.band);
        int first = 0;
        while (first < 224 && inidisp[size_t(first)] != 0x0F)
            first++;
        std::vector<int> not_black, not_screen;
        std::string example;
        for (int row = 0; row < 224; row++) {
            bool shown = inidisp[size_t(row)] == 0x0F;
            for (int x = 0; x < 256; x++) {
                uint32_t want = shown ? rgb_of(palette(ref.at(x, row - first))) : 0;
                if (pixel(x, row) == want)
                    continue;
                (shown ? not_screen : not_black).push_back(row);
                if (example.empty()) {
                    char text[96];
                    std::snprintf(text, sizeof text, "row %d x %d: want %06X, got %06X", row, x, want, pixel(x, row));
                    example = text;
                }
                break;
            }
        }
        if (not_black.empty() && not_screen.empty())
            return {};
        auto rows = [](const std::vector<int> &v) {
            std::string s = std::to_string(v.size()) + " rows";
            if (!v.empty())
                s += " (" + std::to_string(v.front()) + " to " + std::to_string(v.back()) + ")";
            return s;
        };
        return "not black: " + rows(not_black) + ", not the screen: " + rows(not_screen) + "; first " + example;
    }

    std::vector<uint8_t> rom_;
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(256 * 240);
};

TEST_P(GsuUpload, EveryFrameShowsTheBandOfTheTable)
{
    const UploadCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(build(c));
    gsu_ref::Screen ref = reference(c);
    for (int frame = 0; frame <= 20; frame++) {
        run_frame();
        if (frame < 10)
            continue;
        EXPECT_EQ(picture_faults(c, ref), "") << "frame " << frame;
    }
}

TEST_P(GsuUpload, BothHalvesReachVramAndTheHdmaChannelMovesNothing)
{
    const UploadCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(build(c));
    gsu_ref::Screen ref = reference(c);
    std::vector<uint8_t> want = ref.bitplanes();
    ASSERT_EQ(want.size(), size_t(c.planes) * 32 * size_t(c.height));

    // each frame HDMA writes $2100 once per table entry, with the entry's
    // value; channel 1's general DMA never writes it
    std::vector<int> entries;
    for (size_t i = 0; (*c.band)[i] != 0; i += 2)
        entries.push_back((*c.band)[i + 1]);
    int dma_to_2100 = 0;
    std::vector<PpuWriteLogEntry> log(PPU_WRITE_LOG_SIZE);
    for (int frame = 0; frame <= 20; frame++) {
        run_frame();
        if (frame < 10)
            continue;
        int n = ppu_write_log_collect(int32_t(snes_frame), log.data(), int(log.size()), nullptr);
        std::vector<int> band;
        for (int i = 0; i < n; i++) {
            if (log[size_t(i)].reg != 0x2100)
                continue;
            if (log[size_t(i)].source == PPU_SRC_HDMA)
                band.push_back(log[size_t(i)].value);
            dma_to_2100 += log[size_t(i)].source == PPU_SRC_DMA;
        }
        EXPECT_EQ(band, entries) << "frame " << frame;
    }
    EXPECT_EQ(dma_to_2100, 0);
    // its registers as a DMA that moved nothing leaves them: DAS1, never
    // written, still holds its reset value; A1T1 still the table (in bank
    // $00, where the fixture holds it)
    auto table = std::search(rom_.begin(), rom_.begin() + 0x8000, c.band->begin(), c.band->end());
    ASSERT_NE(table, rom_.begin() + 0x8000) << "the fixture holds the band table";
    const DmaChannel &ch1 = g_snes->dma->channels[1];
    EXPECT_EQ(ch1.size, 0xFFFF);
    EXPECT_EQ(ch1.a_addr, 0x8000 + (table - rom_.begin()));
    EXPECT_EQ(ch1.a_bank, 0x00);

    // the GSU's screen, and both halves of it in VRAM from word 0
    std::vector<uint8_t> vram(want.size());
    for (size_t i = 0; i < vram.size(); i++)
        vram[i] = uint8_t(g_ppu->vram[i / 2] >> (i & 1 ? 8 : 0));
    size_t half = want.size() / 2;
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + long(half), g_snes->cart->sram)) << "GSU RAM, first half";
    EXPECT_TRUE(std::equal(want.begin() + long(half), want.end(), g_snes->cart->sram + half)) << "GSU RAM, second half";
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + long(half), vram.begin())) << "VRAM, first half";
    EXPECT_TRUE(std::equal(want.begin() + long(half), want.end(), vram.begin() + long(half))) << "VRAM, second half";
}

INSTANTIATE_TEST_SUITE_P(Screens, GsuUpload, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
