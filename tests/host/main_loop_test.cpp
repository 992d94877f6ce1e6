// The main loop against a fake clock and fake machine: frame limit, pacing,
// stalls, blend-mode presentation, turbo, pause, script end, the volume
// self-test and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

extern "C" {
#include "host/loop/host_profile.h"
#include "host/loop/main_loop.h"
#include "host/video/video_output.h"
}

namespace {

// CRC-32 written out here so the trace is checked against an independent sum.
uint32_t reference_crc32(const uint8_t *p, size_t n)
{
    static uint32_t table[256];
    // Entry 1 doubles as the "table built" mark. Entry 0 could not serve, since its correct value
    // is 0 and the table would be rebuilt on every call.
    if (!table[1]) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            // Low bit first: 0u - (c & 1u) is all ones when the low bit is set and 0 otherwise, so
            // the polynomial is XORed in without a branch.
            for (int k = 0; k < 8; k++)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            table[i] = c;
        }
    }
    // CRC-32 starts from all ones and inverts the result at the end; leaving out either step gives
    // sums that differ from the trace's.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

// The fake machine and its record book. Tests set the inputs (costs, rates, failures, end
// conditions) and the callbacks below append what the loop did. The operations carry no context
// pointer, so they reach this object through the global w.
struct World {
    // Fake time in seconds. It moves when a frame runs, when the loop sleeps or when a test adds
    // to it, so results do not depend on the speed of the machine. Tests write their limits as
    // 1000.0 plus a duration.
    double t = 1000.0;
    double frame_cost = 0.001;          // seconds one guest frame takes
    double stall_at_frame_cost = 0.0;   // extra seconds at stall_frame
    // Compared after the frame count has gone up, so the first frame is 1 and the default 0 means
    // no stall.
    uint32_t stall_frame = 0;
    int catch_up = 0;
    double present_hz = 0.0;            // title presentation rate, 0 none
    uint32_t frames = 0;
    // Start time of each frame, before its cost is added; index i belongs to frame i + 1.
    std::vector<double> frame_times;
    std::vector<double> alphas;
    // The frame count at each presentation. Equal neighbours mean that the same guest frame was
    // presented again.
    std::vector<uint32_t> present_frames;
    std::vector<uint32_t> sleeps;
    std::vector<uint32_t> inputs;
    std::vector<std::string> calls;
    std::vector<uint8_t> wram = std::vector<uint8_t>(128 * 1024);
    std::vector<uint32_t> trace_crcs;
    int skip = 0;
    // A negative value switches this off, and likewise script_end_at; 0 would stop the loop before
    // its first frame.
    int quit_after_frames = -1;
    int script_end_at = -1;
    int script_timed_out = 0;
    uint64_t generation = 0;
    int generation_changes = 0;
    int relaunch_ok = 1;
    std::vector<std::string> relaunch_args;
    int fail_autosave = 0, fail_config = 0, fail_battery = 0;
    std::vector<int> overlay_requests;  // what the overlays saw, per call
    int overlay_takes = 0;              // the overlays take the request
    std::vector<std::pair<uint32_t, int>> volume_steps; // frames run before, step
    HostLoop *loop = nullptr;
};
// Set in SetUp and null again after TearDown, so the callbacks below work only while a Loop test
// is running.
World *w;

double clock_now(void *) { return w->t; }
void clock_sleep(void *, uint32_t ms)
{
    w->sleeps.push_back(ms);
    // A sleep of 0 still costs 0.2 ms. If it cost nothing, a wait made of zero sleeps would stand
    // still on the fake clock and never reach its deadline.
    w->t += ms ? ms / 1000.0 : 0.0002;
}

