// Sweeping the staging folders of installs that never finished: an install
// unpacks into mods folder/.staging-<n> (<n> decimal digits) and renames it
// away when it publishes, or deletes it when it fails; a program killed in
// between leaves it behind, up to the archive size limit each. Start-up
// deletes such folders once they have not changed for a while, so another
// program's install that is running at that moment keeps its own. Nothing
// else in the mods folder is touched: not files of that name, not links, not
// names with anything but digits after the prefix.
#include <chrono>
#include <cstdio>
#include <system_error>

#include "mods/mods.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kPrefix[] = ".staging-";
// Far above what one install of the largest archive takes.
constexpr auto kUnchangedFor = std::chrono::minutes(10);

bool is_staging_name(const std::string &name)
{
    const std::string prefix = kPrefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); i++)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

bool left_behind(const fs::directory_entry &entry)
{
    std::error_code ec;
    if (!is_staging_name(entry.path().filename().string()) || !entry.is_directory(ec) || entry.is_symlink(ec))
        return false;
    fs::file_time_type changed = fs::last_write_time(entry.path(), ec);
    return !ec && fs::file_time_type::clock::now() - changed >= kUnchangedFor;
}

} // namespace

int mods_sweep_staging(const fs::path &mods_folder)
{
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(mods_folder, ec), end; !ec && it != end; it.increment(ec)) {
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
