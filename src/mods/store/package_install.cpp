// Installing a ".snesmod" archive: every entry is checked and extracted into
// a staging folder of its own, the manifest is read from there once, and the
// folder is published as packages/<id>/<version> with one rename. The
// staging folder lies in the packages folder itself, so that rename never
// crosses file systems, even when the packages folder is a link or a mount
// on another disk. Whatever a scan would refuse is refused here, before
// publishing, so an install never leaves a folder that a later scan cannot
// load. Any failure after the staging folder exists removes it again. What
// is already at the destination is replaced only when it is a package folder
// the caller may replace, and only by moving it aside first: it is deleted
// once the new folder is in place, and put back when publishing fails. A
// symbolic link on the way, or a folder without a manifest, is refused and
// left as it is.
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <system_error>

#include "mods/archive/zip_reader.h"
#include "mods/manifest/manifest_limits.h"
#include "mods/mods.h"
#include "platform/posix/file_replace.h"

namespace fs = std::filesystem;

namespace {

bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

// Removes the staging folder with its contents unless released.
class StagingFolder {
public:
    ~StagingFolder()
    {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    // Creates packages/.staging-<n>, <n> the monotonic clock in
    // nanoseconds; a folder of that name already present is never shared.
    bool create(const fs::path &packages, std::string *error)
    {
        std::error_code ec;
        fs::create_directories(packages, ec);
        for (int attempt = 0; attempt < 64; attempt++) {
            auto now = std::chrono::steady_clock::now().time_since_epoch();
            auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
            fs::path candidate = packages / (".staging-" + std::to_string(count));
            ec.clear();
            if (fs::create_directory(candidate, ec)) {
                path_ = candidate;
                return true;
            }
            if (ec)
                break;
        }
        return fail(error, "cannot create staging directory: " +
                               (ec ? ec.message() : std::string("a folder of that name exists")));
    }
    const fs::path &path() const { return path_; }
    void release() { path_.clear(); }

private:
    fs::path path_;
};

const ZipEntry *root_manifest(const std::vector<ZipEntry> &entries)
{
    for (const ZipEntry &e : entries)
        if (!e.is_folder && e.name == "manifest.toml")
            return &e;
    return nullptr;
}

// What the install may do with packages/<id>/<version> before it publishes
// there: publish into a free place, or replace the package folder there.
// Nothing is written or deleted through a symbolic link on the way (it would
// reach a folder outside the mods folder), and a folder without a manifest
// is no package the user was ever shown: both are refused, named, and left
// as they are. A package folder that is there is replaced only when the
// caller allows it, asked now, just before it is replaced.
enum class Room { refused, free, replace };

Room make_room(const fs::path &destination, const PackageManifest &manifest, const ModsReplaceCheck &replace,
               std::string *error)
{
    const std::string what = "cannot install " + manifest.id + " " + manifest.version + ": ";
    const fs::path packages = destination.parent_path().parent_path();
    const fs::path link = mods_store_first_link(packages, manifest.id, manifest.version);
    if (!link.empty()) {
        fail(error, what + link.string() + " is a symbolic link; nothing is written through it");
        return Room::refused;
    }
    const fs::file_status status = fs::symlink_status(destination); // an error other than "not found" throws
    if (!fs::exists(status))
        return Room::free;
    std::error_code ec;
    if (!fs::is_directory(status) || !fs::is_regular_file(fs::symlink_status(destination / "manifest.toml", ec))) {
        fail(error, what + destination.string() +
                        " is not a package folder (it has no manifest.toml) and is left as it is; move it away "
                        "first");
        return Room::refused;
    }
    std::string why;
    if (!replace || !replace(manifest.id, manifest.version, &why)) {
        fail(error, why.empty() ? manifest.id + " " + manifest.version + " is already installed" : why);
        return Room::refused;
    }
    return Room::replace;
}

// A free name in the id folder for the folder being replaced while the new
// one is published: "<version>.replaced-<n>". Should the program stop in
// between, the folder stays there (the page lists it as a package that
// failed to load, as its name no longer matches its manifest).
// Empty when no free name is found.
fs::path aside_name(const fs::path &destination)
{
    const std::string base = destination.filename().string() + ".replaced-";
    for (int n = 1; n <= 1000; n++) {
        fs::path candidate = destination.parent_path() / (base + std::to_string(n));
        std::error_code ec;
        if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found)
            return candidate;
    }
    return {};
}

// Renames the staging folder to the destination. A folder being replaced is
// moved aside first and deleted only after the rename; if the rename fails
// it is moved back, and an id folder made here is removed again, so a failed
// publish leaves the store as it was. Each rename and the delete is a step
// of plat_file_step, where the crash tests stop the program.
bool publish(const fs::path &staging, const fs::path &destination, bool replacing, std::string *error)
{
    const fs::path id_folder = destination.parent_path();
    std::error_code ec;
    const bool made_id_folder = !fs::exists(fs::symlink_status(id_folder, ec));
    fs::create_directories(id_folder, ec);
    if (ec)
        return fail(error, "cannot publish installed package: " + ec.message());
    fs::path aside;
    if (replacing) {
        aside = aside_name(destination);
        if (aside.empty()) {
            ec = std::make_error_code(std::errc::file_exists);
        } else {
            plat_file_step("rename", destination.c_str());
            fs::rename(destination, aside, ec);
        }
        if (ec)
            return fail(error, "cannot replace the installed package: " + ec.message());
    }
    plat_file_step("rename", staging.c_str());
    fs::rename(staging, destination, ec);
    if (ec) {
        std::string message = "cannot publish installed package: " + ec.message();
        std::error_code back;
        if (!aside.empty())
            fs::rename(aside, destination, back);
        if (back)
            message += "; the folder it was to replace is kept as " + aside.string();
        if (made_id_folder)
            fs::remove(id_folder, back); // only while it is empty
        return fail(error, message);
    }
    if (!aside.empty()) {
        plat_file_step("unlink", aside.c_str());
        fs::remove_all(aside, ec);
        if (ec)
            std::fprintf(stderr, "mods: the replaced package folder %s could not be deleted: %s\n",
                         mods_message_text(aside.string(), 1024).c_str(), ec.message().c_str());
    }
    return true;
}

} // namespace

