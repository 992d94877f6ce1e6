// Generate, rebuild and relaunch as one chain: headless through the model and
// the background job, through codegen_relaunch in a child process, through
// the setup build's launcher window end to end, and the setup build's
// hand-over to an already rebuilt game at start.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "codegen_fixture.h"
#include "core/hash/hash.h"
#include "host/app/desktop_main.h"
#include "host/app/game_descriptor.h"
#include "host/config/config.h"
#include "launcher/job.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"
#include "launcher/run_entry.h"
#include "launcher/toolchain.h"
#include "loopback_http.h"
#include "sha256_hex.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace codegentest;

// In a child run of this test program (CODEGEN_TEST_HELPER set, only this
// test selected), the helper ends the process itself: "relaunch" schedules
// the rebuild of the project in the environment and relaunches with
// CODEGEN_TEST_ROM; "no_path" relaunches without a relaunch path.
TEST(CodegenHelper, Run)
{
    const char *mode = std::getenv("CODEGEN_TEST_HELPER");
    if (!mode || !mode[0])
        GTEST_SKIP() << "only in a child run";
    if (std::string(mode) == "relaunch") {
        LauncherHostConfig host{};
        CodegenProject p{};
        p.display_name = "Tiny";
        p.build_target = p.exe_name = "tiny_game";
        codegen_install_hooks(&host, &p);
        char out[512] = "", message[256] = "";
        if (!host.rebuild_cb || !host.rebuild_cb("", out, sizeof out, message, sizeof message, nullptr, nullptr)) {
            std::fprintf(stderr, "helper: rebuild failed: %s\n", message);
            std::exit(3);
        }
        pvs_set_relaunch_path(out);
    }
    codegen_relaunch(std::getenv("CODEGEN_TEST_ROM"));
}

testutil::ProcResult run_helper(const std::string &mode, const fs::path &cwd, std::vector<std::string> env = {})
{
    env.push_back("CODEGEN_TEST_HELPER=" + mode);
    return testutil::run_process({"/proc/self/exe", "--gtest_filter=CodegenHelper.Run"}, "", env, cwd);
}

std::string rom()
{
    return testutil::rom_path("lorom_basic").string();
}

class CodegenChain : public CodegenFixture {
protected:
    void SetUp() override
    {
        CodegenFixture::SetUp();
        config_set_defaults();
        desc.display_name = "Tiny";
        desc.region = "USA";
        desc.max_players = 2;
        desc.rom_sha256 = "";
        desc.rom_crc32 = "";
        desc.codegen_target = "tiny_game";
        desktop_set_descriptor(&desc);
        const RomCatalogEntry *catalog = nullptr;
        desktop_build_rom_catalog(&desc, &catalog);
    }
    void TearDown() override
    {
        desktop_set_descriptor(nullptr);
        config_set_defaults();
        CodegenFixture::TearDown();
    }
    GameDescriptor desc{};
};

TEST_F(CodegenChain, PrepareChainsTheRebuildAndEndsTheLauncherWithActionThree)
{
    testutil::ChangeDir cd(tmp.path());
    codegen_setup(&host, &desc);
    ASSERT_EQ(host.codegen_offered, 1);
    host.host_keeps_paths = 1;
    LauncherPrefs prefs{};
    auto model = std::make_unique<LauncherModel>();
    LauncherModel &m = *model;
    pvs_model_init(&m, &prefs, &host, nullptr);
    EXPECT_EQ(m.setup_flow_open, 1);

    pvs_prepare_start(&m, rom().c_str());
    ASSERT_EQ(m.job_busy, 1) << m.job_message;
    // The job runs the stand-in generator, a program of its own.
    bool saw_lift = false;
    testutil::wait_until(
        [&] {
            pvs_job_poll(&m);
            saw_lift |= std::string(m.job_title) == "lift";
            return !m.job_busy;
        },
        testutil::kProgramHangSeconds);
    ASSERT_EQ(m.job_busy, 0);
    EXPECT_EQ(m.job_message[0], '\0') << m.job_message;
    EXPECT_EQ(m.action, 3);
    std::string script = (root / "build" / "recomp_deferred_rebuild.sh").string();
    EXPECT_EQ(std::string(m.output_path), script);
    EXPECT_STREQ(m.job_title, "Build complete — restarting…");
    EXPECT_TRUE(codegen_deferred_rebuild());
    EXPECT_TRUE(fs::exists(script));
    std::vector<std::string> args = recorded_argv();
    ASSERT_GE(args.size(), 5u);
    EXPECT_EQ(args[4], rom());
    (void)saw_lift; // the poll may pass over the phase; the generate tests check it
    pvs_job_release_model(&m);
}

