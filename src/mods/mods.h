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
#include <functional>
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
// Resolves the current plan again (after the owed cascade, if any).
void mods_refresh_plan();
// Runs what switching features off left owed: the cascade of features whose
// requirements are off (mods_disable_unsatisfied_features), then the plan.
// Every operation that reads or changes the choices settles first, so what
// it sees is exactly what switching off one at a time would have left.
void mods_settle();
// The current plan, settled first.
const ModPlan &mods_current_plan();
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
// The same with the claimed feature already found (null: none of that id);
// a feature takes at most kManifestMaxPlugins claims.
bool manifest_attach_plugin(ManifestFeature *feature, std::string &pending_feature, std::string &pending_id,
                            std::string *error);

// ---- Lookups ----------------------------------------------------------------

const ManifestFeature *manifest_find_feature(const PackageManifest &manifest, const std::string &feature_id);
const ManifestOption *manifest_find_option(const PackageManifest &manifest, const std::string &feature_id,
                                           const std::string &option_id);
const ManifestResource *manifest_find_resource(const PackageManifest &manifest, const std::string &feature_id,
                                               const std::string &resource_id);
// Fills the manifest's index from its records (see ManifestIndex); the
// look-ups above use it once built.
void manifest_build_index(PackageManifest &manifest);
// The options and the resources of one feature, in manifest order.
std::vector<const ManifestOption *> manifest_feature_options(const PackageManifest &manifest,
                                                            const std::string &feature_id);
std::vector<const ManifestResource *> manifest_feature_resources(const PackageManifest &manifest,
                                                                const std::string &feature_id);
const PackageManifest *mods_selected_manifest(const std::string &package_id);
std::vector<const PackageManifest *> mods_package_list();
std::vector<const PackageManifest *> mods_visible_packages();
using FeatureRef = std::pair<const PackageManifest *, const ManifestFeature *>;
std::vector<FeatureRef> mods_feature_list();
// The package and feature lists above, kept between calls: valid until the
// installed packages or a version in use change. The launcher reads them
// every frame through the provider.
const ModListCache &mods_cached_lists();
// mods_visible_packages, kept the same way.
const std::vector<const PackageManifest *> &mods_cached_visible_packages();
// Marks the kept lists stale; called by everything that changes the
// installed packages or a selected version.
void mods_lists_changed();
// Sets the version a package's selection names (marks the lists stale).
void mods_select_version(PackageSelection &selection, const std::string &version);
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
// The same, with the cascade and the plan that follow left owed (see
// mods_settle). Switching off commutes with the cascade: whatever order a
// run of them comes in, the cascade run once afterwards leaves on exactly
// the features that one cascade after each would have left on.
void mods_disable_feature_deferred(const PackageManifest &manifest, const ManifestFeature &feature);
void mods_disable_conflicting_features(const PackageManifest &manifest, const ManifestFeature &feature);
void mods_disable_unsatisfied_features();
ModPlan mods_resolve_plan();

// ---- Capture switch of the engine-owned package -----------------------------

// The coverage capture switch that the engine-owned package mirrors
// (ModsCoverageSwitch, mods_set_coverage_switch: see mod_runtime.h).
const ModsCoverageSwitch &mods_coverage_switch();
// True while something other than the package's own request decides the
// capture (the configuration, the environment, the command line, or the
// game's default holding it on): the package's switch would then change
// nothing but the stored request, so the provider refuses it. why, when
// given, receives the sentence that says what decides and where to change
// it.
bool mods_coverage_held(std::string *why);

// ---- Hook lists and the trusted plug-in registry ----------------------------

std::vector<ApuWriteFilter> &mods_apu_write_filters();
std::vector<FrameTickHook> &mods_frame_tick_hooks();
std::vector<PluginActivation> &mods_plugin_activations();
std::map<std::string, PluginActivation> &trusted_plugin_registry();
ModVramWatch &mods_vram_watch();

// ---- Package store, manifest, state file, resources, variants ---------------

constexpr const char *kEnginePackageId = "orvane.diagnostics.coverage";
constexpr const char *kEngineOwnedMessage =
    "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.";
// The engine-owned Coverage Capture package for the manager's target.
PackageManifest mods_engine_package(const ModsManager &manager);

// Whether an install may replace the package folder already at
// packages/<id>/<version>, asked at the moment of replacing it. Asked only
// for a real folder holding a manifest.toml: a symbolic link there or on the
// way, and a folder without a manifest, are never replaced (the install
// fails and names them). A refusal may say why in *why (the install's
// message then); left empty, the install says the version is already
// installed.
using ModsReplaceCheck =
    std::function<bool(const std::string &id, const std::string &version, std::string *why)>;
// Installs an archive as packages/<id>/<version>. It is unpacked into a
// staging folder beside the target (packages/.staging-<n>, on the file
// system of the packages folder, which may be another disk than the mods
// folder's) and published by a rename. A folder it replaces is first moved
// aside in its id folder and deleted only once the new one is in place;
// when publishing fails it is moved back, and an id folder the install
// made is removed again. On success the published manifest, its root folder
// set, goes to installed when given, so the caller need not read it again.
bool package_install_archive(const std::filesystem::path &mods_folder, const std::filesystem::path &archive,
                             std::string &package_id, std::string &version, std::string *error,
                             const ModsReplaceCheck &replace, PackageManifest *installed = nullptr);
