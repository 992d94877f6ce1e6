// The CPU bus's page table: direct pages must read and write exactly what the
// full decode does, report the same counters to the interpreter, and follow
// the cartridge when its memory changes.
#include "machine_fixture.h"

#include "core/bridge/bridge.h"
#include "core/cpu/cpu_bus_map.h"

using namespace machine_test;

namespace {

// Compares the page table's shortcut with the slower address decode. Each test builds a machine
// through the fixture, points g_cpu.wram at its work RAM where the CPU is used, and fetches the
// table with cpu_bus_map() after the build. The board-driven tests walk sample addresses over the
// whole table and skip pages marked CPU_BUS_DECODE; the others look at chosen pages, swap
// cartridge memory under a live table, and compare interpreter counters. decoded_byte supplies the
// expected location, independently of the table.
struct Board {
    const char *name;
    uint8_t mapper;
    uint32_t rom_size, sram_size;
};

// Joins the machine fixture with a Board parameter, so each TEST_P below runs once per board in
// the list.
class BusMapBoard : public MachineTest, public ::testing::WithParamInterface<Board> {};

// The byte the full decode of the CPU bus reaches for a plain-memory page.
uint8_t *decoded_byte(uint32_t a)
{
    // Tries work RAM, then battery RAM, then ROM; a negative offset means the address is not in
    // that region.
    uint8_t bank = uint8_t(a >> 16);
    uint16_t addr = uint16_t(a);
    int32_t off = cpu_wram_offset(bank, addr);
    if (off >= 0)
        return g_cpu.wram + off;
    off = cart_sram_offset(bank, addr);
    if (off >= 0)
        return g_sram + off;
    // The cast only lets the three regions share one return type. Callers must not write through
    // the result, since it may point into ROM.
    return const_cast<uint8_t *>(snes_rom_pointer(a));
}

// Addresses at both ends and inside every page of every bank.
template <typename Fn> void each_sample(Fn fn)
{
    // Pages are 4 KB, so 0x000 and 0xFFF are the first and last bytes; the ends show up an
    // off-by-one in a page's base.
    static const uint16_t inside[] = {0x000, 0x001, 0x7FF, 0xFFE, 0xFFF};
    for (uint32_t page = 0; page < CPU_BUS_PAGES; page++)
        for (uint16_t o : inside)
            fn((page << CPU_BUS_PAGE_SHIFT) | o, page);
}

TEST_P(BusMapBoard, DirectPagesReadWhatTheFullDecodeReads)
{
    const Board &b = GetParam();
    ASSERT_NE(build(b.mapper, b.rom_size, b.sram_size), nullptr);
    // The multiplier alone repeats every 256 bytes. The shifted term adds 8 per 4 KB page, so the
    // 32 pages of work RAM hold different bytes at the same offset and a page mapped to the wrong
    // place is noticed.
    for (uint32_t i = 0; i < SNES_WRAM_SIZE; i++)
        g_snes->wram[i] = uint8_t(i * 7 + (i >> 9));
    for (uint32_t i = 0; i < g_sram_size; i++)
        g_sram[i] = uint8_t(i * 13 + 5);
    g_cpu.wram = g_snes->wram;
    const CpuBusMap *map = cpu_bus_map();
    ASSERT_NE(map, nullptr);
    int direct = 0, rom = 0, sram = 0;
    each_sample([&](uint32_t a, uint32_t page) {
        const CpuBusPage &p = map->pages[page];
        // These pages go through the full decode anyway, so they have no shortcut to compare.
        if (p.read == CPU_BUS_DECODE)
            return;
        direct++;
        // Pages that read directly but ignore writes are counted as ROM; those that are plain
        // memory both ways are counted as battery RAM. Work RAM has its own read kind and falls in
        // neither count.
        rom += p.write == CPU_BUS_IGNORE;
        sram += p.read == CPU_BUS_MEMORY && p.write == CPU_BUS_MEMORY;
        uint8_t bank = uint8_t(a >> 16);
        EXPECT_EQ(cpu_read8(&g_cpu, bank, uint16_t(a)), *decoded_byte(a)) << b.name << std::hex << " $" << a;
        // The two cycle entries correspond to the FastROM setting being off and on.
        EXPECT_EQ(p.cycles[0], cpu_access_cycles_with(a, 0)) << std::hex << a;
        EXPECT_EQ(p.cycles[1], cpu_access_cycles_with(a, 1)) << std::hex << a;
        EXPECT_EQ(p.non_memory != 0, interp_is_non_memory(a) != 0) << std::hex << a;
        EXPECT_EQ(p.io != 0, interp_is_io_address(a) != 0) << std::hex << a;
    });
    // work RAM in 7E/7F and the low mirrors of 128 system banks
    EXPECT_GE(direct, 5 * (32 + 128 * 2));
    EXPECT_GT(rom, 0) << b.name;
    // Battery RAM smaller than one 4 KB page is not required to have a direct page.
    if (b.sram_size >= 0x1000) {
        EXPECT_GT(sram, 0) << b.name;
    }
}

TEST_P(BusMapBoard, DirectWritesLandWhereTheFullDecodePutsThem)
{
    const Board &b = GetParam();
    ASSERT_NE(build(b.mapper, b.rom_size, b.sram_size), nullptr);
    g_cpu.wram = g_snes->wram;
    std::vector<uint8_t> rom_before(g_cart->rom, g_cart->rom + g_cart->rom_size);
    const CpuBusMap *map = cpu_bus_map();
    ASSERT_NE(map, nullptr);
    uint8_t value = 1;
    each_sample([&](uint32_t a, uint32_t page) {
        if (map->pages[page].write == CPU_BUS_DECODE)
            return;
        // Gives 8, 43 and so on; two consecutive values are never equal, so a lost write cannot
        // pass by finding the byte just written to a mirror.
        value = uint8_t(value * 5 + 3);
        cpu_write8(&g_cpu, uint8_t(a >> 16), uint16_t(a), value);
        // The open bus value changes even when the page ignores the write.
        EXPECT_EQ(g_cpu.open_bus, value);
        if (map->pages[page].write != CPU_BUS_IGNORE) {
            EXPECT_EQ(*decoded_byte(a), value) << b.name << std::hex << " $" << a;
        }
    });
    EXPECT_EQ(std::vector<uint8_t>(g_cart->rom, g_cart->rom + g_cart->rom_size), rom_before) << "ROM stays as it was";
}

// The name function puts the board's name in the test name; it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Boards, BusMapBoard,
                         ::testing::Values(Board{"lorom", CART_LOROM, 0x80000, 0},
                                           Board{"lorom_sram", CART_LOROM, 0x100000, 0x8000},
                                           Board{"lorom_small_sram", CART_LOROM, 0x80000, 0x800},
                                           Board{"hirom_sram", CART_HIROM, 0x200000, 0x2000},
                                           Board{"dsp1_lorom", CART_DSP1_LOROM, 0x100000, 0x800},
                                           Board{"dsp1_hirom_sram", CART_DSP1_HIROM, 0x200000, 0x2000},
                                           Board{"cx4", CART_CX4, 0x100000, 0}),
                         [](const ::testing::TestParamInfo<Board> &info) { return std::string(info.param.name); });

