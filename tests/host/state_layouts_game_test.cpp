// Save-state layouts as the game build writes and reads them. Version 10 is
// the plain machine state (version 9's layout and the NMI flag); this
// program writes version 11, which adds its own records (the ROM record
// "ROMCRC32" before the cartridge's part, "MCLK" in the timing block and the
// clock record after the NMI flag). Both version-10 layouts load: the plain
// one, built here byte by byte from its documented layout, and the one the
// program wrote before version 11 existed (version 10 with the records),
// kept as a fixture made by that program (tests/host/states).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

void put16(std::vector<uint8_t> &b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}

// Sizes of the parts of a state (a LoROM cartridge without battery RAM or
// coprocessor has no cartridge part).
constexpr size_t kHead = 8, kCpuBlock = 24;
constexpr size_t kSoundRecord = 65576, kDspBlock = 33664, kSpcBlock = 15;
constexpr size_t kDmaBlock = 222, kPpuChunk = 8 + 66656, kTiming = 96;
constexpr size_t kWram = 131072, kWramPort = 4, kSerial = 7, kJoypad = 58, kNmiFlag = 1;
constexpr size_t kSound = kSoundRecord + kDspBlock + kSpcBlock;
// Where the cartridge's part begins: after the head, the CPU block, the
// sound module, the DMA block and the picture processor's chunk.
constexpr size_t kCartridge = kHead + kCpuBlock + kSound + kDmaBlock + kPpuChunk;

// A plain version-10 state of a LoROM cartridge without battery RAM, from
// the documented layout: the machine at rest with NMI on and the word
// `count` at $7E:0010, and no title part.
std::vector<uint8_t> plain_version_10(uint16_t count, uint32_t version = 10)
{
    std::vector<uint8_t> b(kCartridge + kTiming + kWram + kWramPort + kSerial + kJoypad + kNmiFlag, 0);
    std::memcpy(&b[0], "SLTR", 4);
    put32(b, 4, version);
    const size_t cpu = kHead;
    put16(b, cpu + 6, 0x1FFF); // S
    put16(b, cpu + 8, 0x8000); // PC
    b[cpu + 18] = 1;           // IRQ disable
    b[cpu + 20] = 1;           // index width
    b[cpu + 21] = 1;           // accumulator width
    const size_t sound = cpu + kCpuBlock;
    b[sound + 65536] = 1;                            // boot ROM enabled
    put16(b, sound + kSoundRecord + kDspBlock + 4, 0xFFC0); // SPC700 PC: the boot ROM
    b[sound + kSoundRecord + kDspBlock + 3] = 0xEF;         // SPC700 SP
    const size_t ppu = sound + kSound + kDmaBlock;
    std::memcpy(&b[ppu], "PPU0", 4);
    put32(b, ppu + 4, 66656);
    const size_t timing = kCartridge;
    b[timing + 18] = 1;             // nmi_enable
    put16(b, timing + 20, 0x1FF);   // HTIME
    put16(b, timing + 22, 0x1FF);   // VTIME
    b[timing + 87] = 0xFF;          // mul_a
    put16(b, timing + 88, 0xFE01);  // mul_div_result
    put16(b, timing + 90, 0xFFFF);  // dividend
    put16(b, timing + 92, 0x0101);  // quotient
    const size_t wram = timing + kTiming;
    put16(b, wram + 0x10, count);
    const size_t joypad = wram + kWram + kWramPort + kSerial;
    b[joypad + 16] = b[joypad + 17] = 1; // seats 0 and 1 connected
    return b;
}

// The highest guest frame a --framedump folder holds work RAM of, and that
// work RAM.
std::vector<uint8_t> last_wram_dump(const fs::path &folder, unsigned *frame)
{
    unsigned best = 0;
    bool found = false;
    for (const auto &e : fs::directory_iterator(folder)) {
        unsigned f = 0;
        char tail[16] = "";
        if (std::sscanf(e.path().filename().c_str(), "frame_%6u_%15s", &f, tail) == 2 &&
            std::strcmp(tail, "wram.bin") == 0 && (!found || f > best)) {
            best = f;
            found = true;
        }
    }
    *frame = best;
    if (!found)
        return {};
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06u_wram.bin", best);
    return testutil::read_file(folder / name);
}

class StateLayouts : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    const std::string rom = testutil::rom_path("lorom_nmicount").string();

    ProcResult run(int frames, std::vector<std::string> args, bool autosave)
    {
        testutil::write_text(dir / "config.ini", std::string("[General]\nAutosave = ") + (autosave ? "1" : "0") +
                                                     "\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 0\n");
        return hosttest::run_headless(dir, game, rom, args, {"ORVANE_RUN_FRAMES=" + std::to_string(frames)});
    }
    fs::path only_state()
    {
        fs::path found;
        for (const auto &e : fs::directory_iterator(dir / "saves"))
            if (e.path().extension() == ".sav")
                found = e.path();
        return found;
    }
};

