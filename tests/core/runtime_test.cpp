// Frame runner, console reset, frame exit, audio hooks and the registration
// API of generated code.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/lock/emulation_lock.h"
#include "core/runtime/frame_runner.h"
#include "core/runtime/frame_trace.h"
#include "core/runtime/game_info.h"
#include "core/runtime/gen_api.h"
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/machine/snes_machine.h"

extern "C" {
// Runs the frame runner with a made-up game whose hooks only count calls, and checks what a frame,
// a console reset and an early frame exit leave behind. The hooks are plain function pointers, so
// they report through the global counters g, which the Runtime fixture clears before each of its
// tests. A frame passes its input word through the filter, and only an accepted word leads on to
// run_frame and end_of_frame. The other tests cover the sound clock targets, the output rate, the
// throttle hook, the frame trace and the registry for generated code. Much of the state under test
// is global, so fixture tests rely on SetUp and TearDown to keep them apart.
extern int toy_ticks;
extern int toy_left_at;
extern int toy_after_jump;
// The first argument is the starting countdown and the second the number of ticks to try.
// toy_left_at then holds the tick that left the body, or -1 if none did.
void toy_exit_body(int n, int limit);
extern void (*toy_countdown3_frame_fn)(void);
extern void (*toy_jump_frame_fn)(void);
}

namespace {

struct Counters {
    int run = 0;
    int end = 0;
    int reset = 0;
    int filter = 0;
    std::vector<uint32_t> filtered;
    bool filter_result = true;
    uint32_t filter_or = 0;
};
Counters g;

void count_run() { g.run++; }
void count_draw() {}
void count_end() { g.end++; }
void count_reset() { g.reset++; }
// Adds the bits a test asked for, then records the word, so the record shows the input as the
// filter leaves it, before the runner removes opposite directions. Returning 0 makes the runner
// drop the frame.
uint8_t filter(uint32_t *word)
{
    g.filter++;
    *word |= g.filter_or;
    g.filtered.push_back(*word);
    return g.filter_result ? 1 : 0;
}

GameInfo make_info()
{
    GameInfo gi;
    // Hooks a test does not set must be null, not stack garbage, because the runner could
    // otherwise call through them.
    std::memset(&gi, 0, sizeof gi);
    gi.title_id = "toy";
    gi.run_frame = count_run;
    gi.draw = count_draw;
    gi.reset = count_reset;
    gi.input_filter = filter;
    gi.end_of_frame = count_end;
    return gi;
}

class Runtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        g = Counters();
        unsetenv("SNES_MULTITAP");
        unsetenv("ORVANE_FPS");
        snes_frame_runner_reset_for_tests();
        // The game info is removed before the console reset, so that reset cannot call a title's
        // reset hook and g.reset starts each test at 0.
        snes_set_game_info(nullptr);
        snes_console_reset(0);
        continuous_apu = 0;
    }
    // Several tests hand out addresses of their own locals: the GameInfo, the battery RAM array,
    // the CPU block and the title audio object. Those die with the test body, so each global
    // pointer is cleared here before the next test can follow it.
    void TearDown() override
    {
        snes_set_game_info(nullptr);
        g_sram = nullptr;
        g_sram_size = 0;
        snes_set_cpu_block_reset_target(nullptr);
        snes_set_audio_throttle_hook(nullptr);
        title_audio_object = nullptr;
        audio_suppressed = 0;
        reset_suppress = 0;
        snes_gen_reset();
        unsetenv("SNES_MULTITAP");
    }
};

