// Fast-forwards of slice runs on the stand-in machine: the D9 wait, the
// vertical-blank jump at the title's $4212 poll sites, and the stable-poll
// and quiescence detection with its replay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bridge/bridge.h"
#include "core/runtime/game_info.h"
#include "test_machine.h"
#include "title/title_idle_loops.h"

namespace {

constexpr uint32_t kD9Loop = 0xC084B2;

// What the bridge left in the CpuState and its counters when an address
// hook ran (right after the fast-forwards of that step).
struct Seen {
    bool hit = false;
    uint64_t master = 0, cycles = 0, aux = 0, pending = 0, steps = 0;
    int coproc = 0, apu_flushes = 0;
    uint16_t a = 0;
    uint8_t z = 0;
};
Seen g_seen;

void remember(CpuState *cpu, uint32_t)
{
    if (g_seen.hit)
        return;
    g_seen.hit = true;
    g_seen.master = cpu->master_clock;
    g_seen.cycles = cpu->cpu_cycles;
    g_seen.aux = cpu->aux_clock;
    g_seen.pending = g_interp_bus.pending_apu_clocks;
    g_seen.steps = interp_step_total();
    g_seen.coproc = tmach::counters().coproc;
    g_seen.apu_flushes = tmach::counters().apu_catch_up;
    g_seen.a = cpu->a;
    g_seen.z = cpu->z;
}

const InterpResumeRecord &last_resume()
{
    return *interp_resume_at(interp_resume_total() - 1);
}

class IdleLoops : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmach::reset();
        for (const char *n : kSwitches)
            unsetenv(n);
        interp_bridge_reset_switches();
        interp_clear_registrations();
        title_register_idle_loops();
        interp_set_deadline(0);
        interp_take_wait_flag();
        snes_frame = 0;
        g_seen = Seen{};
        g_interp_bus.pending_apu_clocks = 0;
    }
    void TearDown() override
    {
        for (const char *n : kSwitches)
            unsetenv(n);
        interp_bridge_reset_switches();
        interp_clear_registrations();
        interp_register_idle_loops(nullptr);
        interp_set_deadline(0);
        snes_frame = 0;
        g_interp_bus.pending_apu_clocks = 0;
    }
    static constexpr const char *kSwitches[] = {"ORVANE_NO_D9FF", "ORVANE_NO_VBLANK_FF", "ORVANE_VFF_LOG",
                                                "ORVANE_INTERP_STEP_CAP", "ORVANE_INTERP_TRACE"};

    // Both clocks at one point of the frame.
    void at_clock(uint64_t clock)
    {
        g_cpu.master_clock = clock;
        g_cpu.aux_clock = clock;
        tmach::machine().master_clock = clock;
        tmach::machine().v = uint16_t(clock % 357368u / 1364u);
        tmach::machine().h = uint16_t(clock % 357368u % 1364u);
    }

    // A slice that ends by the stop list at `stop` (the hook there records
    // the state first).
    int32_t slice_until(uint32_t start, uint32_t stop, uint32_t *first = nullptr)
    {
        interp_register_address_hook(stop, remember);
        const uint32_t stops[1] = {stop};
        return interp_call(&g_cpu, start, g_cpu.s, first, nullptr, INTERP_MODE_SLICE, 0, 0, 0, stops, 1, 0);
    }

    // The D9 loop of the title in bank $C0, its V-IRQ armed at line 216,
    // the processor in the state the wait expects.
    void d9_setup(uint8_t byte)
    {
        tmach::put(kD9Loop, {0xA5, 0xD9, 0xF0, 0xFC, 0xE8, 0xCB}); // LDA $D9 ; BEQ ; INX ; WAI
        tmach::mem(0x0000D9) = byte;
        SnesMachine &m = tmach::machine();
        m.virq_enable = 1;
        m.vtime = 216;
        g_cpu.i = 0;
        g_cpu.m = 1;
        g_cpu.e = 0;
        g_cpu.d = 0;
    }
};

// ------------------------------------------------------------ D9 wait

