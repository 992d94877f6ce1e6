// A whole scripted run in a child process: a small game loop over a fake
// machine drives the process's script runner the way the host's main loop
// does, and the run leaves its dumps and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag_support.h"
#include "core/diag/audio_log.h"
#include "host/script/script.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 256 + 2 * 16;
constexpr int kHeight = 224;

// The "game": counts frames with A held in work RAM byte 0x10 and draws a
// picture that depends on the frame number.
void run_game_frame(diagtest::FakeMachine &m, uint32_t input)
{
    if (input & 0x100)
        m.wram[0x10]++;
    m.wram[0x11] = (uint8_t)m.frame;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            m.fb[y * kWidth + x] = (uint32_t)((x * 3 + m.frame) & 0xFF) << 16 | (uint32_t)(y & 0xFF) << 8 | 0x40;
    m.frame++;
}

// Child: runs the script named by ORVANE_TEST_SCRIPT for at most 1,000 frames.
TEST(ScriptRunChild, Main)
{
    const char *path = std::getenv("ORVANE_TEST_SCRIPT");
    if (!path)
        GTEST_SKIP() << "runs only as a child";
    diagtest::MachineScope scope;
    auto &m = scope.m;
    m.fb.assign(kWidth * kHeight, 0);
    m.pitch = kWidth * 4;
    m.left = 16;
    m.height = kHeight;
    script_load(path);
    const char *reason = "loop ended";
    for (int i = 0; i < 1000; i++) {
        uint32_t buttons = 0;
        int timed_out = 0;
        if (script_loop_step(&buttons, &timed_out)) {
            reason = timed_out ? "script until timed out" : "script quit";
            break;
        }
        run_game_frame(m, buttons);
        script_apply_pokes();
    }
    std::fprintf(stderr, "exit: %s after %u frames\n", reason, m.frame);
    std::fflush(nullptr);
    std::_Exit(script_timed_out() ? 3 : 0);
}

testutil::ProcResult run_child(const fs::path &script, const fs::path &dump_dir)
{
    return testutil::run_process({"/proc/self/exe", "--gtest_filter=ScriptRunChild.Main"}, "",
                                 {"ORVANE_TEST_SCRIPT=" + script.string(), "ORVANE_DUMP_DIR=" + dump_dir.string()});
}

TEST(ScriptRun, WaitPressDumpQuit)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "s.txt", "wait 10\npress a 3\ndump t\nquit\n");
    auto r = run_child(dir / "s.txt", dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("script: loaded 3 entries from '"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("script f=14 dump t ok\nscript f=14 quit\nexit: script quit after 14 frames\n"),
              std::string::npos)
        << r.err;

    auto wram = testutil::read_file(dir / "t.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    EXPECT_EQ(wram[0x10], 3);  // A was held for three frames
    EXPECT_EQ(wram[0x11], 13); // the last frame that ran

    int w = 0, h = 0;
    auto px = diagtest::decode_bmp(dir / "t.fb.bmp", &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, kHeight);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < 256; x++)
            ASSERT_EQ(px[y * 256 + x], (uint32_t)(((x + 16) * 3 + 13) & 0xFF) << 16 | (uint32_t)(y & 0xFF) << 8 | 0x40)
                << x << "," << y;
    // No picture processor in this program: its register file stays empty
    // (the full register text is checked in the state-dump tests).
    ASSERT_TRUE(fs::exists(dir / "t.regs.json"));
    EXPECT_EQ(fs::file_size(dir / "t.regs.json"), 0u);
    EXPECT_TRUE(diagtest::json_ok(dir / "t.info.json"));
    EXPECT_NE(testutil::read_text(dir / "t.info.json").find("\"frame\": 14, \"fb_width\": 256, \"fb_height\": 224,"),
              std::string::npos);
}

TEST(ScriptRun, UnsatisfiedUntilExitsWithThree)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "s.txt", "press a 1\nuntil 10 == 7 20\nquit\n");
    auto r = run_child(dir / "s.txt", dir.path());
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find("until 00010 timed out after 20 frames\nexit: script until timed out"), std::string::npos)
        << r.err;
}

TEST(ScriptRun, SatisfiedUntilGoesOn)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "s.txt", "press a 4\nuntil 10 == 4 20\nquit\n");
    auto r = run_child(dir / "s.txt", dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("until 00010 ok after 0 frames\n"), std::string::npos) << r.err;
}

TEST(ScriptRun, DumpIntoMissingFolderIsPartialAndTheScriptGoesOn)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "s.txt", "dump d\nquit\n");
    auto r = run_child(dir / "s.txt", dir / "missing");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("state_dump: cannot open '"), std::string::npos);
    EXPECT_NE(r.err.find("script f=0 dump d partial\nscript f=0 quit\n"), std::string::npos) << r.err;
}

} // namespace
