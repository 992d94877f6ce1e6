// Look-ups over the installed packages and the user's selections.
#include "mods/mods.h"

const ManifestFeature *manifest_find_feature(const PackageManifest &manifest, const std::string &feature_id)
{
    for (const ManifestFeature &f : manifest.features)
        if (f.id == feature_id)
            return &f;
    return nullptr;
}

const ManifestOption *manifest_find_option(const PackageManifest &manifest, const std::string &feature_id,
                                           const std::string &option_id)
{
    for (const ManifestOption &o : manifest.options)
        if (o.feature == feature_id && o.id == option_id)
            return &o;
    return nullptr;
}

const ManifestResource *manifest_find_resource(const PackageManifest &manifest, const std::string &feature_id,
                                               const std::string &resource_id)
{
    for (const ManifestResource &r : manifest.resources)
        if (r.feature == feature_id && r.id == resource_id)
            return &r;
    return nullptr;
}

const PackageManifest *mods_selected_manifest(const std::string &package_id)
{
    ModsManager &m = mods_context();
    auto pkg = m.installed.find(package_id);
    if (pkg == m.installed.end() || pkg->second.empty())
        return nullptr;
    auto sel = m.selections.find(package_id);
    if (sel != m.selections.end() && !sel->second.selected_version.empty()) {
        auto version = pkg->second.find(sel->second.selected_version);
        if (version != pkg->second.end())
            return &version->second;
    }
    // The greatest version is the last in byte order.
    return &pkg->second.rbegin()->second;
}

std::vector<const PackageManifest *> mods_package_list()
{
    std::vector<const PackageManifest *> list;
    for (const auto &entry : mods_context().installed)
        if (const PackageManifest *manifest = mods_selected_manifest(entry.first))
            list.push_back(manifest);
    return list;
}

std::vector<const PackageManifest *> mods_visible_packages()
{
    const ModsCoverageSwitch &capture = mods_coverage_switch();
    bool show_engine = capture.mod_exposed() || capture.enabled();
    std::vector<const PackageManifest *> list;
    for (const PackageManifest *manifest : mods_package_list())
        if (!manifest->engine_owned || show_engine)
            list.push_back(manifest);
    return list;
}

std::vector<FeatureRef> mods_feature_list()
{
    std::vector<FeatureRef> list;
    for (const PackageManifest *manifest : mods_package_list())
        for (const ManifestFeature &feature : manifest->features)
            list.emplace_back(manifest, &feature);
    return list;
}

PackageSelection &mods_package_selection(const PackageManifest &manifest)
{
    PackageSelection &sel = mods_context().selections[manifest.id];
    if (sel.selected_version.empty())
        sel.selected_version = manifest.version;
    return sel;
}

FeatureSelection &mods_feature_selection(const PackageManifest &manifest, const ManifestFeature &feature)
{
    return mods_package_selection(manifest).features[feature.id];
}

std::string mods_option_value(const PackageManifest &manifest, const ManifestFeature &feature,
                              const ManifestOption &option)
{
    const ModsManager &m = mods_context();
    auto pkg = m.selections.find(manifest.id);
    if (pkg != m.selections.end()) {
        auto feat = pkg->second.features.find(feature.id);
        if (feat != pkg->second.features.end()) {
            auto value = feat->second.option_values.find(option.id);
            if (value != feat->second.option_values.end())
                return value->second;
        }
    }
    return option.default_value;
}

FeatureRef mods_resolve_feature_ref(const std::string &reference)
{
    size_t slash = reference.find('/');
    std::string package_id = slash == std::string::npos ? reference : reference.substr(0, slash);
    std::string feature_id = slash == std::string::npos ? reference : reference.substr(slash + 1);
    const PackageManifest *manifest = mods_selected_manifest(package_id);
    if (!manifest)
        return {nullptr, nullptr};
    const ManifestFeature *feature = manifest_find_feature(*manifest, feature_id);
    if (!feature)
        return {nullptr, nullptr};
    return {manifest, feature};
}

std::string mods_feature_ref_label(const std::string &reference)
{
    FeatureRef ref = mods_resolve_feature_ref(reference);
    if (!ref.first)
        return reference;
    if (ref.first->name.empty())
        return ref.second->name;
    if (ref.first->features.size() == 1)
        return ref.first->name;
    return ref.first->name + " (" + ref.second->name + ")";
}
