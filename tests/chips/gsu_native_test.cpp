// The title's additions to the GSU: native hooks, the shadow GSU and the
// widescreen replay into wide buffers.
#include "gsu_fixture.h"

namespace {

using GsuNative = GsuTest;

// Shared between a test and its callback through the hook entry's context pointer. handle decides
// whether the callback takes the routine over, and resume is the address it then hands back in
// hook_continue.
struct HookLog {
    std::vector<uint32_t> calls;
    bool handle = true;
    uint16_t resume = 0;
};

// Logs the address before deciding, so a declined call is counted too. When it takes over it
// leaves 0x77 in R5, a register routine() does not touch, and raises hook_handled; the GSU lowers
// that again, which HandledHookSkipsTheRoutine checks.
void hook(GsuState *gsu, uint32_t address, void *context)
{
    auto *log = static_cast<HookLog *>(context);
    log->calls.push_back(address);
    if (!log->handle) return;
    gsu->r[5] = 0x77;  // the routine done natively
    gsu->hook_handled = 1;
    gsu->hook_continue = log->resume;
}

// Each two-byte IBT loads a register with its own number, so the registers show which instructions
// ran. With the hook at $8002 resuming at $8006, R2 and R3 stay 0 while R1 and R4 hold 1 and 4.
std::vector<uint8_t> routine()
{
    GsuAsm a;
    a.ibt(1, 1);          // $8000
    a.ibt(2, 2);          // $8002: the hooked routine
    a.ibt(3, 3);          // $8004
    a.ibt(4, 4);          // $8006: where the hook continues
    a.stop();
    return a.done();
}

TEST_F(GsuNative, HandledHookSkipsTheRoutine)
{
    HookLog log;
    log.resume = 0x8006;
    // Both entries match the same address and share one log, so a second dispatch would show up as
    // a second call.
    GsuNativeHook hooks[] = {{0x008002, hook, &log}, {0x008002, hook, &log}};
    g->hooks = hooks;
    g->hook_count = 2;
    ASSERT_TRUE(run_program(routine()));
    ASSERT_EQ(log.calls.size(), 1u);  // the first matching entry only
    EXPECT_EQ(log.calls[0], 0x008002u);
    EXPECT_EQ(reg(1), 1);
    EXPECT_EQ(reg(2), 0);
    EXPECT_EQ(reg(3), 0);
    EXPECT_EQ(reg(4), 4);
    EXPECT_EQ(reg(5), 0x77);
    EXPECT_EQ(g->hook_handled, 0);
}

// A hook that leaves hook_handled at 0 only observes: the instruction at its address still runs,
// so R2 and R3 are loaded and R5 stays 0.
TEST_F(GsuNative, UnhandledHookLeavesTheRoutineToRun)
{
    HookLog log;
    log.handle = false;
    GsuNativeHook hooks[] = {{0x008002, hook, &log}};
    g->hooks = hooks;
    g->hook_count = 1;
    ASSERT_TRUE(run_program(routine()));
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(reg(2), 2);
    EXPECT_EQ(reg(3), 3);
    EXPECT_EQ(reg(5), 0);
}

// By the time the delay slot executes, R15 already follows the branch to the target. The hook must
// therefore match the address the instruction was fetched from, $8002, and not one worked out from
// R15.
TEST_F(GsuNative, HookAddressOfADelaySlotIsWhereItWasFetched)
{
    GsuAsm a;
    a.br(BRA, "target");  // $8000
    a.inc(6);             // $8002: delay slot
    a.stop();
    while (a.here() < 0x10) a.nop();
    a.label("target").stop();
    HookLog log;
    log.handle = false;
    GsuNativeHook hooks[] = {{0x008002, hook, &log}};
    g->hooks = hooks;
    g->hook_count = 1;
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_EQ(log.calls.size(), 1u);
    // The declined hook must neither drop the delay slot nor run it twice.
    EXPECT_EQ(reg(6), 1);
}

// Filled in by the two shadow callbacks; run is the input among the fields, the value the start
// hook returns.
struct ShadowLog {
    int starts = 0;
    int finishes = 0;
    int run = 1;
    GsuState *finished = nullptr;
    uint16_t r3 = 0;
    uint16_t main_r15_at_start = 0;
};

// Gets the shadow's RAM before the shadow runs, so the 40 written at $0010 changes the shadow's
// result and leaves the main GSU's 10 alone. Returning 0 calls the shadow run off.
int shadow_start(void *context, GsuState *main_gsu, uint8_t *shadow_ram)
{
    auto *log = static_cast<ShadowLog *>(context);
    log->starts++;
    log->main_r15_at_start = main_gsu->r[15];
    shadow_ram[0x10] = 40;  // the shadow sees its own input
    return log->run;
}

void shadow_finish(void *context, GsuState *shadow)
{
    auto *log = static_cast<ShadowLog *>(context);
    log->finishes++;
    log->finished = shadow;
    // R3 is read inside the callback, while the shadow still holds the registers of the finished
    // run.
    if (shadow) log->r3 = shadow->r[3];
}

// Loads the word at $0010, adds one and stores it at $0020, leaving the sum in R3. The main GSU
// turns 10 into 11, the shadow 40 into 41, so each result tells whose RAM was used.
std::vector<uint8_t> add_routine()
{
    GsuAsm a;
    // Opcode F3 is IWT R3 without a prefix, LM with ALT1 and SM with ALT2; the address follows low
    // byte first.
    a.alt1().b({0xF3, 0x10, 0x00});  // LM R3, ($0010)
    a.inc(3);
    a.alt2().b({0xF3, 0x20, 0x00});  // SM ($0020), R3
    a.stop();
    return a.done();
}

// Links a second GsuState to the main one. Its entry, bank 0 and R15 $8000, is where run_program
// starts, so in shadow mode an ordinary run triggers it.
class GsuShadow : public GsuTest {
protected:
    GsuState *shadow = nullptr;
    ShadowLog log;
    void SetUp() override
    {
        GsuTest::SetUp();
        // Created with neither ROM nor RAM: the program it runs is the main GSU's, and its RAM is
        // a copy that is at least as large as the main GSU's.
        shadow = gsu_create(nullptr, 0, 0);
        shadow->shadow_entry_bank = 0;
        shadow->shadow_entry_r15 = 0x8000;
        shadow->shadow_start = shadow_start;
        shadow->shadow_finish = shadow_finish;
        shadow->shadow_context = &log;
        g->shadow = shadow;
        g->mode = GSU_MODE_SHADOW;
        g->ram[0x10] = 10;
    }
    void TearDown() override
    {
        // Unlinked first, so the main GSU holds no pointer to a destroyed shadow when the base
        // TearDown destroys it in turn.
        g->shadow = nullptr;
        gsu_destroy(shadow);
        GsuTest::TearDown();
    }
};

TEST_F(GsuShadow, RunsOnARamCopyAndItsFinishHookSeesItsRegisters)
{
    ASSERT_TRUE(run_program(add_routine()));
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.main_r15_at_start, 0x8000);
    ASSERT_EQ(log.finishes, 1);
    EXPECT_EQ(log.finished, shadow);
    EXPECT_EQ(log.r3, 41);
    EXPECT_EQ(reg(3), 11);          // the main GSU on its own RAM
    EXPECT_EQ(g->ram[0x20], 11);
    EXPECT_EQ(shadow->ram[0x20], 41);
    EXPECT_NE(shadow->ram, g->ram);
    EXPECT_GE(shadow->shadow_ram_size, g->ram_size);
    EXPECT_EQ(shadow->shadow_running, 0);
}

