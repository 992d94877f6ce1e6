// HDMA that a game enables once at reset and never again must survive a save
// state: a new process that resumes the state draws the same HDMA picture,
// and its machine reports the same last HDMAEN value, although the guest
// never writes $420C after the load.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

// The lorom_hdma_once cartridge: a white backdrop whose brightness channel 1
// rewrites on lines 1, 49 and 97 ($0F, $80 forced blank, $07).
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
// 5-bit 31 at brightness 7: ((31 << 3) | (31 >> 2)) x 7 / 15 = 255 x 7 / 15 = 119.
constexpr uint32_t kGrey = 0x777777;

uint32_t expected_line(int line)
{
    if (line <= 48)
        return kWhite;
    if (line <= 96)
        return kBlack;
    return kGrey;
}

// The first line (1-224) whose pixels differ from the HDMA picture, with
// what it holds; empty when every line matches. The dump's raw frame is
// 256 x 224 pixels of blue, green, red, zero, picture line y in row y - 1.
std::string picture_differs(const std::vector<uint8_t> &raw)
{
    if (raw.size() != size_t(256) * 224 * 4)
        return "the dumped frame has " + std::to_string(raw.size()) + " bytes";
    for (int line = 1; line <= 224; line++)
        for (int x = 0; x < 256; x++) {
            const uint8_t *p = &raw[(size_t(line - 1) * 256 + size_t(x)) * 4];
            uint32_t got = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            if (got != expected_line(line)) {
                char text[96];
                std::snprintf(text, sizeof text, "line %d x %d: %06X, expected %06X", line, x, unsigned(got),
                              unsigned(expected_line(line)));
                return text;
            }
        }
    return "";
}

class HdmaStateGame : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    ProcResult run(int frames, bool autosave, std::vector<std::string> args)
    {
        testutil::write_text(dir / "config.ini", std::string("[General]\nAutosave = ") + (autosave ? "1" : "0") +
                                                     "\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 0\n");
        return hosttest::run_headless(dir, game, testutil::rom_path("lorom_hdma_once").string(), args,
                                      {"ORVANE_RUN_FRAMES=" + std::to_string(frames),
                                       "ORVANE_DUMP_DIR=" + dir.path().string()});
    }
};

// A first process runs 10 frames and writes its state at exit; a second one
// resumes that state and dumps its machine after three frames of its own.
// Its picture has the HDMA bands, and the dump's last HDMAEN value is $02,
// the value written once in the first process.
TEST_F(HdmaStateGame, EnableWrittenOnceAtResetComesBackInANewProcess)
{
    testutil::write_text(dir / "before.txt", "wait 9\ndump before\n");
    ProcResult r = run(10, true, {"--script", (dir / "before.txt").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The run that wrote the state shows the bands itself.
    ASSERT_EQ(picture_differs(testutil::read_file(dir / "before.fb.bgrx")), "") << "before the state";
    EXPECT_NE(testutil::read_text(dir / "before.regs.json").find("  \"hdmaen_last\": 2,\n"), std::string::npos);

    fs::path autosave;
    for (const auto &e : fs::directory_iterator(dir / "saves"))
        if (e.path().extension() == ".sav")
            autosave = e.path();
    ASSERT_FALSE(autosave.empty()) << r.err;
    const fs::path state = dir / "state.sav";
    fs::copy_file(autosave, state);
    fs::remove_all(dir / "saves");

    testutil::write_text(dir / "after.txt", "wait 3\ndump after\nquit\n");
    r = run(20, false, {"--resume-state", state.string(), "--script", (dir / "after.txt").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.err.find(": loaded"), std::string::npos) << r.err;
    EXPECT_EQ(picture_differs(testutil::read_file(dir / "after.fb.bgrx")), "") << "after the load";
    std::string regs = testutil::read_text(dir / "after.regs.json");
    EXPECT_NE(regs.find("  \"hdmaen_last\": 2,\n"), std::string::npos) << regs;
    // channel 1 as the reset code set it: mode 0 to $2100 from $81:8000
    EXPECT_NE(regs.find("{\"ch\": 1, \"mode\": 0, \"indirect\": 0, \"fromB\": 0, \"bAdr\": 0, \"aBank\": 129, "
                        "\"aAdr\": 32768,"),
              std::string::npos)
        << regs;
}

} // namespace
