// The copy of the generator's output folder that a failed generation is
// undone with, through the real setup build (its first-run setup presses
// "Generate & rebuild" by itself) and the stand-in generator: a copy cut
// short by a kill is never put back over the output, and where no copy can
// be made the generator never runs, the page says why and the tree stays
// as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "codegen_fixture.h"
#include "test_util.h"

namespace {

using namespace codegentest;
namespace fs = std::filesystem;

const char kRefused[] = "Generation did not start, nothing was changed: src/gen could not be backed up first (";

class CodegenBackup : public CodegenProbeFixture {};

// Files under folder, counted up to limit.
size_t files_under(const fs::path &folder, size_t limit)
{
    size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end && n < limit; it.increment(ec))
        n += it->is_regular_file(ec) ? 1 : 0;
    return n;
}

// Writes a file, with the folders it needs.
void put(const fs::path &file, const std::string &text)
{
    fs::create_directories(file.parent_path());
    testutil::write_text(file, text);
}

// Generate called in this process as the job calls it: its result, what it
// wrote on standard error in err and, when asked for, its failure text.
int generate_here(std::string &err, std::string *message = nullptr)
{
    char out[512] = "", text[256] = "";
    testing::internal::CaptureStderr();
    const int ok = codegen_generate("/roms/a.sfc", out, sizeof out, text, sizeof text, nullptr, nullptr);
    err = testing::internal::GetCapturedStderr();
    if (message)
        *message = text;
    return ok;
}

// 10 folders of 100 files and two files beside them, each with bytes of its
// own, some dated days back.
void write_output(const fs::path &gen)
{
    const auto back = fs::file_time_type::clock::now() - std::chrono::hours(72) + std::chrono::nanoseconds(123);
    fs::create_directories(gen);
    testutil::write_text(gen / "dispatch_v2.c", "/* dispatch */\n");
    testutil::write_text(gen / "old.c", "/* whole */\n");
    fs::last_write_time(gen / "old.c", back);
    for (int b = 0; b < 10; b++) {
        const fs::path bank = gen / ("bank" + std::to_string(b));
        fs::create_directories(bank);
        for (int f = 0; f < 100; f++) {
            const fs::path file = bank / ("f" + std::to_string(f) + ".c");
            testutil::write_text(file, "/* bank " + std::to_string(b) + " function " + std::to_string(f) + " */\n");
            if (f % 10 == 0)
                fs::last_write_time(file, back - std::chrono::seconds(b * 100 + f));
        }
    }
}

// The launcher is killed while it copies an output of 1,002 files aside: a
// preload library stops the copy at its 100th file until the launcher is
// killed there. The next Generate, whose generator fails, leaves every file
// of the output where it was with its bytes and its time, and the
// unfinished copy is gone and named on standard error. Taking the
// unfinished copy as the last whole output put 100 files back in place of
// 1,002.
TEST_F(CodegenBackup, AKillDuringTheCopyNeverCostsTheOutputAFile)
{
    write_output(gen);
    const std::map<std::string, std::string> before = project_tree(root / "src");
    const std::map<std::string, long long> times = file_times(gen);
    ASSERT_EQ(times.size(), 1002u);

    const fs::path fifo = run_dir / "copy-pause";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path first_log = run_dir / "first.log";
    long pid = testutil::start_process(
        probe_argv(),
        window_env({std::string("LD_PRELOAD=") + ORVANE_COPY_PAUSE_LIBRARY, "COPY_PAUSE_FIFO=" + fifo.string(),
                    "COPY_PAUSE_AFTER=100"}),
        run_dir.path(), first_log);
    ASSERT_GT(pid, 0);
    // The launcher has copied 99 files whole and stopped in the 100th once
    // the FIFO has a reader. Bounded near a program's hang only.
    int go = -1;
    testutil::wait_until(
        [&] {
            go = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return go >= 0 || !testutil::running(pid);
        },
        testutil::kProgramHangSeconds);
    kill(pid_t(pid), SIGKILL);
    const int status = testutil::end_of_process(pid);
    if (go >= 0)
        close(go);
    const std::string first = testutil::read_text(first_log);
    ASSERT_GE(go, 0) << "the launcher never reached its copy's 100th file\n" << first;
    EXPECT_EQ(status, 128 + SIGKILL) << first;
    // The kill landed during the copy, before the generator ran.
    fs::path copy;
    for (const fs::path &p : beside_output())
        if (files_under(p, 100) == 100)
            copy = p;
    ASSERT_FALSE(copy.empty()) << "no copy of the output was being made\n" << first;
    ASSERT_LT(files_under(copy, 1002), 1002u) << "the copy was finished before the kill";
    const fs::path named = fs::canonical(copy.parent_path()) / copy.filename();
    EXPECT_FALSE(fs::exists(root / "argv.bin"));

    testutil::write_text(root / "mode", "fail\n");
    testutil::ProcResult r = run_probe();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "argv.bin")) << "the generator did not run\n" << r.err;
    EXPECT_EQ(job_failure(r.err).rfind("orvane generate failed (exit 2).", 0), 0u) << r.err;
    EXPECT_EQ(tree_changes(before, project_tree(root / "src")), "") << r.err;
    EXPECT_EQ(file_times(gen), times);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(contains(r.err, "orvane-codegen: removed " + named.string() + ", left unfinished by a run that was stopped\n"))
        << r.err;
}

