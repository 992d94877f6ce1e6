// The bus of recompiled code: word rules, open bus, access cycles, I/O
// dispatch, watch hooks, refresh accounting.
#include "chips/apu/module/apu.h"
#include "core/interp/interp_cpu.h"
#include "machine_fixture.h"

// Exercises the memory accessors of recompiled code and their side effects against a small machine
// built anew in each test. Values are planted in work RAM, the ROM image or the global g_cpu, one
// access is made, and the result is compared with memory, the open bus latch, the access counters
// or the clock. Several hooks and counters are globals, so tests compare counters with a saved
// start value and take their hooks out again. The function declared here is a recompiled body
// whose stores to $1E72 and $1E79 drive one of the watch tests.
extern "C" void toy_store_watched_bytes(void);

using namespace machine_test;

namespace {

class CpuBus : public MachineTest {};

TEST_F(CpuBus, WordAtEndOfWramBankWrapsInsideTheBank)
{
    build(CART_LOROM);
    // The marker 0x99 sits at the next linear offset: an access that ran on into bank $7F would
    // give 0x9934 instead of 0x1234.
    g_cpu.wram[0xFFFF] = 0x34;
    g_cpu.wram[0x0000] = 0x12;
    g_cpu.wram[0x10000] = 0x99;
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, 0xFFFF), 0x1234);
    // The high byte is read last, so it is what stays on the bus.
    EXPECT_EQ(g_cpu.open_bus, 0x12);
    g_cpu.wram[0x1FFFF] = 0x78;
    g_cpu.wram[0x10000] = 0x56;
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7F, 0xFFFF), 0x5678);
}

TEST_F(CpuBus, WordAtLowRamEndSplitsIntoWramAndIo)
{
    build(CART_LOROM);
    g_cpu.wram[0x1FFF] = 0xAB;
    // A value unlike 0xAB shows that the high byte comes from the latch as the low read left it,
    // not from the one before the word: 0x5CAB would mean the latch was not updated in between.
    g_cpu.open_bus = 0x5C;
    uint64_t io = g_cpu_io_accesses;
    // $2000 is not a register: the high byte is the open bus left by the low one
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x1FFF), 0xABAB);
    // The counter moves by 256 for an access that reaches I/O. Only the high half of this word
    // does, so the read adds 256 and the write below another 256.
    EXPECT_EQ(g_cpu_io_accesses, io + 256);

    cpu_write16(&g_cpu, 0x00, 0x1FFF, 0xBEEF);
    EXPECT_EQ(g_cpu.wram[0x1FFF], 0xEF);
    EXPECT_EQ(g_cpu.wram[0x2000], 0x00); // the high byte went to I/O $2000
    EXPECT_EQ(g_cpu_io_accesses, io + 512);
}

TEST_F(CpuBus, WordWriteInWramBankStaysInBank)
{
    build(CART_LOROM);
    // The same wrap as for reads: 0x34 goes to $7E:FFFF and 0x12 to $7E:0000, leaving the first
    // byte of bank $7F untouched.
    cpu_write16(&g_cpu, 0x7E, 0xFFFF, 0x1234);
    EXPECT_EQ(g_cpu.wram[0xFFFF], 0x34);
    EXPECT_EQ(g_cpu.wram[0x0000], 0x12);
    EXPECT_EQ(g_cpu.wram[0x10000], 0x00);
}

struct WatchCall {
    uint32_t offset, pc, next;
};
// At namespace scope, so that the hook lambdas can append to it without a capture. It outlives a
// test, which is why each user clears it first.
std::vector<WatchCall> watch_calls;

