// Reading "state.toml" leniently: known lines set the user's choices,
// everything else (unknown keys and sections, values of another form,
// entries missing what they hang on) is skipped.
#include <fstream>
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

} // namespace

bool mods_read_state(ModsManager &manager, std::string *error)
{
    manager.selections.clear();
    manager.shared_resource_paths.clear();
    mods_lists_changed();
    const std::filesystem::path path = manager.mods_folder / "state.toml";
    if (!std::filesystem::exists(path)) // other status errors throw to the entry point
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
