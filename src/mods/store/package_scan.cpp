// Reading the package store: every packages/<id>/<version>/manifest.toml,
// whose folder names must match the manifest, then the engine-owned
// Coverage Capture package. A version folder that cannot be loaded (a bad
// manifest placed by hand, a folder that does not match, the engine-owned
// id) is left out and reported, so one bad package never takes the others
// or the Mods page with it. The staging folders of installs in progress
// (packages/.staging-<n>) are no packages and are passed over.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "mods/mods.h"

namespace fs = std::filesystem;

namespace {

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

void report(ModsManager &m, const fs::path &id_folder, const fs::path &version_folder, const fs::path &file,
            const std::string &message, const ModFolderStamp &stamp)
{
    ModLoadFailure f{id_folder.filename().string(), version_folder.filename().string(), file.string(), message,
                     stamp};
    std::fprintf(stderr, "mods: skipped package %s: %s\n", mods_message_text(f.path, 1024).c_str(),
                 mods_message_text(f.message, 1024).c_str());
    m.load_failures.push_back(std::move(f));
}

void scan_version(ModsManager &m, const fs::path &id_folder, const fs::path &version_folder)
{
    PackageManifest manifest;
    std::string message;
    switch (mods_read_version_folder(id_folder, version_folder, manifest, message)) {
    case ModFolderVerdict::not_a_package:
        return;
    case ModFolderVerdict::fails:
        // Stamped once it failed (only the folders the page lists are
        // walked), before the page lists it: whatever changes from here on
        // is a change after the listing. A manifest mended while it was read
        // is caught too: the folder must still fail when it is checked.
        report(m, id_folder, version_folder, version_folder / "manifest.toml", message,
               mods_folder_stamp(version_folder));
        return;
    case ModFolderVerdict::loads:
        manifest.root_folder = version_folder;
        mods_store_add(std::move(manifest));
        return;
    }
}

} // namespace

ModFolderVerdict mods_read_version_folder(const fs::path &id_folder, const fs::path &version_folder,
                                         PackageManifest &manifest, std::string &message)
{
    const fs::path file = version_folder / "manifest.toml";
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        message = "cannot look at the package manifest: " + ec.message();
        return ModFolderVerdict::fails;
    }
    if (!fs::is_regular_file(status))
        return ModFolderVerdict::not_a_package;
    if (!manifest_parse(file, manifest, &message))
        return ModFolderVerdict::fails;
    if (id_folder.filename().string() != manifest.id || version_folder.filename().string() != manifest.version) {
        message = "package directory does not match manifest: " + file.string();
        return ModFolderVerdict::fails;
    }
    if (!mods_check_package(manifest, &message))
        return ModFolderVerdict::fails;
    return ModFolderVerdict::loads;
}

bool mods_load_failure_unchanged(const ModsManager &manager, const ModLoadFailure &failure, std::string *why)
{
    const auto say = [why](const std::string &text) {
        if (why)
            *why = text;
        return false;
    };
    const fs::path id_folder = manager.mods_folder / "packages" / failure.package_folder;
    const fs::path folder = failure.version_folder.empty() ? id_folder : id_folder / failure.version_folder;
    const ModFolderStamp now = mods_folder_stamp(folder);
    const std::string &unstampable = now.unstampable.empty() ? failure.stamp.unstampable : now.unstampable;
    if (!unstampable.empty())
        return say("cannot be checked against the package list (" + unstampable + ")");
    const std::string changed = "changed after the package list was read";
    if (now != failure.stamp)
        return say(changed);
    if (failure.version_folder.empty())
        return true;
    PackageManifest manifest;
    std::string message;
    if (mods_read_version_folder(id_folder, folder, manifest, message) != ModFolderVerdict::fails)
        return say(changed);
    return true;
}

void mods_load_failure_moved_back(const ModsManager &manager, ModLoadFailure &failure)
{
    const fs::path folder = manager.mods_folder / "packages" / failure.package_folder / failure.version_folder;
    const ModFolderStamp now = mods_folder_stamp(folder);
    ModFolderStamp listed = failure.stamp;
    listed.changed_ns = now.changed_ns;
    if (now == listed)
        failure.stamp = now;
}

void mods_store_add(PackageManifest manifest)
{
    manifest_build_index(manifest);
    ModsManager &m = mods_context();
    const std::string id = manifest.id, version = manifest.version;
    m.installed[id][version] = std::move(manifest);
    mods_lists_changed();
}

bool mods_scan_packages(std::string *error)
{
    ModsManager &m = mods_context();
    m.installed.clear();
    m.load_failures.clear();
    mods_lists_changed();
    const fs::path packages = m.mods_folder / "packages";
    std::error_code ec;
    fs::create_directories(packages, ec);
    if (ec)
        return fail(error, "cannot create mods directory: " + ec.message());
    std::vector<fs::path> ids, versions;
    if (!list_folders(packages, ids, error))
        return false;
    for (const fs::path &id_folder : ids) {
        if (mods_is_staging_name(id_folder.filename().string()))
            continue;
        std::string message;
        if (!list_folders(id_folder, versions, &message)) {
            report(m, id_folder, fs::path(), id_folder, message, mods_folder_stamp(id_folder));
            continue;
        }
        for (const fs::path &version_folder : versions)
            scan_version(m, id_folder, version_folder);
    }
    mods_store_add(mods_engine_package(m));
    return true;
}
