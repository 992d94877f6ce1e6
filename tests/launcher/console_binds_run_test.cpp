// The other consoles' binding files reached through the real launcher
// window: a scripted capture on the controller page writes exactly the
// changed line of that console's own file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

// The lines of after that differ from before, in order.
std::string changed_lines(const std::string &before, const std::string &after)
{
    std::istringstream a(before), b(after);
    std::string la, lb, out;
    while (std::getline(b, lb)) {
        if (!std::getline(a, la))
            la = "\x01";
        if (la != lb)
            out += lb + "\n";
    }
    return out;
}

class ConsoleBindsRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path probe = hosttest::install_program(dir, "orvane_launcher_probe");

    ProcResult run(const std::string &platform, const fs::path &binding, const std::string &script)
    {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                        "WAYLAND_DISPLAY=", "WRQ_SMOKE_FRAMES=", "WRQ_BOOT_TIMING=",
                                        "WRQ_FORCE_SCALE=", "WRQ_NAV_ALWAYS=", "PAVISE_PICKER_SELFTEST=",
                                        "PROBE_PLATFORM=" + platform, "PROBE_BINDING_PATH=" + binding.string(),
                                        "WRQ_SCRIPT=" + script};
        return testutil::run_process({probe.string(), "run", (dir / "config.ini").string()}, "", env, dir.path());
    }
};

TEST_F(ConsoleBindsRun, KeyCapturesReachEachConsolesFile)
{
    struct Case {
        const char *platform, *file, *before, *script, *changed;
    } cases[] = {
        {"PLAYSTATION", "keybinds.ini", nullptr, "view:controller;capbtn:6;key:G;wait:1;quit",
         "cross     = G\n"},
        {"NINTENDO 64", "input.cfg", "kb.L.0=key:20\nkb.R.0=key:8\n", "view:controller;capbtn:9;key:G;wait:1;quit",
         nullptr},
        {"NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini", nullptr, "view:controller;capbtn:5;key:G;wait:1;quit",
         "b = G\n"},
        {"SEGA GENESIS", "settings.ini", "[input.p1]\nkey.B = 27\n",
         "view:controller;capbtn:5;key:G;wait:1;cappad:6;padbutton:3;wait:1;quit", nullptr},
        {"GAME BOY", "runtime_prefs.ini", "volume=3\n", "view:controller;capbtn:5;key:G;wait:1;quit", nullptr},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.platform);
        fs::path sub = dir / ("console" + std::to_string(n++));
        fs::create_directories(sub);
        fs::path binding = sub / c.file;
        if (c.before)
            testutil::write_text(binding, c.before);
        std::string before;
        if (!c.before) {
            // Written by the launcher at its first load.
            ProcResult first = run(c.platform, binding, "quit");
            ASSERT_EQ(first.exit_code, 0) << first.err;
            before = testutil::read_text(binding);
            ASSERT_FALSE(before.empty());
        } else {
            before = c.before;
        }
        ProcResult r = run(c.platform, binding, c.script);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string after = testutil::read_text(binding);
        std::string file = c.file;
        if (c.changed) {
            EXPECT_EQ(changed_lines(before, after), c.changed) << after;
        } else if (file == "input.cfg") {
            EXPECT_NE(after.find("\nkb.R.0=key:10\n"), std::string::npos) << after;
        } else if (file == "settings.ini") {
            EXPECT_EQ(after.rfind("[input.p1]\nkey.B = 10\n", 0), 0u) << after;
            EXPECT_NE(after.find("\npad.C = button:3\n"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after.rfind("volume=3\n", 0), 0u) << after;
            EXPECT_NE(after.find("\nkeyboard.b.0=key:10\n"), std::string::npos) << after;
        }
    }
    for (const char *name : {"keybinds.ini", "input.ini", "input.cfg", "settings.ini", "runtime_prefs.ini"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
}

// A header without its "]" is no section for the Genesis runtime's reader:
// a change made through the window goes to a section of its own, where the
// launcher reads it back, and the hand-written lines stay as they were.
TEST_F(ConsoleBindsRun, GenesisHeaderWithoutBracketIsNotTheSection)
{
    fs::path binding = dir / "settings.ini";
    const std::string before = "[video]\nscale = 2\n[input.p1\nkey.B = 27\n";
    testutil::write_text(binding, before);
    ProcResult r = run("SEGA GENESIS", binding, "view:controller;capbtn:5;key:G;wait:1;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string after = testutil::read_text(binding);
    ASSERT_EQ(after.rfind(before + "\n[input.p1]\nkey.Up = 82\n", 0), 0u) << after;
    EXPECT_NE(after.find("\nkey.B = 10\n"), std::string::npos) << after;
    // Read back by the launcher at its next start: a second change (A) keeps B.
    r = run("SEGA GENESIS", binding, "view:controller;capbtn:4;key:H;wait:1;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    after = testutil::read_text(binding);
    EXPECT_NE(after.find("\nkey.A = 11\nkey.B = 10\n"), std::string::npos) << after;
    EXPECT_EQ(after.rfind(before, 0), 0u) << after;
}

} // namespace
