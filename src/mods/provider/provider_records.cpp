// Filling the records the launcher reads from the provider table.
#include <cstdio>
#include <cstring>

#include "core/hash/hash.h"
#include "mods/provider/provider.h"

namespace {

// The count is capped at INT32_MAX before the cast, so a huge list cannot turn into a negative
// int32_t.
int32_t count_feature_options(const PackageManifest &manifest, const std::string &feature_id)
{
    return int32_t(std::min<size_t>(manifest_feature_options(manifest, feature_id).size(), INT32_MAX));
}

// The feature's description followed by one "Requires <label>." sentence
// per requirement.
std::string feature_description(const ManifestFeature &feature)
{
    // The separating space is added only when there is text already. A description "Adds maps."
    // with one requirement labelled "Core" gives "Adds maps. Requires Core."; with an empty
    // description the result is "Requires Core."
    std::string text = feature.description;
    for (const std::string &reference : feature.requires_refs) {
        text += text.empty() ? "Requires " : " Requires ";
        text += mods_feature_ref_label(reference);
        text += ".";
    }
    return text;
}

// Engine-owned packages are answered first, so for them needs_attention has no effect on the text.
// For the rest, attention wins over on or off.
std::string feature_state_text(const PackageManifest &manifest, bool on, bool needs_attention)
{
    if (manifest.engine_owned) {
        // source() may return null, and appending a null pointer to a std::string is undefined, so
        // null becomes empty text and the result reads "Capturing ()" or "Disabled ()".
        const char *source = mods_coverage_switch().source();
        return std::string(on ? "Capturing" : "Disabled") + " (" + (source ? source : "") + ")";
    }
    if (needs_attention)
        return "Needs attention";
    return on ? "Enabled" : "Disabled";
}

} // namespace

bool provider_any_feature_on(const PackageManifest &manifest)
{
    // The call must stay on the left of ||. With any first, short-circuiting would skip each
    // feature after the first one that is on. A package without features gives false.
    bool any = false;
    // Every feature is evaluated, so each stores its effective state.
    for (const ManifestFeature &f : manifest.features)
        any = mods_feature_enabled(manifest, f) || any;
    return any;
}

// A null feature_id selects the diagnostics indexed for the whole package, otherwise those of that
// one feature. The returned pointers refer to elements of the plan's own list, so use them before
// the plan changes and don't keep them.
std::vector<const ModDiagnostic *> provider_diagnostics(const std::string &package_id, const std::string *feature_id)
{
    const ModPlan &plan = mods_current_plan();
    // Both indexes hold positions in plan.diagnostics, not the diagnostics themselves: positions 0
    // and 3 give pointers to elements 0 and 3, in that order. A key that is absent leaves this
    // null and the list empty.
    const std::vector<size_t> *positions = nullptr;
    if (feature_id) {
        auto it = plan.by_feature.find({package_id, *feature_id});
        positions = it == plan.by_feature.end() ? nullptr : &it->second;
    } else {
        auto it = plan.by_package.find(package_id);
        positions = it == plan.by_package.end() ? nullptr : &it->second;
    }
    std::vector<const ModDiagnostic *> list;
    if (positions)
        for (size_t at : *positions)
            list.push_back(&plan.diagnostics[at]);
    return list;
}

void provider_fill_package(const PackageManifest &manifest, ModPackageInfo &out)
{
    // Zeroing comes first because option_count below is built up with += and relies on starting at
    // 0.
    std::memset(&out, 0, sizeof out);
    mods_copy_text(out.id, manifest.id);
    mods_copy_text(out.version, manifest.version);
    mods_copy_text(out.name, manifest.name);
    mods_copy_text(out.author, manifest.author);
    mods_copy_text(out.description, manifest.description);
    mods_copy_text(out.license, manifest.license);
    out.enabled = provider_any_feature_on(manifest) ? 1 : 0;
    for (const ManifestFeature &f : manifest.features)
        out.option_count += count_feature_options(manifest, f.id);
    out.removable = manifest.engine_owned ? 0 : 1;
    out.needs_attention = provider_diagnostics(manifest.id, nullptr).empty() ? 0 : 1;
    // This reads needs_attention and enabled back from the record, so both must be set earlier. A
    // package with diagnostics shows "Needs attention" even while its features are on.
    mods_copy_text(out.state_text, out.needs_attention ? "Needs attention" : out.enabled ? "Enabled" : "Installed");
}

