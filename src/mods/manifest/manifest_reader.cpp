// The manifest line reader: comments, headers, key = value lines, and the
// keys of the package and of each section with their value forms.
#include "mods/manifest/manifest_reader.h"

#include <fstream>

#include "mods/manifest/toml_text.h"
#include "mods/mods.h"

namespace {

enum class Section { Root, Target, Feature, Option, Choice, Plugin, Resource, Variant, Patch };

bool manifest_assign_string(const std::string &value, std::string &field)
{
    return toml_parse_string(value, field);
}

bool assign_bool(const std::string &value, bool &field)
{
    return toml_parse_bool(value, field);
}

bool assign_integer(const std::string &value, int64_t &field)
{
    return toml_parse_integer(value, field);
}

class ManifestReader {
public:
    ManifestReader(PackageManifest &manifest, std::string *error) : m_(manifest), error_(error) {}

    bool read(std::istream &in)
    {
        std::string raw;
        while (std::getline(in, raw)) {
            line_++;
            if (!read_line(raw))
                return false;
        }
        if (!manifest_finish_plugin(plugin_feature_, plugin_id_, m_, error_))
            return false;
        return manifest_validate(m_, error_);
    }

private:
    PackageManifest &m_;
    std::string *error_;
    Section section_ = Section::Root;
    std::string plugin_feature_, plugin_id_;
    uint64_t line_ = 0;

    bool fail(const std::string &message)
    {
        if (error_)
            *error_ = message;
        return false;
    }

    bool read_line(const std::string &raw)
    {
        std::string line = toml_trim(toml_strip_comment(raw));
        if (line.empty())
            return true;
        if (line.size() >= 4 && line.compare(0, 2, "[[") == 0 && line.compare(line.size() - 2, 2, "]]") == 0)
            return open_section(toml_trim(line.substr(2, line.size() - 4)));
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("invalid manifest line " + std::to_string(line_));
        std::string key = toml_trim(line.substr(0, eq));
        std::string value = toml_trim(line.substr(eq + 1));
        if (!apply(key, value))
            return fail("invalid or unsupported manifest field '" + key + "' on line " + std::to_string(line_));
        return true;
    }

    bool open_section(const std::string &name)
    {
        if (section_ == Section::Plugin && !manifest_finish_plugin(plugin_feature_, plugin_id_, m_, error_))
            return false;
        if (name == "target") {
            m_.targets.emplace_back();
            section_ = Section::Target;
        } else if (name == "feature") {
            m_.features.emplace_back();
            section_ = Section::Feature;
        } else if (name == "option") {
            m_.options.emplace_back();
            section_ = Section::Option;
        } else if (name == "option.choice") {
            if (m_.options.empty())
                return fail("option.choice appears before option");
            m_.options.back().choices.emplace_back();
            section_ = Section::Choice;
        } else if (name == "plugin") {
            plugin_feature_.clear();
            plugin_id_.clear();
            section_ = Section::Plugin;
        } else if (name == "resource" || name == "external_rom") {
            m_.resources.emplace_back();
            section_ = Section::Resource;
        } else if (name == "variant") {
            m_.variants.emplace_back();
            section_ = Section::Variant;
        } else if (name == "patch") {
            m_.patches.emplace_back();
            section_ = Section::Patch;
        } else {
            return fail("unsupported manifest section [[" + name + "]]");
        }
        return true;
    }

    bool apply(const std::string &key, const std::string &value)
    {
        switch (section_) {
        case Section::Root: return apply_root(key, value);
        case Section::Target: return apply_target(m_.targets.back(), key, value);
        case Section::Feature: return apply_feature(m_.features.back(), key, value);
        case Section::Option: return apply_option(m_.options.back(), key, value);
        case Section::Choice: return apply_choice(m_.options.back().choices.back(), key, value);
        case Section::Plugin: return apply_plugin(key, value);
        case Section::Resource: return apply_resource(m_.resources.back(), key, value);
        case Section::Variant: return apply_variant(m_.variants.back(), key, value);
        case Section::Patch: return apply_patch(m_.patches.back(), key, value);
        }
        return false;
    }

    bool apply_root(const std::string &key, const std::string &value)
    {
        if (key == "format_version") {
            int64_t v;
            if (!toml_parse_integer(value, v) || v != 1)
                return false;
            m_.format_version = 1;
            return true;
        }
        std::string text;
        if (key == "resolver")
            return toml_parse_string(value, text) && text == "declarative";
        if (key == "save_compatibility")
            return toml_parse_string(value, text);
        std::string *field = key == "id"            ? &m_.id
                             : key == "version"     ? &m_.version
                             : key == "name"        ? &m_.name
                             : key == "author"      ? &m_.author
                             : key == "description" ? &m_.description
                             : key == "license"     ? &m_.license
                                                    : nullptr;
        return field && manifest_assign_string(value, *field);
    }

    static bool apply_target(ManifestTarget &t, const std::string &key, const std::string &value)
    {
        std::string *field = key == "game_id" ? &t.game_id : key == "rom_sha256" ? &t.rom_sha256 : nullptr;
        return field && manifest_assign_string(value, *field);
    }

