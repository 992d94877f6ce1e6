// MSU-1: the switch and its base path, pack detection, the registers over
// real files in a temporary folder, and the track mixer against a plain
// linear resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chips/msu1/msu1.h"
#include "core/runtime/game_info.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// A record of the test's own; ORVANE_MSU1 is set or cleared for one test and
// unset afterwards.
class Msu1 : public ::testing::Test {
protected:
    testutil::TempDir dir;
    double old_rate = snes_get_output_rate();
    Msu1State *msu = msu1_create();

    ~Msu1() override
    {
        unsetenv("ORVANE_MSU1");
        msu1_destroy(msu);
        snes_set_output_rate((uint32_t)old_rate);
    }

    // Starts MSU-1 with the variable set to value (nullptr: unset) and
    // returns what it printed on standard output.
    std::string start(const char *value)
    {
        if (value)
            setenv("ORVANE_MSU1", value, 1);
        else
            unsetenv("ORVANE_MSU1");
        testing::internal::CaptureStdout();
        msu1_init(msu);
        return testing::internal::GetCapturedStdout();
    }

    static void write_track(const fs::path &p, const std::vector<int16_t> &samples, int loop = -1)
    {
        std::vector<uint8_t> bytes;
        if (loop >= 0) {
            bytes = {'M', 'S', 'U', '1'};
            for (int i = 0; i < 4; i++)
                bytes.push_back(uint8_t(uint32_t(loop) >> (8 * i)));
        }
        for (int16_t s : samples) {
            bytes.push_back(uint8_t(s));
            bytes.push_back(uint8_t(uint16_t(s) >> 8));
        }
        testutil::write_file(p, bytes.data(), bytes.size());
    }

    void play(unsigned track, uint8_t control)
    {
        msu1_write(msu, 0x2004, uint8_t(track));
        msu1_write(msu, 0x2005, uint8_t(track >> 8));
        msu1_write(msu, 0x2007, control);
    }

    // One block mixed onto silence at the given output rate.
    std::vector<int16_t> mix(int frames)
    {
        std::vector<int16_t> block(size_t(frames) * 2, 0);
        msu1_mix(msu, block.data(), frames);
        return block;
    }
};

TEST_F(Msu1, SwitchTable)
{
    EXPECT_EQ(start(nullptr), "");
    EXPECT_FALSE(msu->enabled);
    EXPECT_EQ(start(""), "");
    EXPECT_FALSE(msu->enabled);

    // A keyword, in any case, waits for the ROM's path and cuts its extension
    // after the last folder separator of either kind.
    struct {
        const char *keyword, *rom, *base;
    } waits[] = {
        {"ON", "/games/snes/Game.v1.sfc", "/games/snes/Game.v1"},
        {"auto", "C:\\roms.d\\game.smc", "C:\\roms.d\\game"},
        {"True", "roms.d/game", "roms.d/game"},
        {"1", "game.sfc", "game"},
    };
    for (const auto &w : waits) {
        EXPECT_EQ(start(w.keyword), "[MSU-1] enabled: base=''\n") << w.keyword;
        EXPECT_FALSE(msu1_is_active(msu)) << "waits for the ROM";
        msu1_set_rom_path(msu, w.rom);
        EXPECT_TRUE(msu1_is_active(msu));
        EXPECT_STREQ(msu->base, w.base);
        msu1_set_rom_path(msu, "/other/rom.sfc");
        EXPECT_STREQ(msu->base, w.base) << "the first ROM path stays";
    }

    // A path that is not a folder is the base at once; the ROM path is
    // then ignored.
    std::string file_base = (dir / "pack" / "game").string();
    EXPECT_EQ(start(file_base.c_str()), "[MSU-1] enabled: base='" + file_base + "'\n");
    EXPECT_TRUE(msu1_is_active(msu));
    msu1_set_rom_path(msu, "/other/rom.sfc");
    EXPECT_EQ(std::string(msu->base), file_base);

    // Too long for the base: refused with a message, never cut.
    std::string long_base(1024, 'x');
    testing::internal::CaptureStderr();
    EXPECT_EQ(start(long_base.c_str()), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("at most 1023"), std::string::npos);
    EXPECT_FALSE(msu1_is_active(msu));
    EXPECT_EQ(start(std::string(1023, 'x').c_str()).size(), std::string("[MSU-1] enabled: base=''\n").size() + 1023);
}