TEST_F(GsuShadow, StartHookReturningZeroNeverRunsIt)
{
    log.run = 0;
    ASSERT_TRUE(run_program(add_routine()));
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.finishes, 0);
}

// Each run breaks one condition and keeps the other: first a wrong entry in shadow mode, then the
// right entry with the mode off. The counters are checked once, after both.
TEST_F(GsuShadow, OtherEntryOrModeDoesNotStartIt)
{
    shadow->shadow_entry_r15 = 0x9000;
    ASSERT_TRUE(run_program(add_routine()));
    g->mode = GSU_MODE_NONE;
    shadow->shadow_entry_r15 = 0x8000;
    start(0x8000);
    ASSERT_TRUE(run());
    EXPECT_EQ(log.starts, 0);
    EXPECT_EQ(log.finishes, 0);
}

// The replayed routine plots one row from the first to the second extent word.
std::vector<uint8_t> row_routine(int y)
{
    GsuAsm a;
    // R1 is the x that PLOT draws at and steps by one; R5 is the last x. Both come from RAM, so
    // changing the two words changes the row's width without touching the program.
    a.alt1().b({0xF1, 0x00, 0x01});  // LM R1, ($0100)
    a.alt1().b({0xF5, 0x02, 0x01});  // LM R5, ($0102)
    a.iwt(2, y).ibt(0, 3).color();
    a.label("loop").plot();
    // The loop goes on while R5 - R1 is not negative, so the second extent is drawn as well.
    // Extents 0 and 255 give 256 pixels and leave R1 at 256.
    a.from(5).alt3().b({0x61});       // CMP R1: R5 - R1
    a.br(BGE, "loop").nop();
    a.stop();
    return a.done();
}

