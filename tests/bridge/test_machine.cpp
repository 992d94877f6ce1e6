// Stand-in machine for the bridge tests (see test_machine.h).
#include "test_machine.h"

#include "core/cpu/cpu_bus_map.h"

#include <algorithm>
#include <cstring>
#include <iterator>

extern "C" {
// Emulates just enough of a console to run guest code: one flat byte array answers bus accesses,
// and a master clock drives the beam position, the NMI flag and the timer IRQs. Guest writes to
// $4200-$420A set the enables and compare times, snes_run_clocks advances time and raises the IRQ
// line, and reads of $4210 and $4211 acknowledge. Everything lives in globals shared by all tests,
// so reset() has to come before any other call.
CpuState g_cpu;
SnesMachine *g_snes;
Cartridge *g_cart;
}

namespace tmach {
namespace {
std::vector<uint8_t> g_mem(1u << 24);
SnesMachine g_machine;
Cartridge g_cartridge;
Counters g_counters;
bool g_fastrom;
bool g_mirrors;
bool g_unmapped[256];

// Line and dot clock are derived from the master clock: 357368 is 262 lines of 1364. Clock 306900
// gives v = 225 and h = 0. The NMI flag is set on the step from a line below 225 to one at or past
// it, so later calls in the same blanking period do not set it again after a read cleared it.
void timing_from_clock()
{
    uint16_t old_v = g_machine.v;
    uint64_t pos = g_machine.master_clock % 357368u;
    g_machine.v = uint16_t(pos / 1364u);
    g_machine.h = uint16_t(pos % 1364u);
    if (old_v < 225 && g_machine.v >= 225)
        g_machine.nmi_flag = 1;
}
} // namespace

void reset()
{
    std::fill(g_mem.begin(), g_mem.end(), 0);
    std::memset(&g_machine, 0, sizeof g_machine);
    std::memset(&g_cartridge, 0, sizeof g_cartridge);
    g_cartridge.mapper = CART_LOROM;
    // Pointers are set after the memsets, which would otherwise wipe them. Both wram pointers
    // alias g_mem, so a write through the bus and one through wram see the same byte.
    g_machine.cart = &g_cartridge;
    g_machine.wram = &g_mem[0x7E0000];
    // 511 lies beyond the limits the distance functions accept (340 and 261), so enabling a timer
    // IRQ has no effect until the guest writes a compare time.
    g_machine.htime = 0x1FF;
    g_machine.vtime = 0x1FF;
    g_snes = &g_machine;
    g_cart = &g_cartridge;
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.s = 0x01FF;
    g_cpu.m = 1;
    g_cpu.xf = 1;
    g_cpu.i = 1;
    g_cpu.wram = &g_mem[0x7E0000];
    g_counters = Counters{};
    g_fastrom = false;
    g_mirrors = false;
    std::fill(std::begin(g_unmapped), std::end(g_unmapped), false);
}

uint8_t &mem(uint32_t a)
{
    a &= 0xFFFFFF;
    if ((a & 0x400000) == 0 && (a & 0xFFFF) < 0x2000) // low work RAM mirror
        a = 0x7E0000u | (a & 0xFFFF);
    return g_mem[a];
}
void put(uint32_t a, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        mem(a++) = b;
}
// Writes bank $00 low byte first: vec(0xFFFC, 0x8000) puts $00 at $FFFC and $80 at $FFFD.
void vec(uint16_t at, uint16_t target)
{
    g_mem[at] = uint8_t(target);
    g_mem[at + 1] = uint8_t(target >> 8);
}
void load_lorom(const std::vector<uint8_t> &rom)
{
    for (size_t off = 0; off < rom.size(); off++) {
        // Offset 0x8000 goes to $01:8000 and $81:8000. These are two separate copies, so patching
        // one through mem() leaves the other unchanged.
        uint32_t bank = uint32_t(off / 0x8000), addr = 0x8000u + uint32_t(off % 0x8000);
        g_mem[(bank << 16) | addr] = rom[off];
        g_mem[((bank + 0x80) << 16) | addr] = rom[off];
    }
}
Counters &counters() { return g_counters; }
SnesMachine &machine() { return g_machine; }
void set_fastrom(bool on) { g_fastrom = on; }
void set_fastrom_mirrors(bool on) { g_mirrors = on; }
void unmap_bank(uint8_t bank) { g_unmapped[bank] = true; }

} // namespace tmach

