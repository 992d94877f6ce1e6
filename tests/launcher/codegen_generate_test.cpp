// The generate step against a stand-in generator of the test's own: the
// project root search, the hooks and texts installed, the generator's
// command line, its progress events and plain lines, the rebuild log, the
// error ring and the short failure messages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codegen_fixture.h"
#include "platform/posix/exe_paths.h"
#include "test_util.h"

namespace {

using namespace codegentest;
namespace fs = std::filesystem;

// One progress call as the callback received it. A fraction of -1 means the call gave no
// percentage. has_text keeps a null text apart from an empty one, since both are stored in text as
// an empty string.
struct Report {
    float fraction;
    std::string text;
    bool has_text;
};

// Collects progress calls in the order they arrive. The callback is a plain function pointer, so
// the recorder travels as the opaque job pointer and must outlive the call it is passed to.
// Reports add up when one recorder serves several runs, so indexes are only meaningful after the
// first.
struct Recorder {
    std::vector<Report> reports;
    static int record(void *job, float fraction, const char *text)
    {
        auto *self = static_cast<Recorder *>(job);
        // A std::string must not be built from a null pointer, so null becomes an empty string and
        // the flag remembers the difference.
        self->reports.push_back({fraction, text ? text : "", text != nullptr});
        return 1;
    }
};

// What one generate call left behind, copied out of the caller's buffers so that it can be
// inspected after they are gone.
struct Outcome {
    int ok;
    std::string out;
    std::string message;
    std::string err;
};

using CodegenGenerate = CodegenFixture;

// Calls codegen_generate directly, not through the host's callback, and gathers its result, both
// text buffers and everything written to stderr meanwhile. GoogleTest allows one stderr capture at
// a time, so a test must not have a capture of its own open when it calls this.
Outcome generate(const std::string &rom, Recorder &rec)
{
    // Both buffers start zeroed, so a call that writes neither yields empty strings and not
    // leftover stack bytes.
    char out[512] = "", message[256] = "";
    testing::internal::CaptureStderr();
    int ok = codegen_generate(rom.c_str(), out, sizeof out, message, sizeof message, Recorder::record, &rec);
    std::string err = testing::internal::GetCapturedStderr();
    return {ok, out, message, err};
}

TEST_F(CodegenGenerate, RunsTheGeneratorWithThePartsOfItsCommandLineInOrder)
{
    install();
    ASSERT_TRUE(host.generate_cb);
    std::string rom = (tmp / "my rom's \"best\" dump.sfc").string();
    Recorder rec;
    Outcome o = generate(rom, rec);
    ASSERT_EQ(o.ok, 1) << o.message << o.err;
    EXPECT_EQ(o.out, rom);
    EXPECT_EQ(recorded_argv(),
              (std::vector<std::string>{"generate", "--project-root", root.string(), "--rom", rom, "--cfg-dir",
                                        "recomp", "--out-dir", "src/gen", "--funcs-h", "recomp/funcs.h",
                                        "--cfg-roots", "--json-progress"}));
    // The folder arguments above are relative, so they only mean the project's folders when the
    // generator runs in the project root.
    EXPECT_EQ(testutil::read_text(root / "cwd.txt"), root.string());
    EXPECT_TRUE(fs::exists(root / "src/gen/dispatch_v2.c"));
}

TEST_F(CodegenGenerate, OptionalPartsFollowTheProjectDescription)
{
    CodegenProject p = project("tiny_game");
    // An empty header text drops --funcs-h altogether, while the field left null, as in the test
    // before, gives the default recomp/funcs.h.
    p.funcs_header = "";
    p.cfg_roots = 0;
    p.expected_crc32 = "1a2b3c4d";
    p.expected_sha256 = "ab12";
    p.cfg_dir = "cfg dir";
    p.out_dir = "out";
    codegen_install_hooks(&host, &p);
    Recorder rec;
    ASSERT_EQ(generate("/roms/a.sfc", rec).ok, 1);
    EXPECT_EQ(recorded_argv(),
              (std::vector<std::string>{"generate", "--project-root", root.string(), "--rom", "/roms/a.sfc",
                                        "--cfg-dir", "cfg dir", "--out-dir", "out", "--expected-crc32", "1a2b3c4d",
                                        "--expected-sha256", "ab12", "--json-progress"}));
}

TEST_F(CodegenGenerate, ProgressEventsLogLinesAndTheRebuildLog)
{
    install();
    Recorder rec;
    Outcome o = generate("/roms/a.sfc", rec);
    ASSERT_EQ(o.ok, 1) << o.message;
    // The first and last reports come from the launcher's side, the middle two from the
    // generator's phase event and its log event with a message. The log event without a message
    // and the plain lines report nothing, hence 1 + 2 + 1 = 4.
    ASSERT_EQ(rec.reports.size(), 4u);
    EXPECT_FLOAT_EQ(rec.reports[0].fraction, 0.02f);
    EXPECT_EQ(rec.reports[0].text, "Starting orvane generate…");
    EXPECT_FLOAT_EQ(rec.reports[1].fraction, 0.4f);
    EXPECT_EQ(rec.reports[1].text, "lift");
    EXPECT_FLOAT_EQ(rec.reports[2].fraction, -1.0f);
    EXPECT_EQ(rec.reports[2].text, "lifted 12 functions");
    EXPECT_FLOAT_EQ(rec.reports[3].fraction, 1.0f);
    EXPECT_EQ(rec.reports[3].text, "Generate complete");

    fs::path log = root / "build" / "orvane_rebuild.log";
    EXPECT_EQ(codegen_log_path(), log.string());
    // The log takes the log event's message but not the phase event. The carriage return of "plain
    // line one" is dropped, and the last line gets the line end that the generator never wrote.
    EXPECT_EQ(testutil::read_text(log),
              "\n==== orvane generate ====\nlifted 12 functions\nplain line one\nlast line without end\n");
    EXPECT_TRUE(contains(o.err, "orvane-codegen: ==== orvane generate ====\n"));
    EXPECT_TRUE(contains(o.err, "  plain line one\n  last line without end\n"));

    // The log is appended to by the next run.
    ASSERT_EQ(generate("/roms/a.sfc", rec).ok, 1);
    std::string twice = testutil::read_text(log);
    // Each run's heading follows an empty line, so the first one sits at offset 1, after the
    // newline at 0. A last match elsewhere proves that a second heading was appended.
    EXPECT_EQ(twice.find("==== orvane generate ===="), 1u);
    EXPECT_NE(twice.rfind("==== orvane generate ===="), 1u);
}

// Feeds single lines to the parser without running a generator. The cases show that a message wins
// over the phase name, that a missing or non-numeric pct becomes -1, that JSON escapes are
// decoded, and that "done" events and plain text report nothing.
TEST_F(CodegenGenerate, ProgressLinesTable)
{
    install();
    struct Case {
        const char *line;
        std::vector<Report> expected;
    } cases[] = {
        {R"({"event":"phase","phase":"lift","pct":0.4})", {{0.4f, "lift", true}}},
        {R"({"event":"phase","phase":"lift","message":"Lifting bank 3","pct": 0.75})",
         {{0.75f, "Lifting bank 3", true}}},
        {R"({"event":"phase"})", {{-1.0f, "", false}}},
        {R"({"event":"phase","phase":"emit","pct":"x"})", {{-1.0f, "emit", true}}},
        {R"({"event":"error","message":"bad \"opcode\"\tat $8000"})", {{-1.0f, "bad \"opcode\"\tat $8000", true}}},
        {R"({"event":"log"})", {}},
        {R"({"event":"done","message":"ignored"})", {}},
        {"plain text", {}},
        {"", {}},
    };
    testing::internal::CaptureStderr();
    for (const Case &c : cases) {
        Recorder rec;
        codegen_progress_line(c.line, Recorder::record, &rec);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the expected count.
        ASSERT_EQ(rec.reports.size(), c.expected.size()) << c.line;
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_FLOAT_EQ(rec.reports[i].fraction, c.expected[i].fraction) << c.line;
            EXPECT_EQ(rec.reports[i].text, c.expected[i].text) << c.line;
            EXPECT_EQ(rec.reports[i].has_text, c.expected[i].has_text) << c.line;
        }
    }
    // Without a progress function an event line is not read at all.
    codegen_progress_line(R"({"event":"log","message":"unseen"})", nullptr, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(err, "  plain text\n"));
    EXPECT_TRUE(contains(err, "  bad \"opcode\"\tat $8000\n"));
    EXPECT_FALSE(contains(err, "unseen"));
    EXPECT_FALSE(contains(err, "ignored"));
}