TEST_F(IdleLoops, D9WaitWithZeroByteRunsToTheIrqLine)
{
    struct Case {
        uint64_t start;
        uint32_t resume;
    };
    // The V-IRQ at line 216 (294,624 clocks) rises at a pass boundary from
    // clock 0 (during a branch: resume at the load) and in the middle of a
    // pass from clock 18 (during the load: resume at the branch).
    for (const Case &c : {Case{0, 0xC084B2}, Case{18, 0xC084B4}}) {
        SetUp();
        d9_setup(0);
        at_clock(c.start);
        const uint64_t steps = interp_step_total();
        EXPECT_EQ(interp_call_slice(&g_cpu, kD9Loop), 1);
        EXPECT_EQ(interp_step_total(), steps) << "no instruction was interpreted";
        EXPECT_EQ(last_resume().reason, INTERP_REASON_D9_IRQ);
        EXPECT_EQ(interp_resume_pc(), c.resume);
        const uint64_t spent = g_cpu.master_clock - c.start;
        EXPECT_EQ(g_cpu.master_clock, 294624u);
        EXPECT_EQ(spent % 18, 0u);
        EXPECT_EQ(g_cpu.cpu_cycles * 6, spent) << "3 cycles and 18 clocks for the load and for the branch";
        EXPECT_EQ(g_cpu.aux_clock, g_cpu.master_clock);
        EXPECT_TRUE(tmach::machine().irq_line);
        EXPECT_EQ(g_cpu.a & 0xFF, 0);
        EXPECT_EQ(g_cpu.z, 1);
    }
}

TEST_F(IdleLoops, D9WaitWithNonZeroByteContinuesAfterTheLoop)
{
    d9_setup(0x85);
    g_cpu.a = 0x1200;
    g_interp_bus.pending_apu_clocks = 100;
    const uint64_t steps = interp_step_total();
    uint32_t first = 0xDEAD;
    EXPECT_EQ(slice_until(kD9Loop, 0xC084B6, &first), 1);
    ASSERT_TRUE(g_seen.hit);
    EXPECT_EQ(g_seen.steps, steps) << "the loop was not interpreted";
    EXPECT_EQ(g_seen.cycles, 5u);
    EXPECT_EQ(g_seen.master, 30u);
    EXPECT_EQ(g_seen.pending, 100u) << "the wait does not feed the sound module";
    EXPECT_EQ(g_seen.a, 0x1285);
    EXPECT_EQ(g_seen.z, 0);
    EXPECT_EQ(g_cpu.n, 1);
    // The step ended without an instruction but counted: the first-address
    // out is written only after an instruction of step 0.
    EXPECT_EQ(first, 0xDEADu);
}

TEST_F(IdleLoops, D9WaitEndsAtTheDeadline)
{
    d9_setup(0);
    tmach::machine().vtime = 216;
    interp_set_deadline(1000);
    EXPECT_EQ(interp_call_slice(&g_cpu, kD9Loop), 1);
    EXPECT_EQ(last_resume().reason, INTERP_REASON_D9_DEADLINE);
    EXPECT_GE(g_cpu.master_clock, 1000u);
    EXPECT_LT(g_cpu.master_clock, 1036u);
}

TEST_F(IdleLoops, D9WaitPreconditions)
{
    struct Case {
        const char *name;
        void (*spoil)();
    };
    const Case cases[] = {
        {"vtime 215", [] { tmach::machine().vtime = 215; }},
        {"D = $0100", [] { g_cpu.d = 0x0100; }},
        {"emulation mode", [] { g_cpu.e = 1; }},
        {"other bytes", [] { tmach::mem(kD9Loop + 3) = 0xFB; tmach::mem(kD9Loop + 4) = 0xE8; }},
        {"no V-IRQ", [] { tmach::machine().virq_enable = 0; }},
        {"switched off", [] { setenv("ORVANE_NO_D9FF", "1", 1); }},
    };
    for (const Case &c : cases) {
        SetUp();
        d9_setup(1);
        tmach::mem(0x0000D9 + 0x100) = 1; // the byte D = $0100 reads
        c.spoil();
        const uint64_t steps = interp_step_total();
        interp_call_slice(&g_cpu, kD9Loop);
        EXPECT_GE(interp_step_total() - steps, 2u) << c.name << ": interpreted";
        EXPECT_NE(last_resume().reason, INTERP_REASON_D9_IRQ) << c.name;
    }
    // The control case: nothing spoilt, nothing interpreted before $84B6.
    SetUp();
    d9_setup(1);
    slice_until(kD9Loop, 0xC084B6);
    EXPECT_EQ(g_seen.steps, interp_step_total());
}

TEST_F(IdleLoops, D9ByteTestIsMadeOncePerProcess)
{
    d9_setup(1);
    slice_until(kD9Loop, 0xC084B6);
    ASSERT_TRUE(g_seen.hit);
    EXPECT_EQ(g_seen.master, 30u);
    // The ROM changes under the same process: the answer stays.
    tmach::mem(kD9Loop + 3) = 0xFB;
    g_seen = Seen{};
    at_clock(0);
    g_cpu.cpu_cycles = 0;
    slice_until(kD9Loop, 0xC084B6);
    ASSERT_TRUE(g_seen.hit);
    EXPECT_EQ(g_seen.master, 30u) << "still simulated";
    // Forgetting the answer (a new process) makes the test again.
    interp_bridge_reset_switches();
    const uint64_t steps = interp_step_total();
    interp_set_deadline(2000);
    interp_call_slice(&g_cpu, kD9Loop);
    EXPECT_GT(interp_step_total(), steps);
}

