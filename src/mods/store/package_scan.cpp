// Reading the package store: every packages/<id>/<version>/manifest.toml,
// whose folder names must match the manifest, then the engine-owned
// Coverage Capture package. One bad package fails the whole scan.
#include <algorithm>
#include <system_error>

#include "mods/mods.h"

namespace fs = std::filesystem;

namespace {

InstalledPackages &test_store()
{
    static InstalledPackages store;
    return store;
}

bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

// The sub-folders of folder in name order (a stable order for messages).
bool list_folders(const fs::path &folder, std::vector<fs::path> &out, std::string *error)
{
    std::error_code ec;
    out.clear();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind))
            out.push_back(it->path());
    }
    if (ec)
        return fail(error, "cannot scan mods directory: " + ec.message());
    std::sort(out.begin(), out.end());
    return true;
}

bool scan_version(ModsManager &m, const fs::path &id_folder, const fs::path &version_folder, std::string *error)
{
    const fs::path file = version_folder / "manifest.toml";
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("cannot look at package manifest", file, ec);
    if (!fs::is_regular_file(status))
        return true;
    PackageManifest manifest;
    std::string message;
    if (!manifest_parse(file, manifest, &message))
        return fail(error, file.string() + ": " + message);
    if (id_folder.filename().string() != manifest.id || version_folder.filename().string() != manifest.version)
        return fail(error, "package directory does not match manifest: " + file.string());
    if (manifest.id == kEnginePackageId)
        return fail(error, "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.");
    manifest.root_folder = version_folder;
    m.installed[manifest.id][manifest.version] = std::move(manifest);
    return true;
}

} // namespace

void mods_test_set_store(const InstalledPackages &packages)
{
    test_store() = packages;
}

void mods_test_reset_store()
{
    test_store().clear();
}

bool mods_scan_packages(std::string *error)
{
    ModsManager &m = mods_context();
    m.installed.clear();
    const fs::path packages = m.mods_folder / "packages";
    std::error_code ec;
    fs::create_directories(packages, ec);
    if (ec)
        return fail(error, "cannot create mods directory: " + ec.message());
    std::vector<fs::path> ids, versions;
    if (!list_folders(packages, ids, error))
        return false;
    for (const fs::path &id_folder : ids) {
        if (!list_folders(id_folder, versions, error))
            return false;
        for (const fs::path &version_folder : versions)
            if (!scan_version(m, id_folder, version_folder, error))
                return false;
    }
    for (const auto &[id, versions_of] : test_store())
        for (const auto &[version, manifest] : versions_of)
            m.installed[id][version] = manifest;
    m.installed[kEnginePackageId]["1.0.0"] = mods_engine_package(m);
    return true;
}