TEST_F(CodegenGenerate, WrongDumpHasItsOwnMessage)
{
    install();
    testutil::write_text(root / "mode", "wrong\n");
    Recorder rec;
    Outcome o = generate("/roms/a.sfc", rec);
    EXPECT_EQ(o.ok, 0);
    EXPECT_EQ(o.message, "ROM verification failed (wrong dump).");
    EXPECT_FALSE(contains(o.err, "failed (exit"));
}

TEST_F(CodegenGenerate, FailureTextCarriesTheErrorLineAndTheLog)
{
    install();
    testutil::write_text(root / "mode", "fail\n");
    Recorder rec;
    Outcome o = generate("/roms/a.sfc", rec);
    EXPECT_EQ(o.ok, 0);
    std::string log = (root / "build" / "orvane_rebuild.log").string();
    // The generator also printed "compiling bank00" and its ordinary progress, but only the line
    // recognised as an error is quoted between the headline and the log path.
    EXPECT_EQ(o.message, "orvane generate failed (exit 2).\nninja: build stopped: subcommand failed\nLog: " + log);
    EXPECT_TRUE(contains(o.err, "orvane-codegen: orvane generate failed (exit 2)\n"
                                "orvane-codegen:   ninja: build stopped: subcommand failed\n"
                                "orvane-codegen: full log: " +
                                    log + "\n"))
        << o.err;
}

