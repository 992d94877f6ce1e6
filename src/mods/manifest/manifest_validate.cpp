// Checks of a whole manifest after its last line, in a fixed order (the
// first failure is reported), and the defaults they fill in. Repeated ids
// are found through sets and features through the manifest's index, built
// once the features are known, so no check walks the records per record.
#include <cstdio>
#include <set>

#include "mods/manifest/manifest_reader.h"
#include "mods/mods.h"

namespace {

// Returns false in both overloads, so a check can report and leave in one statement. A null error
// drops the text but the result is the same. String literals pick this overload, which builds no
// std::string unless error is set.
bool fail(std::string *error, const char *message)
{
    if (error)
        *error = message;
    return false;
}

bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

// Exactly 40 lowercase hex digits; an uppercase digit fails, as it does for SHA-256 texts.
bool valid_sha1(const std::string &text)
{
    if (text.size() != 40)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The format version must be exactly 1, and at least one target and one feature must exist.
// Author, description and license may stay empty, as nothing here looks at them.
bool package_fields_ok(const PackageManifest &m)
{
    return m.format_version == 1 && manifest_valid_id(m.id) && !m.version.empty() && !m.name.empty() &&
           !m.targets.empty() && !m.features.empty();
}

bool check_targets(const PackageManifest &m, std::string *error)
{
    for (const ManifestTarget &t : m.targets)
        if (t.game_id.empty() || !manifest_valid_sha256(t.rom_sha256))
            return fail(error, "manifest has an invalid target");
    return true;
}

using IdPair = std::pair<std::string, std::string>;

bool check_features(const PackageManifest &m, std::string *error)
{
    std::set<std::string> seen;
    // The insert comes last in the condition, so only a well-formed id enters the set; its second
    // member is false when the id is already there.
    for (const ManifestFeature &f : m.features)
        if (!manifest_valid_id(f.id) || f.name.empty() || !seen.insert(f.id).second)
            return fail(error, "manifest has an invalid or duplicate feature");
    return true;
}

bool check_options(const PackageManifest &m, std::string *error)
{
    // Keyed by feature and option id together, so two features may each have an option "speed",
    // but one feature may not have it twice.
    std::set<IdPair> seen;
    for (const ManifestOption &o : m.options) {
        bool ok = manifest_find_feature(m, o.feature) && manifest_valid_id(o.id) && !o.label.empty() &&
                  seen.insert({o.feature, o.id}).second;
        if (!ok)
            return fail(error, "manifest has an invalid option");
        std::string message;
        // The default must pass the same test as a value the user sets. For a choice option it
        // must therefore equal one of the listed values, and an empty list fails here with the
        // unknown-choice message.
        if (!mods_validate_option_value(o, o.default_value, message))
            return fail(error, message);
        if (o.type == kOptionChoice) {
            bool choices_ok = !o.choices.empty();
            for (const ManifestChoice &c : o.choices)
                choices_ok = choices_ok && !c.value.empty() && !c.label.empty();
            if (!choices_ok)
                return fail(error, "choice option has no valid choices");
        }
    }
    return true;
}

// Fills only empty fields, so the manifest's own texts win. The "n64" defaults go first; the
// general ones after them then find both fields filled and leave them. A directory resource gets
// no general defaults.
void fill_resource_defaults(ManifestResource &r)
{
    if (r.format == "n64") {
        if (r.file_patterns.empty())
            r.file_patterns = "*.z64,*.v64,*.n64";
        if (r.file_description.empty())
            r.file_description = "Nintendo 64 ROM";
    }
    if (!manifest_resource_is_directory(r)) {
        if (r.file_patterns.empty())
            r.file_patterns = "*";
        if (r.file_description.empty())
            r.file_description = "Owner resource";
    }
}

// Takes the manifest as non-const because each resource that passes gets its defaults at once.
// When a later resource fails, the earlier ones keep theirs, so the manifest may be partly changed
// on a false return.
bool check_resources(PackageManifest &m, std::string *error)
{
    std::set<IdPair> seen;
    for (ManifestResource &r : m.resources) {
        if ((!r.shared_key.empty() && !manifest_valid_id(r.shared_key)) ||
            (!r.normalized_sha256.empty() && !manifest_valid_sha256(r.normalized_sha256)))
            return fail(error, "manifest has an invalid shared resource key or sha256");
        bool ok = manifest_find_feature(m, r.feature) && manifest_valid_id(r.id) && !r.label.empty() &&
                  seen.insert({r.feature, r.id}).second;
        if (!ok)
            return fail(error, "manifest has an invalid resource");
        // The hashes are optional: an empty text means none was given, and only a filled one must
        // be well formed.
        if (!r.normalized_sha1.empty() && !valid_sha1(r.normalized_sha1))
            return fail(error, "manifest has an invalid resource sha1");
        if (!r.sha256.empty() && !manifest_valid_sha256(r.sha256))
            return fail(error, "manifest has an invalid resource sha256");
        fill_resource_defaults(r);
    }
    return true;
}

// Accepts a relative path only. A ".." is refused anywhere in the text, so "a..b" fails as well as
// "../b", and any ':' is refused, which covers drive prefixes such as "C:". The empty test must
// stay first, before file[0] is read.
bool patch_file_ok(const std::string &file)
{
    return !file.empty() && file.find("..") == std::string::npos && file[0] != '/' && file[0] != '\\' &&
           file.find(':') == std::string::npos;
}

// Besides checking, this collects each (feature, patch id) pair in declared, which check_variants
// later uses to resolve patch names.
bool check_patches(const PackageManifest &m, std::set<IdPair> &declared, std::string *error)
{
    for (const ManifestPatch &p : m.patches) {
        bool ok = patch_file_ok(p.file) && manifest_find_feature(m, p.feature) && manifest_valid_id(p.id) &&
                  declared.insert({p.feature, p.id}).second;
        if (!ok)
            return fail(error, "manifest has an invalid patch");
        if (!p.target_sha256.empty() && !manifest_valid_sha256(p.target_sha256))
            return fail(error, "manifest has an invalid patch target_sha256");
    }
    return true;
}

bool check_variants(PackageManifest &m, const std::set<IdPair> &patches, std::string *error)
{
    // Variant ids must be unique in the whole package, not just within a feature as for options,
    // resources and patches.
    std::set<std::string> seen;
    for (ManifestVariant &v : m.variants) {
        bool ok = manifest_find_feature(m, v.feature) && manifest_valid_id(v.id) && !v.module.empty() &&
                  seen.insert(v.id).second;
        if (!ok)
            return fail(error, "manifest has an invalid or duplicate variant");
        // Display name and save namespace fall back to the variant's id, which is already known to
        // be valid and unique here.
        if (v.display_name.empty())
            v.display_name = v.id;
        if (v.save_namespace.empty())
            v.save_namespace = v.id;
        // Both references are looked up under the variant's own feature, so naming a resource or
        // patch of another feature fails. An empty reference is allowed and skips its check.
        if (!v.source_rom.empty() && !manifest_find_resource(m, v.feature, v.source_rom))
            return fail(error, "variant '" + v.id + "' names a source_rom that is not an external_rom of its feature");
        if (!v.patch.empty() && !patches.count({v.feature, v.patch}))
            return fail(error, "variant '" + v.id + "' names a patch that is not declared by its feature");
    }
    return true;
}

} // namespace

bool manifest_validate(PackageManifest &m, std::string *error)
{
    if (!package_fields_ok(m))
        return fail(error, "manifest is missing required package fields");
    if (!check_targets(m, error) || !check_features(m, error))
        return false;
    // The features are known and unique from here on.
    manifest_build_index(m);
    // Filled by check_patches and read by check_variants, so the order in the condition below
    // matters: with the two swapped, a variant that names a patch would be refused.
    std::set<IdPair> patches;
    if (!check_options(m, error) || !check_resources(m, error) || !check_patches(m, patches, error) ||
        !check_variants(m, patches, error))
        return false;
    // Only a notice on stderr, printed once all checks have passed; the manifest is still
    // accepted.
    if (!m.patches.empty())
        std::fprintf(stderr,
                     "orvane: package '%s': [[patch]] patched-ROM recompilation is deprecated; reimplement ROM-hack "
                     "behavior as stock-ROM mods. Legacy manifest accepted for compatibility.\n",
                     m.id.c_str());
    return true;
}
