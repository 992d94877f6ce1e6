// A machine built from an in-memory ROM image, torn down after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/joypad/joypad.h"
#include "core/machine/snes_machine.h"

namespace machine_test {

// Each byte names its offset: low byte of (offset XOR offset >> 8 XOR offset >> 16).
inline std::vector<uint8_t> pattern_rom(uint32_t size)
{
    std::vector<uint8_t> rom(size);
    for (uint32_t i = 0; i < size; i++)
        rom[i] = static_cast<uint8_t>(i ^ (i >> 8) ^ (i >> 16));
    return rom;
}

// APU-port writes seen through the generated-code filter list.
struct PortWrite {
    uint16_t addr;
    uint8_t value;
    uint16_t line;
};

inline std::vector<PortWrite> &port_writes()
{
    static std::vector<PortWrite> writes;
    return writes;
}

inline int record_port_write(uint16_t addr, uint8_t value)
{
    port_writes().push_back({addr, value, g_snes ? g_snes->v : uint16_t(0)});
    return 1;
}

class MachineTest : public ::testing::Test {
protected:
    SnesMachine *build(uint8_t mapper, uint32_t rom_size = 0x80000, uint32_t sram_size = 0)
    {
        rom_ = pattern_rom(rom_size);
        m_ = snes_machine_build_as(rom_.data(), rom_size, mapper, sram_size);
        return m_;
    }
    void SetUp() override
    {
        g_cpu = CpuState{};
        g_cpu_fastrom = 0;
        g_cpu_refresh_mark = g_cpu_refresh_remainder = 0;
        g_apu_write_filter_count = 0;
        g_apu_read_hook_count = 0;
        g_cpu_wram_watch = nullptr;
        g_snes_wram_watch = nullptr;
        g_snes_dma_cost_hook = nullptr;
        g_snes_clock_freeze = 0;
        snes_set_irq_timing(1);
        // The layout every writer uses, with the program's own records.
        snes_set_state_version(SNES_STATE_VERSION_RECORDS);
        port_writes().clear();
        joypad_set_multitap(0, 0);
        joypad_set_multitap(1, 0);
    }
    void TearDown() override
    {
        snes_machine_destroy();
        g_apu_write_filter_count = 0;
        snes_set_state_version(10);
    }
    // A DMA channel's registers: DMAPn, BBADn, A1Tn (24 bits) and DASn.
    void setup_channel(int ch, uint8_t dmap, uint8_t b, uint32_t src, uint16_t size)
    {
        uint32_t base = 0x4300 + ch * 0x10;
        snes_write(m_, base + 0, dmap);
        snes_write(m_, base + 1, b);
        snes_write(m_, base + 2, uint8_t(src));
        snes_write(m_, base + 3, uint8_t(src >> 8));
        snes_write(m_, base + 4, uint8_t(src >> 16));
        snes_write(m_, base + 5, uint8_t(size));
        snes_write(m_, base + 6, uint8_t(size >> 8));
    }
    void capture_port_writes()
    {
        g_apu_write_filters[0] = record_port_write;
        g_apu_write_filter_count = 1;
    }
    std::vector<uint8_t> rom_;
    SnesMachine *m_ = nullptr;
};

} // namespace machine_test
