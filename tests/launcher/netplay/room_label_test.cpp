// The room header's label: the lobby's enabled mods as the mod provider
// lists them, or "LOBBY" without a mod provider.
#include <gtest/gtest.h>

#include <algorithm>

#include "launcher/launcher_model.h"
#include "launcher/pages/pages.h"
#include "mods/mod_runtime.h"

#include "../model_accessors_fixture.h"
#include "../ui_harness.h"
#include "loopback_provider.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// One row the fake mod provider reports. The strings are literals, so copying rows between a case
// table and g_features leaves no dangling pointer.
struct Feature {
    const char *name;
    const char *package;
    int enabled;
};

// Global because the table's callbacks are lambdas without captures and can reach nothing local.
// Each test fills it and empties it again at its end.
std::vector<Feature> g_features;

// Hands out the same static table on each call. The callbacks read g_features when they are
// called, so swapping the list changes what a model already holding the table sees.
const ModProviderTable *mods()
{
    static ModProviderTable t{};
    t.feature_count = [](void *) { return int(g_features.size()); };
    t.feature_get = [](void *, int32_t i, ModFeatureInfo *out) {
        // The sign is tested first, because a negative index turned into size_t would become a
        // huge number. A refused index returns 0 and leaves out untouched.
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
    // The label names the first enabled feature, falls back to its package id when the name is
    // empty, and counts the other enabled ones. In the last case Big Head, Fast and Red are on, so
    // it reads "+2 more"; Off is not counted.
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
// Drawn headless: a provider that reports a room moves the frame to the room
// page, whose header shows the label; leaving the room goes back to the
// lobby browser.

TEST(RoomModsLabel, DrawnInTheRoomHeader)
{
    uitest::ImGuiContextScope imgui;
    launchertest::AccessorModel model;
    loopback::Provider provider("Host");
    LauncherTheme theme = pvs_theme_default();
    model.host.title = "Frame Game";
    model.host.platform_name = "SUPER NINTENDO";
    model.host.netplay_enabled = 1;
    model.host.netplay_provider = &provider.record;
    model.host.mod_provider = mods();
    g_features = {{"Big Head", "pkg.head", 1}, {"Fast", "pkg.fast", 1}};
    LauncherModel &m = model.build();
    provider.script.in_room = 1;
    auto drawn = [&](const std::string &label) {
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            if (c.label == label)
                return true;
        return false;
    };
    for (int i = 0; i < 2; i++)
        imgui.frame([&] { pvs_page_main_frame(&m, &theme, 1000.0f); });
    EXPECT_EQ(m.page, 7);
    EXPECT_TRUE(drawn("Mods: Big Head +1 more"));
    provider.script.in_room = 0;
    // Starts at 1 so that the single refresh expected below depends on the flag having been
    // cleared on the way out.
    m.list_refresh_requested = 1;
    auto refreshes = [&] { return std::count(provider.calls.begin(), provider.calls.end(), "refresh"); };
    // Counted from here, so refreshes made by the earlier frames do not matter.
    auto before = refreshes();
    for (int i = 0; i < 2; i++)
        imgui.frame([&] { pvs_page_main_frame(&m, &theme, 1000.0f); });
    EXPECT_EQ(m.page, 3);
    // Leaving cleared the request, so the lobby browser rescans once.
    EXPECT_EQ(refreshes(), before + 1);
    EXPECT_EQ(m.list_refresh_requested, 1);
    EXPECT_FALSE(drawn("Mods: Big Head +1 more"));
    g_features.clear();
}
