// The manifest line reader: comments, headers, key = value lines, and the
// keys of the package and of each section with their value forms. The file,
// each string value and each kind of section are bounded (manifest_limits.h);
// texts of the file quoted in a message are cut.
#include "mods/manifest/manifest_reader.h"

#include <cerrno>
#include <sstream>

#include "mods/manifest/manifest_limits.h"
#include "mods/manifest/toml_text.h"
#include "mods/mods.h"
#include "platform/posix/file_read.h"

namespace {

// Says which record the next key = value line belongs to. No header leads back to Root, so the
// package's own keys must come before the first [[section]].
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

// Reads one manifest per object, because the line count, section and feature positions are not
// reset between reads. Keys are written straight into the caller's manifest, so after a failure it
// holds whatever was read up to the bad line.
class ManifestReader {
public:
    ManifestReader(PackageManifest &manifest, std::string *error) : m_(manifest), error_(error) {}

    bool read(std::istream &in)
    {
        std::string text;
        if (!read_bounded(in, text))
            return fail("manifest.toml is larger than " + std::to_string(kManifestMaxBytes) + " bytes");
        size_t start = 0;
        // A newline at the very end opens no extra line: in a 9-byte text whose newline is at 8,
        // start becomes 9 and the loop ends. A last line without a newline is still read.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            // Counted before the line is looked at, so blank and comment lines count too and
            // messages give the line number an editor shows, starting at 1.
            line_++;
            if (!read_line(text.substr(start, end - start)))
                return false;
            start = end + 1;
        }
        if (!finish_plugin())
            return false;
        // Rules that need the whole manifest are left to this last step, since keys and sections
        // are accepted above in whatever order they come.
        return manifest_validate(m_, error_);
    }

private:
    PackageManifest &m_;
    std::string *error_;
    Section section_ = Section::Root;
    std::string plugin_feature_, plugin_id_;
    std::string limit_error_; // set by a key whose value passes a limit
    // Positions of every feature but the last by id (the first of an id
    // wins): a finished feature no longer changes, so a claim finds the
    // feature it names without walking them all.
    std::map<std::string, size_t> closed_features_;
    uint64_t line_ = 0;

    bool fail(const std::string &message)
    {
        // The text is optional, but the result is false either way, so callers can write return
        // fail(...).
        if (error_)
            *error_ = message;
        return false;
    }