// in_use is the selected manifest of the same package and may be null, in which case no version is
// marked as in use.
void provider_fill_version(const PackageManifest &version, const PackageManifest *in_use, ModVersionInfo &out)
{
    std::memset(&out, 0, sizeof out);
    mods_copy_text(out.version, version.version);
    out.in_use = (in_use && in_use->version == version.version) ? 1 : 0;
    // The removable flag mirrors remove_version, which refuses the selected version while one of
    // its features is on. With 1.2 selected and a feature on, 1.2 gets 0 and an installed 1.1 gets
    // 1. Features are evaluated only for the version in use.
    if (version.engine_owned)
        out.removable = 0;
    else
        out.removable = (!out.in_use || !provider_any_feature_on(version)) ? 1 : 0;
}

void provider_fill_feature(const PackageManifest &manifest, const ManifestFeature &feature, ModFeatureInfo &out)
{
    std::memset(&out, 0, sizeof out);
    const bool on = mods_feature_enabled(manifest, feature);
    // Set before state_text is filled, since feature_state_text takes this flag as an argument.
    out.needs_attention = provider_diagnostics(manifest.id, &feature.id).empty() ? 0 : 1;
    mods_copy_text(out.feature_id, feature.id);
    mods_copy_text(out.package_id, manifest.id);
    mods_copy_text(out.package_version, manifest.version);
    mods_copy_text(out.package_name, manifest.name);
    mods_copy_text(out.feature_name, feature.name);
    mods_copy_text(out.author, manifest.author);
    mods_copy_text(out.description, feature_description(feature));
    mods_copy_text(out.group, feature.group);
    mods_copy_text(out.state_text, feature_state_text(manifest, on, out.needs_attention != 0));
    out.enabled = on ? 1 : 0;
    out.option_count = count_feature_options(manifest, feature.id);
    // Only an engine-owned feature can be locked, and only while the coverage switch is not
    // exposed to mods.
    out.engine_locked = (manifest.engine_owned && !mods_coverage_switch().mod_exposed()) ? 1 : 0;
    out.maturity = feature.experimental ? 1 : 0;
}

void provider_fill_option(const PackageManifest &manifest, const ManifestFeature &feature,
                          const ManifestOption &option, ModOptionInfo &out)
{
    std::memset(&out, 0, sizeof out);
    mods_copy_text(out.option_id, option.id);
    mods_copy_text(out.label, option.label);
    mods_copy_text(out.description, option.description);
    mods_copy_text(out.group, option.group);
    mods_copy_text(out.current_value, mods_option_value(manifest, feature, option));
    mods_copy_text(out.default_value, option.default_value);
    // Boolean and choice types pass through unchanged; every other type is reported as an integer.
    out.type = (option.type == kOptionBoolean || option.type == kOptionChoice) ? option.type : kOptionInteger;
    out.min = option.min;
    out.max = option.max;
    out.step = option.step;
    out.choice_count = int32_t(std::min<size_t>(option.choices.size(), INT32_MAX));
}

void provider_fill_choice(const ManifestChoice &choice, ModChoiceInfo &out)
{
    std::memset(&out, 0, sizeof out);
    mods_copy_text(out.value, choice.value);
    mods_copy_text(out.label, choice.label);
}

void provider_fill_diagnostic(const ModDiagnostic &diagnostic, ModDiagnosticInfo &out)
{
    std::memset(&out, 0, sizeof out);
    out.severity = 2;
    mods_copy_text(out.code, diagnostic.code);
    mods_copy_text(out.message, diagnostic.message);
    mods_copy_text(out.related_package_id, diagnostic.related_package_id);
    mods_copy_text(out.related_feature_id, diagnostic.related_feature_id);
}

// Matches need both ids equal and keep the order of option_notices. The pointers refer into that
// vector, so they last only until it is changed.
std::vector<const ModOptionNotice *> provider_option_notices(const std::string &package_id,
                                                            const std::string &feature_id)
{
    std::vector<const ModOptionNotice *> list;
    for (const ModOptionNotice &notice : mods_context().option_notices)
        if (notice.package_id == package_id && notice.feature_id == feature_id)
            list.push_back(&notice);
    return list;
}

void provider_fill_option_notice(const ModOptionNotice &notice, ModDiagnosticInfo &out)
{
    // The code and both related ids stay empty for a notice; only severity and message are set.
    std::memset(&out, 0, sizeof out);
    out.severity = 1;
    mods_copy_text(out.message, notice.message);
}