// Where no whole copy of the output can be made (a FIFO in it, an output
// folder that is a link out of the project, a disk too full for the copy)
// the generator never runs (it leaves argv.bin when it does), the page says
// why, and every file stays as it was, its bytes and its time; no copy, no
// folder and no log line is left behind. The full disk is a tmpfs of
// 256 KiB mounted at src/ in a mount namespace of the run's own: it holds
// the output (four files of 48 KiB) but not a second copy of it; src/ as
// the run left it is copied out (times kept) before the namespace goes.
TEST_F(CodegenBackup, NoCopyNoGeneratorRun)
{
    testutil::write_text(root / "mode", "fail\n");
    const fs::path elsewhere = tmp / "elsewhere";
    const fs::path staged = tmp / "staged", after = tmp / "after";
    struct Case {
        const char *what;
        // Makes the output; returns the reason the page must give.
        std::function<std::string()> arrange;
        bool full_disk;
    } cases[] = {
        {"a FIFO in the output",
         [&] {
             put(gen / "banks" / "bank01.c", "/* bank 1 */\n");
             put(gen / "dispatch_v2.c", "/* dispatch */\n");
             EXPECT_EQ(mkfifo((gen / "banks" / "pipe").c_str(), 0644), 0);
             return std::string("src/gen/banks/pipe is a FIFO");
         },
         false},
        {"the output a link out of the project",
         [&] {
             put(elsewhere / "gen" / "dispatch_v2.c", "/* kept on another disk */\n");
             fs::create_directories(root / "src");
             fs::create_directory_symlink(elsewhere / "gen", gen);
             return "src/gen resolves to " + fs::canonical(elsewhere / "gen").string() + ", outside the project";
         },
         false},
        {"a disk too full for the copy",
         [&] {
             for (const char *name : {"a.c", "b.c", "c.c", "d.c"})
                 put(staged / "gen" / name, std::string(48 << 10, name[0]));
             fs::create_directories(root / "src");
             return std::string(": No space left on device");
         },
         true},
    };
    // The mount namespace, tried on its own first.
    testutil::ProcResult can = testutil::run_process(
        {"unshare", "--map-root-user", "--mount", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$1\"", "sh",
         tmp.path().string()});
    std::string skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.full_disk && can.exit_code != 0) {
            skipped = std::string(c.what) + ": no tmpfs can be mounted here: " + can.err;
            continue;
        }
        for (const fs::path &p : {root / "src", elsewhere, staged, after})
            fs::remove_all(p);
        fs::remove(root / "argv.bin");
        const std::string reason = c.arrange();
        const std::map<std::string, std::string> project = project_tree(root);
        // The output: where it is, or where the namespace's copy comes from.
        const fs::path kept = c.full_disk ? staged : fs::exists(elsewhere) ? elsewhere : root / "src";
        const std::map<std::string, std::string> output = project_tree(kept);
        const std::map<std::string, long long> times = file_times(kept);
        testutil::ProcResult r;
        if (c.full_disk) {
            std::vector<std::string> argv = {"unshare", "--map-root-user", "--mount", "sh", "-c",
                                             "m=$1\n"
                                             "mount -t tmpfs -o size=256k tmpfs \"$m\" && cp -a \"$2\" \"$m/gen\" || exit 99\n"
                                             "shift 2\n"
                                             "\"$@\"\n"
                                             "s=$?\n"
                                             "cp -a \"$m\" \"$AFTER\" || exit 98\n"
                                             "exit $s",
                                             "sh", (root / "src").string(), (staged / "gen").string()};
            const std::vector<std::string> launcher = probe_argv();
            argv.insert(argv.end(), launcher.begin(), launcher.end());
            r = testutil::run_process(argv, "", window_env({"AFTER=" + after.string()}), run_dir.path());
        } else {
            r = run_probe();
        }
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(fs::exists(root / "argv.bin")) << "the generator ran\n" << r.err;
        const std::string told = job_failure(r.err);
        if (c.full_disk) {
            // Which file the disk runs out on is the file system's business.
            EXPECT_EQ(told.rfind(std::string(kRefused) + "src/gen/", 0), 0u) << r.err;
            ASSERT_GT(told.size(), reason.size() + 2) << r.err;
            EXPECT_EQ(told.substr(told.size() - reason.size() - 2), reason + ").") << r.err;
            EXPECT_EQ(tree_changes(output, project_tree(after)), "") << r.err;
            EXPECT_EQ(file_times(after), times);
        } else {
            EXPECT_EQ(told, (kRefused + reason + ").").substr(0, 255)) << r.err;
            EXPECT_EQ(tree_changes(output, project_tree(kept)), "") << r.err;
            EXPECT_EQ(file_times(kept), times);
        }
        EXPECT_TRUE(contains(r.err, "orvane-codegen: " + told)) << r.err;
        EXPECT_EQ(tree_changes(project, project_tree(root)), "") << r.err;
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// A Generate whose launcher is killed while its generator works (mode
// "hold-spoil" for STANDIN_NAME=k): the generator, left running, finds
// nobody reading what it says and ends. Its copy src/gen.before-generate is
// whole, marked by the run that made it.
void kill_while_generating(const fs::path &root, const std::vector<std::string> &argv, const fs::path &run_dir)
{
    testutil::write_text(root / "mode-k", "hold-spoil\n");
    const fs::path log = run_dir / "killed.log";
    const long pid = testutil::start_process(argv, window_env({"STANDIN_NAME=k"}), run_dir, log);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_file(root / "started-k")) << testutil::read_text(log);
    kill(pid_t(pid), SIGKILL);
    ASSERT_EQ(testutil::end_of_process(pid), 128 + SIGKILL);
    const long generator = std::stol(testutil::read_text(root / "started-k"));
    testutil::write_text(root / "release-k", "");
    ASSERT_TRUE(testutil::wait_until([&] { return !testutil::running(generator); }));
    for (const char *name : {"started-k", "release-k", "mode-k", "argv.bin"})
        fs::remove(root / name);
}

