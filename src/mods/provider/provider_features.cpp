// Provider operations on single features: listing, options and their
// choices, switching on and off, option values, diagnostics and resources.
#include "mods/provider/provider.h"

// Returns both pointers or neither, which is why callers test only the manifest. The search covers
// the version in use, so a feature found only in another installed version gives null.
FeatureRef provider_find_feature(const char *package_id, const char *feature_id)
{
    if (!package_id || !feature_id)
        return {nullptr, nullptr};
    const PackageManifest *manifest = mods_selected_manifest(package_id);
    if (!manifest)
        return {nullptr, nullptr};
    const ManifestFeature *feature = manifest_find_feature(*manifest, feature_id);
    if (!feature)
        return {nullptr, nullptr};
    return {manifest, feature};
}

int provider_feature_count(void *)
{
    // The size is capped before it is narrowed to int, so a huge list could not turn into a
    // negative count.
    return provider_guarded("provider_feature_count", 0,
                            [] { return int(std::min<size_t>(mods_cached_lists().features.size(), INT32_MAX)); });
}

int provider_feature_get(void *, int32_t index, ModFeatureInfo *out)
{
    // A negative index has to be refused before the cast to size_t, which would turn -1 into a
    // very large number. Bad arguments return 0 without touching the last error.
    if (!out || index < 0)
        return 0;
    return provider_guarded("provider_feature_get", 0, [&] {
        // The kept list, not a copy: the launcher reads every feature each frame.
        const std::vector<FeatureRef> &list = mods_cached_lists().features;
        // The list can change between the caller's count and this call, so the index is checked
        // again. When it is past the end, out is left as it was.
        if (size_t(index) >= list.size())
            return 0;
        const FeatureRef ref = list[size_t(index)];
        provider_fill_feature(*ref.first, *ref.second, *out);
        return 1;
    });
}

int provider_feature_option_get(void *, const char *package_id, const char *feature_id, int32_t index,
                                ModOptionInfo *out)
{
    if (!package_id || !feature_id || !out || index < 0)
        return 0;
    return provider_guarded("provider_feature_option_get", 0, [&] {
        auto [manifest, feature] = provider_find_feature(package_id, feature_id);
        if (!manifest)
            return 0;
        // The index counts within this feature's options, not across the whole package.
        std::vector<const ManifestOption *> options = manifest_feature_options(*manifest, feature->id);
        if (size_t(index) >= options.size())
            return 0;
        provider_fill_option(*manifest, *feature, *options[size_t(index)], *out);
        return 1;
    });
}

int provider_feature_choice_get(void *, const char *package_id, const char *feature_id, const char *option_id,
                                int32_t index, ModChoiceInfo *out)
{
    if (!package_id || !feature_id || !option_id || !out || index < 0)
        return 0;
    return provider_guarded("provider_feature_choice_get", 0, [&] {
        const PackageManifest *manifest = mods_selected_manifest(package_id);
        // An unknown package gives a null option here, so the single test below covers a missing
        // package, a missing option and an index past the last choice.
        const ManifestOption *option = manifest ? manifest_find_option(*manifest, feature_id, option_id) : nullptr;
        if (!option || size_t(index) >= option->choices.size())
            return 0;
        provider_fill_choice(option->choices[size_t(index)], *out);
        return 1;
    });
}

int provider_feature_enable(void *, const char *package_id, const char *feature_id, int32_t on)
{
    if (!package_id || !feature_id)
        return 0;
    // Switching off needs nothing settled (only the version in use is looked
    // up) and leaves its cascade and plan owed: "Disable all" switches every
    // feature off in a row and pays for one cascade and one plan.
    const auto work = [&] {
        auto [manifest, feature] = provider_find_feature(package_id, feature_id);
        if (!manifest)
            return 0;
        // Refused, with the reason and nothing changed, while the capture
        // is decided elsewhere.
        std::string held;
        // Only a feature of the engine-owned package can be held, and it is refused in both
        // directions, on and off. The reason goes to the last error for the launcher to show.
        if (manifest->engine_owned && mods_coverage_held(&held)) {
            mods_context().last_error = held;
            return 0;
        }
        if (!on) {
            mods_disable_feature_deferred(*manifest, *feature); // the engine-owned one stops capture too
            // This path does not reach provider_refreshed, so it clears the last error itself.
            mods_context().last_error.clear();
            return 1;
        }
        // Requirements are switched on along with the feature. The cascade then turns off whatever
        // still lacks a requirement, and only after that is the plan resolved, so it describes the
        // final set of features.
        mods_enable_feature_with_requirements(*manifest, *feature, 0);
        mods_disable_unsatisfied_features();
        return provider_refreshed();
    };
    // Switching on settles first, so a cascade owed by an earlier switch-off is done before the
    // new choice is made. Switching off uses the plain guard: three in a row leave one cascade and
    // one plan for the next operation that settles.
    if (on)
        return provider_guarded("provider_feature_enable", 0, work);
    return mods_guarded("provider_feature_enable", 0, work);
}

