// The self-checking instruction-test ROM, run through the interpreter core on
// a plain LoROM bus: every case must pass.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/interp/interp_cpu.h"
#include "test_util.h"

namespace {

// Number of EXPECT uses in the ROM source: the cases the ROM must report.
int expected_cases()
{
    auto src = testutil::read_file(std::string(ORVANE_SOURCE_DIR) + "/tests/roms/lorom_cputest.s");
    std::istringstream in(std::string(src.begin(), src.end()));
    std::string line;
    int n = 0;
    // Searching back from position 0 can match only at the start of the line, so a use counts only
    // when indented by exactly four spaces.
    while (std::getline(in, line))
        if (line.rfind("    EXPECT ", 0) == 0)
            n++;
    return n;
}

struct LoRomBus {
    std::vector<uint8_t> rom;
    std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000);

    static uint8_t read(void *ctx, uint32_t a)
    {
        auto *b = static_cast<LoRomBus *>(ctx);
        uint8_t bank = uint8_t(a >> 16);
        uint16_t addr = uint16_t(a);
        // Tested before the ROM case, since these banks also have addresses from 0x8000 up. The
        // mask joins them: 0x7F0000 becomes offset 0x10000.
        if (bank == 0x7E || bank == 0x7F)
            return b->wram[a & 0x1FFFF];
        // With bit 6 clear, banks 00-3F and 80-BF share the first 8 KB of WRAM.
        if ((bank & 0x40) == 0 && addr < 0x2000)
            return b->wram[addr];
        // Each bank supplies 32 KB and bit 7 is dropped, so 0x818000 reads offset 0x8000. The
        // modulo repeats a short image and needs a non-empty ROM.
        if (addr >= 0x8000)
            return b->rom[((bank & 0x7Fu) * 0x8000u + (addr - 0x8000u)) % b->rom.size()];
        return 0;
    }
    static void write(void *ctx, uint32_t a, uint8_t v)
    {
        auto *b = static_cast<LoRomBus *>(ctx);
        uint8_t bank = uint8_t(a >> 16);
        uint16_t addr = uint16_t(a);
        if (bank == 0x7E || bank == 0x7F)
            b->wram[a & 0x1FFFF] = v;
        else if ((bank & 0x40) == 0 && addr < 0x2000)
            b->wram[addr] = v;
    }
    uint16_t word(uint32_t off) const { return uint16_t(wram[off] | wram[off + 1] << 8); }
};

TEST(InterpRom, InstructionTestRomPassesEveryCase)
{
    LoRomBus bus;
    bus.rom = testutil::read_file(testutil::rom_path("lorom_cputest"));
    ASSERT_EQ(bus.rom.size(), 131072u);
    InterpCpu cpu{};
    cpu.context = &bus;
    cpu.read = LoRomBus::read;
    cpu.write = LoRomBus::write;
    cpu_reset(&cpu);
    int steps = 0;
    // The step limit ends a run that neither writes the marker nor waits.
    while (bus.word(6) != 0xA55A && steps < 200000 && !cpu.waiting) {
        runOpcode(&cpu);
        steps++;
    }
    ASSERT_EQ(bus.word(6), 0xA55A) << "did not finish; PC=" << std::hex << int(cpu.pb) << ":" << cpu.pc;
    // The word at 4 grows by two per failure: 6 means three, with case numbers at 0x10, 0x12 and
    // 0x14.
    uint16_t cases = bus.word(0), passed = bus.word(2), failures = bus.word(4) / 2;
    std::string failed;
    for (int k = 0; k < failures && k < 32; k++)
        failed += " " + std::to_string(bus.word(0x10 + 2 * k));
    EXPECT_EQ(cases, expected_cases());
    // Without this floor, zero expected and zero reported cases would pass.
    EXPECT_GE(cases, 50);
    EXPECT_EQ(passed, cases) << "failed cases:" << failed;
    EXPECT_EQ(failures, 0);
    // it then waits in WAI with interrupts disabled
    for (int k = 0; k < 4; k++)
        runOpcode(&cpu);
    EXPECT_EQ(cpu.waiting, 1);
}

} // namespace
