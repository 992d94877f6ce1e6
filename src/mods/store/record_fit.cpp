// What the provider's fixed records can carry back: the launcher reads ids,
// versions and choice values into NUL-terminated fields and hands them back
// to name a package, feature, option or choice, so a text cut to fit would
// name nothing (a package that cannot be removed, an option that cannot be
// set). The store refuses such a manifest at install, and a scan leaves out
// one placed by hand, with a message naming the field and its limit.
#include "mods/manifest/manifest_limits.h"
#include "mods/mod_runtime.h"
#include "mods/mods.h"

namespace {

// Bytes a field holds besides its terminating NUL.
constexpr size_t kIdRoom = sizeof(ModPackageInfo::id) - 1;
constexpr size_t kVersionRoom = sizeof(ModPackageInfo::version) - 1;
constexpr size_t kFeatureIdRoom = sizeof(ModFeatureInfo::feature_id) - 1;
constexpr size_t kOptionIdRoom = sizeof(ModOptionInfo::option_id) - 1;
constexpr size_t kValueRoom = sizeof(ModChoiceInfo::value) - 1;
constexpr size_t kDefaultRoom = sizeof(ModOptionInfo::default_value) - 1;
constexpr size_t kResourceIdRoom = sizeof(ModResourceInfo::resource_id) - 1;

bool fits(const std::string &text, size_t room, const std::string &what, std::string *error)
{
    if (text.size() <= room)
        return true;
    if (error)
        *error = what + " is longer than " + std::to_string(room) + " bytes: " +
                 mods_message_text(text, kManifestQuoteBytes);
    return false;
}

bool options_fit(const PackageManifest &manifest, std::string *error)
{
    for (const ManifestOption &option : manifest.options) {
        if (!fits(option.id, kOptionIdRoom, "option id", error) ||
            !fits(option.default_value, kDefaultRoom, "default value of option " + option.id, error))
            return false;
        for (const ManifestChoice &choice : option.choices)
            if (!fits(choice.value, kValueRoom, "choice value of option " + option.id, error))
                return false;
    }
    return true;
}

} // namespace

bool mods_check_record_fit(const PackageManifest &manifest, std::string *error)
{
    if (!fits(manifest.id, kIdRoom, "package id", error) ||
        !fits(manifest.version, kVersionRoom, "package version", error))
        return false;
    for (const ManifestFeature &feature : manifest.features)
        if (!fits(feature.id, kFeatureIdRoom, "feature id", error))
            return false;
    for (const ManifestResource &resource : manifest.resources)
        if (!fits(resource.id, kResourceIdRoom, "resource id", error))
            return false;
    return options_fit(manifest, error);
}
