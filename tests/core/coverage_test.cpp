// Tier-2 capture: the decision and its sources, the site table and its
// limit, work-RAM routines, cost samples, and the manifest checkpoint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/coverage/coverage.h"
#include "core/cpu/cpu_state.h"
#include "failing_rename.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Checks the coverage capture from the outside: each test drives the recomp_coverage_* calls and
// then reads back return values, stderr text or the files written. The capture is process-wide
// state, so tests that switch it on hold a CoverageEnv, which clears the listed variables and
// resets the capture before and after. Within a test the usual order is environment, then
// configure or refresh, then noting sites, routines or costs, then a path query, flush or
// checkpoint. Tests that need work RAM also lend g_cpu a buffer and put the old pointer back at
// the end.
const char *const kCoverageVars[] = {"ORVANE_TIER2_CAPTURE", "ORVANE_TIER2",        "ORVANE_TIER2_JOURNAL",
                                     "ORVANE_TIER2_MANIFEST", "ORVANE_COVERAGE_DIR", "XDG_DATA_HOME"};

// Sets the capture's environment for one test and restores it afterwards.
class CoverageEnv {
public:
    // Saves each listed variable and clears it, so values from the developer's shell cannot decide
    // a test. The reset comes last, once the temporary folder is in place, so the capture starts
    // from the prepared environment.
    CoverageEnv()
    {
        for (const char *name : kCoverageVars) {
            const char *v = getenv(name);
            // An empty optional records a variable that was not set, which differs from one set to
            // an empty string; the destructor needs the difference to choose between setenv and
            // unsetenv.
            saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(name);
        }
        // Nothing a test does lands in the user's data folder.
        setenv("ORVANE_COVERAGE_DIR", (dir_ / "coverage").c_str(), 1);
        recomp_coverage_reset();
    }
    // Resets the capture while the test's environment and folder still exist, then restores the
    // variables. Members are destroyed after this body, so dir_ outlives the reset.
    ~CoverageEnv()
    {
        recomp_coverage_reset();
        for (auto &[name, v] : saved_) {
            if (v)
                setenv(name.c_str(), v->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Overwrites any earlier value. A variable set here must be listed in kCoverageVars, or the
    // destructor will not restore it and it leaks into later tests.
    void set(const char *name, const std::string &value) { setenv(name, value.c_str(), 1); }

private:
    // Constructed before the constructor's body runs, which already uses its path for
    // ORVANE_COVERAGE_DIR.
    testutil::TempDir dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// One row of the decision table: the inputs from each source, then the expected state, source name
// and stderr text. For config and launch, -1 means no choice was made, while 0 and 1 are explicit
// choices that override weaker sources.
struct DecisionCase {
    const char *what;
    int title_default;
    int mod;
    int config;
    int launch;
    std::vector<std::pair<const char *, const char *>> env;
    int enabled;
    const char *source;
    const char *line; // expected on stderr ("" for nothing)
};

// The rows establish the order from weakest to strongest: title default, mod, config, journal
// variable, ORVANE_TIER2, ORVANE_TIER2_CAPTURE, launch. An environment value that is empty or not
// a boolean does not count as a choice, so the decision falls through to the next source. For
// example, CAPTURE set to an empty string with TIER2=on gives enabled from "environment", while
// "maybe" with a title default of 1 leaves it enabled from "default" and prints one warning.
TEST(CoverageDecision, SourcesOverrideInOrder)
{
    const std::vector<DecisionCase> cases = {
        {"title default", 1, 0, -1, -1, {}, 1, "default", ""},
        {"nothing", 0, 0, -1, -1, {}, 0, "default", ""},
        {"mod request", 0, 1, -1, -1, {}, 1, "mod", ""},
        {"config off over mod", 0, 1, 0, -1, {}, 0, "config", ""},
        {"config on", 0, 0, 1, -1, {}, 1, "config", ""},
        {"YES in capitals", 0, 0, 0, -1, {{"ORVANE_TIER2", "YES"}}, 1, "environment", ""},
        {"bogus word", 1, 0, -1, -1, {{"ORVANE_TIER2", "maybe"}}, 1, "default",
         "[coverage] invalid boolean 'maybe'; override ignored\n"},
        {"bogus capitals lower-cased", 0, 0, -1, -1, {{"ORVANE_TIER2_CAPTURE", "Perhaps"}}, 0, "default",
         "[coverage] invalid boolean 'perhaps'; override ignored\n"},
        {"eight characters ignored silently", 0, 0, -1, -1, {{"ORVANE_TIER2", "definite"}}, 0, "default", ""},
        {"CAPTURE=0 over TIER2=1", 1, 0, -1, -1, {{"ORVANE_TIER2_CAPTURE", "0"}, {"ORVANE_TIER2", "1"}}, 0,
         "environment", ""},
        {"empty CAPTURE falls to TIER2", 0, 0, -1, -1, {{"ORVANE_TIER2_CAPTURE", ""}, {"ORVANE_TIER2", "on"}}, 1,
         "environment", ""},
        {"journal switch", 0, 0, -1, -1, {{"ORVANE_TIER2_JOURNAL", "/tmp/j.jsonl"}}, 1, "journal environment", ""},
        {"journal 0 is no switch", 0, 0, -1, -1, {{"ORVANE_TIER2_JOURNAL", "0"}}, 0, "default", ""},
        {"journal loses to a valid value", 0, 0, -1, -1,
         {{"ORVANE_TIER2_JOURNAL", "x.jsonl"}, {"ORVANE_TIER2", "off"}}, 0, "environment", ""},
        {"launch over everything", 1, 1, 1, 0, {{"ORVANE_TIER2", "1"}}, 0, "launch", ""},
        {"launch on", 0, 0, 0, 1, {{"ORVANE_TIER2", "no"}}, 1, "launch", ""},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        // Built anew for each row, so neither variables nor capture state carry over from the row
        // before.
        CoverageEnv env;
        for (auto &[k, v] : tc.env)
            env.set(k, v);
        // The setup calls may themselves print the warning for a bad word. Their output is
        // captured and dropped, so the comparison below sees only what the final call prints.
        testing::internal::CaptureStderr();
        recomp_coverage_set_title_default(0);
        recomp_coverage_set_mod(tc.mod);
        recomp_coverage_configure(0, tc.config, tc.launch);
        (void)testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        // The row's real title default goes in last, and this single call must produce the
        // expected line exactly once. It also shows that the decision is made again when a weak
        // source changes after the strong ones are set.
        recomp_coverage_set_title_default(tc.title_default);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(recomp_coverage_enabled(), tc.enabled);
        EXPECT_STREQ(recomp_coverage_source(), tc.source);
        EXPECT_EQ(err, tc.line);
    }
}

TEST(CoverageDecision, ExposeFlagAndModSwitch)
{
    CoverageEnv env;
    // The first argument is the expose flag; the two -1 values leave config and launch undecided
    // so that the mod request further down can decide.
    recomp_coverage_configure(1, -1, -1);
    EXPECT_EQ(recomp_coverage_mod_exposed(), 1);
    recomp_coverage_set_mod_exposed(0);
    EXPECT_EQ(recomp_coverage_mod_exposed(), 0);
    // Static because a lambda passed as a plain function pointer cannot capture a local. The
    // separate assignment clears it again if the test runs more than once in the same process.
    static int flushes;
    flushes = 0;
    recomp_coverage_set_hooks(nullptr, [] { flushes++; });
    recomp_coverage_set_mod(1);
    EXPECT_EQ(recomp_coverage_enabled(), 1);
    EXPECT_STREQ(recomp_coverage_source(), "mod");
    // Turning capture on must not flush.
    EXPECT_EQ(flushes, 0);
    recomp_coverage_set_mod(0);
    EXPECT_EQ(recomp_coverage_enabled(), 0);
    EXPECT_EQ(flushes, 1); // the coverage flush hook runs when capture turns off
    // A second request for off changes nothing, so the hook must not run again; it follows the
    // transition, not the call.
    recomp_coverage_set_mod(0);
    EXPECT_EQ(flushes, 1);
}

TEST(CoverageFiles, PathsFromTitleAndEnvironment)
{
    CoverageEnv env;
    testutil::TempDir dir;
    env.set("ORVANE_COVERAGE_DIR", (dir / "cov").string());
    // "0" must be treated as no journal path at all, so the journal name below still comes from
    // the capture id rather than from this value.
    env.set("ORVANE_TIER2_JOURNAL", "0");
    recomp_coverage_configure(0, 1, -1);
    testing::internal::CaptureStderr();
    std::string manifest = recomp_coverage_manifest_path("My Game: II");
    std::string err = testing::internal::GetCapturedStderr();
    std::string id = recomp_coverage_capture_id();
    // The colon and each space become an underscore of their own, so "My Game: II" gives
    // "My_Game__II" with two in the middle. The final underscore separates the title from the rest
    // of the id.
    std::string prefix = "My_Game__II_";
    ASSERT_EQ(id.substr(0, prefix.size()), prefix);
    // The process id and a sequence number are part of the id, which keeps captures of the same
    // title from different processes apart.
    EXPECT_NE(id.find("_p" + std::to_string(getpid()) + "_s1"), std::string::npos);
    fs::path sub = dir / "cov" / "My_Game__II";
    // Asking for the manifest path has already created the title's folder.
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_EQ(manifest, (sub / (id + ".json")).string());
    EXPECT_EQ(std::string(recomp_coverage_journal_path()), (sub / (id + ".jsonl")).string());
    // The enabled line is printed once, even though the id and journal path were also asked for.
    EXPECT_EQ(err, "[coverage] enabled (config); export: " + manifest + "\n");
}

TEST(CoverageFiles, OpenedWhileOffComputesAgainWhenTurnedOn)
{
    CoverageEnv env;
    testutil::TempDir dir;
    env.set("ORVANE_TIER2_MANIFEST", (dir / "forced.json").string());
    recomp_coverage_configure(0, 0, -1);
    testing::internal::CaptureStderr();
    // Opening while capture is off still assigns an id and reports the disabled state.
    recomp_coverage_open_capture("t");
    std::string first = recomp_coverage_capture_id();
    recomp_coverage_open_capture("t"); // once only while opened
    // The launch choice turns capture on after the files were opened, so the names must be worked
    // out again: the sequence goes from _s1 to _s2 and a second line is printed.
    recomp_coverage_configure(0, 0, 1);
    std::string manifest = recomp_coverage_manifest_path("t");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.substr(first.size() - 3), "_s1");
    std::string second = recomp_coverage_capture_id();
    EXPECT_EQ(second.substr(second.size() - 3), "_s2");
    // A forced manifest path replaces the folder and id naming, and stays the same across both
    // openings. The journal follows it with the same stem, forced.json giving forced.jsonl.
    EXPECT_EQ(manifest, (dir / "forced.json").string());
    EXPECT_EQ(std::string(recomp_coverage_journal_path()), (dir / "forced.jsonl").string());
    // Exactly two lines are expected: the repeated open with the same title adds none.
    EXPECT_EQ(err, "[coverage] disabled (config); export: " + manifest + "\n[coverage] enabled (launch); export: " +
                       manifest + "\n");
}

TEST(CoverageFiles, DataHomeWithoutCoverageDir)
{
    CoverageEnv env;
    testutil::TempDir dir;
    // CoverageEnv sets this variable for every test, and it has to go for the data home fallback
    // to be reached.
    unsetenv("ORVANE_COVERAGE_DIR");
    env.set("XDG_DATA_HOME", dir.path().string());
    recomp_coverage_configure(0, 1, -1);
    testing::internal::CaptureStderr();
    std::string manifest = recomp_coverage_manifest_path("t");
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(fs::path(manifest).parent_path(), dir / "orvane-coverage" / "t");
}

TEST(CoverageFiles, UncreatableFolderSwitchesFilesOff)
{
    CoverageEnv env;
    testutil::TempDir dir;
    // A regular file stands where the coverage folder should be, so the title's folder cannot be
    // created beneath it.
    testutil::write_text(dir / "plain", "x");
    env.set("ORVANE_COVERAGE_DIR", (dir / "plain").string());
    recomp_coverage_configure(0, 1, -1);
    testing::internal::CaptureStderr();
    std::string manifest = recomp_coverage_manifest_path("t");
    std::string err = testing::internal::GetCapturedStderr();
    // Failure shows in three ways: an empty manifest path, the failed flag, and a null journal
    // that callers must be ready for.
    EXPECT_EQ(manifest, "");
    EXPECT_EQ(recomp_coverage_failed(), 1);
    EXPECT_EQ(err, "[coverage] cannot create capture directory/path\n");
    EXPECT_EQ(recomp_coverage_journal("t"), nullptr);
}

TEST(CoverageSites, TableHoldsAtMost65536Sites)
{
    CoverageEnv env;
    recomp_coverage_configure(0, 1, -1);
    // The site address differs on each pass, so every tuple is new although the targets repeat
    // every 256. Indexes are handed out in insertion order, which is why the result must equal i.
    for (uint32_t i = 0; i < COVERAGE_SITE_MAX; i++)
        ASSERT_EQ(recomp_coverage_note_site(0x800000 + i, 0x018000 + (i & 0xFF), 3, 3, 0), (int)i);
    EXPECT_EQ(recomp_coverage_distinct_sites(), COVERAGE_SITE_MAX);
    EXPECT_EQ(recomp_coverage_overflowed_tuples(), 0u);
    // A known tuple still answers its index; the 65,537th new one overflows.
    EXPECT_EQ(recomp_coverage_note_site(0x800005, 0x018005, 3, 3, 0), 5);
    // With the table full, a new tuple gets -1 and is counted as overflow, and the stored sites
    // remain as they were.
    EXPECT_EQ(recomp_coverage_note_site(0xC00000, 0x018000, 3, 3, 0), -1);
    EXPECT_EQ(recomp_coverage_overflowed_tuples(), 1u);
    EXPECT_EQ(recomp_coverage_distinct_sites(), COVERAGE_SITE_MAX);
}

TEST(CoverageSites, OffCaptureRecordsNothing)
{
    CoverageEnv env;
    recomp_coverage_configure(0, 0, -1);
    // Callers get -1 in place of an index while capture is off, the same answer as for a full
    // table.
    EXPECT_EQ(recomp_coverage_note_site(1, 2, 3, 3, 0), -1);
    recomp_coverage_cost_sample(0x8000, 3, 0, 4);
    EXPECT_EQ(recomp_coverage_distinct_sites(), 0);
}

TEST(CoverageSites, ObservedHitsAndResolverReason)
{
    CoverageEnv env;
    recomp_coverage_configure(0, 1, -1);
    // The first hook may name the reason a target fell back. Returning null selects the built-in
    // "exact_entry_unavailable".
    recomp_coverage_set_hooks([](uint32_t, uint32_t target) -> const char * {
        return target == 0x8000 ? "bad \"reason\"" : nullptr;
    }, nullptr);
    int a = recomp_coverage_note_site(0x808000, 0x8000, 2, 3, 1);
    int b = recomp_coverage_note_site(0x808004, 0x9000, 2, 3, 1);
    // Quotes in a hook's reason are stored as underscores.
    EXPECT_STREQ(recomp_coverage_site(a)->fallback_reason, "bad _reason_");
    EXPECT_STREQ(recomp_coverage_site(b)->fallback_reason, "exact_entry_unavailable");
    // Returns 1 for the first observation of a site and 0 for later ones. The hit count adds up,
    // while sequence and frame keep the latest values, here 9 and 13.
    EXPECT_EQ(recomp_coverage_site_observed(a, 7, 12), 1);
    EXPECT_EQ(recomp_coverage_site_observed(a, 9, 13), 0);
    EXPECT_EQ(recomp_coverage_site(a)->observed_hits, 2u);
    EXPECT_EQ(recomp_coverage_site(a)->sequence, 9u);
    EXPECT_EQ(recomp_coverage_site(a)->last_frame, 13);
}

TEST(CoverageRoutines, RehashRuleAndBankFilter)
{
    CoverageEnv env;
    std::vector<uint8_t> wram(128 * 1024, 0xEA);
    uint8_t *saved = g_cpu.wram;
    // The capture copies routine bytes through g_cpu.wram, so the pointer must refer to a full 128
    // KB buffer before any routine is noted.
    g_cpu.wram = wram.data();
    recomp_coverage_configure(0, 1, -1);
    recomp_coverage_note_ram_routine(0x018000, 0x808000, 0); // not work RAM
    EXPECT_EQ(recomp_coverage_ram_routine_count(), 0);
    // Wraps within bank $7F: the copy's last bytes come from $7F:0000.
    wram[0x10000] = 0x60;
    recomp_coverage_note_ram_routine(0x7FFF00, 0x808000, 3);
    ASSERT_EQ(recomp_coverage_ram_routine_count(), 1);
    // The copy starts at $7F:FF00, so its first 256 bytes reach the end of the bank and byte 0x100
    // comes from $7F:0000, which is offset 0x10000 in the buffer. Without the wrap the read would
    // be at offset 0x20000, past the end of the buffer.
    EXPECT_EQ(recomp_coverage_ram_routine(0)->bytes[0x100], 0x60);

    recomp_coverage_note_ram_routine(0x7E2000, 0x808010, 3);
    // One call above plus 99 here makes 100 runs; the loop after the change adds 156, for 256 in
    // total.
    for (int i = 1; i < 100; i++)
        recomp_coverage_note_ram_routine(0x7E2000, 0x808010, 3);
    wram[0x2000] = 0x6B; // changed after the 100th run
    for (int i = 100; i < 256; i++)
        recomp_coverage_note_ram_routine(0x7E2000, 0x808010, 3);
    const RamRoutine *r = recomp_coverage_ram_routine(1);
    EXPECT_EQ(r->hits, 256u);
    EXPECT_EQ(r->nondeterministic, 0); // not hashed again between 64 and 256
    // Run 257 is the one that notices the changed byte. The pointer r was taken earlier and still
    // sees the new flag, because the entry is updated in place.
    recomp_coverage_note_ram_routine(0x7E2000, 0x808010, 3);
    EXPECT_EQ(r->nondeterministic, 1);
    EXPECT_EQ(r->bytes[0], 0xEA); // the copy from first sight

    // Two routines are already stored, so 70 more distinct addresses make 72. The table takes 64
    // and the remaining 8 are counted as overflow.
    for (uint32_t i = 0; i < 70; i++)
        recomp_coverage_note_ram_routine(0x7E4000 + i, 0, 0);
    EXPECT_EQ(recomp_coverage_ram_routine_count(), COVERAGE_RAM_ROUTINES);
    EXPECT_EQ(recomp_coverage_ram_routines_overflow(), 8u);
    g_cpu.wram = saved;
}

TEST(CoverageCosts, SamplesAccumulatePerKeyAndProcessor)
{
    CoverageEnv env;
    testutil::TempDir dir;
    recomp_coverage_configure(0, 1, -1);
    recomp_coverage_set_identity("abc", nullptr, nullptr, nullptr, nullptr);
    recomp_coverage_cost_sample(0x808000, 3, 0, 2);
    recomp_coverage_cost_sample(0x808000, 3, 0, 3);
    // Same address and state as the two samples above but another processor, so it must get its
    // own entry instead of joining their total.
    recomp_coverage_cost_sample_proc(1, 0x808000, 3, 0, 7);
    fs::path m = dir / "m.json";
    testing::internal::CaptureStderr();
    ASSERT_EQ(recomp_coverage_write_checkpoint(m.c_str(), "t"), 1);
    (void)testing::internal::GetCapturedStderr();
    std::string text = testutil::read_text(m);
    // Two samples of 2 and 3 cycles give 2 instructions and 5 cycles. The closing brace is part of
    // the search text, so a longer number such as 50 would not match.
    EXPECT_NE(text.find("\"processor\":\"snes_cpu\",\"target_pc24\":\"0x808000\",\"entry_mx\":\"M1X1\","
                        "\"emulation\":0,\"interpreted_instructions\":2,\"guest_cycles\":5}"),
              std::string::npos);
    EXPECT_NE(text.find("\"processor\":\"sa1\",\"target_pc24\":\"0x808000\",\"entry_mx\":\"M1X1\","
                        "\"emulation\":0,\"interpreted_instructions\":1,\"guest_cycles\":7}"),
              std::string::npos);
    EXPECT_EQ(recomp_coverage_dropped_cost_samples(), 0u);
}

TEST(CoverageCheckpoint, DocumentParsesAndFailureKeepsOldManifest)
{
    CoverageEnv env;
    testutil::TempDir dir;
    std::vector<uint8_t> wram(128 * 1024, 0x42);
    uint8_t *saved = g_cpu.wram;
    g_cpu.wram = wram.data();
    recomp_coverage_configure(0, 1, -1);
    // The quote and backslash in the identity strings must survive as valid JSON escapes; the
    // script below compares them after parsing.
    recomp_coverage_set_identity("ab\"c", "main", "p\\d", "g", "lorom");
    recomp_coverage_note_site(0x808000, 0x7E2000, 7, 3, -1);
    recomp_coverage_note_ram_routine(0x7E2000, 0x808000, 7);
    fs::path m = dir / "m.json";
    testing::internal::CaptureStderr();
    ASSERT_EQ(recomp_coverage_write_checkpoint(m.c_str(), "A \"q\"\ttitle"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The checkpoint is written under a temporary name beside the target and then renamed, so
    // nothing may remain at that name after success.
    EXPECT_FALSE(fs::exists(dir / "m.json.tmp"));
    // Parsing with Python's own JSON reader checks the syntax as well as the values. The title is
    // handled differently from the identity: its quotes and tab become underscores, while identity
    // strings come back unchanged.
    testutil::write_text(dir / "check.py",
                         "import json,sys\n"
                         "d=json.load(open(sys.argv[1]))\n"
                         "assert d['schema']=='orvane tier2 coverage v2'\n"
                         "assert d['rom_title']=='A _q__title'\n"
                         "assert d['identity']['rom_sha256']=='ab\"c'\n"
                         "assert d['identity']['program_digest']=='p\\\\d'\n"
                         "assert d['checkpoint_complete'] is True\n"
                         "s=d['discoveries'][0]\n"
                         "assert s['site_kind']=='call_gap' and s['entry_mx']=='M1X1' and s['emulation']==1\n"
                         "assert s['pending_hits']==1\n"
                         "r=d['ram_routines'][0]\n"
                         "assert r['bytes']=='42'*512 and r['terminated'] is False\n");
    // A failed assert or a parse error gives a non-zero exit code, and the script's stderr is
    // shown with the failure. The test needs python3 on the path.
    auto py = testutil::run_process({"python3", (dir / "check.py").string(), m.string()});
    EXPECT_EQ(py.exit_code, 0) << py.err;

    // A link at the temporary name (to a file of the user's) is never
    // written through: only the name goes, and the manifest is written.
    testutil::write_text(dir / "user.txt", "mine");
    fs::create_symlink(dir / "user.txt", dir / "m.json.tmp");
    recomp_coverage_note_site(0x808010, 0x018000, 0, 3, -1);
    EXPECT_EQ(recomp_coverage_write_checkpoint(m.c_str(), "t"), 1);
    // symlink_status looks at the name itself, so a leftover link would be found whatever it
    // points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "m.json.tmp")));
    EXPECT_EQ(testutil::read_text(dir / "user.txt"), "mine");
    EXPECT_FALSE(fs::is_symlink(m));

    // A write that fails (a folder holds the temporary name) keeps the
    // previous manifest byte for byte.
    auto before = testutil::read_file(m);
    fs::create_directory(dir / "m.json.tmp");
    // A new site makes the next checkpoint differ from the manifest on disk, so equal bytes
    // afterwards prove that the old file was kept.
    recomp_coverage_note_site(0x808020, 0x018000, 0, 3, -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(recomp_coverage_write_checkpoint(m.c_str(), "t"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[coverage] cannot write checkpoint: " + m.string() + ".tmp\n"), std::string::npos) << err;
    EXPECT_EQ(testutil::read_file(m), before);

    // A checkpoint written whole whose rename the disk refuses says so,
    // keeps the previous manifest byte for byte and leaves no temporary
    // file.
    fs::remove(dir / "m.json.tmp");
    testutil::failing_renames = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(recomp_coverage_write_checkpoint(m.c_str(), "t"), 0);
    err = testing::internal::GetCapturedStderr();
    // The counter drops to 0 only when a rename consumes the planned failure, which separates this
    // case from a failure earlier in the write.
    EXPECT_EQ(testutil::failing_renames, 0) << "the rename was tried";
    // Clears a failure that was not consumed, so it cannot hit a rename in a later test.
    testutil::failing_renames = 0;
    EXPECT_NE(err.find("[coverage] checkpoint failed; previous export retained: " + m.string() + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(testutil::read_file(m), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "m.json.tmp")));
    g_cpu.wram = saved;
}

TEST(CoverageCheckpoint, ReplaceFailureLeavesTarget)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "keep.json", "old");
    // The source does not exist, so the call reports 0 and must not have removed the target
    // beforehand.
    EXPECT_EQ(recomp_replace_file((dir / "missing.tmp").c_str(), (dir / "keep.json").c_str()), 0);
    EXPECT_EQ(testutil::read_text(dir / "keep.json"), "old");
    testutil::write_text(dir / "new.tmp", "new");
    EXPECT_EQ(recomp_replace_file((dir / "new.tmp").c_str(), (dir / "keep.json").c_str()), 1);
    EXPECT_EQ(testutil::read_text(dir / "keep.json"), "new");
    // The replacement moves the file, so its old name no longer exists.
    EXPECT_FALSE(fs::exists(dir / "new.tmp"));
}

TEST(CoverageJournal, OneLinePerNewSite)
{
    CoverageEnv env;
    testutil::TempDir dir;
    env.set("ORVANE_TIER2_JOURNAL", (dir / "j.jsonl").string());
    env.set("ORVANE_TIER2_MANIFEST", (dir / "m.json").string());
    testing::internal::CaptureStderr();
    // The journal variable alone switches capture on, so a refresh that reads the environment is
    // enough and no configure call is needed.
    recomp_coverage_refresh();
    recomp_coverage_note_site(0x808000, 0x018000, 0, 3, -1);
    // Repeats the tuple above and must not add a line; with the different site after it, three
    // calls give two lines.
    recomp_coverage_note_site(0x808000, 0x018000, 0, 3, -1);
    recomp_coverage_note_site(0x808004, 0x018000, 0, 1, -1);
    // Flushes the journal before the file is read back, so the lines are on disk.
    recomp_coverage_flush_journal();
    (void)testing::internal::GetCapturedStderr();
    std::string text = testutil::read_text(dir / "j.jsonl");
    size_t lines = 0;
    for (char ch : text)
        lines += ch == '\n';
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(text.find("\"schema\":\"orvane tier2 discovery v2\""), std::string::npos);
    EXPECT_NE(text.find("\"site_kind\":\"indirect_goto\""), std::string::npos);
}

} // namespace