fs::path mods_store_first_link(const fs::path &packages, const std::string &id_folder,
                               const std::string &version_folder)
{
    fs::path at = packages;
    for (const std::string *name : {&id_folder, &version_folder}) {
        if (name->empty())
            break;
        at /= *name;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        if (fs::is_symlink(status))
            return at;
        if (!fs::is_directory(status))
            break; // nothing there, or no folder: nothing below it is reached through a link
    }
    return {};
}

bool mods_version_is_folder_name(const std::string &version)
{
    if (version.empty() || version == "." || version == "..")
        return false;
    for (unsigned char c : version)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    return true;
}

bool mods_check_package(const PackageManifest &manifest, std::string *error)
{
    if (manifest.id == kEnginePackageId)
        return fail(error, kEngineOwnedMessage);
    if (!mods_version_is_folder_name(manifest.version))
        return fail(error, "package version cannot be used as a folder name: " +
                               mods_message_text(manifest.version, kManifestQuoteBytes));
    return mods_check_record_fit(manifest, error);
}

bool package_install_archive(const fs::path &mods_folder, const fs::path &archive, std::string &package_id,
                             std::string &version, std::string *error, const ModsReplaceCheck &replace,
                             PackageManifest *installed)
{
    if (archive.extension() != ".snesmod")
        return fail(error, "SNES mod archives must use the .snesmod extension");
    std::vector<uint8_t> bytes;
    std::vector<ZipEntry> entries;
    if (!package_read_archive_file(archive.string(), bytes, error) ||
        !zip_read_central_directory(bytes, entries, error))
        return false;
    // Two entries of one name would unpack one over the other: which one the
    // package holds would depend on their order.
    std::set<std::string> names;
    for (const ZipEntry &e : entries) {
        std::string name = e.name;
        while (!name.empty() && name.back() == '/')
            name.pop_back();
        if (!names.insert(name).second)
            return fail(error, "archive holds two entries named '" + mods_message_text(name, kManifestQuoteBytes) + "'" +
                                   "; it is not installed");
    }
    const ZipEntry *manifest_entry = root_manifest(entries);
    if (!manifest_entry)
        return fail(error, names.count("manifest.toml") ? "archive's root manifest.toml is a folder, not a file"
                                                        : "archive has no root manifest.toml");
    // Known from the directory: nothing is unpacked for a manifest the
    // reader would refuse for its size.
    if (manifest_entry->uncompressed_size > kManifestMaxBytes)
        return fail(error, "manifest.toml is larger than " + std::to_string(kManifestMaxBytes) + " bytes");

    const fs::path packages = mods_folder / "packages";
    StagingFolder staging;
    if (!staging.create(packages, error) ||
        !zip_extract_to_directory(bytes, entries, staging.path().string(), error))
        return false;
    PackageManifest manifest;
    if (!manifest_parse(staging.path() / "manifest.toml", manifest, error) || !mods_check_package(manifest, error))
        return false;

    const fs::path destination = packages / manifest.id / manifest.version;
    const Room room = make_room(destination, manifest, replace, error);
    if (room == Room::refused || !publish(staging.path(), destination, room == Room::replace, error))
        return false;
    staging.release();
    package_id = manifest.id;
    version = manifest.version;
    if (installed) {
        manifest.root_folder = destination;
        *installed = std::move(manifest);
    }
    return true;
}
