// Turbo and the rewind filmstrip through the real game build, seen in its
// present log (one row per presented frame: present number, frame number,
// blend factor, CRC-32 of the picture, mean brightness). The cartridge
// changes its tiles, a colour and a sprite every frame, so every frame's
// picture differs from the others.
// - Turbo (a script's "turbo on", and the Tab key held in a window) presents
//   only every 16th frame; the frames between are run, not drawn, so the
//   game goes on exactly as without turbo.
// - One Left press in the filmstrip is one step back: F12 after some
//   seconds, Left three times and Return go back three snapshots. The keys
//   are sent as a user presses them, to a window on an X server of the
//   test's own (needs Xvfb, xdotool and xwininfo).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "own_x_server.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

struct PresentRow {
    unsigned present = 0, frame = 0;
    std::string crc;
};

std::vector<PresentRow> present_rows(const fs::path &log)
{
    std::vector<PresentRow> rows;
    std::error_code ec;
    if (!fs::exists(log, ec))
        return rows;
    std::istringstream in(testutil::read_text(log));
    std::string line;
    std::getline(in, line); // head
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::string present, frame, alpha, crc, luma;
        if (std::getline(cells, present, ',') && std::getline(cells, frame, ',') && std::getline(cells, alpha, ',') &&
            std::getline(cells, crc, ',') && std::getline(cells, luma))
            rows.push_back({unsigned(std::stoul(present)), unsigned(std::stoul(frame)), crc});
    }
    return rows;
}

std::vector<unsigned> frames_of(const std::vector<PresentRow> &rows)
{
    std::vector<unsigned> frames;
    for (const PresentRow &r : rows)
        frames.push_back(r.frame);
    return frames;
}

const std::vector<std::string> kQuietEnv = {"SDL_AUDIO_DRIVER=dummy", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                            "ORVANE_MSU1=", "ORVANE_STATE_TRACE=", "ORVANE_SCREENSHOT_DIR=",
                                            "ORVANE_SCREENSHOT_FROM=", "ORVANE_SCREENSHOT_TO="};

// "turbo on" at the start, "turbo off" after 150 frames: frames 16, 32,
// ... 144 are presented during turbo, then every frame again; those after
// turbo show the same pictures as a run without turbo (the skipped frames
// ran in full). Without the frame skip every frame is presented.
TEST(TurboRun, AScriptsTurboPresentsEverySixteenthFrameAndTheGameRunsOnAsWithout)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::write_text(dir / "turbo.txt", "turbo on\nwait 150\nturbo off\nwait 100\nquit\n");
    auto run = [&](const std::string &log, bool turbo) {
        std::vector<std::string> argv = {game.string(), "--no-launcher"};
        if (turbo)
            argv.insert(argv.end(), {"--script", (dir / "turbo.txt").string()});
        argv.push_back(testutil::rom_path("lorom_dma_frame").string());
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "DISPLAY=", "WAYLAND_DISPLAY=",
                                        "ORVANE_REWIND=0", "ORVANE_RUN_FRAMES=200",
                                        "ORVANE_PRESENT_LOG=" + (dir / log).string()};
        env.insert(env.end(), kQuietEnv.begin(), kQuietEnv.end());
        return testutil::run_process(argv, "", env, dir.path());
    };
    ProcResult turbo = run("turbo.csv", true);
    ASSERT_EQ(turbo.exit_code, 0) << turbo.err;
    EXPECT_NE(turbo.err.find("script f=0 turbo on\n"), std::string::npos) << turbo.err;
    EXPECT_NE(turbo.err.find("script f=150 turbo off\n"), std::string::npos) << turbo.err;
    EXPECT_NE(turbo.err.find("video totals: simulations=200 presentations=59 "), std::string::npos) << turbo.err;
    std::vector<unsigned> expected;
    for (unsigned f = 16; f <= 144; f += 16)
        expected.push_back(f);
    for (unsigned f = 151; f <= 200; f++)
        expected.push_back(f);
    const std::vector<PresentRow> rows = present_rows(dir / "turbo.csv");
    EXPECT_EQ(frames_of(rows), expected);

    ProcResult straight = run("straight.csv", false);
    ASSERT_EQ(straight.exit_code, 0) << straight.err;
    const std::vector<PresentRow> all = present_rows(dir / "straight.csv");
    ASSERT_EQ(all.size(), 200u);
    for (const PresentRow &r : rows)
        if (r.frame > 150) {
            EXPECT_EQ(r.crc, all[r.frame - 1].crc) << "frame " << r.frame;
        }
    // Every frame's picture is another.
    EXPECT_NE(all[150].crc, all[151].crc);
}

