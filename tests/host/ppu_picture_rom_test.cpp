// Picture fixtures run by the whole game build, headless: the frame each one
// dumps equals its reviewed golden picture (ORVANE_UPDATE_GOLDEN=1 rewrites
// the pictures from the dumps), with either renderer selected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

// One run of the game. `rom` and `golden` are separate names because a fixture may look different
// under each renderer: lorom_ppu_setini has one picture for the starting renderer and another,
// lorom_ppu_setini_pixel, after the toggle.
struct PictureCase {
    const char *rom;
    const char *golden;
    bool toggle_renderer;
};

class PictureRom : public ::testing::TestWithParam<PictureCase> {
protected:
    // `dir` must stay declared before `game`: members are initialised in declaration order, and
    // the initialiser of `game` installs the program into `dir`.
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    // Writes the script beside the installed game and runs the two together. ORVANE_DUMP_DIR
    // points at the same folder, so a script's "dump p" can be read back as dir / "p.fb.bgrx".
    ProcResult run_script(const std::string &rom, const std::string &text)
    {
        fs::path s = dir / "p.txt";
        testutil::write_text(s, text);
        std::vector<std::string> argv = {game.string(), "--no-launcher", "--script", s.string(),
                                         testutil::rom_path(rom).string()};
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "ORVANE_RUNAHEAD=", "ORVANE_RUN_FRAMES=",
                                        "ORVANE_REWIND=0", "ORVANE_DUMP_DIR=" + dir.path().string()};
        return testutil::run_process(argv, "", env, dir.path());
    }
};

// Number of pixels of a 256 x 224 BGRX dump that differ from the PNG; with
// ORVANE_UPDATE_GOLDEN set, the PNG is written from the dump first.
int compare_with_golden(const std::vector<uint8_t> &bgrx, const fs::path &png)
{
    const int w = 256, h = 224;
    const char *update = std::getenv("ORVANE_UPDATE_GOLDEN");
    // A variable that is set but empty counts as unset, so an update needs a non-empty value.
    if (update && *update) {
        // The dump holds four bytes a pixel, blue first, while the PNG takes three, red first. For
        // pixel 1, rgb[3] comes from bgrx[6] and rgb[5] from bgrx[4]; the fourth byte, bgrx[7], is
        // dropped.
        std::vector<uint8_t> rgb((size_t)w * h * 3);
        for (size_t i = 0; i < (size_t)w * h; i++) {
            rgb[i * 3] = bgrx[i * 4 + 2];
            rgb[i * 3 + 1] = bgrx[i * 4 + 1];
            rgb[i * 3 + 2] = bgrx[i * 4];
        }
        if (!stbi_write_png(png.c_str(), w, h, 3, rgb.data(), w * 3))
            return -1;
    }
    int pw = 0, ph = 0, n = 0;
    // Asking for four channels makes the stride of `ref` 4 whatever the PNG stores, so both
    // pictures are indexed by i * 4.
    unsigned char *ref = stbi_load(png.c_str(), &pw, &ph, &n, 4);
    // A missing or wrongly sized picture gives -1, which can't be mistaken for the 0 of a match.
    // Freeing a null `ref` does nothing.
    if (!ref || pw != w || ph != h) {
        stbi_image_free(ref);
        return -1;
    }
    int differ = 0;
    // The three tests are joined by ||, so a pixel adds 1 whether one channel differs or all
    // three. The fourth byte is not compared.
    for (int i = 0; i < w * h; i++)
        differ += ref[i * 4] != bgrx[i * 4 + 2] || ref[i * 4 + 1] != bgrx[i * 4 + 1] || ref[i * 4 + 2] != bgrx[i * 4];
    stbi_image_free(ref);
    return differ;
}

