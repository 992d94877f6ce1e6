// Runs the plain-C provider scenario on a package made by the zip tool and
// checks what it left behind: "state.toml" with the shared MSU-1 folder and
// ORVANE_MSU1 naming that folder as an absolute path.
#include <cstdlib>

#include "mods_fixture.h"
#include "provider_c_scenario.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

class ProviderC : public ModsTest {};

TEST_F(ProviderC, InstallEnableOptionFolderAndCommit)
{
    // The test reads ORVANE_MSU1 at its end, so the variable is put under a scoped object before
    // anything runs.
    testutil::ScopedEnv msu("ORVANE_MSU1", nullptr);
    fs::path src = dir / "src";
    fs::create_directories(src);
    // The range 0 to 10 makes "11" the first integer that is too large. The resource has a
    // shared_key, which is why its path is later looked for under [[shared_resource]] and not
    // under the feature.
    testutil::write_text(src / "manifest.toml",
                         "format_version = 1\nid = \"c.pack\"\nversion = \"1.0.0\"\nname = \"C pack\"\n"
                         "[[target]]\ngame_id = \"" + kTarget + "\"\nrom_sha256 = \"" + kStockSha + "\"\n"
                         "[[feature]]\nid = \"music\"\nname = \"Music\"\n"
                         "[[option]]\nfeature = \"music\"\nid = \"volume\"\nlabel = \"Music volume\"\n"
                         "type = \"integer\"\nmin = 0\nmax = 10\ndefault = 5\n"
                         "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"MSU-1 pack\"\n"
                         "format = \"folder\"\nidentity = \"snes.msu1.pack\"\nshared_key = \"msu1\"\n");
    fs::path archive = dir / "c.snesmod";
    // zip runs inside src and packs ".", which puts manifest.toml at the root of the archive.
    auto zip = testutil::run_process({"zip", "-q", "-r", archive.string(), "."}, "", {}, src);
    ASSERT_EQ(zip.exit_code, 0) << zip.err;
    // The folder stays empty; that it exists is enough for the scenario to see the resource
    // satisfied.
    fs::create_directories(dir / "music");
    // From here on "mods", "c.snesmod" and "music" in the scenario are relative to the test's
    // folder.
    testutil::ChangeDir cd(dir.path());

    // The values follow the order of the struct's fields, so a field added in the middle shifts
    // the ones after it.
    ProviderCScenario s = {"mods", kTarget.c_str(), kStockSha.c_str(), "c.snesmod", "c.pack", "music",
                           "volume", "11", "pack", "music"};
    char report[512];
    ASSERT_EQ(provider_c_scenario(&s, report, sizeof report), 1) << report;
    EXPECT_STREQ(report, "Music volume is outside its allowed range");

    std::string state = testutil::read_text(dir / "mods" / "state.toml");
    // The state file keeps the path as it was given, "music", while the environment variable below
    // must hold the absolute one.
    EXPECT_NE(state.find("[[shared_resource]]\nid = \"msu1\"\npath = \"music\"\n"), std::string::npos) << state;
    EXPECT_NE(state.find("package_id = \"c.pack\"\nid = \"music\"\nenabled = true\n"), std::string::npos) << state;
    const char *msu1 = std::getenv("ORVANE_MSU1");
    ASSERT_NE(msu1, nullptr);
    EXPECT_EQ(std::string(msu1), (fs::current_path() / "music").string());
}

} // namespace
