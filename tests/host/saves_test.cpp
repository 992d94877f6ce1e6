// Save states, battery saves, snapshots and the rewind ring, on a machine
// built from the LoROM fixture in a temporary working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/machine/snes_machine.h"
#include "core/bridge/interp_game.h"
#include "core/runtime/game_info.h"
#include "core/state/le_bytes.h"
#include "host/overlays/overlays.h"
#include "host/saves/battery.h"
#include "host/saves/save_keep.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "test_util.h"
#include "under_asan.h"

namespace fs = std::filesystem;

namespace {

// Runs a test inside its own temporary working folder.
class InTempDir : public ::testing::Test {
protected:
    // The saves folder is a relative name, so it lands in the temporary folder: cd_ has already
    // changed directory when SetUp runs. dir_ must stay declared before cd_, because cd_ is built
    // from its path and is destroyed first.
    void SetUp() override
    {
        snes_set_saves_dir("saves");
        snes_set_game_info(nullptr);
    }
    void TearDown() override
    {
        // The tests register a GameInfo that lives on their own stack, and its pointer must not
        // stay registered for the next test.
        snes_set_game_info(nullptr);
    }
    testutil::TempDir dir_;
    testutil::ChangeDir cd_{dir_.path()};
};

// Adds a built machine to the temporary folder. The build comes after the base SetUp, so it sees
// no game info, and the TearDown order mirrors this: machine first, then the base.
class MachineSaves : public InTempDir {
protected:
    void SetUp() override
    {
        InTempDir::SetUp();
        rom_ = testutil::read_file(testutil::rom_path("lorom_basic"));
        // The last argument is the battery RAM size; BatterySavesRotateAndMigrate relies on it
        // being 0x2000 (8192 bytes). rom_ is a member, so the image bytes stay in memory until
        // after the machine is destroyed.
        ASSERT_NE(snes_machine_build_as(rom_.data(), (uint32_t)rom_.size(), CART_LOROM, 0x2000), nullptr);
        snes_set_state_version(10);
        // Something to tell states apart.
        for (int i = 0; i < 0x2000; i++)
            g_snes->wram[i] = (uint8_t)(i * 7);
    }
    void TearDown() override
    {
        snes_machine_destroy();
        InTempDir::TearDown();
    }
    // Serialises in two passes: a null buffer asks for the size, then a buffer of exactly that
    // size is filled and the same count must come back. With an identity hook registered the
    // result is a guarded state, otherwise a plain one.
    std::vector<uint8_t> state()
    {
        uint64_t n = savestate_serialize(nullptr, 0);
        // Eight bytes are just the head, magic and version; a real state has to be longer.
        EXPECT_GT(n, 8u);
        std::vector<uint8_t> buf(n);
        EXPECT_EQ(savestate_serialize(buf.data(), n), n);
        return buf;
    }
    std::vector<uint8_t> rom_;
};

// The identity hook takes no argument, so the tests pass the string to it through this global. A
// test that sets it puts it back to null before it ends.
const char *g_identity = nullptr;
const char *identity_hook() { return g_identity; }

TEST(SaveGuard, WrapAndUnwrapRules)
{
    // 48 bytes of guard head, 10 of payload and 4 behind it make the 62 bytes that wrap reports.
    // The payload is already at offset 48, since wrap builds the guard around it in place.
    std::vector<uint8_t> buf(48 + 10 + 4);
    for (int i = 0; i < 10; i++)
        buf[48 + i] = (uint8_t)(i + 1);
    const std::string id31(31, 'x'), id32(32, 'x');
    // A null buffer only asks for the size. The 31-character identity is the longest one accepted
    // here; 32 characters are refused below even though the buffer is large enough.
    EXPECT_EQ(savestate_guard_wrap(nullptr, 0, 10, id31.c_str()), 62u);
    EXPECT_EQ(savestate_guard_wrap(buf.data(), 61, 10, id31.c_str()), 0u) << "capacity too small";
    EXPECT_EQ(savestate_guard_wrap(buf.data(), buf.size(), 10, id32.c_str()), 0u) << "32-byte identity";
    EXPECT_EQ(savestate_guard_wrap(buf.data(), buf.size(), 10, ""), 0u) << "empty identity";
    ASSERT_EQ(savestate_guard_wrap(buf.data(), buf.size(), 10, "GAME"), 62u);
    EXPECT_EQ(std::memcmp(buf.data(), "RSGUARD\x01", 8), 0);

    const uint8_t *payload = nullptr;
    uint64_t len = 0;
    // Unwrapping copies nothing: the payload pointer it hands out points into the caller's buffer,
    // so it is valid only as long as that buffer.
    ASSERT_TRUE(savestate_guard_unwrap(buf.data(), buf.size(), "GAME", &payload, &len));
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(payload, buf.data() + 48);

    struct Case {
        const char *what;
        // Offset 50 is the third payload byte (48 + 2); offset 8 is the first byte behind the
        // eight-byte tag, where the stored length lies.
        size_t flip;      // byte to change, or SIZE_MAX
        int64_t cut;      // length change
        const char *identity;
    } cases[] = {
        {"payload byte changed", 50, 0, "GAME"},
        {"other identity", SIZE_MAX, 0, "OTHER"},
        {"no identity for a guarded state", SIZE_MAX, 0, nullptr},
        {"length one short", SIZE_MAX, -1, "GAME"},
        {"length one long", SIZE_MAX, 1, "GAME"},
        {"stored length changed", 8, 0, "GAME"},
    };
    for (const Case &c : cases) {
        // Each case damages a fresh copy, so one case's change can't cause the next one's refusal.
        std::vector<uint8_t> b = buf;
        if (c.flip != SIZE_MAX)
            b[c.flip] ^= 0x01;
        if (c.cut > 0)
            b.push_back(0);
        // A shorter state is made by passing a smaller length, 62 - 1 = 61, with the bytes left in
        // place. For a longer one push_back has already raised the size to 63, so nothing is added
        // here.
        uint64_t n = b.size() + (c.cut < 0 ? c.cut : 0);
        EXPECT_FALSE(savestate_guard_unwrap(b.data(), n, c.identity, &payload, &len)) << c.what;
    }
    // Plain bytes pass only without an identity.
    const uint8_t plain[12] = {'S', 'L', 'T', 'R', 10};
    EXPECT_TRUE(savestate_guard_unwrap(plain, sizeof plain, nullptr, &payload, &len));
    EXPECT_EQ(len, sizeof plain);
    EXPECT_FALSE(savestate_guard_unwrap(plain, sizeof plain, "GAME", &payload, &len));
}

// Two copies of the game saving beside the same locked file at the same
// moment: each takes a name of its own before either has written, so the
// second never replaces the first one's save. A name whose save could not
// be written is given back.
TEST_F(InTempDir, SavesBesideALockedFileTakeANameEach)
{
    testutil::write_text("save.srm", "locked");
    // Without write permission the file itself can't be the destination, which forces the choice
    // of a name beside it.
    fs::permissions("save.srm", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    char first[256], second[256];
    ASSERT_EQ(kSaveDest_Beside, save_destination("save.srm", first, sizeof first));
    // Nothing has been written under the first name yet, so getting a different one here shows
    // that the first call already reserved its own.
    ASSERT_EQ(kSaveDest_Beside, save_destination("save.srm", second, sizeof second));
    EXPECT_STREQ("save.srm.new-1", first);
    EXPECT_STREQ("save.srm.new-2", second);
    // Dropping the destination removes the reserved file, and the next request gets the same
    // number 2 again instead of moving on to 3.
    save_destination_drop(kSaveDest_Beside, second);
    EXPECT_FALSE(fs::exists("save.srm.new-2"));
    ASSERT_EQ(kSaveDest_Beside, save_destination("save.srm", second, sizeof second));
    EXPECT_STREQ("save.srm.new-2", second);
    EXPECT_EQ("locked", testutil::read_text("save.srm"));
}

TEST_F(InTempDir, SlotPathsFollowPrefixThenTitle)
{
    GameInfo gi{};
    char path[128];
    // A prefix wins over the title and is joined without an underscore ("save" + "3"), while a
    // title gets one ("zelda_save0"). Slot 12 is the quick slot and has a word in place of a
    // number.
    struct Case {
        const char *prefix, *title;
        int slot;
        const char *expect;
    } cases[] = {
        {"save", "T", 12, "saves/savequick.sav"},
        {"save", "T", 3, "saves/save3.sav"},
        {nullptr, "zelda", 12, "saves/zelda_quick.sav"},
        {nullptr, "zelda", 0, "saves/zelda_save0.sav"},
        {nullptr, nullptr, 12, "saves/quick.sav"},
        {nullptr, nullptr, 19, "saves/save19.sav"},
    };
    for (const Case &c : cases) {
        gi.save_prefix = c.prefix;
        gi.title_id = c.title;
        // The info is registered again after each change of prefix and title, before the path is
        // asked for.
        snes_set_game_info(&gi);
        savestate_slot_path(c.slot, path, sizeof path);
        EXPECT_STREQ(path, c.expect);
    }
    // The folder is nested, so the call has to leave the whole path in place, parent included.
    snes_set_saves_dir("saves/sub");
    snes_ensure_save_dirs();
    EXPECT_TRUE(fs::is_directory("saves/sub"));
}

TEST_F(MachineSaves, SlotSaveThenLoadRestoresTheMachineExactly)
{
    // Every pass clears the CPU block's emulation byte: after the first
    // pass, saves of an unchanged machine are stable.
    state();
    // Action 1 saves to the slot and action 2, further down, loads from it. No game info is set,
    // so slot 3 becomes plain save3.sav.
    savestate_slot_action(1, 3);
    ASSERT_TRUE(fs::exists("saves/save3.sav"));
    EXPECT_FALSE(fs::exists("saves/save3.sav.tmp"));
    auto file = testutil::read_file("saves/save3.sav");
    // Four magic letters, then the version as a little-endian 32-bit number: 0b 00 00 00 is 11.
    EXPECT_EQ(std::memcmp(file.data(), "SLTR\x0b\0\0\0", 8), 0);

    // Move on: change work RAM, clocks and registers.
    for (int i = 0; i < 0x20000; i++)
        g_snes->wram[i] ^= 0x5A;
    snes_run_clocks(g_snes, 100000);
    g_snes->htime = 77;
    // Read after the machine has moved on, so the difference checked at the end comes from the
    // load alone. Serialising in between must not count as a new generation.
    uint64_t gen = snes_state_generation();

    savestate_slot_action(2, 3);
    EXPECT_EQ(state(), file) << "re-serialisation equals the file";
    EXPECT_EQ(snes_state_generation(), gen + 1);
}

TEST_F(MachineSaves, CutStatesAreRefusedAndLeaveTheMachineAlone)
{
    std::vector<uint8_t> good = state();
    for (int i = 0; i < 0x100; i++)
        g_snes->wram[i] = 0xEE;
    snes_run_clocks(g_snes, 5000);
    // Has to differ from the good state; otherwise a refused load that had already copied some
    // bytes would go unnoticed in the comparison after the loop.
    std::vector<uint8_t> live = state();
    // Every length up to past the PPU chunk head, then a stride over the rest.
    std::vector<size_t> cuts;
    for (size_t n = 0; n < 4096 && n < good.size(); n++)
        cuts.push_back(n);
    // 509 is prime, so these cuts fall on ever different alignments instead of always meeting the
    // same place in a power-of-two block.
    for (size_t n = 4096; n < good.size(); n += 509)
        cuts.push_back(n);
    // The stride can step over the last length, so the state that lacks a single byte is added by
    // hand.
    cuts.push_back(good.size() - 1);
    for (size_t n : cuts) {
        ASSERT_FALSE(savestate_load_buffer(good.data(), n)) << "cut at " << n;
    }
    EXPECT_EQ(state(), live);
    // Loading the same bytes at full length shows that the refusals came from the length and not
    // from the content.
    EXPECT_TRUE(savestate_load_buffer(good.data(), good.size()));
    EXPECT_EQ(state(), good);
}

// A running game's state cut at every length, its last bytes (the game's
// own part behind the machine) included: each is refused before anything is
// loaded, so the game goes on exactly as it was.
TEST_F(InTempDir, EveryCutOfAGameStateIsRefusedAndChangesNothing)
{
    auto rom = testutil::read_file(testutil::rom_path("lorom_nmisram"));
    ASSERT_NE(snes_machine_build(rom.data(), (uint32_t)rom.size()), nullptr);
    // The game info is registered after the machine is built and before the reset and the first
    // frame, so all the frames run as this game.
    snes_set_game_info(&interp_only_game_info);
    interp_game_reset();
    for (int i = 0; i < 30; i++)
        snes_run_frame(0);
    // Same two-pass serialising as MachineSaves::state(), which this test can't use because it
    // builds another ROM on the plain fixture.
    auto serialize = [] {
        uint64_t n = savestate_serialize(nullptr, 0);
        std::vector<uint8_t> b(n);
        EXPECT_EQ(savestate_serialize(b.data(), n), n);
        return b;
    };
    serialize(); // the first pass settles the CPU block
    std::vector<uint8_t> good = serialize();
    for (int i = 0; i < 7; i++)
        snes_run_frame(0);
    std::vector<uint8_t> live = serialize();
    // The resume address and a copy of the CPU registers are kept apart from the serialised bytes,
    // so they can be compared directly as well.
    const uint32_t pc = interp_game_resume_pc;
    const CpuState cpu = g_cpu;
    // If seven more frames changed nothing, an unwanted load of the good state could not be seen
    // and the loop below would prove nothing.
    ASSERT_NE(live, good);
    // Every cut; the sanitizer build, where each refusal costs far more,
    // takes every cut of the first and last 4 KB and a stride between.
#if ORVANE_TEST_UNDER_ASAN
    const size_t middle_stride = 61;
#else
    // A stride of 1 makes the middle as dense as the edges, so this build tries every length.
    const size_t middle_stride = 1;
#endif
    for (size_t n = 0; n < good.size();) {
        ASSERT_FALSE(savestate_load_buffer(good.data(), n)) << "cut at " << n << " of " << good.size();
        // Written as an addition because the values are unsigned: good.size() - 4096 would wrap
        // for a state smaller than 4 KB.
        bool edge = n < 4096 || n + 4096 >= good.size();
        n += edge ? 1 : middle_stride;
    }
    EXPECT_EQ(serialize(), live);
    EXPECT_EQ(interp_game_resume_pc, pc);
    EXPECT_EQ(g_cpu.s, cpu.s);
    EXPECT_EQ(g_cpu.e, cpu.e);
    EXPECT_TRUE(savestate_load_buffer(good.data(), good.size()));
    EXPECT_EQ(serialize(), good);
    // This fixture doesn't own a machine, so the test takes the game off and destroys the machine
    // itself.
    snes_set_game_info(nullptr);
    interp_game_reset();
    snes_machine_destroy();
}

TEST_F(MachineSaves, HeadChecks)
{
    std::vector<uint8_t> good = state();
    struct Case {
        const char *what;
        // The magic is patched in at offset 0 and the version at offset 4, with the rest of the
        // good state unchanged, so the head alone decides each result.
        uint32_t magic, version;
        bool ok;
    } cases[] = {
        {"DSP-1 magic on a plain cartridge", SAVESTATE_MAGIC_DSP1, 10, false},
        {"version 5", SAVESTATE_MAGIC, 5, false},
        {"version 12", SAVESTATE_MAGIC, 12, false},
        {"version 11", SAVESTATE_MAGIC, 11, true},
        {"version 10 with the records, as earlier builds wrote it", SAVESTATE_MAGIC, 10, true},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data(), &c.magic, 4);
        std::memcpy(b.data() + 4, &c.version, 4);
        EXPECT_EQ(savestate_load_buffer(b.data(), b.size()), c.ok) << c.what;
    }
    GameInfo gi{};
    // The good state is version 11, which the loader accepted above; the title's minimum of 12 is
    // what refuses it now.
    gi.min_state_version = 12;
    snes_set_game_info(&gi);
    EXPECT_FALSE(savestate_load_buffer(good.data(), good.size())) << "below the title's minimum";
    // One byte over the limit. The game info is cleared before the load so that the minimum
    // version can't be the cause; RefusalsKeepTheirReason checks the reason itself.
    std::vector<uint8_t> big(SAVESTATE_MAX_BYTES + 1);
    snes_set_game_info(nullptr);
    EXPECT_FALSE(savestate_load_buffer(big.data(), big.size()));
}

TEST_F(MachineSaves, GuardedStatesNeedTheSameIdentity)
{
    GameInfo gi{};
    gi.rom_identity = identity_hook;
    snes_set_game_info(&gi);
    g_identity = "ORVANE-TEST";
    // The ordinary serialiser consults the identity hook and puts the guard round the state, so
    // callers don't wrap anything themselves.
    std::vector<uint8_t> guarded = state();
    EXPECT_EQ(std::memcmp(guarded.data(), "RSGUARD\x01", 8), 0);
    EXPECT_TRUE(savestate_load_buffer(guarded.data(), guarded.size()));
    ASSERT_TRUE(savestate_write_file("g.sav"));
    EXPECT_TRUE(savestate_load_file("g.sav"));

    g_identity = "SOMETHING-ELSE";
    EXPECT_FALSE(savestate_load_buffer(guarded.data(), guarded.size()));
    // One character more than the guard accepts. Serialising then reports 0 bytes instead of
    // falling back to an unguarded state, so callers have to treat 0 as a failure.
    g_identity = "0123456789012345678901234567890X"; // 32 bytes
    EXPECT_EQ(savestate_serialize(nullptr, 0), 0u);
    EXPECT_FALSE(savestate_load_buffer(guarded.data(), guarded.size()));
    snes_set_game_info(nullptr);
    EXPECT_FALSE(savestate_load_buffer(guarded.data(), guarded.size())) << "a title without identity refuses";
    g_identity = nullptr;
}

// A title written to the hook's contract: a tagged value behind the machine,
// applied as soon as it is read.
uint32_t g_title_value;
// Counts calls of the load hook, which tells a state refused beforehand from one refused while the
// title was reading it.
int g_title_loads;

// Writes 8 bytes, tag and value. Tests that pass a title_part of 8 or cut the last 8 bytes depend
// on this size. The same state_u32 call writes here and reads in title_load, so both must keep the
// same order.
void title_save(StateStream *s)
{
    uint32_t tag = 0x4C544954u; // "TITL"
    state_u32(s, &tag);
    state_u32(s, &g_title_value);
}

void title_load(StateStream *s, uint32_t)
{
    // Counted before anything is read, so a call that then runs out of bytes is counted too.
    g_title_loads++;
    uint32_t tag = 0, value = 0;
    state_u32(s, &tag);
    state_u32(s, &value);
    g_title_value = value;
}

// Every cut of the title's part, and a byte too many, is refused before the
// title's hook runs at all: the game is not touched. A whole state calls it
// once.
TEST_F(MachineSaves, TitleCodeRunsOnlyForTheRealLoad)
{
    GameInfo gi{};
    gi.state_save = title_save;
    gi.state_load = title_load;
    snes_set_game_info(&gi);
    // The saved state holds 77 and the live game 5, so the final value shows which of the two is
    // in effect.
    g_title_value = 77;
    std::vector<uint8_t> good = state();
    g_title_value = 5;
    g_snes->wram[0x20] ^= 0xFF;
    std::vector<uint8_t> live = state();
    g_title_loads = 0;
    // The last 8 bytes are the title's part: the loop starts with that part missing entirely and
    // ends with one byte missing.
    for (size_t n = good.size() - 8; n < good.size(); n++) {
        EXPECT_FALSE(savestate_load_buffer(good.data(), n)) << "cut at " << n;
        EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_CUT_SHORT) << "cut at " << n;
    }
    std::vector<uint8_t> longer = good;
    // One byte too many is reported as damage and not as a cut, again without calling the title's
    // hook.
    longer.push_back(0);
    EXPECT_FALSE(savestate_load_buffer(longer.data(), longer.size()));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_DAMAGED);
    EXPECT_EQ(g_title_loads, 0);
    EXPECT_EQ(g_title_value, 5u);
    EXPECT_EQ(state(), live);

    ASSERT_TRUE(savestate_load_buffer(good.data(), good.size()));
    // Exactly one call: checking the state beforehand must not run the hook as a trial.
    EXPECT_EQ(g_title_loads, 1);
    EXPECT_EQ(g_title_value, 77u);
    EXPECT_EQ(state(), good);
}