TEST_P(PictureRom, DumpedFrameEqualsGolden)
{
    const PictureCase &c = GetParam();
    // The toggle comes first so that the dumped frame is drawn by the other renderer, and "quit"
    // ends the run.
    std::string script = std::string(c.toggle_renderer ? "renderer toggle\n" : "") + "wait 3\ndump p\nquit\n";
    ProcResult r = run_script(c.rom, script);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto raw = testutil::read_file(dir / "p.fb.bgrx");
    // compare_with_golden indexes the dump without checking its length, so a size other than
    // 229376 bytes must stop the test here.
    ASSERT_EQ(raw.size(), 256u * 224u * 4u);
    fs::path golden = fs::path(ORVANE_SOURCE_DIR) / "tests/chips/golden" / (std::string(c.golden) + ".png");
    EXPECT_EQ(compare_with_golden(raw, golden), 0) << golden;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PictureRom,
    ::testing::Values(PictureCase{"lorom_ppu_hires", "lorom_ppu_hires", false},
                      PictureCase{"lorom_ppu_hires", "lorom_ppu_hires", true},
                      PictureCase{"lorom_ppu_extbg", "lorom_ppu_extbg", false},
                      PictureCase{"lorom_ppu_extbg", "lorom_ppu_extbg", true},
                      PictureCase{"lorom_ppu_direct", "lorom_ppu_direct", false},
                      PictureCase{"lorom_ppu_direct", "lorom_ppu_direct", true},
                      PictureCase{"lorom_ppu_opt", "lorom_ppu_opt", false},
                      PictureCase{"lorom_ppu_opt", "lorom_ppu_opt", true},
                      PictureCase{"lorom_ppu_hdma", "lorom_ppu_hdma", true},
                      PictureCase{"lorom_ppu_setini", "lorom_ppu_setini", false},
                      PictureCase{"lorom_ppu_setini", "lorom_ppu_setini_pixel", true}),
    [](const ::testing::TestParamInfo<PictureCase> &info) {
        // Dropping the ten characters of "lorom_ppu_" leaves "hires" or "hires_toggled". The
        // suffix keeps the names unique, which GoogleTest requires when one ROM appears twice.
        std::string name = std::string(info.param.rom).substr(10) + (info.param.toggle_renderer ? "_toggled" : "");
        return name;
    });

// The widescreen game build (native width 384) draws 64-pixel margins: BG1
// shows more of its 64-column map on each side, BG3 stays inside the
// console's 256 pixels, and a sprite beyond X = 256 shows in the right margin.
TEST(PictureRomWide, WidescreenFrameEqualsGolden)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_wide");
    testutil::write_text(dir / "config.ini", "[Graphics]\nWidescreen = 1\n");
    std::vector<std::string> argv = {game.string(), "--no-launcher", "--framedump", (dir / "frames").string(),
                                     testutil::rom_path("lorom_ppu_wide").string()};
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                    "WAYLAND_DISPLAY=", "ORVANE_RUNAHEAD=", "ORVANE_RUN_FRAMES=6",
                                    "ORVANE_REWIND=0", "ORVANE_FRAMEDUMP_PIXELS=1"};
    ProcResult r = testutil::run_process(argv, "", env, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::path last;
    // Directory order is unspecified, so the greatest file name is kept. Names compare as text,
    // which follows frame order only while their numbers have equal width.
    for (const auto &e : fs::directory_iterator(dir / "frames"))
        if (e.path().extension() == ".bmp" && (last.empty() || e.path().filename() > last.filename()))
            last = e.path();
    ASSERT_FALSE(last.empty());
    int w = 0, h = 0, n = 0;
    unsigned char *img = stbi_load(last.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(w, 384);
    ASSERT_EQ(h, 224);
    // The pixels are copied because the loader's buffer is freed on the next line and they are
    // needed again below.
    std::vector<uint8_t> rgb(img, img + (size_t)w * h * 3);
    stbi_image_free(img);
    fs::path golden = fs::path(ORVANE_SOURCE_DIR) / "tests/chips/golden/lorom_ppu_wide.png";
    const char *update = std::getenv("ORVANE_UPDATE_GOLDEN");
    if (update && *update) {
        ASSERT_NE(stbi_write_png(golden.c_str(), w, h, 3, rgb.data(), w * 3), 0);
    }
    int gw = 0, gh = 0, gn = 0;
    unsigned char *ref = stbi_load(golden.c_str(), &gw, &gh, &gn, 3);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    // This counts differing channel bytes, not pixels, so one wrong pixel can add up to 3.
    int differ = 0;
    for (size_t i = 0; i < rgb.size(); i++)
        differ += ref[i] != rgb[i];
    stbi_image_free(ref);
    EXPECT_EQ(differ, 0);
}

} // namespace
