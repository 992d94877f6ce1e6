// The browser self-tests through the real game build, headless: the dumped
// overlay picture and the slot files written by a save and load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <stb/stb_image.h>

#include "golden_image.h"
#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class OverlayRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    ProcResult run(const std::string &rom, std::vector<std::string> env)
    {
        std::vector<std::string> argv = {game.string(), "--no-launcher", testutil::rom_path(rom).string()};
        std::vector<std::string> base = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                         "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                         "ORVANE_REWIND=0", "ORVANE_RUN_FRAMES=90"};
        base.insert(base.end(), env.begin(), env.end());
        return testutil::run_process(argv, "", base, dir.path());
    }
};

// The browser's dump: 512 x 448 RGB, empty when it is missing or another size.
constexpr int kDumpW = 512, kDumpH = 448;

std::vector<uint8_t> browser_dump(const fs::path &dump)
{
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(dump.string().c_str(), &w, &h, &n, 3);
    if (!px)
        return {};
    std::vector<uint8_t> rgb;
    if (w == kDumpW && h == kDumpH)
        rgb.assign(px, px + size_t(w) * h * 3);
    stbi_image_free(px);
    return rgb;
}

TEST_F(OverlayRun, BrowserDumpEqualsGolden)
{
    fs::path dump = dir / "browser.ppm";
    ProcResult r = run("lorom_ppu_hdma", {"ORVANE_OVERLAY_SELFTEST=60", "ORVANE_OVERLAY_DUMP=" + dump.string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("[overlay_selftest] opening save-state browser at frame 60\n")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("[overlay_dump] wrote " + dump.string() + " (512x448, save-state browser)\n"));
    EXPECT_NE(std::string::npos, r.err.find("[overlay_selftest] pumped 30 present passes, closed: ok\n"));
    std::vector<uint8_t> rgb = browser_dump(dump);
    ASSERT_EQ(rgb.size(), size_t(kDumpW) * kDumpH * 3);
    EXPECT_TRUE(golden::matches_rgb("browser_run_dump", rgb, kDumpW, kDumpH));
    // The footer (rows 388 to 447) on its own, held closely: its two hint
    // rows name the pad's buttons by place (a diamond of the four face
    // buttons with the one to press lit: right LOAD, top SAVE, bottom BACK
    // with the default [GamepadMap]) and the keys by their letters, so no
    // letter stands for the pad's SAVE and the keyboard's LOAD at once.
    const int footer_y = 388, footer_h = kDumpH - footer_y;
    std::vector<uint8_t> footer(rgb.begin() + long(size_t(footer_y) * kDumpW * 3), rgb.end());
    EXPECT_TRUE(golden::matches_rgb("browser_run_footer", footer, kDumpW, footer_h, 8, 0.001));
}

// The pad row follows player 1's [GamepadMap] of config.ini. With the SNES
// A, B and X on the pad's A, B and X (bottom, right and left of SDL's face
// buttons), LOAD lights the bottom dot of its diamond, SAVE the left and
// BACK the right, each in its colour; the other dots are grey. The glyphs
// stand at x 52 (LOAD), 132 (SAVE) and 212 (BACK), y 394, their dots around
// (9, 15) bottom, (15, 9) right, (3, 9) left and (9, 3) top.
TEST_F(OverlayRun, BrowserPadRowFollowsTheGamepadMapOfConfigIni)
{
    testutil::write_text(dir / "config.ini", "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, "
                                             "Back, Start, A, B, X, Y, Lb, Rb\n");
    fs::path dump = dir / "browser.ppm";
    ProcResult r = run("lorom_ppu_hdma", {"ORVANE_OVERLAY_SELFTEST=60", "ORVANE_OVERLAY_DUMP=" + dump.string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    std::vector<uint8_t> rgb = browser_dump(dump);
    ASSERT_EQ(rgb.size(), size_t(kDumpW) * kDumpH * 3);
    auto at = [&](int x, int y) {
        const uint8_t *p = &rgb[(size_t(y) * kDumpW + size_t(x)) * 3];
        return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    enum { Bottom, Right, Left, Top };
    const int dot[4][2] = {{9, 15}, {15, 9}, {3, 9}, {9, 3}};
    const struct {
        const char *action;
        int x, lit;
        uint32_t colour;
    } glyphs[] = {{"LOAD", 52, Bottom, 0xFF6BE06Bu}, {"SAVE", 132, Left, 0xFF5FA8FFu}, {"BACK", 212, Right, 0xFFFF6B6Bu}};
    for (const auto &g : glyphs)
        for (int d = 0; d < 4; d++)
            EXPECT_EQ(at(g.x + dot[d][0], 394 + dot[d][1]), d == g.lit ? g.colour : 0xFF4A5366u)
                << g.action << ", dot " << d;
}

// Slot files of two ROMs: lorom_ppu_hdma's state in slot 01 (with the
// thumbnail the browser took) and in slot 02 (without one), lorom_basic's
// own in slot 03 (without one), all dated 2023-11-14 22:13 (UTC). Opened on
// lorom_basic, the browser marks the first two as another ROM's ("OTHER
// ROM" where no thumbnail is, "SAVED WITH ANOTHER ROM" under the date) and
// shows the third as saved. Pressing A on slot 01 is refused for that
// reason, and the slot file stays as it was.
TEST_F(OverlayRun, AnotherRomsSlotsAreMarkedInTheBrowser)
{
    const fs::path saves = dir / "saves";
    ProcResult r = run("lorom_basic", {"ORVANE_OVERLAY_SELFTEST=30", "ORVANE_OVERLAY_SELFTEST_SAVEONLY=1"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    fs::rename(saves / "save0.sav", saves / "save2.sav");
    fs::remove(saves / "save0.sav.thumb");
    r = run("lorom_ppu_hdma", {"ORVANE_OVERLAY_SELFTEST=60", "ORVANE_OVERLAY_SELFTEST_SAVEONLY=1"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    ASSERT_TRUE(fs::exists(saves / "save0.sav.thumb"));
    fs::copy_file(saves / "save0.sav", saves / "save1.sav");
    const struct timespec when[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const char *name : {"save0.sav", "save1.sav", "save2.sav"})
        ASSERT_EQ(0, utimensat(AT_FDCWD, (saves / name).c_str(), when, 0)) << name;

    fs::path dump = dir / "browser.ppm";
    r = run("lorom_basic", {"ORVANE_OVERLAY_SELFTEST=60", "ORVANE_OVERLAY_DUMP=" + dump.string(), "TZ=UTC"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    std::vector<uint8_t> rgb = browser_dump(dump);
    ASSERT_EQ(rgb.size(), size_t(kDumpW) * kDumpH * 3);
    EXPECT_TRUE(golden::matches_rgb("browser_other_rom", rgb, kDumpW, kDumpH));
    // The marks are drawn in red (FF6B6B): in the rows of slots 01 and 02
    // (58 to 163 and 168 to 273), not in the row of slot 03 (278 to 383).
    auto red_in_rows = [&](int from, int to) {
        int count = 0;
        for (int y = from; y < to; y++)
            for (int x = 0; x < kDumpW; x++) {
                const uint8_t *p = &rgb[(size_t(y) * kDumpW + x) * 3];
                count += p[0] == 0xFF && p[1] == 0x6B && p[2] == 0x6B;
            }
        return count;
    };
    EXPECT_GT(red_in_rows(58, 164), 100);
    EXPECT_GT(red_in_rows(168, 274), 100);
    EXPECT_EQ(red_in_rows(278, 384), 0);

    const std::vector<uint8_t> slot1 = testutil::read_file(saves / "save0.sav");
    r = run("lorom_basic", {"ORVANE_OVERLAY_SELFTEST_LOADAT=60"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("savestate load FAILED: saves/save0.sav: it was saved with another ROM"))
        << r.err;
    EXPECT_EQ(testutil::read_file(saves / "save0.sav"), slot1);
}

TEST_F(OverlayRun, PadGesturesOpenAndCloseBothOverlays)
{
    fs::path strip = dir / "strip.ppm";
    ProcResult r = run("lorom_basic", {"ORVANE_REWIND=1", "ORVANE_RUN_FRAMES=200", "ORVANE_OVERLAY_SELFTEST_PAD=60",
                                       "ORVANE_REWIND_DUMP=" + strip.string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("[overlay_selftest_pad] virtual gamepad attached\n")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("[overlay_selftest_pad] frame 60: holding Select+R on the pad\n"));
    EXPECT_NE(std::string::npos, r.err.find("[overlay_selftest_pad] frame 120: holding Select+R3 on the pad\n"));
    EXPECT_NE(std::string::npos,
              r.err.find("[overlay_selftest_pad] ok: browser and rewind both opened and closed from the pad\n"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("(512x448, rewind filmstrip)")) << r.err;
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(strip.string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(nullptr, px);
    // The strip across the bottom: its bar below the guest frame's picture.
    EXPECT_EQ(0x17, px[(size_t(447) * w + 300) * 3 + 0]);
    EXPECT_EQ(0x1B, px[(size_t(447) * w + 300) * 3 + 1]);
    EXPECT_EQ(0x25, px[(size_t(447) * w + 300) * 3 + 2]);
    stbi_image_free(px);
}

// OSD_FPS turns the meter on at start: the presented frame carries it at
// the top left, at half size.
TEST_F(OverlayRun, FpsMeterOnThePresentedFrame)
{
    for (int on = 0; on <= 1; on++) {
        fs::path shot = dir / ("fps" + std::to_string(on) + ".ppm");
        ProcResult r = run("lorom_basic", {"ORVANE_OSD_FPS=" + std::to_string(on), "ORVANE_SCREENSHOT=" + shot.string(),
                                           "ORVANE_SCREENSHOT_FRAME=80"});
        ASSERT_EQ(0, r.exit_code) << r.err;
        int w = 0, h = 0, n = 0;
        unsigned char *px = stbi_load(shot.string().c_str(), &w, &h, &n, 3);
        ASSERT_NE(nullptr, px);
        int grey = 0, white = 0;
        for (int y = 2; y < 14; y++)
            for (int x = 2; x < 40; x++) {
                const unsigned char *p = px + (size_t(y) * w + x) * 3;
                grey += p[0] == 0x20 && p[1] == 0x20 && p[2] == 0x20;
                white += p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
            }
        stbi_image_free(px);
        if (on) {
            EXPECT_GT(grey, 100);
            EXPECT_GT(white, 20);
        } else {
            EXPECT_EQ(0, grey);
        }
    }
}

TEST_F(OverlayRun, SaveAndLoadThroughTheBrowser)
{
    ProcResult r = run("lorom_basic", {"ORVANE_OVERLAY_SELFTEST=30", "ORVANE_OVERLAY_SELFTEST_SAVELOAD=1"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("[overlay_selftest] pad X (save)...\n")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("[overlay_selftest] after load, menu is closed\n")) << r.err;
    bool slot = false, thumb = false;
    for (const auto &e : fs::recursive_directory_iterator(dir.path())) {
        std::string name = e.path().filename().string();
        if (name.size() > 4 && name.substr(name.size() - 4) == ".sav" && fs::file_size(e.path()) > 0 &&
            name != "autosave.sav")
            slot = true;
        if (name.size() > 6 && name.substr(name.size() - 6) == ".thumb" && fs::file_size(e.path()) == 12 + 128 * 112 * 4)
            thumb = true;
    }
    EXPECT_TRUE(slot);
    EXPECT_TRUE(thumb);
}

} // namespace

namespace {

class IngameRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_fake_ingame");

    ProcResult run(std::vector<std::string> env)
    {
        std::vector<std::string> argv = {game.string(), "--no-launcher", testutil::rom_path("lorom_basic").string()};
        std::vector<std::string> base = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                         "WAYLAND_DISPLAY=", "ORVANE_RUNAHEAD=", "ORVANE_REWIND=0",
                                         "ORVANE_RUN_FRAMES=60", "ORVANE_INGAME_LAUNCHER_SELFTEST=20",
                                         "ORVANE_TEST_INGAME_MARK=" + (dir / "mark").string()};
        base.insert(base.end(), env.begin(), env.end());
        return testutil::run_process(argv, "", base, dir.path());
    }
};

TEST_F(IngameRun, AudioRateChangeSavesAndRestartsFromTheState)
{
    ProcResult r = run({"ORVANE_TEST_INGAME_AUDIO_FREQ=11025"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("[ingame_launcher_selftest] opening the launcher at frame 20\n")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("in-game launcher: the audio rate changed, which a running game cannot "
                                            "take; restarting from this moment"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("in-game launcher: restarted")) << r.err;
    std::string state = (fs::canonical(dir.path()) / "saves/resume.sav").string();
    // The restarted child loads the state and removes it.
    EXPECT_NE(std::string::npos, r.err.find("resume state " + state + ": loaded")) << r.err;
}

TEST_F(IngameRun, WindowScaleChangeAppliesWithoutRestart)
{
    ProcResult r = run({"ORVANE_TEST_INGAME_WINDOW_SCALE=3"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("in-game launcher CLOSED - settings applied, guest resuming")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("restarting")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("exit: RUN_FRAMES reached after 60 frames")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "saves/resume.sav"));
}

} // namespace
