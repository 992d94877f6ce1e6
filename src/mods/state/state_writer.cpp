// Writing "state.toml": the user's choices in a fixed layout closed by a
// comment line only a whole file has, written to "state.toml.tmp", synced,
// and renamed over the old file. A rename replaces
// a file in one step here, so the old file is never deleted to make room:
// when the rename fails, only an empty folder in the way is removed and the
// rename tried once more; when that fails too, the old file and the
// temporary file both stay (start-up takes a whole temporary file when the
// old one is missing, see state_reader.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "mods/manifest/toml_text.h"
#include "mods/mods.h"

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

void sync_folder(const std::filesystem::path &folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

bool mods_write_state(ModsManager &manager, std::string *error)
{
    std::error_code ec;
    std::filesystem::create_directories(manager.mods_folder, ec);
    const std::filesystem::path tmp = manager.mods_folder / "state.toml.tmp";
    const std::filesystem::path final_path = manager.mods_folder / "state.toml";
    const std::string text = mods_state_text(manager);

    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return fail(error, "cannot write mod state");
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        return fail(error, "cannot finish writing mod state");
    if (std::rename(tmp.c_str(), final_path.c_str()) != 0) {
        // Removing a folder fails unless it is empty; the rename tells.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(final_path, ec)))
            std::filesystem::remove(final_path, ec);
        if (std::rename(tmp.c_str(), final_path.c_str()) != 0)
            return fail(error, std::string("cannot publish mod state: ") + std::strerror(errno));
    }
    sync_folder(manager.mods_folder);
    return true;
}
