// The sound module's share of each frame as the game build runs it, read
// from its frame timing file (ORVANE_FRAME_TIMING): the guest periods of a
// frame are the sound-module clocks its boundary advanced over the 17,088 of
// a whole frame. The host runs the sound module on the master clock
// (continuous mode), where a frame boundary never advances it by less than a
// whole frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

// The guest periods column of a frame timing file, one value per presented
// frame in order.
std::vector<double> guest_periods(const fs::path &file)
{
    std::vector<double> out;
    std::istringstream in(testutil::read_text(file));
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        unsigned frame = 0;
        double seconds = 0, periods = 0;
        if (std::sscanf(line.c_str(), "%u,%lf,%lf", &frame, &seconds, &periods) == 3)
            out.push_back(periods);
    }
    return out;
}

// The first frame after the reset runs from line 0 to the vertical blank:
// 225 lines of 1,364 master clocks, 306,900 x 17,088 / 357,368 = 14,674
// sound clocks. It still gives the sound module a whole frame, 17,088
// clocks (1.0 periods); so does every later frame.
TEST(SoundFrameTime, NoFrameGivesTheSoundModuleLessThanAWholeFrame)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::write_text(dir / "config.ini",
                         "[General]\nAutosave = 0\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 0\n");
    const fs::path timing = dir / "timing.csv";
    ProcResult r = hosttest::run_headless(dir, game, testutil::rom_path("lorom_basic").string(), {},
                                          {"ORVANE_RUN_FRAMES=6", "ORVANE_FRAME_TIMING=" + timing.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<double> periods = guest_periods(timing);
    ASSERT_EQ(periods.size(), 6u) << testutil::read_text(timing);
    EXPECT_DOUBLE_EQ(periods[0], 1.0) << "the first frame after the reset";
    for (size_t i = 1; i < periods.size(); i++)
        EXPECT_GE(periods[i], 1.0) << "frame " << i + 1;
}

} // namespace
