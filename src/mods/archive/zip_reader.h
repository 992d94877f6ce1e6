// ZIP archives of mod packages: a narrow reader (one part, stored or deflate,
// no encryption, 32-bit sizes) that loads the whole file, checks every
// central-directory record and name before anything is written, then
// extracts each entry with its CRC-32 checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t kZipMaxArchiveBytes = 268435456;  // 256 MiB, inclusive
constexpr uint64_t kZipMaxExpandedBytes = 268435456; // all entries together
constexpr uint32_t kZipMaxEntries = 4096;
constexpr size_t kZipMaxNameBytes = 512;

struct ZipEntry {
    std::string name; // backslashes turned into '/'; a folder keeps its trailing '/'
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool is_folder = false;
};

// Each takes an optional error text that receives the first failure's message.
bool package_read_archive_file(const std::string &path, std::vector<uint8_t> &out, std::string *error);
bool zip_read_central_directory(const std::vector<uint8_t> &archive, std::vector<ZipEntry> &out,
                                std::string *error);
// True when the name (without a folder's trailing '/') stays inside the
// folder it is created under.
bool zip_entry_path_is_safe(const std::string &name);
bool zip_extract_to_directory(const std::vector<uint8_t> &archive, const std::vector<ZipEntry> &entries,
                              const std::string &target, std::string *error);