// Where the clock record's body starts: the record is a length L and L bytes
// ending where the title's part begins; 0 when there is none.
size_t clock_record_body(const std::vector<uint8_t> &state, size_t title_part)
{
    // The body ends here, just before the title's part. With an 8-byte title part in a state of S
    // bytes, the body ends at S - 8.
    size_t machine_end = state.size() - title_part;
    // Looks for a length that describes itself: the four bytes in front of a body of that size
    // must hold the same number. For a body of 808 bytes the length is read 812 bytes before
    // machine_end. The loop condition keeps that index from going below zero.
    for (size_t body = 808; body + 4 <= machine_end; body++) // the fixed part is 808 bytes
        if (le_get32(&state[machine_end - body - 4]) == body)
            return machine_end - body;
    // A fatal ASSERT can't be used in a function that returns a value, so this records the failure
    // and returns 0, which callers can test.
    ADD_FAILURE() << "no clock record";
    return 0;
}

// The state as the build before the clock record wrote it: version 10,
// the timing block's reserved bytes after V are zero and nothing follows the
// machine's controller block and NMI flag but the title's part.
std::vector<uint8_t> without_clock_record(const std::vector<uint8_t> &state, size_t title_part)
{
    std::vector<uint8_t> old = state;
    le_put32(old.data() + 4, 10);
    // These four bytes mark the timing block as one that belongs to a state with a clock record.
    // Older states have zeros there, so the marker has to go together with the record.
    const uint8_t marker[4] = {'M', 'C', 'L', 'K'};
    auto at = std::search(old.begin(), old.end(), marker, marker + 4);
    EXPECT_NE(at, old.end());
    std::fill(at, at + 4, 0);
    size_t body = clock_record_body(old, title_part);
    // Erases the length word and the body, so the title's part moves up directly behind the
    // machine. With no record found, body - 4 would point before the start, so nothing is erased
    // then.
    if (body)
        old.erase(old.begin() + long(body - 4), old.end() - long(title_part));
    return old;
}