TEST_F(CodegenGenerate, ErrorRingKeepsTheLastSixAndTheFutureDateNote)
{
    install();
    Recorder rec;
    ASSERT_EQ(generate("/roms/a.sfc", rec).ok, 1); // opens the log
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 7; i++)
        codegen_log_line(("error " + std::to_string(i) + std::string(300, 'x')).c_str());
    codegen_log_line("all fine here");
    codegen_log_line("ninja: error: still dirty after 100 tries");
    char text[1024];
    codegen_failure_text(text, sizeof text, "cmake build", 1);
    std::string err = testing::internal::GetCapturedStderr();
    std::string note = "Files in this folder are dated in the future (zip from another time zone). In this folder "
                       "run: find . -exec touch {} +";
    // Error lines in the short message are cut to 120 characters: "error 7" is 7 long, and 113
    // times x fills the rest.
    std::string seven = "error 7" + std::string(113, 'x');
    // The short message gives the note first, then only the two newest error lines with the newest
    // on top. The still-dirty line is what brings in the note about future dates.
    EXPECT_EQ(std::string(text), "cmake build failed (exit 1).\n" + note +
                                     "\nninja: error: still dirty after 100 tries\n" + seven +
                                     "\nLog: " + codegen_log_path());
    // Every kept line, oldest first, cut to 199 characters: the six newest
    // error lines (3 to 7 and the still-dirty line).
    EXPECT_FALSE(contains(err, "orvane-codegen:   error 1"));
    // Each line is also echoed to stderr when it is logged, so the search needs the
    // "orvane-codegen:" prefix, which marks the listing of kept lines.
    EXPECT_FALSE(contains(err, "orvane-codegen:   error 2"));
    EXPECT_TRUE(contains(err, "orvane-codegen: " + note + "\n"));
    size_t three = err.find("orvane-codegen:   error 3");
    size_t dirty = err.find("orvane-codegen:   ninja: error: still dirty");
    ASSERT_NE(three, std::string::npos);
    ASSERT_NE(dirty, std::string::npos);
    EXPECT_LT(three, dirty);
    // The logged line had 307 characters; the 7 of "error 3" and 192 times x make the 199 that are
    // kept.
    EXPECT_TRUE(contains(err, "orvane-codegen:   error 3" + std::string(192, 'x') + "\n"));
    // In the plain echo this line is followed by the indented ninja line. It could only be
    // followed by the prefix if it had been listed among the kept errors.
    EXPECT_FALSE(contains(err, "all fine here\norvane-codegen"));

    // A small buffer takes what fits and stays terminated.
    char small[40];
    testing::internal::CaptureStderr();
    codegen_failure_text(small, sizeof small, "cmake build", 1);
    testing::internal::GetCapturedStderr();
    // All 39 usable characters are filled, with the last byte left for the terminator. The note
    // shows up again, so the first call did not use it up.
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
    EXPECT_EQ(std::string(small).rfind("cmake build failed (exit 1).\nFiles", 0), 0u);
}

