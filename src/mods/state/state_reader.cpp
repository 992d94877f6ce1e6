// Reading "state.toml" leniently: known lines set the user's choices,
// everything else (unknown keys and sections, values of another form,
// entries missing what they hang on) is skipped, so a "state.toml" of any
// version of the writer is read. When "state.toml" is missing but a whole
// "state.toml.tmp" is there (ending with the writer's closing line), that
// file is put in its place and read; one that is not whole is kept aside.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "mods/manifest/toml_text.h"
#include "mods/mods.h"

namespace {

enum class StateSection { None, Package, Feature, Values, Resource, Shared };

class StateReader {
public:
    explicit StateReader(ModsManager &m) : m_(m) {}

    void line(const std::string &raw)
    {
        std::string text = toml_trim(toml_strip_comment(raw));
        if (text.empty())
            return;
        if (open_section(text))
            return;
        size_t eq = text.find('=');
        if (eq == std::string::npos)
            return;
        apply(toml_trim(text.substr(0, eq)), toml_trim(text.substr(eq + 1)));
    }

private:
    ModsManager &m_;
    StateSection section_ = StateSection::None;
    std::string package_, feature_, item_;

    bool open_section(const std::string &text)
    {
        StateSection next;
        if (text == "[[package]]")
            next = StateSection::Package;
        else if (text == "[[feature]]")
            next = StateSection::Feature;
        else if (text == "[[resource]]")
            next = StateSection::Resource;
        else if (text == "[[shared_resource]]")
            next = StateSection::Shared;
        else if (text == "[feature.values]") {
            section_ = StateSection::Values;
            return true;
        } else
            return false;
        section_ = next;
        package_.clear();
        feature_.clear();
        item_.clear();
        return true;
    }

    FeatureSelection &feature_selection() { return m_.selections[package_].features[feature_]; }

    void set_package(const std::string &id)
    {
        package_ = id;
        if (!package_.empty())
            m_.selections[package_];
    }

    void set_feature(const std::string &id)
    {
        feature_ = id;
        if (!package_.empty())
            feature_selection();
    }

    // The first feature of the package's manifest in use that declares the
    // resource id (entries of older files name no feature).
    void find_resource_feature()
    {
        const PackageManifest *manifest = mods_selected_manifest(package_);
        if (!manifest)
            return;
        for (const ManifestFeature &f : manifest->features)
            if (manifest_find_resource(*manifest, f.id, item_)) {
                set_feature(f.id);
                return;
            }
    }

    void apply(const std::string &key, const std::string &value)
    {
        std::string text;
        bool flag;
        bool is_string = toml_parse_string(value, text);
        switch (section_) {
        case StateSection::None: return;
        case StateSection::Package:
            if (key == "id" && is_string)
                set_package(text);
            else if (key == "version" && is_string && !package_.empty())
                mods_select_version(m_.selections[package_], text);
            return;
        case StateSection::Feature:
            if (key == "package_id" && is_string)
                set_package(text);
            else if (key == "id" && is_string)
                set_feature(text);
            else if (key == "enabled" && toml_parse_bool(value, flag) && !package_.empty() && !feature_.empty()) {
                FeatureSelection &sel = feature_selection();
                sel.enabled = flag;
                sel.explicitly_set = true;
            }
            return;
        case StateSection::Values:
            if (is_string && !package_.empty() && !feature_.empty())
                feature_selection().option_values[key] = text;
            return;
        case StateSection::Resource:
            if (key == "package_id" && is_string)
                set_package(text);
            else if (key == "feature_id" && is_string)
                set_feature(text);
            else if (key == "id" && is_string) {
                item_ = text;
                if (!package_.empty() && feature_.empty())
                    find_resource_feature();
                if (!package_.empty() && !feature_.empty())
                    feature_selection().resource_paths.try_emplace(item_);
            } else if (key == "path" && is_string && !package_.empty() && !feature_.empty() && !item_.empty())
                feature_selection().resource_paths[item_] = text;
            return;
        case StateSection::Shared:
            if (key == "id" && is_string)
                item_ = text;
            else if (key == "path" && is_string && !item_.empty())
                m_.shared_resource_paths[item_] = text;
            return;
        }
    }
};

// Whether a text is whole as the writer leaves it: "format_version = 1"
// first, then only blank lines, the writer's section headers and key = value
// lines whose values read, every section with the keys the writer always
// gives it, and last the closing line (kStateEndLine) with a line feed. A
// file cut short anywhere, between two lines as much as inside one, has no
// closing line. A file of an older writer has none either: whole or cut,
// nothing in it tells, so it is not taken (see take_temporary).
class WholeCheck {
public:
    bool whole(const std::string &text)
    {
        if (text.empty() || text.back() != '\n')
            return false;
        std::istringstream lines(text);
        std::string line;
        if (!std::getline(lines, line) || line != "format_version = 1")
            return false;
        while (std::getline(lines, line))
            if (ended_ || !take(line))
                return false; // nothing follows the closing line
        return ended_;
    }

private:
    std::string section_;
    std::set<std::string> keys_;

