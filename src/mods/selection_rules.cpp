// The rules that change the user's feature choices: effective on/off,
// switching on with requirements, switching off conflicting plug-in claims
// and the cascade that switches off features whose requirements are off.
#include <algorithm>
#include <cstdio>

#include "mods/mods.h"

namespace {

// A feature reached at this depth is switched on, but its own requirements
// are not followed: a chain switches on at most 18 features.
constexpr unsigned kMaxRequirementDepth = 16;

// Shared by one whole recursive walk: the head feature is kept so the depth message can name where
// the chain began, and the flag limits that message to one per walk however many branches run too
// deep.
struct EnableWalk {
    const PackageManifest *head_manifest;
    const ManifestFeature *head_feature;
    bool truncated_reported = false;
};

// A reference that resolves to nothing is passed over here, as in the walk and the cascade, so it
// never counts as a missing requirement.
bool has_missing_requirement(const ManifestFeature &feature)
{
    for (const std::string &reference : feature.requires_refs) {
        FeatureRef ref = mods_resolve_feature_ref(reference);
        if (ref.first && !mods_feature_enabled(*ref.first, *ref.second))
            return true;
    }
    return false;
}

void enable_with_requirements(const PackageManifest &manifest, const ManifestFeature &feature, unsigned depth,
                              EnableWalk &walk)
{
    // The choice is stored before the requirements are followed, so a cycle ends: with A requiring
    // B and B requiring A, the step from B finds A already on and does not enter it again.
    FeatureSelection &sel = mods_feature_selection(manifest, feature);
    sel.enabled = true;
    sel.explicitly_set = true;
    if (manifest.engine_owned)
        mods_coverage_switch().set_mod(1);
    mods_disable_conflicting_features(manifest, feature);
    // From a head at depth 0, depth 17 is the first to pass the limit of 16. That feature is
    // already on by now, so depths 0 to 17 give the 18 features the message states as the limit
    // plus 2.
    if (depth > kMaxRequirementDepth) {
        if (!walk.truncated_reported && has_missing_requirement(feature)) {
            walk.truncated_reported = true;
            std::fprintf(stderr,
                         "mods: requirements of %s/%s go deeper than %u features; the rest stay off\n",
                         walk.head_manifest->id.c_str(), walk.head_feature->id.c_str(), kMaxRequirementDepth + 2);
        }
        return;
    }
    for (const std::string &reference : feature.requires_refs) {
        FeatureRef ref = mods_resolve_feature_ref(reference);
        // A requirement that is already on is not entered, so its own requirements are not looked
        // at from here.
        if (ref.first && !mods_feature_enabled(*ref.first, *ref.second))
            enable_with_requirements(*ref.first, *ref.second, depth + 1, walk);
    }
}

bool shares_plugin(const ManifestFeature &a, const ManifestFeature &b)
{
    for (const std::string &id : a.plugins)
        if (std::find(b.plugins.begin(), b.plugins.end(), id) != b.plugins.end())
            return true;
    return false;
}

} // namespace

// Not a pure query: it writes to the stored selection, and for an engine-owned package also to the
// coverage switch.
bool mods_feature_enabled(const PackageManifest &manifest, const ManifestFeature &feature)
{
    FeatureSelection &sel = mods_feature_selection(manifest, feature);
    // Until a choice is explicit, the manifest's default is copied in again at each call,
    // overwriting what enabled held.
    if (!sel.explicitly_set)
        sel.enabled = feature.default_enabled;
    sel.evaluated = true;
    if (!manifest.engine_owned)
        return sel.enabled;
    // The selection keeps the request; capture may be on for other reasons
    // (configuration, environment), which is never stored as a choice.
    const ModsCoverageSwitch &capture = mods_coverage_switch();
    // The request must reach the switch before the switch is asked, or the answer would reflect an
    // earlier request.
    capture.set_mod(sel.enabled ? 1 : 0);
    return capture.enabled() != 0;
}

void mods_enable_feature_with_requirements(const PackageManifest &manifest, const ManifestFeature &feature,
                                           unsigned depth)
{
    EnableWalk walk{&manifest, &feature};
    enable_with_requirements(manifest, feature, depth, walk);
}

void mods_disable_feature(const PackageManifest &manifest, const ManifestFeature &feature)
{
    FeatureSelection &sel = mods_feature_selection(manifest, feature);
    sel.enabled = false;
    // Without this mark the next mods_feature_enabled call would put a default of on back.
    sel.explicitly_set = true;
    if (manifest.engine_owned)
        mods_coverage_switch().set_mod(0);
}

// Features that require this one are not touched here; the two flags only record that the cascade
// and the plan are still to be done.
void mods_disable_feature_deferred(const PackageManifest &manifest, const ManifestFeature &feature)
{
    mods_disable_feature(manifest, feature);
    ModsManager &m = mods_context();
    m.cascade_owed = true;
    m.plan_owed = true;
}

void mods_disable_conflicting_features(const PackageManifest &manifest, const ManifestFeature &feature)
{
    if (feature.plugins.empty())
        return;
    for (const PackageManifest *other : mods_package_list()) {
        for (const ManifestFeature &g : other->features) {
            // The feature is recognised by its package and feature ids, since it shares its
            // plug-ins with itself and would otherwise be switched off too.
            if (other->id == manifest.id && g.id == feature.id)
                continue;
            if (!shares_plugin(g, feature))
                continue;
            if (mods_feature_enabled(*other, g))
                mods_disable_feature(*other, g);
        }
    }
}

void mods_disable_unsatisfied_features()
{
    bool changed = true;
    // Passes repeat because a feature may be listed before the one it requires. With A requiring
    // B, B requiring C, and C off, the first pass leaves A on and switches B off; the second
    // switches A off.
    while (changed) {
        changed = false;
        for (const PackageManifest *manifest : mods_package_list()) {
            for (const ManifestFeature &feature : manifest->features) {
                if (!mods_feature_enabled(*manifest, feature))
                    continue;
                for (const std::string &reference : feature.requires_refs) {
                    FeatureRef ref = mods_resolve_feature_ref(reference);
                    if (!ref.first || mods_feature_enabled(*ref.first, *ref.second))
                        continue;
                    mods_disable_feature(*manifest, feature);
                    changed = true;
                    break;
                }
            }
        }
    }
}
