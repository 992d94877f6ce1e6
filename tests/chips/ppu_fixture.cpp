/*
 * Drives a PPU without a real machine, and compares what it draws with stored pictures. One shared
 * FakeMachine holds the beam position, frame number and HDMA enable, and the PPU code reads them
 * through the callbacks in k_link. A test links its PPU, fills video memory with the put_ helpers,
 * attaches a frame buffer and then calls draw_frame. RomMachineTest instead runs a ROM on the
 * built machine and draws from that machine's PPU.
 */
#include "ppu_fixture.h"

#include "core/bridge/interp_game.h"
#include "core/build/machine_build.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "test_util.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace ppu_test {

namespace {
FakeMachine g_machine;

PpuState *link_own_ppu() { return g_machine.ppu; }
// Returns 0 and leaves h and v untouched when no PPU is linked.
int link_position(uint16_t *h, uint16_t *v)
{
    if (!g_machine.ppu)
        return 0;
    *h = g_machine.h;
    *v = g_machine.v;
    return 1;
}
uint8_t link_hdmaen() { return g_machine.hdmaen; }
int32_t link_frame() { return g_machine.frame; }

const PpuMachineLink k_link = {link_own_ppu, link_position, link_hdmaen, link_frame, nullptr};
} // namespace

FakeMachine &machine() { return g_machine; }

// The whole struct is reset, so frame and hdmaen have to be set after linking.
void link_machine(PpuState *ppu)
{
    g_machine = FakeMachine{};
    g_machine.ppu = ppu;
    ppu_set_machine_link(&k_link);
}

void unlink_machine()
{
    g_machine = FakeMachine{};
    ppu_set_machine_link(nullptr);
}

// The position is set before the write, because the capture reads it through the link while the
// write is handled.
void wr_at(PpuState *ppu, int v, int h, uint16_t addr, uint8_t value)
{
    g_machine.v = (uint16_t)v;
    g_machine.h = (uint16_t)h;
    wr(ppu, addr, value);
}

void put_tile(PpuState *ppu, uint32_t word_addr, int bpp, const uint8_t pixels[64])
{
    for (int row = 0; row < 8; row++) {
        // Each pass packs two bit planes of a row into one word, the lower plane in the low byte,
        // with the leftmost pixel in bit 7. A value of 3 at px 0 gives 0x8080. The next pair of
        // planes lies 8 words further on.
        for (int pl = 0; pl < bpp; pl += 2) {
            uint16_t w = 0;
            for (int px = 0; px < 8; px++) {
                uint8_t p = pixels[row * 8 + px];
                int bit = 7 - px;
                w |= (uint16_t)(((p >> pl) & 1) << bit);
                w |= (uint16_t)(((p >> (pl + 1)) & 1) << (8 + bit));
            }
            ppu->vram[(word_addr + row + 8u * (uint32_t)(pl / 2)) & 0x7FFF] = w;
        }
    }
}

void put_tile_fill(PpuState *ppu, uint32_t word_addr, int bpp, uint8_t value)
{
    uint8_t px[64];
    std::memset(px, value, sizeof px);
    put_tile(ppu, word_addr, bpp, px);
}

void put_m7_tile(PpuState *ppu, int tile, const uint8_t pixels[64])
{
    for (int i = 0; i < 64; i++) {
        uint16_t &w = ppu->vram[(tile * 64 + i) & 0x7FFF];
        // Only the high byte is replaced, because the low byte of the same word belongs to the
        // mode 7 tilemap.
        w = (uint16_t)((w & 0x00FF) | (pixels[i] << 8));
    }
}

void put_sprite(PpuState *ppu, int n, int x, int y, int tile, int attr, bool large)
{
    ppu->oam[n * 4] = (uint8_t)x;
    ppu->oam[n * 4 + 1] = (uint8_t)y;
    ppu->oam[n * 4 + 2] = (uint8_t)tile;
    ppu->oam[n * 4 + 3] = (uint8_t)attr;
    // Each high-table byte serves four sprites with two bits apiece: X bit 8, then size. Sprite 5
    // uses byte 1 at shift 2, so a large one at X 500 stores 0xF4 in the low table and 0x0C here.
    int shift = (n & 3) * 2;
    uint8_t &hi = ppu->oam_hi[n >> 2];
    hi = (uint8_t)((hi & ~(3 << shift)) | ((((x >> 8) & 1) | (large ? 2 : 0)) << shift));
}