    static bool apply_feature(ManifestFeature &f, const std::string &key, const std::string &value)
    {
        if (key == "default_enabled")
            return assign_bool(value, f.default_enabled);
        if (key == "experimental")
            return assign_bool(value, f.experimental);
        if (key == "presentation_only")
            return assign_bool(value, f.presentation_only);
        if (key == "requires") {
            std::string text;
            return toml_parse_string(value, text) && toml_parse_string_array(text, f.requires_refs);
        }
        std::string *field = key == "id"            ? &f.id
                             : key == "name"        ? &f.name
                             : key == "description" ? &f.description
                             : key == "group"       ? &f.group
                                                    : nullptr;
        return field && manifest_assign_string(value, *field);
    }

    static bool apply_option(ManifestOption &o, const std::string &key, const std::string &value)
    {
        if (key == "type") {
            std::string text;
            if (!toml_parse_string(value, text))
                return false;
            if (text == "boolean")
                o.type = kOptionBoolean;
            else if (text == "choice")
                o.type = kOptionChoice;
            else if (text == "integer")
                o.type = kOptionInteger;
            else
                return false;
            return true;
        }
        if (key == "default")
            return assign_option_default(o, value);
        if (key == "min")
            return assign_integer(value, o.min);
        if (key == "max")
            return assign_integer(value, o.max);
        if (key == "step")
            return assign_integer(value, o.step);
        std::string *field = key == "feature"       ? &o.feature
                             : key == "id"          ? &o.id
                             : key == "label"       ? &o.label
                             : key == "description" ? &o.description
                             : key == "group"       ? &o.group
                                                    : nullptr;
        return field && manifest_assign_string(value, *field);
    }

    // A string, else a bool kept as its text, else an integer kept as its
    // decimal text.
    static bool assign_option_default(ManifestOption &o, const std::string &value)
    {
        bool flag;
        int64_t number;
        if (toml_parse_string(value, o.default_value))
            return true;
        if (toml_parse_bool(value, flag)) {
            o.default_value = flag ? "true" : "false";
            return true;
        }
        if (toml_parse_integer(value, number)) {
            o.default_value = std::to_string(number);
            return true;
        }
        return false;
    }

    static bool apply_choice(ManifestChoice &c, const std::string &key, const std::string &value)
    {
        std::string *field = key == "value" ? &c.value : key == "label" ? &c.label : nullptr;
        return field && manifest_assign_string(value, *field);
    }

    bool apply_plugin(const std::string &key, const std::string &value)
    {
        std::string *field = key == "feature" ? &plugin_feature_ : key == "id" ? &plugin_id_ : nullptr;
        return field && manifest_assign_string(value, *field);
    }

    static bool apply_resource(ManifestResource &r, const std::string &key, const std::string &value)
    {
        if (key == "size") {
            int64_t size;
            if (!toml_parse_integer(value, size) || size <= 0)
                return false;
            r.size = size;
            return true;
        }
        if (key == "required")
            return assign_bool(value, r.required);
        std::string *field = key == "feature"             ? &r.feature
                             : key == "id"                ? &r.id
                             : key == "label"             ? &r.label
                             : key == "description"       ? &r.description
                             : key == "format"            ? &r.format
                             : key == "identity"          ? &r.identity
                             : key == "normalized_sha1"   ? &r.normalized_sha1
                             : key == "normalized_sha256" ? &r.normalized_sha256
                             : key == "shared_key"        ? &r.shared_key
                             : key == "sha256"            ? &r.sha256
                             : key == "file_patterns"     ? &r.file_patterns
                             : key == "file_description"  ? &r.file_description
                                                          : nullptr;
        return field && manifest_assign_string(value, *field);
    }

    static bool apply_variant(ManifestVariant &v, const std::string &key, const std::string &value)
    {
        std::string text;
        if (key == "selector_order")
            return assign_integer(value, v.selector_order);
        if (key == "selector_wram") {
            if (!toml_parse_string(value, text) || !toml_parse_selector_wram(text, v.selector_wram, v.selector_value))
                return false;
            v.has_selector = true;
            return true;
        }
        if (key == "boot_pokes")
            return toml_parse_string(value, text) && toml_parse_boot_pokes(text, v.boot_pokes);
        if (key == "boot_entry") {
            uint32_t entry;
            if (!toml_parse_unsigned(value, entry) || entry >= 0x1000000)
                return false;
            v.boot_entry = entry;
            return true;
        }
        std::string *field = key == "feature"          ? &v.feature
                             : key == "id"             ? &v.id
                             : key == "display_name"   ? &v.display_name
                             : key == "module"         ? &v.module
                             : key == "save_namespace" ? &v.save_namespace
                             : key == "selector_group" ? &v.selector_group
                             : key == "source_rom"     ? &v.source_rom
                             : key == "patch"          ? &v.patch
                                                       : nullptr;
        return field && manifest_assign_string(value, *field);
    }

    static bool apply_patch(ManifestPatch &p, const std::string &key, const std::string &value)
    {
        std::string *field = key == "feature"         ? &p.feature
                             : key == "id"            ? &p.id
                             : key == "file"          ? &p.file
                             : key == "target_sha256" ? &p.target_sha256
                                                      : nullptr;
        return field && manifest_assign_string(value, *field);
    }
};

} // namespace

bool manifest_parse_stream(std::istream &in, PackageManifest &manifest, std::string *error)
{
    return ManifestReader(manifest, error).read(in);
}

bool manifest_parse(const std::filesystem::path &path, PackageManifest &manifest, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot open manifest: " + path.string();
        return false;
    }
    return manifest_parse_stream(in, manifest, error);
}