// States written before the clock record still load; the machine then takes
// the CPU's clock, and a title part that turns out cut short is the title's
// refusal, found by the real load.
TEST_F(MachineSaves, StatesWithoutTheClockRecordStillLoad)
{
    std::vector<uint8_t> now = state();
    std::vector<uint8_t> old = without_clock_record(now, 0);
    // Makes sure that something was really removed; otherwise the test would load a current state.
    ASSERT_LT(old.size(), now.size());
    for (int i = 0; i < 0x100; i++)
        g_snes->wram[i] = 0xEE;
    // An easily recognised value: the old state brings no machine clock, so this number has to
    // turn up in g_snes->master_clock after the load.
    g_cpu.master_clock = 123456;
    ASSERT_TRUE(savestate_load_buffer(old.data(), old.size()));
    EXPECT_FALSE(snes_state_clock_loaded());
    EXPECT_EQ(g_snes->master_clock, 123456u);
    // Fixture pattern again: 0x10 * 7 = 112, in place of the 0xEE written above.
    EXPECT_EQ(g_snes->wram[0x10], uint8_t(0x10 * 7));

    GameInfo gi{};
    gi.state_save = title_save;
    gi.state_load = title_load;
    snes_set_game_info(&gi);
    g_title_value = 9;
    std::vector<uint8_t> titled = without_clock_record(state(), 8);
    g_title_loads = 0;
    // Takes 3 of the title's 8 bytes away. Without the clock record the cut isn't found
    // beforehand, so the hook does run once, unlike in TitleCodeRunsOnlyForTheRealLoad, and the
    // reason is the title's refusal instead of a cut.
    EXPECT_FALSE(savestate_load_buffer(titled.data(), titled.size() - 3));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_TITLE_REFUSED);
    EXPECT_EQ(g_title_loads, 1);
    ASSERT_TRUE(savestate_load_buffer(titled.data(), titled.size()));
    EXPECT_EQ(g_title_value, 9u);
}

