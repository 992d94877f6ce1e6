// Which path is in force for a feature resource: the shared path of its key
// (adopting an earlier per-feature path of another resource with that key),
// or the feature's own path for the resource id.
#include "mods/mods.h"

namespace {

// The first non-empty per-feature path of a resource with this shared key,
// over the installed packages in id order, each in its version in use.
std::string adoptable_shared_path(const std::string &shared_key)
{
    for (const PackageManifest *manifest : mods_package_list()) {
        for (const ManifestResource &r : manifest->resources) {
            if (r.shared_key != shared_key)
                continue;
            const ManifestFeature *feature = manifest_find_feature(*manifest, r.feature);
            if (!feature)
                continue;
            FeatureSelection &sel = mods_feature_selection(*manifest, *feature);
            auto path = sel.resource_paths.find(r.id);
            if (path != sel.resource_paths.end() && !path->second.empty())
                return path->second;
        }
    }
    return std::string();
}

} // namespace

bool manifest_resource_is_directory(const ManifestResource &resource)
{
    return resource.format == "directory" || resource.format == "folder";
}

std::string mods_resource_path(ModsManager &manager, const PackageManifest &manifest, const ManifestFeature &feature,
                               const ManifestResource &resource)
{
    if (!resource.shared_key.empty()) {
        auto shared = manager.shared_resource_paths.find(resource.shared_key);
        if (shared != manager.shared_resource_paths.end())
            return shared->second;
        std::string adopted = adoptable_shared_path(resource.shared_key);
        if (!adopted.empty())
            manager.shared_resource_paths[resource.shared_key] = adopted;
        return adopted;
    }
    FeatureSelection &sel = mods_feature_selection(manifest, feature);
    auto path = sel.resource_paths.find(resource.id);
    return path == sel.resource_paths.end() ? std::string() : path->second;
}
