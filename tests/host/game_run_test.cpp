// The game build run end to end as a child process, headless (offscreen
// OpenGL, dummy audio), on the repository's own test cartridges: frame
// limits and their files, input scripts and dumps, the picture of a ROM that
// uses DMA and HDMA, the sound of a ROM that plays a tone, and run-ahead
// giving the same game as plain frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "core/hash/hash.h"
#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

class GameRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    ProcResult run(const std::string &rom, std::vector<std::string> args, std::vector<std::string> env = {})
    {

        return hosttest::run_headless(dir, game, testutil::rom_path(rom).string(), args, env);
    }

    fs::path script(const std::string &name, const std::string &text)
    {
        fs::path p = dir / name;
        testutil::write_text(p, text);
        return p;
    }
};

std::vector<std::string> lines_of(const fs::path &p)
{
    std::ifstream in(p);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

uint16_t word_at(const std::vector<uint8_t> &b, size_t off)
{
    return uint16_t(b[off] | b[off + 1] << 8);
}

TEST_F(GameRun, FrameLimitWritesTimingAndStateTrace)
{
    ProcResult r = run("lorom_nmicount", {"--framedump", (dir / "frames").string()},
                       {"ORVANE_RUN_FRAMES=300", "ORVANE_FRAME_TIMING=" + (dir / "timing.csv").string(),
                        "ORVANE_STATE_TRACE=" + (dir / "trace.csv").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 300 frames"), std::string::npos) << r.err;

    auto timing = lines_of(dir / "timing.csv");
    ASSERT_EQ(timing.size(), 301u) << "header plus one row per frame";

    // Every traced CRC is the CRC-32 of that frame's work RAM as the frame
    // dump wrote it.
    std::map<uint32_t, uint32_t> dumped;
    for (const auto &entry : fs::directory_iterator(dir / "frames")) {
        std::string name = entry.path().filename().string();
        if (name.size() != 21 || name.substr(12) != "_wram.bin")
            continue;
        auto bytes = testutil::read_file(entry.path());
        ASSERT_EQ(bytes.size(), 131072u);
        dumped[uint32_t(std::stoul(name.substr(6, 6)))] = crc32_buffer(bytes.data(), bytes.size());
    }
    auto trace = lines_of(dir / "trace.csv");
    ASSERT_EQ(trace.size(), 300u);
    std::vector<uint32_t> traced;
    for (const std::string &line : trace)
        traced.push_back(uint32_t(std::stoul(line.substr(line.find(',') + 1, 8), nullptr, 16)));
    // The NMI counter changes work RAM every frame: the lists line up only
    // at the right frame, and then everywhere.
    ASSERT_GE(dumped.size(), 299u);
    int matched = 0;
    for (size_t i = 0; i < traced.size(); i++) {
        uint32_t frame = uint32_t(std::stoul(trace[i].substr(0, trace[i].find(','))));
        auto it = dumped.find(frame - 1);
        if (it != dumped.end()) {
            EXPECT_EQ(it->second, traced[i]) << "frame " << frame;
            matched++;
        }
    }
    EXPECT_GE(matched, 299);
    EXPECT_NE(traced.front(), traced.back());
}

TEST_F(GameRun, ScriptDumpsAndQuits)
{
    fs::path s = script("s.txt", "wait 10\r\npress a 3\r\ndump t\r\nquit\r\n");
    ProcResult r = run("lorom_cputest", {"--script", s.string()}, {"ORVANE_DUMP_DIR=" + dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("exit: script quit"), std::string::npos) << r.err;

    auto wram = testutil::read_file(dir / "t.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    EXPECT_EQ(word_at(wram, 6), 0xA55A) << "the instruction test finished";
    EXPECT_EQ(word_at(wram, 0), word_at(wram, 2)) << "every instruction case passed";
    EXPECT_GT(word_at(wram, 0), 50);

    // The picture decodes to the frame's own pixels.
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load((dir / "t.fb.bmp").c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    auto raw = testutil::read_file(dir / "t.fb.bgrx");
    ASSERT_EQ(raw.size(), size_t(w) * h * 4);
    bool same = true;
    for (int i = 0; i < w * h && same; i++)
        same = px[i * 4] == raw[i * 4 + 2] && px[i * 4 + 1] == raw[i * 4 + 1] && px[i * 4 + 2] == raw[i * 4];
    stbi_image_free(px);
    EXPECT_TRUE(same);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 224);

    for (const char *json : {"t.regs.json", "t.info.json"}) {
        ProcResult p = testutil::run_process(
            {"python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", (dir / json).string()});
        EXPECT_EQ(p.exit_code, 0) << json << ": " << p.err;
    }
}

TEST_F(GameRun, UnsatisfiedUntilExitsWithThree)
{
    fs::path s = script("u.txt", "until 0100 == 42 20\nquit\n");
    ProcResult r = run("lorom_cputest", {"--script", s.string()});
    EXPECT_EQ(r.exit_code, 3) << r.err;
}

// The DMA/HDMA fixture's frame, drawn by the whole program, equals the
// reviewed golden picture.
TEST_F(GameRun, PictureOfTheHdmaRomMatchesItsGolden)
{
    fs::path s = script("p.txt", "wait 3\ndump p\nquit\n");
    ProcResult r = run("lorom_ppu_hdma", {"--script", s.string()}, {"ORVANE_DUMP_DIR=" + dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int w = 0, h = 0, n = 0;
    fs::path golden = fs::path(ORVANE_SOURCE_DIR) / "tests/chips/golden/lorom_ppu_hdma.png";
    unsigned char *ref = stbi_load(golden.c_str(), &w, &h, &n, 4);
    ASSERT_NE(ref, nullptr);
    auto raw = testutil::read_file(dir / "p.fb.bgrx");
    ASSERT_EQ(raw.size(), size_t(w) * h * 4);
    int differ = 0;
    for (int i = 0; i < w * h; i++)
        differ += ref[i * 4] != raw[i * 4 + 2] || ref[i * 4 + 1] != raw[i * 4 + 1] || ref[i * 4 + 2] != raw[i * 4];
    stbi_image_free(ref);
    EXPECT_EQ(differ, 0);
}

TEST_F(GameRun, ToneRomSoundsAtItsPitch)
{
    ProcResult r = run("lorom_apu_tone", {}, {"ORVANE_RUN_FRAMES=120", "ORVANE_DSPOUT=" + (dir / "dsp.raw").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto pcm = testutil::read_file(dir / "dsp.raw");
    ASSERT_GT(pcm.size(), 4u * 32040u);
    int peak = 0;
    double hz = hosttest::tone_hz(pcm, &peak);
    EXPECT_GT(peak, 1000) << "not silent";
    EXPECT_NEAR(hz, 1001.0, 6.0);
}

// Run-ahead shows the same game as plain frames: per-frame work RAM, the
// sound that was heard and the frame count all agree.
TEST_F(GameRun, RunAheadGivesTheSameGame)
{
    fs::path s = script("ra.txt", "wait 20\npress a+b 10\nwait 30\npress start 5\nwait 230\nquit\n");
    for (const char *rom : {"lorom_nmicount", "lorom_apu_tone"}) {
        std::vector<std::vector<std::string>> traces;
        std::vector<uint32_t> sound;
        for (const char *frames : {"0", "2"}) {
            std::string tag = std::string(rom) + "_" + frames;
            fs::path trace = dir / (tag + ".csv"), dsp = dir / (tag + ".raw");
            ProcResult r = run(rom, {"--script", s.string()},
                               {std::string("ORVANE_RUNAHEAD=") + frames, "ORVANE_STATE_TRACE=" + trace.string(),
                                "ORVANE_DSPOUT=" + dsp.string()});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            if (std::string(frames) == "2") {
                EXPECT_NE(r.err.find("[runahead] 2 frame(s)"), std::string::npos) << r.err;
            }
            traces.push_back(lines_of(trace));
            auto pcm = testutil::read_file(dsp);
            sound.push_back(crc32_buffer(pcm.data(), pcm.size()));
        }
        EXPECT_GE(traces[0].size(), 290u) << rom;
        EXPECT_EQ(traces[0], traces[1]) << rom;
        EXPECT_EQ(sound[0], sound[1]) << rom;
    }
}

} // namespace