// What the program writes says its layout: version 11, with the ROM record
// where a plain version-10 state has its cartridge's part. A state labelled
// 10 always has the plain layout.
TEST_F(StateLayouts, WrittenStatesAreVersion11WithTheirRecords)
{
    ProcResult r = run(12, {}, true);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::path state = only_state();
    ASSERT_FALSE(state.empty()) << r.err;
    std::vector<uint8_t> b = testutil::read_file(state);
    ASSERT_GT(b.size(), kCartridge + 12);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "SLTR");
    const uint32_t version = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
    const std::string at_cartridge(b.begin() + kCartridge, b.begin() + kCartridge + 8);
    if (version == 10) {
        EXPECT_NE(at_cartridge, "ROMCRC32") << "a version-10 state in a layout of its own";
    }
    EXPECT_EQ(version, 11u);
    EXPECT_EQ(at_cartridge, "ROMCRC32");
}

// The plain version-10 layout, loaded from slot 1 by a script while the
// game counts its NMIs at $7E:0010: the count goes on from the state's.
// The same bytes labelled 11 lack the records that version has and are
// refused.
TEST_F(StateLayouts, ThePlainVersion10LayoutLoads)
{
    fs::create_directories(dir / "saves");
    std::vector<uint8_t> plain = plain_version_10(0x1234);
    testutil::write_file(dir / "saves" / "save1.sav", plain.data(), plain.size());
    testutil::write_text(dir / "s.txt", "wait 6\nloadstate 1\n");
    ProcResult r = run(12, {"--script", (dir / "s.txt").string(), "--framedump", (dir / "dump").string()}, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.out.find("*** Loading slot 1"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err.find("load FAILED"), std::string::npos) << r.err;
    unsigned frame = 0;
    std::vector<uint8_t> wram = last_wram_dump(dir / "dump", &frame);
    ASSERT_EQ(wram.size(), kWram);
    const unsigned count = wram[0x10] | wram[0x11] << 8;
    EXPECT_GT(count, 0x1234u) << "frame " << frame;
    EXPECT_LE(count, 0x1234u + 7) << "frame " << frame;

    std::vector<uint8_t> labelled_11 = plain_version_10(0x1234, 11);
    testutil::write_file(dir / "v11.sav", labelled_11.data(), labelled_11.size());
    r = run(2, {"--resume-state", (dir / "v11.sav").string()}, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("resume state " + (dir / "v11.sav").string() + ": FAILED to load (kept)"),
              std::string::npos)
        << r.err;
}

// A version-10 state with the records, as the program wrote them before
// version 11 (written at exit after 12 frames of this cartridge): it loads,
// brings back the guest's frame number, and the frames after it are the
// straight run's.
TEST_F(StateLayouts, Version10WithRecordsLoadsAndGoesOn)
{
    const fs::path fixture = fs::path(ORVANE_SOURCE_DIR) / "tests/host/states/nmicount_v10_records.sav.gz";
    ProcResult unzip = testutil::run_process({"gzip", "-dc", fixture.string()});
    ASSERT_EQ(unzip.exit_code, 0) << unzip.err;
    ASSERT_GT(unzip.out.size(), kCartridge + 12);
    ASSERT_EQ(unzip.out.compare(0, 5, std::string("SLTR\x0a", 5)), 0);
    ASSERT_EQ(unzip.out.compare(kCartridge, 8, "ROMCRC32"), 0);
    testutil::write_file(dir / "v10.sav", unzip.out.data(), unzip.out.size());

    ProcResult r = run(16, {"--framedump", (dir / "straight").string()}, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run(4, {"--resume-state", (dir / "v10.sav").string(), "--framedump", (dir / "resumed").string()}, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("resume state " + (dir / "v10.sav").string() + ": loaded"), std::string::npos) << r.err;
    for (unsigned f = 12; f < 16; f++) {
        char name[64];
        std::snprintf(name, sizeof name, "frame_%06u_wram.bin", f);
        std::vector<uint8_t> want = testutil::read_file(dir / "straight" / name);
        std::vector<uint8_t> got = testutil::read_file(dir / "resumed" / name);
        ASSERT_EQ(want.size(), kWram) << name;
        EXPECT_TRUE(got == want) << name << " differs from the straight run's";
    }
}

} // namespace