// The game build in a window on an X server of the test's own, with its
// present log.
class WindowRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    hosttest::OwnXServer x{dir.path(), 800, 600};
    fs::path log = dir / "presents.csv";
    long pid = -1;
    std::string window;

    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "xwininfo"})
            if (!hosttest::have_program(tool))
                GTEST_SKIP() << "needs " << tool;
        ASSERT_TRUE(x.ok()) << testutil::read_text(dir / "xvfb.out");
    }
    void TearDown() override
    {
        if (pid > 0 && testutil::running(pid))
            ::kill(pid_t(pid), SIGKILL);
        if (pid > 0)
            testutil::end_of_process(pid);
    }
    std::string output() const { return testutil::read_text(dir / "game.out"); }
    // Starts the game and waits for its window and `rows` presented frames.
    void start(const std::vector<std::string> &env, size_t rows)
    {
        fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
        testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n");
        const std::string app = "orvane_turbo_rewind";
        std::vector<std::string> all = {x.display_env(),     "SDL_VIDEODRIVER=",       "WAYLAND_DISPLAY=",
                                        "SDL_APP_ID=" + app, "ORVANE_RUN_FRAMES=36000", "ORVANE_PRESENT_LOG=" + log.string()};
        all.insert(all.end(), kQuietEnv.begin(), kQuietEnv.end());
        all.insert(all.end(), env.begin(), env.end());
        pid = testutil::start_process({game.string(), "--no-launcher", "--config", (dir / "config.ini").string(),
                                       testutil::rom_path("lorom_dma_frame").string()},
                                      all, dir.path(), dir / "game.out");
        testutil::wait_until([&] {
            for (const hosttest::OwnXServer::TopWindow &w : x.top_windows())
                if (w.window_class.find(app) != std::string::npos)
                    window = w.id;
            return (!window.empty() && present_rows(log).size() >= rows) || !testutil::running(pid);
        });
        ASSERT_FALSE(window.empty()) << output();
        ASSERT_GE(present_rows(log).size(), rows) << output();
        x.x_tool({"xdotool", "windowfocus", "--sync", window});
    }
    void key(const std::string &verb, const std::string &name)
    {
        ProcResult r = x.x_tool({"xdotool", verb, "--window", window, name});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    void wait_for_output(const std::string &text)
    {
        testutil::wait_until([&] { return output().find(text) != std::string::npos || !testutil::running(pid); });
        ASSERT_NE(output().find(text), std::string::npos) << output();
    }
    void stop()
    {
        ::kill(pid_t(pid), SIGTERM);
        EXPECT_EQ(testutil::end_of_process(pid), 0) << output();
        pid = -1;
    }
};

// Tab held for 200 frames: while it is held only frames whose number is a
// multiple of 16 are presented; once released, every frame again.
TEST_F(WindowRun, HoldingTabPresentsEverySixteenthFrame)
{
    start({"ORVANE_REWIND=0"}, 60);
    unsigned down = present_rows(log).back().frame;
    key("keydown", "Tab");
    testutil::wait_until([&] { return present_rows(log).back().frame >= down + 200 || !testutil::running(pid); });
    key("keyup", "Tab");
    unsigned up = present_rows(log).back().frame;
    testutil::wait_until([&] { return present_rows(log).back().frame >= up + 60 || !testutil::running(pid); });
    stop();
    const std::vector<PresentRow> rows = present_rows(log);
    // Frames well inside the hold: [down + 32, up - 16].
    std::vector<unsigned> held;
    for (const PresentRow &r : rows)
        if (r.frame >= down + 32 && r.frame + 16 <= up)
            held.push_back(r.frame);
    ASSERT_GE(held.size(), 8u) << output();
    for (size_t i = 0; i < held.size(); i++) {
        EXPECT_EQ(held[i] % 16, 0u) << "frame " << held[i] << " presented while Tab was held";
        if (i) {
            EXPECT_EQ(held[i] - held[i - 1], 16u);
        }
    }
    // After the release every frame is presented again.
    std::vector<unsigned> tail = frames_of(rows);
    tail.erase(tail.begin(), tail.end() - 20);
    for (size_t i = 1; i < tail.size(); i++)
        EXPECT_EQ(tail[i], tail[i - 1] + 1);
}

// A snapshot every frame. F12 opens the strip on the newest snapshot (the
// state after the last frame run, F); three Left presses select the third
// older one (after frame F - 3) and Return takes it, so the next frame run
// shows the picture frame F - 2 showed: three frames back. A press that the
// keyboard and the pad word both stepped would go back six.
TEST_F(WindowRun, EachLeftPressInTheFilmstripIsOneStep)
{
    start({"ORVANE_REWIND=", "ORVANE_REWIND_INTERVAL=1", "ORVANE_REWIND_DEPTH=60"}, 120);
    key("key", "F12");
    wait_for_output("rewind filmstrip OPEN");
    // The guest stands still while the strip is open.
    const size_t before = present_rows(log).size();
    for (int i = 0; i < 3; i++)
        key("key", "Left");
    key("key", "Return");
    wait_for_output("rewind filmstrip CLOSED");
    testutil::wait_until([&] { return present_rows(log).size() >= before + 30 || !testutil::running(pid); });
    stop();
    const std::vector<PresentRow> rows = present_rows(log);
    ASSERT_GE(rows.size(), before + 30) << output();
    // The first frame after the strip shows a picture of the last frames
    // before it.
    const PresentRow &after = rows[before];
    EXPECT_EQ(after.frame, rows[before - 1].frame + 1);
    for (size_t i = before - 10; i < before; i++)
        if (rows[i].crc == after.crc) {
            EXPECT_EQ(after.frame - rows[i].frame, 3u) << "frame " << after.frame << " shows frame " << rows[i].frame;
            return;
        }
    ADD_FAILURE() << "no frame after the strip went back\n" << output();
}

} // namespace