// Offsets are counted in pointer sizes plus two 4-byte fields, so the same checks hold for 4-byte
// and 8-byte pointers. With 8-byte pointers, min_state_version is at 92 and snapshot_extra_size at
// 96.
TEST(GameInfoLayout, FieldsKeepTheirOrderAndWidths)
{
    EXPECT_EQ(offsetof(GameInfo, title_id), 0u);
    EXPECT_EQ(offsetof(GameInfo, run_frame), 2 * sizeof(void *));
    EXPECT_EQ(offsetof(GameInfo, reset), 10 * sizeof(void *));
    EXPECT_EQ(offsetof(GameInfo, coverage_default), 11 * sizeof(void *));
    EXPECT_EQ(offsetof(GameInfo, min_state_version), 11 * sizeof(void *) + 4);
    EXPECT_EQ(offsetof(GameInfo, snapshot_extra_size), 11 * sizeof(void *) + 8);
    EXPECT_EQ(offsetof(GameInfo, end_of_frame), 11 * sizeof(void *) + 8 + 7 * sizeof(void *));
}

TEST_F(Runtime, HundredFramesRunEveryHookInOrder)
{
    GameInfo gi = make_info();
    snes_set_game_info(&gi);
    EXPECT_STREQ(snes_game_title(), "toy");
    for (uint32_t i = 0; i < 100; i++)
        snes_run_frame(i & 0x0F);
    EXPECT_EQ(g.run, 100);
    EXPECT_EQ(g.end, 100);
    EXPECT_EQ(g.filter, 100);
    EXPECT_EQ(snes_frame, 100u);
    EXPECT_EQ(guest_sync_active, 1);
    EXPECT_EQ(emulation_lock_thread()->runs_frames, 1);
    // The frame takes the emulation lock, and a depth of 0 shows that every level was released
    // again.
    EXPECT_EQ(emulation_lock_thread()->depth, 0);
}

// The filter still runs on refused frames, hence 3 calls, but run_frame, end_of_frame and the
// frame counter stay at the 1 accepted frame.
TEST_F(Runtime, FilterThatRefusesSkipsTheWholeFrame)
{
    GameInfo gi = make_info();
    snes_set_game_info(&gi);
    snes_run_frame(0);
    g.filter_result = false;
    snes_run_frame(0);
    snes_run_frame(0);
    EXPECT_EQ(snes_frame, 1u);
    EXPECT_EQ(g.run, 1);
    EXPECT_EQ(g.end, 1);
    EXPECT_EQ(g.filter, 3);
}

TEST_F(Runtime, TitleFallsBackToUnknown)
{
    EXPECT_STREQ(snes_game_title(), "unknown");
    GameInfo gi = make_info();
    gi.title_id = nullptr;
    snes_set_game_info(&gi);
    EXPECT_STREQ(snes_game_title(), "unknown");
}

// A direction is dropped only together with its opposite, so a diagonal such as up + left stays.
// With all twelve bits set, 0xFFF loses just the four direction bits and becomes 0xF0F.
TEST(OppositeDirections, TableOfPadWords)
{
    struct Case {
        uint32_t in, out;
    } cases[] = {
        {0x010, 0x010},         // up alone stays
        {0x030, 0x000},         // up + down
        {0x0C0, 0x000},         // left + right
        {0x0F0, 0x000},         // all four
        {0x0F1, 0x001},         // B survives
        {0x050, 0x050},         // up + left
        {0xFFF, 0xF0F},
    };
    for (const Case &c : cases)
        EXPECT_EQ(snes_clear_opposite_directions(c.in), c.out) << std::hex << c.in;
}

TEST_F(Runtime, BothPadsAreClearedAfterTheFilterRewrites)
{
    GameInfo gi = make_info();
    snes_set_game_info(&gi);
    // The filter adds up+down on pad 1 and left+right on pad 2; the runner
    // clears them after the filter has run.
    g.filter_or = 0x030u | (0x0C0u << 12);
    snes_run_frame(0x010u << 12);
    ASSERT_EQ(g.filtered.size(), 1u);
    // Up from the caller (0x010) and left + right from the filter (0x0C0) make 0x0D0 on pad 2,
    // which sits 12 bits above pad 1. Both opposite pairs are still present at this point.
    EXPECT_EQ(g.filtered[0], 0x030u | (0x0D0u << 12));
    EXPECT_EQ(snes_frame, 1u);
}

