/* Stand-ins for feature resources and package variants until those units
 * land: resource paths are checked for presence only, nothing is applied at
 * commit, and no variant is published. */
#include <system_error>

#include "mods/mods.h"

bool manifest_resource_is_directory(const ManifestResource &resource)
{
    return resource.format == "directory" || resource.format == "folder";
}

std::string mods_resource_path(ModsManager &manager, const PackageManifest &manifest, const ManifestFeature &feature,
                               const ManifestResource &resource)
{
    // A resource with a shared key is looked up only in the shared map. When that map has no entry
    // the answer is empty, and a path stored under the feature itself is not consulted.
    if (!resource.shared_key.empty()) {
        auto shared = manager.shared_resource_paths.find(resource.shared_key);
        return shared == manager.shared_resource_paths.end() ? std::string() : shared->second;
    }
    FeatureSelection &sel = mods_feature_selection(manifest, feature);
    auto path = sel.resource_paths.find(resource.id);
    return path == sel.resource_paths.end() ? std::string() : path->second;
}

bool mods_resource_status(const ManifestResource &resource, const std::string &path, std::string *status)
{
    bool folder = manifest_resource_is_directory(resource);
    // Lets each outcome set its text and its result together. The status pointer may be null when
    // only the result is wanted.
    auto answer = [&](bool ok, const char *text) {
        if (status)
            *status = text;
        return ok;
    };
    if (path.empty()) {
        if (!resource.required)
            return answer(true, "Not selected");
        return answer(false, folder ? "Required: select a folder" : "Required: select a file");
    }
    // The error_code overloads report a failed query as false instead of throwing, so an
    // unreadable path ends up as "not found".
    std::error_code ec;
    bool is_dir = std::filesystem::is_directory(path, ec);
    if (folder && !is_dir)
        return answer(false, "Folder not found");
    // A directory is refused where a file is expected, even though something exists at that path.
    if (!folder && (is_dir || !std::filesystem::exists(path, ec)))
        return answer(false, "File not found");
    // The digest changes only the wording here; no file content is read.
    return answer(true, resource.normalized_sha1.empty() ? "Selected" : "Selected; identity verified at launch");
}

bool mods_apply_resources(ModsManager &manager, std::string *error)
{
    (void)manager;
    (void)error;
    return true;
}

void mods_publish_variants(ModsManager &manager)
{
    (void)manager;
}
