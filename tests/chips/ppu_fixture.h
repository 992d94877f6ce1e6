// Shared set-up of the picture processor tests: a PPU with a machine link
// whose H/V position the test moves, tile and palette builders, and the draw
// sequence of the draw hook.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
}

namespace ppu_test {

struct FakeMachine {
    PpuState *ppu = nullptr;
    uint16_t h = 0;
    uint16_t v = 0;
    uint8_t hdmaen = 0;
    int32_t frame = 0;
};

FakeMachine &machine();
// Installs the fake link for ppu (null: no machine).
void link_machine(PpuState *ppu);
void unlink_machine();

// Writes one register of $2100-$21FF at the current position.
inline void wr(PpuState *ppu, uint16_t addr, uint8_t v) { ppu_write_register(ppu, (uint8_t)(addr & 0xFF), v); }
inline uint8_t rd(PpuState *ppu, uint16_t addr) { return ppu_read_register(ppu, (uint8_t)(addr & 0xFF)); }
// A write-twice register (scroll or mode 7): low byte, then high byte.
inline void wr16(PpuState *ppu, uint16_t addr, int value)
{
    wr(ppu, addr, (uint8_t)value);
    wr(ppu, addr, (uint8_t)(value >> 8));
}
// A register write made at machine position (v, h).
void wr_at(PpuState *ppu, int v, int h, uint16_t addr, uint8_t value);

// Planar tile data: 64 pixel values, row by row, at VRAM word address.
void put_tile(PpuState *ppu, uint32_t word_addr, int bpp, const uint8_t pixels[64]);
void put_tile_fill(PpuState *ppu, uint32_t word_addr, int bpp, uint8_t value);
// Mode 7 tile: 64 pixels into the high bytes of tile * 64.
void put_m7_tile(PpuState *ppu, int tile, const uint8_t pixels[64]);
inline uint16_t bgr(int r, int g, int b) { return (uint16_t)((r & 31) | (g & 31) << 5 | (b & 31) << 10); }
// Sets OAM entry n and its two high-table bits.
void put_sprite(PpuState *ppu, int n, int x, int y, int tile, int attr, bool large);

// Frame buffer of 224 rows with the margins of the PPU.
struct Frame {
    int width = 256;
    std::vector<uint8_t> bgr0;  // B, G, R, 0 per pixel
    uint32_t pixel(int x, int line) const;  // 0x00RRGGBB of line 1-224
};
// Sizes f for the PPU's margins and points the PPU's output at it.
void attach_frame(PpuState *ppu, Frame &f, uint32_t flags = PPU_RENDER_COMPOSITOR);
// The draw hook's sequence: replay begin, line 261, lines 1-224, replay end.
void draw_frame(PpuState *ppu);

// Golden images (PNG, RGB) under tests/chips/golden/.
std::string golden_path(const std::string &name);
// Compares with the stored picture; with ORVANE_UPDATE_GOLDEN set, writes it.
// Returns an empty string on a match, else a description.
std::string check_golden(const std::string &name, const Frame &f);

// A fixture ROM of tests/roms built into the machine and run for a few
// frames by the interpreter-only body; draw() runs the draw hook into a
// frame buffer with the given render flags.
class RomMachineTest : public ::testing::Test {
protected:
    void start(const char *rom, int frames = 4);
    void TearDown() override;
    Frame draw(uint32_t flags);
    // The machine's PPU (its VRAM, CGRAM, OAM and registers as the ROM set
    // them).
    PpuState *live_ppu() const;
    std::vector<uint8_t> rom_;
};

// A fresh PPU as the global one, no machine link, capture reset.
class PpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    PpuState *ppu = nullptr;
};

} // namespace ppu_test
