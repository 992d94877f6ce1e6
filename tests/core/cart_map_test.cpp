// Cartridge routes for every mapper kind on pattern ROMs of several sizes.
#include "machine_fixture.h"

using namespace machine_test;

// Checks where each mapper sends bus addresses: a table of ROM offsets first, then battery RAM,
// mirrors, word accesses and the fallback pointer on running machines. The linker redirects calls
// of cart_write to the wrapper at the end, which reports to a CartWriteSpy if one is alive and
// then forwards to the real function through this name. The spy thus sees writes without changing
// what the cartridge does.
extern "C" void __real_cart_write(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value);
extern "C" void __wrap_cart_write(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value);

namespace {

// Works as a marker because a real offset is never negative.
constexpr int64_t NONE = -1;
// M15 is 1.5 MB, the size that is not a power of two and so shows whether offsets are reduced by
// remainder or by mask.
constexpr uint32_t K512 = 0x80000, M1 = 0x100000, M15 = 0x180000, M4 = 0x400000;

// addr is the 24-bit bus address; the test splits it into bank and 16-bit address.
struct RouteCase {
    uint8_t mapper;
    uint32_t rom_size, sram_size;
    uint32_t addr;
    int64_t rom_offset; // offset of cart_rom_address, or NONE
};

// Every call of cart_write in this test program passes through here (the
// program links with --wrap=cart_write); a spy records them while it lives.
struct CartWrite {
    uint8_t bank;
    uint16_t addr;
    uint8_t value;
    bool operator==(const CartWrite &o) const { return bank == o.bank && addr == o.addr && value == o.value; }
};

// Records cart_write calls between construction and destruction. There is one active slot, so
// spies must not overlap: a second would take over the slot, and the first to end would empty it.
class CartWriteSpy {
public:
    CartWriteSpy() { active() = this; }
    ~CartWriteSpy() { active() = nullptr; }
    // The slot holds this object's address, and a copy's destructor would clear it while the
    // original still lives.
    CartWriteSpy(const CartWriteSpy &) = delete;
    CartWriteSpy &operator=(const CartWriteSpy &) = delete;
    const std::vector<CartWrite> &writes() const { return writes_; }
    // The static pointer starts out null, which means no recording. It is returned by reference so
    // that the constructor and destructor can set it.
    static CartWriteSpy *&active()
    {
        static CartWriteSpy *spy;
        return spy;
    }
    void note(uint8_t bank, uint16_t addr, uint8_t value) { writes_.push_back({bank, addr, value}); }

private:
    std::vector<CartWrite> writes_;
};

class CartRoute : public MachineTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(CartRoute, RomOffset)
{
    const RouteCase &c = GetParam();
    ASSERT_NE(build(c.mapper, c.rom_size, c.sram_size), nullptr);
    const uint8_t *p = cart_rom_address(g_cart, uint8_t(c.addr >> 16), uint16_t(c.addr));
    if (c.rom_offset == NONE) {
        EXPECT_EQ(p, nullptr);
    } else {
        ASSERT_NE(p, nullptr);
        // Comparing offsets instead of bytes also catches a wrong address that happens to hold the
        // right value.
        EXPECT_EQ(p - g_cart->rom, c.rom_offset);
    }
}

// LoROM offsets are (bank & 0x7F) * 0x8000 plus the low 15 address bits, reduced by the ROM size:
// bank $30 gives 0x180000, which wraps to 0 in 1.5 MB. HiROM takes the low 22 address bits, so
// $E00000 gives 0x200000 - 0x180000 = 0x80000. The SDD-1 does not wrap its high banks: $D01234 on
// 1 MB is NONE there but 0x01234 on HiROM. Battery RAM hides the ROM in its window, as the two
// $700000 rows show.
INSTANTIATE_TEST_SUITE_P(
    Table, CartRoute,
    ::testing::Values(
        // 1 LoROM
        RouteCase{1, K512, 0, 0x008000, 0}, RouteCase{1, K512, 0, 0x018000, 0x8000},
        RouteCase{1, K512, 0, 0x80FFFF, 0x7FFF}, RouteCase{1, K512, 0, 0x108000, 0},
        RouteCase{1, K512, 0, 0x400000, 0}, RouteCase{1, K512, 0, 0x700000, 0},
        RouteCase{1, K512, 0x2000, 0x700000, NONE}, RouteCase{1, K512, 0x2000, 0xFE0000, NONE},
        RouteCase{1, K512, 0x2000, 0xFF8000, 0x7F8000 % K512}, RouteCase{1, K512, 0, 0x006000, NONE},
        RouteCase{1, K512, 0, 0x7E8000, NONE}, RouteCase{1, M1, 0, 0x1F8000, 0xF8000},
        RouteCase{1, M15, 0, 0x2F8000, 0x178000}, RouteCase{1, M15, 0, 0x308000, 0},
        RouteCase{1, M4, 0, 0xFFFFFF, 0x3FFFFF},
        // 2 HiROM
        RouteCase{2, M4, 0, 0xC00000, 0}, RouteCase{2, M4, 0, 0xFFFFFF, 0x3FFFFF},
        RouteCase{2, M4, 0, 0x008000, 0x8000}, RouteCase{2, M4, 0, 0x3F8000, 0x3F8000},
        RouteCase{2, M4, 0, 0x006000, NONE}, RouteCase{2, M4, 0, 0x400000, 0},
        RouteCase{2, M15, 0, 0xE00000, 0x80000}, RouteCase{2, M1, 0, 0xD01234, 0x01234},
        RouteCase{2, K512, 0, 0xC91234, 0x11234},
        // 3 SuperFX: the chip routes its own ROM
        RouteCase{3, M1, 0x20000, 0x008000, NONE}, RouteCase{3, M1, 0x20000, 0x400000, NONE},
        // 4 Cx4
        RouteCase{4, M15, 0, 0x008000, 0}, RouteCase{4, M15, 0, 0x006000, NONE},
        RouteCase{4, M15, 0, 0x406000, (0x40u << 15 | 0x6000) % M15},
        // 5 DSP-1 on LoROM
        RouteCase{5, M1, 0, 0x006000, NONE}, RouteCase{5, M1, 0x800, 0x206000, NONE},
        RouteCase{5, M1, 0, 0x208000, 0x100000 % M1}, RouteCase{5, M1, 0, 0x018000, 0x8000},
        RouteCase{5, M1, 0, 0x406000, (0x40u << 15 | 0x6000) % M1},
        // 6 DSP-1 on HiROM
        RouteCase{6, M4, 0, 0x006000, NONE}, RouteCase{6, M4, 0, 0x008000, 0x8000},
        RouteCase{6, M4, 0, 0xC06000, 0x6000}, RouteCase{6, M4, 0x800, 0x306000, NONE},
        // 7 SA-1 without its chip: LoROM map
        RouteCase{7, M1, 0, 0x008000, 0}, RouteCase{7, M1, 0, 0x006000, NONE},
        // 8 SDD-1: the reset bank registers
        RouteCase{8, M4, 0, 0x004800, NONE}, RouteCase{8, M4, 0, 0xC00000, 0},
        RouteCase{8, M4, 0, 0xFFFFFF, 0x3FFFFF}, RouteCase{8, M1, 0, 0xD01234, NONE},
        RouteCase{8, M4, 0, 0x008000, 0}, RouteCase{8, K512, 0, 0xC12345, 0x12345},
        // work RAM banks are never ROM
        RouteCase{1, K512, 0, 0x7F0000, NONE}));

class Cart : public MachineTest {};

TEST_F(Cart, LoRomBatteryBanksShareOneOffset)
{
    build(CART_LOROM, K512, 0x8000);
    snes_write(m_, 0xF00010, 0x5A);
    EXPECT_EQ(snes_read(m_, 0x700010), 0x5A);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0010), 0x5A);
    cpu_write8(&g_cpu, 0xFF, 0x0020, 0x6B); // $FF shares the rule on both buses
    // The XOR turns $7F0020 into $700020. Bank $7F itself is work RAM, so the byte written through
    // $FF has to be looked for in $70.
    EXPECT_EQ(snes_read(m_, 0x7F0020 ^ 0x0F0000), 0x6B);
    EXPECT_EQ(snes_read(m_, 0xFF0020), 0x6B);
}