TEST_F(CpuBus, WatchHookReportsWordOffsets)
{
    build(CART_LOROM);
    watch_calls.clear();
    g_cpu_wram_watch = [](uint32_t o, uint32_t pc, uint32_t n) { watch_calls.push_back({o, pc, n}); };
    // A word write makes one call, not one per byte. For the word at $1E74 both offset and next
    // name its second byte, $1E75; for the word at $1E71 offset stays on the first byte and next
    // names the second, $1E72.
    cpu_write16(&g_cpu, 0x7E, 0x1E74, 0x0102);
    cpu_write16(&g_cpu, 0x7E, 0x1E71, 0x0304); // second byte touches $1E72
    cpu_write8(&g_cpu, 0x00, 0x1E79, 5);
    cpu_write8(&g_cpu, 0x00, 0x1E7A, 5);       // outside the range
    // Four writes, three calls: $1E79 is reported and $1E7A is not. ASSERT stops here on a wrong
    // count, before the indexing below could run past the vector.
    ASSERT_EQ(watch_calls.size(), 3u);
    EXPECT_EQ(watch_calls[0].offset, 0x1E75u);
    EXPECT_EQ(watch_calls[0].next, 0x1E75u);
    EXPECT_EQ(watch_calls[1].offset, 0x1E71u);
    EXPECT_EQ(watch_calls[1].next, 0x1E72u);
    EXPECT_EQ(watch_calls[2].offset, 0x1E79u);
    g_cpu_wram_watch = nullptr;
}

// Returns the NOP opcode for every address, so the interpreter can run one instruction anywhere
// without a memory image.
uint8_t nop_read(void *, uint32_t) { return 0xEA; }
void no_write(void *, uint32_t, uint8_t) {}

TEST_F(CpuBus, WatchHookGetsTheLastOpcodeAddressForWritesOfRecompiledCode)
{
    build(CART_LOROM);
    // the interpreter last fetched an opcode at $80:9ABC; a recompiled body
    // then stores into the watched range
    InterpCpu cpu{};
    cpu.read = nop_read;
    cpu.write = no_write;
    cpu.pb = 0x80;
    cpu.pc = 0x9ABC;
    cpu.e = cpu.m = cpu.xf = 1;
    // One step is enough to record bank and address as a 24-bit value, $80 and $9ABC giving
    // 0x809ABC. Recompiled code fetches no opcodes, so this value still stands when its stores
    // reach the hook.
    runOpcode(&cpu);
    ASSERT_EQ(interp_last_opcode_address(), 0x809ABCu);
    watch_calls.clear();
    g_cpu_wram_watch = [](uint32_t o, uint32_t pc, uint32_t n) { watch_calls.push_back({o, pc, n}); };
    toy_store_watched_bytes();
    // Taken out before the assertions, since a failing ASSERT leaves the function at once and
    // would keep the hook installed.
    g_cpu_wram_watch = nullptr;
    ASSERT_EQ(watch_calls.size(), 2u);
    EXPECT_EQ(watch_calls[0].offset, 0x1E72u);
    EXPECT_EQ(watch_calls[0].pc, 0x809ABCu);
    EXPECT_EQ(watch_calls[1].offset, 0x1E79u);
    EXPECT_EQ(watch_calls[1].pc, 0x809ABCu);
    EXPECT_EQ(watch_calls[1].next, 0x1E79u);
}

TEST_F(CpuBus, LoRomCoprocessorWindowKeepsOpenBus)
{
    build(CART_LOROM);
    g_cpu.open_bus = 0x77;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x6000), 0x77);
    EXPECT_EQ(g_cpu.open_bus, 0x77);
    // LoROM shows image offset 0 at $8000, so $8001 is rom_[1]. Unlike the unmapped read before
    // it, this one drives the bus and replaces the latch.
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x8001), rom_[1]);
    EXPECT_EQ(g_cpu.open_bus, rom_[1]);
}

TEST_F(CpuBus, UnmappedIoReadsOpenBus)
{
    build(CART_LOROM);
    g_cpu.open_bus = 0x42;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x2500), 0x42);
    // Still 0x42 only because the read of $2500 left the latch as it was.
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4400), 0x42);
}

