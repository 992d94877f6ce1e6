// The launcher's smallest window through the real game program on an X
// server of the test's own: every page fits it at the display scales 1, 1.5
// and 2 (no label cut by its box or the window's edge, covered by another
// control or drawn with a missing glyph, no content out of sight without a
// scroll bar), a remembered size below it opens at it, and a key named by a
// character outside Latin-1 (the euro sign of a Lithuanian keyboard),
// captured from a real key press, is drawn. Needs Xvfb (and setxkbmap and
// xdotool for the key).
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "../host/own_x_server.h"
#include "mods/mods.h"
#include "test_util.h"

namespace fs = std::filesystem;

// Its own namespace: the test programs compile several files as one unit.
namespace smallest_window_test {

// The smallest launcher window is 800 x 600 logical units; where the
// window's units are the screen's pixels (X11), that is 800 x 600 pixels at
// display scale 1, 1200 x 900 at 1.5 and 1600 x 1200 at 2.
constexpr int kSmallestWidth = 800, kSmallestHeight = 600;

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// A picture's size in pixels; 0 x 0 when it cannot be read.
std::pair<int, int> picture_size(const fs::path &png)
{
    int w = 0, h = 0, comp = 0;
    if (!stbi_info(png.c_str(), &w, &h, &comp))
        return {0, 0};
    return {w, h};
}

class SmallestWindow : public ::testing::Test {
protected:
    testutil::TempDir dir;
    // Room for the tallest window below (1600 x 2400 at scale 2, placed 50
    // from the top of the usable area the launcher is told of).
    hosttest::OwnXServer x{dir.path(), 1700, 2600};

