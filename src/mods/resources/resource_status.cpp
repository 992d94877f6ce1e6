// Whether a chosen path satisfies a feature resource, with the status text
// the launcher shows. ROM resources are hashed through a cache keyed by the
// path: a file is hashed again only when its size or modification time
// changes, and the mismatch message is rebuilt only when the expected digest
// or the known-ROM catalogue changes. Size and ROM checks accept regular
// files only, so a FIFO or a device is never opened.
#include <sys/stat.h>

#include "mods/mods.h"

namespace {

constexpr int64_t kRomMaxBytes = 67108864; // 64 MiB
constexpr size_t kVerifyTextBytes = 256;

struct RomCheckCacheEntry {
    int64_t size = 0;
    int64_t write_time = 0;
    std::string digest;
    std::string compared_digest;
    std::string message;
    uint32_t catalogue_generation = 0;
};

ModsRomVerifyFn g_rom_verifier = nullptr;

std::map<std::string, RomCheckCacheEntry> &mods_rom_check_cache()
{
    static std::map<std::string, RomCheckCacheEntry> cache; // first use is guarded by the language
    return cache;
}

// Size and modification time (nanoseconds) of a regular file, links
// followed; false for anything else.
bool regular_file_info(const std::string &path, int64_t &size, int64_t &write_time)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = int64_t(st.st_size);
    write_time = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return true;
}

bool is_folder(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The mismatch message for a ROM whose digest is not the expected one.
std::string mismatch_message(const std::string &path, const std::string &expected)
{
    if (g_rom_verifier) {
        char text[kVerifyTextBytes] = {};
        int status = g_rom_verifier(path.c_str(), mods_rom_catalog_entries(), mods_rom_catalog_count(),
                                    expected.c_str(), nullptr, nullptr, nullptr, text, sizeof text);
        text[sizeof text - 1] = '\0';
        if (status != 0 && text[0])
            return text;
    }
    return "Wrong ROM: select the original supported version";
}

class StatusAnswer {
public:
    explicit StatusAnswer(std::string *text) : text_(text) {}
    bool operator()(bool satisfied, const std::string &text) const
    {
        if (text_)
            *text_ = text;
        return satisfied;
    }
    bool wanted() const { return text_ != nullptr; }

private:
    std::string *text_;
};

bool rom_check(const ManifestResource &resource, const std::string &path, const StatusAnswer &answer)
{
    int64_t size = 0, write_time = 0;
    if (!regular_file_info(path, size, write_time) || size > kRomMaxBytes)
        return answer(false, "ROM size is invalid");
    RomCheckCacheEntry &entry = mods_rom_check_cache()[path];
    if (entry.digest.empty() || entry.size != size || entry.write_time != write_time) {
        std::string digest;
        if (!mods_file_sha256_hex(path, digest)) {
            mods_rom_check_cache().erase(path);
            return answer(false, "Cannot read ROM");
        }
        entry = RomCheckCacheEntry{size, write_time, digest, "", "", 0};
    }
    if (entry.digest == resource.normalized_sha256)
        return answer(true, "ROM verified");
    if (!answer.wanted())
        return false;
    const uint32_t generation = mods_rom_catalog_generation();
    if (entry.compared_digest != resource.normalized_sha256 || entry.catalogue_generation != generation ||
        entry.message.empty()) {
        entry.message = mismatch_message(path, resource.normalized_sha256);
        entry.compared_digest = resource.normalized_sha256;
        entry.catalogue_generation = generation;
    }
    return answer(false, entry.message);
}

} // namespace

bool mods_resource_status(const ManifestResource &resource, const std::string &path, std::string *status)
{
    const StatusAnswer answer(status);
    const bool folder = manifest_resource_is_directory(resource);
    if (path.empty()) {
        if (!resource.required)
            return answer(true, "Not selected");
        return answer(false, folder ? "Required: select a folder" : "Required: select a file");
    }
    if (folder && !is_folder(path))
        return answer(false, "Folder not found");
    if (!folder && (!exists(path) || is_folder(path)))
        return answer(false, "File not found");
    if (!folder && resource.size > 0) {
        int64_t size = 0, write_time = 0;
        if (!regular_file_info(path, size, write_time) || size != resource.size)
            return answer(false, "File size does not match");
    }
    if (!resource.normalized_sha256.empty())
        return rom_check(resource, path, answer);
    return answer(true, resource.normalized_sha1.empty() ? "Selected" : "Selected; identity verified at launch");
}

void mods_set_rom_verifier(ModsRomVerifyFn verify)
{
    g_rom_verifier = verify;
}

void mods_forget_rom_checks()
{
    mods_rom_check_cache().clear();
}
