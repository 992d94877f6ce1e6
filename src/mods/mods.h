// Operations of the mod runtime behind its plain entry points: the manager,
// the selection rules and the plan resolver, the hook lists and the plug-in
// registry, the capture switch of the engine-owned package, and the package
// store, manifest, state file, resource and variant operations they call.
// Everything runs on the main thread; nothing here takes a lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mods/mod_model.h"

// ---- Manager --------------------------------------------------------------

ModsManager &mods_context();
bool mods_initialize(const std::filesystem::path &mods_folder, const std::string &target_id,
                     const std::string &stock_rom_sha256, std::string *error = nullptr);
bool mods_commit_plan(const std::filesystem::path &rom_path, std::string *error = nullptr);
void mods_refresh_plan();
// Reports a caught exception: one standard-error line, and the last error
// becomes "Mods are unavailable: " + message. Never throws.
void mods_report_failure(const char *operation, const char *message) noexcept;

// ---- Validity checks --------------------------------------------------------

bool manifest_valid_id(const std::string &text);
bool manifest_valid_sha256(const std::string &text);
bool mods_validate_option_value(const ManifestOption &option, const std::string &value, std::string &message);
// Finishes a pending [[plugin]] claim of a manifest being read: attaches the
// plug-in id to its feature and clears both pending ids. False with
// "plugin has an invalid feature or id" otherwise.
bool manifest_finish_plugin(std::string &pending_feature, std::string &pending_id, PackageManifest &manifest,
                            std::string *error);

// ---- Lookups ----------------------------------------------------------------

const ManifestFeature *manifest_find_feature(const PackageManifest &manifest, const std::string &feature_id);
const ManifestOption *manifest_find_option(const PackageManifest &manifest, const std::string &feature_id,
                                           const std::string &option_id);
const ManifestResource *manifest_find_resource(const PackageManifest &manifest, const std::string &feature_id,
                                               const std::string &resource_id);
const PackageManifest *mods_selected_manifest(const std::string &package_id);
std::vector<const PackageManifest *> mods_package_list();
std::vector<const PackageManifest *> mods_visible_packages();
using FeatureRef = std::pair<const PackageManifest *, const ManifestFeature *>;
std::vector<FeatureRef> mods_feature_list();
PackageSelection &mods_package_selection(const PackageManifest &manifest);
FeatureSelection &mods_feature_selection(const PackageManifest &manifest, const ManifestFeature &feature);
std::string mods_option_value(const PackageManifest &manifest, const ManifestFeature &feature,
                              const ManifestOption &option);
FeatureRef mods_resolve_feature_ref(const std::string &reference);
std::string mods_feature_ref_label(const std::string &reference);

// ---- Selection rules and plan ----------------------------------------------

bool mods_feature_enabled(const PackageManifest &manifest, const ManifestFeature &feature);
void mods_enable_feature_with_requirements(const PackageManifest &manifest, const ManifestFeature &feature,
                                           unsigned depth = 0);
// Switches a feature off as the user's choice (engine-owned: capture too).
void mods_disable_feature(const PackageManifest &manifest, const ManifestFeature &feature);
void mods_disable_conflicting_features(const PackageManifest &manifest, const ManifestFeature &feature);
void mods_disable_unsatisfied_features();
ModPlan mods_resolve_plan();

// ---- Capture switch of the engine-owned package -----------------------------

// The coverage capture switch that the engine-owned package mirrors. Until
// the capture unit is linked in, the default follows the package's request
// alone (capture on exactly when requested, not exposed).
struct ModsCoverageSwitch {
    void (*set_mod)(int on);
    int (*enabled)(void);
    int (*mod_exposed)(void);
    const char *(*source)(void);
};
const ModsCoverageSwitch &mods_coverage_switch();
// Null puts the default back.
void mods_set_coverage_switch(const ModsCoverageSwitch *ops);

// ---- Hook lists and the trusted plug-in registry ----------------------------

std::vector<ApuWriteFilter> &mods_apu_write_filters();
std::vector<FrameTickHook> &mods_frame_tick_hooks();
std::vector<PluginActivation> &mods_plugin_activations();
std::map<std::string, PluginActivation> &trusted_plugin_registry();
ModVramWatch &mods_vram_watch();

// ---- Package store, manifest, state file, resources, variants ---------------

constexpr const char *kEnginePackageId = "orvane.diagnostics.coverage";
// The engine-owned Coverage Capture package for the manager's target.
PackageManifest mods_engine_package(const ModsManager &manager);

bool package_install_archive(const std::filesystem::path &mods_folder, const std::filesystem::path &archive,
                             std::string &package_id, std::string &version, std::string *error, bool replace);
bool mods_scan_packages(std::string *error = nullptr);
// True when a manifest version can name one folder: not empty, "." or "..",
// and without '/', '\\', ':', NUL or other control bytes.
bool mods_version_is_folder_name(const std::string &version);
bool mods_file_sha256_hex(const std::filesystem::path &file, std::string &digest, std::string *error = nullptr);
bool manifest_parse(const std::filesystem::path &path, PackageManifest &manifest, std::string *error = nullptr);
bool mods_read_state(ModsManager &manager, std::string *error = nullptr);
bool mods_write_state(ModsManager &manager, std::string *error = nullptr);
// The text mods_write_state writes for the manager's choices.
std::string mods_state_text(const ModsManager &manager);
bool manifest_resource_is_directory(const ManifestResource &resource);
std::string mods_resource_path(ModsManager &manager, const PackageManifest &manifest, const ManifestFeature &feature,
                               const ManifestResource &resource);
bool mods_resource_status(const ManifestResource &resource, const std::string &path, std::string *status = nullptr);
bool mods_apply_resources(ModsManager &manager, std::string *error = nullptr);
void mods_publish_variants(ModsManager &manager);

// ---- Plain record helpers ---------------------------------------------------

// Copies text into a fixed field of capacity bytes (terminator included),
// cut to capacity - 1 bytes at a UTF-8 character boundary. Bytes after the
// terminator are left as they are.
void mods_copy_text(char *field, size_t capacity, const std::string &text);
template <size_t N> void mods_copy_text(char (&field)[N], const std::string &text)
{
    mods_copy_text(field, N, text);
}

// ---- Test seam ----------------------------------------------------------------

// Adds hooks and registry entries the way a plug-in would; tests only.
void mods_test_add_apu_filter(ApuWriteFilter filter);
void mods_test_add_frame_tick(FrameTickHook hook);
void mods_test_add_activation(PluginActivation activation);
void mods_test_register_plugin(const std::string &plugin_id, PluginActivation activation);
// Puts the manager, the catalogue, the lists, the registry and the capture
// switch back to their state at program start.
void mods_test_reset();
void mods_test_reset_catalog();
void mods_test_reset_store();
// Packages every scan adds after those it finds on disk, as if installed
// (the rules and plan tests use manifests the reader would refuse).
void mods_test_set_store(const InstalledPackages &packages);
// Forgets the ROM check cache and the installed ROM verifier.
void mods_test_reset_rom_checks();
// Forgets which ORVANE_MSU1 value this runtime set.
void mods_test_reset_msu1_owner();
// Empties the variant registry (built-in records included).
void mods_test_reset_variants();