// What a run that never ended left beside the output, met by the next
// Generate (called as the job calls it): the copy a killed run marked whole
// is put back over the half-written output first, and what src/gen held
// (the half output with a file written by hand since) is kept under a name
// of its own, the page and standard error naming both; an unfinished copy
// and a folder on its way out are removed, each named on standard error. A
// generation that succeeds leaves nothing beside the output. Before, the
// hand-written file was deleted and only standard error told.
TEST_F(CodegenBackup, WhatARunThatNeverEndedLeftIsPutBackOrRemoved)
{
    install();
    const fs::path incomplete = root / "src" / "gen.before-generate.incomplete";
    const fs::path discarded = root / "src" / "gen.before-generate.discarded";
    const fs::path replaced = root / "src" / "gen.replaced-1";
    const std::string resolved = fs::canonical(root).string() + "/src/";
    std::string err, message;

    put(gen / "banks" / "bank01.c", "/* bank 1 */\n");
    put(gen / "dispatch_v2.c", "/* whole */\n");
    const std::map<std::string, std::string> kept = project_tree(gen);
    const std::map<std::string, long long> times = file_times(gen);
    kill_while_generating(root, probe_argv(), run_dir.path());
    ASSERT_TRUE(fs::is_directory(root / "src" / "gen.before-generate"));
    // What the generator wrote before the kill, and a file written by hand
    // since.
    put(gen / "dispatch_v2.c", "/* half */");
    put(gen / "newer.c", "/* written by hand after the kill */\n");
    const std::map<std::string, std::string> held = project_tree(gen);

    testutil::write_text(root / "mode", "fail\n");
    EXPECT_EQ(generate_here(err, &message), 0);
    EXPECT_EQ(tree_changes(kept, project_tree(gen)), "") << err;
    EXPECT_EQ(file_times(gen), times);
    EXPECT_EQ(tree_changes(held, project_tree(replaced)), "") << err;
    EXPECT_EQ(beside_output(), std::vector<fs::path>{replaced});
    EXPECT_TRUE(contains(err, "orvane-codegen: put " + resolved + "gen back from " + resolved +
                                  "gen.before-generate, kept whole by a run that never ended\n"))
        << err;
    EXPECT_EQ(message.rfind("src/gen was put back from src/gen.before-generate, kept whole by a Generate that never "
                            "ended; what src/gen held instead is kept as src/gen.replaced-1.\norvane generate failed "
                            "(exit 2).",
                            0),
              0u)
        << message;
    fs::remove_all(replaced);

    // Killed while it copied, and while it removed a folder.
    put(incomplete / "dispatch_v2.c", "/* whole */\n");
    put(discarded / "dispatch_v2.c", "/* half */\n");
    EXPECT_EQ(generate_here(err), 0);
    EXPECT_EQ(tree_changes(kept, project_tree(gen)), "") << err;
    EXPECT_EQ(beside_output(), std::vector<fs::path>());
    for (const char *left : {"gen.before-generate.discarded", "gen.before-generate.incomplete"})
        EXPECT_TRUE(contains(err, "orvane-codegen: removed " + resolved + left +
                                      ", left unfinished by a run that was stopped\n"))
            << err;

    // A run that succeeds keeps its output and no copy.
    fs::remove(root / "mode");
    EXPECT_EQ(generate_here(err), 1) << err;
    EXPECT_EQ(testutil::read_text(gen / "dispatch_v2.c"), "/* generated */\n");
    EXPECT_TRUE(fs::exists(gen / "banks" / "bank01.c"));
    EXPECT_EQ(beside_output(), std::vector<fs::path>());
}

