// ZIP reading: the end record, the central-directory walk with every check
// run up front, path safety and extraction. All offset arithmetic is 64-bit,
// so sums of 32-bit fields cannot wrap past a bound. The directory's records
// must end before the end record: a cut directory never reads the end
// record's bytes as a name. Names quoted in messages are made printable.
#include "mods/archive/zip_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/hash/hash.h"
#include "mods/archive/inflate.h"
#include "mods/mods.h"
#include "platform/posix/file_read.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndRecordBytes = 22;
constexpr size_t kCentralRecordBytes = 46;
constexpr size_t kLocalRecordBytes = 30;
constexpr size_t kEndSearchWindow = kEndRecordBytes + 65535;

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

// Position of the last end record in the search window, or -1.
int64_t find_end_record(const std::vector<uint8_t> &a)
{
    size_t lowest = a.size() > kEndSearchWindow ? a.size() - kEndSearchWindow : 0;
    for (size_t pos = a.size() - kEndRecordBytes + 1; pos-- > lowest;)
        if (le32(&a[pos]) == kEndSignature)
            return int64_t(pos);
    return -1;
}

bool has_control_byte(const std::string &name)
{
    for (unsigned char c : name)
        if (c < 0x20)
            return true;
    return false;
}

// An entry name as a message quotes it.
std::string quoted_name(const std::string &name)
{
    return mods_message_text(name, kZipMaxNameBytes);
}

// Reads one central-directory record at pos into entry; pos moves past it.
// The record must end at or before limit (where the end record starts).
bool read_central_record(const std::vector<uint8_t> &a, uint64_t limit, uint64_t &pos, ZipEntry &entry,
                         std::string *error)
{
    if (pos > limit || limit - pos < kCentralRecordBytes || le32(&a[pos]) != kCentralSignature)
        return fail(error, "ZIP entry record is invalid");
    const uint8_t *r = &a[pos];
    if (le16(r + 8) & 1)
        return fail(error, "encrypted ZIP entries are not supported");
    uint16_t method = le16(r + 10);
    if (method != 0 && method != 8)
        return fail(error, "ZIP compression method is not supported");
    uint64_t name_len = le16(r + 28);
    uint64_t next = pos + kCentralRecordBytes + name_len + le16(r + 30) + le16(r + 32);
    if (next > limit)
        return fail(error, "ZIP entry name is truncated");

    entry.name.assign(reinterpret_cast<const char *>(r + kCentralRecordBytes), size_t(name_len));
    for (char &c : entry.name)
        if (c == '\\')
            c = '/';
    entry.is_folder = !entry.name.empty() && entry.name.back() == '/';
    std::string checked = entry.is_folder ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
    if (has_control_byte(entry.name) || !zip_entry_path_is_safe(checked))
        return fail(error, "unsafe ZIP path: " + quoted_name(entry.name));
    entry.method = method;
    entry.crc32 = le32(r + 16);
    entry.compressed_size = le32(r + 20);
    entry.uncompressed_size = le32(r + 24);
    entry.local_header_offset = le32(r + 42);
    pos = next;
    return true;
}

// The entry's bytes after decompression, checked against its CRC-32.
bool entry_data(const std::vector<uint8_t> &a, const ZipEntry &e, std::vector<uint8_t> &data, std::string *error)
{
    uint64_t local = e.local_header_offset;
    if (local + kLocalRecordBytes > a.size() || le32(&a[size_t(local)]) != kLocalSignature)
        return fail(error, "ZIP local entry is invalid");
    const uint8_t *l = &a[size_t(local)];
    uint64_t start = local + kLocalRecordBytes + le16(l + 26) + le16(l + 28);
    if (start + e.compressed_size > a.size())
        return fail(error, "ZIP entry payload is invalid");
    const uint8_t *src = a.data() + start;
    if (e.method == 8) {
        if (!inflate_raw(src, e.compressed_size, e.uncompressed_size, data))
            return fail(error, "cannot inflate ZIP entry: " + quoted_name(e.name));
    } else {
        if (e.compressed_size != e.uncompressed_size)
            return fail(error, "stored ZIP entry has inconsistent size");
        data.assign(src, src + e.compressed_size);
    }
    if (crc32_buffer(data.data(), e.uncompressed_size) != e.crc32)
        return fail(error, "ZIP entry checksum failed: " + quoted_name(e.name));
    return true;
}