// Returning 0 from the gate means that no state may be loaded at the moment; 0 from the validate
// hook below rejects the state itself.
uint8_t gate_closed() { return 0; }
uint8_t refuse_state(const uint8_t *, uint64_t) { return 0; }

// Each refusal keeps its reason, in words for the log and a few capitals for
// the screen; a load that goes through clears it.
TEST_F(MachineSaves, RefusalsKeepTheirReason)
{
    const std::vector<uint8_t> good = state();
    // Changes magic and version only. The body stays whole, so the reason reported has to come
    // from the head.
    auto with = [&](uint32_t magic, uint32_t version) {
        std::vector<uint8_t> b = good;
        le_put32(b.data(), magic);
        le_put32(b.data() + 4, version);
        return b;
    };
    std::vector<uint8_t> chunk = good;
    const uint8_t ppu0[4] = {'P', 'P', 'U', '0'};
    // Flips a bit in the first byte behind the chunk's tag. The tag itself still matches, so the
    // rest of the chunk head has to be checked too.
    std::search(chunk.begin(), chunk.end(), ppu0, ppu0 + 4)[4] ^= 1;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // the machine's clock three frames past the CPU's (it is at most one)
    std::vector<uint8_t> apart = good;
    size_t clocks = clock_record_body(apart, 0);
    // The body starts with the machine's clock, followed by the CPU's clock 8 bytes later. The
    // machine's is set to the CPU's plus 3 * 357368 = 1072104 clocks, 357368 being one frame.
    le_put64(&apart[clocks], le_get64(&apart[clocks + 8]) + 3 * 357368ull);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        // Kept apart from the bytes so that a cut state is the good buffer passed with a smaller
        // length. The oversized case is all zeros and still expects TOO_LARGE, so the size is
        // judged before the magic.
        size_t length;
        SavestateLoadError reason;
    } cases[] = {
        {"a DSP-1 cartridge's state", with(SAVESTATE_MAGIC_DSP1, 10), good.size(), SAVESTATE_LOAD_OTHER_ROM},
        {"another magic", with(0x44434241u, 10), good.size(), SAVESTATE_LOAD_NOT_A_STATE},
        {"version 5", with(SAVESTATE_MAGIC, 5), good.size(), SAVESTATE_LOAD_OLD_VERSION},
        {"version 12", with(SAVESTATE_MAGIC, 12), good.size(), SAVESTATE_LOAD_NEW_VERSION},
        {"head only", good, 8, SAVESTATE_LOAD_CUT_SHORT},
        {"four bytes", good, 4, SAVESTATE_LOAD_CUT_SHORT},
        {"cut in work RAM", good, good.size() - 70000, SAVESTATE_LOAD_CUT_SHORT},
        {"picture chunk head changed", chunk, good.size(), SAVESTATE_LOAD_DAMAGED},
        {"a byte appended", longer, longer.size(), SAVESTATE_LOAD_DAMAGED},
        {"machine and CPU clocks three frames apart", apart, apart.size(), SAVESTATE_LOAD_DAMAGED},
        {"16 MiB and one byte", std::vector<uint8_t>(SAVESTATE_MAX_BYTES + 1), SAVESTATE_MAX_BYTES + 1,
         SAVESTATE_LOAD_TOO_LARGE},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(savestate_load_buffer(c.bytes.data(), c.length)) << c.what;
        EXPECT_EQ(savestate_last_load_error(), c.reason) << c.what;
    }

    // The title's checks and the identity guard.
    GameInfo gi{};
    // Registered once and edited afterwards: the machine keeps the pointer, so each change to gi
    // applies to the next load. Each hook or limit is cleared again before the next is set, which
    // leaves a single possible reason.
    snes_set_game_info(&gi);
    gi.state_gate = gate_closed;
    EXPECT_FALSE(savestate_load_buffer(good.data(), good.size()));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_NOT_NOW);
    gi.state_gate = nullptr;
    gi.min_state_version = 12;
    EXPECT_FALSE(savestate_load_buffer(good.data(), good.size()));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_TITLE_VERSION);
    gi.min_state_version = 0;
    gi.validate_state = refuse_state;
    EXPECT_FALSE(savestate_load_buffer(good.data(), good.size()));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_TITLE_REFUSED);
    gi.validate_state = nullptr;
    gi.rom_identity = identity_hook;
    g_identity = "ROM-A";
    // An unguarded state can't show which ROM it belongs to, so a title with an identity reports
    // it as another ROM's.
    EXPECT_FALSE(savestate_load_buffer(good.data(), good.size())) << "a plain state for a guarded title";
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_OTHER_ROM);
    std::vector<uint8_t> guarded = state();
    g_identity = "ROM-B";
    EXPECT_FALSE(savestate_load_buffer(guarded.data(), guarded.size()));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_OTHER_ROM);
    g_identity = "ROM-A";
    // The length is judged before the content: a missing byte is reported as a cut, although the
    // content no longer matches either.
    EXPECT_FALSE(savestate_load_buffer(guarded.data(), guarded.size() - 1));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_CUT_SHORT);
    std::vector<uint8_t> flipped = guarded;
    // Offset 100 lies in the payload, behind the 48-byte guard head, so the identity still matches
    // and only the content is wrong.
    flipped[100] ^= 1;
    EXPECT_FALSE(savestate_load_buffer(flipped.data(), flipped.size()));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_DAMAGED);
    gi.rom_identity = nullptr;
    // The guard is recognised even without a hook, so the reason is another ROM and not an unknown
    // format.
    EXPECT_FALSE(savestate_load_buffer(guarded.data(), guarded.size())) << "a guarded state for a plain title";
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_OTHER_ROM);
    g_identity = nullptr;
    snes_set_game_info(nullptr);

    // Files.
    EXPECT_FALSE(savestate_load_file("saves/missing.sav"));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_MISSING);
    // An existing file without any bytes has a reason of its own, different from a missing file
    // and from a cut state.
    testutil::write_text("empty.sav", "");
    EXPECT_FALSE(savestate_load_file("empty.sav"));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_EMPTY);
    EXPECT_STREQ(savestate_load_error_text(SAVESTATE_LOAD_EMPTY), "the file is empty");

    EXPECT_STREQ(savestate_load_error_text(SAVESTATE_LOAD_OTHER_ROM), "it was saved with another ROM");
    EXPECT_STREQ(savestate_load_error_word(SAVESTATE_LOAD_OTHER_ROM), "OTHER ROM");
    EXPECT_STREQ(savestate_load_error_text(SAVESTATE_LOAD_CUT_SHORT), "it is cut short");
    EXPECT_STREQ(savestate_load_error_word(SAVESTATE_LOAD_CUT_SHORT), "CUT SHORT");
    ASSERT_TRUE(savestate_load_buffer(good.data(), good.size()));
    EXPECT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_OK);
}