TEST_F(CodegenChain, AFailedGenerateEndsTheJobWithItsMessageAndReopensTheSetup)
{
    testutil::ChangeDir cd(tmp.path());
    testutil::write_text(root / "mode", "wrong\n");
    codegen_setup(&host, &desc);
    host.host_keeps_paths = 1;
    LauncherPrefs prefs{};
    auto model = std::make_unique<LauncherModel>();
    LauncherModel &m = *model;
    pvs_model_init(&m, &prefs, &host, nullptr);
    m.setup_flow_open = 0;
    pvs_prepare_start(&m, rom().c_str());
    testutil::wait_until(
        [&] {
            pvs_job_poll(&m);
            return !m.job_busy;
        },
        testutil::kProgramHangSeconds);
    EXPECT_EQ(m.action, 0);
    EXPECT_STREQ(m.job_message, "ROM verification failed (wrong dump).");
    EXPECT_EQ(m.setup_flow_open, 1);
    EXPECT_FALSE(codegen_deferred_rebuild());
    pvs_job_release_model(&m);
}

TEST_F(CodegenChain, RelaunchWritesRomCfgStartsTheScriptAndTheRebuiltGame)
{
    make_cmake_project(root, "tiny_game");
    fs::create_directories(tmp / "cwd");
    testutil::ProcResult r = run_helper("relaunch", tmp / "cwd", {"CODEGEN_TEST_ROM=" + rom()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "orvane-codegen: starting deferred rebuild helper\n")) << r.err;
    EXPECT_EQ(testutil::read_text(tmp / "cwd" / "rom.cfg"), rom() + "\n");
    // The script shares the child's output; the run ends with the script.
    EXPECT_TRUE(contains(r.out, "Waiting for Tiny to exit...\nConfiguring...\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Starting Tiny...\n")) << r.out;
    EXPECT_TRUE(wait_for_file(root / "launched"));
    EXPECT_EQ(testutil::read_text(root / "launched"), "--launcher\n" + root.string() + "\n");
}

TEST_F(CodegenChain, RelaunchWithoutAPathFails)
{
    testutil::ProcResult r = run_helper("no_path", tmp.path(), {"CODEGEN_TEST_ROM=/roms/a.sfc"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, "orvane-codegen: relaunch requested but no path\n")) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "rom.cfg"));
}

// ---- The real setup build --------------------------------------------------

