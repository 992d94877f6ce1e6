// The SDD-1's trace lines and their print limits. The switches are read once
// per process, so the traced run happens in a child copy of this program
// that runs only the scenario below.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "chips/sdd1/sdd1.h"
#include "test_util.h"

namespace {

// Marks the child process. Sdd1Trace starts this same binary with the variable set and a filter
// for the scenario, then captures its stderr and checks the trace lines by their tags. The
// scenario asserts nothing itself; it repeats each kind of event more often than its print limit,
// so its loop counts and the counts expected in LinesAndLimits belong together.
const char *const kChildSwitch = "ORVANE_TEST_SDD1_TRACE_CHILD";

TEST(Sdd1TraceScenario, Run)
{
    // In a normal run of the whole program the scenario is skipped, so it does its work just in
    // the child.
    if (!std::getenv(kChildSwitch)) GTEST_SKIP() << "runs as the child of Sdd1Trace";
    std::vector<uint8_t> rom(0x100000);
    for (size_t i = 0; i < rom.size(); i++) rom[i] = uint8_t(i * 7 + (i >> 9));
    Sdd1State *chip = sdd1_create(rom.data(), uint32_t(rom.size()));
    // 40 writes against a limit of 30 lines; the later $4800 and $4801 writes add to the surplus.
    for (int i = 0; i < 40; i++) sdd1_write_register(chip, 0x4800, 0x05);
    for (int i = 0; i < 40; i++) sdd1_note_dma_register(chip, 0x4302, 0x10);
    // Together with the repeated $4302 writes this sets channel 0 to source $C0:9010 and size 1,
    // which the CPU reads below rely on.
    sdd1_note_dma_register(chip, 0x4303, 0x90);
    sdd1_note_dma_register(chip, 0x4304, 0xC0);
    sdd1_note_dma_register(chip, 0x4305, 0x01);
    sdd1_note_dma_register(chip, 0x4306, 0x00);
    sdd1_write_register(chip, 0x4800, 0x01);
    for (int i = 0; i < 12; i++) {
        // A finished block clears its $4801 bit, so each round has to set it again before arming.
        sdd1_write_register(chip, 0x4801, 0x01);
        sdd1_arm_channel(chip, 0, 0xC01000, 2);
        sdd1_dma_read(chip, 0);
        sdd1_dma_read(chip, 0);
    }
    // With size 1 each read uses up a whole block, so 25 rounds exceed both the limit of 20 read
    // lines and that of 10 block lines.
    for (int i = 0; i < 25; i++) {
        uint8_t v;
        sdd1_write_register(chip, 0x4801, 0x01);
        sdd1_cpu_read(chip, 0xC09010, &v);
    }
    sdd1_map_rom(chip, 0xC20010);
    sdd1_map_rom(chip, 0xC21010);
    sdd1_map_rom(chip, 0xCA6FFF);
    sdd1_destroy(chip);
}

class Sdd1Trace : public ::testing::Test {
protected:
    // Takes env by value because it adds the child switch to it. A child that exits with an error
    // fails the calling test and shows its stdout.
    std::vector<std::string> run(std::vector<std::string> env)
    {
        env.push_back(std::string(kChildSwitch) + "=1");
        testutil::ProcResult r =
            testutil::run_process({"/proc/self/exe", "--gtest_filter=Sdd1TraceScenario.Run"}, "", env);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        std::vector<std::string> lines;
        std::istringstream in(r.err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static int count(const std::vector<std::string> &lines, const std::string &tag)
    {
        int n = 0;
        // rfind with position 0 looks just at the start of the line, so this counts prefixes, not
        // matches further in.
        for (const std::string &l : lines) n += l.rfind(tag, 0) == 0;
        return n;
    }
    static std::string first(const std::vector<std::string> &lines, const std::string &tag)
    {
        for (const std::string &l : lines)
            if (l.rfind(tag, 0) == 0) return l;
        // An empty result keeps the later substr(0, n) calls valid, and their comparisons then
        // fail as intended.
        return "";
    }
};

TEST_F(Sdd1Trace, LinesAndLimits)
{
    // Any value turns the SDD-1 trace on, even "0".
    auto lines = run({"ORVANE_SDD1_DEBUG=0", "ORVANE_MMC_MAP=1"});
    EXPECT_EQ(count(lines, "[SDD1_WRITE] "), 30);
    EXPECT_EQ(first(lines, "[SDD1_WRITE] "), "[SDD1_WRITE] $4800=$05 (raw=$4800)");
    EXPECT_EQ(count(lines, "[SDD1_CH_WRITE] "), 30);
    EXPECT_EQ(first(lines, "[SDD1_CH_WRITE] "), "[SDD1_CH_WRITE] ch0 $4302=$10");
    EXPECT_EQ(count(lines, "[SDD1_DECOMP] "), 10);
    std::string decomp = first(lines, "[SDD1_DECOMP] ");
    const std::string head = "[SDD1_DECOMP] ch0 src=C01000 size=2 decomp=2 first16: ";
    EXPECT_EQ(decomp.substr(0, head.size()), head);
    // Three characters per byte, two digits and a space: 2 * 3 = 6. The first16 list stops at the
    // block's size.
    EXPECT_EQ(decomp.size(), head.size() + 6) << decomp;
    EXPECT_EQ(count(lines, "[SDD1_CPU_READ] "), 20);
    EXPECT_EQ(first(lines, "[SDD1_CPU_READ] "), "[SDD1_CPU_READ] addr=C09010 en=$01 r4800=$01 r4801=$01");
    EXPECT_EQ(count(lines, "[SDD1_CPU_DECOMP] "), 10);
    EXPECT_EQ(first(lines, "[SDD1_CPU_DECOMP] ").substr(0, 50), "[SDD1_CPU_DECOMP] ch0 addr=C09010 size=1 first16: ");
    EXPECT_EQ(count(lines, "[SDD1_MMC_READ] "), 50);
    EXPECT_EQ(first(lines, "[SDD1_MMC_READ] "),
              "[SDD1_MMC_READ] addr24=C01000 -> linear_off=001000 rom_size=1048576 byte=" +
                  [&] {
                      char b[3];
                      // 0x7000 + 8 = 0x7008, cut to a byte, prints as 08: the scenario's ROM
                      // formula at offset 0x1000.
                      snprintf(b, sizeof b, "%02X", uint8_t(0x1000 * 7 + (0x1000 >> 9)));
                      return std::string(b);
                  }() +
                  " (r4804=00 r4805=01 r4806=02 r4807=03)");
    // The scenario makes three explicit lookups, of which two are printed.
    EXPECT_EQ(count(lines, "[MMC_MAP] "), 2);
    EXPECT_EQ(first(lines, "[MMC_MAP] "), "[MMC_MAP] addr24=C20010 off=020010 p4=00 p5=01 p6=02 p7=03");
    for (const char *tag : {"[SDD1_GCR_DEBUG] ", "[SDD1_GCR] ", "[SDD1_BG_PRE] ", "[SDD1_GRC] ", "[SDD1_BG_MID] ",
                            "[SDD1_BG_POST] ", "[SDD1_BG] ", "[SDD1_PEM] ", "[SDD1_CM] "})
        EXPECT_GT(count(lines, tag), 30) << tag << " lines are not limited";
    // The block's first byte is that same 0x08, whose zero high nibble gives type 00 and context
    // bits 00.
    EXPECT_EQ(first(lines, "[SDD1_CM] ").substr(0, 58), "[SDD1_CM] bitplane_type=00 contextBitsInfo=00 bit_number=0");
}

// The value 0 leaves the MMC_MAP trace off, although it turns the SDD-1 trace on.
TEST_F(Sdd1Trace, SilentWithoutTheSwitches)
{
    auto lines = run({"ORVANE_SDD1_DEBUG=", "ORVANE_MMC_MAP=0"});
    for (const std::string &l : lines) {
        // The tag is left unclosed here, so it matches the whole [SDD1_...] family.
        EXPECT_NE(l.rfind("[SDD1", 0), 0u) << l;
        EXPECT_NE(l.rfind("[MMC_MAP]", 0), 0u) << l;
    }
}

} // namespace