// Returning 0 stops the loop, and the reason must be stored here first because the tests read it
// afterwards.
int pump(HostLoop *loop)
{
    if (w->quit_after_frames >= 0 && (int)w->frames >= w->quit_after_frames) {
        loop->exit_reason = "SDL_QUIT event";
        return 0;
    }
    return 1;
}
uint32_t gather(HostLoop *) { return host_loop_input_word(0x123, 0x456, 0, 1, 0, 0); }
// The start time is recorded before any cost is added. A stall at frame 10 therefore shows up as
// the gap between frame_times[9] and frame_times[10].
void run_frame(uint32_t input)
{
    w->frames++;
    w->inputs.push_back(input);
    w->frame_times.push_back(w->t);
    w->t += w->frame_cost;
    if (w->frames == w->stall_frame)
        w->t += w->stall_at_frame_cost;
    // Work RAM changes every frame.
    w->wram[w->frames % w->wram.size()] = (uint8_t)(w->frames * 7);
    // The XOR changes a byte even when the line above happens to store what was there: at frame
    // 256 the product 1792 is 0 in its low byte, written over a 0.
    w->wram[(w->frames * 131) % w->wram.size()] ^= 0x5A;
    // Taken after both writes, so entry n is the sum the trace row of frame n + 1 must show.
    w->trace_crcs.push_back(reference_crc32(w->wram.data(), w->wram.size()));
}
int catch_up() { return w->catch_up; }
double present_rate(double) { return w->present_hz; }
double display_hz() { return 60.0; }
// Reads the blend factor as it stands at this moment, which is how the tests see what each
// presentation would have blended. The timing row is written from here too, so the timing file
// gets a row per presentation.
void present()
{
    w->alphas.push_back(video_blend_factor());
    w->present_frames.push_back(w->frames);
    host_profile_timing_row(w->frames, w->t);
}
void set_skip(int s) { w->skip = s; }
int skipped() { return w->skip; }
const uint8_t *wram() { return w->wram.data(); }
// Fixed values, with leading zeros in several of them, so that the trace test also checks column
// order and width: 0x0001 must come out as 0001 and 0x7E as 7e.
void regs(StateTraceRegs *r)
{
    r->a = 0x1234;
    r->x = 0x0001;
    r->y = 0x00FF;
    r->s = 0x01FF;
    r->d = 0x0000;
    r->db = 0x7E;
    r->pb = 0x80;
    r->p = 0x34;
}
// Returns 1 once the script is over. *timed_out is written only in that case and otherwise keeps
// the caller's value.
int script(HostLoop *, uint32_t *buttons, int *timed_out)
{
    *buttons = 0;
    if (w->script_end_at >= 0 && (int)w->frames >= w->script_end_at) {
        *timed_out = w->script_timed_out;
        return 1;
    }
    return 0;
}
uint64_t generation() { return w->generation; }
void generation_changed() { w->generation_changes++; }
// The call is recorded before the result is decided, so a failing step still appears in the order
// of calls. Success is non-zero, the reverse of the fail_ flags; the config and battery steps work
// alike.
int rec_autosave()
{
    w->calls.push_back("autosave");
    return !w->fail_autosave;
}
int rec_config()
{
    w->calls.push_back("config");
    return !w->fail_config;
}
int rec_battery()
{
    w->calls.push_back("battery");
    return !w->fail_battery;
}
void rec_rewind() { w->calls.push_back("rewind"); }
void rec_title() { w->calls.push_back("title"); }
void rec_audio() { w->calls.push_back("audio"); }
void rec_video() { w->calls.push_back("video"); }
// Copies the arguments into strings, so tests can compare them after the shut-down has returned.
int rec_relaunch(int argc, const char *const *argv)
{
    w->calls.push_back("relaunch");
    for (int i = 0; i < argc; i++)
        w->relaunch_args.push_back(argv[i]);
    return w->relaunch_ok;
}

