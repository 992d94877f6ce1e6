// Every mapper with odd ROM sizes, with and without battery RAM: random
// accesses on both buses stay inside their buffers (run under the sanitizer
// configuration) and keep the machine's values in range.
#include <random>

#include "machine_fixture.h"

using namespace machine_test;

namespace {

// Sends 20,000 pseudo-random reads, writes and clock steps through the CPU and machine buses of
// each mapper and size combination. The test itself checks just the beam position and the work RAM
// port after each step; stray memory accesses are left to the sanitizer to report.
struct SweepCase {
    uint8_t mapper;
    uint32_t rom_size, sram_size;
};

class BusSweep : public MachineTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(BusSweep, RandomAccessesStayInBounds)
{
    const SweepCase &c = GetParam();
    ASSERT_NE(build(c.mapper, c.rom_size, c.sram_size), nullptr);
    // The seed depends on the case alone, so a failing case replays the same sequence.
    std::mt19937 rng(c.mapper * 7919u + c.rom_size + c.sram_size);
    for (int i = 0; i < 20000; i++) {
        uint32_t r = rng();
        uint8_t bank = uint8_t(r >> 24);
        uint16_t addr = uint16_t(rng());
        uint8_t value = uint8_t(r);
        // general DMA and MDMAEN-sized work are covered elsewhere
        if ((addr & 0xFFFF) == 0x420B) continue;
        // One draw supplies several fields: the bank from the top byte, the value from the low
        // byte and the action from its lowest three bits.
        switch (r & 7) {
        case 0: cpu_read8(&g_cpu, bank, addr); break;
        case 1: cpu_read16(&g_cpu, bank, addr); break;
        case 2: cpu_write8(&g_cpu, bank, addr, value); break;
        case 3: cpu_write16(&g_cpu, bank, addr, uint16_t(r >> 8)); break;
        case 4: snes_read(m_, (uint32_t(bank) << 16) | addr); break;
        case 5: snes_write(m_, (uint32_t(bank) << 16) | addr, value); break;
        case 6: snes_rom_pointer((uint32_t(bank) << 16) | addr); break;
        // Steps of 7 to 4,095 clocks let accesses meet the machine at varying times.
        default: g_cpu.master_clock += r & 0xFFF; break;
        }
        ASSERT_LT(m_->h, SNES_CLOCKS_PER_LINE);
        ASSERT_LT(m_->v, SNES_LINES_PER_FRAME);
        // Work RAM is 128 KB, so its port address has 17 bits.
        ASSERT_LE(m_->wram_port, 0x1FFFFu);
    }
}

// Sizes such as 0x18000 are not powers of two, so masking an offset would not be enough to keep it
// inside.
INSTANTIATE_TEST_SUITE_P(Mappers, BusSweep,
                         ::testing::Values(SweepCase{1, 0x8000, 0}, SweepCase{1, 0x18000, 0x800},
                                           SweepCase{2, 0x10000, 0}, SweepCase{2, 0x30000, 0x2000},
                                           SweepCase{3, 0x28000, 0}, SweepCase{3, 0x100000, 0x10000},
                                           SweepCase{4, 0x18000, 0}, SweepCase{5, 0x18000, 0x800},
                                           SweepCase{6, 0x30000, 0x800}, SweepCase{7, 0x18000, 0x2000},
                                           SweepCase{8, 0x18000, 0x2000}, SweepCase{8, 0x8000, 0}));

} // namespace
