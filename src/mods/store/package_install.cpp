// Installing a ".snesmod" archive: every entry is checked and extracted into
// a staging folder of its own, the manifest is read from there once, and the
// folder is published as packages/<id>/<version> with one rename. Whatever a
// scan would refuse is refused here, before publishing, so an install never
// leaves a folder that a later scan cannot load. Any failure after the
// staging folder exists removes it again. What is already at the
// destination is deleted only when it is a package folder the caller may
// replace; a symbolic link on the way, or a folder without a manifest, is
// refused and left as it is.
#include <chrono>
#include <system_error>

#include "mods/archive/zip_reader.h"
#include "mods/manifest/manifest_limits.h"
#include "mods/mods.h"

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
    // Creates mods_folder/.staging-<n>, <n> the monotonic clock in
    // nanoseconds; a folder of that name already present is never shared.
    bool create(const fs::path &mods_folder, std::string *error)
    {
        std::error_code ec;
        fs::create_directories(mods_folder, ec);
        for (int attempt = 0; attempt < 64; attempt++) {
            auto now = std::chrono::steady_clock::now().time_since_epoch();
            auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
            fs::path candidate = mods_folder / (".staging-" + std::to_string(count));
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
// there. Nothing is written or deleted through a symbolic link on the way
// (it would reach a folder outside the mods folder), and a folder without a
// manifest is no package the user was ever shown: both are refused, named,
// and left as they are. A package folder that is there is replaced only when
// the caller allows it.
bool make_room(const fs::path &destination, const PackageManifest &manifest, const ModsReplaceCheck &replace,
               std::string *error)
{
    const std::string what = "cannot install " + manifest.id + " " + manifest.version + ": ";
    const fs::path packages = destination.parent_path().parent_path();
    const fs::path link = mods_store_first_link(packages, manifest.id, manifest.version);
    if (!link.empty())
        return fail(error, what + link.string() + " is a symbolic link; nothing is written through it");
    const fs::file_status status = fs::symlink_status(destination); // an error other than "not found" throws
    if (!fs::exists(status))
        return true;
    std::error_code ec;
    if (!fs::is_directory(status) || !fs::is_regular_file(fs::symlink_status(destination / "manifest.toml", ec)))
        return fail(error, what + destination.string() +
                               " is not a package folder (it has no manifest.toml) and is left as it is; move it "
                               "away first");
    if (!replace || !replace(manifest.id, manifest.version))
        return fail(error, manifest.id + " " + manifest.version + " is already installed");
    fs::remove_all(destination, ec);
    if (ec)
        return fail(error, "cannot replace the installed package: " + ec.message());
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
    const ZipEntry *manifest_entry = root_manifest(entries);
    if (!manifest_entry)
        return fail(error, "archive has no root manifest.toml");
    // Known from the directory: nothing is unpacked for a manifest the
    // reader would refuse for its size.
    if (manifest_entry->uncompressed_size > kManifestMaxBytes)
        return fail(error, "manifest.toml is larger than " + std::to_string(kManifestMaxBytes) + " bytes");

    StagingFolder staging;
    if (!staging.create(mods_folder, error) ||
        !zip_extract_to_directory(bytes, entries, staging.path().string(), error))
        return false;
    PackageManifest manifest;
    if (!manifest_parse(staging.path() / "manifest.toml", manifest, error) || !mods_check_package(manifest, error))
        return false;

    const fs::path destination = mods_folder / "packages" / manifest.id / manifest.version;
    if (!make_room(destination, manifest, replace, error))
        return false;
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (!ec)
        fs::rename(staging.path(), destination, ec);
    if (ec)
        return fail(error, "cannot publish installed package: " + ec.message());
    staging.release();
    package_id = manifest.id;
    version = manifest.version;
    if (installed) {
        manifest.root_folder = destination;
        *installed = std::move(manifest);
    }
    return true;
}