TEST_F(CodegenGenerate, RefusalsBeforeTheGeneratorRuns)
{
    Recorder rec;
    // Nothing is installed yet, and the fixture's TearDown resets the module after each test, so
    // no project from an earlier test is seen.
    EXPECT_EQ(generate("/roms/a.sfc", rec).message, "Local codegen tools are not available.");
    install();
    EXPECT_EQ(generate("", rec).message, "No ROM selected.");
    testutil::ScopedEnv no_python("PYTHON", "/nonexistent/python3");
    // The folder is never created, so nothing can be found on PATH. The interpreter is unusable
    // too, yet the message names cmake.
    testutil::ScopedEnv path("PATH", (tmp / "empty").string().c_str());
    Outcome o = generate("/roms/a.sfc", rec);
    EXPECT_EQ(o.ok, 0);
    EXPECT_EQ(o.message, "cmake was not found (no toolchain pack, none on PATH).");
    EXPECT_FALSE(fs::exists(root / "argv.bin"));
}

// ---- Project root and hooks ------------------------------------------------

TEST_F(CodegenGenerate, HooksAndTextsOfARebuildableProject)
{
    install();
    EXPECT_EQ(host.codegen_offered, 1);
    EXPECT_EQ(host.toolchain_offered, 1);
    EXPECT_EQ(host.prepare_uses_chosen_file, 1);
    EXPECT_TRUE(host.toolchain_check_cb && host.toolchain_install_cb && host.toolchain_update_cb);
    EXPECT_STREQ(host.prepare_step_title, "2. Generate C sources & rebuild");
    EXPECT_STREQ(host.prepare_status_text, "Generating sources…");
    EXPECT_STREQ(host.prepared_text, "Sources ready — building…");
    EXPECT_STREQ(host.prepare_button_label, "Generate & rebuild…");
    EXPECT_EQ(host.build_after_prepare, 1);
    EXPECT_EQ(host.restart_after_build, 1);
    EXPECT_STREQ(host.building_text, "Scheduling rebuild…");
    EXPECT_TRUE(host.rebuild_cb);
    EXPECT_TRUE(contains(host.prepare_help_text, "quits and rebuilds through a helper"));
    EXPECT_EQ(host.open_setup_at_start, 1);
    EXPECT_EQ(host.setup_after_job, 1);
    EXPECT_EQ(codegen_project_root(), root.string());
    EXPECT_EQ(codegen_build_folder(), (root / "build").string());
    // SetUp creates neither the build folder nor the program; these are the paths a rebuild would
    // use, not files that were found.
    EXPECT_EQ(codegen_rebuilt_exe(), (root / "build" / "tiny_game").string());
}

TEST_F(CodegenGenerate, WithoutABuildFolderOnlyGenerationIsOffered)
{
    // A path of 1201 characters is not taken as a build folder, which leaves generation on offer
    // but removes the rebuild step.
    std::string long_dir = "/" + std::string(1200, 'b');
    testutil::ScopedEnv build("ORVANE_BUILD_DIR", long_dir.c_str());
    install();
    EXPECT_EQ(host.codegen_offered, 1);
    EXPECT_STREQ(host.prepare_button_label, "Generate sources…");
    EXPECT_STREQ(host.prepared_text, "Sources generated. Rebuild manually, then relaunch.");
    EXPECT_TRUE(contains(host.prepare_help_text, "CMake/build dir not found"));
    EXPECT_FALSE(host.rebuild_cb);
    EXPECT_EQ(host.build_after_prepare, 0);

    // A second, zeroed host keeps the values of the first installation from being mistaken for
    // results of this one. The folder named next does not exist either, so a usable name is
    // enough.
    LauncherHostConfig other{};
    testutil::ScopedEnv named("ORVANE_BUILD_DIR", (tmp / "elsewhere").string().c_str());
    CodegenProject p = project("tiny_game");
    codegen_install_hooks(&other, &p);
    EXPECT_EQ(codegen_build_folder(), (tmp / "elsewhere").string());
    EXPECT_TRUE(other.rebuild_cb);
}