TEST_F(CodegenChain, SetupBuildGeneratesRebuildsAndRelaunchesEndToEnd)
{
    make_cmake_project(root, "orvane_game");
    testutil::TempDir run_dir;
    fs::path probe = hosttest::install_program(run_dir, "orvane_codegen_probe");
    testutil::ProcResult r = testutil::run_process(
        {probe.string(), "--launcher", "--config", (run_dir / "config.ini").string(), rom()}, "", window_env(),
        run_dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "orvane-codegen: ==== orvane generate ====\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "  plain line one\n"));
    EXPECT_TRUE(contains(r.err, "orvane-codegen: starting deferred rebuild helper\n")) << r.err;
    EXPECT_TRUE(contains(r.out, "Waiting for Quorvex to exit...\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Starting Quorvex...\n")) << r.out;
    EXPECT_EQ(testutil::read_text(run_dir / "rom.cfg"), rom() + "\n");
    ASSERT_TRUE(wait_for_file(root / "launched"));
    EXPECT_EQ(testutil::read_text(root / "launched"), "--launcher\n" + root.string() + "\n");
    std::vector<std::string> args = recorded_argv();
    ASSERT_GE(args.size(), 5u);
    EXPECT_EQ(args[3], "--rom");
    EXPECT_EQ(args[4], rom());
    std::string log = testutil::read_text(root / "build" / "orvane_rebuild.log");
    EXPECT_TRUE(contains(log, "==== orvane generate ====\nlifted 12 functions\n")) << log;
    EXPECT_TRUE(contains(log, "Linking C executable orvane_game")) << log;
}

// A setup build whose title knows its dump: a file the launcher cannot
// verify never reaches the generator, the verified one does, with the
// dump's CRC-32 and SHA-256 for the generator to check again. The digests
// come from Python's zlib and hashlib.
TEST_F(CodegenChain, OnlyTheVerifiedDumpReachesTheGeneratorWithItsDigests)
{
    // The stand-in generator records its command line and stops as on a
    // wrong dump, so no rebuild follows.
    testutil::write_text(root / "mode", "wrong\n");
    testutil::TempDir run_dir;
    fs::path probe = hosttest::install_program(run_dir, "orvane_codegen_identity_probe");
    auto run = [&](const std::string &rom) {
        return testutil::run_process(
            {probe.string(), "--launcher", "--config", (run_dir / "config.ini").string(), rom}, "",
            window_env({"WRQ_SMOKE_FRAMES=120"}), run_dir.path());
    };
    testutil::ProcResult r = run(rom());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "launcher: opening GUI")) << r.err;
    EXPECT_FALSE(contains(r.err, "orvane-codegen: ==== orvane generate ====")) << r.err;
    EXPECT_FALSE(fs::exists(root / "argv.bin"));

    std::string dump = testutil::rom_path("lorom_ppu_hdma").string();
    testutil::ProcResult sums = testutil::run_process(
        {"python3", "-c",
         "import hashlib, sys, zlib\nb = open(sys.argv[1], 'rb').read()\n"
         "sys.stdout.write('%08X %s' % (zlib.crc32(b), hashlib.sha256(b).hexdigest()))",
         dump});
    ASSERT_EQ(sums.exit_code, 0) << sums.err;
    r = run(dump);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "orvane-codegen: ==== orvane generate ====\n")) << r.err;
    ASSERT_TRUE(wait_for_file(root / "argv.bin"));
    std::vector<std::string> args = recorded_argv();
    ASSERT_GE(args.size(), 5u);
    EXPECT_EQ(args[4], dump);
    std::vector<std::string> tail(args.end() - std::min<size_t>(args.size(), 5), args.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"--expected-crc32", sums.out.substr(0, 8), "--expected-sha256",
                                               sums.out.substr(9), "--json-progress"}));
}

// The stand-in generator's process id, the time and the process id of the
// tool it started, as noted in "holding".
struct Holding {
    long pid = 0;
    double at = 0.0;
    long tool = 0;
};

Holding read_holding(const fs::path &file)
{
    Holding h;
    std::istringstream in(testutil::read_text(file));
    in >> h.pid >> h.at >> h.tool;
    return h;
}

