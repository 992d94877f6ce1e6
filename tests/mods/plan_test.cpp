// The plan resolver on hand-built manifests: every diagnostic with its code,
// message, related ids and place in the order, and the plug-in bindings.
#include "mods_fixture.h"

using namespace modtest;

namespace {

// Two empty functions that differ only in address. One test compares a binding's activate pointer
// with &activate_a, so the bodies have nothing to do.
void activate_a() {}
void activate_b() {}

using Diag = ModDiagnostic;

// Gives one line per diagnostic as "package/feature [related package/related feature] code:
// message". The assertions print it on failure, and an empty list gives an empty string.
std::string describe(const std::vector<ModDiagnostic> &list)
{
    std::string out;
    for (const ModDiagnostic &d : list)
        out += d.package_id + "/" + d.feature_id + " [" + d.related_package_id + "/" + d.related_feature_id + "] " +
               d.code + ": " + d.message + "\n";
    return out;
}

class Plan : public ModsTest {};

TEST_F(Plan, EveryDiagnosticInOrder)
{
    // Only "shared.plugin" is registered. "unknown.plugin" stays unregistered on purpose, so that
    // claiming it is a diagnostic of its own.
    mods_test_register_plugin("shared.plugin", activate_a);
    InstalledPackages store;
    // The two requirements fail in different ways: missing.pack is not installed at all, while
    // b.pack/off is installed but switched off. Each way has its own message, and only the second
    // fills the related ids.
    PackageManifest a = package("a.pack", {{"main", "Main", {"missing.pack/x", "b.pack/off"}, {"shared.plugin"}, true}});
    ManifestResource rom;
    rom.feature = "main";
    rom.id = "rom";
    rom.label = "Source ROM";
    a.resources.push_back(rom);
    // A copy of the ROM resource that differs in id and in not being required. It has no path
    // either, yet the expected list holds no "resource:extra".
    ManifestResource optional = rom;
    optional.id = "extra";
    optional.required = false;
    a.resources.push_back(optional);
    add(store, a);
    add(store, package("b.pack",
                       {{"off", "Off Feature"}, {"claim", "Claim", {}, {"shared.plugin", "unknown.plugin"}, true}},
                       "1.0.0", "Pack B"));
    PackageManifest c = package("c.pack", {{"x", "X", {"missing.pack/y"}, {"unknown.plugin"}, true}});
    // One target has the right digest under another game, the other has the right game with
    // another digest. Both halves must match in the same entry, so c.pack gets its target
    // diagnostic and nothing about its missing requirement or plug-in.
    c.targets = {{"other-game", kStockSha}, {kTarget, std::string(64, 'f')}};
    add(store, c);
    start(store);

    const ModPlan &plan = mods_context().current_plan;
    const char *claim = "Two enabled features claim the same trusted plugin.";
    // Comparing whole vectors fixes the order as well as the fields. A plug-in conflict is
    // recorded twice with the two sides swapped, first for the later claimant (b.pack), then for
    // the feature that already held the plug-in (a.pack).
    std::vector<ModDiagnostic> expected = {
        Diag{"a.pack", "main", "", "", "requires:missing.pack/x", "Requires missing.pack/x, which is not installed."},
        Diag{"a.pack", "main", "b.pack", "off", "requires:b.pack/off",
             "Requires Pack B (Off Feature), which is turned off."},
        Diag{"a.pack", "main", "", "", "resource:rom", "Required: select a file"},
        Diag{"b.pack", "claim", "a.pack", "main", "plugin:shared.plugin", claim},
        Diag{"a.pack", "main", "b.pack", "claim", "plugin:shared.plugin", claim},
        Diag{"b.pack", "claim", "", "", "plugin:unknown.plugin", "The executable does not provide this trusted plugin."},
        Diag{"c.pack", "x", "", "", "target:quorvex-usa", "This feature does not support the selected stock ROM."},
    };
    EXPECT_EQ(plan.diagnostics, expected) << describe(plan.diagnostics);
    EXPECT_FALSE(plan.ok);
    // A plan that is not ok still carries bindings: the conflict costs b.pack its claim, and the
    // unregistered plug-in adds none.
    ASSERT_EQ(plan.bindings.size(), 1u);
    EXPECT_EQ(plan.bindings[0].plugin_id, "shared.plugin");
    EXPECT_EQ(plan.bindings[0].package_id, "a.pack") << "the first claim stays";
    EXPECT_EQ(plan.bindings[0].feature_id, "main");
    EXPECT_EQ(plan.bindings[0].activate, &activate_a);
}

TEST_F(Plan, CleanChoicesGiveAnOkPlanWithBindingsByPluginId)
{
    mods_test_register_plugin("zeta", activate_a);
    mods_test_register_plugin("alpha", activate_b);
    InstalledPackages store;
    // The features claim "zeta" first and "alpha" second, and the bindings must come out the other
    // way round. That shows they are sorted by plug-in id and do not follow the manifest.
    add(store, package("a.pack", {{"one", "One", {}, {"zeta"}, true}, {"two", "Two", {"a.pack/one"}, {"alpha"}, true}}));
    start(store);
    const ModPlan &plan = mods_context().current_plan;
    EXPECT_TRUE(plan.ok) << describe(plan.diagnostics);
    ASSERT_EQ(plan.bindings.size(), 2u);
    EXPECT_EQ(plan.bindings[0].plugin_id, "alpha");
    EXPECT_EQ(plan.bindings[0].feature_id, "two");
    EXPECT_EQ(plan.bindings[1].plugin_id, "zeta");
}

TEST_F(Plan, FeatureWithoutItsTargetGetsOneDiagnosticOnly)
{
    struct Case {
        const char *name;
        std::vector<ManifestTarget> targets;
    };
    // Each row misses the stock target in a different way; the last one has both right halves, but
    // in separate entries.
    const Case cases[] = {
        {"no target", {}},
        {"other game", {{"other", kStockSha}}},
        {"other digest", {{kTarget, std::string(64, '0')}}},
        {"mixed halves", {{"other", kStockSha}, {kTarget, std::string(64, '1')}}},
    };
    for (const Case &c : cases) {
        // The fixture is set up once for the whole test, not for each row, so the state of the row
        // before has to be dropped here.
        mods_test_reset();
        InstalledPackages store;
        // The feature also has a requirement that is not installed, a plug-in nobody registered
        // and, below, a resource without a path. A count of one therefore shows that a wrong
        // target ends the examination of the feature.
        PackageManifest p = package("t.pack", {{"f", "F", {"nowhere/x"}, {"no.plugin"}, true}});
        ManifestResource r;
        r.feature = "f";
        r.id = "needed";
        p.resources.push_back(r);
        p.targets = c.targets;
        add(store, p);
        start(store);
        const ModPlan &plan = mods_context().current_plan;
        ASSERT_EQ(plan.diagnostics.size(), 1u) << c.name << "\n" << describe(plan.diagnostics);
        EXPECT_EQ(plan.diagnostics[0].code, "target:quorvex-usa") << c.name;
        EXPECT_EQ(plan.diagnostics[0].message, "This feature does not support the selected stock ROM.");
    }
}

TEST_F(Plan, DisabledFeaturesAreNotExamined)
{
    InstalledPackages store;
    // The same unmet requirement and plug-in as in the test above, and no target at all, but the
    // last value leaves the feature off, so nothing is reported.
    PackageManifest p = package("t.pack", {{"f", "F", {"nowhere/x"}, {"no.plugin"}, false}});
    p.targets.clear();
    add(store, p);
    start(store);
    EXPECT_TRUE(mods_context().current_plan.ok);
    EXPECT_TRUE(mods_context().current_plan.diagnostics.empty());
}

TEST_F(Plan, UnregisteredPluginClaimedTwiceGivesTwoMissingAndNoConflict)
{
    InstalledPackages store;
    add(store, package("a.pack", {{"f", "F", {}, {"ghost"}, true}}));
    add(store, package("b.pack", {{"g", "G", {}, {"ghost"}, true}}));
    start(store);
    const ModPlan &plan = mods_context().current_plan;
    // Two claims on one id would be a conflict if the plug-in were registered. Here each claimant
    // only hears that it is missing, with no related package.
    ASSERT_EQ(plan.diagnostics.size(), 2u) << describe(plan.diagnostics);
    for (const ModDiagnostic &d : plan.diagnostics) {
        EXPECT_EQ(d.code, "plugin:ghost");
        EXPECT_EQ(d.message, "The executable does not provide this trusted plugin.");
        EXPECT_TRUE(d.related_package_id.empty());
    }
    EXPECT_EQ(plan.diagnostics[0].package_id, "a.pack");
    EXPECT_EQ(plan.diagnostics[1].package_id, "b.pack");
    EXPECT_TRUE(plan.bindings.empty());
}

TEST_F(Plan, RegistryEntryWithoutFunctionIsNotProvided)
{
    // The id is known but has no function to call, which must count the same as an id that was
    // never registered.
    mods_test_register_plugin("hollow", nullptr);
    InstalledPackages store;
    add(store, package("a.pack", {{"f", "F", {}, {"hollow"}, true}}));
    start(store);
    const ModPlan &plan = mods_context().current_plan;
    ASSERT_EQ(plan.diagnostics.size(), 1u);
    EXPECT_EQ(plan.diagnostics[0].code, "plugin:hollow");
    EXPECT_TRUE(plan.bindings.empty());
}

TEST_F(Plan, RequirementWithoutSlashNamesTheSameIdTwice)
{
    InstalledPackages store;
    add(store, package("solo", {{"solo", "Solo"}}));
    // "solo" has no slash, so the one word is looked up as both package and feature: it finds the
    // feature "solo" of the package "solo".
    add(store, package("user", {{"f", "F", {"solo"}, {}, true}}));
    start(store);
    const ModPlan &plan = mods_context().current_plan;
    ASSERT_EQ(plan.diagnostics.size(), 1u) << describe(plan.diagnostics);
    EXPECT_EQ(plan.diagnostics[0].code, "requires:solo");
    EXPECT_EQ(plan.diagnostics[0].related_package_id, "solo");
    EXPECT_EQ(plan.diagnostics[0].related_feature_id, "solo");
    EXPECT_EQ(plan.diagnostics[0].message, "Requires solo, which is turned off.");

    // Switching the required feature on is all it takes; resolving again then gives an ok plan.
    enable("solo", "solo");
    EXPECT_TRUE(mods_resolve_plan().ok);
}

TEST_F(Plan, EvaluationCreatesSelectionsWithDefaults)
{
    InstalledPackages store;
    add(store, package("a.pack", {{"on", "On", {}, {}, true}, {"off", "Off"}}));
    start(store);
    const ModsManager &m = mods_context();
    // Nothing was chosen in this test, so the entry must come from the start itself. Using find on
    // a const manager makes sure the lookup cannot create it.
    auto sel = m.selections.find("a.pack");
    ASSERT_NE(sel, m.selections.end());
    EXPECT_EQ(sel->second.selected_version, "1.0.0");
    EXPECT_TRUE(sel->second.features.at("on").enabled);
    // The feature is on because its manifest says so. explicitly_set stays false, which keeps a
    // default apart from a choice the user made.
    EXPECT_FALSE(sel->second.features.at("on").explicitly_set);
    EXPECT_FALSE(sel->second.features.at("off").enabled);
}

} // namespace