void rec_volume(int step) { w->volume_steps.push_back({w->frames, step}); }
// The braces set every operation to null first. The overlays stay null here, and the tests that
// need them fill them in before start().
HostLoopOps make_ops()
{
    HostLoopOps ops{};
    ops.volume_step = rec_volume;
    ops.pump_events = pump;
    ops.gather_input = gather;
    ops.script_step = script;
    ops.run_frame = run_frame;
    ops.catch_up = catch_up;
    ops.presentation_rate = present_rate;
    ops.display_refresh_hz = display_hz;
    ops.present = present;
    ops.set_skip_render = set_skip;
    ops.render_skipped = skipped;
    ops.wram = wram;
    ops.cpu_regs = regs;
    ops.state_generation = generation;
    ops.state_generation_changed = generation_changed;
    ops.autosave = rec_autosave;
    ops.write_config = rec_config;
    ops.save_battery = rec_battery;
    ops.stop_rewind_runahead = rec_rewind;
    ops.title_shutdown = rec_title;
    ops.close_audio = rec_audio;
    ops.close_video = rec_video;
    ops.relaunch = rec_relaunch;
    return ops;
}

// The environment belongs to the whole process. A switch left set by one test, such as a frame
// limit, would change the next, so the fixture clears this list before and after each test. A
// switch newly used in a test belongs here too.
const char *const kSwitches[] = {"ORVANE_RUN_FRAMES", "ORVANE_STATE_TRACE", "ORVANE_STATE_TRACE_START_FRAME",
                                 "ORVANE_FRAME_TIMING", "ORVANE_HOST_PROFILE", "ORVANE_HOST_PROFILE_START_FRAME",
                                 "ORVANE_VOLUME_DEMO"};

// Each test gets a new fixture and with it a fresh world and loop. The loop is given pointers to
// ops and clock, which live as long as the fixture does.
class Loop : public ::testing::Test {
protected:
    World world;
    HostLoopOps ops = make_ops();
    HostLoop loop{};
    HostClock clock{clock_now, clock_sleep, nullptr};
    void SetUp() override
    {
        w = &world;
        for (const char *s : kSwitches)
            unsetenv(s);
    }
    void TearDown() override
    {
        for (const char *s : kSwitches)
            unsetenv(s);
        w = nullptr;
    }
    // Tests set their environment switches and the world's rates before this call. It may be
    // called again on the same loop, as the tests with case tables do.
    void start(double guest = 60.0)
    {
        host_loop_start(&loop, &ops, &clock, guest);
        world.loop = &loop;
    }
    // Runs until the fake clock passes `until` or the loop stops.
    void run_until(double until)
    {
        // The time is checked before each iteration, so the last one may run past `until` by a
        // sleep or by a frame's cost.
        while (world.t < until && host_loop_iterate(&loop)) {
        }
    }
};

TEST_F(Loop, RunFramesEndsAfterExactlyThatManyFramesWithTraceAndTiming)
{
    testutil::TempDir dir;
    auto trace = dir / "trace.csv";
    auto timing = dir / "timing.csv";
    setenv("ORVANE_RUN_FRAMES", "300", 1);
    setenv("ORVANE_STATE_TRACE", trace.c_str(), 1);
    setenv("ORVANE_FRAME_TIMING", timing.c_str(), 1);
    start();
    host_loop_run(&loop);
    EXPECT_EQ(world.frames, 300u);
    EXPECT_EQ(loop.simulated_frames, 300u);
    EXPECT_STREQ(loop.exit_reason, "RUN_FRAMES reached");
    // With no presentation rate set, each frame is presented once.
    EXPECT_EQ(world.present_frames.size(), 300u);

    testing::internal::CaptureStderr();
    int code = host_loop_shutdown(&loop);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_NE(err.find("] exit: RUN_FRAMES reached after 300 frames\n"), std::string::npos) << err;
    EXPECT_NE(err.find("] video totals: simulations=300 presentations=300 seconds="), std::string::npos);
    EXPECT_NE(err.find("] frame service: implementation=HLE seconds="), std::string::npos);
    EXPECT_NE(err.find("] video profile: stage=deadline-wait count="), std::string::npos);

    std::ifstream tf(timing);
    std::string line;
    std::getline(tf, line);
    EXPECT_EQ(line, "frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,present_ms,"
                    "trace_ms,hook_ms,events_ms,wait_ms");
    int rows = 0;
    uint32_t last_frame = 0;
    while (std::getline(tf, line)) {
        rows++;
        last_frame = std::stoul(line.substr(0, line.find(',')));
        // Twelve columns in the header make eleven commas in each row.
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 11) << line;
    }
    EXPECT_EQ(rows, 300);
    EXPECT_EQ(last_frame, 300u);

    std::ifstream sf(trace);
    int n = 0;
    while (std::getline(sf, line)) {
        char want[128];
        // Rows count from 0 and frames from 1, so row 0 must begin with frame 1 and the first
        // recorded sum.
        std::snprintf(want, sizeof want, "%u,%08x,1234,0001,00ff,01ff,0000,7e,80,34", n + 1, world.trace_crcs[n]);
        EXPECT_EQ(line, want);
        n++;
    }
    EXPECT_EQ(n, 300);
}

