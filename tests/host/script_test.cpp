// Input script runner: parser, stepper timing, pokes, waits, commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/script/script.h"
#include "test_util.h"

namespace {

// Drives a script runner through fake host callbacks and compares what it returns, prints and
// writes with exact expectations. A test writes its script text to a temporary file, loads it,
// then steps the runner one frame at a time; each step yields that frame's button mask and may
// call back into the fake host, which records the calls. The callbacks find the host through one
// global pointer that the fixture sets before each test and clears afterwards. Most checks depend
// on which step an entry acts in, so frame numbers in the expected log lines are part of the
// contract.
struct FakeHost {
    std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000, 0);
    uint32_t frame = 0;
    std::vector<std::string> dumps;
    std::vector<int> slots;
    int load_result = 1;
    int after_loads = 0;
    int resets = 0;
    std::vector<uint32_t> commands;
    int new_renderer = 0;
    std::vector<int> turbo;
};

// The callbacks below capture nothing, so this pointer is their only way to the current test's
// host. It is valid only between SetUp and TearDown; a callback run outside that span would
// dereference null.
FakeHost *g_host;

// Starts from a zeroed table and fills in each callback the tests rely on. The dump callback
// returns 0 for a complete dump, and load_slot returns whatever load_result holds, so a test can
// make a load fail without replacing the callback.
ScriptHostOps fake_ops()
{
    ScriptHostOps ops{};
    ops.wram = [] { return g_host->wram.data(); };
    ops.frame = [] { return g_host->frame; };
    ops.dump = [](const char *name, uint32_t) {
        g_host->dumps.push_back(name);
        return 0;
    };
    ops.load_slot = [](int slot) {
        g_host->slots.push_back(slot);
        return g_host->load_result;
    };
    ops.after_load = [] { g_host->after_loads++; };
    ops.console_reset = [] { g_host->resets++; };
    ops.run_command = [](uint32_t c) {
        g_host->commands.push_back(c);
        // Flips between 0 and 1, so a single toggle from the initial 0 makes the runner report the
        // new renderer.
        g_host->new_renderer ^= 1;
    };
    ops.new_renderer_selected = [] { return g_host->new_renderer; };
    ops.set_turbo_hold = [](int on) { g_host->turbo.push_back(on); };
    return ops;
}

class Script : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the runner gets its callbacks, so that none of them can run while the pointer
        // is null.
        g_host = &host;
        ops = fake_ops();
        // The runner is given the address of the fixture's table, and later changes to that table
        // take effect without another init: DumpReportsOkOrPartial swaps the dump callback this
        // way. The table therefore has to live as long as the runner.
        script_runner_init(&r, &ops);
    }
    void TearDown() override
    {
        // Freed while the host pointer is still set, so the runner is gone before the callbacks
        // lose their host.
        script_runner_free(&r);
        g_host = nullptr;
    }
    // Rewrites the same s.txt on each call. A test that loads a second script calls
    // script_runner_free first, which drops the entries and the end-of-run state of the earlier
    // one.
    void load(const std::string &text)
    {
        auto path = dir / "s.txt";
        testutil::write_text(path, text);
        script_runner_load(&r, path.c_str());
    }
    // Steps n frames, the frame number following the count of steps.
    std::vector<uint32_t> run(int n)
    {
        std::vector<uint32_t> out;
        for (int i = 0; i < n; i++) {
            out.push_back(script_runner_step(&r));
            // Advanced after the step, so the first step sees frame 0 and a log line with f=4
            // comes from the fifth step. The count goes on across calls and across a second load
            // in the same test.
            host.frame++;
        }
        return out;
    }
    testutil::TempDir dir;
    FakeHost host;
    ScriptHostOps ops{};
    ScriptRunner r{};
};

// Expands value and length pairs into one mask per frame: {{0, 2}, {0x100, 1}} becomes 0, 0,
// 0x100.
std::vector<uint32_t> seq(std::initializer_list<std::pair<uint32_t, int>> runs)
{
    std::vector<uint32_t> out;
    for (auto &p : runs)
        out.insert(out.end(), p.second, p.first);
    return out;
}

