// The hooks only tests use (plug-in registration, hooks added as a plug-in
// would, hand-built packages added to every scan) live in the test support
// library: the mod runtime library the game links defines none of them.
#include <gtest/gtest.h>

#include <string>

#include "mods_fixture.h"
#include "test_util.h"

namespace fs = std::filesystem;

TEST(TestSeam, TheRuntimeLibraryDefinesNoTestHook)
{
    auto r = testutil::run_process({"nm", "--defined-only", "--demangle", ORVANE_MODS_LIBRARY});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.out.find("mods_initialize("), std::string::npos) << "the library's symbols were read";
    for (const char *hook : {"mods_test_", "test_store", "scan_extra", "ModsScanExtra", "__wrap_", "__real_"})
        EXPECT_EQ(r.out.find(hook), std::string::npos) << hook;
}

// The seam's packages are added by every scan, also those the provider
// starts itself, and no longer once the store is dropped.
TEST(TestSeam, TheTestStoreIsAddedByEveryScan)
{
    testutil::TempDir dir;
    mods_test_reset();
    InstalledPackages store;
    // An id the manifest reader would refuse: only the seam can add it.
    modtest::add(store, modtest::package("Hand.Made", {{"core", "Core"}}));
    mods_test_set_store(store);
    // A package on disk for the provider to remove (its removal rescans).
    const fs::path version = dir.path() / "mods" / "packages" / "disk.pack" / "1.0.0";
    fs::create_directories(version);
    testutil::write_text(version / "manifest.toml",
                         "format_version = 1\nid = \"disk.pack\"\nversion = \"1.0.0\"\nname = \"Disk\"\n"
                         "[[target]]\ngame_id = \"" + modtest::kTarget + "\"\nrom_sha256 = \"" + modtest::kStockSha +
                             "\"\n[[feature]]\nid = \"core\"\nname = \"Core\"\n");
    std::string error;
    ASSERT_TRUE(mods_initialize(dir.path() / "mods", modtest::kTarget, modtest::kStockSha, &error)) << error;
    EXPECT_NE(mods_selected_manifest("Hand.Made"), nullptr);
    EXPECT_NE(mods_selected_manifest("disk.pack"), nullptr);
    const ModProviderTable *t = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->remove(t->context, "disk.pack", "1.0.0"), 1) << t->error(t->context);
    EXPECT_EQ(mods_selected_manifest("disk.pack"), nullptr);
    EXPECT_NE(mods_selected_manifest("Hand.Made"), nullptr);
    EXPECT_TRUE(mods_context().installed.at(kEnginePackageId).at("1.0.0").engine_owned);
    mods_test_reset_store();
    ASSERT_TRUE(mods_scan_packages(&error)) << error;
    EXPECT_EQ(mods_selected_manifest("Hand.Made"), nullptr);
    mods_test_reset();
}