// A folder at src/gen.before-generate that no Generate marked whole: a copy
// made with cp -a (a newer file in src/gen since), one made by hand, and
// the folder of somebody else's that a run found in its copy's place. The
// next Generate never puts it back: its generator does not run, the page
// says why, and src/ stays entry for entry as it was. Before, the newer file
// was deleted, and standard error said "kept whole by a run that never
// ended".
TEST_F(CodegenBackup, ACopyNoGenerateMarkedWholeIsNeverPutBack)
{
    install();
    testutil::write_text(root / "mode", "fail\n");
    const std::string told = "Generation did not start, nothing was changed: src/gen.before-generate is not a copy "
                             "that a Generate made whole (it has no mark of one), so it is not put back over src/gen "
                             "and is left as it is. Move it away or remove it, then generate again.";
    for (const char *how : {"cp -a", "by hand", "found by a run"}) {
        SCOPED_TRACE(how);
        fs::remove_all(root / "src");
        fs::remove(root / "argv.bin");
        put(gen / "dispatch_v2.c", "/* whole */\n");
        put(gen / "banks" / "bank01.c", "/* bank 1 */\n");
        const fs::path copy = root / "src" / "gen.before-generate";
        if (std::string(how) == "cp -a") {
            ASSERT_EQ(testutil::run_process({"cp", "-a", gen.string(), copy.string()}).exit_code, 0);
            put(gen / "newer.c", "/* newer */\n");
        } else if (std::string(how) == "by hand") {
            put(copy / "dispatch_v2.c", "/* mine */\n");
        } else {
            testutil::write_text(root / "mode", "spoil-replace\n");
            testutil::ProcResult r = run_probe();
            ASSERT_TRUE(fs::exists(root / "argv.bin")) << r.err;
            fs::remove(root / "argv.bin");
            testutil::write_text(root / "mode", "fail\n");
        }
        std::map<std::string, std::string> before = entries(root / "src");
        before.erase(".");
        std::string err, message;
        EXPECT_EQ(generate_here(err, &message), 0);
        EXPECT_EQ(message, told);
        EXPECT_FALSE(fs::exists(root / "argv.bin")) << "the generator ran\n" << err;
        EXPECT_TRUE(contains(err, "orvane-codegen: " + told + "\n")) << err;
        std::map<std::string, std::string> after = entries(root / "src");
        after.erase(".");
        EXPECT_EQ(tree_changes(before, after), "") << err;
    }
}

