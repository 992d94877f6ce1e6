// The SA-1 fixture cartridge run by the whole program: the SA-1's
// arithmetic, bit reads, DMA, both character conversions, timer IRQs and its
// message to the S-CPU leave their results in work RAM and VRAM, and the
// frame shows the pass marks and the converted tiles as the reviewed golden
// picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

void put_mr(std::vector<uint8_t> &out, int64_t v)
{
    for (int i = 0; i < 5; i++) out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}

// MR after a divide: quotient (rounded down) and a remainder that is never
// negative.
int64_t divided(int32_t dividend, int32_t divisor)
{
    int32_t q = dividend / divisor, r = dividend % divisor;
    if (r < 0) {
        q--;
        r += divisor;
    }
    return int64_t(uint16_t(q)) | int64_t(uint16_t(r)) << 16;
}

std::vector<uint8_t> planar_tile(int (*pixel)(int x, int y), int tx, int ty)
{
    std::vector<uint8_t> out(32, 0);
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 8; k++) {
            int v = pixel(tx * 8 + k, ty * 8 + r);
            for (int p = 0; p < 4; p++)
                if (v >> p & 1) out[(p / 2) * 16 + r * 2 + (p & 1)] |= uint8_t(0x80 >> k);
        }
    return out;
}

std::vector<uint8_t> slice(const std::vector<uint8_t> &v, size_t at, size_t n)
{
    return at + n <= v.size() ? std::vector<uint8_t>(v.begin() + at, v.begin() + at + n) : std::vector<uint8_t>{};
}

TEST(Sa1Game, FixtureRunsEveryUnitAndShowsItsTiles)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    fs::path rom_file = testutil::rom_path("sa1_fixture");
    testutil::write_text(dir / "s.txt", "until 2800 == A5 600\nwait 2\ndump s\nquit\n");
    testutil::ProcResult r = testutil::run_process(
        {game.string(), "--no-launcher", "--script", (dir / "s.txt").string(), rom_file.string()}, "",
        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=", "ORVANE_RUNAHEAD=",
         "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_DUMP_DIR=" + dir.path().string()},
        dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("missing SA-1"), std::string::npos) << r.err;

    std::vector<uint8_t> rom = testutil::read_file(rom_file);
    ASSERT_EQ(rom.size(), 0x10000u);
    std::vector<uint8_t> wram = testutil::read_file(dir / "s.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    EXPECT_EQ(wram[0x2800], 0xA5);

    // arithmetic: two signed products, two divides, a cumulative sum
    std::vector<uint8_t> math;
    put_mr(math, int64_t(-1234) * 567);
    put_mr(math, int64_t(32767) * -32768);
    put_mr(math, divided(30000, 7));
    put_mr(math, divided(-1000, 300));
    const int pairs[8][2] = {{100, 200},      {-300, 400}, {1234, -5678},    {32767, 32767},
                             {-32768, 32767}, {7, -9},     {-1111, -2222}, {4000, 3000}};
    int64_t sum = 0;
    for (const auto &p : pairs) sum += int64_t(p[0]) * p[1];
    put_mr(math, sum);
    math.push_back(0); // no overflow
    EXPECT_EQ(slice(wram, 0x2100, math.size()), math);

    // bit reads of the stream at ROM $8000: 5-bit steps, then 11-bit steps
    auto bits_at = [&](unsigned bit) {
        unsigned v = 0;
        for (unsigned i = 0; i < 16; i++) v |= unsigned(rom[0x8000 + (bit + i) / 8] >> ((bit + i) % 8) & 1) << i;
        return v;
    };
    std::vector<uint8_t> bits;
    for (unsigned k = 0; k < 6; k++) bits.push_back(uint8_t(bits_at(5 * k))), bits.push_back(uint8_t(bits_at(5 * k) >> 8));
    for (unsigned k = 0; k < 4; k++)
        bits.push_back(uint8_t(bits_at(11 * k))), bits.push_back(uint8_t(bits_at(11 * k) >> 8));
    EXPECT_EQ(slice(wram, 0x211A, bits.size()), bits);
    EXPECT_EQ(wram[0x212E], 3) << "timer IRQs";

    // DMA from ROM and from BW-RAM
    EXPECT_EQ(slice(wram, 0x2200, 32), slice(rom, 0x8100, 32));
    std::vector<uint8_t> pattern;
    for (int i = 0; i < 32; i++) pattern.push_back(uint8_t(255 - i * 5));
    EXPECT_EQ(slice(wram, 0x2220, 32), pattern);

    // type 2 through the bitmap registers, type 1 from the drawn bitmap
    auto type2 = planar_tile([](int x, int y) { return (x * x + y) & 15; }, 0, 0);
    EXPECT_EQ(slice(wram, 0x2300, 32), type2);
    std::vector<uint8_t> type1;
    for (int n = 0; n < 4; n++) {
        auto t = planar_tile([](int x, int y) { return (x + 3 * y) & 15; }, n % 2, n / 2);
        type1.insert(type1.end(), t.begin(), t.end());
    }
    EXPECT_EQ(slice(wram, 0x2400, 128), type1);

    // the message by IRQ, acknowledged once
    EXPECT_EQ(slice(wram, 0x2500, 3), (std::vector<uint8_t>{7, 7, 1}));
    // the fixture's own checks
    EXPECT_EQ(slice(wram, 0x2600, 7), std::vector<uint8_t>(7, 1));

    std::vector<uint8_t> vram = testutil::read_file(dir / "s.vram.bin");
    ASSERT_EQ(vram.size(), 65536u);
    EXPECT_EQ(slice(vram, 0x2080, 128), type1) << "converted tiles in VRAM";
    EXPECT_EQ(slice(vram, 0x2100, 32), type2);

    int w = 0, h = 0, n = 0;
    fs::path golden = fs::path(ORVANE_SOURCE_DIR) / "tests/chips/golden/sa1_fixture.png";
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

} // namespace