struct TimingCase {
    const char *name;
    const char *text;
    // Expected mask of each step; its length also decides how many steps the test runs, so
    // trailing zeros check that nothing more is pressed.
    std::vector<uint32_t> frames;
    // Bit 0 is set when the script presses something for player one and bit 1 for player two, so a
    // script using both gives 3.
    uint32_t controllers;
};

class ScriptTiming : public Script, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(ScriptTiming, ButtonsPerFrame)
{
    const TimingCase &c = GetParam();
    load(c.text);
    EXPECT_EQ(run((int)c.frames.size()), c.frames);
    EXPECT_EQ(r.controllers, c.controllers);
}

// A press is followed by one frame with no buttons, which keeps two presses in a row apart. Player
// two's buttons are player one's bits shifted left by 12: in p2:start+a, start is 0x008 << 12 =
// 0x8000, and with a's 0x100 the mask is 0x8100. Dumps use up no step, so after "press l 1" and
// its gap, both dumps and the next press fall in the same step.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptTiming,
    ::testing::Values(
        TimingCase{"WaitThenPress", "wait 10\npress a 3\n", seq({{0, 10}, {0x100, 3}, {0, 3}}), 1},
        TimingCase{"GapFrameBetweenPresses", "press a 2\npress b 1\n", seq({{0x100, 2}, {0, 1}, {0x001, 1}, {0, 2}}),
                   1},
        TimingCase{"WaitsAddUp", "wait 2\nwait 3\npress start\n", seq({{0, 5}, {0x008, 1}, {0, 1}}), 1},
        TimingCase{"BothPlayers", "press p2:start+a 2\n", seq({{0x8100, 2}, {0, 2}}), 3},
        TimingCase{"PlayerTwoOnly", "press p2:left|p2:r 1\n", seq({{0x40000 | 0x800000, 1}, {0, 1}}), 2},
        TimingCase{"TwoSeparatorsPressNothing", "press a++b 2\n", seq({{0, 4}}), 0},
        TimingCase{"TrailingSeparatorAllowed", "press a,b, 1\n", seq({{0x101, 1}, {0, 1}}), 1},
        TimingCase{"CrlfLines", "wait 2\r\npress x 1\r\n# note\r\n\r\npress y 1\r\n",
                   seq({{0, 2}, {0x200, 1}, {0, 1}, {0x002, 1}, {0, 1}}), 1},
        TimingCase{"CommentsAndBlankLines", "\n# start\npress up 1 # hold up\n\n", seq({{0x010, 1}, {0, 1}}), 1},
        TimingCase{"WaitAtEndHasNoEffect", "press down 1\nwait 5\n", seq({{0x020, 1}, {0, 4}}), 1},
        TimingCase{"ImmediateEntriesTakeNoFrame", "press l 1\ndump a\ndump b\npress r 1\n",
                   seq({{0x400, 1}, {0, 1}, {0x800, 1}, {0, 1}}), 1},
        TimingCase{"DelayBeforeImmediate", "wait 2\ndump a\npress select 1\n", seq({{0, 2}, {0x004, 1}, {0, 1}}), 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Script, EntryKindsAndFields)
{
    // Stderr is captured around the load because the loaded message goes there.
    testing::internal::CaptureStderr();
    load("wait 4\npress b 2\npoke 10 abCD\npokefor 20 01 5\npokefor 21 02 0\nforcepoke 0 00\nuntil 1fffe != 3\n"
         "until16 100 == 1234 50\nreset\nloadstate 1\nturbo on\nturbo off\nrenderer toggle\ndump t.1-x\nquit\n");
    std::string err = testing::internal::GetCapturedStderr();
    // Fifteen lines give fourteen entries, since a wait is stored as the delay of the entry after
    // it and not as one of its own. The assertion also guards the fixed indexes used below.
    ASSERT_EQ(r.count, 14);
    EXPECT_NE(err.find("script: loaded 14 entries from '"), std::string::npos);
    const ScriptEntry *e = r.entries;
    EXPECT_EQ(e[0].kind, 0x001u);
    EXPECT_EQ(e[0].count, 2);
    EXPECT_EQ(e[0].delay, 4u);
    EXPECT_EQ(e[1].kind, SCRIPT_KIND_POKE);
    EXPECT_EQ(e[1].delay, 0u);
    EXPECT_EQ(e[1].address, 0x10u);
    ASSERT_EQ(e[1].length, 2);
    EXPECT_EQ(e[1].data[0], 0xAB);
    EXPECT_EQ(e[1].data[1], 0xCD);
    EXPECT_EQ(e[2].count, 5);
    // A frame count of 0 is raised to 1, so a pokefor still writes once.
    EXPECT_EQ(e[3].count, 1);
    EXPECT_EQ(e[4].kind, SCRIPT_KIND_FORCEPOKE);
    EXPECT_EQ(e[5].kind, SCRIPT_KIND_WAIT);
    EXPECT_EQ(e[5].width, 1);
    EXPECT_EQ(e[5].negate, 1);
    // The timeout used when the line gives none.
    EXPECT_EQ(e[5].timeout, 36000);
    EXPECT_EQ(e[6].width, 2);
    EXPECT_EQ(e[6].value, 0x1234);
    EXPECT_EQ(e[6].timeout, 50);
    EXPECT_EQ(e[7].kind, SCRIPT_KIND_RESET);
    // The slot number sits in the low bits of the kind; turbo likewise uses the lowest bit for on
    // and leaves it clear for off.
    EXPECT_EQ(e[8].kind, SCRIPT_KIND_LOADSTATE | 1u);
    EXPECT_EQ(e[9].kind, SCRIPT_KIND_COMMAND | 1u);
    EXPECT_EQ(e[10].kind, SCRIPT_KIND_COMMAND);
    EXPECT_EQ(e[11].command, 73u);
    EXPECT_EQ(e[12].kind, SCRIPT_KIND_DUMP);
    EXPECT_STREQ(e[12].name, "t.1-x");
    EXPECT_EQ(e[13].kind, SCRIPT_KIND_QUIT);
}

struct BadLine {
    const char *line;
    // Compared with the whole of stderr, so these cases also show that no "loaded" message is
    // printed when nothing was added.
    const char *message;   // empty: refused without a message
};

class ScriptRefused : public Script, public ::testing::WithParamInterface<BadLine> {};

TEST_P(ScriptRefused, NoEntry)
{
    testing::internal::CaptureStderr();
    load(GetParam().line);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(err, GetParam().message);
    // A refused line is skipped without ending the run, unlike a malformed turbo or renderer line,
    // which sets quit at load.
    EXPECT_FALSE(r.quit);
}

// Range checks cover the last byte touched, not just the address: poke 1FFFF ABCD would put its
// second byte at 20000, and until16 stops at 1FFFE because it reads two bytes. The echoed line
// leaves out its carriage return. Cases are named by index, so inserting one renames those after
// it.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptRefused,
    ::testing::Values(
        BadLine{"poke 10 ABC\n", "script: line 1: bad poke line: poke 10 ABC (the bytes are not an even number of "
                                  "hexadecimal digits)\n"},
        BadLine{"poke 10 AG\n", "script: line 1: bad poke line: poke 10 AG (the bytes are not an even number of "
                                 "hexadecimal digits)\n"},
        BadLine{"poke 1FFFF ABCD\n", "script: line 1: bad poke line: poke 1FFFF ABCD (past the end of work RAM (1FFFF))\n"},
        BadLine{"forcepoke 10\n", "script: line 1: bad forcepoke line: forcepoke 10 (expected: <hex address> <hex "
                                   "bytes>)\n"},
        BadLine{"pokefor 20000 00 3\n", "script: line 1: bad pokefor line: pokefor 20000 00 3 (past the end of work "
                                         "RAM (1FFFF))\n"},
        BadLine{"poke zz 00\n", "script: line 1: bad poke line: poke zz 00 (the address is not hexadecimal)\n"},
        BadLine{"pokefor 20 00 -2\n", "script: line 1: bad pokefor line: pokefor 20 00 -2 (the frame count is not a "
                                       "number from 0)\n"},
        BadLine{"until16 1FFFF == 0\n", "script: line 1: bad until16 line: until16 1FFFF == 0 (the address is not one "
                                         "of work RAM (0 to 1FFFE))\n"},
        BadLine{"until 10 = 0\n", "script: line 1: bad until line: until 10 = 0 (expected: <hex address> == or != "
                                   "<hex value> [timeout frames])\n"},
        BadLine{"until 10 ==\r\n", "script: line 1: bad until line: until 10 == (expected: <hex address> == or != "
                                    "<hex value> [timeout frames])\n"},
        BadLine{"until 10 == 4 -5\n", "script: line 1: bad until line: until 10 == 4 -5 (the timeout is not a number "
                                       "of frames from 0)\n"},
        BadLine{"until 10 == 100\n", "script: line 1: bad until line: until 10 == 100 (the value is not hexadecimal "
                                      "0 to FF)\n"},
        BadLine{"dump ../../etc/x\n", "script: line 1: bad dump line: dump ../../etc/x (a name of letters, digits, "
                                       "'.', '_' and '-')\n"},
        BadLine{"dump a/b\n", "script: line 1: bad dump line: dump a/b (a name of letters, digits, '.', '_' and "
                                "'-')\n"},
        BadLine{"dump\n", ""}, BadLine{"jump 3\n", "script: line 1: unknown command 'jump'\n"},
        BadLine{"Press a\n", "script: line 1: unknown command 'Press'\n"},
        BadLine{"press a -1\n", "script: line 1: bad press line: press a -1 (expected: press <buttons> [frames from "
                                 "0])\n"},
        BadLine{"loadstate 17\n", "script: line 1: bad loadstate line: loadstate 17 (expected: loadstate <slot 0 to "
                                   "15>)\n"},
        BadLine{"loadstate -1\n", "script: line 1: bad loadstate line: loadstate -1 (expected: loadstate <slot 0 to "
                                   "15>)\n"},
        BadLine{"press a 3x\n", "script: line 1: bad press line: press a 3x (expected: press <buttons> [frames from "
                                 "0])\n"}),
    [](const auto &info) { return "Line" + std::to_string(info.index); });

