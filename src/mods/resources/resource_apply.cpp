// Applying the enabled features' resources at commit: the first MSU-1 pack
// folder in package-id and manifest order is handed to the MSU-1 model
// through ORVANE_MSU1 as an absolute path (the model reads a few words such
// as "on" or "auto" as keywords, which a relative folder could spell);
// without one the variable is removed.
#include <cstdio>
#include <cstdlib>

#include "mods/mods.h"

namespace {

constexpr const char *kMsu1Variable = "ORVANE_MSU1";
constexpr const char *kMsu1Identity = "snes.msu1.pack";

// True while ORVANE_MSU1 holds a value this runtime put there.
bool g_msu1_is_ours = false;

bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

// The first MSU-1 folder of the enabled features; false with the status
// text of an MSU-1 resource that is not satisfied.
bool find_msu1_folder(ModsManager &manager, std::string &folder, std::string *error)
{
    folder.clear();
    for (const PackageManifest *manifest : mods_package_list()) {
        for (const ManifestFeature &feature : manifest->features) {
            if (!mods_feature_enabled(*manifest, feature))
                continue;
            for (const ManifestResource &r : manifest->resources) {
                if (r.feature != feature.id || r.identity != kMsu1Identity)
                    continue;
                const std::string path = mods_resource_path(manager, *manifest, feature, r);
                std::string status;
                if (!mods_resource_status(r, path, &status))
                    return fail(error, status);
                if (folder.empty())
                    folder = path;
            }
        }
    }
    return true;
}

bool publish_msu1_folder(const std::string &folder, std::string *error)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec || ::setenv(kMsu1Variable, absolute.string().c_str(), 1) != 0)
        return fail(error, "cannot set MSU-1 resource environment");
    g_msu1_is_ours = true;
    return true;
}

bool clear_msu1_folder(std::string *error)
{
    const char *before = std::getenv(kMsu1Variable);
    std::string previous = before ? before : "";
    if (::unsetenv(kMsu1Variable) != 0)
        return fail(error, "cannot clear MSU-1 resource environment");
    if (!previous.empty() && !g_msu1_is_ours)
        std::fprintf(stderr,
                     "mods: ORVANE_MSU1 was set to '%s' before start; no enabled mod supplies an MSU-1 pack, "
                     "so it is removed\n",
                     previous.c_str());
    g_msu1_is_ours = false;
    return true;
}

} // namespace

bool mods_apply_resources(ModsManager &manager, std::string *error)
{
    std::string folder;
    if (!find_msu1_folder(manager, folder, error))
        return false;
    return folder.empty() ? clear_msu1_folder(error) : publish_msu1_folder(folder, error);
}

void mods_forget_msu1_owner()
{
    g_msu1_is_ours = false;
}