    // The whole stream, or false once it holds more than the file limit.
    static bool read_bounded(std::istream &in, std::string &out)
    {
        char chunk[65536];
        // The last, short read sets the stream's fail state, and gcount is what keeps its bytes. A
        // stream of 100000 bytes gives 65536, then 34464 with the read failing, then 0, which ends
        // the loop.
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            // Tested before appending, so the text never grows past the limit. Exactly 1048576
            // bytes pass and one more is refused.
            if (out.size() + size_t(in.gcount()) > kManifestMaxBytes)
                return false;
            out.append(chunk, size_t(in.gcount()));
        }
        return true;
    }

    // Attaches the pending [[plugin]] claim to the first feature of its id.
    bool finish_plugin()
    {
        // Closed features are asked before the open one, so the earliest feature of a repeated id
        // gets the claim. Just the features opened so far are searched: a claim placed above its
        // feature leaves this null, and manifest_attach_plugin is handed the null with both ids.
        ManifestFeature *feature = nullptr;
        auto closed = closed_features_.find(plugin_feature_);
        if (closed != closed_features_.end())
            feature = &m_.features[closed->second];
        else if (!m_.features.empty() && m_.features.back().id == plugin_feature_)
            feature = &m_.features.back();
        return manifest_attach_plugin(feature, plugin_feature_, plugin_id_, error_);
    }

    std::string at_line() const { return " (line " + std::to_string(line_) + ")"; }

    // A new record of a section, unless the section already holds limit.
    template <typename T> bool open_record(std::vector<T> &records, size_t limit, const std::string &name)
    {
        // Tested before the record is made: with a limit of 256 the 256th section is accepted and
        // the 257th ends the read.
        if (records.size() >= limit)
            return fail("manifest has more than " + std::to_string(limit) + " [[" + name + "]] sections" +
                        at_line());
        // Growing the vector can move the records already in it. Nothing may keep a pointer to one
        // across this line, which is why closed_features_ stores positions.
        records.emplace_back();
        return true;
    }

    bool read_line(const std::string &raw)
    {
        // The comment goes first, so that a line holding nothing else trims down to empty and is
        // skipped.
        std::string line = toml_trim(toml_strip_comment(raw));
        if (line.empty())
            return true;
        // The length test keeps the two bracket pairs from sharing characters, as they would in
        // "[[]". For "[[ option ]]", 12 bytes long, the middle 8 are taken and trimmed to
        // "option". A header in single brackets does not match and is refused further down as a
        // bad line or key.
        if (line.size() >= 4 && line.compare(0, 2, "[[") == 0 && line.compare(line.size() - 2, 2, "]]") == 0)
            return open_section(toml_trim(line.substr(2, line.size() - 4)));
        // Splits at the first '=', so a value may contain more of them: name = "a=b" gives the key
        // name and the value "a=b" with its quotes.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("invalid manifest line " + std::to_string(line_));
        std::string key = toml_trim(line.substr(0, eq));
        // Still the raw text with its quotes; the length limit below therefore counts escapes as
        // written, before a parser sees the value.
        std::string value = toml_trim(line.substr(eq + 1));
        // Two bytes more for the quotes of a string.
        if (value.size() > kManifestMaxTextBytes + 2)
            return fail("manifest field '" + mods_message_text(key, kManifestQuoteBytes) + "' on line " +
                        std::to_string(line_) + " is longer than " + std::to_string(kManifestMaxTextBytes) +
                        " bytes");
        // A key that is known but passes a limit leaves its own message in limit_error_; in the
        // other cases the general one is built here.
        if (!apply(key, value))
            return fail(limit_error_.empty() ? "invalid or unsupported manifest field '" +
                                                   mods_message_text(key, kManifestQuoteBytes) + "' on line " +
                                                   std::to_string(line_)
                                             : limit_error_);
        return true;
    }

    bool open_section(const std::string &name)
    {
        // A claim can be attached only once its section is over, because its feature and id keys
        // may come in either order. It has to happen before the branches below, which may clear
        // the two texts or open another feature.
        if (section_ == Section::Plugin && !finish_plugin())
            return false;
        bool opened = true;
        if (name == "target") {
            // When the limit refuses the record, section_ still changes, but the false result
            // stops the read before a key could reach the missing record.
            opened = open_record(m_.targets, kManifestMaxTargets, name);
            section_ = Section::Target;
        } else if (name == "feature") {
            // The feature that was open gets no more keys, so its id is now settled and can be
            // filed. When a third feature opens, size is 2 and the second is filed at position 1.
            if (!m_.features.empty()) // only the open record takes keys
                closed_features_.emplace(m_.features.back().id, m_.features.size() - 1);
            opened = open_record(m_.features, kManifestMaxFeatures, name);
            section_ = Section::Feature;
        } else if (name == "option") {
            opened = open_record(m_.options, kManifestMaxOptions, name);
            section_ = Section::Option;
        } else if (name == "option.choice") {
            // A choice goes to the latest option, even when sections of another kind stand between
            // them. Without this test, back() would be called on an empty vector.
            if (m_.options.empty())
                return fail("option.choice appears before option");
            opened = open_record(m_.options.back().choices, kManifestMaxChoices, name);
            section_ = Section::Choice;
        } else if (name == "plugin") {
            // A claim has no record of its own while it is read. Clearing both texts keeps a claim
            // that lacks a key from taking over the one before it.
            plugin_feature_.clear();
            plugin_id_.clear();
            section_ = Section::Plugin;
        } else if (name == "resource" || name == "external_rom") {
            // Both headers fill the same list, take the same keys and count towards one shared
            // limit; the limit message names the header that was written.
            opened = open_record(m_.resources, kManifestMaxResources, name);
            section_ = Section::Resource;
        } else if (name == "variant") {
            opened = open_record(m_.variants, kManifestMaxVariants, name);
            section_ = Section::Variant;
        } else if (name == "patch") {
            opened = open_record(m_.patches, kManifestMaxPatches, name);
            section_ = Section::Patch;
        } else {
            return fail("unsupported manifest section [[" + mods_message_text(name, kManifestQuoteBytes) + "]]");
        }
        return opened;
    }

    bool apply(const std::string &key, const std::string &value)
    {
        // The back() calls rely on open_section: a section that has records is entered only
        // together with a new one, and a failed opening ends the read.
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
        // Reached only by a value outside the enum. With no default label above, a compiler can
        // warn about a new Section that has no case.
        return false;
    }

    bool apply_root(const std::string &key, const std::string &value)
    {
        if (key == "format_version") {
            int64_t v;
            // Version 1 is the only one accepted. The parse comes first in the test, so v is not
            // read when parsing failed.
            if (!toml_parse_integer(value, v) || v != 1)
                return false;
            m_.format_version = 1;
            return true;
        }
        std::string text;
        // Accepted with this one value and not stored, so any other resolver makes the manifest
        // fail.
        if (key == "resolver")
            return toml_parse_string(value, text) && text == "declarative";
        // Must be a string, but its content is neither checked nor kept.
        if (key == "save_compatibility")
            return toml_parse_string(value, text);
        // Picks the field by key; an unknown key leaves null, which the return below turns into a
        // refusal naming the key and its line. The other sections use the same pattern, so a new
        // text key needs just one more row.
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

    bool apply_feature(ManifestFeature &f, const std::string &key, const std::string &value)
    {
        if (key == "default_enabled")
            return assign_bool(value, f.default_enabled);
        if (key == "experimental")
            return assign_bool(value, f.experimental);
        if (key == "presentation_only")
            return assign_bool(value, f.presentation_only);
        // Parsed in two steps: the value is a string, and the text inside it is in turn read as an
        // array of strings. The whole list therefore has to fit the length limit of one string
        // value.
        if (key == "requires") {
            std::string text;
            std::vector<std::string> refs;
            if (!toml_parse_string(value, text) || !toml_parse_string_array(text, refs))
                return false;
            // 64 references pass and 65 are refused. The list is built apart and moved in at the
            // end, so a refused one does not touch the feature.
            if (refs.size() > kManifestMaxRequires) {
                limit_error_ = "manifest field 'requires' on line " + std::to_string(line_) + " names more than " +
                               std::to_string(kManifestMaxRequires) + " features";
                return false;
            }
            f.requires_refs = std::move(refs);
            return true;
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
            // The type words are matched exactly, so "Boolean" is refused.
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
        // A default may stand above the type line, so its form is not compared with o.type here.
        // In the same way min, max and step are taken as they come, without comparing them with
        // each other.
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
        // The string form is tried first and stored directly. Since the field is text, default = 3
        // and default = "3" both end as 3, and a bare true ends as the text true.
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
        // Goes to the reader's two pending texts rather than to a record; finish_plugin uses them
        // when the section ends.
        std::string *field = key == "feature" ? &plugin_feature_ : key == "id" ? &plugin_id_ : nullptr;
        return field && manifest_assign_string(value, *field);
    }

    static bool apply_resource(ManifestResource &r, const std::string &key, const std::string &value)
    {
        if (key == "size") {
            int64_t size;
            // Zero and negative sizes are refused, so a size that was given is at least 1.
            if (!toml_parse_integer(value, size) || size <= 0)
                return false;
            r.size = size;
            return true;
        }
        if (key == "required")
            return assign_bool(value, r.required);
        // These are kept as plain text: the digests, format and patterns are not checked for their
        // form at this point.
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
        // One key fills two fields, the address and the value to compare, and has_selector records
        // that both were given. It is set after a successful parse only.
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
            // The entry has to fit in 24 bits: 0xFFFFFF is the largest accepted and 0x1000000 is
            // refused. Parsing into a local keeps a refused number out of the record.
            if (!toml_parse_unsigned(value, entry) || entry >= 0x1000000)
                return false;
            v.boot_entry = entry;
            return true;
        }
        // source_rom and patch are stored as text; nothing is looked up here, so the sections they
        // refer to may come later in the file.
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
        // The file name and digest are only stored; no patch file is opened while the manifest is
        // read.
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
    // The manifest is not cleared first and sections are appended to it, so pass a fresh one.
    // After false, its content is incomplete and should be dropped.
    return ManifestReader(manifest, error).read(in);
}

bool manifest_parse(const std::filesystem::path &path, PackageManifest &manifest, std::string *error)
{
    // A FIFO or a folder at the name is refused without waiting, one past
    // the bound before a byte of it is read.
    std::string text;
    PlatOpenRefusal why = kPlatOpen_Ok;
    // The whole file is in memory before parsing starts. The byte limit is applied here as well as
    // in read_bounded, which covers callers that bring their own stream.
    if (!plat_read_regular_string(path.c_str(), kManifestMaxBytes, text, &why)) {
        if (error)
            *error = why == kPlatOpen_TooLarge
                         ? "manifest.toml is larger than " + std::to_string(kManifestMaxBytes) + " bytes"
                         : "cannot open manifest: " + path.string() +
                               (why == kPlatOpen_Missing ? std::string() : ": " + plat_refusal_string(why, errno));
        return false;
    }
    std::istringstream in(text);
    return manifest_parse_stream(in, manifest, error);
}
