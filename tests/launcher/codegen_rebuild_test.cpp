// The deferred rebuild: the rebuild callback and the script it writes, run
// for real against a tiny CMake project of the test's own: the wait for the
// launcher's process, the one-time configure with Ninja, the build into the
// rebuild log, the start of the rebuilt program with --launcher in the root,
// a failed build, and a root whose name holds shell characters.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "codegen_fixture.h"
#include "launcher/toolchain.h"
#include "launcher/updater.h"
#include "platform/posix/process.h"
#include "platform/posix/process_run.h"
#include "test_util.h"

namespace {

using namespace codegentest;
namespace fs = std::filesystem;

// Collects the progress reports of a rebuild so a test can check their order and wording. Its
// address travels through the callback as the untyped job pointer, so the Recorder has to outlive
// the rebuild call that it is passed to.
struct Recorder {
    std::vector<std::pair<float, std::string>> reports;
    static int record(void *job, float fraction, const char *text)
    {
        // A null text is stored as an empty string, because building a std::string from a null
        // pointer is undefined.
        static_cast<Recorder *>(job)->reports.push_back({fraction, text ? text : ""});
        return 1;
    }
};

// Starts "/bin/sh script" with standard output and error into out_file and
// standard input from /dev/null; the process id.
long start_script(const fs::path &script, const fs::path &out_file, const fs::path &cwd)
{
    // The parent returns at once with the child's id, and the caller has to wait for it. If fork
    // fails, the -1 is passed on, which the caller's check for an id above 0 catches.
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        // The child leaves through _exit, not exit, so it neither runs the test program's exit
        // handlers nor flushes its copied output buffers a second time. Code 126 means that the
        // files or the folder could not be set up, 127 that the shell could not be started.
        if (out < 0 || in < 0 || chdir(cwd.c_str()) != 0)
            _exit(126);
        dup2(in, 0);
        // Output and error are copies of one descriptor and share its file position, so the two
        // streams follow each other in out_file and do not overwrite one another.
        dup2(out, 1);
        dup2(out, 2);
        execl("/bin/sh", "/bin/sh", script.c_str(), (char *)nullptr);
        _exit(127);
    }
    return pid;
}

// A process id that belonged to a process which has ended and been reaped.
long gone_pid()
{
    const char *argv[] = {"/bin/true", nullptr};
    long pid = plat_spawn_in(argv, nullptr, 0, nullptr);
    // Until it is waited for, an ended child remains as a zombie that still holds its id. The wait
    // is what makes the id really vacant.
    plat_wait(pid);
    return pid;
}

// Replaces the process id that the written script waits for. The pattern includes the line breaks
// on both sides, so it matches a whole line such as PARENT_PID='4711'; if there is no such line,
// the script is written back with its text unchanged.
void set_parent(const fs::path &script, long pid)
{
    std::string text = testutil::read_text(script);
    text = std::regex_replace(text, std::regex("\nPARENT_PID='[0-9]+'\n"),
                              "\nPARENT_PID='" + std::to_string(pid) + "'\n");
    testutil::write_text(script, text);
}

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
int count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        n++;
    return n;
}

class CodegenRebuild : public CodegenFixture {
protected:
    // Worked out here independently of the path the callback reports, so the two can be compared.
    // It is evaluated anew on each call and therefore follows the build folder of the project
    // installed at that moment.
    fs::path script_path() const { return codegen_build_folder() + std::string("/recomp_deferred_rebuild.sh"); }
    // Writes the script through the rebuild callback; its output path.
    std::string rebuild(Recorder &rec, std::string *message = nullptr)
    {
        // Both buffers start out empty, so a callback that leaves one of them alone still yields a
        // valid string. A refused rebuild returns "" whatever out holds, and the message is handed
        // over on success as well as on failure.
        char out[512] = "", msg[256] = "";
        int ok = codegen_rebuild("", out, sizeof out, msg, sizeof msg, Recorder::record, &rec);
        if (message)
            *message = msg;
        return ok ? out : "";
    }
    // Runs the script to its end with a parent that is already gone.
    testutil::ProcResult run_script()
    {
        // The callback writes the id of this test process into the script. Run unchanged, the
        // script would wait for the test to exit while the test waits here for the script to end.
        set_parent(script_path(), gone_pid());
        return testutil::run_process({"/bin/sh", script_path().string()}, "", {}, tmp.path());
    }
};