// The fixture without a parameter, for tests that choose their own cartridge.
class BusMap : public MachineTest {};

TEST_F(BusMap, CoprocessorWindowsAndIoStayWithTheFullDecode)
{
    ASSERT_NE(build(CART_DSP1_LOROM, 0x100000, 0), nullptr);
    const CpuBusMap *map = cpu_bus_map();
    ASSERT_NE(map, nullptr);
    // DSP-1 ports at $00-$1F:6000-7FFF, I/O at $00:2000-5FFF
    for (uint32_t a : {0x006000u, 0x1F7000u, 0x802000u, 0x004000u, 0x003000u})
        EXPECT_EQ(map->pages[a >> CPU_BUS_PAGE_SHIFT].read, CPU_BUS_DECODE) << std::hex << a;
    snes_machine_destroy();
    for (uint8_t mapper : {uint8_t(CART_SUPERFX), uint8_t(CART_SA1), uint8_t(CART_SDD1)}) {
        ASSERT_NE(build(mapper, 0x100000, 0x2000), nullptr);
        // Fetched again for each mapper, since the previous machine was destroyed. ROM areas must
        // stay with the decode on these three, while work RAM remains direct.
        map = cpu_bus_map();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->pages[0x008000 >> CPU_BUS_PAGE_SHIFT].read, CPU_BUS_DECODE) << int(mapper);
        EXPECT_EQ(map->pages[0xC00000 >> CPU_BUS_PAGE_SHIFT].read, CPU_BUS_DECODE) << int(mapper);
        EXPECT_EQ(map->pages[0x7E0000 >> CPU_BUS_PAGE_SHIFT].read, CPU_BUS_WRAM) << int(mapper);
        snes_machine_destroy();
    }
}