double seconds_since_epoch()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Closing the launcher while the generator works stops the generator and
// ends the program at once, where the generator left alone would work on for
// a minute; the project tree is what it was before the run (the output
// folder, the build folder and the rebuild log alike), every file of the
// output folder with its modification time (a build would otherwise compile
// them all again), and no rebuild follows.
TEST_F(CodegenChain, ClosingDuringGenerationStopsItAndLeavesTheTreeAsItWas)
{
    testutil::write_text(root / "mode", "close\n");
    fs::path gen = root / "src" / "gen";
    const struct {
        bool output, log;
        const char *what;
    } cases[] = {{true, false, "with an output folder"},
                 {false, false, "without one"},
                 {true, true, "with the log of an earlier run"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "src");
        fs::remove_all(root / "build");
        fs::remove(root / "holding");
        fs::remove(root / "finished");
        if (c.output) {
            // Files of an earlier generation, the first of which the
            // generator rewrites before it is stopped; dated days back.
            fs::create_directories(gen / "banks");
            testutil::write_text(gen / "old.c", "/* whole */\n");
            testutil::write_text(gen / "banks" / "bank01.c", "/* bank 1 */\n");
            const auto back = fs::file_time_type::clock::now() - std::chrono::hours(72) + std::chrono::nanoseconds(123);
            fs::last_write_time(gen / "old.c", back);
            fs::last_write_time(gen / "banks" / "bank01.c", back - std::chrono::seconds(7));
        }
        if (c.log) {
            fs::create_directories(root / "build");
            testutil::write_text(root / "build" / "orvane_rebuild.log", "\n==== orvane generate ====\nearlier\n");
        }
        const std::map<std::string, std::string> before = project_tree(root);
        const std::map<std::string, long long> times = file_times(gen);
        testutil::TempDir run_dir;
        fs::path probe = hosttest::install_program(run_dir, "orvane_codegen_probe");
        testutil::ProcResult r = testutil::run_process(
            {probe.string(), "--launcher", "--config", (run_dir / "config.ini").string(), rom()}, "", window_env(),
            run_dir.path());
        double ended = seconds_since_epoch();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "orvane-codegen: orvane generate cancelled\n")) << r.err;
        ASSERT_TRUE(fs::exists(root / "holding")) << r.err;
        Holding h = read_holding(root / "holding");
        // Stopped, not ended by itself: the program ends well before the
        // generator's minute, and the generator never got to finish.
        EXPECT_LT(ended - h.at, testutil::kHangSeconds);
        EXPECT_FALSE(fs::exists(root / "finished")) << "the generator was waited for";
        EXPECT_FALSE(fs::exists("/proc/" + std::to_string(h.pid))) << "the generator still runs";
        ASSERT_GT(h.tool, 0);
        EXPECT_TRUE(testutil::wait_until([&] { return !testutil::running(h.tool); }))
            << "the tool the generator started still runs";
        if (testutil::running(h.tool))
            kill(pid_t(h.tool), SIGKILL);
        EXPECT_EQ(tree_changes(before, project_tree(root)), "") << r.err;
        EXPECT_EQ(file_times(gen), times);
    }
}

// The process ids whose program file is exe, and those whose command line
// holds text.
std::vector<long> processes_where(const fs::path &exe, const std::string &text)
{
    std::vector<long> found;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator("/proc", ec)) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code link;
        bool match = !exe.empty() && fs::read_symlink(e.path() / "exe", link) == exe;
        if (!text.empty()) {
            std::ifstream in(e.path() / "cmdline", std::ios::binary);
            std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            match = match || line.find(text) != std::string::npos;
        }
        if (match)
            found.push_back(std::stol(name));
    }
    return found;
}