using tmach::g_counters;

// Bit 6 of the bank is clear in $00-$3F and $80-$BF. $80:0010 becomes $7E:0010, and with mirrors
// on $80:9000 becomes $00:9000.
static uint32_t mirror_of(uint8_t bank, uint16_t addr)
{
    uint32_t a = (uint32_t(bank) << 16) | addr;
    // low work RAM appears in every system bank
    if (addr < 0x2000 && (bank & 0x40) == 0)
        return 0x7E0000u | addr;
    // low banks $00-$3F and $80-$BF share their ROM halves
    if (addr >= 0x8000 && (bank & 0x40) == 0 && tmach::g_mirrors)
        return a & 0x7FFFFF;
    return a;
}

extern "C" {

uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t addr)
{
    uint8_t v = tmach::g_mem[mirror_of(bank, addr)];
    if (addr == 0x4211 && (bank & 0x40) == 0) { // TIMEUP acknowledges the IRQ
        v = tmach::g_machine.irq_line ? 0x80 : 0;
        // Dropping the line also rearms the timers, since both distance functions return 0 while
        // it is up.
        tmach::g_machine.irq_line = 0;
    }
    if (addr == 0x4210 && (bank & 0x40) == 0) { // RDNMI
        v = (tmach::g_machine.nmi_flag || tmach::g_machine.nmi_active) ? 0x82 : 0x02;
        tmach::g_machine.nmi_flag = 0;
        tmach::g_machine.nmi_active = 0;
    }
    cpu->open_bus = v;
    return v;
}

uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t addr)
{
    g_counters.read16++;
    uint16_t lo = cpu_read8(cpu, bank, addr);
    // Two byte reads keep the register side effects: a word read at $4210 also acknowledges the
    // IRQ through $4211. The second address wraps within the bank.
    return uint16_t(lo | cpu_read8(cpu, bank, uint16_t(addr + 1)) << 8);
}

void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value)
{
    g_counters.write8++;
    cpu->open_bus = value;
    tmach::g_mem[mirror_of(bank, addr)] = value;
    if ((bank & 0x40) == 0) {
        SnesMachine &m = tmach::g_machine;
        switch (addr) {
        case 0x4200:
            m.nmi_enable = value >> 7;
            m.hirq_enable = (value >> 4) & 1;
            m.virq_enable = (value >> 5) & 1;
            // Turning off both timers withdraws an IRQ that is still pending.
            if (!m.hirq_enable && !m.virq_enable)
                m.irq_line = 0;
            break;
        // Each compare time has 9 bits spread over two registers, and a write keeps the other
        // part. $54 to $4207 and 1 to $4208 give 0x154, or 340.
        case 0x4207: m.htime = uint16_t((m.htime & 0x100) | value); break;
        case 0x4208: m.htime = uint16_t((m.htime & 0xFF) | (value & 1) << 8); break;
        case 0x4209: m.vtime = uint16_t((m.vtime & 0x100) | value); break;
        case 0x420A: m.vtime = uint16_t((m.vtime & 0xFF) | (value & 1) << 8); break;
        default: break;
        }
    }
}

void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value)
{
    g_counters.write16++;
    int w8 = g_counters.write8;
    cpu_write8(cpu, bank, addr, uint8_t(value));
    cpu_write8(cpu, bank, uint16_t(addr + 1), uint8_t(value >> 8));
    // Restores the byte count so that a word write counts once, in write16.
    g_counters.write8 = w8;
}

uint32_t cpu_access_cycles(uint32_t a)
{
    uint8_t bank = uint8_t(a >> 16);
    uint16_t addr = uint16_t(a);
    if (bank >= 0x40 && bank <= 0x7F)
        return 8;
    if (bank >= 0xC0)
        return tmach::g_fastrom ? 6 : 8;
    if (addr >= 0x8000)
        return (bank >= 0x80 && tmach::g_fastrom) ? 6 : 8;
    if (addr < 0x2000)
        return 8;
    if (addr < 0x4000)
        return 6;
    if (addr < 0x4200)
        return 12;
    if (addr < 0x6000)
        return 6;
    return 8;
}

// The stand-in machine has no page table: every read takes its decode.
const CpuBusPage *cpu_bus_direct_read_page(uint32_t, unsigned *)
{
    return nullptr;
}