    // The launcher's environment: its window on the X server x, fitted into
    // a usable area of 1700 x 1300, at the display scale given.
    std::vector<std::string> env(const std::string &script, const std::string &scale) const
    {
        std::vector<std::string> extra = hosttest::no_desktop_picker(dir);
        extra.insert(extra.end(), {"SNES_MULTITAP=", "ORVANE_RUNAHEAD=", "ORVANE_RUN_FRAMES=30", "ORVANE_REWIND=0",
                                   "ORVANE_MSU1=", "WRQ_FORCE_USABLE_BOUNDS=1700x1300",
                                   "WRQ_FORCE_SCALE=" + scale});
        return x.on_this_screen(hosttest::launcher_env(script, extra));
    }
    // The tone cartridge's game build with that cartridge remembered, and a
    // package whose group, feature and option names are longer than the
    // Mods page's panels are wide.
    fs::path install_game()
    {
        fs::path game = hosttest::install_program(dir, "orvane_game_tone_identity");
        fs::path rom = dir / "tone.sfc";
        fs::copy_file(testutil::rom_path("lorom_apu_tone"), rom, fs::copy_options::overwrite_existing);
        testutil::write_text(dir / "rom.cfg", rom.string() + "\n");
        std::string digest, error;
        EXPECT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_apu_tone"), digest, &error)) << error;
        fs::path src = dir / "pack";
        fs::create_directories(src);
        testutil::write_text(
            src / "manifest.toml",
            "format_version = 1\nid = \"tone.pack\"\nversion = \"1.2.0\"\n"
            "name = \"Tone pack with every stage theme arranged again for the orchestra\"\n"
            "author = \"Somebody with a rather long name\"\n"
            "[[target]]\ngame_id = \"quorvex-usa\"\nrom_sha256 = \"" + digest + "\"\n"
            "[[feature]]\nid = \"quiet\"\n"
            "name = \"Restore the original arrangement of every stage theme and the title fanfare\"\n"
            "group = \"Music and sound effects of every stage\"\n"
            "description = \"Turns the music down to a level that lets the sound effects be heard.\"\n"
            "[[option]]\nfeature = \"quiet\"\nid = \"level\"\nlabel = \"Level of the quietened music in every stage\"\n"
            "type = \"integer\"\nmin = 0\nmax = 10\ndefault = 5\n"
            "[[option]]\nfeature = \"quiet\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"soft\"\n"
            "[[option.choice]]\nvalue = \"soft\"\nlabel = \"Soft\"\n"
            "[[option.choice]]\nvalue = \"hush\"\nlabel = \"Hush, the quietest of the choices\"\n");
        fs::path archive = dir / "tone.snesmod";
        auto zip = testutil::run_process({"zip", "-q", "-r", archive.string(), "."}, "", {}, src);
        EXPECT_EQ(zip.exit_code, 0) << zip.err;
        std::string id, version;
        EXPECT_TRUE(package_install_archive(dir / "mods" / "preloaded", archive, id, version, &error, false))
            << error;
        return game;
    }
    testutil::ProcResult run(const fs::path &game, const std::string &script, const std::string &scale)
    {
        return testutil::run_process({game.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
                                     env(script, scale), dir.path());
    }
    void remember_size(int width, int height)
    {
        testutil::write_text(dir / "launcher-window.ini", "logical_width=" + std::to_string(width) +
                                                              "\nlogical_height=" + std::to_string(height) + "\n");
    }
};

// One start per scale. "size:1x1" asks for a window smaller than any the
// launcher allows, which leaves it at its smallest: the dashboard, the
// settings page, the controller page and both tabs of the Mods page are
// pictured there. Then, still at the smallest width, a window tall enough
// to show the dashboard's and the settings page's rows below the fold, and
// the Run-ahead help shown whole.
TEST_F(SmallestWindow, EveryPageFitsItAtEveryScale)
{
    if (!x.ok())
        GTEST_SKIP() << "needs Xvfb: " << testutil::read_text(dir / "xvfb.out");
    fs::path game = install_game();
    const char *const smallest[] = {"dashboard", "settings", "controller", "mods", "packages"};
    const char *const tall[] = {"dashboard_whole", "settings_whole", "run_ahead_help"};
    for (const char *scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        const double s = std::stod(scale);
        const int tall_height = int(1200 * s);
        for (const char *shot : smallest)
            fs::remove(dir / (std::string(shot) + ".png.clipped.txt"));
        for (const char *shot : tall)
            fs::remove(dir / (std::string(shot) + ".png.clipped.txt"));
        remember_size(kSmallestWidth, kSmallestHeight);
        testutil::ProcResult r = run(game,
                                     "size:1x1;wait:5;shot:dashboard.png;view:settings;wait:5;shot:settings.png;"
                                     "view:controller;wait:5;shot:controller.png;view:mods;wait:5;shot:mods.png;"
                                     "press:Installed packages;wait:5;shot:packages.png;size:1x" +
                                         std::to_string(tall_height) +
                                         ";view:dashboard;wait:5;shot:dashboard_whole.png;view:settings;wait:5;"
                                         "shot:settings_whole.png;hover:Run-ahead;wait:60;shot:run_ahead_help.png;"
                                         "quit",
                                     scale);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(contains(r.err, "[dbg] press: nothing labelled")) << r.err;
        const std::pair<int, int> small_size{int(kSmallestWidth * s), int(kSmallestHeight * s)};
        const std::pair<int, int> tall_size{int(kSmallestWidth * s), tall_height};
        for (const char *shot : smallest) {
            SCOPED_TRACE(shot);
            EXPECT_EQ(picture_size(dir / (std::string(shot) + ".png")), small_size);
            const fs::path clipped = dir / (std::string(shot) + ".png.clipped.txt");
            ASSERT_TRUE(fs::exists(clipped)) << r.err;
            EXPECT_EQ(testutil::read_text(clipped), "");
        }
        for (const char *shot : tall) {
            SCOPED_TRACE(shot);
            EXPECT_EQ(picture_size(dir / (std::string(shot) + ".png")), tall_size);
            const fs::path clipped = dir / (std::string(shot) + ".png.clipped.txt");
            ASSERT_TRUE(fs::exists(clipped)) << r.err;
            EXPECT_EQ(testutil::read_text(clipped), "");
        }
    }
}

// A launcher-window.ini written by a run at scale 2 in an 800 x 600 window
// holds 400 x 300; a start at scale 1 opens at the smallest window, not
// below it, and remembers that size.
TEST_F(SmallestWindow, ARememberedSizeBelowItOpensAtIt)
{
    if (!x.ok())
        GTEST_SKIP() << "needs Xvfb: " << testutil::read_text(dir / "xvfb.out");
    fs::path game = hosttest::install_program(dir, "orvane_game");
    remember_size(400, 300);
    testutil::ProcResult r = run(game, "wait:5;shot:opened.png;quit", "1");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(picture_size(dir / "opened.png"), std::make_pair(kSmallestWidth, kSmallestHeight));
    EXPECT_EQ(testutil::read_text(dir / "opened.png.clipped.txt"), "");
    EXPECT_EQ(testutil::read_text(dir / "launcher-window.ini"),
              "# Launcher dimensions in logical UI units.\nlogical_width=800\nlogical_height=600\n");
}

// The Lithuanian layout's key left of Z gives "–" and, shifted, "€": SDL
// names the key "€". Ctrl and that key, pressed with xdotool while the
// Reset hotkey is being captured, are written as "Ctrl+€" and drawn so
// (pictured): no character of the cell is a missing glyph.
TEST_F(SmallestWindow, AEuroKeyCapturedFromAKeyPressIsDrawn)
{
    for (const char *tool : {"Xvfb", "xdotool", "setxkbmap"})
        if (!hosttest::have_program(tool))
            GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    ASSERT_EQ(x.x_tool({"setxkbmap", "-display", x.display(), "lt"}).exit_code, 0);
    fs::path game = hosttest::install_program(dir, "orvane_game");
    testutil::write_text(dir / "config.ini", "[KeyMap]\nReset = Ctrl+R\n");
    const std::string app = "orvane_euro_key";
    // The script starts the capture and pictures it; the key is pressed
    // once that picture is there, while the script waits for a control
    // labelled "Ctrl+€", which it presses (a capture again) and leaves with
    // Escape before the picture of the cell.
    std::vector<std::string> e = env("size:1x1200;view:settings;wait:5;caphk:1;wait:2;shot:capturing.png;"
                                     "press:Ctrl+\u20AC;wait:5;key:escape;wait:5;shot:euro.png;quit",
                                     "1");
    e.push_back("SDL_APP_ID=" + app);
    long pid = testutil::start_process({game.string(), "--launcher", "--config", (dir / "config.ini").string()}, e,
                                       dir.path(), dir / "game.out");
    testutil::wait_until(
        [&] { return fs::exists(dir / "capturing.png.clipped.txt") || !testutil::running(pid); });
    std::string window;
    for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
        if (w.window_class.find(app) != std::string::npos)
            window = w.id;
    if (window.empty()) {
        ::kill(pid_t(pid), SIGKILL);
        testutil::end_of_process(pid);
    }
    ASSERT_FALSE(window.empty()) << testutil::read_text(dir / "game.out");
    x.x_tool({"xdotool", "windowfocus", "--sync", window});
    // 94: the key left of Z (LSGT) on the server's evdev keyboard.
    x.x_tool({"xdotool", "key", "--window", window, "ctrl+94"});
    bool ended = testutil::wait_until([&] { return !testutil::running(pid); });
    if (!ended)
        ::kill(pid_t(pid), SIGKILL);
    testutil::end_of_process(pid);
    const std::string out = testutil::read_text(dir / "game.out");
    ASSERT_TRUE(ended) << out;
    EXPECT_FALSE(contains(out, "[dbg] press: nothing labelled")) << out;
    EXPECT_TRUE(contains(testutil::read_text(dir / "config.ini"), "\nReset = Ctrl+\u20AC\n"))
        << testutil::read_text(dir / "config.ini");
    EXPECT_EQ(testutil::read_text(dir / "euro.png.clipped.txt"), "");
}

} // namespace smallest_window_test