TEST_F(BusMap, FollowsTheCartridgeWhenItsMemoryChanges)
{
    ASSERT_NE(build(CART_LOROM, 0x80000, 0x8000), nullptr);
    g_cpu.wram = g_snes->wram;
    uint8_t before = cpu_read8(&g_cpu, 0x80, 0x8000);
    EXPECT_EQ(before, g_cart->rom[0]);
    std::vector<uint8_t> other(0x80000, 0xA5);
    uint8_t *own = g_cart->rom;
    g_cart->rom = other.data();
    // Only the pointer changed, with no call to announce it, so the read itself must notice and
    // use the new memory.
    EXPECT_EQ(cpu_read8(&g_cpu, 0x80, 0x8000), 0xA5);
    g_cart->rom = own;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x80, 0x8000), before);

    g_sram[0x10] = 0x11;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0010), 0x11);
    std::vector<uint8_t> sram(0x8000, 0x22);
    uint8_t *own_sram = g_sram;
    g_sram = sram.data();
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0010), 0x22);
    cpu_write8(&g_cpu, 0x70, 0x0010, 0x33);
    EXPECT_EQ(sram[0x10], 0x33);
    g_sram_size = 0;  // no battery RAM any more: the page goes back to the full decode
    // This access makes the table notice the zero size, so it must come before the page is
    // inspected. The write must not reach the old buffer, which still holds 0x33.
    cpu_write8(&g_cpu, 0x70, 0x0010, 0x44);
    EXPECT_EQ(g_cpu_bus_map.pages[0x700].read, CPU_BUS_DECODE);
    EXPECT_EQ(sram[0x10], 0x33);
    g_sram = own_sram;
    g_sram_size = 0x8000;
    // The original memory still holds 0x11 because the writes in between went to the substitute.
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0010), 0x11);
}

TEST_F(BusMap, InterpreterCountsDirectReadsLikeTheFullDecode)
{
    ASSERT_NE(build(CART_LOROM, 0x80000, 0x8000), nullptr);
    g_cpu.wram = g_snes->wram;
    for (int fast = 0; fast < 2; fast++) {
        g_cpu_fastrom = uint8_t(fast);
        for (uint32_t a : {0x000123u, 0x7E4567u, 0x7F0001u, 0x808000u, 0x00FFFFu, 0xC12345u, 0x700010u, 0xF00020u}) {
            // The counters are global and keep running, so the checks use differences from this
            // copy.
            const InterpBusCounters before = g_interp_bus;
            // Counting is on only around the one read, so an exact difference of 1 access can be
            // expected.
            g_interp_bus.counting = 1;
            uint8_t v = interp_bus_read8(&g_cpu, a);
            g_interp_bus.counting = 0;
            EXPECT_EQ(v, *decoded_byte(a)) << std::hex << a;
            EXPECT_EQ(g_interp_bus.insn_bus_accesses - before.insn_bus_accesses, 1u);
            EXPECT_EQ(g_interp_bus.insn_bus_clocks - before.insn_bus_clocks, cpu_access_cycles_with(a, fast))
                << std::hex << a;
            EXPECT_EQ(g_interp_bus.non_memory_reads - before.non_memory_reads, interp_is_non_memory(a) ? 1u : 0u)
                << std::hex << a;
            EXPECT_EQ(g_interp_bus.volatile_reads - before.volatile_reads, interp_is_io_address(a) ? 1u : 0u)
                << std::hex << a;
            // A direct read must still leave its address on the cartridge bus and its value on the
            // open bus, as the full decode does.
            EXPECT_EQ(g_cart->bus_address, a);
            EXPECT_EQ(g_cpu.open_bus, v);
        }
    }
    // A global setting, put back so later tests start with FastROM off.
    g_cpu_fastrom = 0;
}

}  // namespace
