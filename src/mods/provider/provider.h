// The operations of the provider table and the fillers of the records they
// hand to the launcher. Every record is zeroed before it is filled; texts
// are cut to their field at a UTF-8 character boundary.
#pragma once

#include "mods/mods_guard.h"

// The guard of the operations below: the work runs under mods_guarded,
// after what switching features off left owed is settled (mods_settle), so
// every operation sees the choices as if each switch had been followed at
// once by its cascade and plan.
template <typename R, typename F> R provider_guarded(const char *name, R fallback, F &&work) noexcept
{
    return mods_guarded(name, fallback, [&]() -> R {
        mods_settle();
        return work();
    });
}

// ---- Record fillers -----------------------------------------------------------

void provider_fill_package(const PackageManifest &manifest, ModPackageInfo &out);
void provider_fill_version(const PackageManifest &version, const PackageManifest *in_use, ModVersionInfo &out);
void provider_fill_feature(const PackageManifest &manifest, const ManifestFeature &feature, ModFeatureInfo &out);
void provider_fill_option(const PackageManifest &manifest, const ManifestFeature &feature,
                          const ManifestOption &option, ModOptionInfo &out);
void provider_fill_choice(const ManifestChoice &choice, ModChoiceInfo &out);
void provider_fill_diagnostic(const ModDiagnostic &diagnostic, ModDiagnosticInfo &out);
// A saved option value replaced at start, as the diagnostic slots hand it
// over after the plan's diagnostics: severity 1 (a notice, drawn apart from
// errors), the sentence as message, no code and no related ids.
void provider_fill_option_notice(const ModOptionNotice &notice, ModDiagnosticInfo &out);
// A package the scan left out, as the load-failure slots hand it over.
void provider_fill_load_failure(const ModLoadFailure &failure, ModDiagnosticInfo &out);
// The one load failure whose record names these folders (as the record
// holds them), or null.
const ModLoadFailure *provider_find_load_failure(const std::string &package_folder,
                                                 const std::string &version_folder);
void provider_fill_resource(const PackageManifest &manifest, const ManifestFeature &feature,
                            const ManifestResource &resource, ModResourceInfo &out);

// True when any feature of the manifest is effectively on.
bool provider_any_feature_on(const PackageManifest &manifest);
// The current plan's diagnostics of a package, or of one of its features.
std::vector<const ModDiagnostic *> provider_diagnostics(const std::string &package_id, const std::string *feature_id);
// The option notices of one feature, oldest first.
std::vector<const ModOptionNotice *> provider_option_notices(const std::string &package_id,
                                                            const std::string &feature_id);
// The package's manifest in use and one of its features, or null.
FeatureRef provider_find_feature(const char *package_id, const char *feature_id);
// Success of an operation that changed choices: the plan is resolved again
// and the last error cleared.
int provider_refreshed();

// ---- Operations (slot numbers of the table) -----------------------------------

int provider_package_count(void *ctx);
int provider_package_get(void *ctx, int32_t index, ModPackageInfo *out);
int provider_option_get(void *ctx, const char *package_id, int32_t index, ModOptionInfo *out);
int provider_choice_get(void *ctx, const char *package_id, const char *option_id, int32_t index, ModChoiceInfo *out);
int provider_version_count(void *ctx, const char *package_id);
int provider_version_get(void *ctx, const char *package_id, int32_t index, ModVersionInfo *out);
int provider_install(void *ctx, const char *package_path);
int provider_remove(void *ctx, const char *package_id, const char *version);
int provider_enable(void *ctx, const char *package_id, int32_t on);
int provider_select(void *ctx, const char *package_id, const char *version);
int provider_set_option(void *ctx, const char *package_id, const char *option_id, const char *value);
int provider_commit(void *ctx, const char *rom_path);
const char *provider_error(void *ctx);
int provider_feature_count(void *ctx);
int provider_feature_get(void *ctx, int32_t index, ModFeatureInfo *out);
int provider_feature_option_get(void *ctx, const char *package_id, const char *feature_id, int32_t index,
                                ModOptionInfo *out);
int provider_feature_choice_get(void *ctx, const char *package_id, const char *feature_id, const char *option_id,
                                int32_t index, ModChoiceInfo *out);
int provider_feature_enable(void *ctx, const char *package_id, const char *feature_id, int32_t on);
int provider_feature_set_option(void *ctx, const char *package_id, const char *feature_id, const char *option_id,
                                const char *value);
int provider_diagnostic_count(void *ctx, const char *package_id, const char *feature_id);
int provider_diagnostic_get(void *ctx, const char *package_id, const char *feature_id, int32_t index,
                            ModDiagnosticInfo *out);
int provider_feature_resource_count(void *ctx, const char *package_id, const char *feature_id);
int provider_feature_resource_get(void *ctx, const char *package_id, const char *feature_id, int32_t index,
                                  ModResourceInfo *out);
int provider_feature_resource_set_path(void *ctx, const char *package_id, const char *feature_id,
                                       const char *resource_id, const char *path);
// Slots 28 and 29: the package versions the last scan left out.
int provider_load_failure_count(void *ctx);
int provider_load_failure_get(void *ctx, int32_t index, ModDiagnosticInfo *out);
