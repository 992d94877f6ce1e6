// The room header's label: the lobby's enabled mods as the mod provider
// lists them, or "LOBBY" without a mod provider.
#include <gtest/gtest.h>

#include "launcher/launcher_model.h"
#include "launcher/pages/pages.h"
#include "mods/mod_runtime.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Feature {
    const char *name;
    const char *package;
    int enabled;
};

std::vector<Feature> g_features;

const ModProviderTable *mods()
{
    static ModProviderTable t{};
    t.feature_count = [](void *) { return int(g_features.size()); };
    t.feature_get = [](void *, int32_t i, ModFeatureInfo *out) {
        if (i < 0 || size_t(i) >= g_features.size())
            return 0;
        std::snprintf(out->feature_name, sizeof out->feature_name, "%s", g_features[size_t(i)].name);
        std::snprintf(out->package_id, sizeof out->package_id, "%s", g_features[size_t(i)].package);
        out->enabled = g_features[size_t(i)].enabled;
        return 1;
    };
    return &t;
}

} // namespace

TEST(RoomModsLabel, CountsTheEnabledFeatures)
{
    auto m = std::make_unique<LauncherModel>();
    *m = LauncherModel{};
    EXPECT_EQ(pvs_room_mods_label(m.get()), "LOBBY");
    m->mod_provider = mods();
    struct Case {
        std::vector<Feature> features;
        const char *label;
    } cases[] = {
        {{}, "Mods: vanilla match"},
        {{{"Turbo", "pkg.turbo", 0}}, "Mods: vanilla match"},
        {{{"Turbo", "pkg.turbo", 0}, {"Big Head", "pkg.head", 1}}, "Mods: Big Head"},
        {{{"", "pkg.anon", 1}}, "Mods: pkg.anon"},
        {{{"Big Head", "pkg.head", 1}, {"Off", "pkg.off", 0}, {"Fast", "pkg.fast", 1}, {"Red", "pkg.red", 1}},
         "Mods: Big Head +2 more"},
    };
    for (const Case &c : cases) {
        g_features = c.features;
        EXPECT_EQ(pvs_room_mods_label(m.get()), c.label);
    }
    g_features.clear();
}