// Leaving run_frame early still counts as a finished frame: the counter advances and end_of_frame
// is called once.
TEST_F(Runtime, CountdownThreeLeavesOnTheThirdTickAndTheFrameCompletes)
{
    GameInfo gi = make_info();
    gi.run_frame = toy_countdown3_frame_fn;
    snes_set_game_info(&gi);
    snes_run_frame(0);
    EXPECT_EQ(toy_left_at, 3);
    EXPECT_EQ(frame_exit_countdown, 0);
    EXPECT_EQ(snes_frame, 1u);
    EXPECT_EQ(g.end, 1);
}

TEST_F(Runtime, JumpToTheFrameTargetContinuesAfterRunFrame)
{
    GameInfo gi = make_info();
    gi.run_frame = toy_jump_frame_fn;
    snes_set_game_info(&gi);
    snes_run_frame(0);
    // The second frame shows that the jump target is set up again for each frame and does not
    // serve just once.
    snes_run_frame(0);
    EXPECT_EQ(toy_after_jump, 0);
    EXPECT_EQ(snes_frame, 2u);
    EXPECT_EQ(g.end, 2);
}

TEST(FrameExit, CountdownEdgeCases)
{
    toy_exit_body(1, 5);
    EXPECT_EQ(toy_left_at, 1);
    // Leaving needs the countdown to arrive at exactly 0. Starting from 0, the first tick already
    // gives -1, so five ticks end at -5 without leaving.
    toy_exit_body(0, 5);
    EXPECT_EQ(toy_left_at, -1);
    EXPECT_EQ(frame_exit_countdown, -5);
    // Wraps without signed overflow and does not leave.
    toy_exit_body(INT32_MIN, 1);
    EXPECT_EQ(toy_left_at, -1);
    EXPECT_EQ(frame_exit_countdown, INT32_MAX);
    // Mode clear: ticks change nothing.
    frame_exit_mode = 0;
    // A countdown of 1 would leave on the next tick if the mode were on, so this is the value that
    // shows the tick does nothing.
    frame_exit_countdown = 1;
    snes_frame_exit_tick();
    EXPECT_EQ(frame_exit_countdown, 1);
}

// Names must match exactly: no other letter case, no leading space, and only the numbers 0, 1, 2
// and 8. The expected line asks for the seat count after the setting is applied, so it must be
// built after that call. The dash in the message is spelled as UTF-8 bytes to keep the comparison
// exact.
TEST_F(Runtime, MultitapTableAndPrintedLines)
{
    struct Case {
        const char *value;
        int recognised, p1, p2;
    } cases[] = {
        {"off", 1, 0, 0},   {"none", 1, 0, 0}, {"0", 1, 0, 0},    {"port1", 1, 1, 0}, {"1", 1, 1, 0},
        {"port2", 1, 0, 1}, {"2", 1, 0, 1},    {"both", 1, 1, 1}, {"8", 1, 1, 1},     {"BOTH", 0, 0, 0},
        {"Port1", 0, 0, 0}, {"3", 0, 0, 0},    {" 8", 0, 0, 0},
    };
    for (const Case &c : cases) {
        setenv("SNES_MULTITAP", c.value, 1);
        testing::internal::CaptureStderr();
        snes_apply_multitap_env();
        std::string err = testing::internal::GetCapturedStderr();
        std::string want;
        if (c.recognised) {
            char line[128];
            std::snprintf(line, sizeof line, "orvane: multitap port1=%d port2=%d (%d seats)\n", c.p1, c.p2,
                          snes_seat_count());
            want = line;
        } else {
            want = std::string("SNES_MULTITAP=") + c.value +
                   " not understood (expected port1, port2, both, or off) \xE2\x80\x94 ignoring\n";
        }
        EXPECT_EQ(err, want) << c.value;
    }
    setenv("SNES_MULTITAP", "", 1);
    testing::internal::CaptureStderr();
    snes_apply_multitap_env();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Runtime, MultitapIsReadOnTheFirstFrameOnly)
{
    GameInfo gi = make_info();
    snes_set_game_info(&gi);
    setenv("SNES_MULTITAP", "both", 1);
    testing::internal::CaptureStderr();
    snes_run_frame(0);
    snes_run_frame(0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("orvane: multitap port1=1 port2=1"), 0u);
    // Searching from index 20 skips the word in the first line, which starts at index 8, so a
    // match here would mean the variable was read again on the second frame.
    EXPECT_EQ(err.find("multitap", 20), std::string::npos);
}