TEST_F(CpuBus, RomWordAtImageEndDoesNotReadPastTheBuffer)
{
    // 32 KB image: $00:FFFF is the last byte; its word partner is $01:0000
    // through the map (work RAM), never the byte after the image.
    build(CART_LOROM, 0x8000);
    // Low work RAM shows through at $01:0000, so this byte is the high half expected for the word
    // at $00:FFFF.
    g_cpu.wram[0] = 0x5A;
    uint16_t w = cpu_read16(&g_cpu, 0x00, 0xFFFF);
    EXPECT_EQ(w & 0xFF, rom_[0x7FFF]);
    EXPECT_EQ(w >> 8, 0x5A);
    // HiROM bank $C0:FFFF on a 64 KB image: partner is $C0:0000 (wraps in bank)
    build(CART_HIROM, 0x10000);
    w = cpu_read16(&g_cpu, 0xC0, 0xFFFF);
    EXPECT_EQ(w & 0xFF, rom_[0xFFFF]);
    EXPECT_EQ(w >> 8, rom_[0x0000]);
}

TEST_F(CpuBus, FallbackPointerWordReadsThroughTheMap)
{
    build(CART_LOROM, 0x8000);
    // $00:4400 is I/O for bytes; $00:7FFF is the unmapped window: open bus.
    g_cpu.open_bus = 0x11;
    // The word straddles two regions: $00:7FFF gives the latch, 0x11, and $00:8000 gives the first
    // byte of the image.
    uint16_t w = cpu_read16(&g_cpu, 0x00, 0x7FFF);
    EXPECT_EQ(w & 0xFF, 0x11);
    EXPECT_EQ(w >> 8, rom_[0]);
}

// Expected master clocks for one access at addr: slow while the FastROM flag is clear, fast once
// it is set.
struct CycleCase {
    uint32_t addr;
    uint32_t slow, fast;
};

class AccessCycles : public MachineTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(AccessCycles, BeforeAndAfterMemsel)
{
    build(CART_LOROM);
    const CycleCase &c = GetParam();
    EXPECT_EQ(cpu_access_cycles(c.addr), c.slow);
    // MEMSEL through the machine bus does not change the FastROM flag
    snes_write(m_, 0x00420D, 1);
    EXPECT_EQ(cpu_access_cycles(c.addr), c.slow);
    // The flag follows writes made through the recompiled bus, in both directions; the write of 0
    // below also leaves it clear for the next case.
    cpu_write8(&g_cpu, 0x00, 0x420D, 1);
    EXPECT_EQ(cpu_access_cycles(c.addr), c.fast);
    cpu_write8(&g_cpu, 0x00, 0x420D, 0);
    EXPECT_EQ(cpu_access_cycles(c.addr), c.slow);
}

// The flag matters only for the ROM addresses in banks $80 and up, which drop from 8 to 6. ROM in
// the lower banks, RAM and I/O have equal columns, with $4016 slowest at 12.
INSTANTIATE_TEST_SUITE_P(Table, AccessCycles,
                         ::testing::Values(CycleCase{0x808000, 8, 6}, CycleCase{0x008000, 8, 8},
                                           CycleCase{0xC00000, 8, 6}, CycleCase{0x7E0000, 8, 8},
                                           CycleCase{0x400000, 8, 8}, CycleCase{0x001000, 8, 8},
                                           CycleCase{0x002100, 6, 6}, CycleCase{0x004016, 12, 12},
                                           CycleCase{0x004200, 6, 6}, CycleCase{0x006000, 8, 8},
                                           CycleCase{0x80FFFF, 8, 6}));

TEST_F(CpuBus, IoWordToApuPortsWritesHighByteFirst)
{
    build(CART_LOROM);
    capture_port_writes();
    // Port 0 changes last, so a sound program waiting on it finds port 1 already filled.
    snes_io_write16(0x2140, 0x1234);
    ASSERT_EQ(port_writes().size(), 2u);
    EXPECT_EQ(port_writes()[0].addr, 0x2141);
    EXPECT_EQ(port_writes()[0].value, 0x12);
    EXPECT_EQ(port_writes()[1].addr, 0x2140);
    EXPECT_EQ(port_writes()[1].value, 0x34);
}