// Links at the names the copy goes by are never followed: the link to a
// folder of the user's where the unfinished copy goes, and a hard link to a
// file of the user's where a folder on its way out goes, lose only their
// names (each named on standard error) and the copy is made new; a link
// where the whole copy goes is in the way, and the generator does not run.
// What a link leads to keeps every byte, and the output, put back after the
// failed run, keeps its files' times and the permissions of a read-only
// file and a read-only folder.
TEST_F(CodegenBackup, LinksAtTheCopysNamesAreNeverFollowed)
{
    install();
    testutil::write_text(root / "mode", "fail\n");
    const fs::path src = root / "src";
    const fs::path user = tmp / "user";
    put(user / "notes" / "keep.txt", "the user's own\n");
    put(user / "ideas.txt", "written by hand\n");
    put(gen / "dispatch_v2.c", "/* dispatch */\n");
    put(gen / "fixed" / "bank01.c", "/* bank 1 */\n");
    put(gen / "table.inc", "; table\n");
    fs::permissions(gen / "table.inc", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(gen / "fixed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    auto modes = [&] {
        return std::vector<fs::perms>{fs::symlink_status(gen / "table.inc").permissions(),
                                      fs::symlink_status(gen / "fixed").permissions()};
    };
    const std::map<std::string, std::string> users = project_tree(tmp / "user");
    const std::map<std::string, std::string> output = project_tree(gen);
    const std::map<std::string, long long> times = file_times(gen);
    const std::vector<fs::perms> permissions = modes();
    const std::string resolved = fs::canonical(root).string() + "/src/";
    std::string err, message;

    fs::create_directory_symlink(user, src / "gen.before-generate.incomplete");
    if (link((user / "ideas.txt").c_str(), (src / "gen.before-generate.discarded").c_str()) != 0)
        fs::create_symlink(user / "ideas.txt", src / "gen.before-generate.discarded");
    (void)generate_here(err, &message);
    EXPECT_EQ(message.rfind("orvane generate failed (exit 2).", 0), 0u) << err;
    EXPECT_TRUE(fs::exists(root / "argv.bin")) << "the generator did not run\n" << err;
    EXPECT_EQ(tree_changes(users, project_tree(user)), "") << err;
    EXPECT_EQ(tree_changes(output, project_tree(gen)), "") << err;
    EXPECT_EQ(file_times(gen), times);
    EXPECT_EQ(modes(), permissions);
    EXPECT_EQ(beside_output(), std::vector<fs::path>());
    for (const char *left : {"gen.before-generate.discarded", "gen.before-generate.incomplete"})
        EXPECT_TRUE(contains(err, "orvane-codegen: removed " + resolved + left +
                                      ", left unfinished by a run that was stopped\n"))
            << err;

    fs::remove(root / "argv.bin");
    fs::create_directory_symlink(user, src / "gen.before-generate");
    (void)generate_here(err, &message);
    EXPECT_EQ(message, std::string(kRefused) + resolved + "gen.before-generate is in the way and is not a folder).")
        << err;
    EXPECT_FALSE(fs::exists(root / "argv.bin")) << "the generator ran\n" << err;
    EXPECT_TRUE(fs::is_symlink(src / "gen.before-generate"));
    EXPECT_EQ(tree_changes(users, project_tree(user)), "") << err;
    EXPECT_EQ(tree_changes(output, project_tree(gen)), "") << err;
    EXPECT_EQ(file_times(gen), times);
    EXPECT_EQ(modes(), permissions);
}

// The copy this run made is gone when the generator fails (it removed
// src/gen.before-generate as a git clean would), or another folder stands
// at its name: src/gen stays exactly as the generator left it (never
// removed, never replaced by somebody else's folder), and the page and
// standard error say that it is not the output from before the run. Taking
// a missing copy for "there was no output" left src/gen with none of its
// files.
TEST_F(CodegenBackup, ACopyGoneOrReplacedWhileTheGeneratorRunsIsNeverPutBack)
{
    const struct {
        const char *mode;
        const char *told;   // the page's first line
        const char *said; // on standard error after the output's path, @ for it again
    } cases[] = {
        {"spoil-clean",
         "src/gen is not as it was before: its copy src/gen.before-generate was removed while the generator ran, so "
         "src/gen stays as the generator left it.",
         " stays as the generator left it: its copy @.before-generate was removed while the generator ran\n"},
        {"spoil-replace",
         "src/gen is not as it was before: src/gen.before-generate is no longer the copy this run made, so src/gen "
         "stays as the generator left it.",
         " stays as the generator left it: @.before-generate is no longer the copy this run made; it is left as it "
         "is\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(root / "src");
        fs::remove(root / "argv.bin");
        testutil::write_text(root / "mode", std::string(c.mode) + "\n");
        put(gen / "dispatch_v2.c", "/* whole */\n");
        put(gen / "notes.txt", "kept by hand\n");
        put(gen / "banks" / "bank01.c", "/* bank 1 */\n");
        put(gen / "banks" / "bank02.c", "/* bank 2 */\n");
        fs::create_symlink("banks/bank01.c", gen / "first.c");
        // What the stand-in leaves: the files and links at the top gone,
        // half a dispatch_v2.c, the folders as they were.
        std::map<std::string, std::string> left = entries(gen);
        for (const char *gone : {".", "dispatch_v2.c", "notes.txt", "first.c"})
            left.erase(gone);
        testutil::ProcResult r = run_probe();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::exists(root / "argv.bin")) << "the generator did not run\n" << r.err;
        EXPECT_EQ(job_failure(r.err), c.told) << r.err;
        EXPECT_TRUE(contains(r.err, std::string("[codegen-probe] job failed: ") + c.told +
                                        "\norvane generate failed (exit 2)."))
            << r.err;
        std::string said = "orvane-codegen: " + fs::canonical(gen).string() + c.said;
        said.replace(said.find('@'), 1, fs::canonical(gen).string());
        EXPECT_TRUE(contains(r.err, said)) << r.err;
        ASSERT_TRUE(fs::is_directory(gen)) << r.err;
        std::map<std::string, std::string> now = entries(gen);
        now.erase(".");
        EXPECT_EQ(testutil::read_text(gen / "dispatch_v2.c"), "/* half */");
        now.erase("dispatch_v2.c");
        EXPECT_EQ(tree_changes(left, now), "") << r.err;
        if (std::string(c.mode) == "spoil-replace") {
            // Somebody else's folder stays where it is, as it is.
            EXPECT_EQ(testutil::read_text(root / "src" / "gen.before-generate" / "theirs.txt"), "somebody else's");
            EXPECT_EQ(beside_output(), std::vector<fs::path>{root / "src" / "gen.before-generate"});
        } else {
            EXPECT_EQ(beside_output(), std::vector<fs::path>());
        }
    }
}

// Sets the modification time of p itself (a link's own, not its target's),
// the given number of seconds and 123 nanoseconds after 2020-01-01.
void date(const fs::path &p, long seconds)
{
    const struct timespec when[2] = {{1577836800 + seconds, 123}, {1577836800 + seconds, 123}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Makes p's permission bits exactly mode.
void mode(const fs::path &p, unsigned bits)
{
    ASSERT_EQ(chmod(p.c_str(), bits), 0) << p;
}

// The umask of this process until destruction; the launcher started
// meanwhile inherits it.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

// A failed run puts every entry of src/gen back as it was: each file with
// its bytes, permission bits and time, each folder with its bits and time
// (src/gen itself among them), each link as a link with its target text
// and its own time (one to a file, one to a folder, one leading nowhere,
// one out of the project), under a umask of 077. The files came back 0600
// under that umask; a link followed was copied as what it led to.
TEST_F(CodegenBackup, AFailedRunPutsBackEveryEntryAsItWas)
{
    testutil::write_text(root / "mode", "spoil\n");
    const fs::path outside = tmp / "user" / "notes.txt";
    put(outside, "the user's own\n");
    put(gen / "dispatch_v2.c", "/* dispatch */\n");
    put(gen / "private.c", "/* private */\n");
    put(gen / "tools" / "run.sh", "#!/bin/sh\n");
    put(gen / "shared" / "a.c", "/* shared */\n");
    put(gen / "fixed" / "b.c", "/* fixed */\n");
    fs::create_symlink("dispatch_v2.c", gen / "to_file.c");
    fs::create_symlink("shared", gen / "to_folder");
    fs::create_symlink("missing/nowhere.c", gen / "dangling.c");
    fs::create_symlink(outside, gen / "outside.txt");
    mode(gen / "dispatch_v2.c", 0664);
    mode(gen / "private.c", 0640);
    mode(gen / "tools" / "run.sh", 0775);
    mode(gen / "shared" / "a.c", 0644);
    mode(gen / "fixed" / "b.c", 0444);
    long t = 0;
    for (const char *name : {"dispatch_v2.c", "private.c", "tools/run.sh", "shared/a.c", "fixed/b.c", "to_file.c",
                             "to_folder", "dangling.c", "outside.txt"})
        date(gen / name, t += 1000);
    // Folders last, deepest first: filling them changes their times.
    mode(gen / "shared", 02775);
    mode(gen / "fixed", 0555);
    mode(gen / "tools", 0750);
    mode(gen, 0755);
    for (const char *name : {"tools", "shared", "fixed", "."})
        date(gen / name, t += 1000);
    const std::map<std::string, std::string> before = entries(gen);
    ASSERT_EQ(before.size(), 13u);
    const std::string users = testutil::read_text(outside);

    testutil::ProcResult r;
    {
        ScopedUmask strict(077);
        r = run_probe();
    }
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "argv.bin")) << "the generator did not run\n" << r.err;
    EXPECT_EQ(job_failure(r.err), "orvane generate failed (exit 2).") << r.err;
    EXPECT_EQ(tree_changes(before, entries(gen)), "") << r.err;
    EXPECT_EQ(testutil::read_text(outside), users);
    EXPECT_EQ(beside_output(), std::vector<fs::path>());
}

// ---- As a user other than root, where permissions matter ------------------

const uid_t kNobody = 65534;

// What a command line is prefixed with to run as nobody: root may write
// anywhere, so a test about permissions runs the launcher as another user;
// nothing when the tests already run as one. why says what is missing when
// the machine cannot switch user.
std::vector<std::string> as_another_user(std::string &why)
{
    if (geteuid() != 0)
        return {};
    if (access("/usr/bin/setpriv", X_OK) != 0) {
        why = "the tests run as root and /usr/bin/setpriv, needed to run the launcher as another user, is missing";
        return {};
    }
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// Gives p and everything in it (links not followed) to nobody, when root.
void hand_over(const fs::path &p)
{
    if (geteuid() != 0)
        return;
    ASSERT_EQ(lchown(p.c_str(), kNobody, kNobody), 0) << p;
    if (!fs::is_directory(fs::symlink_status(p)))
        return;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(p)) {
        ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    }
}

class CodegenBackupAsAUser : public CodegenBackup {
protected:
    void SetUp() override
    {
        CodegenBackup::SetUp();
        user = as_another_user(why);
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    // The project, its home folder and the launcher's folder become the
    // user's, once the test has filled them.
    void hand_over_all()
    {
        hand_over(tmp.path());
        hand_over(run_dir.path());
    }
    testutil::ProcResult run() { return run_probe(user); }

    std::vector<std::string> user;
    std::string why;
};

// A read-only sub-folder in src/gen: a Generate that succeeds and one that
// fails each leave nothing beside src/gen (the copy's read-only folder is
// made writable for its owner and removed, not left behind without a
// word), and neither refuses to run because of what the other left. The
// second one puts src/gen back entry for entry as the first left it.
TEST_F(CodegenBackupAsAUser, AReadOnlySubFolderLeavesNothingBehind)
{
    make_cmake_project(root, "orvane_game");
    put(gen / "dispatch_v2.c", "/* dispatch */\n");
    put(gen / "fixed" / "b.c", "/* fixed */\n");
    put(gen / "fixed" / "deeper" / "c.c", "/* deeper */\n");
    mode(gen / "fixed" / "deeper", 0555);
    mode(gen / "fixed", 0555);
    hand_over_all();
    std::map<std::string, std::string> before = entries(gen);
    before.erase(".");
    before.erase("dispatch_v2.c");

    testutil::ProcResult r = run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(job_failure(r.err), "") << r.err;
    ASSERT_TRUE(wait_for_file(root / "launched")) << "the rebuilt game was not started\n" << r.err;
    EXPECT_EQ(testutil::read_text(gen / "dispatch_v2.c"), "/* generated */\n");
    std::map<std::string, std::string> generated = entries(gen);
    std::map<std::string, std::string> kept = generated;
    kept.erase(".");
    kept.erase("dispatch_v2.c");
    EXPECT_EQ(tree_changes(before, kept), "") << r.err;
    EXPECT_EQ(beside_output(), std::vector<fs::path>()) << r.err;
    EXPECT_EQ(hosttest::lines_starting(r.err, "orvane-codegen: cannot remove "), "") << r.err;

    testutil::write_text(root / "mode", "fail\n");
    hand_over(root / "mode");
    fs::remove(root / "argv.bin");
    r = run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "argv.bin")) << "the generator did not run\n" << r.err;
    EXPECT_EQ(job_failure(r.err), "orvane generate failed (exit 2).") << r.err;
    EXPECT_EQ(tree_changes(generated, entries(gen)), "") << r.err;
    EXPECT_EQ(beside_output(), std::vector<fs::path>()) << r.err;
    EXPECT_EQ(hosttest::lines_starting(r.err, "orvane-codegen: cannot remove "), "") << r.err;
}

