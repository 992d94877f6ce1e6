// The game build on a Cx4 board: the fixture cartridge has the chip's DMA
// copy a tile from ROM, runs an HG51B program cached from ROM that
// multiplies, reads the (synthetic) data ROM and writes a tile into data RAM,
// takes the chip's interrupt at HALT and shows both tiles; the frame is the
// reviewed golden picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// A data ROM of our own: entry i = i x $010203 (24 bits), entry 5 = $3C66FF.
std::vector<uint8_t> synthetic_data_rom()
{
    std::vector<uint8_t> out(3072);
    for (uint32_t i = 0; i < 1024; i++) {
        uint32_t v = (i * 0x010203u) & 0xFFFFFFu;
        if (i == 5) v = 0x3C66FF;
        out[i * 3] = uint8_t(v);
        out[i * 3 + 1] = uint8_t(v >> 8);
        out[i * 3 + 2] = uint8_t(v >> 16);
    }
    return out;
}

testutil::ProcResult run_fixture(const testutil::TempDir &dir, const std::string &data_rom)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::write_text(dir / "s.txt", "until 0300 == A5 120\nwait 2\ndump s\nquit\n");
    return hosttest::run_headless(dir, game, testutil::rom_path("lorom_cx4").string(),
                                  {"--script", (dir / "s.txt").string()},
                                  {"ORVANE_CX4_ROM=" + data_rom, "ORVANE_DUMP_DIR=" + dir.path().string()});
}

TEST(Cx4Game, FixtureRunsTheChipAndShowsItsTiles)
{
    testutil::TempDir dir;
    std::vector<uint8_t> data = synthetic_data_rom();
    testutil::write_file(dir / "data.rom", data.data(), data.size());
    testutil::ProcResult r = run_fixture(dir, (dir / "data.rom").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The game names a part of the cartridge it runs without.
    EXPECT_EQ(hosttest::lines_starting(hosttest::host_log(r.err), "machine: missing"), "") << r.err;
    EXPECT_EQ(r.err.find("[cx4]"), std::string::npos) << r.err;

    auto wram = testutil::read_file(dir / "s.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    EXPECT_EQ(wram[0x300], 0xA5);
    EXPECT_EQ(wram[0x301], 132); // 12 x 11
    EXPECT_EQ(wram[0x302], 1);   // the interrupt came

    auto vram = testutil::read_file(dir / "s.vram.bin");
    ASSERT_EQ(vram.size(), 65536u);
    const uint8_t plane1[3] = {0xFF, 0x66, 0x3C};
    for (int row = 0; row < 8; row++) {
        EXPECT_EQ(vram[0x10 + row * 2], 0x84) << row;
        EXPECT_EQ(vram[0x11 + row * 2], plane1[row % 3]) << row;
    }
    const uint8_t tile2[16] = {0xFF, 0xFF, 0x81, 0xFF, 0x81, 0xFF, 0x81, 0xFF,
                               0x81, 0xFF, 0x81, 0xFF, 0x81, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(vram.begin() + 0x20, vram.begin() + 0x30),
              std::vector<uint8_t>(std::begin(tile2), std::end(tile2)));

    int w = 0, h = 0, n = 0;
    fs::path golden = fs::path(ORVANE_SOURCE_DIR) / "tests/chips/golden/lorom_cx4.png";
    unsigned char *ref = stbi_load(golden.c_str(), &w, &h, &n, 4);
    ASSERT_NE(ref, nullptr);
    auto raw = testutil::read_file(dir / "s.fb.bgrx");
    ASSERT_EQ(raw.size(), size_t(w) * h * 4);
    int differ = 0;
    for (int i = 0; i < w * h; i++)
        differ += ref[i * 4] != raw[i * 4 + 2] || ref[i * 4 + 1] != raw[i * 4 + 1] || ref[i * 4 + 2] != raw[i * 4];
    stbi_image_free(ref);
    EXPECT_EQ(differ, 0);
}

// Without its data ROM the chip still runs: the build names the missing file
// and RDROM warns once and reads zeros, so plane 1 of the tile is empty.
TEST(Cx4Game, MissingDataRomIsNamedAndReadsZeros)
{
    testutil::TempDir dir;
    testutil::ProcResult r = run_fixture(dir, (dir / "absent.rom").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Cx4 data ROM"), std::string::npos) << r.err;
    size_t first = r.err.find("[cx4] RDROM executed before");
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[cx4] RDROM executed before", first + 1), std::string::npos);
    auto vram = testutil::read_file(dir / "s.vram.bin");
    ASSERT_EQ(vram.size(), 65536u);
    for (int row = 0; row < 8; row++) {
        EXPECT_EQ(vram[0x10 + row * 2], 0x84) << row;
        EXPECT_EQ(vram[0x11 + row * 2], 0) << row;
    }
}

} // namespace