TEST_F(CodegenRebuild, WritesTheScriptWithItsVariablesAndReportsIt)
{
    install();
    Recorder rec;
    std::string out = rebuild(rec);
    ASSERT_EQ(out, script_path().string());
    EXPECT_TRUE(codegen_deferred_rebuild());
    ASSERT_EQ(rec.reports.size(), 2u);
    EXPECT_FLOAT_EQ(rec.reports[0].first, 0.4f);
    EXPECT_EQ(rec.reports[0].second, "Scheduling rebuild after exit…");
    EXPECT_FLOAT_EQ(rec.reports[1].first, 1.0f);
    EXPECT_EQ(rec.reports[1].second, "Exiting so the helper can rebuild and restart the game…");

    std::string text = testutil::read_text(out);
    std::string build = (root / "build").string();
    // The assignments are compared as one block, so their order, their quoting and the absence of
    // other lines between them are checked together.
    std::string variables = "PARENT_PID='" + std::to_string(long(getpid())) + "'\nCMAKE='" +
                            codegen_cmake_path() + "'\nBUILD_DIR='" + build + "'\nEXE='" + build +
                            "/tiny_game'\nROOT='" + root.string() +
                            "'\nTARGET='tiny_game'\nDISPLAY_NAME='Tiny'\nPACK=''\n";
    EXPECT_TRUE(contains(text, variables)) << text;
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // prefix test. The same idiom is used further down.
    EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_FALSE(contains(text, "\nDISPLAY="));
}

// The rebuild and update scripts are the shell files of the source tree:
// what the program writes is the file (the rebuild script with its
// variables in place of the marker line), and every one of them passes the
// shell's syntax check.
TEST_F(CodegenRebuild, TheScriptsAreTheShellFilesOfTheSourceTree)
{
    install();
    Recorder rec;
    std::string out = rebuild(rec);
    ASSERT_FALSE(out.empty());
    const fs::path scripts = fs::path(ORVANE_SOURCE_DIR) / "src" / "launcher" / "scripts";
    std::string written = testutil::read_text(out);
    std::string rebuild_template = testutil::read_text(scripts / "rebuild.sh.in");
    const std::string marker = "# @VARIABLES@\n";
    size_t at = rebuild_template.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The position in the written script where the text after the marker resumes, counted back
    // from the end. With a template of 1000 characters and the 14-character marker at 200, the
    // tail is 786 long; a written script of 1150 then has its variables from 200 to 364.
    size_t end = written.size() - (rebuild_template.size() - at - marker.size());
    // This guarantees that end is not before at. Otherwise the unsigned subtractions would wrap
    // and the substr calls below would work on meaningless ranges.
    ASSERT_GE(written.size(), rebuild_template.size() - marker.size());
    EXPECT_EQ(written.substr(0, at), rebuild_template.substr(0, at));
    EXPECT_EQ(written.substr(end), rebuild_template.substr(at + marker.size()));
    EXPECT_EQ(written.substr(at, end - at).rfind("PARENT_PID='", 0), 0u) << written;

    fs::path update = tmp / "update.sh";
    ASSERT_TRUE(updater_write_script(update.c_str()));
    EXPECT_EQ(testutil::read_text(update), testutil::read_text(scripts / "update.sh"));

    // With -n the shell parses a script without running it. The template can be checked as it
    // stands, because its marker line is a shell comment.
    for (const fs::path &script : {scripts / "rebuild.sh.in", scripts / "update.sh", fs::path(out), update}) {
        testutil::ProcResult r = testutil::run_process({"/bin/sh", "-n", script.string()});
        EXPECT_EQ(r.exit_code, 0) << script << "\n" << r.err;
    }
}

