// Where the running program is installed (the install markers) and the
// start of the update script, detached, from a private temporary folder.
#include "launcher/updater.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "launcher/updater_internal.h"
#include "platform/posix/exe_paths.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/process.h"
#include "platform/posix/process_run.h"

namespace fs = std::filesystem;

namespace {

bool has_entry(const std::string &folder, const char *name)
{
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link counts even when its target is gone. ec
    // is read after the call has set it, and an entry that cannot be examined counts as absent.
    return fs::symlink_status(fs::path(folder) / name, ec).type() != fs::file_type::not_found && !ec;
}

// The folder without its last component ("/a/b" gives "/a"); false when no
// separator is left.
bool parent_folder(std::string &folder)
{
    // Trailing slashes go first; otherwise "/a/b/" would give "/a/b" instead of "/a".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || folder == "/")
        return false;
    folder = slash == 0 ? "/" : folder.substr(0, slash);
    return true;
}

} // namespace

extern "C" {

int updater_find_install_root(char *out, int size)
{
    if (!out || size <= 0)
        return 0;
    // out is filled only on the way to returning 1; with 0 or -1 it stays empty.
    out[0] = '\0';
    char dir[UPDATER_PATH_MAX];
    desktop_exe_dir(dir, sizeof dir);
    std::string folder = dir;
    if (folder.empty() || folder[0] != '/')
        return 0;
    // The nearest folder with both markers decides. A checkout found there ends the search at
    // once, without trying the folders above it.
    for (int level = 0; level < 3; level++) {
        if (has_entry(folder, "rom_identity.txt") && has_entry(folder, "orvane")) {
            if (has_entry(folder, ".git"))
                return -1;
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            // Equal length is refused too, since the terminator needs a byte: a size of 1024 takes
            // 1023 characters.
            if (folder.size() >= (size_t)size)
                return 0;
            std::memcpy(out, folder.c_str(), folder.size() + 1);
            return 1;
        }
        if (!parent_folder(folder))
            break;
    }
    return 0;
}

bool updater_write_script(const char *path)
{
    const char *text = pvs_update::script_text();
    if (!path || !plat_replace_file(path, text, std::strlen(text)))
        return false;
    // A failed chmod counts as failure although the file exists by then; updater_start_script
    // removes the folder in that case.
    return chmod(path, 0700) == 0;
}

bool updater_start_script(const char *root, const char *url, const char *version, const char *sha256)
{
    // These checks come before anything is created, so a refusal leaves nothing to clean up.
    if (!root || !root[0] || !url || !url[0] || !updater_tag_acceptable(version) || !sha256 || !sha256[0])
        return false;
    char game[UPDATER_PATH_MAX];
    // An unknown program path travels as an empty argument, which keeps the script's argument
    // count the same.
    if (!desktop_module_path(game, sizeof game))
        game[0] = '\0';
    std::string folder;
    if (!pvs_update::make_private_folder(folder))
        return false;
    std::string script = folder + "/update.sh";
    std::string pid = std::to_string((long)getpid());
    if (!updater_write_script(script.c_str())) {
        pvs_update::remove_private_folder(folder);
        return false;
    }
    // The array borrows the text of script and pid, so both strings must outlive the spawn call.
    const char *argv[] = {"/bin/sh", script.c_str(), root, url, sha256, pid.c_str(), version, game, nullptr};
    // The folder is removed only when the start fails. After a successful start it has to stay,
    // because the detached shell reads its script from there.
    if (plat_spawn_in(argv, root, PLAT_SPAWN_DETACH, nullptr) < 0) {
        pvs_update::remove_private_folder(folder);
        return false;
    }
    return true;
}

} // extern "C"