TEST_F(CodegenGenerate, NoProjectNoHooks)
{
    // The home folder exists but holds no project marker, so naming it explicitly offers nothing.
    testutil::ScopedEnv none("ORVANE_PROJECT_ROOT", (tmp / "home").string().c_str());
    install();
    EXPECT_EQ(host.codegen_offered, 0);
    EXPECT_FALSE(host.generate_cb);
    EXPECT_EQ(host.open_setup_at_start, 0);
    // A required text missing: nothing at all.
    testutil::ScopedEnv back("ORVANE_PROJECT_ROOT", root.string().c_str());
    CodegenProject p = project("tiny_game");
    p.exe_name = "";
    codegen_install_hooks(&host, &p);
    // The host still holds 0 from the refused installation above, so a 1 could only come from this
    // call.
    EXPECT_EQ(host.codegen_offered, 0);
}

// The walk starts at the executable's folder and tests eight folders; the
// working folder never counts, however close the project is above it.
TEST_F(CodegenGenerate, RootFoundWalkingUpFromTheExecutableFolderOnly)
{
    testutil::ScopedEnv unset("ORVANE_PROJECT_ROOT", nullptr);
    // Counting from g itself, the walk tests g, f, e, d, c, b, a and then the root as the eighth
    // folder. Starting from h makes the root the ninth.
    fs::path deep = root / "a" / "b" / "c" / "d" / "e" / "f" / "g";
    fs::create_directories(deep / "h");
    fs::create_directories(tmp / "bin");
    // Pretends that the executable lies in the given folder; only the path matters, no such file
    // is made. The override is cleared before returning so that it does not reach later lookups.
    auto find_with_exe_in = [&](const fs::path &folder, char *out, int size) {
        desktop_set_module_path_override((folder / "orvane").string().c_str());
        bool found = codegen_find_project_root(out, size);
        desktop_set_module_path_override(nullptr);
        return found;
    };
    char found[2048];
    ASSERT_TRUE(find_with_exe_in(deep, found, sizeof found));
    EXPECT_EQ(std::string(found), root.string());
    // Nine folders up is past the eight the walk tests.
    EXPECT_FALSE(find_with_exe_in(deep / "h", found, sizeof found));
    {
        // The working folder would lead to the project while the executable's folder does not: bin
        // lies beside the project, not inside it.
        testutil::ChangeDir cd(deep);
        EXPECT_FALSE(find_with_exe_in(tmp / "bin", found, sizeof found));
        testutil::ChangeDir at_root(root);
        EXPECT_FALSE(find_with_exe_in(tmp / "bin", found, sizeof found));
    }
    // With too little room for the path the search fails, even though the root is within reach.
    EXPECT_FALSE(find_with_exe_in(deep, found, 4));
}

TEST_F(CodegenGenerate, ProjectFoundFromTheExecutableRunsTheGeneratorThere)
{
    testutil::ScopedEnv unset("ORVANE_PROJECT_ROOT", nullptr);
    testutil::ChangeDir cd(tmp / "home");
    desktop_set_module_path_override((root / "build" / "orvane").string().c_str());
    install();
    // The override is gone before the generator runs and the working folder is elsewhere, so
    // generation relies on the root that was found during installation.
    desktop_set_module_path_override(nullptr);
    ASSERT_EQ(host.codegen_offered, 1);
    Recorder rec;
    ASSERT_EQ(generate("/roms/a.sfc", rec).ok, 1);
    EXPECT_EQ(testutil::read_text(root / "cwd.txt"), root.string());
}

} // namespace
