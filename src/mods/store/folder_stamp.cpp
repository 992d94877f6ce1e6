// Stamps of package folders: what a folder and the manifest in it are on
// disk (device, inode, times, the manifest's size), read without following
// links. A scan stamps each folder it cannot load; before an install
// replaces such a folder, or a Remove deletes it, the folder is stamped again
// and must match, so a folder the user put there after the page listed the
// old one is never taken for it.
#include <sys/stat.h>

#include "mods/mods.h"

namespace fs = std::filesystem;

namespace {

int64_t nanoseconds(const struct timespec &t)
{
    return int64_t(t.tv_sec) * 1000000000 + int64_t(t.tv_nsec);
}

} // namespace

ModFolderStamp mods_folder_stamp(const fs::path &folder)
{
    ModFolderStamp stamp;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0)
        return stamp;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.modified_ns = nanoseconds(st.st_mtim);
    stamp.changed_ns = nanoseconds(st.st_ctim);
    if (lstat((folder / "manifest.toml").c_str(), &st) != 0)
        return stamp;
    stamp.manifest_inode = uint64_t(st.st_ino);
    stamp.manifest_size = uint64_t(st.st_size);
    stamp.manifest_modified_ns = nanoseconds(st.st_mtim);
    stamp.manifest_changed_ns = nanoseconds(st.st_ctim);
    return stamp;
}