// A folder in src/gen that this user may not empty (root's): the failed
// output it is in cannot be removed once the copy is back, so it is moved
// aside under a name of its own, both named on standard error, with the
// file in it kept byte for byte. The next Generate is not blocked by it:
// its generator runs, and it puts src/gen back (now the user's own copy,
// which goes without a word).
TEST_F(CodegenBackupAsAUser, AFolderThatCannotBeRemovedIsMovedAsideAndNamed)
{
    if (user.empty())
        GTEST_SKIP() << "only root can make a folder in src/gen that the launcher's user may not empty";
    testutil::write_text(root / "mode", "fail\n");
    put(gen / "dispatch_v2.c", "/* dispatch */\n");
    put(gen / "vendor" / "lib.c", "/* root's */\n");
    hand_over_all();
    ASSERT_EQ(lchown((gen / "vendor").c_str(), 0, 0), 0);
    ASSERT_EQ(lchown((gen / "vendor" / "lib.c").c_str(), 0, 0), 0);
    const std::map<std::string, std::string> before = entries(gen);
    const std::string discarded = fs::canonical(root / "src").string() + "/gen.before-generate.discarded";

    testutil::ProcResult r = run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "argv.bin")) << "the generator did not run\n" << r.err;
    // The page names both, then the failure.
    EXPECT_EQ(job_failure(r.err), "src/gen.before-generate.discarded could not be removed (Permission denied) and was "
                                  "moved to src/gen.before-generate.discarded-2; remove it by hand.")
        << r.err;
    EXPECT_TRUE(contains(r.err, "remove it by hand.\norvane generate failed (exit 2).")) << r.err;
    EXPECT_TRUE(contains(r.err, "orvane-codegen: cannot remove " + discarded + ": Permission denied\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "orvane-codegen: moved " + discarded + " aside to " + discarded +
                                    "-2; remove it by hand\n"))
        << r.err;
    EXPECT_EQ(testutil::read_text(fs::path(discarded + "-2") / "vendor" / "lib.c"), "/* root's */\n");
    // The copy went back: every entry as it was (only the owner of vendor/
    // is the user now).
    EXPECT_EQ(tree_changes(before, entries(gen)), "") << r.err;
    EXPECT_EQ(beside_output(), std::vector<fs::path>{discarded + "-2"});

    fs::remove(root / "argv.bin");
    r = run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "argv.bin")) << "the generator did not run\n" << r.err;
    EXPECT_EQ(job_failure(r.err), "orvane generate failed (exit 2).") << r.err;
    EXPECT_EQ(hosttest::lines_starting(r.err, "orvane-codegen: cannot remove "), "") << r.err;
    EXPECT_EQ(tree_changes(before, entries(gen)), "") << r.err;
    EXPECT_EQ(beside_output(), std::vector<fs::path>{discarded + "-2"});
}

