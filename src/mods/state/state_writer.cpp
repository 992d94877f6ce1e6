// Writing "state.toml": the user's choices in a fixed layout closed by a
// comment line only a whole file has, written to "state.toml.tmp" (created
// new, never through a link or a file already at that name), synced, and
// renamed over the old file. A "state.toml" that is a link stays one: the
// file it leads to is replaced, its temporary file beside it. A rename
// replaces a file in one step here, so the old file is never deleted to
// make room: when the rename fails, only an empty folder in the way is
// removed and the rename tried once more; when that fails too, the old file
// and the temporary file both stay (start-up takes a whole temporary file,
// see state_reader.cpp). A state file the user made read-only is left as it
// is.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "mods/manifest/toml_text.h"
#include "mods/mods.h"
#include "platform/posix/file_replace.h"

namespace {

bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

void write_shared(std::string &out, const std::map<std::string, std::string> &shared)
{
    for (const auto &[key, path] : shared) {
        out += "\n[[shared_resource]]\n";
        out += "id = " + toml_quote_string(key) + "\n";
        out += "path = " + toml_quote_string(path) + "\n";
    }
}

void write_packages(std::string &out, const std::map<std::string, PackageSelection> &selections)
{
    for (const auto &[id, sel] : selections) {
        out += "\n[[package]]\n";
        out += "id = " + toml_quote_string(id) + "\n";
        out += "version = " + toml_quote_string(sel.selected_version) + "\n";
    }
}

void write_feature(std::string &out, const std::string &package_id, const std::string &feature_id,
                   const FeatureSelection &f)
{
    out += "\n[[feature]]\n";
    out += "package_id = " + toml_quote_string(package_id) + "\n";
    out += "id = " + toml_quote_string(feature_id) + "\n";
    // A selection made only to hold a resource path has no on/off state:
    // without the line the manifest's default keeps applying.
    if (f.explicitly_set || f.evaluated)
        out += std::string("enabled = ") + (f.enabled ? "true" : "false") + "\n";
    if (!f.option_values.empty()) {
        out += "\n[feature.values]\n";
        for (const auto &[option, value] : f.option_values)
            out += option + " = " + toml_quote_string(value) + "\n";
    }
    for (const auto &[resource, path] : f.resource_paths) {
        if (path.empty())
            continue;
        out += "\n[[resource]]\n";
        out += "package_id = " + toml_quote_string(package_id) + "\n";
        out += "feature_id = " + toml_quote_string(feature_id) + "\n";
        out += "id = " + toml_quote_string(resource) + "\n";
        out += "path = " + toml_quote_string(path) + "\n";
    }
}

// A state file the user made read-only is left as it is: a commit that
// would change it fails and says why; one that would write what it already
// holds has nothing to do.
bool leave_read_only(const ModsManager &manager, const std::filesystem::path &file, const std::string &text,
                     std::string *error)
{
    if (mods_read_state_bytes(file) == text)
        return true;
    const std::string shown = mods_state_shown(manager.mods_folder, file);
    std::fprintf(stderr, "mods: %s is read-only; it is left as it is and the mod choices are not written\n",
                 shown.c_str());
    return fail(error, "cannot write mod state: " + shown + " is read-only");
}

// Writes text into a new temporary file of the state file; its name goes
// to tmp (empty when none was made), and held keeps its lock (see
// plat_replace_hold) until the caller has renamed it.
bool write_temporary(const std::filesystem::path &path, const std::string &text, std::string &tmp, int &held,
                     std::string *error)
{
    char name[4096];
    FILE *f = plat_replace_begin(path.c_str(), name, sizeof name);
    if (!f) {
        tmp.clear();
        return fail(error, "cannot write mod state");
    }
    tmp = name;
    held = plat_replace_hold(f);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok || fail(error, "cannot finish writing mod state");
}

} // namespace

std::string mods_state_text(const ModsManager &manager)
{
    std::string out = "format_version = 1\n";
    write_shared(out, manager.shared_resource_paths);
    write_packages(out, manager.selections);
    for (const auto &[id, sel] : manager.selections)
        for (const auto &[feature_id, feature] : sel.features)
            write_feature(out, id, feature_id, feature);
    out += "\n";
    out += kStateEndLine;
    out += "\n";
    return out;
}

std::filesystem::path mods_state_path(const std::filesystem::path &mods_folder)
{
    const std::filesystem::path path = mods_folder / "state.toml";
    char target[4096];
    return plat_replace_target(path.c_str(), target, sizeof target) ? std::filesystem::path(target) : path;
}

std::string mods_state_shown(const std::filesystem::path &mods_folder, const std::filesystem::path &file)
{
    return file == mods_folder / file.filename() ? file.filename().string() : file.string();
}

bool mods_write_state(ModsManager &manager, std::string *error)
{
    std::error_code ec;
    std::filesystem::create_directories(manager.mods_folder, ec);
    const std::filesystem::path final_path = mods_state_path(manager.mods_folder);
    const std::string text = mods_state_text(manager);
    if (plat_file_read_only(final_path.c_str()))
        return leave_read_only(manager, final_path, text, error);

    std::string tmp;
    int held = -1;
    struct Release {
        int &fd;
        ~Release()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } release{held};
    if (!write_temporary(final_path, text, tmp, held, error))
        return false;
    if (std::rename(tmp.c_str(), final_path.c_str()) != 0) {
        // Removing a folder fails unless it is empty; the rename tells.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(final_path, ec)))
            std::filesystem::remove(final_path, ec);
        if (std::rename(tmp.c_str(), final_path.c_str()) != 0)
            return fail(error, std::string("cannot publish mod state: ") + std::strerror(errno));
    }
    plat_sync_parent(final_path.c_str());
    return true;
}