TEST_F(Runtime, ConsoleResetKeepsOrClearsBatteryRam)
{
    uint8_t sram[64];
    GameInfo gi = make_info();
    snes_set_game_info(&gi);
    g_sram = sram;
    g_sram_size = sizeof sram;
    // Bit 0 alone decides whether battery RAM is kept. Values 2 and 3 show that bit 1 has no say
    // in it. A frame runs before each reset so that the frame counter and guest_sync_active have
    // something to lose.
    for (uint32_t flags : {1u, 0u, 3u, 2u}) {
        std::memset(sram, 0xA5, sizeof sram);
        snes_run_frame(0);
        uint64_t gen = snes_state_generation();
        snes_console_reset(flags);
        EXPECT_EQ(snes_state_generation(), gen + 1);
        EXPECT_EQ(snes_frame, 0u);
        EXPECT_EQ(guest_sync_active, 0);
        bool kept = (flags & 1u) != 0;
        for (uint8_t b : sram)
            ASSERT_EQ(b, kept ? 0xA5 : 0x00) << "flags " << flags;
    }
    EXPECT_EQ(g.reset, 4);
}

int g_audio_resets;
void audio_obj_reset(void *) { g_audio_resets++; }

TEST_F(Runtime, ConsoleResetResetsTheCpuBlockAndTheTitleAudioObject)
{
    SnesCpuBlock block;
    // The 0x77 fill tells fields the reset writes from fields it leaves alone: a, pc and carry
    // must still hold the pattern afterwards.
    std::memset(&block, 0x77, sizeof block);
    snes_set_cpu_block_reset_target(&block);
    // The object begins with a pointer to its table of operations, and the reset uses the third
    // entry. The null entries before it would crash if they were called.
    static const TitleAudioOp ops[3] = {nullptr, nullptr, audio_obj_reset};
    TitleAudioObject obj{ops};
    title_audio_object = &obj;
    reset_suppress = 1;
    g_audio_resets = 0;
    snes_console_reset(1);
    EXPECT_EQ(block.s, 0x01FF);
    EXPECT_EQ(block.d, 0);
    EXPECT_EQ(block.irq_disable, 1);
    EXPECT_EQ(block.decimal, 0);
    EXPECT_EQ(block.index_width, 0);
    EXPECT_EQ(block.acc_width, 0);
    EXPECT_EQ(block.emulation, 0);
    EXPECT_EQ(block.a, 0x7777); // untouched
    EXPECT_EQ(block.pc, 0x7777);
    EXPECT_EQ(block.carry, 0x77);
    EXPECT_EQ(g_audio_resets, 1);
    EXPECT_EQ(reset_suppress, 0);
}

// The variable changes between frames of one run, so a value cached on the first frame would fail
// here. The count grows by 2 for the two timed frames and stays put once the variable is gone;
// either output pointer may be null.
TEST_F(Runtime, PhaseTimingSwitchIsLookedUpEveryFrame)
{
    uint64_t before = 0, after = 0, ns = 0;
    unsetenv("ORVANE_PHASE_MS");
    snes_run_frame(0);
    snes_boundary_time_totals(&ns, &before);
    setenv("ORVANE_PHASE_MS", "1", 1);
    snes_run_frame(0);
    snes_run_frame(0);
    snes_boundary_time_totals(&ns, &after);
    EXPECT_EQ(after, before + 2);
    unsetenv("ORVANE_PHASE_MS");
    snes_run_frame(0);
    snes_boundary_time_totals(nullptr, &before);
    EXPECT_EQ(before, after);
}