TEST_F(Msu1, FolderIsNarrowedToTheCommonestTrackPrefix)
{
    fs::create_directories(dir / "pack");
    for (const char *name : {"alpha-1.pcm", "beta-1.PCM", "beta-2.pcm", "beta-10.Pcm", "alpha-2.pcm",
                             "gamma.pcm", "beta.msu", "x1.pcm", "-1.pcm"})
        testutil::write_text(dir / "pack" / name, "");
    std::string folder = (dir / "pack").string() + "/";
    std::string out = start(folder.c_str());
    std::string base = (dir / "pack" / "beta").string();
    EXPECT_EQ(out, "[MSU-1] pack base auto-detected: " + base + " (3 tracks)\n[MSU-1] enabled: base='" + base + "'\n");
    EXPECT_EQ(std::string(msu->base), base);
}

TEST_F(Msu1, OnlyTheFirstSixteenPrefixesCount)
{
    fs::create_directories(dir / "pack");
    // p00 .. p16 in name order; p03 has two tracks, p16 (the seventeenth)
    // has five and would win if it were counted.
    for (int p = 0; p <= 16; p++) {
        char prefix[8];
        snprintf(prefix, sizeof prefix, "p%02d", p);
        int tracks = p == 3 ? 2 : p == 16 ? 5 : 1;
        for (int t = 1; t <= tracks; t++)
            testutil::write_text(dir / "pack" / (std::string(prefix) + "-" + std::to_string(t) + ".pcm"), "");
    }
    std::string out = start((dir / "pack").string().c_str());
    EXPECT_NE(out.find("p03 (2 tracks)"), std::string::npos) << out;
}

TEST_F(Msu1, RegisterTable)
{
    fs::create_directories(dir / "pack");
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(0xA0 + i);
    testutil::write_file(dir / "pack" / "game.msu", data.data(), data.size());
    start((dir / "pack" / "game").string().c_str());

    std::string identity;
    for (uint16_t a = 0x2002; a <= 0x2007; a++)
        identity += char(msu1_read(msu, a));
    EXPECT_EQ(identity, "S-MSU1");
    EXPECT_EQ(msu1_read(msu, 0x2000), 0x01) << "revision 1, nothing playing";

    // Seek to 36: four bytes, then zeros past the end.
    const uint8_t seek[4] = {36, 0, 0, 0};
    for (int i = 0; i < 4; i++)
        msu1_write(msu, uint16_t(0x2000 + i), seek[i]);
    std::vector<uint8_t> got;
    for (int i = 0; i < 6; i++)
        got.push_back(msu1_read(msu, 0x2001));
    EXPECT_EQ(got, (std::vector<uint8_t>{0xC4, 0xC5, 0xC6, 0xC7, 0, 0}));
    msu1_write(msu, 0x2000, 2);
    msu1_write(msu, 0x2003, 0);
    EXPECT_EQ(msu1_read(msu, 0x2001), 0xA2) << "seeks again after the end";

    // A missing track: status bit 3, and play is refused.
    play(7, 0x03);
    EXPECT_EQ(msu1_read(msu, 0x2000), 0x01 | 0x08 | 0x20);
    EXPECT_FALSE(msu->playing);

    // Track number high byte joins the low byte at $2005.
    write_track(dir / "pack" / "game-258.pcm", {1, 2});
    play(258, 0x01);
    EXPECT_EQ(msu1_read(msu, 0x2000), 0x01 | 0x10);
    EXPECT_EQ(msu->track_number, 258);
}

