// The game section through the real programs: the ROM chosen in the
// built-in browser after the desktop picker failed, the MSU-1 patch offer
// and a disc title's cover gallery, each pictured by the test script and
// compared with the stored pictures.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "golden_check.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

using Shot = uitest::Picture;

// Gives each test a temporary folder that holds the installed program, its config and its
// pictures. The folder is also the working directory of the program, so a bare file name in a
// script's "shot:" step is found again by load().
class GameSectionRun : public ::testing::Test {
protected:
    testutil::TempDir dir;

    std::vector<std::string> env(const std::string &script) const
    {
        // Used by the game and the probe alike, so no test here can reach a desktop file picker.
        return hosttest::launcher_env(script, hosttest::no_desktop_picker(dir));
    }
    ProcResult run_game(const std::string &script)
    {
        fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
        return testutil::run_process({game.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
                                     env(script), dir.path());
    }
    ProcResult run_probe(const std::vector<std::string> &args, const std::string &script)
    {
        fs::path probe = hosttest::install_program(dir, "orvane_section_probe");
        // The program itself has to be argv[0]; the section's name and its files follow.
        std::vector<std::string> argv = {probe.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return testutil::run_process(argv, "", env(script), dir.path());
    }
    fs::path tone_rom()
    {
        // A private copy, since the patch test expects a new file beside the ROM and the shared
        // test ROM's folder must stay untouched.
        fs::path p = dir / "tone.sfc";
        fs::copy_file(testutil::rom_path("lorom_apu_tone"), p, fs::copy_options::overwrite_existing);
        return p;
    }
    // A picture that cannot be read comes back with width 0, which expect_golden reports.
    Shot load(const std::string &name) { return uitest::load_picture((dir / name).string()); }
    // The rows of the browser's folder field show the test's own temporary
    // folder: they are blanked before the comparison.
    static void blank_rows(Shot &s, int from, int to)
    {
        // Clears rows from up to but not including to, alpha included, and stops at the picture's
        // height, so a picture that failed to load is left alone. The stored picture must have
        // been blanked the same way.
        for (int y = from; y < to && y < s.height; y++)
            std::fill(s.rgba.begin() + size_t(y) * s.width * 4, s.rgba.begin() + size_t(y + 1) * s.width * 4, 0);
    }
    void expect_golden(Shot s, const std::string &golden)
    {
        // Stops only this helper on a missing picture; the calling test goes on to its other
        // checks.
        ASSERT_GT(s.width, 0) << golden;
        EXPECT_EQ(uitest::check_golden(golden, s), "") << golden;
    }
};

// Window 1100x880, no desktop file picker: the game section says so under
// "Browse For ROM"; pressing it fails and the built-in browser opens.
TEST_F(GameSectionRun, FailedPickerOpensTheBuiltInBrowserAndTheRomVerifies)
{
    fs::path rom = tone_rom();
    // The steps run in order, and the wait before each shot gives the preceding press time to
    // show. The path goes in as text because the temporary folder differs from run to run.
    ProcResult r = run_game("size:1100x880;wait:3;shot:no_picker.png;press:Browse For ROM;wait:3;shot:browser.png;"
                            "text:" + rom.string() + ";wait:2;press:Use selected file;wait:3;shot:verified.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[dialog] file dialog failed")) << r.err;
    expect_golden(load("no_picker.png"), "game_no_desktop_picker");
    Shot browser = load("browser.png");
    // Rows 245 to 282 hold the folder field at this window size. A change to the layout above it
    // moves them, and the temporary path would then spoil the comparison.
    blank_rows(browser, 245, 283);
    expect_golden(browser, "game_builtin_browser");
    expect_golden(load("verified.png"), "game_rom_verified");
    // Only the start of the file is compared, so whatever follows the path does not matter. A file
    // shorter than the path gives a shorter string and fails.
    EXPECT_EQ(testutil::read_text(dir / "rom.cfg").substr(0, rom.string().size()), rom.string());
}

TEST_F(GameSectionRun, RandomBytesAreNotRecognized)
{
    // The seed is fixed and the standard defines the generator's output, so every run writes the
    // same 262144 bytes.
    std::mt19937 gen(41);
    std::string bytes(256 * 1024, '\0');
    for (char &c : bytes)
        c = char(gen() & 0xff);
    fs::path junk = dir / "junk.sfc";
    testutil::write_text(junk, bytes);
    ProcResult r = run_game("size:1100x880;wait:3;press:Browse For ROM;wait:3;text:" + junk.string() +
                            ";wait:2;press:Use selected file;wait:3;shot:junk.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_golden(load("junk.png"), "game_rom_not_recognized");
    EXPECT_FALSE(fs::exists(dir / "rom.cfg")) << "an unrecognised ROM is not remembered";
}

// A one-record IPS patch: five bytes at 0x100.
fs::path write_patch(const fs::path &p)
{
    std::string ips = "PATCH";
    // The record is a three-byte offset, 00 01 00, and a two-byte length, 00 05, both with the
    // high byte first. The explicit count of 5 is needed because a string built from the bare
    // literal would end at its leading zero.
    ips += std::string("\x00\x01\x00\x00\x05", 5) + "MSU-1" + "EOF";
    testutil::write_text(p, ips);
    return p;
}

// The previous-cover arrow is at 65,279 and the cover itself at 223,262.
TEST_F(GameSectionRun, Msu1OfferPatchesACopyBesideTheRom)
{
    fs::path rom = tone_rom();
    fs::path patch = write_patch(dir / "msu1.ips");
    ProcResult r = run_probe({"msu1", rom.string(), patch.string()},
                             "size:1100x880;wait:3;shot:offer.png;press:Patch ROM;wait:3;shot:patched.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_golden(load("offer.png"), "game_msu1_offer");
    fs::path copy = dir / "tone.msu1.sfc";
    // Checked before reading, so that a missing copy shows the program's own error output.
    ASSERT_TRUE(fs::exists(copy)) << r.err;
    std::string patched = testutil::read_text(copy);
    // These are the record's five bytes at its offset. They end at 0x105, well inside the ROM, so
    // the patch must replace bytes and leave the size as it was.
    EXPECT_EQ(patched.substr(0x100, 5), "MSU-1");
    EXPECT_EQ(patched.size(), fs::file_size(rom));
    expect_golden(load("patched.png"), "game_msu1_patched");
}

TEST_F(GameSectionRun, Msu1SkipHidesTheOffer)
{
    fs::path rom = tone_rom();
    fs::path patch = write_patch(dir / "msu1.ips");
    ProcResult r = run_probe({"msu1", rom.string(), patch.string()},
                             "size:1100x880;wait:3;press:Skip (Play Unpatched);wait:3;shot:skipped.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Skipping must leave no patched copy behind, as well as closing the offer.
    EXPECT_FALSE(fs::exists(dir / "tone.msu1.sfc"));
    expect_golden(load("skipped.png"), "game_msu1_skipped");
}

// Writes one flat colour as packed RGB with rows of w * 3 bytes; a 120 by 160 cover takes 57600
// bytes.
void write_cover(const fs::path &p, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    ASSERT_TRUE(stbi_write_png(p.c_str(), w, h, 3, rgb.data(), w * 3));
}

// The covers differ in colour, and one is square, so the pictures tell them apart. Pressing the
// previous arrow on the first cover has to wrap round to the third, and a click on that cover
// opens the large view.
TEST_F(GameSectionRun, DiscCoversWithArrowsCounterAndLargeView)
{
    fs::path art = dir / "art" / "SCUS-00000";
    fs::create_directories(art);
    write_cover(art / "front.png", 120, 160, 200, 40, 40);
    write_cover(art / "back.png", 120, 160, 40, 200, 40);
    write_cover(art / "disc.png", 160, 160, 40, 40, 200);
    fs::path cue = dir / "game.cue";
    // The sheet names a game.bin that is never created, so the gallery has to work from the cue
    // file and the art folder alone.
    testutil::write_text(cue, "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    // The click positions hold only for this window size and must be measured again if the layout
    // moves.
    ProcResult r = run_probe({"disc", (dir / "art").string(), cue.string()},
                             "size:1100x880;wait:3;shot:covers.png;click:65,279;wait:3;shot:third.png;"
                             "click:223,262;wait:3;shot:large.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_golden(load("covers.png"), "game_covers_first");
    expect_golden(load("third.png"), "game_covers_third");
    expect_golden(load("large.png"), "game_covers_large");
}

} // namespace
