// Sweeping the staging folders of installs that never finished: an install
// unpacks into packages/.staging-<n> (<n> decimal digits; earlier versions
// used mods folder/.staging-<n>) and renames it away when it publishes, or
// deletes it when it fails; a program killed in between leaves it behind, up
// to the archive size limit each. Start-up deletes such folders once nothing
// in them has changed for a while, so another program's install that is
// running at that moment keeps its own: a folder's own time moves only when
// an entry directly in it comes or goes, so the newest time of everything
// inside counts. Nothing else is touched: not files of that name, not links,
// not names with anything but digits after the prefix.
#include <chrono>
#include <cstdio>
#include <system_error>

#include "mods/mods.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kPrefix[] = ".staging-";
// Far above what one install of the largest archive takes.
constexpr auto kUnchangedFor = std::chrono::minutes(10);

// The newest modification time of the folder and of everything in it (links
// themselves are not followed); false when any of it cannot be read, so a
// folder that cannot be judged whole is kept.
bool newest_time(const fs::path &folder, fs::file_time_type &newest)
{
    std::error_code ec;
    newest = fs::last_write_time(folder, ec);
    if (ec)
        return false;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_symlink(kind))
            continue;
        const fs::file_time_type t = it->last_write_time(kind);
        if (kind)
            return false;
        newest = std::max(newest, t);
    }
    return !ec;
}

bool left_behind(const fs::directory_entry &entry)
{
    std::error_code ec;
    if (!mods_is_staging_name(entry.path().filename().string()) || !entry.is_directory(ec) || entry.is_symlink(ec))
        return false;
    fs::file_time_type newest;
    return newest_time(entry.path(), newest) && fs::file_time_type::clock::now() - newest >= kUnchangedFor;
}

int sweep_folder(const fs::path &folder)
{
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!left_behind(*it))
            continue;
        std::error_code gone;
        fs::remove_all(it->path(), gone);
        if (gone) {
            std::fprintf(stderr, "mods: cannot remove the unfinished install %s: %s\n",
                         mods_message_text(it->path().string(), 1024).c_str(), gone.message().c_str());
            continue;
        }
        std::fprintf(stderr, "mods: removed the unfinished install %s\n",
                     mods_message_text(it->path().string(), 1024).c_str());
        removed++;
    }
    return removed;
}

} // namespace

bool mods_is_staging_name(const std::string &name)
{
    const std::string prefix = kPrefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); i++)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

int mods_sweep_staging(const fs::path &mods_folder)
{
    return sweep_folder(mods_folder) + sweep_folder(mods_folder / "packages");
}