TEST_F(Msu1, TrackExtensionInAnyCaseIsFound)
{
    fs::create_directories(dir / "pack");
    write_track(dir / "pack" / "game-3.PCM", {100, -100});
    start((dir / "pack" / "game").string().c_str());
    play(3, 0x01);
    EXPECT_FALSE(msu->track_missing);
    EXPECT_TRUE(msu->playing);
}

TEST_F(Msu1, PlaybackEndsLoopsAndKeepsTimeAtVolumeZero)
{
    snes_set_output_rate(44100); // one track frame per output frame
    fs::create_directories(dir / "pack");
    std::vector<int16_t> ramp;
    for (int i = 0; i < 10; i++) {
        ramp.push_back(int16_t(1000 * (i + 1)));
        ramp.push_back(int16_t(-1000 * (i + 1)));
    }
    write_track(dir / "pack" / "game-1.pcm", ramp);          // no header
    write_track(dir / "pack" / "game-2.pcm", ramp, 0);       // header, loop at 0
    write_track(dir / "pack" / "game-3.pcm", ramp, 6);       // header, loop at 6
    start((dir / "pack" / "game").string().c_str());

    // Without a header the first byte is the first frame; without repeat it
    // stops at the end, clears bit 4, and the tail gets nothing.
    play(1, 0x01);
    auto b = mix(14);
    EXPECT_EQ(b[0], 1000);
    EXPECT_EQ(b[1], -1000);
    EXPECT_EQ(b[2 * 9], 10000);
    EXPECT_EQ(b[2 * 12], 0);
    EXPECT_FALSE(msu->playing);
    EXPECT_EQ(msu1_read(msu, 0x2000) & 0x10, 0);

    // Repeat with loop point 0 restarts at the data start (after the header).
    play(2, 0x03);
    b = mix(14);
    EXPECT_EQ(b[2 * 9], 10000);
    EXPECT_EQ(b[2 * 10], 1000);
    EXPECT_EQ(b[2 * 13], 4000);
    EXPECT_TRUE(msu->playing);

    // Loop point 6 frames in; volume 0 mixes nothing but time goes on.
    play(3, 0x03);
    msu1_write(msu, 0x2006, 0);
    b = mix(4);
    EXPECT_EQ(b, std::vector<int16_t>(8, 0));
    msu1_write(msu, 0x2006, 255);
    b = mix(9);
    EXPECT_EQ(b[0], 5000) << "frame 4 follows the four silent ones";
    EXPECT_EQ(b[2 * 5], 10000);
    EXPECT_EQ(b[2 * 6], 7000) << "then the loop point";

    // Half volume scales with truncation towards zero.
    msu1_write(msu, 0x2006, 128);
    b = mix(1);
    EXPECT_EQ(b[0], 10000 * 128 / 255) << "the frame carried over from the last block";
    EXPECT_EQ(b[1], -10000 * 128 / 255);
}

TEST_F(Msu1, MixingMatchesLinearResamplingAcrossBlocks)
{
    snes_set_output_rate(48000);
    fs::create_directories(dir / "pack");
    std::vector<int16_t> samples;
    uint32_t seed = 12345;
    const int track_frames = 20000;
    for (int i = 0; i < track_frames * 2; i++) {
        seed = seed * 1103515245u + 12345u;
        samples.push_back(int16_t((seed >> 8) & 0x3FFF) - 0x2000);
    }
    write_track(dir / "pack" / "game-1.pcm", samples, 0);
    start((dir / "pack" / "game").string().c_str());
    play(1, 0x01);

    const double step = 44100.0 / 48000.0;
    size_t out_index = 0;
    int worst = 0;
    for (int frames : {800, 801, 17, 1, 800, 999, 800}) {
        auto b = mix(frames);
        for (int i = 0; i < frames; i++, out_index++) {
            double x = double(out_index) * step;
            size_t k = size_t(x);
            for (int c = 0; c < 2; c++) {
                double s0 = samples[2 * k + c], s1 = samples[2 * (k + 1) + c];
                int expect = int((s1 - s0) * (x - double(k)) + s0);
                worst = std::max(worst, std::abs(expect - b[2 * i + c]));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

} // namespace