TEST(ApuTarget, ContinuousAndFixedModes)
{
    // A short frame still advances the sound module a whole frame.
    EXPECT_EQ(snes_apu_target_continuous(1000 + 200000, 1000, 5000), 5000u + 17088u);
    EXPECT_EQ(snes_apu_target_continuous(357368 * 2, 0, 0), 2u * 17088u);
    // The clock running backwards counts as no time.
    EXPECT_EQ(snes_apu_target_continuous(10, 500, 7), 7u + 17088u);
    // The first frame after a reset (line 0 to the vertical blank, 225 x
    // 1,364 master clocks, 14,674 sound clocks) still gets a whole frame.
    EXPECT_EQ(snes_apu_target_continuous(1000 + 225 * 1364, 1000, 0), 17088u);
    // Far beyond 64-bit products of elapsed x 17,088.
    uint64_t frames = 4000000000000ull;
    // The elapsed clocks, about 1.4e18, fit in 64 bits, but multiplying them by 17,088 before
    // dividing would not. The result must still be exact.
    EXPECT_EQ(snes_apu_target_continuous(frames * 357368ull, 0, 0), frames * 17088ull);
    // Fixed mode past 35 minutes and past 2^31 frames.
    EXPECT_EQ(snes_apu_target_fixed(251400), 251400ull * 17088ull);
    // Even the smaller case above gives 4,295,923,200, just over 2^32, so the product has to be
    // formed in 64 bits.
    EXPECT_EQ(snes_apu_target_fixed(0xFFFFFFFFu), 0xFFFFFFFFull * 17088ull);
}

TEST_F(Runtime, FrameLengthRatio)
{
    EXPECT_DOUBLE_EQ(snes_frame_length_ratio(), 1.0);
    snes_enable_variable_frame_length();
    EXPECT_DOUBLE_EQ(snes_frame_length_ratio(), 1.0);
    last_frame_apu = 17088 * 2;
    EXPECT_DOUBLE_EQ(snes_frame_length_ratio(), 2.0);
    // last_frame_apu still holds two frames' worth, so the ratio falls back to 1.0 because of the
    // mode flag alone.
    continuous_apu = 0;
    EXPECT_DOUBLE_EQ(snes_frame_length_ratio(), 1.0);
    last_frame_apu = 0;
}

// The rows depend on their order, since a refused rate leaves the previous one in force: 7999
// keeps 48000, while 192001 and 0 keep 192000. Both ends of the range, 8000 and 192000, are
// accepted.
TEST(OutputRate, AcceptsOnlyTheSupportedRange)
{
    struct Case {
        uint32_t set;
        double want;
    } cases[] = {{48000, 48000}, {7999, 48000}, {8000, 8000}, {192000, 192000}, {192001, 192000}, {0, 192000},
                 {44100, 44100}};
    for (const Case &c : cases) {
        snes_set_output_rate(c.set);
        EXPECT_DOUBLE_EQ(snes_get_output_rate(), c.want) << c.set;
    }
}

int g_throttle_calls;
void throttle_hook()
{
    g_throttle_calls++;
    snes_run_audio_throttle_hook(); // re-entry is ignored
}

// The hook is skipped while either suppress flag is set, so the count stays at 1 through both
// attempts. With run_throttle set on this thread, the inner unlock does not call it and the
// outermost one does.
TEST_F(Runtime, ThrottleHookIsGuardedAndRunsOnTheOutermostRelease)
{
    g_throttle_calls = 0;
    snes_run_audio_throttle_hook();
    EXPECT_EQ(g_throttle_calls, 0);
    snes_set_audio_throttle_hook(throttle_hook);
    snes_run_audio_throttle_hook();
    EXPECT_EQ(g_throttle_calls, 1);
    reset_suppress = 1;
    snes_run_audio_throttle_hook();
    reset_suppress = 0;
    audio_suppressed = 1;
    snes_run_audio_throttle_hook();
    audio_suppressed = 0;
    EXPECT_EQ(g_throttle_calls, 1);

    EmulationLockThread *t = emulation_lock_thread();
    t->run_throttle = 1;
    emulation_lock();
    emulation_lock();
    emulation_unlock();
    EXPECT_EQ(g_throttle_calls, 1);
    emulation_unlock();
    EXPECT_EQ(g_throttle_calls, 2);
    t->run_throttle = 0;
}