TEST_F(Cart, LoRomWithoutBatteryReadsRomAt70)
{
    build(CART_LOROM, K512);
    // 0x70 * 0x8000 = 0x380000 is seven times 512 KB, so the expected byte is the first of the
    // ROM.
    EXPECT_EQ(snes_read(m_, 0x700000), rom_[(0x70u << 15) % K512]);
    snes_write(m_, 0x700000, 0x12); // ROM is never written
    EXPECT_EQ(snes_read(m_, 0x700000), rom_[(0x70u << 15) % K512]);
}

TEST_F(Cart, HiRomBatteryOffsets)
{
    build(CART_HIROM, M1, 0x2000);
    snes_write(m_, 0x006000, 0x11);
    // Each bank adds 0x2000 to the RAM offset, so bank $20 starts at 0x40000. With 8 KB of RAM
    // that wraps to 0, and banks $00 and $20 share a byte.
    EXPECT_EQ(snes_read(m_, 0x206000), 0x11);
    EXPECT_EQ(g_cart->sram[0], 0x11);
    build(CART_HIROM, M1, 0x80000);
    snes_write(m_, 0x206000, 0x22);
    // 512 KB is large enough to keep 0x20 * 0x2000 = 0x40000 unwrapped; bank $A0 then mirrors $20.
    EXPECT_EQ(g_cart->sram[0x40000], 0x22);
    EXPECT_EQ(cpu_read8(&g_cpu, 0xA0, 0x6000), 0x22);
}