bool write_file(const fs::path &dest, const std::vector<uint8_t> &data)
{
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    out.flush();
    return bool(out);
}

} // namespace

bool package_read_archive_file(const std::string &path, std::vector<uint8_t> &out, std::string *error)
{
    // A folder, a FIFO or a device is refused with what it is, never waited
    // on; a file past the bound before a byte of it is read.
    PlatOpenRefusal why = kPlatOpen_Ok;
    uint64_t size = 0;
    FILE *f = plat_open_bounded(path.c_str(), kZipMaxArchiveBytes, &size, &why);
    if (!f) {
        if (why == kPlatOpen_TooLarge)
            return fail(error, "archive is too large");
        if (why == kPlatOpen_Missing)
            return fail(error, "cannot open " + path);
        return fail(error, "cannot open " + path + ": " + plat_refusal_string(why, errno));
    }
    // Read into the vector itself (an archive may take 256 MiB); one byte
    // more than the size examined tells a file that grew meanwhile.
    out.assign(size_t(size) + 1, 0);
    size_t got = std::fread(out.data(), 1, out.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || got > size) {
        out.clear();
        return fail(error, failed ? "cannot read " + path : "archive changed while it was read: " + path);
    }
    out.resize(got);
    return true;
}

bool zip_read_central_directory(const std::vector<uint8_t> &a, std::vector<ZipEntry> &out, std::string *error)
{
    if (a.size() < kEndRecordBytes)
        return fail(error, "not a ZIP archive");
    int64_t end = find_end_record(a);
    if (end < 0)
        return fail(error, "ZIP end record is missing");
    const uint8_t *e = &a[size_t(end)];
    uint32_t count = le16(e + 10);
    uint64_t dir_size = le32(e + 12), dir_offset = le32(e + 16);
    if (count > kZipMaxEntries)
        return fail(error, "ZIP archive has more than " + std::to_string(kZipMaxEntries) + " entries");
    if (dir_offset + dir_size > a.size())
        return fail(error, "ZIP central directory is invalid");
    uint64_t pos = dir_offset, expanded = 0;
    std::vector<ZipEntry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        ZipEntry entry;
        if (!read_central_record(a, uint64_t(end), pos, entry, error))
            return false;
        expanded += entry.uncompressed_size;
        if (expanded > kZipMaxExpandedBytes)
            return fail(error, "expanded archive exceeds the size limit");
        entries.push_back(std::move(entry));
    }
    out.insert(out.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    return true;
}

bool zip_entry_path_is_safe(const std::string &name)
{
    if (name.empty() || name.size() > kZipMaxNameBytes)
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
        name[1] == ':')
        return false;
    if (name.find('\0') != std::string::npos)
        return false;
    std::string unified = name;
    for (char &c : unified)
        if (c == '\\')
            c = '/';
    fs::path normal = fs::path(unified).lexically_normal();
    std::string text = normal.generic_string();
    if (text.empty())
        return false;
    // Split on '/' so that an empty last component (a trailing separator)
    // is seen too.
    size_t start = 0;
    for (;;) {
        size_t slash = text.find('/', start);
        std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

bool zip_extract_to_directory(const std::vector<uint8_t> &a, const std::vector<ZipEntry> &entries,
                              const std::string &target, std::string *error)
{
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec)
        return fail(error, "cannot create staging directory: " + ec.message());
    std::vector<uint8_t> data;
    for (const ZipEntry &e : entries) {
        fs::path dest = fs::path(target) / e.name;
        if (e.is_folder) {
            fs::create_directories(dest, ec);
            if (ec)
                return fail(error, "cannot create archive directory: " + ec.message());
            continue;
        }
        if (!entry_data(a, e, data, error))
            return false;
        fs::create_directories(dest.parent_path(), ec);
        if (ec)
            return fail(error, "cannot create archive parent directory: " + ec.message());
        if (!write_file(dest, data))
            return fail(error, "cannot extract archive entry: " + quoted_name(e.name));
    }
    return true;
}
