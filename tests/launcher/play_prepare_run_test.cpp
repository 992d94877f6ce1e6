// PLAY's mod preparation through the real launcher window: a fake
// asynchronous provider in a probe program run on the offscreen driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Runs PLAY's mod preparation end to end in a separate probe program, installed in a temporary
// folder for each test. A mode picks what the fake provider does, a script drives the window, and
// the program's standard output is compared as a whole, so its counters tell which steps were
// taken.
class PlayPrepareRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path probe = hosttest::install_program(dir, "orvane_modprep_probe");

    testutil::ProcResult run(const std::string &mode, const std::string &script)
    {
        testutil::write_text(dir / "game.sfc", std::string(1024, '\0'));
        // The offscreen and dummy drivers let the window run without a display or a sound device.
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "WRQ_SMOKE_FRAMES=", "WRQ_BOOT_TIMING=",
                                        "PSX_LAUNCHER_BOOT_TIMING=", "PAVISE_PICKER_SELFTEST=",
                                        "WRQ_SCRIPT=" + script};
        testutil::ProcResult r =
            testutil::run_process({probe.string(), mode, (dir / "game.sfc").string()}, "", env, dir.path());
        // The launcher reports its keybinds.ini writes on standard output too.
        std::string kept;
        size_t at = 0;
        while (at < r.out.size()) {
            size_t end = r.out.find('\n', at);
            end = end == std::string::npos ? r.out.size() : end + 1;
            // Lines that start with the 11-character tag are dropped whole; a last line without a
            // line end is still handled, as end then becomes the size of the output.
            if (r.out.compare(at, 11, "[Keybinds] ") != 0)
                kept += r.out.substr(at, end - at);
            at = end;
        }
        r.out = kept;
        return r;
    }
};

TEST_F(PlayPrepareRun, AQuitWhileTheWorkerRunsCancelsItAndEndsAfterTheJoin)
{
    // The quit comes while the worker is busy: one worker started, one cancellation, no commit.
    testutil::ProcResult r = run("wait", "wait:3;quit");
    EXPECT_EQ(r.out, "result=1 out=[]\n"
                     "prepares=1 commits=0 workers=1 canceled=1\n"
                     "after_reports=-1.0 []\n")
        << r.err;
}

TEST_F(PlayPrepareRun, APreparationThatIsReadyStartsNoWorker)
{
    // The same script with a ready provider leaves both the worker and the cancel counter at 0.
    testutil::ProcResult r = run("ready", "wait:3;quit");
    EXPECT_EQ(r.out, "result=1 out=[]\n"
                     "prepares=1 commits=0 workers=0 canceled=0\n")
        << r.err;
}

} // namespace
