// The mod runtime's records: parsed manifests, the user's choices, the
// resolved play plan and the one manager that holds them. Maps order their
// keys by plain byte-wise text comparison (std::string's ordering), so every
// walk over packages goes in package-id order.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mods/mod_runtime.h"
#include "mods/package_variant.h"

struct ManifestTarget {
    std::string game_id;
    std::string rom_sha256;
};

struct ManifestFeature {
    std::string id;
    std::string name;
    std::string description;
    std::string group = "General";
    bool default_enabled = false;
    bool experimental = false;
    bool presentation_only = false;
    std::vector<std::string> plugins;
    std::vector<std::string> requires_refs;
};

enum ManifestOptionType : int32_t {
    kOptionBoolean = 0,
    kOptionChoice = 1,
    kOptionInteger = 2,
};

struct ManifestChoice {
    std::string value;
    std::string label;
};

struct ManifestOption {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group;
    int32_t type = kOptionBoolean;
    std::string default_value = "false";
    int64_t min = 0;
    int64_t max = 1;
    int64_t step = 1;
    std::vector<ManifestChoice> choices;
};

struct ManifestResource {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string format;
    std::string identity;
    std::string normalized_sha1;
    std::string normalized_sha256;
    std::string shared_key;
    std::string file_patterns;
    std::string file_description;
    int64_t size = 0;
    bool required = true;
    std::string sha256;
};

struct ManifestVariant {
    std::string feature;
    std::string id;
    std::string display_name;
    std::string module;
    std::string save_namespace;
    std::string selector_group;
    int64_t selector_order = 0;
    bool has_selector = false;
    uint32_t selector_wram = 0;
    uint8_t selector_value = 0;
    std::string source_rom;
    std::string patch;
    std::vector<VariantPoke> boot_pokes;
    uint32_t boot_entry = 0;
};

struct ManifestPatch {
    std::string feature;
    std::string id;
    std::string file;
    std::string target_sha256;
};

// Where a manifest's records sit, by id: built once the manifest is whole
// (manifest_build_index), so that look-ups and per-feature lists do not walk
// every record. Positions index the manifest's own vectors; a copy of the
// manifest stays valid. The first record of a repeated id wins.
struct ManifestIndex {
    bool built = false;
    size_t feature_count = 0, option_count = 0, resource_count = 0; // the sizes it was built for
    std::map<std::string, size_t> features;
    std::map<std::pair<std::string, std::string>, size_t> options;   // (feature id, option id)
    std::map<std::pair<std::string, std::string>, size_t> resources; // (feature id, resource id)
    std::vector<std::vector<size_t>> feature_options;                // by feature position
    std::vector<std::vector<size_t>> feature_resources;
};

struct PackageManifest {
    bool engine_owned = false;
    int32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::string description;
    std::string license;
    std::filesystem::path root_folder;
    std::vector<ManifestTarget> targets;
    std::vector<ManifestFeature> features;
    std::vector<ManifestOption> options;
    std::vector<ManifestResource> resources;
    std::vector<ManifestVariant> variants;
    std::vector<ManifestPatch> patches;
    ManifestIndex index;
};

struct FeatureSelection {
    bool enabled = false;
    // False: the feature follows its manifest's default.
    bool explicitly_set = false;
    // Set once the effective state has been stored in enabled; a selection
    // that is neither set nor evaluated keeps no on/off state of its own.
    bool evaluated = false;
    std::map<std::string, std::string> option_values;
    std::map<std::string, std::string> resource_paths;
};

struct PackageSelection {
    std::string selected_version;
    std::map<std::string, FeatureSelection> features;
};

struct ModDiagnostic {
    std::string package_id;
    std::string feature_id;
    std::string related_package_id;
    std::string related_feature_id;
    std::string code;
    std::string message;

    bool operator==(const ModDiagnostic &) const = default;
};

struct PluginBinding {
    std::string plugin_id;
    std::string package_id;
    std::string feature_id;
    PluginActivation activate = nullptr;
};