// The save-state browser's status line names why a slot did not load, and
// the host log says it in words.
TEST_F(MachineSaves, BrowserSaysWhyASlotDidNotLoad)
{
    std::vector<uint8_t> good = state();
    std::vector<uint8_t> other = good;
    // Only the magic changes, which makes the file look like the state of a DSP-1 cartridge.
    le_put32(other.data(), SAVESTATE_MAGIC_DSP1);
    snes_ensure_save_dirs();
    // Files count slots from 0 and the screen from 1: save1.sav is chosen with key 2 and shown as
    // SLOT 02.
    testutil::write_file("saves/save1.sav", other.data(), other.size());
    testutil::write_file("saves/savequick.sav", good.data(), good.size() / 2);
    GameInfo gi{};
    gi.save_prefix = "save";
    snes_set_game_info(&gi);
    savestate_menu_reset();
    ASSERT_EQ(savestate_menu_gesture(PAD_SELECT | PAD_R), 1);
    struct Case {
        int key;
        const char *status, *log;
    } cases[] = {
        {'2', "LOAD FAILED: SLOT 02 - OTHER ROM", "savestate load FAILED: saves/save1.sav: it was saved with another ROM"},
        {'q', "QUICK LOAD FAILED - CUT SHORT", "savestate load FAILED: saves/savequick.sav: it is cut short"},
    };
    for (const Case &c : cases) {
        // The key only selects the slot; the load happens in the act call, which is why stderr is
        // captured around that one.
        savestate_menu_key(c.key, 0);
        testing::internal::CaptureStderr();
        savestate_menu_act(0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(savestate_menu_status(), c.status);
        EXPECT_NE(err.find(c.log), std::string::npos) << err;
        // A failed load leaves the browser open, so the status line can be read and another slot
        // chosen.
        EXPECT_TRUE(savestate_menu_is_open());
    }
    // The browser's state outlives this machine, so it is reset here to keep it from being open in
    // a later test.
    savestate_menu_reset();
}

TEST_F(MachineSaves, FailedSlotWriteKeepsThePreviousFile)
{
    savestate_slot_action(1, 1);
    auto before = testutil::read_file("saves/save1.sav");
    // A folder where the temporary file should go makes the write fail.
    fs::create_directory("saves/save1.sav.tmp");
    // Changes the machine so that a write that did go through would leave a different file.
    g_snes->wram[5] ^= 0xFF;
    EXPECT_FALSE(savestate_write_file("saves/save1.sav"));
    EXPECT_EQ(testutil::read_file("saves/save1.sav"), before);
    fs::remove("saves/save1.sav.tmp");
    EXPECT_TRUE(savestate_write_file("saves/save1.sav"));
    // With the folder out of the way the same call succeeds and the changed byte reaches the file.
    EXPECT_NE(testutil::read_file("saves/save1.sav"), before);
    EXPECT_FALSE(savestate_load_file("saves/missing.sav"));
}

TEST_F(MachineSaves, BatterySavesRotateAndMigrate)
{
    // The battery RAM is reached through these globals; srm_save and srm_load work on the same
    // memory, so filling ram sets what is saved and shows what was loaded.
    uint32_t size = g_sram_size;
    uint8_t *ram = g_sram;
    ASSERT_NE(ram, nullptr);
    ASSERT_EQ(size, 0x2000u);

    std::memset(ram, 0x11, size);
    ASSERT_TRUE(srm_save());
    // A different fill for the second save tells the two files apart: the newest has 0x22, and the
    // one it replaced, 0x11, has become the .bak.
    std::memset(ram, 0x22, size);
    ASSERT_TRUE(srm_save());
    auto cur = testutil::read_file("saves/save.srm");
    auto bak = testutil::read_file("saves/save.srm.bak");
    EXPECT_EQ(cur, std::vector<uint8_t>(size, 0x22));
    EXPECT_EQ(bak, std::vector<uint8_t>(size, 0x11));
    EXPECT_FALSE(fs::exists("saves/save.srm.tmp"));

    // The previous copy is a link or a copy of the old file, never the file
    // itself: save.srm exists throughout.
    EXPECT_EQ(testutil::read_file("saves/save.srm.bak"), std::vector<uint8_t>(size, 0x11));

    // save.srm missing or cut short: with a whole .bak the .bak is loaded
    // (with a log line); without one, what arrived stays and the rest of
    // battery RAM is kept.
    struct Case {
        const char *what;
        int current; // bytes in save.srm, -1 for none
        bool whole_bak;
        // First and last byte of battery RAM after the load. In the cut case without a .bak the
        // 100 file bytes (0x44) cover the front, while the end keeps the 0x33 set before loading.
        uint8_t expect_first, expect_last;
        const char *log;
    } cases[] = {
        {"missing, whole .bak", -1, true, 0x11, 0x11, "[saves] saves/save.srm is missing; loaded the previous copy saves/save.srm.bak"},
        {"cut short, whole .bak", 100, true, 0x11, 0x11, "[saves] saves/save.srm is cut short (100 of 8192 bytes); loaded the previous copy saves/save.srm.bak"},
        {"cut short, no .bak", 100, false, 0x44, 0x33,
         "[saves] saves/save.srm is cut short (100 of 8192 bytes) and has no whole previous copy"},
        {"missing, no .bak", -1, false, 0x33, 0x33, ""},
    };
    for (const Case &c : cases) {
        fs::remove("saves/save.srm");
        fs::remove("saves/save.srm.bak");
        if (c.current >= 0) {
            std::vector<uint8_t> cut((size_t)c.current, 0x44);
            testutil::write_file("saves/save.srm", cut.data(), cut.size());
        }
        if (c.whole_bak) {
            std::vector<uint8_t> whole(size, 0x11);
            testutil::write_file("saves/save.srm.bak", whole.data(), whole.size());
        }
        // A fill found in neither file, so bytes that the load didn't touch can be recognised.
        std::memset(ram, 0x33, size);
        testing::internal::CaptureStderr();
        srm_load();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ram[0], c.expect_first) << c.what;
        EXPECT_EQ(ram[size - 1], c.expect_last) << c.what;
        if (c.log[0]) {
            EXPECT_NE(err.find(c.log), std::string::npos) << c.what << ": " << err;
        } else {
            // Having neither file is the normal state of a new game, so nothing at all may be
            // logged.
            EXPECT_EQ(err, "") << c.what;
        }
    }

    // A cut-short save.srm is never kept over a whole .bak: the next save
    // publishes the battery RAM and leaves the .bak alone.
    std::vector<uint8_t> cut(100, 0x44);
    testutil::write_file("saves/save.srm", cut.data(), cut.size());
    std::vector<uint8_t> whole(size, 0x11);
    testutil::write_file("saves/save.srm.bak", whole.data(), whole.size());
    srm_load();
    ASSERT_TRUE(srm_save());
    // The load took the .bak, so the battery RAM and the new save.srm hold 0x11. Had the save
    // rotated as usual, the 100-byte file would have replaced the only whole copy.
    EXPECT_EQ(testutil::read_file("saves/save.srm"), whole);
    EXPECT_EQ(testutil::read_file("saves/save.srm.bak"), whole);
    std::string err;

    // Migration from the older per-title name, once.
    fs::remove_all("saves");
    // Neither save.srm nor its .bak may be left over, or the load would use one of them instead of
    // looking for the older name.
    fs::create_directory("saves");
    GameInfo gi{};
    gi.title_id = "oldgame";
    snes_set_game_info(&gi);
    std::vector<uint8_t> legacy(size, 0x5C);
    testutil::write_file("saves/oldgame.srm", legacy.data(), legacy.size());
    testing::internal::CaptureStderr();
    srm_load();
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[saves] migrated legacy saves/oldgame.srm -> saves/save.srm"), std::string::npos);
    EXPECT_EQ(testutil::read_file("saves/save.srm"), legacy);
    // Migration copies the file and leaves the old one in place. The second load finds save.srm
    // and must not migrate again, or it would undo later progress.
    EXPECT_TRUE(fs::exists("saves/oldgame.srm"));
    EXPECT_EQ(ram[0], 0x5C);
    testing::internal::CaptureStderr();
    srm_load();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("migrated"), std::string::npos);
}