uint32_t Frame::pixel(int x, int line) const
{
    const uint8_t *p = &bgr0[((size_t)(line - 1) * width + x) * 4];
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

void attach_frame(PpuState *ppu, Frame &f, uint32_t flags)
{
    f.width = 256 + ppu->margin_left + ppu->margin_right;
    // The margins must be set before this call, as they decide the width. The buffer gets its
    // final size before its address is given to the PPU.
    f.bgr0.assign((size_t)f.width * 224 * 4, 0xEE);
    ppu_set_output(ppu, f.bgr0.data(), (uint32_t)f.width * 4, flags);
}

void draw_frame(PpuState *ppu)
{
    ppu_replay_begin(ppu);
    ppu_replay_to_line(ppu, 261);
    for (int i = 1; i <= 224; i++) {
        ppu_replay_to_line(ppu, i - 1);
        ppu_render_line(ppu, i);
    }
    ppu_replay_end(ppu);
}

std::string golden_path(const std::string &name)
{
    return std::string(ORVANE_SOURCE_DIR) + "/tests/chips/golden/" + name + ".png";
}

std::string check_golden(const std::string &name, const Frame &f)
{
    std::vector<uint8_t> rgb((size_t)f.width * 224 * 3);
    for (size_t i = 0; i < (size_t)f.width * 224; i++) {
        rgb[i * 3] = f.bgr0[i * 4 + 2];
        rgb[i * 3 + 1] = f.bgr0[i * 4 + 1];
        rgb[i * 3 + 2] = f.bgr0[i * 4];
    }
    std::string path = golden_path(name);
    const char *update = std::getenv("ORVANE_UPDATE_GOLDEN");
    // In update mode the picture is written and counts as a match without any comparison. An empty
    // variable is treated as unset.
    if (update && *update) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!stbi_write_png(path.c_str(), f.width, 224, 3, rgb.data(), f.width * 3))
            return "cannot write " + path;
        return "";
    }
    int w = 0, h = 0, n = 0;
    // Three channels are forced so that the bytes line up with rgb. The size check must come
    // before the loop, which indexes img by the length of rgb.
    unsigned char *img = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!img)
        return "cannot read " + path;
    std::string result;
    if (w != f.width || h != 224) {
        result = "size differs";
    } else {
        for (size_t i = 0; i < rgb.size(); i++) {
            if (img[i] != rgb[i]) {
                size_t px = i / 3;
                char buf[160];
                std::snprintf(buf, sizeof buf, "first difference at x=%zu line=%zu: stored %02X%02X%02X, drawn %02X%02X%02X",
                              px % f.width, px / f.width + 1, img[px * 3], img[px * 3 + 1], img[px * 3 + 2],
                              rgb[px * 3], rgb[px * 3 + 1], rgb[px * 3 + 2]);
                result = buf;
                break;
            }
        }
    }
    stbi_image_free(img);
    return result;
}

// A failed ASSERT only returns from this function, so the calling test carries on unless it checks
// for the failure.
void RomMachineTest::start(const char *rom, int frames)
{
    rom_ = testutil::read_file(testutil::rom_path(rom));
    ASSERT_FALSE(rom_.empty()) << rom;
    ASSERT_NE(snes_machine_build(rom_.data(), uint32_t(rom_.size())), nullptr);
    snes_set_game_info(&interp_only_game_info);
    interp_game_reset();
    for (int i = 0; i < frames; i++)
        snes_run_frame(0);
}

void RomMachineTest::TearDown()
{
    snes_set_game_info(nullptr);
    interp_game_reset();
    snes_machine_destroy();
}

Frame RomMachineTest::draw(uint32_t flags)
{
    Frame f;
    attach_frame(g_snes->ppu, f, flags);
    interp_game_render_frame();
    // The output is detached before f is handed to the caller, so the PPU keeps no pointer into a
    // buffer it does not own.
    ppu_set_output(g_snes->ppu, nullptr, 0, flags);
    return f;
}

PpuState *RomMachineTest::live_ppu() const { return g_snes ? g_snes->ppu : nullptr; }

// These settings are globals shared by the tests, so each one is put back to its default before a
// test starts.
void PpuTest::SetUp()
{
    ppu = ppu_create();
    ASSERT_NE(ppu, nullptr);
    g_ppu = ppu;
    unlink_machine();
    ppu_capture_reset();
    ppu_set_write_source(PPU_SRC_CPU);
    ppu_capture_disabled = 0;
    ppu_layer_mask = 0xFF;
    ppu_vram_write_hook = nullptr;
}

void PpuTest::TearDown()
{
    // Capture and link are cleared while the PPU still exists, so neither refers to it once it is
    // destroyed.
    ppu_capture_reset();
    unlink_machine();
    // the machine core's link again, for the tests that build a machine
    ppu_reset_machine_link();
    ppu_vram_write_hook = nullptr;
    ppu_destroy(ppu);
    ppu = nullptr;
}

} // namespace ppu_test
