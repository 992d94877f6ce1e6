// The reference constructor: header scoring, built links and the contract check.
#include <cstring>

#include "machine_fixture.h"
#include "core/machine/machine_access.h"
#include "core/runtime/game_info.h"
#include "core/state/le_bytes.h"
#include "test_util.h"

using namespace machine_test;

namespace {

// Checks that a cartridge image becomes a machine with the right mapper, save RAM size and links,
// and that the globals follow the one live machine through rebuild, teardown and reset. Images
// come from ROM files or from a byte pattern with a header written into it. snes_machine_build
// works out the mapper from the header, while the fixture's build() names it outright. A new build
// replaces the previous machine, so older pointers are dead from then on, and a test that destroys
// the machine itself also clears m_.
class Build : public MachineTest {};

struct FixtureCase {
    // Finds the ROM file and also becomes the gtest case name, so it may hold only letters, digits
    // and underscores.
    const char *name;
    uint8_t mapper;
    uint32_t sram_size;
    uint32_t reset_addr; // CPU address of the reset vector's first byte
    unsigned chip;       // the board's coprocessor part, 0 for none
};

class BuildFromFixture : public Build, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(BuildFromFixture, BuildsAndPassesTheContractCheck)
{
    const FixtureCase &c = GetParam();
    std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path(c.name));
    ASSERT_FALSE(rom.empty());
    // The pointer is not kept in m_; TearDown still frees this machine because
    // snes_machine_destroy takes no argument and acts on the live one.
    SnesMachine *m = snes_machine_build(rom.data(), uint32_t(rom.size()));
    ASSERT_NE(m, nullptr);
    char why[128];
    EXPECT_EQ(snes_machine_check(m, why, sizeof why), 1) << why;
    EXPECT_EQ(m->cart->mapper, c.mapper);
    EXPECT_EQ(m->cart->sram_size, c.sram_size);
    EXPECT_EQ(m->cart->rom_size, rom.size());
    // the reset vector leads to SEI CLC XCE through both buses
    uint16_t vec = snes_read(m, 0x00FFFC) | snes_read(m, 0x00FFFD) << 8;
    EXPECT_EQ(vec, uint16_t(c.reset_addr));
    EXPECT_EQ(snes_read(m, c.reset_addr), 0x78);
    // The read is little-endian: 0x18 (CLC) at the lower address and 0xFB (XCE) after it give
    // 0xFB18. It goes through g_cpu, where the reads above went through the machine.
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, uint16_t(c.reset_addr + 1)), 0xFB18);
    // machine ready: power-on registers
    EXPECT_EQ(m->cpu_block->emulation, 1);
    EXPECT_EQ(m->htime, 0x1FF);
    // The CPU state, the global RAM pointer and the machine must share one work RAM buffer, or a
    // write through one would not be seen through the others.
    EXPECT_EQ(g_cpu.wram, m->wram);
    EXPECT_EQ(g_ram, m->wram);
    // a board whose chip record could not be built names that chip, and only it
    const Cartridge *cart = m->cart;
    bool chip_built = cart->gsu || cart->cx4 || cart->dsp1 || cart->sa1 || cart->sdd1;
    // The picture and sound parts are masked out because they may be absent whatever the board.
    // For a board without a coprocessor c.chip is 0, so both branches expect 0.
    EXPECT_EQ(snes_machine_missing_parts(m) & ~unsigned(SNES_PART_PPU | SNES_PART_APU), chip_built ? 0u : c.chip);
}

// Takes the expected reset address from the file itself. The vector lies 0x3C past the header:
// 0x7FC0 + 0x3C = 0x7FFC in a LoROM file, which the CPU sees at 0x00FFFC. The size test covers
// both vector bytes. An unreadable file gives 0 here, while the cases are being registered, and
// the test then stops at its own check for an empty file.
uint32_t reset_of(const char *name, size_t header)
{
    std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path(name));
    return rom.size() > header + 0x3D ? le_get16(&rom[header + 0x3C]) : 0;
}

