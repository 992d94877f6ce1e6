// ROM files the machine cannot use, named on the command line of the real
// game builds (child processes): a FIFO, a folder, a 1-byte file, a file
// that is only a copier header and one that is only a cartridge header. Each
// ends at once with status 1 and a message that names the reason, and
// leaves no crash report. A FIFO must never be waited on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

class BadRomRun : public ::testing::Test {
protected:
    testutil::TempDir dir;

    // The game with the given arguments, killed after a program's hang time
    // (a start-up that waits on its input would otherwise hang the test).
    ProcResult run(const fs::path &game, const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {"timeout", "-s", "KILL", std::to_string(int(testutil::kProgramHangSeconds)),
                                         game.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return testutil::run_process(argv, "",
                                     {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                      "WAYLAND_DISPLAY=", "ORVANE_NO_LAUNCHER=", "ORVANE_RUN_FRAMES=5",
                                      "ORVANE_REWIND=0", "ORVANE_RUNAHEAD="},
                                     dir.path());
    }

    std::vector<std::string> crash_reports()
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("crash_", 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }
};

struct BadFile {
    const char *name;
    const char *reason;
};

const BadFile kBadFiles[] = {
    {"pipe.sfc", "This is not a regular file (it is a pipe, socket or device), so it cannot be a ROM."},
    {"folder.sfc", "This is a folder, not a ROM file."},
    {"one.sfc", "This file is too small to be a ROM: its image is 1 bytes, and a cartridge image holds at least "
                "32 KiB."},
    {"copier.smc", "This file is only a 512-byte copier header, with no cartridge image after it."},
    {"header.sfc", "This file is too small to be a ROM: its image is 80 bytes, and a cartridge image holds at "
                   "least 32 KiB."},
};

// The files of kBadFiles; the cartridge header is the one of a real fixture
// (its last 80 bytes: $FFB0-$FFFF of the bank).
void make_bad_files(const fs::path &dir)
{
    ASSERT_EQ(mkfifo((dir / "pipe.sfc").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.sfc");
    testutil::write_text(dir / "one.sfc", "x");
    testutil::write_text(dir / "copier.smc", std::string(512, '\0'));
    std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path("lorom_basic"));
    ASSERT_GE(rom.size(), 0x8000u);
    testutil::write_file(dir / "header.sfc", rom.data() + 0x8000 - 80, 80);
}

// The build without a ROM identity checks the file is a usable image; the
// shipped build checks it against its dump first. Both refuse every file
// with its reason.
TEST_F(BadRomRun, EveryUnusableFileEndsWithItsReasonAndNoCrashReport)
{
    make_bad_files(dir.path());
    for (const char *program : {"orvane_game_no_identity", "orvane_game"}) {
        fs::path game = hosttest::install_program(dir, program);
        for (const BadFile &bad : kBadFiles) {
            const std::string path = (dir / bad.name).string();
            ProcResult r = run(game, {"--no-launcher", path});
            EXPECT_EQ(r.exit_code, 1) << program << " " << bad.name << "\n" << r.err;
            EXPECT_TRUE(has(r.err, "[Launcher] " + std::string(bad.reason) + "\n")) << program << "\n" << r.err;
            EXPECT_TRUE(has(r.err, "[Launcher] Not starting with this file.\n")) << program << "\n" << r.err;
            EXPECT_FALSE(has(r.err, "continuing anyway")) << program << "\n" << r.err;
            EXPECT_TRUE(crash_reports().empty()) << program << " " << bad.name;
        }
    }
}

// A ROM remembered in rom.cfg and taken without the launcher (SkipLauncher)
// reaches the machine unchecked: one it cannot build ends with "unable to
// load rom" and the reason, status 1, and no crash report.
TEST_F(BadRomRun, ARememberedRomTheMachineCannotBuildEndsWithItsReason)
{
    make_bad_files(dir.path());
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::write_text(dir / "config.ini", "[General]\nSkipLauncher = 1\nAutosave = 0\n");
    for (const char *name : {"one.sfc", "copier.smc", "header.sfc"}) {
        testutil::write_text(dir / "rom.cfg", (dir / name).string() + "\n");
        ProcResult r = run(game, {});
        EXPECT_EQ(r.exit_code, 1) << name << "\n" << r.err;
        std::string reason;
        for (const BadFile &bad : kBadFiles)
            if (std::string(bad.name) == name)
                reason = bad.reason;
        EXPECT_TRUE(has(r.err, "Error: unable to load rom: " + reason + "\n")) << r.err;
        EXPECT_FALSE(has(r.err, "FATAL")) << r.err;
        EXPECT_TRUE(crash_reports().empty()) << name;
    }
}

} // namespace
