// A state the game build refuses says why, through the real program: one
// from another cartridge given with --resume-state, and one cut short loaded
// by a script from a slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

TEST(StateRefusalGame, RefusedLoadsLogTheirReason)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n[Sound]\nEnableAudio = 0\n");
    ProcResult r = hosttest::run_headless(dir, game, testutil::rom_path("lorom_dsp1").string(), {},
                                          {"ORVANE_RUN_FRAMES=2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::path dsp1_state;
    for (const auto &e : fs::directory_iterator(dir / "saves"))
        if (e.path().extension() == ".sav")
            dsp1_state = e.path();
    ASSERT_FALSE(dsp1_state.empty()) << r.err;
    fs::rename(dsp1_state, dir / "dsp1.sav");
    fs::remove_all(dir / "saves");

    // The same bytes as a plain cartridge's state, cut in the middle.
    std::vector<uint8_t> cut = testutil::read_file(dir / "dsp1.sav");
    ASSERT_GT(cut.size(), 100000u);
    const uint8_t plain[4] = {'S', 'L', 'T', 'R'};
    std::copy(plain, plain + 4, cut.begin());
    cut.resize(100000);
    fs::create_directories(dir / "saves");
    testutil::write_file(dir / "saves" / "save2.sav", cut.data(), cut.size());

    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n[Sound]\nEnableAudio = 0\n");
    testutil::write_text(dir / "s.txt", "wait 2\nloadstate 2\n");
    r = hosttest::run_headless(dir, game, testutil::rom_path("lorom_basic").string(),
                               {"--resume-state", (dir / "dsp1.sav").string(), "--script", (dir / "s.txt").string()},
                               {"ORVANE_RUN_FRAMES=5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("resume state " + (dir / "dsp1.sav").string() +
                         ": FAILED to load (kept): it was saved with another ROM"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("savestate load FAILED: saves/save2.sav: it is cut short"), std::string::npos) << r.err;
}

// A state records its ROM: another ROM refuses it with "another ROM",
// whether its board reads the state in step (the same board and battery
// size, only the image differs) or not (a SuperFX state given to a plain
// LoROM cartridge); the ROM that wrote it loads it.
TEST(StateRefusalGame, AStateOfAnotherRomIsRefused)
{
    struct Case {
        const char *writer, *reader;
    } cases[] = {{"lorom_nmisram", "lorom_nmisram2"}, {"lorom_superfx", "lorom_basic"}};
    for (const Case &c : cases) {
        testutil::TempDir dir;
        fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
        testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n[Sound]\nEnableAudio = 0\n");
        ProcResult r = hosttest::run_headless(dir, game, testutil::rom_path(c.writer).string(), {},
                                              {"ORVANE_RUN_FRAMES=20"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        fs::path state;
        for (const auto &e : fs::directory_iterator(dir / "saves"))
            if (e.path().extension() == ".sav")
                state = e.path();
        ASSERT_FALSE(state.empty()) << r.err;
        fs::rename(state, dir / "state.sav");
        fs::remove_all(dir / "saves");
        testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n[Sound]\nEnableAudio = 0\n");
        const std::string resume = "resume state " + (dir / "state.sav").string() + ": ";
        for (const char *rom : {c.reader, c.writer}) {
            r = hosttest::run_headless(dir, game, testutil::rom_path(rom).string(),
                                       {"--resume-state", (dir / "state.sav").string()}, {"ORVANE_RUN_FRAMES=3"});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const std::string expected = rom == c.reader ? "FAILED to load (kept): it was saved with another ROM"
                                                         : "loaded";
            EXPECT_NE(r.err.find(resume + expected), std::string::npos) << c.writer << " -> " << rom << "\n" << r.err;
        }
    }
}

} // namespace