TEST_F(Loop, StateTraceStartsAtItsFrame)
{
    testutil::TempDir dir;
    auto trace = dir / "trace.csv";
    setenv("ORVANE_RUN_FRAMES", "10", 1);
    setenv("ORVANE_STATE_TRACE", trace.c_str(), 1);
    setenv("ORVANE_STATE_TRACE_START_FRAME", "8", 1);
    start();
    host_loop_run(&loop);
    host_loop_shutdown(&loop);
    std::ifstream sf(trace);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(sf, line))
        lines.push_back(line.substr(0, line.find(',')));
    // The start frame itself is included: 8, 9 and 10 of ten frames.
    EXPECT_EQ(lines, (std::vector<std::string>{"8", "9", "10"}));
}

TEST_F(Loop, PacesToTheGuestRateAndSleepsShortOfDeadlines)
{
    start(60.0);
    run_until(1000.0 + 1.0);
    // One second at 60 Hz is 60 frames, give or take one at either end.
    EXPECT_GE(world.frames, 59u);
    EXPECT_LE(world.frames, 61u);
    for (size_t i = 1; i < world.frame_times.size(); i++)
        EXPECT_NEAR(world.frame_times[i] - world.frame_times[i - 1], 1.0 / 60.0, 0.0012);
    ASSERT_FALSE(world.sleeps.empty());
    EXPECT_EQ(world.sleeps.front(), 15u);   // 16.67 - 1 ms frame, less 0.5, truncated
}

TEST_F(Loop, StallWithoutCatchUpRunsOneFrameNotTheBacklog)
{
    // Frame 10 starts about 0.15 s in and ends near 2.15 s. The 0.85 s left hold some 51 frames,
    // so about 61 run in all.
    world.stall_frame = 10;
    world.stall_at_frame_cost = 2.0;
    start(60.0);
    run_until(1000.0 + 3.0);
    // The second left after the stall runs at 60 Hz; the 120 frames of the
    // stall itself are dropped.
    EXPECT_GE(world.frames, 59u);
    EXPECT_LE(world.frames, 62u);
    // Right after the stall the next frame waits for a normal period.
    EXPECT_GT(world.frame_times[10] - world.frame_times[9], 2.0);
    EXPECT_NEAR(world.frame_times[11] - world.frame_times[10], 1.0 / 60.0, 0.0012);
}

TEST_F(Loop, StallWithCatchUpRunsLateFramesBackToBack)
{
    // Three seconds at 60 Hz are 180 periods. After the stall the loop is 120 frames behind and
    // gains about 15.7 ms with each 1 ms frame, so it needs some 128 frames to draw level.
    world.catch_up = 1;
    world.stall_frame = 10;
    world.stall_at_frame_cost = 2.0;
    start(60.0);
    run_until(1000.0 + 3.0);
    // Every period of the 3 s is run: the stall is made up.
    EXPECT_GE(world.frames, 178u);
    EXPECT_LE(world.frames, 182u);
    // The frames after the stall ran without waiting between them.
    EXPECT_NEAR(world.frame_times[11] - world.frame_times[10], world.frame_cost, 1e-9);
    // Frame 61 is still well inside the backlog. The tolerance is tight enough that a single zero
    // sleep, 0.2 ms, would fail the check.
    EXPECT_NEAR(world.frame_times[60] - world.frame_times[59], world.frame_cost, 1e-9);
}