// ------------------------------------------------------------ vertical-blank jump

struct VffCase {
    const char *name;
    std::vector<uint8_t> code; // at the poll site
    uint32_t site;
    uint16_t v;
    uint16_t vtime; // 0: no V-IRQ
    uint64_t clock_base; // a whole number of frames plus this, with V and H set apart
    uint64_t skip;
};

class VblankJump : public IdleLoops, public ::testing::WithParamInterface<VffCase> {};

TEST_P(VblankJump, SkipsWholeLoopPeriods)
{
    const VffCase &c = GetParam();
    std::vector<uint8_t> code = c.code;
    for (size_t k = 0; k < code.size(); k++)
        tmach::mem(c.site + uint32_t(k)) = code[k];
    snes_frame = 20;
    g_cpu.i = 0;
    at_clock(uint64_t(c.v) * 1364u);
    if (c.clock_base) {
        // a console reset: the master clock went on, the beam restarted
        const uint64_t clock = c.clock_base;
        g_cpu.master_clock = g_cpu.aux_clock = clock;
        tmach::machine().master_clock = clock;
        tmach::machine().v = c.v;
        tmach::machine().h = 0;
    }
    if (c.vtime) {
        tmach::machine().virq_enable = 1;
        tmach::machine().vtime = c.vtime;
    }
    const uint64_t m0 = g_cpu.master_clock;
    setenv("ORVANE_VFF_LOG", "1", 1);
    testing::internal::CaptureStderr();
    slice_until(c.site, c.site);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(g_seen.hit);
    EXPECT_EQ(g_seen.master - m0, c.skip) << err;
    EXPECT_EQ(g_seen.cycles, 0u) << "the jump leaves cpu_cycles";
    EXPECT_EQ(g_seen.aux, m0) << "and aux_clock";
    EXPECT_EQ(g_seen.coproc, 0) << "and the coprocessors";
    EXPECT_NE(err.find("skip=" + std::to_string(c.skip) + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[VFF] entry f=20 pc=" + [&] {
                  char b[8];
                  snprintf(b, sizeof b, "%06X", c.site);
                  return std::string(b);
              }()),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VblankJump,
    ::testing::Values(VffCase{"bpl", {0xAD, 0x12, 0x42, 0x10, 0xFB}, 0xC0849E, 100, 0, 0, 170520},
                      VffCase{"bpl_virq_first", {0xAD, 0x12, 0x42, 0x10, 0xFB}, 0xC0849E, 100, 150, 0, 68166},
                      VffCase{"long_bmi", {0xAF, 0x12, 0x42, 0x00, 0x30, 0xFA}, 0xC8F40F, 230, 0, 0, 43632},
                      VffCase{"after_console_reset", {0xAD, 0x12, 0x42, 0x10, 0xFB}, 0xC0849E, 100, 0,
                              5u * 357368u + 12345u, 170520}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(IdleLoops, VblankJumpNotTaken)
{
    struct Case {
        const char *name;
        void (*setup)();
    };
    const Case cases[] = {
        {"deadline set", [] { interp_set_deadline(10000000); }},
        {"first 10 frames", [] { snes_frame = 10; }},
        {"H-IRQ on", [] { tmach::machine().hirq_enable = 1; tmach::machine().htime = 0x1FF; }},
        {"switched off", [] { setenv("ORVANE_NO_VBLANK_FF", "1", 1); }},
        {"not a poll site", [] { tmach::put(0xC0849E, {0xEA}); tmach::put(0xC0849F, {0xAD, 0x12, 0x42, 0x10, 0xFB}); }},
        {"I set", [] { g_cpu.i = 1; }},
    };
    for (const Case &c : cases) {
        SetUp();
        tmach::put(0xC0849E, {0xAD, 0x12, 0x42, 0x10, 0xFB});
        snes_frame = 20;
        g_cpu.i = 0;
        at_clock(100u * 1364u);
        setenv("ORVANE_VFF_LOG", "1", 1);
        c.setup();
        const uint32_t site = std::string(c.name) == "not a poll site" ? 0xC0849F : 0xC0849E;
        testing::internal::CaptureStderr();
        slice_until(site, site);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(g_seen.hit) << c.name;
        EXPECT_EQ(g_seen.master, 100u * 1364u) << c.name;
        EXPECT_EQ(err.find("[VFF] fire"), std::string::npos) << c.name;
        // The entry line still shows where the loop was met, once the jump
        // is tried at all (no deadline, I clear).
        const std::string name = c.name;
        const bool entry = site == 0xC0849E && name != "I set" && name != "deadline set";
        EXPECT_EQ(err.find("[VFF] entry") != std::string::npos, entry) << c.name << err;
    }
}

TEST_F(IdleLoops, VblankJumpLeavesTheSkipBeyond64ChunksPending)
{
    tmach::put(0xC0849E, {0xAD, 0x12, 0x42, 0x10, 0xFB});
    snes_frame = 20;
    g_cpu.i = 0;
    at_clock(100u * 1364u);
    const uint64_t before = 64u * 188220u; // already pending: 64 chunks' worth
    g_interp_bus.pending_apu_clocks = before;
    slice_until(0xC0849E, 0xC0849E);
    ASSERT_TRUE(g_seen.hit);
    EXPECT_EQ(g_seen.pending, 170520u);
    EXPECT_EQ(g_seen.apu_flushes, 64);
}

// ------------------------------------------------------------ detection

TEST_F(IdleLoops, QuiescentLoopsEndTheSlice)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> code;
        uint64_t steps;
    };
    std::vector<uint8_t> long_loop(65, 0xEA); // 65 NOPs and a BRA back: 66 instructions
    long_loop.push_back(0x80);
    long_loop.push_back(uint8_t(-67));
    const Case cases[] = {
        {"branch to itself", {0x80, 0xFE}, 65},
        {"two instructions", {0xEA, 0x80, 0xFD}, 66},
        {"longer than the history", long_loop, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        setenv("ORVANE_INTERP_STEP_CAP", "1000", 1);
        interp_bridge_reset_switches();
        for (size_t k = 0; k < c.code.size(); k++)
            tmach::mem(0x008000 + uint32_t(k)) = c.code[k];
        const uint64_t steps = interp_step_total();
        testing::internal::CaptureStderr();
        int32_t r = interp_call_slice(&g_cpu, 0x008000);
        testing::internal::GetCapturedStderr();
        if (c.steps) {
            EXPECT_EQ(r, 1) << c.name;
            EXPECT_EQ(interp_step_total() - steps, c.steps) << c.name;
            EXPECT_EQ(last_resume().reason, INTERP_REASON_QUIESCENT) << c.name;
            EXPECT_EQ(interp_resume_pc(), 0x008000u) << c.name;
        } else {
            EXPECT_EQ(r, 0) << c.name << ": never quiescent, bails at the cap";
            EXPECT_EQ(last_resume().reason, INTERP_REASON_STEP_CAP) << c.name;
        }
    }
}

// LDA $10 ; BEQ back: a poll of a work-RAM byte (a volatile read) at a
// listed address.
class StablePoll : public IdleLoops {
protected:
    void SetUp() override
    {
        IdleLoops::SetUp();
        tmach::put(0x008000, {0xA5, 0x10, 0xF0, 0xFC});
        g_cpu.i = 1;
        g_cpu.x = 0x1234;
        g_cpu.d = 0;
        interp_register_listed_address(0x008000);
    }
    uint64_t run_to(uint64_t deadline)
    {
        const uint64_t steps = interp_step_total();
        interp_set_deadline(deadline);
        int32_t r = interp_call_slice(&g_cpu, 0x008000);
        last_result = r;
        interp_set_deadline(0);
        return interp_step_total() - steps;
    }
    int32_t last_result = -1;
};

TEST_F(StablePoll, ReplaysTheLoopTimingToTheDeadline)
{
    const uint64_t interpreted = run_to(100000);
    EXPECT_EQ(last_result, 1);
    EXPECT_EQ(interpreted, 66u) << "replayed from the step that found the loop";
    EXPECT_EQ(last_resume().reason, INTERP_REASON_DEADLINE);
    // One pass on the stand-in's clocks: LDA dp 24 (3 cycles), BEQ taken 22
    // (3 cycles); the replay stops at a pass boundary or after the load.
    const uint64_t clock = g_cpu.master_clock, cycles = g_cpu.cpu_cycles;
    EXPECT_GE(clock, 100000u);
    EXPECT_LT(clock, 100000u + 24u);
    const uint64_t passes = clock / 46;
    if (clock % 46 == 0) {
        EXPECT_EQ(cycles, passes * 6);
        EXPECT_EQ(interp_resume_pc(), 0x008000u);
    } else {
        EXPECT_EQ(clock % 46, 24u);
        EXPECT_EQ(cycles, passes * 6 + 3);
        EXPECT_EQ(interp_resume_pc(), 0x008002u);
    }
    EXPECT_EQ(g_cpu.x, 0x1234) << "registers from the recorded slot";
    EXPECT_EQ(g_cpu.z, 1);
}

TEST_F(StablePoll, ReplayRefusals)
{
    static DmaBlock dma;
    static int fake_chip;
    struct Case {
        const char *name;
        void (*spoil)();
    };
    const Case cases[] = {
        {"no listed addresses", [] { interp_clear_registrations(); }},
        {"IRQs on and I clear", [] { g_cpu.i = 0; tmach::machine().virq_enable = 1; tmach::machine().vtime = 300; }},
        {"SuperFX", [] { tmach::machine().cart->gsu = reinterpret_cast<GsuState *>(&fake_chip); }},
        {"Cx4", [] { tmach::machine().cart->cx4 = reinterpret_cast<Cx4State *>(&fake_chip); }},
        {"SA-1", [] { tmach::machine().cart->sa1 = reinterpret_cast<Sa1State *>(&fake_chip); }},
        {"HDMA to $2180", [] {
             std::memset(&dma, 0, sizeof dma);
             dma.channels[3].hdma_enabled = 1;
             dma.channels[3].b_addr = 0x80;
             tmach::machine().dma = &dma;
         }},
    };
    for (const Case &c : cases) {
        SetUp();
        c.spoil();
        const uint64_t interpreted = run_to(20000);
        EXPECT_GT(interpreted, 400u) << c.name << ": interpreted up to the deadline";
        EXPECT_EQ(last_resume().reason, INTERP_REASON_DEADLINE) << c.name;
        tmach::machine().cart->gsu = nullptr;
        tmach::machine().cart->cx4 = nullptr;
        tmach::machine().cart->sa1 = nullptr;
        tmach::machine().dma = nullptr;
    }
    // HDMA that has ended, or goes elsewhere, does not refuse.
    SetUp();
    std::memset(&dma, 0, sizeof dma);
    dma.channels[0].hdma_enabled = 1;
    dma.channels[0].b_addr = 0x80;
    dma.channels[0].terminated = 1;
    dma.channels[1].hdma_enabled = 1;
    dma.channels[1].b_addr = 0x18;
    tmach::machine().dma = &dma;
    EXPECT_EQ(run_to(20000), 66u);
    tmach::machine().dma = nullptr;
}

TEST_F(StablePoll, ReplayAtTheStepCapBailsWithTheTrace)
{
    setenv("ORVANE_INTERP_STEP_CAP", "1000", 1);
    setenv("ORVANE_INTERP_TRACE", "1", 1);
    interp_bridge_reset_switches();
    testing::internal::CaptureStderr();
    run_to(100000000);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(last_result, 0);
    EXPECT_EQ(last_resume().reason, INTERP_REASON_STEP_CAP);
    EXPECT_EQ(err.find("[interp_cap]"), std::string::npos) << "no cap report: " << err;
    EXPECT_NE(err.find("[interp_trace] BAIL entry=$008000"), std::string::npos) << err;
    EXPECT_NE(err.find("[interp_edges] last"), std::string::npos);
    EXPECT_NE(err.find("[interp_resume] last"), std::string::npos);
    // 66 interpreted steps and 1000 - 66 replayed ones: the clock went on
    // by the recorded loop time of every replayed step.
    EXPECT_GT(g_cpu.master_clock, 46u * 490);
    EXPECT_LT(g_cpu.master_clock, 46u * 510);
}

// ------------------------------------------------------------ the title's table

TEST_F(IdleLoops, TitleTableNamesTheLoopsOfThisTitle)
{
    // A poll site outside the title's table is left alone, the table's own
    // sites are taken; without a table nothing is.
    tmach::put(0xCC0553, {0xAD, 0x12, 0x42, 0x10, 0xFB});
    snes_frame = 20;
    g_cpu.i = 0;
    at_clock(100u * 1364u);
    slice_until(0xCC0553, 0xCC0553);
    EXPECT_EQ(g_seen.master, 100u * 1364u + 170520u);

    SetUp();
    interp_register_idle_loops(nullptr);
    d9_setup(1);
    const uint64_t steps = interp_step_total();
    slice_until(kD9Loop, 0xC084B6);
    EXPECT_EQ(g_seen.steps - steps, 2u) << "no table: the loop is interpreted";
}

} // namespace