// A wait that is not a number of frames adds nothing (never a huge wait);
// each refused line is named once with its number.
TEST_F(Script, BadWaitsAreNamedAndAddNothing)
{
    testing::internal::CaptureStderr();
    load("wait abc\nwait -1\nwait 2\nwait 99999999999\n\npress a 1\n");
    std::string err = testing::internal::GetCapturedStderr();
    // Cut before the loaded message, whose text includes the temporary path. Only "wait 2" counts
    // towards the delay checked below; 99999999999 is above the limit of 2147483647 and is refused
    // rather than shortened.
    EXPECT_EQ(err.substr(0, err.find("script: loaded")),
              "script: line 1: bad wait line: wait abc (expected: wait <frames from 0 to 2147483647>)\n"
              "script: line 2: bad wait line: wait -1 (expected: wait <frames from 0 to 2147483647>)\n"
              "script: line 4: bad wait line: wait 99999999999 (expected: wait <frames from 0 to 2147483647>)\n");
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.entries[0].delay, 2u);
}

// The one-byte form may read 1FFFF, the address that until16 refuses.
TEST_F(Script, UntilAtLastByteAccepted)
{
    load("until 1FFFF == 0\n");
    EXPECT_EQ(r.count, 1);
}

// Button names are case-sensitive. An unknown name is dropped with a message while the rest of the
// line still counts, so only b is pressed.
TEST_F(Script, UnknownButtonPressesNothing)
{
    testing::internal::CaptureStderr();
    load("press A+b 1\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("script: unknown button 'A'\n"), std::string::npos);
    EXPECT_EQ(run(1), std::vector<uint32_t>{0x001});
}

// An empty name between or before separators voids the whole text, so "a,,b" gives 0 and not
// 0x101. Any of the four separators may be mixed: a|b,x+y is 0x100 + 0x001 + 0x200 + 0x002 =
// 0x303.
TEST(ScriptButtons, ParseTable)
{
    struct {
        const char *text;
        uint32_t bits;
    } cases[] = {{"b", 0x001},        {"y", 0x002},         {"select", 0x004},   {"start", 0x008},
                 {"up", 0x010},       {"down", 0x020},      {"left", 0x040},     {"right", 0x080},
                 {"a", 0x100},        {"x", 0x200},         {"l", 0x400},        {"r", 0x800},
                 {"p1:a", 0x100},     {"p2:a", 0x100000},   {"a|b,x+y", 0x303},  {"p2:a+p1:b", 0x100001},
                 {"a,,b", 0},         {"+a", 0},            {"Start", 0},        {"p3:a", 0}};
    // Captured and discarded, because the unknown names in the table print messages.
    testing::internal::CaptureStderr();
    for (auto &c : cases)
        EXPECT_EQ(script_parse_button(c.text), c.bits) << c.text;
    testing::internal::GetCapturedStderr();
    std::string long_name(32, 'a');
    // A 32-character name voids the whole text, even the valid b before it, whereas an unknown
    // short name only drops itself.
    EXPECT_EQ(script_parse_button(("b+" + long_name).c_str()), 0u);
}

TEST_F(Script, PokesWriteOnceAndForFrames)
{
    load("poke 10 ABCD\npokefor 20 01 3\n");
    run(1);
    EXPECT_EQ(host.wram[0x10], 0xAB);
    EXPECT_EQ(host.wram[0x11], 0xCD);
    // Cleared so that a second write by the one-shot poke would show up in the next step.
    host.wram[0x10] = 0;
    run(1); // gap frame
    EXPECT_EQ(host.wram[0x10], 0);
    int writes = 0;
    for (int i = 0; i < 6; i++) {
        // Clearing the byte before each step makes only a fresh write count. Six steps leave room
        // for more than three writes, so the total also proves that the poke stops.
        host.wram[0x20] = 0;
        run(1);
        writes += host.wram[0x20] == 1;
    }
    EXPECT_EQ(writes, 3);
}

TEST_F(Script, ForcepokeHoldsForTheRestOfTheRun)
{
    host.wram[0] = 7;
    load("forcepoke 0 00\npress a 5\n");
    // The forced poke has to be reached by a step before script_runner_apply_pokes has anything to
    // write again.
    run(1);
    script_runner_apply_pokes(&r); // after the guest frame
    EXPECT_EQ(host.wram[0], 0);
    // Ten rounds go past the five-frame press, so the value must still be held once the script has
    // no entries left.
    for (int i = 0; i < 10; i++) {
        host.wram[0] = 0x55; // the game writes it
        script_runner_apply_pokes(&r);
        EXPECT_EQ(host.wram[0], 0);
        run(1);
        EXPECT_EQ(host.wram[0], 0);
    }
}

TEST_F(Script, UntilTimesOutOnTheFrameAfterItsTimeout)
{
    load("until 100 == 5 100\npress a 1\n");
    // Capture starts after the load, which keeps the loaded message out of the compared text.
    testing::internal::CaptureStderr();
    // Steps at frames 0 to 99 pass silently; the 101st step, at frame 100, finds 100 frames gone
    // and ends the run.
    run(100);
    EXPECT_FALSE(r.quit);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    testing::internal::CaptureStderr();
    run(1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "script f=100 until 00100 timed out after 100 frames\n");
    EXPECT_TRUE(r.quit);
    EXPECT_TRUE(r.timed_out);
    // After quit, each step returns 0 and the press that follows the until never happens.
    EXPECT_EQ(run(3), std::vector<uint32_t>(3, 0));
}

TEST_F(Script, UntilSatisfiedGoesOnInTheSameFrame)
{
    load("until 100 != 0\npress a 1\n");
    // Frames 0 to 2 find the byte still 0. It changes before the step at frame 3, which logs three
    // frames waited and returns the press in that same step.
    run(3);
    host.wram[0x100] = 9;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(1), std::vector<uint32_t>{0x100});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "script f=3 until 00100 ok after 3 frames\n");
    EXPECT_FALSE(r.quit);
}

