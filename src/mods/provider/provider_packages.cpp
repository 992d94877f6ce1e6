// Provider operations on whole packages: listing, versions, install,
// remove, enable, select, package-level options (not used) and commit.
#include <algorithm>
#include <system_error>

#include "mods/provider/provider.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kUnknownVersion = "Unknown package version.";
constexpr const char *kNoPackageOptions = "Package-level options are not used; edit the feature.";
constexpr const char *kDisableFirst = "Disable this package's features before removing it.";
constexpr const char *kCannotRemove = "Cannot remove package version.";

int fail(const std::string &message)
{
    mods_context().last_error = message;
    return 0;
}

// The installed versions of a package, or null.
const VersionMap *installed_versions(const std::string &package_id)
{
    const InstalledPackages &installed = mods_context().installed;
    auto it = installed.find(package_id);
    return it == installed.end() ? nullptr : &it->second;
}

// The reason a removal refuses to go through a symbolic link.
int fail_link(const fs::path &link)
{
    return fail(std::string("Cannot remove package version: ") + mods_message_text(link.string(), 160) +
                " is a symbolic link; nothing is deleted through it.");
}

// Removes packages/<id>/<version> (a symbolic link there: the link itself,
// never what it points to), and the id folder with it when that was its last
// entry, then scans the store again so the lists follow. The id folder is
// never a link here (the callers refuse that first).
int remove_folder_and_rescan(const fs::path &folder, bool version_folder)
{
    std::error_code ec;
    std::uintmax_t removed = fs::remove_all(folder, ec);
    if (ec || removed == 0 || removed == static_cast<std::uintmax_t>(-1))
        return fail(kCannotRemove);
    const fs::path id_folder = folder.parent_path();
    if (version_folder && fs::is_directory(fs::symlink_status(id_folder, ec)) && fs::is_empty(id_folder, ec) && !ec)
        fs::remove(id_folder, ec);
    std::string message;
    if (!mods_scan_packages(&message))
        return fail(message);
    return provider_refreshed();
}

// The words for a folder the page listed as failed to load that is no
// longer that folder as the scan found it (moved, replaced, written to
// anywhere inside, or now loading), or that cannot be checked: what the user
// put there is theirs.
std::string not_as_listed(const fs::path &folder, const std::string &why)
{
    return mods_message_text(folder.string(), 1024) + " " + why;
}

// Deletes a folder that the last scan could not load (the load-failure
// slots list it), then reads the store again. Only while it is still the
// folder the scan listed, unchanged.
int remove_failed_folder(const ModLoadFailure &failed)
{
    ModsManager &m = mods_context();
    const fs::path packages = m.mods_folder / "packages";
    fs::path folder = packages / failed.package_folder;
    if (!failed.version_folder.empty()) {
        const fs::path link = mods_store_first_link(packages, failed.package_folder, "");
        if (!link.empty())
            return fail_link(link);
        folder /= failed.version_folder;
    } else if (const VersionMap *versions = installed_versions(failed.package_folder)) {
        // An id folder that could not be listed: never one that holds a
        // loaded version.
        for (const auto &entry : *versions)
            if (!entry.second.engine_owned)
                return fail(kCannotRemove);
    }
    std::string why;
    if (!mods_load_failure_unchanged(m, failed, &why))
        return fail("Cannot remove package version: " + not_as_listed(folder, why) + "; nothing was removed.");
    return remove_folder_and_rescan(folder, !failed.version_folder.empty());
}

int remove_version(const std::string &package_id, const std::string &version)
{
    const VersionMap *loaded = installed_versions(package_id);
    const auto loaded_version = loaded ? loaded->find(version) : VersionMap::const_iterator();
    const bool is_loaded = loaded && loaded_version != loaded->end() && !loaded_version->second.engine_owned;
    if (!is_loaded)
        if (const ModLoadFailure *failed = provider_find_load_failure(package_id, version))
            return remove_failed_folder(*failed);
    const PackageManifest *in_use = mods_selected_manifest(package_id);
    if (in_use && in_use->engine_owned)
        return 0;
    if (in_use && in_use->version == version && provider_any_feature_on(*in_use))
        return fail(kDisableFirst);
    // The folder is named only from an installed entry, never from the
    // launcher's texts alone.
    const VersionMap *versions = installed_versions(package_id);
    auto found = versions ? versions->find(version) : VersionMap::const_iterator();
    if (!versions || found == versions->end())
        return fail(kCannotRemove);
    ModsManager &m = mods_context();
    const fs::path packages = m.mods_folder / "packages";
    const fs::path link = mods_store_first_link(packages, package_id, "");
    if (!link.empty())
        return fail_link(link);
    const fs::path folder = packages / package_id / found->first;
    if (!fs::exists(fs::symlink_status(folder))) // a status error other than "not found" throws
        return fail(kCannotRemove);
    return remove_folder_and_rescan(folder, true);
}

} // namespace

int provider_refreshed()
{
    mods_refresh_plan();
    mods_context().last_error.clear();
    return 1;
}

int provider_package_count(void *)
{
    return provider_guarded("provider_package_count", 0, [] { return int(mods_cached_visible_packages().size()); });
}

int provider_package_get(void *, int32_t index, ModPackageInfo *out)
{
    if (!out || index < 0)
        return 0;
    return provider_guarded("provider_package_get", 0, [&] {
        const std::vector<const PackageManifest *> &list = mods_cached_visible_packages();
        if (size_t(index) >= list.size())
            return 0;
        const PackageManifest *manifest = list[size_t(index)];
        provider_fill_package(*manifest, *out);
        return 1;
    });
}