TEST_F(CpuBus, ApuPortAccessesAreCounted)
{
    build(CART_LOROM);
    capture_port_writes();
    uint64_t io = g_cpu_io_accesses, apu = g_cpu_apu_port_accesses;
    cpu_write8(&g_cpu, 0x00, 0x2141, 9);
    cpu_write16(&g_cpu, 0x00, 0x2142, 0x0102);
    // Counted per access, not per byte: one byte write and one word write add 2 x 256 = 512,
    // though three port writes are captured.
    EXPECT_EQ(g_cpu_io_accesses, io + 512);
    EXPECT_EQ(g_cpu_apu_port_accesses, apu + 512);
    EXPECT_EQ(port_writes().size(), 3u);
}

TEST_F(CpuBus, ReadHooksCanChangePortValues)
{
    build(CART_LOROM);
    // A hook returns 1 after replacing the value and 0 to let the port's own value through. It is
    // asked for each byte, so a word read at $2140 has just its high half changed.
    g_apu_read_hooks[0] = [](uint16_t addr, uint8_t *v) {
        if (addr != 0x2141) return 0;
        *v = 0xAA;
        return 1;
    };
    g_apu_read_hook_count = 1;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x2141), 0xAA);
    // The low byte is the sound module's own port 0, which depends on how far
    // its boot program has run; only the hooked high byte is fixed.
    uint16_t word = cpu_read16(&g_cpu, 0x00, 0x2140);
    EXPECT_EQ(word >> 8, 0xAA);
    EXPECT_EQ(word & 0xFF, m_->apu ? apu_cpu_port_read(m_->apu, 0) : 0);
    // A count of zero switches the hooks off; the entry left in the array is then not called.
    g_apu_read_hook_count = 0;
}

TEST_F(CpuBus, WmdataAndPortThroughIo)
{
    build(CART_LOROM);
    // The three registers build one address: 0x00 + 0x20 x 256 + 0x01 x 65,536 = 0x12000. Writes
    // and reads of $2180 share it and the write steps it by one, so the later read finds 0x12001.
    cpu_write8(&g_cpu, 0x00, 0x2181, 0x00);
    cpu_write8(&g_cpu, 0x00, 0x2182, 0x20);
    cpu_write8(&g_cpu, 0x00, 0x2183, 0x01);
    cpu_write8(&g_cpu, 0x00, 0x2180, 0x99);
    EXPECT_EQ(g_cpu.wram[0x12000], 0x99);
    EXPECT_EQ(m_->wram_port, 0x12001u);
    g_cpu.wram[0x12001] = 0x66;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x2180), 0x66);
}

TEST_F(CpuBus, ManualStrobeThroughRecompiledBusLatchesPads)
{
    build(CART_LOROM);
    m_->pad1 = 0x0A05; // B, Select, A, L: bits 0, 2, 8, 11... with 9 = X
    // Writing 1 and then 0 latches the pads. Each read then shifts out one bit, lowest first, so
    // reads 0, 2, 9 and 11 return 1 for 0x0A05.
    cpu_write8(&g_cpu, 0x00, 0x4016, 1);
    cpu_write8(&g_cpu, 0x00, 0x4016, 0);
    uint16_t seen = 0;
    for (int i = 0; i < 16; i++) seen |= static_cast<uint16_t>((cpu_read8(&g_cpu, 0x00, 0x4016) & 1) << i);
    EXPECT_EQ(seen, 0x0A05);
    // The 17th read: once the 16 bits are out, the port gives 1.
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4016) & 1, 1);
}

TEST_F(CpuBus, IoWriteCatchesTheMachineUp)
{
    build(CART_LOROM);
    g_cpu.master_clock = 2000;
    cpu_write8(&g_cpu, 0x00, 0x4202, 3);
    EXPECT_EQ(m_->master_clock, 2000u);
    EXPECT_EQ(m_->v, 1);
}

