// Pictures of the mode, sign-in and lobby browser pages through the real
// launcher: the probe's loopback provider plays an online lobby server that
// offers sign-in and lists lobbies with their hosts' flags and the players
// online. The test script presses "Online Netplay" and "Sign in with
// Discord"; the browser then tells the provider once that it opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../host/host_test_util.h"
#include "../golden_check.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

class BrowserShots : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path probe = hosttest::install_program(dir, "orvane_netplay_browser_probe");

    testutil::ProcResult run(const std::string &script)
    {
        std::vector<std::string> env = hosttest::launcher_env(script, {"RECOMP_NETPLAY_LAUNCH="});
        return testutil::run_process({probe.string()}, "", env, dir.path());
    }
    void expect_golden(const std::string &shot, const std::string &name)
    {
        EXPECT_EQ(uitest::check_golden_file((dir / shot).string(), name), "") << name;
    }
};

// Window 1100x880: the "Online Netplay" card at 678,285; "Sign in with
// Discord" on the sign-in page at 143,290.
TEST_F(BrowserShots, ModeSignInAndBrowserPictures)
{
    testutil::ProcResult r = run("size:1100x880;wait:3;view:netplay_mode;wait:3;shot:mode.png;click:678,285;"
                                 "wait:3;shot:signin.png;click:143,290;wait:6;shot:browser.png;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("browser_opened_early 1: 1\nbrowser_opened 1: 1\nsign_in_start: 1\n"), std::string::npos)
        << r.out;
    expect_golden("mode.png", "netplay_mode_page");
    expect_golden("signin.png", "netplay_sign_in_page");
    expect_golden("browser.png", "netplay_browser_page");
}

} // namespace