TEST_F(Loop, WithoutAPresentationRateEachFrameIsPresentedOnceUnblended)
{
    start(60.0);
    run_until(1000.0 + 0.5);
    ASSERT_EQ(world.present_frames.size(), world.frames);
    for (size_t i = 0; i < world.present_frames.size(); i++)
        EXPECT_EQ(world.present_frames[i], i + 1);
    for (double a : world.alphas)
        EXPECT_DOUBLE_EQ(a, 1.0);
}

TEST_F(Loop, PresentationRateOf120PresentsAboutTwicePerFrameWithRisingFactors)
{
    world.present_hz = 120.0;
    // 120 / 60.0988 is about 1.997 presentations per frame, not a whole ratio, so the factors
    // drift from frame to frame.
    start(60.098811862);
    run_until(1000.0 + 1.0);
    double per_frame = (double)world.present_frames.size() / world.frames;
    EXPECT_GT(per_frame, 1.8);
    EXPECT_LT(per_frame, 2.2);
    // Within one guest frame the factors rise towards 1.
    int rising = 0, checked = 0;
    for (size_t i = 1; i < world.alphas.size(); i++) {
        // Only pairs within one guest frame are compared, because the factor may fall back when
        // the next frame starts.
        if (world.present_frames[i] == world.present_frames[i - 1]) {
            checked++;
            if (world.alphas[i] >= world.alphas[i - 1])
                rising++;
        }
    }
    // Keeps the next check from passing on nothing: about 60 frames shown twice should give some
    // 60 pairs.
    EXPECT_GT(checked, 40);
    EXPECT_EQ(rising, checked);
    bool partial = false;
    for (double a : world.alphas) {
        EXPECT_GE(a, 0.0);
        EXPECT_LE(a, 1.0);
        partial |= a > 0.05 && a < 0.95;
    }
    // Factors that were all 0 or all 1 would pass the range and rising checks; a value in between
    // shows that blending takes place.
    EXPECT_TRUE(partial);
}

TEST_F(Loop, RunFramesLimitInBlendModeStillPresentsTheLastFrame)
{
    // At 30 Hz about every second frame is shown, so the seventh could be missed if the end of the
    // run did not present it.
    world.present_hz = 30.0;   // fewer presentations than frames
    setenv("ORVANE_RUN_FRAMES", "7", 1);
    start(60.0);
    host_loop_run(&loop);
    ASSERT_EQ(world.frames, 7u);
    ASSERT_FALSE(world.present_frames.empty());
    EXPECT_EQ(world.present_frames.back(), 7u);
    EXPECT_LT(world.present_frames.size(), 14u);
}

TEST_F(Loop, TurboRunsUnpacedAndPresentsEverySixteenthFrame)
{
    start(60.0);
    loop.turbo = 1;
    for (int i = 0; i < 64; i++)
        host_loop_iterate(&loop);
    EXPECT_EQ(world.frames, 64u);
    EXPECT_TRUE(world.sleeps.empty());
    EXPECT_EQ(world.present_frames, (std::vector<uint32_t>{16, 32, 48, 64}));
}

TEST_F(Loop, PauseRunsNoFramesAndDoesNotMakeUpTheTimeAfterwards)
{
    start(60.0);
    run_until(1000.0 + 0.1);
    uint32_t before = world.frames;
    loop.paused = 1;
    // While paused the clock moves by the 16 ms sleeps alone, so this second takes about 63
    // iterations.
    run_until(world.t + 1.0);
    EXPECT_EQ(world.frames, before);
    EXPECT_EQ(world.sleeps.back(), 16u);
    loop.paused = 0;
    double resumed = world.t;
    run_until(resumed + 0.1);
    // 0.1 s holds about 6 frames; making up the paused second would add some 60 more.
    EXPECT_LE(world.frames - before, 8u);
}

