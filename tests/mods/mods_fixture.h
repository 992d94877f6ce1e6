// Shared pieces of the mod runtime tests: hand-built manifests, a fixture
// that puts the runtime back to its start state around each test, and
// standard-error capture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/mods.h"
#include "mods/provider/provider.h"
#include "mods_test_seam.h"
#include "test_util.h"

namespace modtest {

// The runtime's provider table, as the launcher reaches it, and its last
// error text.
inline const ModProviderTable &T()
{
    return *mods_provider_table();
}

inline std::string provider_error()
{
    return T().error(T().context);
}

inline const std::string kTarget = "quorvex-usa";
inline const std::string kStockSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct FeatureSpec {
    std::string id;
    std::string name;
    std::vector<std::string> requires_refs = {};
    std::vector<std::string> plugins = {};
    bool default_enabled = false;
};

inline ManifestFeature feature(const FeatureSpec &spec)
{
    ManifestFeature f;
    f.id = spec.id;
    f.name = spec.name.empty() ? spec.id : spec.name;
    f.requires_refs = spec.requires_refs;
    f.plugins = spec.plugins;
    f.default_enabled = spec.default_enabled;
    return f;
}

// A package for this title's stock ROM with the given features.
inline PackageManifest package(const std::string &id, std::vector<FeatureSpec> features,
                               const std::string &version = "1.0.0", const std::string &name = "")
{
    PackageManifest p;
    p.format_version = 1;
    p.id = id;
    p.version = version;
    p.name = name.empty() ? id : name;
    p.targets.push_back({kTarget, kStockSha});
    for (const FeatureSpec &spec : features)
        p.features.push_back(feature(spec));
    return p;
}

inline void add(InstalledPackages &store, const PackageManifest &p)
{
    store[p.id][p.version] = p;
}

// Captures what the process writes to standard error meanwhile.
class StderrCapture {
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    std::string text()
    {
        if (!done_) {
            text_ = ::testing::internal::GetCapturedStderr();
            done_ = true;
        }
        return text_;
    }
    ~StderrCapture() { text(); }

private:
    bool done_ = false;
    std::string text_;
};

// True when an install left something of its own in the store: a staging
// folder in the mods folder or its packages folder, or a package folder put
// aside while another replaced it (packages/<id>/<version>.replaced-<n>).
inline bool staging_left(const std::filesystem::path &mods)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::path &folder : {mods, mods / "packages"})
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(".staging-", 0) == 0)
                return true;
    for (fs::recursive_directory_iterator it(mods / "packages", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(".replaced-") != std::string::npos)
            return true;
    return false;
}

class ModsTest : public ::testing::Test {
protected:
    testutil::TempDir dir;

    void SetUp() override { mods_test_reset(); }
    void TearDown() override { mods_test_reset(); }

    // Installs the store and initialises the runtime on it.
    void start(const InstalledPackages &store)
    {
        mods_test_set_store(store);
        std::string error;
        ASSERT_TRUE(mods_initialize(dir.path() / "mods", kTarget, kStockSha, &error)) << error;
    }

    const PackageManifest &manifest(const std::string &id)
    {
        const PackageManifest *p = mods_selected_manifest(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }

    const ManifestFeature &feat(const std::string &package_id, const std::string &feature_id)
    {
        const ManifestFeature *f = manifest_find_feature(manifest(package_id), feature_id);
        EXPECT_NE(f, nullptr) << package_id << "/" << feature_id;
        return *f;
    }

    bool on(const std::string &package_id, const std::string &feature_id)
    {
        return mods_feature_enabled(manifest(package_id), feat(package_id, feature_id));
    }

    void enable(const std::string &package_id, const std::string &feature_id)
    {
        mods_enable_feature_with_requirements(manifest(package_id), feat(package_id, feature_id), 0);
    }

    void set_choice(const std::string &package_id, const std::string &feature_id, bool value)
    {
        FeatureSelection &sel = mods_feature_selection(manifest(package_id), feat(package_id, feature_id));
        sel.enabled = value;
        sel.explicitly_set = true;
    }
};

} // namespace modtest