TEST_F(Script, Until16ReadsLittleEndian)
{
    // Low byte first: 0x34 at 20 and 0x12 at 21 compare as 0x1234.
    host.wram[0x20] = 0x34;
    host.wram[0x21] = 0x12;
    load("until16 20 == 1234 1\nquit\n");
    testing::internal::CaptureStderr();
    run(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "script f=0 until 00020 ok after 0 frames\nscript f=0 quit\n");
    EXPECT_TRUE(r.quit);
    // A plain quit leaves timed_out clear, which is what tells it apart from an until that gave
    // up.
    EXPECT_FALSE(r.timed_out);
}

TEST_F(Script, LoadstateResetAndCommands)
{
    load("loadstate 1\nreset\nturbo on\nrenderer toggle\nturbo off\n");
    testing::internal::CaptureStderr();
    // The load acts at frame 0 and the reset at frame 2, each followed by a gap frame. The turbo
    // and renderer lines take no frame, so all three log f=4. A load or reset that works prints
    // nothing.
    run(8);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.slots, std::vector<int>{1});
    EXPECT_EQ(host.after_loads, 1);
    EXPECT_EQ(host.resets, 1);
    EXPECT_EQ(host.turbo, (std::vector<int>{1, 0}));
    EXPECT_EQ(host.commands, std::vector<uint32_t>{73});
    EXPECT_EQ(err, "script f=4 turbo on\nscript f=4 renderer=new\nscript f=4 turbo off\n");
}