// src/gen shared through a group: the folder 2775 and its files 664, all
// of group users, the launcher's user a member of it. A failed Generate
// puts every entry back with its group and the folder's set-group-ID bit.
// Before, every entry put back had the user's own group.
TEST_F(CodegenBackupAsAUser, APutBackKeepsTheGroupAndTheSetGroupIdBit)
{
    const gid_t users = 100;
    std::vector<std::string> member = user;
    if (!member.empty())
        member.back() = "--groups=100";
    else if (getgroups(0, nullptr) >= 0) {
        std::vector<gid_t> groups(size_t(getgroups(0, nullptr)) + 1);
        const int n = getgroups(int(groups.size()), groups.data());
        if (std::find(groups.begin(), groups.begin() + std::max(n, 0), users) == groups.begin() + std::max(n, 0))
            GTEST_SKIP() << "the tests' user is not a member of the group users (100)";
    }
    testutil::write_text(root / "mode", "fail\n");
    put(gen / "dispatch_v2.c", "/* dispatch */\n");
    put(gen / "banks" / "bank01.c", "/* bank 1 */\n");
    hand_over_all();
    for (const fs::path &p : {gen, gen / "banks", gen / "dispatch_v2.c", gen / "banks" / "bank01.c"}) {
        ASSERT_EQ(lchown(p.c_str(), uid_t(-1), users), 0) << p;
        mode(p, fs::is_directory(p) ? 02775 : 0664);
    }
    const std::map<std::string, std::string> before = entries(gen);
    testutil::ProcResult r = run_probe(member);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "argv.bin")) << "the generator did not run\n" << r.err;
    EXPECT_EQ(job_failure(r.err), "orvane generate failed (exit 2).") << r.err;
    EXPECT_EQ(tree_changes(before, entries(gen)), "") << r.err;
    for (const fs::path &p : {gen, gen / "banks", gen / "dispatch_v2.c", gen / "banks" / "bank01.c"}) {
        struct stat st {};
        ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_gid, users) << p;
    }
}