// Closing the setup build's launcher while the toolchain download stalls
// half way (the user pressed Next on the build-tools screen) stops curl (the
// server sees the download's connection closed, where it would otherwise
// hold it for a minute) and ends the program at once; the toolchain cache
// holds no file.
TEST_F(CodegenChain, ClosingDuringTheToolchainDownloadStopsItAndLeavesNoFile)
{
    testutil::TempDir run_dir;
    fs::path setup = fs::canonical(hosttest::install_program(run_dir, "orvane"));
    fs::path cache = tmp / "cache", sysbin = tmp / "sysbin";
    fs::create_directories(cache);
    fs::create_directories(sysbin);
    // Only the download and unpack tools: no cmake, so the build tools
    // screen comes first.
    auto which = [](const std::string &tool) {
        std::string found = testutil::run_process({"sh", "-c", "command -v " + tool}).out;
        found.erase(found.find_last_not_of('\n') + 1);
        return found;
    };
    for (const char *tool : {"curl", "unzip"}) {
        ASSERT_FALSE(which(tool).empty()) << tool;
        fs::create_symlink(which(tool), sysbin / tool);
    }
    // A program that never ends fails the test instead of holding it.
    const std::string timeout = which("timeout");
    ASSERT_FALSE(timeout.empty());
    testutil::LoopbackHttp server;
    const std::string asset = "cmake-clang-v1-linux-x64.zip";
    const std::string body(256 << 10, 'z');
    const std::string hex = testutil::sha256_hex(body);
    const std::string download = server.base() + "dl/pack.zip";
    server.serve("/dl/pack.zip", body);
    server.serve("/repos/" + std::string(codegen_toolchain_source()->repository) + "/releases/latest",
                 "{\"tag_name\":\"v1.0\",\"assets\":[{\"name\":\"" + asset + "\",\"browser_download_url\":\"" +
                     download + "\",\"digest\":\"sha256:" + hex + "\"}]}");
    std::atomic<double> closed_at{0.0};
    server.hold("/dl/pack.zip", [&] {
        for (long pid : processes_where(setup, ""))
            kill(pid_t(pid), SIGTERM);
        closed_at = seconds_since_epoch();
    });

    testutil::ProcResult r = testutil::run_process(
        {timeout, "-k", "2", std::to_string(int(testutil::kProgramHangSeconds)), setup.string(), "--launcher",
         "--config", (run_dir / "config.ini").string()},
        "",
        window_env({"PATH=" + sysbin.string(), "FALDER_TOOLCHAIN_CACHE=" + cache.string(),
                    "ORVANE_TOOLCHAIN_SERVICE=" + server.base(), "WRQ_SCRIPT=wait:5;press:Next##tc_next;wait:100000"}),
        run_dir.path());
    double ended = seconds_since_epoch();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_GT(closed_at.load(), 0.0) << r.err;
    EXPECT_LT(ended - closed_at.load(), testutil::kHangSeconds);
    EXPECT_TRUE(testutil::wait_until([&] { return server.holds_closed_by_client() == 1; }))
        << "the download was not stopped";
    EXPECT_TRUE(processes_where("", download).empty()) << "curl still runs";
    std::vector<std::string> files;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(cache))
        if (!e.is_directory())
            files.push_back(e.path().string());
    EXPECT_TRUE(files.empty()) << files.front();
}

class CodegenHandoff : public CodegenFixture {
protected:
    testutil::TempDir run_dir;
    fs::path setup = hosttest::install_program(run_dir, "orvane");
    fs::path rebuilt;

    void SetUp() override
    {
        CodegenFixture::SetUp();
        rebuilt = root / "build" / "orvane_game";
        fs::create_directories(root / "build");
    }
    // The stand-in rebuilt game notes its first argument and the hand-off
    // switch in its working folder.
    void write_rebuilt()
    {
        testutil::write_text(rebuilt, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$ORVANE_SETUP_HANDOFF\" > handed\n");
        fs::permissions(rebuilt, fs::perms::owner_all);
    }
    testutil::ProcResult run(const fs::path &exe, std::vector<std::string> env, const fs::path &cwd)
    {
        env.push_back("WRQ_SMOKE_FRAMES=3");
        return testutil::run_process({exe.string(), "--launcher", "--config", (cwd / "config.ini").string()}, "",
                                     window_env(env), cwd);
    }
    std::string handoff_line() const
    {
        return "orvane-codegen: this is the setup build; the rebuilt game is " + rebuilt.string() +
               " — starting it instead\n";
    }
};

TEST_F(CodegenHandoff, ANewerRebuiltGameIsStartedInstead)
{
    write_rebuilt();
    testutil::ProcResult r = run(setup, {"ORVANE_NO_HANDOFF="}, run_dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, handoff_line())) << r.err;
    EXPECT_FALSE(fs::exists(run_dir / "launcher-window.ini"));
    ASSERT_TRUE(wait_for_file(root / "handed"));
    EXPECT_EQ(testutil::read_text(root / "handed"), "--launcher\n1\n");
}

TEST_F(CodegenHandoff, SwitchesBlockIt)
{
    write_rebuilt();
    for (const char *blocker : {"ORVANE_NO_HANDOFF=1", "ORVANE_SETUP_HANDOFF=1"}) {
        std::vector<std::string> env = {"ORVANE_NO_HANDOFF=", "ORVANE_SETUP_HANDOFF="};
        env.push_back(blocker);
        testutil::ProcResult r = run(setup, env, run_dir.path());
        EXPECT_FALSE(contains(r.err, "orvane-codegen: this is the setup build")) << blocker;
        EXPECT_TRUE(fs::exists(run_dir / "launcher-window.ini")) << blocker;
        EXPECT_FALSE(fs::exists(root / "handed")) << blocker;
    }
    // "0" is off.
    testutil::ProcResult r = run(setup, {"ORVANE_NO_HANDOFF=0"}, run_dir.path());
    EXPECT_TRUE(contains(r.err, handoff_line())) << r.err;
}