// The test owns every buffer of the replay: working copies of the GSU state and RAM, a byte per
// pixel for the colour, and a mask byte set to 1 where the replay plotted.
class GsuReplay : public GsuTest {
protected:
    std::vector<uint8_t> pixels = std::vector<uint8_t>(GSU_WIDE_BUFFER_SIZE);
    std::vector<uint8_t> mask = std::vector<uint8_t>(GSU_WIDE_BUFFER_SIZE);
    std::vector<uint8_t> state_copy = std::vector<uint8_t>(GSU_CORE_SIZE);
    std::vector<uint8_t> ram_copy;
    void SetUp() override
    {
        GsuTest::SetUp();
        // Sized from g->ram_size, so it has to wait until the base SetUp has created the GSU.
        ram_copy.assign(g->ram_size, 0);
        g->mode = GSU_MODE_WIDE_REPLAY;
        g->wide_pixels = pixels.data();
        g->wide_mask = mask.data();
        g->state_copy = state_copy.data();
        g->ram_copy = ram_copy.data();
        g->wide_entry_bank = 0;
        g->wide_entry_r15 = 0x8000;
        g->wide_first_offset = 0x100;
        g->wide_second_offset = 0x102;
        g->wide_height = 8;
        gsu_write_register(g, 0x303A, 0x01);
    }
    // Stores both words low byte first at $0100 and $0102, the addresses row_routine loads from
    // and wide_first_offset and wide_second_offset name.
    void extents(uint16_t first, uint16_t second)
    {
        g->ram[0x100] = uint8_t(first);
        g->ram[0x101] = uint8_t(first >> 8);
        g->ram[0x102] = uint8_t(second);
        g->ram[0x103] = uint8_t(second >> 8);
    }
};

TEST_F(GsuReplay, WidensTheRoutinesExtentAndPlotsWide)
{
    g->wide_extra = 64;
    extents(0, 255);
    // a picture already in the bitplane screen: pixel (5, 1) colour 9
    GsuAsm pre;
    // RPIX pushes the plotted pixel out of the pixel cache into RAM, where the later replay can
    // find it as part of the existing screen.
    pre.ibt(0, 9).color().iwt(1, 5).iwt(2, 1).plot().rpix().stop();
    load(pre.done(), 0x4000);  // bank $00:$C000
    start(0xC000);
    ASSERT_TRUE(run());
    EXPECT_EQ(g->wide_armed, 0);  // another entry: not armed
    load(row_routine(2));
    start(0x8000);
    // Arming and the width, 256 + 2 x 64 = 384, are settled by the register write that starts the
    // GSU, before any clocks are run.
    EXPECT_EQ(g->wide_armed, 1);
    EXPECT_EQ(g->wide_width, 384);
    ASSERT_TRUE(run());
    EXPECT_EQ(g->wide_due, 0);
    EXPECT_EQ(g->wide_result, 1);
    const uint32_t w = 384;
    EXPECT_EQ(mask[2 * w + 63], 0);
    EXPECT_EQ(mask[2 * w + 64], 1);   // extra + first
    EXPECT_EQ(pixels[2 * w + 64], 3);
    EXPECT_EQ(mask[2 * w + 383], 1);  // 2 x extra + second
    EXPECT_EQ(pixels[1 * w + 5 + 64], 9);  // the copied screen, shifted by extra
    EXPECT_EQ(mask[1 * w + 5 + 64], 0);
    // The main GSU still read 0 and 255; with the widened words R1 would have ended at 384.
    EXPECT_EQ(g->r[1], 256);  // the main GSU ran the routine as it is
}

