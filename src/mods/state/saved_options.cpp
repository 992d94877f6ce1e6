// Option values as "state.toml" gives them back: the file is the user's and
// may have been edited, or written for another version of the package, so
// each value is checked against its option before anything shows, resolves
// or commits it. A value the option refuses is replaced, never passed on:
// an integer by the nearest allowed one below it, anything else by the
// option's default; the user is told on the feature's page which value was
// replaced and by what.
#include <cstdio>

#include "mods/manifest/manifest_limits.h"
#include "mods/manifest/toml_text.h"
#include "mods/mods.h"

namespace {

// The integer option's value nearest to v that it allows: clamped to
// min..max, then moved down onto the grid of steps counted from min.
int64_t allowed_integer(const ManifestOption &option, int64_t v)
{
    v = std::clamp(v, option.min, std::max(option.min, option.max));
    if (option.step <= 0)
        return v;
    // v >= min, so the difference fits unsigned 64 bits without overflow.
    uint64_t offset = uint64_t(v) - uint64_t(option.min);
    return int64_t(uint64_t(option.min) + (offset - offset % uint64_t(option.step)));
}

std::string range_text(const ManifestOption &option)
{
    std::string text = std::to_string(option.min) + " to " + std::to_string(option.max);
    if (option.step > 1)
        text += " in steps of " + std::to_string(option.step);
    return text;
}

std::string choice_label(const ManifestOption &option, const std::string &value)
{
    for (const ManifestChoice &choice : option.choices)
        if (choice.value == value && !choice.label.empty())
            return choice.label;
    return value;
}

// The value to use instead of saved, and the sentence that says so.
std::string replacement(const ManifestOption &option, const std::string &saved, std::string &message)
{
    const std::string label = mods_message_text(option.label, 2 * kManifestQuoteBytes);
    const std::string was = label + ": the saved value " + mods_message_text(saved, kManifestQuoteBytes);
    int64_t number;
    switch (option.type) {
    case kOptionBoolean:
        message = was + " is not true or false; the default " + option.default_value + " is used instead.";
        return option.default_value;
    case kOptionChoice:
        message = was + " is not one of its choices; the default " +
                  mods_message_text(choice_label(option, option.default_value), kManifestQuoteBytes) +
                  " is used instead.";
        return option.default_value;
    default:
        if (!toml_parse_integer(toml_trim(saved), number)) {
            message = was + " is not a whole number; the default " + option.default_value + " is used instead.";
            return option.default_value;
        }
        std::string value = std::to_string(allowed_integer(option, number));
        message = was + " is outside what it allows (" + range_text(option) + "); " + value + " is used instead.";
        return value;
    }
}

void fix_feature(ModsManager &m, const PackageManifest &manifest, const std::string &feature_id,
                 FeatureSelection &selection)
{
    for (auto &[option_id, value] : selection.option_values) {
        const ManifestOption *option = manifest_find_option(manifest, feature_id, option_id);
        std::string refused;
        if (!option || mods_validate_option_value(*option, value, refused))
            continue;
        std::string message;
        value = replacement(*option, value, message);
        std::fprintf(stderr, "mods: %s/%s: %s\n", manifest.id.c_str(), feature_id.c_str(), message.c_str());
        m.option_notices.push_back({manifest.id, feature_id, option_id, message});
    }
}

} // namespace

void mods_fix_saved_options(ModsManager &m)
{
    m.option_notices.clear();
    for (auto &[package_id, selection] : m.selections) {
        const PackageManifest *manifest = mods_selected_manifest(package_id);
        if (!manifest)
            continue;
        for (auto &[feature_id, feature] : selection.features)
            if (manifest_find_feature(*manifest, feature_id))
                fix_feature(m, *manifest, feature_id, feature);
    }
}

void mods_forget_option_notice(ModsManager &m, const std::string &package_id, const std::string &feature_id,
                               const std::string &option_id)
{
    std::erase_if(m.option_notices, [&](const ModOptionNotice &n) {
        return n.package_id == package_id && n.feature_id == feature_id && n.option_id == option_id;
    });
}