TEST_F(Script, FailedLoadstateIsLogged)
{
    host.load_result = 0;
    load("loadstate 3\n");
    testing::internal::CaptureStderr();
    run(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "script f=0 loadstate 3 failed\n");
    // The after_load callback must run only when the slot really loaded.
    EXPECT_EQ(host.after_loads, 0);
}

TEST_F(Script, DumpReportsOkOrPartial)
{
    load("dump first\nquit\n");
    testing::internal::CaptureStderr();
    run(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "script f=0 dump first ok\nscript f=0 quit\n");
    EXPECT_EQ(host.dumps, std::vector<std::string>{"first"});
    // Clears the first script's quit as well, without which the second dump would never run. The
    // callbacks stay attached, so no new init is needed.
    script_runner_free(&r);
    ops.dump = [](const char *, uint32_t) { return -1; };
    load("dump second\n");
    testing::internal::CaptureStderr();
    run(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "script f=1 dump second partial\n");
}

// These lines set both quit and timed_out while loading, so even the valid press before the bad
// line is never played. The free at the top of the loop also runs on a runner that has loaded
// nothing yet.
TEST_F(Script, MalformedTurboOrRendererEndsTheRun)
{
    for (const char *text : {"press a 1\nturbo maybe\npress b 1\n", "renderer flip\n"}) {
        script_runner_free(&r);
        testing::internal::CaptureStderr();
        load(text);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(r.quit) << text;
        EXPECT_TRUE(r.timed_out) << text;
        EXPECT_NE(err.find("script: expected '"), std::string::npos);
        EXPECT_EQ(run(1), std::vector<uint32_t>{0});
    }
}

// A script that cannot be opened leaves an empty runner that can still be stepped and presses
// nothing.
TEST_F(Script, UnopenableScript)
{
    testing::internal::CaptureStderr();
    script_runner_load(&r, (dir / "missing.txt").c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "script: cannot open '" + (dir / "missing.txt").string() + "' (no such file)\n");
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(run(2), std::vector<uint32_t>(2, 0));
}

TEST_F(Script, EntryListGrowsPastItsFirstRoom)
{
    std::string text;
    for (int i = 0; i < 200; i++)
        text += "press a 1\n";
    load(text);
    EXPECT_EQ(r.count, 200);
    // Each press takes one frame and its gap another, so 200 entries need 400 steps.
    auto frames = run(400);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 0x100u), 200);
}

} // namespace