TEST_F(CodegenRebuild, RefusesWithoutAProjectAndWithoutTools)
{
    Recorder rec;
    std::string message;
    EXPECT_EQ(rebuild(rec, &message), "");
    EXPECT_EQ(message, "Project tree is not available.");
    install();
    // Set beforehand so that the check at the end proves the failed rebuild cleared the flag;
    // otherwise it could pass simply because the flag had never been set.
    codegen_set_deferred_rebuild(true);
    {
        // No tools and no cache to install them into: the install's message.
        testutil::ScopedEnv path("PATH", (tmp / "empty").string().c_str());
        testutil::ScopedEnv home("HOME", nullptr);
        testutil::ScopedEnv python("PYTHON", nullptr);
        EXPECT_EQ(rebuild(rec, &message), "");
        EXPECT_EQ(message, "No writable toolchain cache (set FALDER_TOOLCHAIN_CACHE).");
        ASSERT_FALSE(rec.reports.empty());
        // The recorder is shared with the first call, so finding the toolchain report at index 0
        // also shows that the refusal without a project reported no progress.
        EXPECT_FLOAT_EQ(rec.reports[0].first, 0.02f);
        EXPECT_EQ(rec.reports[0].second, "Toolchain missing — fetching…");
    }
    EXPECT_FALSE(codegen_deferred_rebuild());
    EXPECT_FALSE(fs::exists(script_path()));
}