TEST_F(CpuBus, DramRefresh)
{
    build(CART_LOROM);
    g_cpu.master_clock = 1000;
    snes_refresh_mark();
    // Three whole lines and 5 clocks have passed since the mark: 3 x 40 = 120 clocks are charged
    // and the 5 are carried over. The new mark includes the charge, so refresh time is not itself
    // counted as elapsed time.
    g_cpu.master_clock = 1000 + 1364 * 3 + 5;
    snes_account_refresh();
    EXPECT_EQ(g_cpu.master_clock, 1000u + 1364 * 3 + 5 + 120);
    uint64_t rem, mark;
    snes_get_refresh_state(&rem, &mark);
    EXPECT_EQ(rem, 5u);
    EXPECT_EQ(mark, g_cpu.master_clock);

    // a long gap drops the backlog and adds nothing
    g_cpu.master_clock += 6000000;
    uint64_t before = g_cpu.master_clock;
    snes_account_refresh();
    EXPECT_EQ(g_cpu.master_clock, before);
    snes_get_refresh_state(&rem, nullptr);
    EXPECT_EQ(rem, 0u);

    // no mark: nothing is charged
    snes_set_refresh_state(0, 0);
    g_cpu.master_clock += 1364 * 10;
    before = g_cpu.master_clock;
    snes_account_refresh();
    EXPECT_EQ(g_cpu.master_clock, before);
}

TEST_F(CpuBus, MirrorTests)
{
    build(CART_HIROM, 0x100000);
    // The answer depends on the cartridge built: bank $40 counts as a HiROM mirror here and not
    // after the LoROM build below.
    EXPECT_TRUE(cart_is_hirom_mirror(0x401234));
    EXPECT_TRUE(cart_is_hirom_mirror(0xC08000));
    EXPECT_FALSE(cart_is_hirom_mirror(0x7E0000));
    EXPECT_FALSE(cart_is_hirom_mirror(0x008000));
    EXPECT_TRUE(cart_is_fastrom_mirror(0x808000));
    build(CART_LOROM, 0x80000);
    EXPECT_FALSE(cart_is_hirom_mirror(0x408000));
    EXPECT_TRUE(cart_is_fastrom_mirror(0x808000));
    EXPECT_FALSE(cart_is_fastrom_mirror(0x006000));
}

TEST_F(CpuBus, PackAndUnpackP)
{
    CpuState c{};
    // 0xA5 is 1010 0101, read from the top bit as n, v, m, xf, dec, i, z, c. Neighbouring flags
    // mostly differ, so a swapped pair would show.
    cpu_unpack_p(&c, 0xA5);
    EXPECT_EQ(c.n, 1);
    EXPECT_EQ(c.v, 0);
    EXPECT_EQ(c.m, 1);
    EXPECT_EQ(c.xf, 0);
    EXPECT_EQ(c.dec, 0);
    EXPECT_EQ(c.i, 1);
    EXPECT_EQ(c.z, 0);
    EXPECT_EQ(c.c, 1);
    EXPECT_EQ(cpu_pack_p(&c), 0xA5);
}

TEST_F(CpuBus, WramAndSramOffsets)
{
    build(CART_HIROM, 0x100000, 0x2000);
    EXPECT_EQ(cpu_wram_offset(0x7E, 0x1234), 0x1234);
    EXPECT_EQ(cpu_wram_offset(0x7F, 0x1234), 0x11234);
    EXPECT_EQ(cpu_wram_offset(0x80, 0x1FFF), 0x1FFF);
    // -1 means the address is not in work RAM; 0 could not say so, being a valid offset.
    EXPECT_EQ(cpu_wram_offset(0x40, 0x1000), -1);
    EXPECT_EQ(cart_sram_offset(0x00, 0x6000), 0);
    EXPECT_EQ(cart_sram_offset(0x20, 0x6001), 1);
    EXPECT_EQ(cart_sram_offset(0x00, 0x8000), -1);
    // $7FFF is the last byte of the 8 KB window, so the low byte 0xFE lands at offset 0x1FFF, the
    // end of the battery RAM.
    cpu_write16(&g_cpu, 0x30, 0x7FFF, 0xCAFE);
    EXPECT_EQ(g_sram[0x1FFF], 0xFE);
    // the high byte's address $30:8000 is ROM: dropped
    EXPECT_EQ(cpu_read16(&g_cpu, 0x30, 0x7FFF) & 0xFF, 0xFE);
}

} // namespace
