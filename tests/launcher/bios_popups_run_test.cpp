// The BIOS popups and the disc checklist through the real launcher with a
// PLAYSTATION test host: the checklist with and without its icon files and
// with the netplay "Tracks" row, "Switch BIOS?" after picking a retail BIOS
// in the built-in browser, "BIOS not ready to Play" after PLAY, and what
// "Use OpenBIOS" and a chosen BIOS leave in bios.cfg.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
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

class BiosRun : public ::testing::Test {
protected:
    testutil::TempDir dir;

    std::vector<std::string> env(const std::string &script) const
    {
        return hosttest::launcher_env(script, hosttest::no_desktop_picker(dir));
    }
    bool without_verdict_icons = false;

    ProcResult run(std::vector<std::string> args, const std::string &script)
    {
        fs::path probe = hosttest::install_program(dir, "orvane_bios_probe");
        if (without_verdict_icons)
            for (const char *name : {"verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga", "verdict_none.tga"})
                fs::remove(dir / "assets" / "img" / name);
        args.insert(args.begin(), probe.string());
        return testutil::run_process(args, "", env(script), dir.path());
    }
    std::string disc()
    {
        testutil::write_text(dir / "game.bin", std::string(2352 * 16, '\0'));
        fs::path cue = dir / "game.cue";
        testutil::write_text(cue, "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        return cue.string();
    }
    std::string bios(const char *name)
    {
        fs::path p = dir / name;
        testutil::write_text(p, std::string(512 * 1024, '\x5a'));
        return p.string();
    }
    // Solid squares of distinct colours in the folder the launcher takes
    // its images from.
    void write_icons()
    {
        fs::path img = dir / "assets" / "img";
        fs::create_directories(img);
        const struct {
            const char *name;
            uint8_t r, g, b;
        } icons[] = {{"verdict_ok.tga", 255, 0, 255},
                     {"verdict_warn.tga", 0, 255, 255},
                     {"verdict_bad.tga", 255, 255, 0},
                     {"verdict_none.tga", 0, 0, 255}};
        for (const auto &icon : icons) {
            std::vector<uint8_t> rgba(24 * 24 * 4);
            for (size_t i = 0; i < rgba.size(); i += 4) {
                rgba[i] = icon.r;
                rgba[i + 1] = icon.g;
                rgba[i + 2] = icon.b;
                rgba[i + 3] = 255;
            }
            ASSERT_TRUE(stbi_write_tga((img / icon.name).c_str(), 24, 24, 4, rgba.data()));
        }
    }
    Shot load(const std::string &name) { return uitest::load_picture((dir / name).string()); }
    // Rows that show the test's own temporary folder are blanked.
    static void blank_rows(Shot &s, int from, int to)
    {
        for (int y = from; y < to && y < s.height; y++)
            std::fill(s.rgba.begin() + size_t(y) * s.width * 4, s.rgba.begin() + size_t(y + 1) * s.width * 4, 0);
    }
    void expect_golden(const Shot &s, const std::string &golden)
    {
        ASSERT_GT(s.width, 0) << golden;
        EXPECT_EQ(uitest::check_golden(golden, s), "") << golden;
    }
    // Pixels of the rectangle within tol of the colour in every channel.
    static int count_near(const Shot &s, int x0, int y0, int x1, int y1, int r, int g, int b, int tol = 60)
    {
        int n = 0;
        for (int y = y0; y < y1 && y < s.height; y++)
            for (int x = x0; x < x1 && x < s.width; x++) {
                const uint8_t *p = &s.rgba[(size_t(y) * s.width + x) * 4];
                n += std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
            }
        return n;
    }
    std::string first_line(const std::string &name)
    {
        std::string text = testutil::read_text(dir / name);
        return text.substr(0, text.find('\n'));
    }
};

TEST_F(BiosRun, ChecklistDrawsChevronsWithoutIconFilesAndTheIconsWithThem)
{
    std::string cue = disc();
    without_verdict_icons = true;
    ProcResult r = run({"", cue}, "size:1100x880;wait:3;shot:chevron.png;quit");
    without_verdict_icons = false;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Shot chevron = load("chevron.png");
    expect_golden(chevron, "bios_checklist_chevron");
    // The verdict line sits at 322; the icon (magenta "ok" file) left of
    // the text, the chevron in the theme's ok colour in its place.
    EXPECT_EQ(count_near(chevron, 150, 302, 200, 342, 255, 0, 255), 0);
    EXPECT_GT(count_near(chevron, 160, 302, 195, 342, 70, 227, 155, 40), 5);

    write_icons();
    r = run({"", cue}, "size:1100x880;wait:3;shot:icons.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Shot icons = load("icons.png");
    expect_golden(icons, "bios_checklist_icons");
    EXPECT_GT(count_near(icons, 150, 302, 200, 342, 255, 0, 255), 150);
}

TEST_F(BiosRun, TracksRowAndTrackMessageOnlyWithNetplay)
{
    std::string cue = disc();
    ProcResult r = run({"", cue, "tracks"}, "size:1100x880;wait:3;shot:plain.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Shot plain = load("plain.png");
    expect_golden(plain, "bios_checklist_warnings");
    r = run({"", cue, "tracks", "netplay"}, "size:1100x880;wait:3;shot:netplay.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Shot netplay = load("netplay.png");
    expect_golden(netplay, "bios_checklist_tracks");
    // The "Tracks" row's warn mark (row at 457) and the warn-coloured track
    // message under the table (485..530) exist only with netplay.
    EXPECT_EQ(count_near(plain, 360, 447, 400, 467, 245, 178, 60), 0);
    EXPECT_GT(count_near(netplay, 360, 447, 400, 467, 245, 178, 60), 5);
    EXPECT_EQ(count_near(plain, 40, 485, 420, 530, 245, 178, 60), 0);
    EXPECT_GT(count_near(netplay, 40, 485, 420, 530, 245, 178, 60), 100);
}

// Picking a retail BIOS in the SYSTEM section raises "Switch BIOS?";
// "Cancel" keeps OpenBIOS. A usable BIOS is stored and lands in bios.cfg.
TEST_F(BiosRun, SwitchBiosPopupAndAChosenBiosInBiosCfg)
{
    std::string cue = disc();
    std::string retail = bios("retail_scph.bin"), usable = bios("usable_scph.bin");
    ProcResult r = run({"", cue}, "size:1100x880;wait:3;view:settings;wait:2;press:Browse;wait:3;text:" + retail +
                                      ";wait:2;press:Use selected file;wait:3;shot:switch.png;press:Cancel;wait:3;"
                                      "press:Browse;wait:3;text:" + usable +
                                      ";wait:2;press:Use selected file;wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "[dbg] no control labelled")) << r.err;
    Shot shot = load("switch.png");
    blank_rows(shot, 448, 470);  // the chosen path
    expect_golden(shot, "bios_switch_popup");
    EXPECT_TRUE(contains(r.out, "bios=[" + usable + "]")) << r.out;
    EXPECT_EQ(first_line("bios.cfg"), usable);
}

// PLAY with a retail BIOS the build does not contain raises "BIOS not ready
// to Play"; "Use OpenBIOS" empties the BIOS path and deletes bios.cfg.
TEST_F(BiosRun, BiosNotReadyToPlayAndUseOpenBios)
{
    std::string cue = disc();
    std::string retail = bios("retail_scph.bin");
    testutil::write_text(dir / "bios.cfg", retail + "\n");
    ProcResult r = run({retail, cue, "generate"},
                       "size:1100x880;wait:3;press:PLAY;wait:3;shot:prompt.png;press:Use OpenBIOS;wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "[dbg] no control labelled")) << r.err;
    Shot shot = load("prompt.png");
    blank_rows(shot, 468, 492);  // the stored path
    expect_golden(shot, "bios_not_ready_to_play");
    EXPECT_TRUE(contains(r.out, "bios=[]")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "bios.cfg"));
}

// "Use OpenBIOS" in "Switch BIOS?" both closes it and leaves the stored
// BIOS for OpenBIOS.
TEST_F(BiosRun, UseOpenBiosInTheSwitchPopupForgetsTheStoredBios)
{
    std::string cue = disc();
    std::string usable = bios("usable_scph.bin"), retail = bios("retail_scph.bin");
    testutil::write_text(dir / "bios.cfg", usable + "\n");
    ProcResult r = run({usable, cue}, "size:1100x880;wait:3;view:settings;wait:2;press:Browse;wait:3;text:" + retail +
                                          ";wait:2;press:Use selected file;wait:3;press:Use OpenBIOS;wait:3;"
                                          "shot:after.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "[dbg] no control labelled")) << r.err;
    EXPECT_TRUE(contains(r.out, "bios=[]")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "bios.cfg"));
}

} // namespace