TEST_F(CodegenHandoff, AnOlderRebuiltGameStays)
{
    write_rebuilt();
    fs::last_write_time(rebuilt, fs::last_write_time(setup) - std::chrono::hours(24));
    testutil::ProcResult r = run(setup, {"ORVANE_NO_HANDOFF="}, run_dir.path());
    EXPECT_TRUE(contains(r.err, "orvane-codegen: " + setup.string() +
                                    " is newer than the rebuilt game in build/ — rebuild before playing, or the "
                                    "update does nothing\n"))
        << r.err;
    EXPECT_TRUE(fs::exists(run_dir / "launcher-window.ini"));
    EXPECT_FALSE(fs::exists(root / "handed"));
}

TEST_F(CodegenHandoff, TheRebuiltGameItselfNeverHandsOver)
{
    // The same file under another name is this program.
    fs::create_hard_link(setup, rebuilt);
    testutil::ProcResult r = run(setup, {"ORVANE_NO_HANDOFF="}, run_dir.path());
    EXPECT_FALSE(contains(r.err, "orvane-codegen: this is the setup build")) << r.err;
    EXPECT_FALSE(contains(r.err, "is newer than the rebuilt game")) << r.err;
    EXPECT_TRUE(fs::exists(run_dir / "launcher-window.ini"));
}

TEST_F(CodegenHandoff, TheRootIsFoundFromTheExecutablesFolder)
{
    fs::path bin = root / "bin";
    fs::create_directories(bin);
    fs::copy_file(setup, bin / "orvane");
    write_rebuilt();
    fs::create_directories(tmp / "elsewhere");
    testutil::ProcResult r = run(bin / "orvane", {"ORVANE_NO_HANDOFF=", "ORVANE_PROJECT_ROOT="}, tmp / "elsewhere");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, handoff_line())) << r.err;
    EXPECT_TRUE(wait_for_file(root / "handed"));
}

// Run from a working folder inside a project tree by an executable whose own
// folder cannot be anchored (nobody may write there), the setup build stays
// in that working folder; the project above it is not the executable's, so
// neither its generator is offered nor its rebuilt game started.
TEST_F(CodegenHandoff, AProjectAboveTheWorkingFolderOfAnUnanchoredRunIsIgnored)
{
    write_rebuilt();
    fs::path bin = tmp / "bin";
    fs::path work = root / "work";
    fs::create_directories(bin);
    fs::create_directories(work);
    fs::copy_file(setup, bin / "orvane");
    // Root writes anywhere: the program then runs as nobody, in folders
    // nobody may use, but for the executable's.
    std::vector<std::string> argv;
    if (geteuid() == 0) {
        ASSERT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "setpriv is needed to drop root for this test";
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    for (const fs::path &open : {tmp.path(), root, work, tmp / "home"})
        fs::permissions(open, fs::perms::all);
    fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    argv.insert(argv.end(), {(bin / "orvane").string(), "--launcher"});
    testutil::ProcResult r = testutil::run_process(
        argv, "", window_env({"WRQ_SMOKE_FRAMES=3", "ORVANE_NO_HANDOFF=", "ORVANE_PROJECT_ROOT="}), work);
    fs::permissions(bin, fs::perms::owner_all);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[Launcher] Executable directory '" + bin.string() +
                                    "/' is not writable; config and saves stay in the current directory.\n"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "orvane-codegen:")) << r.err;
    EXPECT_TRUE(fs::exists(work / "config.ini"));
    EXPECT_TRUE(contains(r.err, "launcher: opening GUI")) << r.err;
    EXPECT_FALSE(fs::exists(root / "handed"));
    EXPECT_FALSE(fs::exists(root / "argv.bin"));
}

} // namespace
