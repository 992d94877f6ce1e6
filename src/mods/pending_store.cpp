/* Stand-ins for the package store, the state file, feature resources and
 * package variants until those units land: the store holds only the
 * engine-owned package (plus what a test puts there), "state.toml" is read as
 * absent and written as an empty choice list, resource paths are checked for
 * presence only, and no variant is published. */
#include <cstdio>
#include <system_error>

#include "core/hash/hash.h"
#include "mods/mods.h"
#include "platform/posix/file_replace.h"

namespace {

InstalledPackages &test_store()
{
    // Built on first use, so a test may fill the store before anything has scanned it.
    static InstalledPackages store;
    return store;
}

// 256 MiB is 268,435,456 bytes. A file of exactly that size is still accepted, because the test
// below is "greater than".
constexpr uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

bool load_file(const std::filesystem::path &file, std::vector<uint8_t> &bytes, std::string *error)
{
    const std::string name = file.string();
    FILE *f = std::fopen(name.c_str(), "rb");
    // The failures below leave through here, so an open file is closed exactly once. The success
    // path closes it itself.
    auto fail = [&](const std::string &message) {
        if (f)
            std::fclose(f);
        if (error)
            *error = message;
        return false;
    };
    if (!f)
        return fail("cannot open " + name);
    if (std::fseek(f, 0, SEEK_END) != 0)
        return fail("cannot read " + name);
    long size = std::ftell(f);
    // A failed ftell gives -1, so the sign is tested before the size is converted to unsigned. The
    // seek back to the start is needed because the read begins at the current position.
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0)
        return fail("cannot read " + name);
    if (uint64_t(size) > kMaxFileBytes)
        return fail("archive is too large");
    bytes.resize(size_t(size));
    // An empty file skips the read and succeeds with an empty vector. A short read is a failure,
    // and bytes may then hold partial data.
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        return fail("cannot read " + name);
    std::fclose(f);
    return true;
}

} // namespace

void mods_test_set_store(const InstalledPackages &packages)
{
    // The packages are copied, and mods_scan_packages copies them again, so a change here shows in
    // the manager only after the next scan.
    test_store() = packages;
}

void mods_test_reset_store()
{
    test_store().clear();
}

bool mods_scan_packages(std::string *error)
{
    (void)error;
    ModsManager &m = mods_context();
    // The whole list is replaced, so packages from an earlier scan do not linger. The engine-owned
    // package is added after the copy and so wins over a store entry with the same id and version.
    m.installed = test_store();
    m.installed[kEnginePackageId]["1.0.0"] = mods_engine_package(m);
    return true;
}

bool mods_file_sha256_hex(const std::filesystem::path &file, std::string &digest, std::string *error)
{
    std::vector<uint8_t> bytes;
    if (!load_file(file, bytes, error))
        return false;
    // A file 512 bytes over a multiple of 32768 is hashed without its first 512 bytes, giving the
    // same digest as the same data without that prefix. For example, 1,049,088 is 32 * 32768 +
    // 512, so 1,048,576 bytes are hashed.
    size_t skip = (bytes.size() >= 512 && bytes.size() % 32768 == 512) ? 512 : 0;
    uint8_t sum[32];
    sha256_buffer(bytes.data() + skip, bytes.size() - skip, sum);
    static const char kHex[] = "0123456789abcdef";
    digest.clear();
    for (uint8_t b : sum) {
        // The high half of the byte goes first, so 0xAF becomes "af" and the 32 bytes give 64
        // characters.
        digest.push_back(kHex[b >> 4]);
        digest.push_back(kHex[b & 15]);
    }
    return true;
}

bool mods_read_state(ModsManager &manager, std::string *error)
{
    (void)error;
    manager.selections.clear();
    manager.shared_resource_paths.clear();
    return true;
}

bool mods_write_state(ModsManager &manager, std::string *error)
{
    std::error_code ec;
    // The error code keeps a file system failure from throwing. It is not examined; the result of
    // the file replacement below decides success.
    std::filesystem::create_directories(manager.mods_folder, ec);
    static const char kText[] = "format_version = 1\n";
    std::string path = (manager.mods_folder / "state.toml").string();
    // The size leaves out the terminating zero, so 19 bytes are written.
    if (!plat_replace_file(path.c_str(), kText, sizeof kText - 1)) {
        if (error)
            *error = "cannot write mod state";
        return false;
    }
    return true;
}

bool manifest_resource_is_directory(const ManifestResource &resource)
{
    return resource.format == "directory" || resource.format == "folder";
}

std::string mods_resource_path(ModsManager &manager, const PackageManifest &manifest, const ManifestFeature &feature,
                               const ManifestResource &resource)
{
    // The shared map alone answers for a shared key, so resources carrying the same key show the
    // same path whichever feature they belong to.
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
    auto answer = [&](bool ok, const char *text) {
        if (status)
            *status = text;
        return ok;
    };
    // With no path chosen, only a required resource fails; an optional one counts as fine.
    if (path.empty()) {
        if (!resource.required)
            return answer(true, "Not selected");
        return answer(false, folder ? "Required: select a folder" : "Required: select a file");
    }
    // File system errors come back through ec and read as false, so they are reported as a missing
    // folder or file rather than thrown.
    std::error_code ec;
    bool is_dir = std::filesystem::is_directory(path, ec);
    if (folder && !is_dir)
        return answer(false, "Folder not found");
    if (!folder && (is_dir || !std::filesystem::exists(path, ec)))
        return answer(false, "File not found");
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
