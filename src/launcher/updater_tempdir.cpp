// The updater's private temporary folders.
#include "launcher/updater_internal.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/posix/process_run.h"

namespace fs = std::filesystem;

namespace pvs_update {

// Makes a uniquely named folder under the system's temporary directory, falling back to /tmp, and
// deletes such a folder with its parent passed along.
bool make_private_folder(std::string &out)
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec || base.empty())
        base = "/tmp";
    base = fs::absolute(base, ec);
    if (ec)
        return false;
    std::string pattern = (base / "orvane-update-XXXXXX").string();
    // Replaces the six X characters in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) // mode 0700
        return false;
    out = pattern;
    return true;
}

void remove_private_folder(const std::string &folder)
{
    if (!folder.empty())
        plat_remove_tree_within(folder.c_str(), fs::path(folder).parent_path().c_str());
}

} // namespace pvs_update