namespace {

// How a load-failure record names one of its folders so that the launcher
// can hand it back to name exactly that folder: the name itself (printable)
// when it fits the field whole; else its start, "...", its end (where copies
// tend to differ: "-old", " (2)") and "#" with eight hex digits of the whole
// name's FNV-1a, so names alike but for the middle still read apart. A cut
// name never names a loaded package: ids hold no '#' and versions never
// reach that length.
std::string failure_folder_text(const std::string &name, size_t field)
{
    // One byte of the field is left for the terminating null.
    const size_t room = field - 1;
    const std::string whole = mods_message_text(name, SIZE_MAX);
    if (whole.size() <= room)
        return whole;
    // Ten bytes hold '#', eight hex digits and the null. The hash is taken over the raw name, not
    // its printable form, so names that differ only in bytes that print alike normally still get
    // different tags.
    char tag[10];
    std::snprintf(tag, sizeof tag, "#%08x", unsigned(fnv1a32(name.data(), name.size())));
    // The field must be at least 13 bytes, or this unsigned subtraction wraps. For 64 bytes, room
    // is 63 and keep is 63 - 3 - 9 = 51: head 34 and tail 17, and 34 + 3 + 17 + 9 fills the 63
    // exactly.
    const size_t keep = room - 3 - (sizeof tag - 1);
    // In UTF-8 a byte of the form 10xxxxxx continues a character, so a cut there would split it.
    // The bounds test also ends the tail loop at the end of the text.
    const auto inside_character = [&](size_t at) {
        return at < whole.size() && (static_cast<unsigned char>(whole[at]) & 0xC0) == 0x80;
    };
    size_t head = keep * 2 / 3, tail = whole.size() - (keep - head);
    // The head moves back and the tail moves forward, so both parts can only shrink and the result
    // still fits the field.
    while (head > 0 && inside_character(head))
        head--;
    while (inside_character(tail))
        tail++;
    return whole.substr(0, head) + "..." + whole.substr(tail) + tag;
}

} // namespace

void provider_fill_load_failure(const ModLoadFailure &failure, ModDiagnosticInfo &out)
{
    std::memset(&out, 0, sizeof out);
    out.severity = 2;
    // The Mods page shows the message and, under it, the code as detail:
    // which folder was left out. The related ids name the id folder and the
    // version folder, which the page hands back to remove the folder.
    std::string where = failure.package_folder;
    // A failure in folder "maps" with version folder "1.0" reads "maps 1.0: " and then the reason;
    // without a version folder it reads "maps: " and the reason.
    if (!failure.version_folder.empty())
        where += " " + failure.version_folder;
    mods_copy_text(out.message, mods_message_text(where + ": " + failure.message, sizeof out.message));
    mods_copy_text(out.code, mods_message_text(failure.path, sizeof out.code));
    mods_copy_text(out.related_package_id, failure_folder_text(failure.package_folder, sizeof out.related_package_id));
    mods_copy_text(out.related_feature_id, failure_folder_text(failure.version_folder, sizeof out.related_feature_id));
}

// Returns null when nothing matches or the match is ambiguous; remove_version then goes on to its
// lookup of installed versions. The pointer refers into load_failures and must not be used after
// that list is rebuilt or erased from.
const ModLoadFailure *provider_find_load_failure(const std::string &package_folder, const std::string &version_folder)
{
    const ModLoadFailure *found = nullptr;
    ModDiagnosticInfo record;
    for (const ModLoadFailure &failure : mods_context().load_failures) {
        // The ids handed back may be shortened forms, so they are compared with a freshly filled
        // record and not with the raw folder names. Both sides thus go through the same
        // shortening.
        provider_fill_load_failure(failure, record);
        if (package_folder != record.related_package_id || version_folder != record.related_feature_id)
            continue;
        if (found)
            return nullptr; // two folders whose records read alike: remove neither
        found = &failure;
    }
    return found;
}

void provider_fill_resource(const PackageManifest &manifest, const ManifestFeature &feature,
                            const ManifestResource &resource, ModResourceInfo &out)
{
    std::memset(&out, 0, sizeof out);
    const std::string path = mods_resource_path(mods_context(), manifest, feature, resource);
    std::string status;
    const bool satisfied = mods_resource_status(resource, path, &status);
    // Only the ROM check looks at what the file is; every other satisfied
    // status means the file was found, not that it is the right one.
    const bool checked = !path.empty() && !resource.normalized_sha256.empty();
    // 0 means not satisfied, 1 satisfied, and 2 satisfied with a path and an expected hash both
    // present. A satisfied resource with an empty path stays at 1 even if it has a hash.
    out.satisfied = satisfied ? (checked ? 2 : 1) : 0;
    mods_copy_text(out.resource_id, resource.id);
    mods_copy_text(out.label, resource.label);
    mods_copy_text(out.description, resource.description);
    mods_copy_text(out.path, path);
    mods_copy_text(out.status_text, status);
    mods_copy_text(out.file_patterns, resource.file_patterns);
    mods_copy_text(out.file_description, resource.file_description);
    out.required = resource.required ? 1 : 0;
    mods_copy_text(out.format, resource.format);
}