TEST_F(Cart, SuperFxRamHalvesAndRomBanks)
{
    build(CART_SUPERFX, M1, 0x20000);
    snes_write(m_, 0x701234, 0xAA);
    snes_write(m_, 0x711234, 0xBB);
    // Banks $70 and $71 are the two 64 KB halves of the RAM, and $F0 mirrors $70.
    EXPECT_EQ(g_cart->sram[0x01234], 0xAA);
    EXPECT_EQ(g_cart->sram[0x11234], 0xBB);
    EXPECT_EQ(cpu_read8(&g_cpu, 0xF0, 0x1234), 0xAA);
    // The two equal constants cancel, so this compares with sram[0x1234] itself: the window at
    // $6000 puts $7234 at 0x1234.
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x7234), 0xAA ^ 0xAA ^ g_cart->sram[0x1234]);
    EXPECT_EQ(snes_read(m_, 0x008000), rom_[0]);
    EXPECT_EQ(snes_read(m_, 0x410001), rom_[0x10001]);
    EXPECT_EQ(snes_read(m_, 0x5F0000), rom_[0x1F0000 % M1]); // reduced by the ROM size
    EXPECT_EQ(snes_read(m_, 0x002000 | 0x4000), 0);           // other system-bank address
}

TEST_F(Cart, SuperFxSmallRamIsReducedBySize)
{
    build(CART_SUPERFX, M1, 0x8000);
    snes_write(m_, 0x71FFFF, 0x3C);
    // 0x1FFFF wraps to 0x7FFF, the last byte of 32 KB.
    EXPECT_EQ(g_cart->sram[0x1FFFF % 0x8000], 0x3C);
}

// RAM offsets are reduced by the RAM size, which is 0 here, so both the RAM bank and the $6000
// window have to be answered before any remainder is taken.
TEST_F(Cart, SuperFxWithoutRamNeverDividesByZero)
{
    build(CART_SUPERFX, M1, 0);
    snes_write(m_, 0x700000, 1);
    EXPECT_EQ(snes_read(m_, 0x700000), 0);
    EXPECT_EQ(snes_read(m_, 0x006000), 0);
}

TEST_F(Cart, DspBoardBatteryWindow)
{
    build(CART_DSP1_LOROM, M1, 0x800);
    snes_write(m_, 0x306001, 0x44);
    EXPECT_EQ(g_cart->sram[1], 0x44);
    // 0x6801 - 0x6000 = 0x801, which wraps to 1 in 2 KB; bank $B0 mirrors $30.
    EXPECT_EQ(cpu_read8(&g_cpu, 0xB0, 0x6801), 0x44); // 2 KB mirrors
    EXPECT_EQ(cpu_read16(&g_cpu, 0x30, 0x6000) >> 8, 0x44);
    // the chip's own window reads 0 while the chip is absent
    EXPECT_EQ(snes_read(m_, 0x006000), 0);
}