TEST_F(InTempDir, SafeReplaceFailsCleanly)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(srm_write_file("nofolder/save.srm", data, 4));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to write nofolder/save.srm.tmp"), std::string::npos);
    EXPECT_FALSE(srm_write_file("", data, 4));
    // A null pointer is refused when it comes with a length, but is fine with length 0 on the next
    // line, which creates an empty file.
    EXPECT_FALSE(srm_write_file("x", nullptr, 4));
    EXPECT_TRUE(srm_write_file("empty.bin", nullptr, 0));
    EXPECT_TRUE(fs::exists("empty.bin"));
}

TEST_F(MachineSaves, SnapshotRoundTripAndHostBlockChecks)
{
    // The bound is an upper limit for the buffer; the save returns the size actually used, and
    // that count, not the buffer's size, has to be passed to the load.
    std::vector<uint8_t> snap(savestate_snapshot_bound());
    uint64_t n = savestate_snapshot_save(snap.data(), snap.size());
    ASSERT_GT(n, (uint64_t)SNAPSHOT_TAIL_BYTES);
    uint32_t frame = snes_frame;
    uint64_t gen = snes_state_generation();
    std::vector<uint8_t> before = state();

    g_snes->wram[0x10] ^= 0xFF;
    // The frame counter is moved too, because a snapshot has to bring it back along with the
    // machine.
    snes_frame += 5;
    ASSERT_TRUE(savestate_snapshot_load(snap.data(), n));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(snes_frame, frame);
    EXPECT_EQ(snes_state_generation(), gen) << "a snapshot load is not a state load";

    // A host block of version 6 is refused before anything loads.
    std::vector<uint8_t> bad(snap.begin(), snap.begin() + n);
    // The host block is the last HOST_SNAPSHOT_BYTES of the snapshot, and its version starts 4
    // bytes into it.
    bad[n - HOST_SNAPSHOT_BYTES + 4] = 6;
    // Makes the live machine differ from the snapshot, so that a machine part loaded before the
    // refusal would show.
    g_snes->wram[0x10] ^= 0xFF;
    std::vector<uint8_t> live = state();
    EXPECT_FALSE(savestate_snapshot_load(bad.data(), bad.size()));
    EXPECT_EQ(state(), live);
}