TEST(FrameTrace, LinesOfFirstAndLaterFrames)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    uint8_t bytes[3] = {1, 2, 3};
    uint8_t shadow[3] = {0, 0, 0};
    frame_trace_write_lines(f, 1, bytes, shadow, 3, 1);
    bytes[1] = 0x20;
    // The old value 0x02 in the last line shows that the first call copied the bytes into shadow,
    // since the test never updates it. Unchanged bytes produce no line here.
    frame_trace_write_lines(f, 2, bytes, shadow, 3, 0);
    // A memory stream's buffer and length are only valid after a flush or close, so the file is
    // closed before the text is read. The caller then frees the buffer.
    fclose(f);
    std::string out(buf, len);
    free(buf);
    EXPECT_EQ(out,
              "{\"f\":1,\"adr\":\"0x00000\",\"old\":\"0x00\",\"val\":\"0x01\"}\n"
              "{\"f\":1,\"adr\":\"0x00001\",\"old\":\"0x00\",\"val\":\"0x02\"}\n"
              "{\"f\":1,\"adr\":\"0x00002\",\"old\":\"0x00\",\"val\":\"0x03\"}\n"
              "{\"f\":2,\"adr\":\"0x00001\",\"old\":\"0x02\",\"val\":\"0x20\"}\n");
}

void draw_nop() {}
void run_nop() {}
int filter_a(uint16_t, uint8_t) { return 0; }
void wram_watch(uint32_t, uint8_t, const char *) {}

TEST(GenRegistry, InstallsAndRefuses)
{
    snes_gen_reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(snes_gen_begin(SNES_GEN_API_VERSION + 1), -1);
    GameInfo no_draw{};
    no_draw.run_frame = run_nop;
    EXPECT_EQ(snes_gen_set_game_info(&no_draw), -1);
    EXPECT_EQ(snes_gen_set_game_info(nullptr), -1);
    // A null table with a count of 3 is refused, as is a GameInfo without a draw function. Each
    // refusal returns -1, and the registry still has no game info.
    EXPECT_EQ(snes_gen_set_aot_tables(nullptr, 3, nullptr, 0), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[gen]"), std::string::npos);
    EXPECT_EQ(snes_gen_registry()->game_info, nullptr);

    EXPECT_EQ(snes_gen_begin(SNES_GEN_API_VERSION), 0);
    GameInfo ok{};
    ok.run_frame = run_nop;
    ok.draw = draw_nop;
    EXPECT_EQ(snes_gen_set_game_info(&ok), 0);
    // The registry keeps the address it was given, not a copy, so a registered GameInfo must
    // outlive its use.
    EXPECT_EQ(snes_gen_registry()->game_info, &ok);
    // Registering the same filter again is not merged: each call takes a slot until the list is
    // full. The next one is refused and the count stays at the maximum.
    for (int i = 0; i < SNES_GEN_HOOK_LIST_MAX; i++)
        EXPECT_EQ(snes_gen_add_apu_write_filter(filter_a), 0);
    EXPECT_EQ(snes_gen_add_apu_write_filter(filter_a), -1);
    EXPECT_EQ(g_apu_write_filter_count, SNES_GEN_HOOK_LIST_MAX);
    EXPECT_EQ(g_apu_write_filters[0], &filter_a);
    snes_gen_set_wram_watch(wram_watch);
    EXPECT_EQ(g_snes_wram_watch, &wram_watch);
    snes_gen_reset();
    EXPECT_EQ(g_apu_write_filter_count, 0);
    EXPECT_EQ(g_snes_wram_watch, nullptr);
}

} // namespace