    bool ended_ = false;

    bool take(const std::string &line)
    {
        if (line.empty())
            return true;
        if (line == kStateEndLine) {
            ended_ = true;
            return close();
        }
        if (line == "[[package]]" || line == "[[feature]]" || line == "[[resource]]" || line == "[[shared_resource]]" ||
            line == "[feature.values]") {
            if (!close())
                return false;
            section_ = line;
            keys_.clear();
            return true;
        }
        size_t eq = line.find(" = ");
        if (section_.empty() || eq == std::string::npos || eq == 0)
            return false;
        std::string key = line.substr(0, eq), value = line.substr(eq + 3), text;
        bool flag;
        bool reads = (section_ == "[[feature]]" && key == "enabled") ? toml_parse_bool(value, flag)
                                                                      : toml_parse_string(value, text);
        return reads && keys_.insert(key).second;
    }

    // The section that ends has what the writer always writes in it.
    bool close() const
    {
        static const std::map<std::string, std::set<std::string>> kRequired = {
            {"[[package]]", {"id", "version"}},
            {"[[feature]]", {"package_id", "id"}},
            {"[[resource]]", {"package_id", "feature_id", "id", "path"}},
            {"[[shared_resource]]", {"id", "path"}},
        };
        if (section_.empty())
            return true;
        if (section_ == "[feature.values]")
            return !keys_.empty();
        std::set<std::string> optional = keys_;
        for (const std::string &key : kRequired.at(section_))
            if (!optional.erase(key))
                return false;
        return optional.empty() || (section_ == "[[feature]]" && optional == std::set<std::string>{"enabled"});
    }
};

// Far above what the writer writes for the largest store.
constexpr uintmax_t kMaxStateBytes = 64u << 20;

// The file's bytes; empty when it cannot be read or is larger than a state
// file ever is.
std::string read_whole_file(const std::filesystem::path &path)
{
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxStateBytes)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return in ? out.str() : std::string();
}

// A name for an incomplete temporary file that no earlier one holds:
// "state.toml.incomplete", then "state.toml.incomplete-2" and on; empty
// when every name is taken.
std::string free_kept_name(const std::filesystem::path &folder)
{
    std::error_code ec;
    for (int n = 1; n <= 1000; n++) {
        std::string name = "state.toml.incomplete";
        if (n > 1)
            name += "-" + std::to_string(n);
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder / name, ec)))
            return name;
    }
    return {};
}

// With "state.toml" missing: a whole "state.toml.tmp" becomes "state.toml"
// (or is read where it is when the rename fails). Returns the file to read,
// empty for none.
std::filesystem::path take_temporary(const std::filesystem::path &folder)
{
    const std::filesystem::path tmp = folder / "state.toml.tmp", path = folder / "state.toml";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(tmp, ec))
        return {};
    if (!WholeCheck().whole(read_whole_file(tmp))) {
        // The choices in it are the user's: kept under a name of its own,
        // which the next commit (writing "state.toml.tmp" anew) leaves alone.
        const std::string kept = free_kept_name(folder);
        const bool moved = !kept.empty() && std::rename(tmp.c_str(), (folder / kept).c_str()) == 0;
        std::fprintf(stderr,
                     "mods: state.toml.tmp is not a whole state file (cut short, or written by an older version "
                     "without the closing line); the mod choices start afresh and the file is kept as %s\n",
                     moved ? kept.c_str() : "state.toml.tmp");
        return {};
    }
    std::fprintf(stderr, "mods: state.toml was missing; the mod choices come from state.toml.tmp\n");
    if (std::rename(tmp.c_str(), path.c_str()) == 0)
        return path;
    return tmp;
}

} // namespace

bool mods_read_state(ModsManager &manager, std::string *error)
{
    manager.selections.clear();
    manager.shared_resource_paths.clear();
    mods_lists_changed();
    std::filesystem::path path = manager.mods_folder / "state.toml";
    if (!std::filesystem::exists(path)) // other status errors throw to the entry point
        path = take_temporary(manager.mods_folder);
    if (path.empty())
        return true;
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot read mod state";
        return false;
    }
    StateReader reader(manager);
    std::string raw;
    while (std::getline(in, raw))
        reader.line(raw);
    return true;
}