TEST(RunAhead, ConfigureClampsAndPrintsChanges)
{
    // The order matters: the setting carries over from case to case, so the second "9" prints
    // nothing because it is already 4. Values are clamped to 0 to 4, which turns 9 into 4 and -3
    // into 0.
    struct Case {
        const char *env;
        int frames;
        const char *line;
    } cases[] = {
        {"9", 4, "[runahead] 4 frame(s)\n"},
        {"9", 4, ""},
        {"-3", 0, "[runahead] 0 frame(s) (off)\n"},
        {"2", 2, "[runahead] 2 frame(s)\n"},
        {"0", 0, "[runahead] 0 frame(s) (off)\n"},
    };
    for (const Case &c : cases) {
        setenv("ORVANE_RUNAHEAD", c.env, 1);
        testing::internal::CaptureStderr();
        runahead_init();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.env;
        EXPECT_EQ(runahead_frames(), c.frames);
    }
    unsetenv("ORVANE_RUNAHEAD");
}

// Rewind settings and environment variables belong to the whole process. TearDown empties the ring
// and restores the defaults before the machine goes, so no test inherits another's depth or
// interval.
class Rewind : public MachineSaves {
protected:
    void TearDown() override
    {
        rewind_reset();
        rewind_configure(-1, 0, 0);
        unsetenv("ORVANE_REWIND");
        unsetenv("ORVANE_REWIND_DEPTH");
        unsetenv("ORVANE_REWIND_INTERVAL");
        MachineSaves::TearDown();
    }
};