// A sub-folder or a file in src/gen that this user may not read: no whole
// copy can be made, so the generator never runs, the page says which entry
// and why, and src/ stays entry for entry as it was, nothing left beside
// src/gen. A copy that skipped what it could not read would have been put
// back short.
TEST_F(CodegenBackupAsAUser, WhatCannotBeReadStopsTheRun)
{
    testutil::write_text(root / "mode", "fail\n");
    const struct {
        const char *entry;
        bool folder;
    } cases[] = {{"banks/secret", true}, {"banks/table.inc", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        fs::remove_all(root / "src");
        fs::remove(root / "argv.bin");
        put(gen / "dispatch_v2.c", "/* dispatch */\n");
        put(gen / "banks" / "bank01.c", "/* bank 1 */\n");
        if (c.folder)
            put(gen / c.entry / "hidden.c", "/* hidden */\n");
        else
            put(gen / c.entry, "; table\n");
        hand_over_all();
        mode(gen / c.entry, c.folder ? 0300 : 0200);
        // src/ itself changes its time: the lock and the copy come and go.
        std::map<std::string, std::string> before = entries(root / "src");
        before.erase(".");
        testutil::ProcResult r = run();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(fs::exists(root / "argv.bin")) << "the generator ran\n" << r.err;
        const std::string told = std::string(kRefused) + "src/gen/" + c.entry + ": Permission denied).";
        EXPECT_EQ(job_failure(r.err), told) << r.err;
        EXPECT_TRUE(contains(r.err, "orvane-codegen: " + told)) << r.err;
        std::map<std::string, std::string> after = entries(root / "src");
        after.erase(".");
        EXPECT_EQ(tree_changes(before, after), "") << r.err;
    }
}

// A lock file left behind by a killed run of root's, which this user may
// not write: the next Generate takes it all the same (it is not held), runs
// its generator, puts src/gen back and leaves no lock file behind.
TEST_F(CodegenBackupAsAUser, ALockLeftByAnotherUsersKilledRunDoesNotBlock)
{
    if (user.empty())
        GTEST_SKIP() << "only root can leave a lock file that the launcher's user may not write";
    testutil::write_text(root / "mode", "fail\n");
    put(gen / "dispatch_v2.c", "/* dispatch */\n");
    hand_over_all();
    testutil::write_text(root / "src" / "gen.generate.lock", "orvane launcher pid 1\n");
    mode(root / "src" / "gen.generate.lock", 0644);
    const std::map<std::string, std::string> before = entries(gen);
    testutil::ProcResult r = run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "argv.bin")) << "the generator did not run\n" << r.err;
    EXPECT_EQ(job_failure(r.err), "orvane generate failed (exit 2).") << r.err;
    EXPECT_EQ(tree_changes(before, entries(gen)), "") << r.err;
    EXPECT_EQ(beside_output(), std::vector<fs::path>()) << r.err;
}

} // namespace
