// The SHA-256 of a ROM file as the mod runtime identifies it: a 512-byte
// copier header in front of the image is left out.
#include "core/hash/hash.h"
#include "mods/archive/zip_reader.h"
#include "mods/mods.h"

bool mods_file_sha256_hex(const std::filesystem::path &file, std::string &digest, std::string *error)
{
    std::vector<uint8_t> bytes;
    if (!package_read_archive_file(file.string(), bytes, error))
        return false;
    size_t skip = (bytes.size() >= 512 && bytes.size() % 32768 == 512) ? 512 : 0;
    uint8_t sum[32];
    sha256_buffer(bytes.data() + skip, bytes.size() - skip, sum);
    static const char kHex[] = "0123456789abcdef";
    digest.clear();
    for (uint8_t b : sum) {
        digest.push_back(kHex[b >> 4]);
        digest.push_back(kHex[b & 15]);
    }
    return true;
}