TEST_F(CodegenRebuild, ScriptWaitsForTheLauncherThenConfiguresBuildsAndStartsTheGame)
{
    make_cmake_project(root, "tiny_game");
    install();
    Recorder rec;
    ASSERT_FALSE(rebuild(rec).empty());

    // A separate process stands in for the launcher, so the test decides when it ends. That lets
    // it look at the script both during the wait and after it.
    const char *sleeper_argv[] = {"/bin/sleep", "600", nullptr};
    long sleeper = plat_spawn_in(sleeper_argv, nullptr, 0, nullptr);
    ASSERT_GT(sleeper, 0);
    // The sleeper never outlives the test.
    struct Reaper {
        long pid;
        ~Reaper()
        {
            // The pid is set to 0 once the test has reaped the sleeper itself. Without that, the
            // destructor would signal an id the system may have given to another process. The
            // destructor also covers an early return from a failed ASSERT.
            if (pid > 0) {
                kill(pid_t(pid), SIGTERM);
                plat_wait(pid);
            }
        }
    } reaper{sleeper};
    set_parent(script_path(), sleeper);
    fs::path out_file = tmp / "script.out";
    long script = start_script(script_path(), out_file, tmp.path());
    ASSERT_GT(script, 0);
    auto output_now = [&] { return fs::exists(out_file) ? testutil::read_text(out_file) : std::string(); };
    // Polls for at most about 30 seconds, 3000 rounds of 10 ms. The file may not exist during the
    // first rounds, as the forked child creates it; output_now gives an empty string until then.
    for (int i = 0; i < 3000 && !contains(output_now(), "Waiting for Tiny to exit..."); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Two rounds of the wait: nothing may move while the parent lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(testutil::read_text(out_file), "Waiting for Tiny to exit...\n");
    EXPECT_FALSE(fs::exists(root / "build" / "CMakeCache.txt"));
    EXPECT_FALSE(fs::exists(root / "launched"));

    kill(pid_t(sleeper), SIGTERM);
    // The sleeper is a child of the test, not of the script, so its id is released only when the
    // test reaps it. This has to come before the wait for the script, which is watching that id.
    plat_wait(sleeper);
    reaper.pid = 0;
    EXPECT_EQ(plat_wait(script), 0) << testutil::read_text(out_file);
    std::string output = testutil::read_text(out_file);
    EXPECT_EQ(count(output, "Configuring..."), 1) << output;
    EXPECT_TRUE(contains(output, "Building...\n")) << output;
    EXPECT_TRUE(contains(output, "Starting Tiny...\n")) << output;
    EXPECT_EQ(testutil::read_text(root / "launched"), "--launcher\n" + root.string() + "\n");
    std::string cache = testutil::read_text(root / "build" / "CMakeCache.txt");
    EXPECT_TRUE(contains(cache, "CMAKE_GENERATOR:INTERNAL=Ninja\n"));
    EXPECT_TRUE(contains(cache, "CMAKE_BUILD_TYPE:STRING=Release\n"));
    std::string log = testutil::read_text(root / "build" / "orvane_rebuild.log");
    EXPECT_TRUE(contains(log, "Linking C executable tiny_game")) << log;

    // A second rebuild keeps the configuration and appends to the log.
    fs::remove(root / "launched");
    // The changed source gives the second build something to compile. The earlier launch record
    // was removed, so finding it again proves that this run started the program.
    testutil::write_text(root / "main.c", std::string(kMainC) + "/* changed */\n");
    testutil::ProcResult second = run_script();
    EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
    EXPECT_FALSE(contains(second.out, "Configuring...")) << second.out;
    EXPECT_TRUE(contains(second.out, "Building...\n"));
    EXPECT_TRUE(fs::exists(root / "launched"));
    std::string log2 = testutil::read_text(root / "build" / "orvane_rebuild.log");
    // The first log has to be an exact prefix of the second one, which tells appending apart from
    // truncating and writing anew.
    EXPECT_EQ(log2.rfind(log, 0), 0u);
    EXPECT_GT(log2.size(), log.size());
}

TEST_F(CodegenRebuild, AFailedBuildEndsTheScriptAndStartsNothing)
{
    make_cmake_project(root, "tiny_game");
    // Replaces the working source from make_cmake_project with one that uses an undeclared name,
    // so configuring succeeds and the failure comes from the compiler.
    testutil::write_text(root / "main.c", "int main(void) { return missing_symbol_here; }\n");
    install();
    Recorder rec;
    ASSERT_FALSE(rebuild(rec).empty());
    testutil::ProcResult r = run_script();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.out, "\nBuild failed. Fix the errors above, then rebuild manually.\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "Press Enter"));
    EXPECT_FALSE(contains(r.out, "Starting Tiny"));
    EXPECT_FALSE(fs::exists(root / "launched"));
    EXPECT_TRUE(contains(testutil::read_text(root / "build" / "orvane_rebuild.log"), "missing_symbol_here"));

    // A project CMake cannot configure stops before the build.
    fs::remove_all(root / "build");
    // The build folder with its CMakeCache.txt has just been deleted, so the script has to
    // configure again and meets the FATAL_ERROR. The rebuild callback is called once more to write
    // the script anew.
    testutil::write_text(root / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(tiny C)\n"
                                                  "message(FATAL_ERROR \"no\")\n");
    ASSERT_FALSE(rebuild(rec).empty());
    r = run_script();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.out, "\nConfigure failed. Fix the errors above, then retry.\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "Building..."));
}

TEST_F(CodegenRebuild, ARootWithShellCharactersBuilds)
{
    // The name combines spaces, a single quote, a dollar sign, percent signs and backticks. The
    // single quote matters most, because it would end a single-quoted value in the script if it
    // were written there as it is.
    fs::path odd = tmp / "odd dir's $HOME %PATH% `x`";
    make_project(odd);
    make_cmake_project(odd, "tiny_game");
    testutil::ScopedEnv named("ORVANE_PROJECT_ROOT", odd.string().c_str());
    CodegenProject p = project("tiny_game");
    // If the shell expanded this name, $5 would vanish and `now` would be run as a command. The
    // check on the output below expects both characters for character.
    p.display_name = "It's $5 `now` 100%";
    codegen_install_hooks(&host, &p);
    ASSERT_EQ(codegen_project_root(), odd.string());
    Recorder rec;
    ASSERT_FALSE(rebuild(rec).empty());
    testutil::ProcResult r = run_script();
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Starting It's $5 `now` 100%...\n")) << r.out;
    EXPECT_EQ(testutil::read_text(odd / "launched"), "--launcher\n" + odd.string() + "\n");
}

TEST_F(CodegenRebuild, FutureDatedFilesAreResetBeforeTheFirstConfigure)
{
    make_cmake_project(root, "tiny_game");
    install();
    Recorder rec;
    ASSERT_FALSE(rebuild(rec).empty());
    // The date is set after the rebuild callback has returned, so the correction has to come from
    // running the script.
    auto future = fs::file_time_type::clock::now() + std::chrono::hours(48);
    fs::last_write_time(root / "main.c", future);
    testutil::ProcResult r = run_script();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The hour of margin allows for a date reset to roughly the present, yet still fails for a
    // file left at 48 hours ahead.
    EXPECT_LT(fs::last_write_time(root / "main.c"), fs::file_time_type::clock::now() + std::chrono::hours(1));
}

} // namespace