TEST_F(Rewind, EnvironmentClampsDepthAndInterval)
{
    // Depth is held within 4 to 240 and interval within 1 to 60; with nothing set they are 60 and
    // 6. A cfg_enabled of -1 leaves the choice open, which means on, and the environment's "0"
    // wins over a configured 1.
    struct Case {
        const char *enable, *depth, *interval;
        int cfg_enabled;
        bool enabled;
        int expect_depth, expect_interval;
    } cases[] = {
        {nullptr, "1000", nullptr, -1, true, 240, 6},
        {nullptr, "2", "0", -1, true, 4, 1},
        {nullptr, nullptr, "99", -1, true, 60, 60},
        {"0", nullptr, nullptr, 1, false, 0, 0},
        {"1", nullptr, nullptr, 1, true, 60, 6},
        {nullptr, nullptr, nullptr, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        rewind_reset();
        rewind_configure(c.cfg_enabled, 0, 0);
        // Variables that a case doesn't set are removed, since one left from the previous case
        // would still count.
        c.enable ? setenv("ORVANE_REWIND", c.enable, 1) : unsetenv("ORVANE_REWIND");
        c.depth ? setenv("ORVANE_REWIND_DEPTH", c.depth, 1) : unsetenv("ORVANE_REWIND_DEPTH");
        c.interval ? setenv("ORVANE_REWIND_INTERVAL", c.interval, 1) : unsetenv("ORVANE_REWIND_INTERVAL");
        testing::internal::CaptureStderr();
        rewind_init();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rewind_enabled() != 0, c.enabled);
        if (c.enabled) {
            EXPECT_EQ(rewind_depth(), c.expect_depth);
            EXPECT_EQ(rewind_interval(), c.expect_interval);
        }
    }
}

TEST_F(Rewind, StripScrubAndCommit)
{
    // Room for 20 snapshots, one taken on every second capture call.
    rewind_configure(1, 20, 2);
    testing::internal::CaptureStderr();
    rewind_init();
    // One snapshot: the strip stays shut.
    for (int f = 0; f < 2; f++)
        rewind_capture();
    EXPECT_EQ(rewind_count(), 1);
    EXPECT_FALSE(rewind_try_open());
    // Nine more, each with its own marker in work RAM.
    for (int s = 1; s < 10; s++) {
        g_snes->wram[0x100] = (uint8_t)s;
        // The first call of each pair only counts towards the interval; the second takes the
        // snapshot, so the count still reads s here.
        rewind_capture();
        EXPECT_EQ(rewind_count(), s) << "nothing between intervals";
        rewind_capture();
    }
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rewind_count(), 10);
    ASSERT_TRUE(rewind_try_open());
    for (int i = 0; i < 20; i++)
        rewind_scrub(-1);
    // Position 0 is the newest of the ten snapshots and -1 moves towards older ones, so twenty
    // steps stop at the oldest, 9. Six steps back towards the newest then give 9 - 6 = 3.
    EXPECT_EQ(rewind_selection(), 9);
    for (int i = 0; i < 6; i++)
        rewind_scrub(1);
    EXPECT_EQ(rewind_selection(), 3);
    int head = rewind_head();
    rewind_step_back();
    EXPECT_FALSE(rewind_is_open());
    // Stepping back drops the three snapshots newer than the selected one, 10 - 3 = 7, and the
    // head moves back by the same three slots.
    EXPECT_EQ(rewind_count(), 7);
    EXPECT_EQ(rewind_head(), head - 3);
    // The newest snapshot carried marker 9, so the one at position 3 carries 9 - 3 = 6.
    EXPECT_EQ(g_snes->wram[0x100], 6) << "the selected snapshot is the newest now";
    // The head is the slot written next, so the newest snapshot lies one before it: head - 3 - 1.
    // Plain subtraction works here because ten snapshots don't fill the 20 slots.
    EXPECT_EQ(rewind_slot_of(0), head - 4);
}

} // namespace
