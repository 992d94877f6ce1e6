// Resolves the user's choices into a play plan: diagnostics in the order
// found, and the trusted plug-in bindings in plug-in id order.
#include "mods/mods.h"

namespace {

// Gathers the plan while features are visited. Adding a diagnostic is what marks the plan as
// refused, and nothing here sets ok back to true. Claims are keyed by plug-in id, which gives the
// bindings their order.
struct PlanBuilder {
    ModPlan plan;
    std::map<std::string, PluginBinding> claims;

    void add(const std::string &package_id, const std::string &feature_id, const std::string &related_package,
             const std::string &related_feature, const std::string &code, const std::string &message)
    {
        // The size before the push is the index the new diagnostic will get: with two present, the
        // new one is number 2. Both index lists must therefore be updated before the push below.
        plan.by_feature[{package_id, feature_id}].push_back(plan.diagnostics.size());
        plan.by_package[package_id].push_back(plan.diagnostics.size());
        plan.diagnostics.push_back({package_id, feature_id, related_package, related_feature, code, message});
        plan.ok = false;
    }
};

bool supports_target(const ModsManager &m, const PackageManifest &manifest)
{
    // The game id and the ROM digest must match within one target entry. A manifest without
    // targets supports nothing.
    for (const ManifestTarget &t : manifest.targets)
        if (t.game_id == m.target_id && t.rom_sha256 == m.stock_rom_sha256)
            return true;
    return false;
}

void check_requirements(PlanBuilder &b, const PackageManifest &p, const ManifestFeature &f)
{
    for (const std::string &reference : f.requires_refs) {
        FeatureRef ref = mods_resolve_feature_ref(reference);
        // A reference that resolves to nothing has no related feature to name, so those ids stay
        // empty. A feature that is installed but off is named, so the two cases can be told apart.
        if (!ref.first)
            b.add(p.id, f.id, "", "", "requires:" + reference, "Requires " + reference + ", which is not installed.");
        else if (!mods_feature_enabled(*ref.first, *ref.second))
            b.add(p.id, f.id, ref.first->id, ref.second->id, "requires:" + reference,
                  "Requires " + mods_feature_ref_label(reference) + ", which is turned off.");
    }
}

void check_resources(PlanBuilder &b, ModsManager &m, const PackageManifest &p, const ManifestFeature &f)
{
    for (const ManifestResource *resource : manifest_feature_resources(p, f.id)) {
        const ManifestResource &r = *resource;
        if (!r.required)
            continue;
        std::string status;
        // The status text becomes the diagnostic's message. Optional resources were skipped above,
        // so a bad path on one does not refuse the plan.
        if (!mods_resource_status(r, mods_resource_path(m, p, f, r), &status))
            b.add(p.id, f.id, "", "", "resource:" + r.id, status);
    }
}

void claim_plugins(PlanBuilder &b, const PackageManifest &p, const ManifestFeature &f)
{
    const std::map<std::string, PluginActivation> &registry = trusted_plugin_registry();
    for (const std::string &k : f.plugins) {
        auto provided = registry.find(k);
        // A registry entry with an empty activation is treated like a missing one, so a binding is
        // not made without something to activate.
        if (provided == registry.end() || !provided->second) {
            b.add(p.id, f.id, "", "", "plugin:" + k, "The executable does not provide this trusted plugin.");
            continue;
        }
        auto claimed = b.claims.find(k);
        if (claimed == b.claims.end()) {
            b.claims.emplace(k, PluginBinding{k, p.id, f.id, provided->second});
            continue;
        }
        // The first claim stays; both features are told.
        const std::string p2 = claimed->second.package_id, f2 = claimed->second.feature_id;
        const char *message = "Two enabled features claim the same trusted plugin.";
        // Each conflict gives two diagnostics with the roles swapped. If A, B and C claim one
        // plug-in in that order, A is paired with B and then with C, making four; B and C are not
        // paired with each other.
        b.add(p.id, f.id, p2, f2, "plugin:" + k, message);
        b.add(p2, f2, p.id, f.id, "plugin:" + k, message);
    }
}

} // namespace

ModPlan mods_resolve_plan()
{
    ModsManager &m = mods_context();
    PlanBuilder b;
    for (const PackageManifest *p : mods_package_list()) {
        for (const ManifestFeature &f : p->features) {
            if (!mods_feature_enabled(*p, f))
                continue;
            // A feature for another target gets this one diagnostic and no further checks. Its
            // plug-ins are not claimed, so it cannot cause a conflict with a feature that does
            // fit.
            if (!supports_target(m, *p)) {
                b.add(p->id, f.id, "", "", "target:" + m.target_id,
                      "This feature does not support the selected stock ROM.");
                continue;
            }
            check_requirements(b, *p, f);
            check_resources(b, m, *p, f);
            claim_plugins(b, *p, f);
        }
    }
    // The map iterates in key order. Bindings are filled even when ok is false, so a user of the
    // plan has to check ok first, as mods_commit_plan does.
    for (auto &claim : b.claims)
        b.plan.bindings.push_back(claim.second);
    return b.plan;
}
