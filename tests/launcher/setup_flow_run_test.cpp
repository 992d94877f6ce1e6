// The first-run setup through the real setup build: the toolchain installed
// from a local zip and the ROM chosen in the built-in browser (the desktop
// picker failing), "Generate & rebuild…" pressed, the progress modal shown
// and the launcher ending with the rebuild scheduled; Quit on either screen;
// a link pressed under the test script is not opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "codegen_fixture.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace codegentest;

std::string which(const char *tool)
{
    std::string found = testutil::run_process({"sh", "-c", std::string("command -v ") + tool}).out;
    while (!found.empty() && found.back() == '\n')
        found.pop_back();
    return found;
}

class SetupFlowRun : public CodegenFixture {
protected:
    testutil::TempDir run_dir;
    fs::path sysbin;

    void SetUp() override
    {
        CodegenFixture::SetUp();
        // Only the tools the rebuild script and the unpacking need: no cmake,
        // so no toolchain is found at start.
        sysbin = tmp / "sysbin";
        fs::create_directories(sysbin);
        for (const char *tool : {"unzip", "sleep", "cat", "find", "touch", "mkdir", "tee", "rm"}) {
            std::string found = which(tool);
            ASSERT_FALSE(found.empty()) << tool;
            fs::create_symlink(found, sysbin / tool);
        }
        set_env("FALDER_TOOLCHAIN_CACHE", (tmp / "cache").string().c_str());
    }
    std::vector<std::string> env(const std::string &script, std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> e = {"PAVISE_PICKER_SELFTEST=", "SDL_FILE_DIALOG_DRIVER=zenity",
                                      "PATH=" + sysbin.string(), "CMAKE=", "RECOMP_APPIMAGE_PATH=",
                                      "RECOMP_DISC_HINT="};
        e.insert(e.end(), extra.begin(), extra.end());
        return hosttest::launcher_env(script, e);
    }
    testutil::ProcResult run(const std::string &script, std::vector<std::string> extra = {})
    {
        fs::path probe = hosttest::install_program(run_dir, "orvane_setup_probe");
        return testutil::run_process({probe.string(), "--launcher", "--config", (run_dir / "config.ini").string()},
                                     "", env(script, std::move(extra)), run_dir.path());
    }
    // A toolchain pack whose tools hand over to the machine's own, zipped by
    // zip in a folder of its own.
    fs::path make_pack_zip()
    {
        fs::path pack = tmp / "pack";
        auto tool = [&](const std::string &name, const std::string &target) {
            fs::path p = pack / name;
            fs::create_directories(p.parent_path());
            testutil::write_text(p, "#!/bin/sh\nexec '" + target + "' \"$@\"\n");
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        };
        tool("bin/cmake", which("cmake"));
        tool("bin/clang", which("cc"));
        tool("bin/clang++", which("c++"));
        tool("python/bin/python3", python());
        testutil::write_text(pack / "falder-toolchain.json", "{\"version\":\"1.2\"}");
        fs::path zip = tmp / "downloads" / "cmake-clang-v1-linux-x64.zip";
        fs::create_directories(zip.parent_path());
        testutil::ProcResult r = testutil::run_process(
            {which("zip"), "-q", "-r", zip.string(), "bin", "python", "falder-toolchain.json"}, "", {}, pack);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return zip;
    }
};

// The generator of the fixture, held at its start until the progress
// modal's picture exists.
std::string gated_generator(const fs::path &gate)
{
    std::string text = kGenerator;
    std::string head = "import os, sys\n";
    std::string gate_code = std::string("import time\nfor _ in range(3000):\n    if os.path.exists(\"") + gate.string() + "\"" +
                            "):\n        break\n    time.sleep(0.01)\n";
    return head + gate_code + text.substr(head.size());
}

TEST_F(SetupFlowRun, ZipAndRomInTheBuiltInBrowserThenGenerateAndRebuild)
{
    fs::path zip = make_pack_zip();
    fs::path rom = tmp / "quest.sfc";
    fs::copy_file(testutil::rom_path("lorom_basic"), rom);
    fs::path gate = run_dir / "progress.png";
    testutil::write_text(root / "orvane" / "orvane_cli.py", gated_generator(gate));
    std::string script = "size:1100x880;wait:3;press:Download latest portable toolchain##tc;wait:2;"
                         "press:Browse zip\xE2\x80\xA6##tc;wait:3;text:" +
                         zip.string() +
                         ";wait:2;press:Use selected file;wait:2;press:Next##tc_next;wait:1;waitidle;wait:3;"
                         "shot:content_empty.png;press:Browse ROM##setup;wait:3;text:" +
                         rom.string() +
                         ";wait:2;press:Use selected file;wait:3;press:Generate & rebuild\xE2\x80\xA6;wait:2;"
                         "shot:progress.png;waitidle;wait:10;quit";
    testutil::ProcResult r = run(script, {"ORVANE_NO_HANDOFF=1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[dialog] file dialog failed")) << r.err;
    EXPECT_TRUE(contains(r.err, "launcher: action=3")) << r.err;
    EXPECT_FALSE(contains(r.err, "[dbg] press: nothing labelled")) << r.err;
    // The toolchain came from the zip into the cache's offline folder.
    EXPECT_TRUE(fs::exists(tmp / "cache" / "offline" / "bin" / "cmake"));
    EXPECT_TRUE(fs::exists(run_dir / "content_empty.png"));
    EXPECT_TRUE(fs::exists(gate));
    EXPECT_TRUE(fs::exists(root / "build" / "recomp_deferred_rebuild.sh"));
    std::vector<std::string> args = recorded_argv();
    ASSERT_GE(args.size(), 5u);
    EXPECT_EQ(args[4], rom.string());
}

TEST_F(SetupFlowRun, QuitOnTheToolchainScreenAndALinkIsOnlyRecorded)
{
    testutil::ProcResult r =
        run("size:1100x880;wait:3;press:falder-toolchains/cmake-clang-v1;wait:2;press:Quit;wait:5;shot:after.png;quit");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[launcher] link not opened under the test script: "
                                "https://github.com/falder-toolchains/cmake-clang-v1\n"))
        << r.err;
    // Quit ends the launcher before the script's own end.
    EXPECT_TRUE(contains(r.err, "launcher: action=1 rom=(none)")) << r.err;
    EXPECT_TRUE(contains(r.err, "exit: player quit from the launcher")) << r.err;
    EXPECT_FALSE(fs::exists(run_dir / "after.png"));
    EXPECT_FALSE(contains(r.err, "[dbg] press: nothing labelled")) << r.err;
}

TEST_F(SetupFlowRun, QuitOnTheContentScreen)
{
    // cmake named by CMAKE and a compiler on PATH: the toolchain is present.
    fs::create_symlink(which("cc"), sysbin / "cc");
    testutil::ProcResult r = run("size:1100x880;wait:3;press:Quit;wait:5;shot:after.png;quit",
                                 {"CMAKE=" + which("cmake")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Quit ends the launcher before the script's own end.
    EXPECT_TRUE(contains(r.err, "launcher: action=1 rom=(none)")) << r.err;
    EXPECT_TRUE(contains(r.err, "exit: player quit from the launcher")) << r.err;
    EXPECT_FALSE(fs::exists(run_dir / "after.png"));
    EXPECT_FALSE(contains(r.err, "[dbg] press: nothing labelled")) << r.err;
}

} // namespace