struct ModPlan {
    bool ok = true;
    std::vector<ModDiagnostic> diagnostics;
    std::vector<PluginBinding> bindings; // ascending plug-in id
    // Positions in diagnostics, by (package id, feature id) and by package
    // id, filled by the resolver.
    std::map<std::pair<std::string, std::string>, std::vector<size_t>> by_feature;
    std::map<std::string, std::vector<size_t>> by_package;
};

// What a package folder is on disk, as seen without following links: the
// folder itself (device, inode, times) and every entry under it (its path in
// the folder, type and mode, device, inode, size, modification and change
// times), folded into one digest. Enough to tell later whether the folder is
// still the one that was looked at, unchanged: another folder put in its
// place has another inode, and anything added, removed, renamed, written or
// given another mode anywhere in it moves a change time, even where
// modification times are coarse or were set back. A folder that
// cannot be walked whole (an entry that cannot be read, or more entries than
// a package ever holds) cannot be stamped: unstampable says why, and such a
// stamp is never taken for the folder unchanged. All zero for a folder that
// is not there.
struct ModFolderStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    std::array<uint8_t, 32> tree{}; // SHA-256 of the records of every entry under it, sorted
    std::string unstampable;
    bool operator==(const ModFolderStamp &) const = default;
};

// A package version folder the scan could not load: it is left out of the
// installed packages and shown to the user instead.
struct ModLoadFailure {
    std::string package_folder; // the id folder's name
    std::string version_folder; // the version folder's name
    std::string path;           // its manifest file
    std::string message;        // why it was left out
    ModFolderStamp stamp;       // the folder as the scan found it
};

// A saved option value that start-up found outside what its option allows
// and replaced; shown with the feature until the user sets that option.
struct ModOptionNotice {
    std::string package_id;
    std::string feature_id;
    std::string option_id;
    std::string message;
};

// The lists the launcher walks every frame, kept until the installed
// packages or a version in use change (mods_lists_changed).
struct ModListCache {
    uint64_t stamp = UINT64_MAX;
    std::vector<const PackageManifest *> packages;      // in use, package-id order
    std::vector<const PackageManifest *> without_engine; // the same without the engine-owned one
    std::vector<std::pair<const PackageManifest *, const ManifestFeature *>> features;
};

using VersionMap = std::map<std::string, PackageManifest>;
using InstalledPackages = std::map<std::string, VersionMap>;

struct ModsManager {
    std::filesystem::path mods_folder;
    std::string target_id;
    std::string stock_rom_sha256;
    InstalledPackages installed;
    std::vector<ModLoadFailure> load_failures; // from the last scan, in folder order
    std::map<std::string, PackageSelection> selections;
    std::map<std::string, std::string> shared_resource_paths;
    std::vector<ModOptionNotice> option_notices; // saved values replaced at start
    ModPlan current_plan; // read it through mods_current_plan: it may be owed
    ModPlan committed_plan;
    // Work a feature switched off leaves owed until the next operation that
    // reads or changes the choices (mods_settle): the cascade of features
    // whose requirements are off, and the plan resolution. Turning many
    // features off in a row then costs one cascade and one resolution.
    bool cascade_owed = false;
    bool plan_owed = false;
    std::string last_error;
    bool active = false;
    uint64_t lists_stamp = 0; // bumped whenever the installed packages or a version in use change
    ModListCache lists;
};

// The VRAM-write watch. Nothing in this program enables it; its texts, lists
// and counters are kept for plug-ins that would.
struct ModVramWatch {
    std::string name;
    std::string language = "en";
    std::string mode = "off";
    std::map<std::string, std::string> settings;
    std::string status;
    std::vector<uint32_t> regions;
    std::vector<uint32_t> pending;
    std::vector<uint32_t> matched;
    std::vector<uint32_t> ignored;
    bool enabled = false;
    bool first_scan = true;
    bool dirty = true;
    uint64_t writes_seen = 0;
    uint64_t scans = 0;
    uint64_t matches = 0;
};