int provider_option_get(void *, const char *, int32_t, ModOptionInfo *)
{
    return 0;
}

int provider_choice_get(void *, const char *, const char *, int32_t, ModChoiceInfo *)
{
    return 0;
}

int provider_version_count(void *, const char *package_id)
{
    if (!package_id)
        return 0;
    return provider_guarded("provider_version_count", 0, [&] {
        const VersionMap *versions = installed_versions(package_id);
        return versions ? int(versions->size()) : 0;
    });
}

int provider_version_get(void *, const char *package_id, int32_t index, ModVersionInfo *out)
{
    if (!package_id || !out || index < 0)
        return 0;
    return provider_guarded("provider_version_get", 0, [&] {
        const VersionMap *versions = installed_versions(package_id);
        if (!versions || size_t(index) >= versions->size())
            return 0;
        auto it = std::next(versions->begin(), index);
        provider_fill_version(it->second, mods_selected_manifest(package_id), *out);
        return 1;
    });
}

int provider_install(void *, const char *package_path)
{
    if (!package_path)
        return 0;
    return provider_guarded("provider_install", 0, [&] {
        ModsManager &m = mods_context();
        std::string package_id, version, message;
        PackageManifest manifest;
        // A package folder of that id and version that the last scan could
        // not load (the page lists it with its Remove) is not installed: the
        // new package takes its place, while it is still that folder as the
        // scan found it. Any other folder there stays.
        ModLoadFailure *replacing = nullptr;
        const ModsReplaceCheck shown_as_failed = [&m, &replacing](const std::string &id, const std::string &v,
                                                                  std::string *why) {
            const VersionMap *versions = installed_versions(id);
            if (versions && versions->count(v))
                return false;
            for (ModLoadFailure &f : m.load_failures) {
                if (f.package_folder != id || f.version_folder != v)
                    continue;
                std::string changed;
                if (mods_load_failure_unchanged(m, f, &changed)) {
                    replacing = &f;
                    return true;
                }
                *why = "cannot install " + id + " " + v + ": " +
                       not_as_listed(m.mods_folder / "packages" / id / v, changed) +
                       " and is left as it is; move it away first";
                return false;
            }
            return false;
        };
        if (!package_install_archive(m.mods_folder, package_path, package_id, version, &message, shown_as_failed,
                                     &manifest)) {
            // A failed publish put the folder it was to replace back: the
            // row still names it, for its Remove or another install.
            if (replacing)
                mods_load_failure_moved_back(m, *replacing);
            return fail(message);
        }
        std::vector<ModLoadFailure> &failures = m.load_failures;
        failures.erase(std::remove_if(failures.begin(), failures.end(),
                                      [&](const ModLoadFailure &f) {
                                          return f.package_folder == package_id && f.version_folder == version;
                                      }),
                       failures.end());
        // The manifest was read and checked by the install: it joins the
        // installed packages as a scan would add it, without reading the
        // whole store again.
        mods_store_add(std::move(manifest));
        mods_select_version(m.selections[package_id], version);
        return provider_refreshed();
    });
}

int provider_remove(void *, const char *package_id, const char *version)
{
    if (!package_id || !version)
        return 0;
    return provider_guarded("provider_remove", 0, [&] { return remove_version(package_id, version); });
}

int provider_enable(void *, const char *package_id, int32_t on)
{
    if (!package_id)
        return 0;
    return provider_guarded("provider_enable", 0, [&] {
        const PackageManifest *manifest = mods_selected_manifest(package_id);
        if (!manifest)
            return 0;
        std::string held;
        if (manifest->engine_owned && mods_coverage_held(&held))
            return fail(held);
        for (const ManifestFeature &feature : manifest->features) {
            if (on)
                mods_enable_feature_with_requirements(*manifest, feature, 0);
            else
                mods_disable_feature(*manifest, feature);
        }
        mods_disable_unsatisfied_features();
        return provider_refreshed();
    });
}

int provider_select(void *, const char *package_id, const char *version)
{
    if (!package_id || !version)
        return 0;
    return provider_guarded("provider_select", 0, [&] {
        const VersionMap *versions = installed_versions(package_id);
        if (!versions || versions->find(version) == versions->end())
            return fail(kUnknownVersion);
        mods_select_version(mods_package_selection(*mods_selected_manifest(package_id)), version);
        return provider_refreshed();
    });
}

int provider_set_option(void *, const char *package_id, const char *option_id, const char *value)
{
    if (!package_id || !option_id || !value)
        return 0;
    return provider_guarded("provider_set_option", 0, [] { return fail(kNoPackageOptions); });
}

int provider_commit(void *, const char *rom_path)
{
    return provider_guarded("provider_commit", 0, [&] {
        if (!mods_commit_plan(fs::path(rom_path ? rom_path : "")))
            return 0; // the commit left its message as the last error
        mods_context().last_error.clear();
        return 1;
    });
}

int provider_load_failure_count(void *)
{
    return provider_guarded("provider_load_failure_count", 0, [] {
        return int(std::min<size_t>(mods_context().load_failures.size(), INT32_MAX));
    });
}

int provider_load_failure_get(void *, int32_t index, ModDiagnosticInfo *out)
{
    if (!out || index < 0)
        return 0;
    return provider_guarded("provider_load_failure_get", 0, [&] {
        const std::vector<ModLoadFailure> &failures = mods_context().load_failures;
        if (size_t(index) >= failures.size())
            return 0;
        provider_fill_load_failure(failures[size_t(index)], *out);
        return 1;
    });
}

const char *provider_error(void *)
{
    return mods_guarded<const char *>("provider_error", "", [] { return mods_context().last_error.c_str(); });
}
