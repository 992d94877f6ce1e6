// The picture that the lorom_ppu_hdma fixture ROM must produce, built here
// from the ROM's own data tables with the HDMA table run line by line the way
// the draw hook runs it. The stored picture is the reference for running the
// ROM itself through the interpreter-only game build.
#include "ppu_fixture.h"
#include "ppu_reference.h"
#include "test_util.h"

using namespace ppu_test;

namespace {

constexpr size_t BANK1 = 0x8000; // file offset of $81:8000
constexpr size_t TILES = BANK1, PALETTE = BANK1 + 0x100, OAM = BANK1 + 0x200;
constexpr size_t HDMA = BANK1 + 0x500, SPRITE_TILE = BANK1 + 0x600;

void words_to_vram(PpuState *p, uint32_t word, const std::vector<uint8_t> &rom, size_t at, size_t bytes)
{
    for (size_t i = 0; i < bytes / 2; i++)
        p->vram[(word + i) & 0x7FFF] = (uint16_t)(rom[at + 2 * i] | rom[at + 2 * i + 1] << 8);
}

// One HDMA channel in mode 2 (one register written twice) on BG1HOFS.
struct HdmaChannel {
    const std::vector<uint8_t> *rom;
    size_t addr = 0;
    uint8_t counter = 0;
    bool terminated = true, transfer = false;

    void reload()
    {
        counter = (*rom)[addr++];
        terminated = counter == 0;
        transfer = !terminated;
    }
    void init(size_t table)
    {
        addr = table;
        reload();
    }
    void run_line(PpuState *p)
    {
        if (terminated)
            return;
        if (transfer) {
            ppu_set_write_source(PPU_SRC_HDMA);
            wr(p, 0x210D, (*rom)[addr++]);
            wr(p, 0x210D, (*rom)[addr++]);
            ppu_set_write_source(PPU_SRC_CPU);
        }
        counter = (uint8_t)(counter - 1);
        transfer = (counter & 0x80) != 0;
        if ((counter & 0x7F) == 0)
            reload();
    }
};

TEST_F(PpuTest, HdmaFixtureRomPicture)
{
    auto rom = testutil::read_file(testutil::rom_path("lorom_ppu_hdma"));
    ASSERT_EQ(rom.size(), 131072u);

    // what the ROM's start-up code uploads and sets
    words_to_vram(ppu, 0x1000, rom, TILES, 64);
    words_to_vram(ppu, 0x2000, rom, SPRITE_TILE, 32);
    for (int i = 0; i < 1024; i++)
        ppu->vram[i] = 0x0001;
    for (int i = 0; i < 16; i++) {
        ppu->cgram[i] = (uint16_t)(rom[PALETTE + 2 * i] | rom[PALETTE + 2 * i + 1] << 8);
        ppu->cgram[128 + i] = (uint16_t)(rom[PALETTE + 32 + 2 * i] | rom[PALETTE + 33 + 2 * i] << 8);
    }
    wr(ppu, 0x2102, 0);
    wr(ppu, 0x2103, 0);
    for (int i = 0; i < 544; i++)
        wr(ppu, 0x2104, rom[OAM + i]);
    wr(ppu, 0x2105, 0x01);
    wr(ppu, 0x2107, 0x00);
    wr(ppu, 0x210B, 0x01);
    wr(ppu, 0x2101, 0x01);
    wr(ppu, 0x212C, 0x11);
    wr(ppu, 0x2100, 0x0F);

    Frame f;
    attach_frame(ppu, f);
    PpuRegs before = ppu->r;
    HdmaChannel ch;
    ch.rom = &rom;
    ppu_replay_begin(ppu);
    ppu_replay_to_line(ppu, 261);
    ch.init(HDMA);
    ch.run_line(ppu);
    for (int line = 1; line <= 224; line++) {
        ppu_replay_to_line(ppu, line - 1);
        ppu_render_line(ppu, line);
        ch.run_line(ppu);
    }
    ppu_replay_end(ppu);
    // no capture is running here, so HDMA's last value stays live
    EXPECT_EQ(ppu->r.hofs[0], 9);
    ppu->r.hofs[0] = before.hofs[0];
    ppu->r.m7hofs = before.m7hofs;
    EXPECT_EQ(std::memcmp(&before, &ppu->r, sizeof before), 0);

    // the wave: lines 1-8 unshifted, lines 9-16 shifted by 3
    EXPECT_EQ(f.pixel(3, 1), f.pixel(0, 9));
    EXPECT_NE(f.pixel(3, 1), f.pixel(3, 9));
    // key pixels: band b of eight lines scrolls BG1 by the table's value
    // (0, 3, 6, 9, 12, 9, 6, 3, repeated); the three priority 3 sprites lie
    // in front where they are set
    const int wave[8] = {0, 3, 6, 9, 12, 9, 6, 3};
    for (int line = 1; line <= 224; line += 3)
        for (int x = 0; x < 256; x += 5) {
            int want = ref_bg_at(ppu, 0, x + wave[((line - 1) / 8) % 8], line);
            for (int n = 2; n >= 0; n--)
                if (ref_obj(ppu, n, x, line) >= 0)
                    want = ref_obj(ppu, n, x, line);
            EXPECT_EQ(f.pixel(x, line), out_cgram(ppu, want >= 0 ? want : 0)) << "x " << x << ", line " << line;
        }
    std::string diff = check_golden("lorom_ppu_hdma", f);
    EXPECT_TRUE(diff.empty()) << diff;
}

} // namespace