int cart_is_fastrom_mirror(uint32_t a)
{
    return tmach::g_mirrors && uint16_t(a) >= 0x8000 && ((a >> 16) & 0x40) == 0;
}

void snes_account_refresh(void) {}
void snes_refresh_mark(void) {}

const uint8_t *cart_rom_address(const Cartridge *, uint8_t bank, uint16_t addr)
{
    if (addr < 0x8000 && (bank & 0x40) == 0)
        return nullptr;
    return &tmach::g_mem[(uint32_t(bank) << 16) | addr];
}

void cart_run_coprocessors(Cartridge *, uint64_t) { g_counters.coproc++; }

int cart_backs_code(const Cartridge *, uint8_t bank, uint16_t)
{
    return !tmach::g_unmapped[bank];
}

// Clocks until the next H-IRQ, with 0 meaning none is due. One htime unit is 4 clocks: htime 100
// at h = 100 gives 300, while at h = 400 it gives 1364, a whole line.
static uint32_t hirq_distance(const SnesMachine *m)
{
    if (!m->hirq_enable || m->irq_line || m->htime > 340)
        return 0;
    uint32_t a = m->htime * 4u;
    return m->h < a ? a - m->h : a - m->h + 1364u;
}

// V-IRQ alone (H-IRQ off): at the start of line vtime.
static uint32_t virq_distance(const SnesMachine *m)
{
    if (!m->virq_enable || m->hirq_enable || m->irq_line || m->vtime >= 262)
        return 0;
    // Being exactly at the compare line counts as passed, so the result is then a full frame of
    // 357368 and never a 0 that would read as no IRQ.
    uint32_t pos = uint32_t(m->v) * 1364u + m->h, at = uint32_t(m->vtime) * 1364u;
    return at > pos ? at - pos : at + 357368u - pos;
}

uint32_t snes_clocks_to_irq(const SnesMachine *m) { return hirq_distance(m); }

uint32_t snes_clocks_to_line(const SnesMachine *m, uint32_t line)
{
    if (line >= 262)
        return 0;
    uint64_t pos = uint64_t(m->v) * 1364u + m->h;
    uint64_t target = uint64_t(line) * 1364u;
    // Here 0 covers both a line out of range and a beam already at the start of the line.
    if (pos == target)
        return 0;
    return uint32_t(target > pos ? target - pos : target + 357368u - pos);
}

uint32_t snes_run_clocks(SnesMachine *m, uint32_t clocks)
{
    uint32_t used = clocks;
    uint32_t d = hirq_distance(m);
    uint32_t vd = virq_distance(m);
    if (d && d <= clocks) {
        // An H-IRQ ends the run one clock past its point, if the request allows: d = 300 uses 301
        // of 1000 clocks but 300 of 300. The V-IRQ distance is 0 while H-IRQ is enabled, so the
        // two branches never compete.
        used = d + 1 > clocks ? clocks : d + 1;
        m->irq_line = 1;
        m->irq_count++;
    } else if (vd && vd <= clocks) {
        used = vd;
        m->irq_line = 1;
        m->irq_count++;
    }
    m->master_clock += used;
    tmach::timing_from_clock();
    return used;
}

void snes_catch_up(SnesMachine *m, uint64_t target)
{
    g_counters.catch_up++;
    g_counters.last_catch_up = target;
    if (target < m->master_clock) {
        m->master_clock = target;
        return;
    }
    while (m->master_clock < target) {
        uint64_t left = target - m->master_clock;
        uint32_t ask = left > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(left);
        // A short run means an IRQ was raised, so the loop stops before the target and leaves the
        // caller to deal with it.
        if (snes_run_clocks(m, ask) < ask)
            break;
    }
}

void snes_apu_catch_up(SnesMachine *) { g_counters.apu_catch_up++; }

uint8_t snes_read(SnesMachine *, uint32_t a)
{
    // Goes through the CPU bus, so it acknowledges $4210 and $4211 and changes g_cpu.open_bus like
    // a guest read.
    return cpu_read8(&g_cpu, uint8_t(a >> 16), uint16_t(a));
}

void snes_set_live_hdma(SnesMachine *m, int flag) { m->replay_hdma = !flag; }
void snes_set_irq_timing(int) {}
void dma_start(struct DmaBlock *, uint8_t, int) {}
void dma_hdma_init(struct DmaBlock *) {}
void dma_hdma_run_line(struct DmaBlock *) {}

} // extern "C"
