// Several copies of the game build started at once in one folder, as a
// player who double-clicks more than once: every copy runs to its end, and
// every file they all replace (the mod choices in "state.toml", the battery
// save with its previous copy, the autosave and the owner notes) is whole,
// with no temporary file left behind. Writers of one file take turns on its
// temporary name; none removes or publishes another's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

class GamesAtOnce : public ::testing::Test {
protected:
    testutil::TempDir dir;
    // A game whose mod runtime commits "state.toml" at every start, and one
    // that keeps a battery save and an autosave.
    fs::path mods_game = hosttest::install_program(dir, "orvane_game_tone_identity");
    fs::path saves_game = hosttest::install_program(dir, "orvane_game_no_identity");

    std::vector<std::string> argv(int i) const
    {
        const bool mods = i % 2 == 0;
        return {(mods ? mods_game : saves_game).string(), "--no-launcher",
                testutil::rom_path(mods ? "lorom_apu_tone" : "lorom_nmisram").string()};
    }
    static std::vector<std::string> env()
    {
        return {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=",
                "SNES_MULTITAP=", "ORVANE_RUNAHEAD=", "ORVANE_RUN_FRAMES=30", "ORVANE_REWIND=0",
                "ORVANE_FILE_STEP_KILL=", "ORVANE_MSU1=", "ORVANE_DSP_SHADOW="};
    }

    // Starts count copies at once (alternating the two games) and waits for
    // them; each one's exit status and output.
    std::vector<std::pair<int, std::string>> start_all(int count, int round)
    {
        std::vector<long> pids;
        std::vector<fs::path> outputs;
        for (int i = 0; i < count; i++) {
            outputs.push_back(dir / ("out-" + std::to_string(round) + "-" + std::to_string(i) + ".txt"));
            pids.push_back(testutil::start_process(argv(i), env(), dir.path(), outputs.back()));
        }
        std::vector<std::pair<int, std::string>> results;
        for (int i = 0; i < count; i++) {
            // Bounded near a hang: the copies take turns only on each file's
            // few milliseconds of writing, but eight of them start at once
            // on what may be two busy cores.
            const int status = testutil::end_of_process(pids[i], testutil::kProgramHangSeconds);
            results.emplace_back(status, testutil::read_text(outputs[i]));
            fs::remove(outputs[i]);
        }
        return results;
    }

    // Every file under the folder the games write whose name marks it as a
    // writer's temporary file, in name order. Only the names are read: the
    // folder also holds the two game programs.
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> found;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir.path())) {
            const std::string name = e.path().lexically_relative(dir.path()).generic_string();
            if (name.find(".tmp") != std::string::npos)
                found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// The files one copy alone leaves, as the reference for what whole means.
// Then eight copies at once, three rounds: each one ends with status 0 and
// no failure to write, and "state.toml", the battery save, its previous
// copy and the autosave are each exactly as large as one copy's (the
// battery save, its copy and the autosave of one ROM differ only in the
// frames run, never in size; "state.toml" in nothing).
TEST_F(GamesAtOnce, EightCopiesInOneFolderAllRunAndLeaveWholeFiles)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n");
    for (int i = 0; i < 2; i++)
        for (int twice = 0; twice < 2; twice++) {
            testutil::ProcResult r = testutil::run_process(argv(i), "", env(), dir.path());
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
    std::vector<std::string> files = {"mods/preloaded/state.toml", "saves/save.srm", "saves/save.srm.bak"};
    for (const char *rom : {"lorom_nmisram", "lorom_apu_tone"})
        files.push_back("saves/autosave-" + hosttest::zlib_crc(testutil::rom_path(rom)) + ".sav");
    std::map<std::string, uintmax_t> sizes;
    for (const std::string &f : files) {
        ASSERT_TRUE(fs::exists(dir / f)) << f;
        sizes[f] = fs::file_size(dir / f);
    }
    const std::string state = testutil::read_text(dir / "mods/preloaded/state.toml");
    ASSERT_TRUE(temporaries().empty());

    for (int round = 1; round <= 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto results = start_all(8, round);
        for (size_t i = 0; i < results.size(); i++) {
            EXPECT_EQ(results[i].first, 0) << "copy " << i << ":\n" << results[i].second;
            EXPECT_EQ(results[i].second.find("cannot publish"), std::string::npos) << results[i].second;
            EXPECT_EQ(hosttest::lines_starting(results[i].second, "Unable to "), "") << results[i].second;
            EXPECT_EQ(hosttest::lines_starting(results[i].second, "Warning: Unable to "), "") << results[i].second;
            EXPECT_EQ(results[i].second.find("plan rejected"), std::string::npos) << results[i].second;
        }
        for (const std::string &f : files)
            EXPECT_EQ(fs::file_size(dir / f), sizes[f]) << f;
        EXPECT_EQ(testutil::read_text(dir / "mods/preloaded/state.toml"), state);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
}

} // namespace