// Notes the request seen at each call, 0 when there is none. Unless overlay_takes is set the
// request is left pending, which is the case the loop has to drop and report.
int overlays_seen(HostLoop *loop, uint32_t)
{
    w->overlay_requests.push_back(loop->overlay_request);
    if (w->overlay_takes)
        loop->overlay_request = 0;
    return 0;
}

TEST_F(Loop, PausedLoopSleepsEveryIterationWhateverRequestIsPending)
{
    // With and without overlays to take it, a request made while paused
    // never keeps the loop from sleeping.
    for (int with_overlays = 0; with_overlays < 2; with_overlays++) {
        world.sleeps.clear();
        world.overlay_requests.clear();
        ops.overlays = with_overlays ? overlays_seen : nullptr;
        start(60.0);
        loop.paused = 1;
        testing::internal::CaptureStderr();
        const int kIterations = 100000;
        for (int i = 0; i < kIterations; i++) {
            // A new request every 1000 iterations, cycling through 1, 2 and 3: i = 0 gives 1, 1000
            // gives 2, 2000 gives 3 and 3000 gives 1 again. That makes 100 requests in all.
            if (i % 1000 == 0)
                loop.overlay_request = 1 + (i / 1000) % 3;
            ASSERT_TRUE(host_loop_iterate(&loop));
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(world.frames, 0u);
        ASSERT_EQ(world.sleeps.size(), (size_t)kIterations) << "one sleep per paused iteration";
        for (uint32_t ms : world.sleeps)
            ASSERT_EQ(ms, 16u);
        EXPECT_EQ(loop.overlay_request, 0);
        if (with_overlays) {
            // 100 entries from 100000 iterations also show that a paused loop calls the overlays
            // only when a request is pending.
            EXPECT_EQ(world.overlay_requests.size(), 100u) << "each request is offered once";
        }
        // Nothing opened them: each one is dropped with a line.
        EXPECT_NE(err.find("overlay request dropped: the rewind strip did not open"), std::string::npos) << err;
    }
}

TEST_F(Loop, ARequestThatNothingTakesIsDroppedWhileRunning)
{
    ops.overlays = overlays_seen;
    start(60.0);
    loop.overlay_request = 3;
    testing::internal::CaptureStderr();
    run_until(1000.0 + 0.1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loop.overlay_request, 0);
    EXPECT_EQ(world.overlay_requests.front(), 3);
    // Later calls record 0, so the threes are counted instead of the length of the list.
    EXPECT_EQ(std::count(world.overlay_requests.begin(), world.overlay_requests.end(), 3), 1);
    EXPECT_NE(err.find("overlay request dropped: the in-game launcher did not open"), std::string::npos);
    // A request the overlays took is not reported.
    world.overlay_takes = 1;
    loop.overlay_request = 1;
    testing::internal::CaptureStderr();
    run_until(world.t + 0.1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("overlay request dropped"), std::string::npos) << err;
    EXPECT_GT(world.frames, 5u);
}

TEST_F(Loop, ResyncRequestResetsTheDeadline)
{
    world.catch_up = 1;   // the gap rule alone would not drop the backlog
    start(60.0);
    run_until(1000.0 + 0.1);
    uint32_t before = world.frames;
    world.t += 1.0;       // time spent elsewhere (an overlay)
    host_loop_request_resync();
    run_until(world.t + 0.1);
    // About 6 frames fit in 0.1 s. With catch-up on, the lost second would add 60 if the request
    // did not move the deadline.
    EXPECT_LE(world.frames - before, 8u);
}

TEST_F(Loop, ScriptEndStopsTheLoopAndTimeoutGivesExitCodeThree)
{
    world.script_end_at = 5;
    world.script_timed_out = 1;
    start();
    host_loop_run(&loop);
    // The script is asked before each frame, so it ends the run with exactly five frames done.
    EXPECT_EQ(world.frames, 5u);
    EXPECT_STREQ(loop.exit_reason, "script until timed out");
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_loop_shutdown(&loop), 3);
    testing::internal::GetCapturedStderr();
}