inline bool package_install_archive(const std::filesystem::path &mods_folder, const std::filesystem::path &archive,
                                    std::string &package_id, std::string &version, std::string *error, bool replace,
                                    PackageManifest *installed = nullptr)
{
    return package_install_archive(
        mods_folder, archive, package_id, version, error,
        ModsReplaceCheck([replace](const std::string &, const std::string &, std::string *) { return replace; }),
        installed);
}
// The first symbolic link among packages/<id folder> and, when a version
// folder is named, packages/<id folder>/<version folder>; empty when neither
// is one. A link there (placed by the user or another program; archives
// cannot make one) would take a deletion or an install through it to a
// folder outside the mods folder, so installs and removals never go through
// one.
std::filesystem::path mods_store_first_link(const std::filesystem::path &packages, const std::string &id_folder,
                                            const std::string &version_folder);
// What the store checks of a parsed manifest beyond the reader: not the
// engine-owned id, a version usable as one folder name, and every text the
// launcher hands back (mods_check_record_fit).
bool mods_check_package(const PackageManifest &manifest, std::string *error);
// True when the package id, version, feature, option and resource ids and
// the option values fit the provider's records whole (terminator included);
// else false with the field and its limit in error.
bool mods_check_record_fit(const PackageManifest &manifest, std::string *error);
// What a scan makes of one packages/<id>/<version> folder: no package (no
// manifest.toml file there), a package that loads (manifest filled), or one
// that fails (message says why).
enum class ModFolderVerdict { not_a_package, loads, fails };
ModFolderVerdict mods_read_version_folder(const std::filesystem::path &id_folder,
                                         const std::filesystem::path &version_folder, PackageManifest &manifest,
                                         std::string &message);
// The most entries a folder may hold under it and still be stamped: sixteen
// times what an archive may hold, far above any package with the user's own
// files beside it.
constexpr uint64_t kModFolderStampMaxEntries = 65536;
// The stamp of a folder and everything under it as they are now.
ModFolderStamp mods_folder_stamp(const std::filesystem::path &folder);
// True when the folder of a load failure is still the one the scan listed,
// unchanged (same stamp), and still fails to load. When not, and why is
// given, *why says so to follow the folder's path in a message: that it
// changed after the package list was read, or why it cannot be checked
// (a folder that cannot be stamped is never taken for unchanged).
bool mods_load_failure_unchanged(const ModsManager &manager, const ModLoadFailure &failure,
                                 std::string *why = nullptr);
// After an install whose publish failed had moved the folder of a load
// failure aside and back: when only the folder's change time moved (the
// renames' doing), the stamp takes it on, so the folder is still the one
// listed; a folder changed in any other way keeps the old stamp.
void mods_load_failure_moved_back(const ModsManager &manager, ModLoadFailure &failure);
// True for the name of an install's staging folder: ".staging-" and digits.
bool mods_is_staging_name(const std::string &name);
// Rebuilds the installed packages from the store. A version folder that
// cannot be loaded is left out, named on standard error and kept in the
// manager's load failures; only a store that cannot be read at all fails.
bool mods_scan_packages(std::string *error = nullptr);
// Deletes the staging folders (".staging-" and digits) that installs killed
// before they finished left in the mods folder or its packages folder, once
// nothing in them has changed for ten minutes (the newest time of the folder
// and everything in it counts); each is named on standard error. Returns how
// many went.
int mods_sweep_staging(const std::filesystem::path &mods_folder);
// Adds a parsed manifest to the installed packages (indexed).
void mods_store_add(PackageManifest manifest);
// True when a manifest version can name one folder: not empty, "." or "..",
// and without '/', '\\', ':', NUL or other control bytes.
bool mods_version_is_folder_name(const std::string &version);
bool mods_file_sha256_hex(const std::filesystem::path &file, std::string &digest, std::string *error = nullptr);
bool manifest_parse(const std::filesystem::path &path, PackageManifest &manifest, std::string *error = nullptr);
bool mods_read_state(ModsManager &manager, std::string *error = nullptr);
// Brings every option value read from "state.toml" that its option (in the
// manifest in use) refuses into what it allows: an integer clamped to its
// range and moved down onto its step grid, anything else to the option's
// default. Each replacement is named on standard error and kept in the
// manager's option notices. Values of options not installed stay as read.
void mods_fix_saved_options(ModsManager &manager);
// Forgets the notice of one option (the user set it).
void mods_forget_option_notice(ModsManager &manager, const std::string &package_id, const std::string &feature_id,
                               const std::string &option_id);
bool mods_write_state(ModsManager &manager, std::string *error = nullptr);
// The state file of a mods folder: "state.toml" in it, or the file a link
// there leads to. The writer's temporary file is this name with ".tmp", and
// copies kept aside go beside it too.
std::filesystem::path mods_state_path(const std::filesystem::path &mods_folder);
// A state file or one beside it as messages name it: its name alone in the
// mods folder, else its whole path.
std::string mods_state_shown(const std::filesystem::path &mods_folder, const std::filesystem::path &file);
// The bytes of a state file or one beside it; empty when it cannot be read
// or is larger than a state file ever is.
std::string mods_read_state_bytes(const std::filesystem::path &file);
// The last line of every state file this writer makes: a comment, which
// readers skip, that only a whole file has. Start-up takes "state.toml.tmp"
// for a missing "state.toml" only when it ends with this line.
constexpr const char *kStateEndLine = "# end of mod state";
// The text mods_write_state writes for the manager's choices, closing line
// included.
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
// A text from a package made fit to quote in a message: control bytes and
// DEL written as \xNN, and cut to at most max_bytes bytes as written (never
// inside a character) with "..." added.
std::string mods_message_text(const std::string &text, size_t max_bytes);

// ---- Start state -------------------------------------------------------------

// Forgets every cached ROM check of feature resources.
void mods_forget_rom_checks();
// Forgets that ORVANE_MSU1 holds a value this runtime set.
void mods_forget_msu1_owner();
