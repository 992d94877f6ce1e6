// The SuperFX fixture cartridges run by the whole program: the GSU's picture
// copied to VRAM equals the reviewed golden frame, the arithmetic self-test
// passes in work RAM, and the state dump lists the GSU's runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

testutil::ProcResult run_until_done(const testutil::TempDir &dir, const std::string &rom)
{
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::write_text(dir / "s.txt", "until 0300 != 00 600\nwait 2\ndump s\nquit\n");
    return testutil::run_process(
        {game.string(), "--no-launcher", "--script", (dir / "s.txt").string(), testutil::rom_path(rom).string()}, "",
        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=", "ORVANE_RUNAHEAD=",
         "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_DUMP_DIR=" + dir.path().string()},
        dir.path());
}

// Rows of the STOP-ring section: start, stop, clocks, pc24.
std::vector<std::vector<std::string>> gsu_rows(const fs::path &tsv)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(testutil::read_text(tsv));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::istringstream cols(line);
        for (std::string c; std::getline(cols, c, '\t');) cells.push_back(c);
        rows.push_back(cells);
    }
    return rows;
}

TEST(SuperFxGame, PictureFixtureShowsTheGsuScreen)
{
    testutil::TempDir dir;
    testutil::ProcResult r = run_until_done(dir, "lorom_superfx_picture");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The game names a part of the cartridge it runs without.
    EXPECT_EQ(hosttest::lines_starting(hosttest::host_log(r.err), "machine: missing"), "") << r.err;
    auto wram = testutil::read_file(dir / "s.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    EXPECT_EQ(wram[0x300], 0xA5);
    EXPECT_EQ(wram[0x301] & 0x80, 0x80);  // SFR high byte as the IRQ handler read it

    auto rows = gsu_rows(dir / "s.gsu.tsv");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 4u);
    uint64_t start = std::stoull(rows[0][0]), stop = std::stoull(rows[0][1]);
    EXPECT_GT(stop, start);
    EXPECT_EQ(std::stoll(rows[0][2]), int64_t(stop - start));
    EXPECT_EQ(rows[0][3], "018000");

    int w = 0, h = 0, n = 0;
    fs::path golden = fs::path(ORVANE_SOURCE_DIR) / "tests/chips/golden/lorom_superfx_picture.png";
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

TEST(SuperFxGame, SelfTestFixturePasses)
{
    testutil::TempDir dir;
    testutil::ProcResult r = run_until_done(dir, "lorom_superfx_selftest");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto wram = testutil::read_file(dir / "s.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    std::ostringstream got;
    for (int i = 0; i < 38; i += 2) got << std::hex << (wram[0x400 + i] | wram[0x401 + i] << 8) << " ";
    EXPECT_EQ(wram[0x302], 0) << "results: " << got.str();
    EXPECT_EQ(wram[0x300], 0xA5) << "results: " << got.str();
}

}  // namespace
