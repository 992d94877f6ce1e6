// Stamps of package folders: what a folder and everything under it are on
// disk, read without following links. A scan stamps each folder it cannot
// load; before an install replaces such a folder, or a Remove deletes it,
// the folder is stamped again and must match, so neither a folder the user
// put there after the page listed the old one, nor a file the user added,
// wrote or renamed anywhere inside it since, is ever taken for what the page
// showed.
//
// Every entry counts with its path in the folder, its type and mode, device,
// inode, size, and modification and change times. The change time is what
// catches an edit whatever else it keeps: the kernel moves it on every
// write, mode change or rename, and nobody can set it back. The records are
// sorted (the order a folder lists in may vary) and folded into one SHA-256,
// so a stamp stays small however large the folder is. A folder whose walk
// cannot be finished (an entry that cannot be read, more entries than
// kModFolderStampMaxEntries) is not stamped at all: its stamp says why, and
// the callers then refuse rather than guess.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/hash/hash.h"
#include "mods/mods.h"

namespace fs = std::filesystem;

namespace {

int64_t nanoseconds(const struct timespec &t)
{
    return int64_t(t.tv_sec) * 1000000000 + int64_t(t.tv_nsec);
}

void put(std::string &out, uint64_t value)
{
    for (int i = 0; i < 8; i++)
        out.push_back(char(value >> (8 * i)));
}

// One entry's record: its path in the folder, its length first (so no two
// paths run together), then what lstat says of it.
std::string entry_record(const std::string &relative, const struct stat &st)
{
    std::string record;
    put(record, relative.size());
    record += relative;
    put(record, uint64_t(st.st_mode));
    put(record, uint64_t(st.st_dev));
    put(record, uint64_t(st.st_ino));
    put(record, uint64_t(st.st_size));
    put(record, uint64_t(nanoseconds(st.st_mtim)));
    put(record, uint64_t(nanoseconds(st.st_ctim)));
    return record;
}

// A path in the folder as a reason names it.
std::string shown(const fs::path &relative)
{
    return relative.empty() ? std::string("the folder") : mods_message_text(relative.string(), 256);
}

// The records of every entry under root, a folder, in no set order; false
// with the reason in why when the walk cannot be finished. Links are
// recorded as links, never followed.
bool walk_tree(const fs::path &root, std::vector<std::string> &records, std::string &why)
{
    std::vector<fs::path> folders{fs::path()}; // still to list, relative to root
    while (!folders.empty()) {
        const fs::path relative = folders.back();
        folders.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(relative.empty() ? root : root / relative, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (records.size() >= kModFolderStampMaxEntries) {
                why = "it holds more than " + std::to_string(kModFolderStampMaxEntries) + " entries";
                return false;
            }
            const fs::path entry = relative / it->path().filename();
            struct stat st;
            if (lstat(it->path().c_str(), &st) != 0) {
                why = "cannot read " + shown(entry) + ": " + std::strerror(errno);
                return false;
            }
            records.push_back(entry_record(entry.string(), st));
            if (S_ISDIR(st.st_mode))
                folders.push_back(entry);
        }
        if (ec) {
            why = "cannot read " + shown(relative) + ": " + ec.message();
            return false;
        }
    }
    return true;
}

} // namespace

ModFolderStamp mods_folder_stamp(const fs::path &folder)
{
    ModFolderStamp stamp;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT)
            stamp.unstampable = "cannot read the folder: " + std::string(std::strerror(errno));
        return stamp;
    }
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.modified_ns = nanoseconds(st.st_mtim);
    stamp.changed_ns = nanoseconds(st.st_ctim);
    std::vector<std::string> records;
    if (S_ISDIR(st.st_mode) && !walk_tree(folder, records, stamp.unstampable))
        return stamp;
    std::sort(records.begin(), records.end());
    std::string all;
    for (const std::string &record : records)
        all += record;
    sha256_buffer(all.data(), all.size(), stamp.tree.data());
    return stamp;
}