TEST_F(Loop, QuitEventStopsBeforeTheNextFrame)
{
    world.quit_after_frames = 3;
    start();
    host_loop_run(&loop);
    EXPECT_EQ(world.frames, 3u);
    EXPECT_STREQ(loop.exit_reason, "SDL_QUIT event");
}

TEST_F(Loop, StateGenerationChangeIsNoticedOnce)
{
    start();
    // The first iteration sees generation 0. The jump to 5 then counts as one change, and the
    // third iteration finds nothing new.
    host_loop_iterate(&loop);
    world.generation = 5;
    host_loop_iterate(&loop);
    host_loop_iterate(&loop);
    EXPECT_EQ(world.generation_changes, 1);
}

TEST_F(Loop, InputWordReachesTheFrameRunner)
{
    setenv("ORVANE_RUN_FRAMES", "1", 1);
    start();
    host_loop_run(&loop);
    ASSERT_EQ(world.inputs.size(), 1u);
    // Pad 1 in the low twelve bits, pad 2 in the twelve above, and bit 30 for the first pad's
    // presence: 0x40456123.
    EXPECT_EQ(world.inputs[0], 0x123u | 0x456u << 12 | 1u << 30);
}

// VOLUME_DEMO: the volume goes down one step once, at the iteration of its
// frame (before that frame runs), paused or not; frame 0 never comes.
TEST_F(Loop, VolumeDemoStepsTheVolumeDownOnceAtItsFrame)
{
    struct Case {
        const char *frame;
        bool paused_there;
        // The count is of frames finished before the step, so frame 5 gives 4. The value may be
        // hexadecimal, and 50 lies beyond the 20 frames run.
        std::vector<std::pair<uint32_t, int>> want;
    } cases[] = {{"5", false, {{4u, -1}}}, {"5", true, {{4u, -1}}}, {"0x3", false, {{2u, -1}}}, {"0", false, {}},
                 {"50", false, {}}};
    for (const Case &c : cases) {
        // Assigned in place, so w stays valid; start() sets the loop pointer again.
        world = World{};
        setenv("ORVANE_RUN_FRAMES", "20", 1);
        setenv("ORVANE_VOLUME_DEMO", c.frame, 1);
        start();
        if (c.paused_there) {
            // Stops with four frames done, so the paused iterations below all fall on frame 5's
            // turn. The step must come once, neither repeated by them nor again after the pause.
            while (world.frames < 4 && host_loop_iterate(&loop)) {
            }
            loop.paused = 1;
            for (int i = 0; i < 5; i++)
                host_loop_iterate(&loop);
            loop.paused = 0;
        }
        host_loop_run(&loop);
        EXPECT_EQ(world.frames, 20u);
        EXPECT_EQ(world.volume_steps, c.want) << "VOLUME_DEMO=" << c.frame;
    }
}