// COLOR takes the low byte of the word, so the main GSU plots with $34. In the replay the word
// reads 0, colour 0 is transparent and no mask byte is set, while the original RAM keeps its
// value.
TEST_F(GsuReplay, ListedOffsetsAreZeroedInTheCopy)
{
    g->wide_extra = 8;
    extents(0, 15);
    g->ram[0x200] = 0x34;
    g->ram[0x201] = 0x12;
    g->wide_offsets[0] = 0x200;
    g->wide_offsets[1] = 0xFFFF;  // its second byte lies outside RAM: skipped
    g->wide_offset_count = 2;
    // the routine copies the word at $0200 into the row's colour
    GsuAsm a;
    a.alt1().b({0xF0, 0x00, 0x02}).color();  // LM R0, ($0200); COLOR
    a.ibt(1, 0).ibt(2, 0).plot().stop();
    load(a.done());
    start(0x8000);
    ASSERT_TRUE(run());
    EXPECT_EQ(g->wide_result, 1);
    EXPECT_EQ(mask[0], 0);  // colour 0 in the replay: nothing marked
    EXPECT_EQ(g->ram[0x200], 0x34);
}

TEST_F(GsuReplay, ArmingRules)
{
    // Extents 0 to 255 span 256 pixels: 256 + 2 x 272 is exactly 800, and 273 gives 802. An extent
    // word at 0xFFFF would need its high byte at 0x10000, just past the 64 KB of RAM.
    const struct { const char *name; uint16_t extra, first, second, first_offset; bool armed; } cases[] = {
        {"fits 800", 272, 0, 255, 0x100, true},
        {"wider than 800", 273, 0, 255, 0x100, false},
        {"second below first", 16, 20, 10, 0x100, false},
        {"extent word outside RAM", 16, 0, 10, 0xFFFF, false},
        {"no extra width", 0, 0, 10, 0x100, false},
    };
    load(row_routine(0));
    for (const auto &c : cases) {
        g->wide_extra = c.extra;
        g->wide_first_offset = c.first_offset;
        extents(c.first, c.second);
        start(0x8000);
        EXPECT_EQ(g->wide_armed, c.armed) << c.name;
        // The GSU is not run here, so the armed flag and GO are cleared by hand to give the next
        // case a fresh start.
        g->wide_armed = 0;
        g->sfr &= uint16_t(~GSU_SFR_GO);
    }
}

// Asks for 255 lines at the full width of 800. Row 250 must leave the whole mask empty although
// the replay succeeds, while row 191 is still drawn, from column 272 + 0 to column 2 x 272 + 255 =
// 799.
TEST_F(GsuReplay, HeightIsClampedToTheBuffers)
{
    g->wide_extra = 272;  // width 800
    g->wide_height = 255;
    extents(0, 255);
    load(row_routine(250));
    start(0x8000);
    ASSERT_TRUE(run());
    EXPECT_EQ(g->wide_result, 1);
    for (uint8_t v : mask) ASSERT_EQ(v, 0);
    g->wide_height = 255;
    load(row_routine(191));
    start(0x8000);
    ASSERT_TRUE(run());
    EXPECT_EQ(mask[191u * 800u + 272u], 1);
    EXPECT_EQ(mask[191u * 800u + 799u], 1);
}

// The main GSU reads 0 from the first extent word and stops. The replay reads 0 + 4 there, takes
// the branch and loops, so only the replay hits its guard, and the main run still ends normally.
TEST_F(GsuReplay, GuardMessageWhenTheReplayNeverStops)
{
    g->wide_extra = 4;
    extents(0, 8);
    // stops when the first extent word is 0, else loops for ever
    GsuAsm r;
    r.alt1().b({0xF1, 0x00, 0x01});  // LM R1, ($0100)
    // LM sets no flags, so subtracting 0 from R1 is what gives BNE a zero flag to test.
    r.from(1).alt2().b({0x60});      // SUB #0: flags from R1
    r.br(BNE, "forever").nop();
    r.stop();
    r.label("forever").br(BRA, "forever").nop();
    load(r.done());
    start(0x8000);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(run());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[superfx] widescreen replay exceeded guard\n"), std::string::npos);
    EXPECT_EQ(g->wide_result, 0);
}

}  // namespace
