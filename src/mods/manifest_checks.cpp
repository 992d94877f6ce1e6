// Validity checks shared by the manifest reader, the selection rules and the
// provider: ids, SHA-256 texts, option values and [[plugin]] claims.
#include "mods/manifest/manifest_limits.h"
#include "mods/manifest/toml_text.h"
#include "mods/mods.h"

namespace {

// Surrounding white space is tolerated, so " 5 " passes for 5. The value must lie on the grid that
// starts at min, not at zero: with min 1 and step 5, 11 passes (offset 10) and 10 fails (offset
// 9).
bool integer_in_range(const ManifestOption &option, const std::string &value)
{
    int64_t v;
    if (!toml_parse_integer(toml_trim(value), v))
        return false;
    // Refusing a step of zero or less also keeps the modulo below from dividing by zero.
    if (v < option.min || v > option.max || option.step <= 0)
        return false;
    // v >= min, so the difference fits unsigned 64 bits without overflow.
    uint64_t offset = uint64_t(v) - uint64_t(option.min);
    return offset % uint64_t(option.step) == 0;
}

} // namespace

// One to 96 characters from a-z, 0-9, '-', '.' and '_', with no dot at either end. As '/' is
// excluded, a "package/feature" reference splits in only one way.
bool manifest_valid_id(const std::string &text)
{
    if (text.empty() || text.size() > 96 || text.front() == '.' || text.back() == '.')
        return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool manifest_valid_sha256(const std::string &text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Sets message only on failure. Booleans and choices must match exactly, without trimming. Any
// type other than boolean or choice is tested as an integer.
bool mods_validate_option_value(const ManifestOption &option, const std::string &value, std::string &message)
{
    // The label as a message quotes it (a manifest's label may be long).
    const std::string label = mods_message_text(option.label, 2 * kManifestQuoteBytes);
    switch (option.type) {
    case kOptionBoolean:
        if (value == "true" || value == "false")
            return true;
        message = label + " must be true or false";
        return false;
    case kOptionChoice:
        for (const ManifestChoice &choice : option.choices)
            if (choice.value == value)
                return true;
        message = label + " has an unknown choice";
        return false;
    default:
        if (integer_in_range(option, value))
            return true;
        message = label + " is outside its allowed range";
        return false;
    }
}

bool manifest_finish_plugin(std::string &pending_feature, std::string &pending_id, PackageManifest &manifest,
                            std::string *error)
{
    ManifestFeature *feature = nullptr;
    // Walks the features directly, as the index is built only later, in manifest_validate. With no
    // match the pointer stays null, and manifest_attach_plugin then refuses the claim unless
    // nothing is pending.
    for (ManifestFeature &f : manifest.features)
        if (f.id == pending_feature) {
            feature = &f;
            break;
        }
    return manifest_attach_plugin(feature, pending_feature, pending_id, error);
}

// Moves a pending claim into its feature. Both pending texts are cleared only on success, which
// marks the claim as finished; after a failure they keep their contents.
bool manifest_attach_plugin(ManifestFeature *feature, std::string &pending_feature, std::string &pending_id,
                            std::string *error)
{
    // Two empty texts mean that no claim is open, which is a success even with a null feature. If
    // only one is filled, the claim goes on to the checks below, where an empty id fails.
    if (pending_feature.empty() && pending_id.empty())
        return true;
    if (!feature || !manifest_valid_id(pending_id)) {
        if (error)
            *error = "plugin has an invalid feature or id";
        return false;
    }
    // Tested before adding, so a feature can hold exactly kManifestMaxPlugins entries and the next
    // claim fails.
    if (feature->plugins.size() >= kManifestMaxPlugins) {
        if (error)
            *error = "feature '" + feature->id + "' claims more than " + std::to_string(kManifestMaxPlugins) +
                     " plugins";
        return false;
    }
    feature->plugins.push_back(pending_id);
    pending_feature.clear();
    pending_id.clear();
    return true;
}
