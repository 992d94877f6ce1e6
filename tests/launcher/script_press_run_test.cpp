// The test script's "press:" word through the real program: it clicks the
// middle of the control the last frame drew with that label, here the
// bar's skip switch and then the popup's "Skip on Boot".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

std::vector<std::string> env(const std::string &script)
{
    return hosttest::launcher_env(script);
}

TEST(ScriptPress, PressesControlsByTheirLabels)
{
    testutil::TempDir dir;
    fs::path setup = hosttest::install_program(dir, "orvane");
    auto run = [&](const std::string &script) {
        return testutil::run_process({setup.string(), "--launcher", "--config", (dir / "config.ini").string()}, "",
                                     env(script), dir.path());
    };
    ProcResult r = run("quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string before = testutil::read_text(dir / "config.ini");
    ASSERT_EQ(before.find("SkipLauncher"), std::string::npos) << "a fresh file has no line\n" << before;
    // At a high-density scale the click lands in window units.
    r = run("size:1100x880;wait:3;press:Skip launcher on boot;wait:3;press:No such control;"
            "press:Skip on Boot;wait:2;quit");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[dbg] press: nothing labelled No such control"), std::string::npos) << r.err;
    std::string after = testutil::read_text(dir / "config.ini");
    EXPECT_NE(after.find("SkipLauncher = 1"), std::string::npos) << after;
}

} // namespace
