// The SDD-1 fixture cartridge run by the whole program: its decompressed
// streams in work RAM and VRAM equal the reference decoder's, the page
// markers follow its bank-register writes, and its frame shows the
// decompressed tiles as the reviewed golden picture.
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

// Checks a cartridge's decompressed data by running the game program on it with a script that
// waits for a ready byte and dumps memory and picture. A separate Python decoder produces the
// expected bytes from the same image, and these are compared with the work RAM and VRAM dumps. The
// order of the stream list ties the two sides together, since the decoder's output is one run of
// bytes cut up by size.
struct Stream {
    uint32_t offset; // image offset of the header byte
    uint32_t size;
    uint32_t result; // where the fixture leaves the bytes (work RAM or VRAM byte address)
};

// Streams as the fixture lays them out (tests/roms/sdd1_streams.s).
const Stream kWram[] = {{0xA000, 255, 0x2000}, {0xA800, 1000, 0x2100}, {0xB800, 300, 0x2500}};
// The result is a VRAM address here, so it does not clash with the work RAM stream that also
// starts at 0x2000. The tiles fill 0x2000 to 0x2FFF.
const Stream kTiles = {0x8000, 4096, 0x2000};

std::vector<std::vector<uint8_t>> reference(const fs::path &image, const std::vector<Stream> &streams,
                                            const testutil::TempDir &dir)
{
    std::ostringstream list;
    // Offsets are written in hexadecimal and sizes in decimal, such as "a000 255". std::hex stays
    // in force on the stream, so std::dec is needed before each size.
    for (const Stream &s : streams) list << std::hex << s.offset << " " << std::dec << s.size << "\n";
    testutil::write_text(dir / "requests.txt", list.str());
    fs::path tool = fs::path(ORVANE_SOURCE_DIR) / "tests/tools/sdd1_ref.py";
    testutil::ProcResult p = testutil::run_process(
        {"python3", tool.string(), image.string(), (dir / "requests.txt").string(), (dir / "ref.bin").string()});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(p.exit_code, 0) << p.err;
    std::vector<uint8_t> all = testutil::read_file(dir / "ref.bin");
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    for (const Stream &s : streams) {
        // Short output ends the list early instead of reading past the buffer; the caller then
        // sees fewer results than streams.
        if (at + s.size > all.size()) break;
        out.emplace_back(all.begin() + at, all.begin() + at + s.size);
        at += s.size;
    }
    return out;
}

TEST(Sdd1Game, FixtureDecompressesMapsAndShowsItsTiles)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    fs::path rom = testutil::rom_path("sdd1_streams");
    // The script waits up to 120 frames for A5 at 2800, then two frames more before dumping.
    testutil::write_text(dir / "s.txt", "until 2800 == A5 120\nwait 2\ndump s\nquit\n");
    testutil::ProcResult r = testutil::run_process(
        {game.string(), "--no-launcher", "--script", (dir / "s.txt").string(), rom.string()}, "",
        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=", "ORVANE_RUNAHEAD=",
         "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_SDD1_DEBUG=", "ORVANE_MMC_MAP=",
         "ORVANE_DUMP_DIR=" + dir.path().string()},
        dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);)
        if (line.find("missing") != std::string::npos) {
            EXPECT_EQ(line.find("SDD"), std::string::npos) << line;
        }

    std::vector<Stream> all(std::begin(kWram), std::end(kWram));
    // The tiles go last, so want[i] matches kWram[i] and want.back() is the tiles. They begin at
    // byte 255 + 1000 + 300 = 1555 of the decoder's output.
    all.push_back(kTiles);
    auto want = reference(rom, all, dir);
    ASSERT_EQ(want.size(), all.size());

    auto wram = testutil::read_file(dir / "s.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    EXPECT_EQ(wram[0x2800], 0xA5);
    for (size_t i = 0; i < std::size(kWram); i++) {
        std::vector<uint8_t> got(wram.begin() + kWram[i].result, wram.begin() + kWram[i].result + kWram[i].size);
        EXPECT_EQ(got, want[i]) << "stream " << i;
    }
    auto vram = testutil::read_file(dir / "s.vram.bin");
    ASSERT_EQ(vram.size(), 65536u);
    std::vector<uint8_t> tiles(vram.begin() + kTiles.result, vram.begin() + kTiles.result + kTiles.size);
    EXPECT_EQ(tiles, want.back()) << "the tiles in VRAM";

    const uint8_t markers[] = {0xA0, 0xA1, 0xA1, 0xA0, 0xA1, 0xA0, 0xB1, 0x78, 0x78, 0xB1};
    // The end is exclusive: ten markers at 0x2700 to 0x2709, compared in order.
    EXPECT_EQ(std::vector<uint8_t>(wram.begin() + 0x2700, wram.begin() + 0x270A),
              std::vector<uint8_t>(std::begin(markers), std::end(markers)));

    int w = 0, h = 0, n = 0;
    fs::path golden = fs::path(ORVANE_SOURCE_DIR) / "tests/chips/golden/sdd1_streams.png";
    // Asking for 4 channels gives RGBA whatever the file holds; n receives the file's own channel
    // count.
    unsigned char *ref = stbi_load(golden.c_str(), &w, &h, &n, 4);
    ASSERT_NE(ref, nullptr);
    auto raw = testutil::read_file(dir / "s.fb.bgrx");
    // Must hold before the loop, which indexes the dump by the golden picture's size.
    ASSERT_EQ(raw.size(), size_t(w) * h * 4);
    int differ = 0;
    // The dump stores blue first, so red at ref[i * 4] is compared with raw[i * 4 + 2]. The fourth
    // byte is ignored, and a pixel counts once however many of its channels differ.
    for (int i = 0; i < w * h; i++)
        differ += ref[i * 4] != raw[i * 4 + 2] || ref[i * 4 + 1] != raw[i * 4 + 1] || ref[i * 4 + 2] != raw[i * 4];
    stbi_image_free(ref);
    EXPECT_EQ(differ, 0);
}

} // namespace