int provider_feature_set_option(void *, const char *package_id, const char *feature_id, const char *option_id,
                                const char *value)
{
    if (!package_id || !feature_id || !option_id || !value)
        return 0;
    return provider_guarded("provider_feature_set_option", 0, [&] {
        auto [manifest, feature] = provider_find_feature(package_id, feature_id);
        const ManifestOption *option = manifest ? manifest_find_option(*manifest, feature_id, option_id) : nullptr;
        if (!option)
            return 0;
        std::string message;
        // A refused value leaves the stored one and the plan unchanged; only the last error tells
        // the caller why.
        if (!mods_validate_option_value(*option, value, message)) {
            mods_context().last_error = message;
            return 0;
        }
        mods_feature_selection(*manifest, *feature).option_values[option->id] = value;
        // The notice speaks of a saved value that was replaced at start. Once a new value is set
        // it no longer applies, so it is dropped with the change.
        mods_forget_option_notice(mods_context(), manifest->id, feature->id, option->id);
        return provider_refreshed();
    });
}

int provider_diagnostic_count(void *, const char *package_id, const char *feature_id)
{
    if (!package_id || !feature_id)
        return 0;
    return provider_guarded("provider_diagnostic_count", 0, [&] {
        const std::string feature(feature_id);
        // This sum has to cover the same two lists that provider_diagnostic_get walks, or the
        // launcher would miss entries or ask for ones that do not exist.
        return int(provider_diagnostics(package_id, &feature).size() +
                   provider_option_notices(package_id, feature).size());
    });
}

int provider_diagnostic_get(void *, const char *package_id, const char *feature_id, int32_t index,
                            ModDiagnosticInfo *out)
{
    if (!package_id || !feature_id || !out || index < 0)
        return 0;
    return provider_guarded("provider_diagnostic_get", 0, [&] {
        const std::string feature(feature_id);
        // The plan's diagnostics first, then the notices of saved values
        // that start-up replaced.
        std::vector<const ModDiagnostic *> list = provider_diagnostics(package_id, &feature);
        if (size_t(index) < list.size()) {
            provider_fill_diagnostic(*list[size_t(index)], *out);
            return 1;
        }
        std::vector<const ModOptionNotice *> notices = provider_option_notices(package_id, feature);
        // The index continues past the diagnostics into the notices. With two diagnostics and one
        // notice, index 2 becomes notice 0 and index 3 is refused. The subtraction cannot wrap,
        // because smaller indexes have already returned.
        size_t at = size_t(index) - list.size();
        if (at >= notices.size())
            return 0;
        provider_fill_option_notice(*notices[at], *out);
        return 1;
    });
}

int provider_feature_resource_count(void *, const char *package_id, const char *feature_id)
{
    if (!package_id || !feature_id)
        return 0;
    return provider_guarded("provider_feature_resource_count", 0, [&] {
        auto [manifest, feature] = provider_find_feature(package_id, feature_id);
        // An unknown feature counts as 0, the same answer as a feature without resources.
        return manifest ? int(manifest_feature_resources(*manifest, feature->id).size()) : 0;
    });
}

int provider_feature_resource_get(void *, const char *package_id, const char *feature_id, int32_t index,
                                  ModResourceInfo *out)
{
    if (!package_id || !feature_id || !out || index < 0)
        return 0;
    return provider_guarded("provider_feature_resource_get", 0, [&] {
        auto [manifest, feature] = provider_find_feature(package_id, feature_id);
        if (!manifest)
            return 0;
        std::vector<const ManifestResource *> resources = manifest_feature_resources(*manifest, feature->id);
        // The list is built anew for this call, from the same source the count uses, so an index
        // below an unchanged count is valid.
        if (size_t(index) >= resources.size())
            return 0;
        provider_fill_resource(*manifest, *feature, *resources[size_t(index)], *out);
        return 1;
    });
}

int provider_feature_resource_set_path(void *, const char *package_id, const char *feature_id,
                                       const char *resource_id, const char *path)
{
    // Only a null path is refused. An empty one is stored and later reads as nothing selected,
    // which is how a choice can be cleared.
    if (!package_id || !feature_id || !resource_id || !path)
        return 0;
    return provider_guarded("provider_feature_resource_set_path", 0, [&] {
        auto [manifest, feature] = provider_find_feature(package_id, feature_id);
        const ManifestResource *resource =
            manifest ? manifest_find_resource(*manifest, feature_id, resource_id) : nullptr;
        if (!resource)
            return 0;
        ModsManager &m = mods_context();
        // The path is stored where mods_resource_path will look for it: under the shared key if
        // there is one, else under the feature. A shared path thus changes for each resource with
        // that key.
        if (!resource->shared_key.empty())
            m.shared_resource_paths[resource->shared_key] = path;
        else
            mods_feature_selection(*manifest, *feature).resource_paths[resource->id] = path;
        // The path itself is not checked on storing. Resolving the plan again is what turns a
        // wrong path of a required resource into a diagnostic, if the feature is on.
        return provider_refreshed();
    });
}