TEST_F(Cart, MachineBusWriteAlsoReachesTheCartridge)
{
    // Every machine-bus write is offered to the cartridge after the machine
    // handled it, WRAM writes included; the board ignores what it does not map.
    build(CART_SUPERFX, M1, 0x20000);
    // Created after build, so the list holds just the three writes below.
    CartWriteSpy spy;
    snes_write(m_, 0x7E0010, 0x99);
    snes_write(m_, 0x000020, 0x98);
    snes_write(m_, 0x700030, 0x97);
    EXPECT_EQ(m_->wram[0x10], 0x99);
    EXPECT_EQ(m_->wram[0x20], 0x98);
    EXPECT_EQ(g_cart->sram[0x30], 0x97);
    ASSERT_EQ(spy.writes().size(), 3u);
    EXPECT_EQ(spy.writes()[0], (CartWrite{0x7E, 0x0010, 0x99}));
    EXPECT_EQ(spy.writes()[1], (CartWrite{0x00, 0x0020, 0x98}));
    EXPECT_EQ(spy.writes()[2], (CartWrite{0x70, 0x0030, 0x97}));
    // The two work RAM writes were offered to the board as well; this scan proves that they left
    // no byte in its RAM.
    for (uint32_t i = 0; i < 0x20000; i++) {
        if (i != 0x30) {
            ASSERT_EQ(g_cart->sram[i], 0) << i;
        }
    }
}

TEST_F(Cart, BusAddressIsNoted)
{
    build(CART_LOROM, K512);
    cpu_read8(&g_cpu, 0x12, 0x3456);
    EXPECT_EQ(g_cart->bus_address, 0x123456u);
    // A word access leaves its starting address behind, not that of its second byte, and a work
    // RAM access is noted too.
    cpu_write16(&g_cpu, 0x7E, 0x0100, 1);
    EXPECT_EQ(g_cart->bus_address, 0x7E0100u);
}

TEST_F(Cart, RomPointerFallsBackAndNeverReturnsNull)
{
    build(CART_LOROM, K512);
    const uint8_t *p = snes_rom_pointer(0x7E0000);
    ASSERT_NE(p, nullptr);
    // Work RAM has no ROM behind it, so the pointer falls back to the start of the image.
    EXPECT_EQ(p, g_cart->rom);
    EXPECT_EQ(snes_rom_pointer(0x018000), g_cart->rom + 0x8000);
}

} // namespace

namespace {

class CartWords : public MachineTest {};

TEST_F(CartWords, DspWindowWordLeavesTheWindowThroughTheByteBus)
{
    build(CART_DSP1_LOROM, 0x100000);
    // $00:7FFF is the chip's status port (RQM and DRC after reset); $00:8000 is ROM
    uint16_t w = cpu_read16(&g_cpu, 0x00, 0x7FFF);
    EXPECT_EQ(w & 0xFF, 0x84);
    // The second byte lies at $00:8000, outside the chip's window, so it comes from ROM, and as
    // the last byte moved it also stays on the open bus.
    EXPECT_EQ(w >> 8, rom_[0]);
    EXPECT_EQ(g_cpu.open_bus, rom_[0]);
    // both bytes inside the window: the data port (nothing to read) and the status
    w = cpu_read16(&g_cpu, 0x00, 0x6FFF);
    // $6FFF is the last data port address and $7000 the first status address, so the status 0x84
    // lands in the high byte.
    EXPECT_EQ(w, 0x8400);
}

TEST_F(CartWords, SuperFxWordsUseTheCartridgeForBothBytes)
{
    build(CART_SUPERFX, 0x100000, 0x20000);
    g_cart->sram[0x0FFFF] = 0x12;
    g_cart->sram[0x00000] = 0x34;
    // The second byte's address wraps within the bank: after $70:FFFF comes $70:0000, not
    // $71:0000. The write below follows the same rule in bank $71.
    EXPECT_EQ(cpu_read16(&g_cpu, 0x70, 0xFFFF), 0x3412);
    cpu_write16(&g_cpu, 0x71, 0xFFFF, 0xBEEF);
    EXPECT_EQ(g_cart->sram[0x1FFFF], 0xEF);
    EXPECT_EQ(g_cart->sram[0x10000], 0xBE);
}

TEST_F(CartWords, CxWindowWordDroppedOutsideTheWindow)
{
    build(CART_CX4, 0x100000);
    cpu_write16(&g_cpu, 0x00, 0x7FFF, 0x1234); // high byte reaches ROM: dropped
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x8000), rom_[0]);
    EXPECT_EQ(g_cpu.open_bus, rom_[0]);
}

} // namespace

extern "C" void __wrap_cart_write(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value)
{
    // Recorded before forwarding, so the spy lists a write even when the board ignores it.
    if (CartWriteSpy *spy = CartWriteSpy::active())
        spy->note(bank, addr, value);
    // Calling cart_write by its plain name here would be redirected back to this wrapper and
    // recurse without end.
    __real_cart_write(c, bank, addr, value);
}