TEST(LoopInput, WordTable)
{
    // Forced bits count only at 30 and 31, so 0x0000FFFF adds nothing. Script buttons go to the
    // first pad's bits: 0x001 with 0x100 gives 0x101.
    struct Case {
        uint32_t pad1, pad2, script;
        int p1, p2;
        uint32_t forced, want;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {0xFFF, 0, 0, 1, 0, 0, 0xFFFu | 1u << 30},
        {0xF000, 0xFFFFF000, 0, 0, 0, 0, 0},                   // out-of-range bits dropped
        {0, 0xABC, 0, 0, 1, 0, 0xABCu << 12 | 1u << 31},
        {0x001, 0, 0x100, 0, 0, 0, 0x101},                     // script buttons ORed in
        {0, 0, 0, 0, 0, 0xC0000000u, 0xC0000000u},             // forced presence
        {0, 0, 0, 0, 0, 0x0000FFFFu, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(host_loop_input_word(c.pad1, c.pad2, c.script, c.p1, c.p2, c.forced), c.want);
}

TEST_F(Loop, ShutDownRunsInOrderAndRestartsWithTheRequestedOptions)
{
    start();
    loop.relaunch.requested = 1;
    loop.relaunch.reopen_launcher = 1;
    loop.relaunch.resume_state = 1;
    std::snprintf(loop.relaunch.rom_path, sizeof loop.relaunch.rom_path, "%s", "roms/game.sfc");
    std::snprintf(loop.relaunch.state_path, sizeof loop.relaunch.state_path, "%s", "saves/resume.sav");
    // The space shows that the path is passed on as a single argument.
    std::snprintf(loop.config_path, sizeof loop.config_path, "%s", "my config.ini");
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_loop_shutdown(&loop), 0);
    std::string err = testing::internal::GetCapturedStderr();
    // Everything is saved and closed before the restart, so the new process finds the files
    // written.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"autosave", "config", "battery", "rewind", "title", "audio",
                                                     "video", "relaunch"}));
    EXPECT_EQ(world.relaunch_args, (std::vector<std::string>{"--launcher", "--config", "my config.ini",
                                                             "--resume-state", "saves/resume.sav", "--rom",
                                                             "roms/game.sfc"}));
    EXPECT_NE(err.find("in-game launcher: restarted"), std::string::npos);
}

TEST_F(Loop, AFailedWriteAtExitGivesExitCodeOneAfterTryingEveryWrite)
{
    struct Case {
        int autosave, config, battery;
        int script_timed_out;
        int code;
    } cases[] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 1}, {1, 1, 1, 0, 1},
        // The script's own status is kept: it is already non-zero.
        {0, 0, 1, 1, 3},
    };
    for (const Case &c : cases) {
        // The world is kept from case to case, so the recorded calls must be emptied or the lists
        // would run together.
        world.calls.clear();
        world.fail_autosave = c.autosave;
        world.fail_config = c.config;
        world.fail_battery = c.battery;
        start();
        loop.script_timed_out = c.script_timed_out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(host_loop_shutdown(&loop), c.code) << c.autosave << c.config << c.battery;
        testing::internal::GetCapturedStderr();
        // The same list is expected whichever write failed. No restart was requested, so none is
        // recorded.
        EXPECT_EQ(world.calls, (std::vector<std::string>{"autosave", "config", "battery", "rewind", "title",
                                                         "audio", "video"}));
    }
}

TEST_F(Loop, FailedRestartGivesExitCodeOne)
{
    start();
    world.relaunch_ok = 0;
    loop.relaunch.requested = 1;
    std::snprintf(loop.relaunch.rom_path, sizeof loop.relaunch.rom_path, "%s", "a.sfc");
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_loop_shutdown(&loop), 1);
    std::string err = testing::internal::GetCapturedStderr();
    // With reopen_launcher unset the new process is told to skip the launcher, and the config and
    // resume options are left out.
    EXPECT_EQ(world.relaunch_args, (std::vector<std::string>{"--no-launcher", "--rom", "a.sfc"}));
    EXPECT_NE(err.find("in-game launcher: restart FAILED; start the game again"), std::string::npos);
}

TEST(Relaunch, CommandLineQuoting)
{
    struct Case {
        const char *arg, *quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"with space", "\"with space\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\b\""},
        {"dir\\", "\"dir\\\\\""},
        {"x\\\"y", "\"x\\\\\\\"y\""},
        {"", "\"\""},
    };
    for (const Case &c : cases) {
        char out[256];
        const char *argv[] = {c.arg};
        ASSERT_TRUE(relaunch_command_line(out, sizeof out, "exe", 1, argv));
        EXPECT_EQ(std::string(out), std::string("\"exe\" ") + c.quoted) << c.arg;
    }
    // The full line needs 21 characters and a terminator. Eight bytes must give a failure, not a
    // shortened command.
    char small[8];
    const char *argv[] = {"long argument"};
    EXPECT_FALSE(relaunch_command_line(small, sizeof small, "exe", 1, argv));
}

} // namespace