INSTANTIATE_TEST_SUITE_P(
    Roms, BuildFromFixture,
    ::testing::Values(FixtureCase{"lorom_basic", CART_LOROM, 0, reset_of("lorom_basic", 0x7FC0), 0},
                      FixtureCase{"lorom_battery", CART_LOROM, 0x2000, reset_of("lorom_battery", 0x7FC0), 0},
                      FixtureCase{"hirom_basic", CART_HIROM, 0, reset_of("hirom_basic", 0xFFC0), 0},
                      FixtureCase{"lorom_superfx", CART_SUPERFX, 0x10000, reset_of("lorom_superfx", 0x7FC0), SNES_PART_GSU},
                      FixtureCase{"lorom_sa1", CART_SA1, 0x2000, reset_of("lorom_sa1", 0x7FC0), SNES_PART_SA1},
                      FixtureCase{"lorom_dsp1", CART_DSP1_LOROM, 0, reset_of("lorom_dsp1", 0x7FC0), SNES_PART_DSP1}),
    [](const ::testing::TestParamInfo<FixtureCase> &i) { return std::string(i.param.name); });

struct PartsCase {
    unsigned parts;
    const char *text;
};

TEST(MachineParts, NamesEveryPartOfAMask)
{
    // The order of names is fixed by the function and not by how the mask is written: SA1 | DSP1
    // gives "DSP-1, SA-1". Bits without a name are gathered as one hexadecimal number, so 1 << 20
    // prints as 0x100000.
    const PartsCase cases[] = {
        {0, ""},
        {SNES_PART_GSU, "SuperFX"},
        {SNES_PART_SA1 | SNES_PART_DSP1, "DSP-1, SA-1"},
        {SNES_PART_DSP1_ROM, "DSP-1 firmware"},
        {SNES_PART_CX4 | SNES_PART_CX4_ROM | SNES_PART_SDD1, "Cx4, SDD-1, Cx4 data ROM"},
        {SNES_PART_MSU1_DATA | SNES_PART_PPU, "picture processor, MSU-1 data file"},
        {SNES_PART_OBC1 | SNES_PART_DSP4, "OBC1, DSP-4"},
        {SNES_PART_ST010 | SNES_PART_CUSTOM, "ST010/ST011, custom chip"},
        {SNES_PART_APU | (1u << 20), "sound module, parts 0x100000"},
    };
    for (const PartsCase &c : cases) {
        char text[128];
        int n = snes_machine_parts_text(c.parts, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(n, int(strlen(c.text)));
    }
    // A short buffer keeps a terminated prefix and still reports the length.
    char small[8];
    // "SuperFX, SA-1" has 7 + 2 + 4 = 13 characters. The buffer of 8 has room for the first 7 and
    // the terminator.
    EXPECT_EQ(snes_machine_parts_text(SNES_PART_GSU | SNES_PART_SA1, small, sizeof small), 13);
    EXPECT_STREQ(small, "SuperFX");
    // A null buffer of size 0 only measures the text.
    EXPECT_EQ(snes_machine_parts_text(SNES_PART_GSU, nullptr, 0), 7);
}

TEST_F(Build, FilesAChipCouldNotLoadAreMissingUntilTheNextBuild)
{
    ASSERT_NE(build(CART_LOROM), nullptr);
    EXPECT_EQ(snes_machine_missing_parts(m_) & SNES_PART_DSP1_ROM, 0u);
    // The note names no machine, yet it shows up in the live machine's mask. The build below must
    // drop it, or one cartridge's missing files would be reported for the next.
    snes_machine_note_missing_part(SNES_PART_DSP1_ROM | SNES_PART_MSU1_DATA);
    EXPECT_EQ(snes_machine_missing_parts(m_) & ~unsigned(SNES_PART_PPU | SNES_PART_APU),
              unsigned(SNES_PART_DSP1_ROM | SNES_PART_MSU1_DATA));
    ASSERT_NE(build(CART_LOROM), nullptr);
    EXPECT_EQ(snes_machine_missing_parts(m_) & ~unsigned(SNES_PART_PPU | SNES_PART_APU), 0u);
    // Without a machine every part counts as missing, so all bits are set.
    EXPECT_EQ(snes_machine_missing_parts(nullptr), ~0u);
}

// The runtime's console reset reaches the CPU block through the reset target
// the constructor set: destroying or replacing the machine must not leave it
// pointing into freed memory.
TEST_F(Build, ConsoleResetAfterTeardownAndRebuildTouchesOnlyTheLiveMachine)
{
    SnesMachine *first = build(CART_LOROM);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(snes_cpu_block_reset_target(), first->cpu_block);
    snes_machine_destroy();
    m_ = nullptr;
    EXPECT_EQ(snes_cpu_block_reset_target(), nullptr);
    snes_console_reset(0); // no machine: nothing to reset, nothing freed touched

    SnesMachine *second = build(CART_HIROM, 0x100000);
    ASSERT_NE(second, nullptr);
    // From here on second points to a destroyed machine and must not be read.
    SnesMachine *third = build(CART_LOROM); // replaces the second one
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(snes_cpu_block_reset_target(), third->cpu_block);
    // Both values differ from what the reset must leave, 0x01FF and 0, so a reset that missed the
    // live CPU block would show.
    third->cpu_block->s = 0x1234;
    third->cpu_block->emulation = 1;
    snes_console_reset(1);
    EXPECT_EQ(third->cpu_block->s, 0x01FF);
    EXPECT_EQ(third->cpu_block->emulation, 0);
    snes_machine_destroy();
    m_ = nullptr;
    snes_console_reset(0);
    EXPECT_EQ(snes_cpu_block_reset_target(), nullptr);
}

TEST_F(Build, CopierHeaderIsSkipped)
{
    std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path("hirom_basic"));
    // The 512 bytes in front move the whole image, so the header is found at its usual place only
    // once they are dropped.
    std::vector<uint8_t> with(512, 0);
    with.insert(with.end(), rom.begin(), rom.end());
    SnesMachine *m = snes_machine_build(with.data(), uint32_t(with.size()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cart->rom_size, rom.size());
    EXPECT_EQ(m->cart->mapper, CART_HIROM);
    // Comparing the contents catches a build that has the right size but kept the extra bytes and
    // lost the end of the image.
    EXPECT_EQ(memcmp(m->cart->rom, rom.data(), rom.size()), 0);
}

// The header bytes to plant and the result they must give. The save RAM size is 0x400 << ram_code,
// so code 3 gives 0x2000 and code 5 gives 0x8000, except that code 0 means none.
struct HeaderCase {
    const char *name;
    bool hirom_position;
    uint8_t map_mode, type, sub_type, ram_code;
    uint8_t mapper;
    uint32_t sram_size;
};

class HeaderScoring : public Build, public ::testing::WithParamInterface<HeaderCase> {};

// A pattern image with one plausible header at the LoROM or HiROM position.
std::vector<uint8_t> image_with_header(const HeaderCase &c)
{
    std::vector<uint8_t> rom = pattern_rom(0x100000);
    // The base lies 0x10 bytes before the title, so that the sub type at 0x0F is included: 0x7FB0
    // + 0x10 = 0x7FC0. The 0x50 bytes cleared next end at 0x7FFF, or 0xFFFF for HiROM, and take
    // the pattern out of fields not set below.
    size_t base = c.hirom_position ? 0xFFB0 : 0x7FB0;
    memset(&rom[base], 0, 0x50);
    memcpy(&rom[base + 0x10], "HEADER TEST          ", 21);
    rom[base + 0x0F] = c.sub_type;
    rom[base + 0x25] = c.map_mode;
    rom[base + 0x26] = c.type;
    // ROM size code: 0x400 << 0x0A = 0x100000, the size of the image.
    rom[base + 0x27] = 0x0A;
    rom[base + 0x28] = c.ram_code;
    // The complement is 0xFFFF and the checksum after it stays 0 from the memset; together they
    // add up to 0xFFFF, as a matching pair must.
    rom[base + 0x2C] = 0xFF;
    rom[base + 0x2D] = 0xFF;
    // The reset vector, low byte first, is 0x8000, the start of the ROM half of bank 0.
    rom[base + 0x4C] = 0x00;
    rom[base + 0x4D] = 0x80;
    return rom;
}

TEST_P(HeaderScoring, PicksMapperAndBatterySize)
{
    const HeaderCase &c = GetParam();
    std::vector<uint8_t> rom = image_with_header(c);
    SnesRomHeader h;
    // The header is read on its own before the build, so a failure shows whether the scoring or
    // the construction went wrong.
    ASSERT_EQ(snes_rom_read_header(rom.data(), uint32_t(rom.size()), &h), 1);
    EXPECT_EQ(h.offset, c.hirom_position ? 0xFFB0u : 0x7FB0u);
    EXPECT_EQ(h.mapper, c.mapper);
    EXPECT_EQ(h.sram_size, c.sram_size);
    SnesMachine *m = snes_machine_build(rom.data(), uint32_t(rom.size()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cart->mapper, c.mapper);
    char why[128];
    EXPECT_EQ(snes_machine_check(m, why, sizeof why), 1) << why;
}

// lorom, superfx, cx4 and dsp1_lorom share map mode 0x20, so the mapper has to come from the type
// and sub type bytes.
INSTANTIATE_TEST_SUITE_P(
    Mappers, HeaderScoring,
    ::testing::Values(HeaderCase{"lorom", false, 0x20, 0x02, 0, 3, CART_LOROM, 0x2000},
                      HeaderCase{"fastrom_hirom", true, 0x31, 0x00, 0, 0, CART_HIROM, 0},
                      HeaderCase{"superfx", false, 0x20, 0x1A, 0, 5, CART_SUPERFX, 0x8000},
                      HeaderCase{"cx4", false, 0x20, 0xF3, 0x10, 0, CART_CX4, 0},
                      HeaderCase{"dsp1_lorom", false, 0x20, 0x03, 0, 0, CART_DSP1_LOROM, 0},
                      HeaderCase{"dsp1_hirom", true, 0x21, 0x05, 0, 1, CART_DSP1_HIROM, 0x800},
                      HeaderCase{"sa1", false, 0x23, 0x35, 0, 3, CART_SA1, 0x2000},
                      HeaderCase{"sdd1", false, 0x32, 0x43, 0, 0, CART_SDD1, 0}),
    [](const ::testing::TestParamInfo<HeaderCase> &i) { return std::string(i.param.name); });

TEST_F(Build, RefusesUnusableInput)
{
    // 0x4000 bytes is half of one 32 KiB LoROM bank.
    std::vector<uint8_t> tiny(0x4000, 0);
    EXPECT_EQ(snes_machine_build(tiny.data(), uint32_t(tiny.size())), nullptr);
    EXPECT_EQ(snes_machine_build(nullptr, 0x8000), nullptr);
    std::vector<uint8_t> rom = pattern_rom(0x8000);
    EXPECT_EQ(snes_machine_build_as(rom.data(), 0x8000, 9, 0), nullptr);
    EXPECT_EQ(snes_machine_build_as(rom.data(), 0x8000, CART_LOROM, 0x3000), nullptr); // not a power of two
}

// Breaks one link at a time and puts it back before the next. A link left broken would make the
// later checks fail for the wrong reason, and the check that expects 1 near the end proves that
// all were restored.
TEST_F(Build, ContractCheckFindsBrokenLinks)
{
    SnesMachine *m = build(CART_LOROM);
    char why[128];
    ASSERT_EQ(snes_machine_check(m, why, sizeof why), 1);
    uint8_t *saved = g_cpu.wram;
    g_cpu.wram = nullptr;
    EXPECT_EQ(snes_machine_check(m, why, sizeof why), 0);
    EXPECT_STREQ(why, "work RAM links");
    g_cpu.wram = saved;
    m->dma->machine = nullptr;
    EXPECT_EQ(snes_machine_check(m, why, sizeof why), 0);
    m->dma->machine = m;
    // The cartridge was built without save RAM, so a global size of 16 disagrees with it.
    g_sram_size = 16;
    EXPECT_EQ(snes_machine_check(m, why, sizeof why), 0);
    g_sram_size = 0;
    EXPECT_EQ(snes_machine_check(m, why, sizeof why), 1);
    EXPECT_EQ(snes_machine_check(nullptr, why, sizeof why), 0);
}

TEST_F(Build, RebuildReplacesTheMachine)
{
    SnesMachine *first = build(CART_LOROM);
    ASSERT_NE(first, nullptr);
    SnesMachine *second = build(CART_HIROM, 0x100000);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(g_snes, second);
    EXPECT_EQ(g_cart->mapper, CART_HIROM);
    snes_machine_destroy();
    EXPECT_EQ(g_snes, nullptr);
    // The CPU state outlives the machine, so its RAM pointer has to be cleared along with it.
    EXPECT_EQ(g_cpu.wram, nullptr);
    m_ = nullptr;
}

} // namespace

namespace {

TEST_F(Build, AccessorsReachTheOneMachine)
{
    // These calls must come before build(): they show that the accessors accept having no machine.
    EXPECT_EQ(snes_machine_exists(), 0);
    EXPECT_EQ(snes_machine_wram(), nullptr);
    snes_machine_set_pad_word(0, 0xFFFF); // no machine: nothing happens
    snes_machine_owe_apu(5);
    SnesMachine *m = build(CART_LOROM);
    EXPECT_EQ(snes_machine_exists(), 1);
    EXPECT_EQ(snes_machine_wram(), m->wram);
    // A pad word keeps its low 12 bits: 0xF123 & 0x0FFF = 0x0123.
    snes_machine_set_pad_word(1, 0xF123);
    EXPECT_EQ(m->pad2, 0x0123);
    snes_machine_owe_apu(20000);
    snes_machine_apu_catch_up(); // clamps the owed clocks, then runs them
    EXPECT_EQ(m->apu_owed, 0.0);
    snes_machine_set_master_clock(77);
    EXPECT_EQ(m->master_clock, 77u);
    // The machine and the CPU state each hold a master clock. Giving them different values, 77 and
    // 99, shows which one snes_cpu_master_clock returns.
    g_cpu.master_clock = 99;
    EXPECT_EQ(snes_cpu_master_clock(), 99u);
    g_cpu_io_accesses = 5;
    snes_io_counters_reset();
    EXPECT_EQ(g_cpu_io_accesses, 0u);
    m->wram[3] = 1;
    snes_machine_hard_reset();
    EXPECT_EQ(m->wram[3], 0);
}

} // namespace

namespace {

// A new machine's DRAM-refresh accounting starts with its fresh clock; a
// console reset after the machine is gone touches none of its memory (the
// sanitizer build checks the second part).
TEST_F(Build, NewMachineForgetsTheOldOnesRefreshAndRegisters)
{
    snes_set_refresh_state(1300, 5000);
    ASSERT_NE(build(CART_LOROM), nullptr);
    // Starting from 1 means the zeros below must have been written by the getter.
    uint64_t remainder = 1, mark = 1;
    snes_get_refresh_state(&remainder, &mark);
    EXPECT_EQ(remainder, 0u);
    EXPECT_EQ(mark, 0u);
    snes_machine_destroy();
    m_ = nullptr;
    snes_console_reset(0);
    EXPECT_EQ(g_snes, nullptr);
}

} // namespace
