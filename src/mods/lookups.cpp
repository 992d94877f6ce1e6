// Look-ups over the installed packages and the user's selections.
#include "mods/mods.h"

namespace {

// The index answers only while it matches the manifest's record counts
// (a manifest changed after it was indexed is walked instead).
bool features_indexed(const PackageManifest &m)
{
    // Counts are compared, not contents: after changing an id in place, call manifest_build_index
    // again, because the old index still passes this test.
    return m.index.built && m.index.feature_count == m.features.size();
}

bool options_indexed(const PackageManifest &m)
{
    // The features must match too, because the per-feature option lists are addressed by feature
    // position.
    return features_indexed(m) && m.index.option_count == m.options.size();
}

bool resources_indexed(const PackageManifest &m)
{
    return features_indexed(m) && m.index.resource_count == m.resources.size();
}

template <typename T>
const T *indexed(const std::vector<T> &items, const std::map<std::pair<std::string, std::string>, size_t> &index,
                 const std::string &feature_id, const std::string &id)
{
    // A miss here is final and no walk follows. The stored position is used without a range check,
    // so the caller must have tested the matching *_indexed function first.
    auto it = index.find({feature_id, id});
    return it == index.end() ? nullptr : &items[it->second];
}

template <typename T>
std::vector<const T *> per_feature(const PackageManifest &m, const std::vector<T> &items,
                                   const std::vector<std::vector<size_t>> &lists, bool use_index,
                                   const std::string &feature_id)
{
    // Both ways give the records in manifest order, since the index lists were filled by ascending
    // position. The pointers go into the manifest's own vector and die when that vector grows or
    // the manifest goes away.
    std::vector<const T *> out;
    if (use_index) {
        auto f = m.index.features.find(feature_id);
        if (f != m.index.features.end())
            for (size_t at : lists[f->second])
                out.push_back(&items[at]);
        return out;
    }
    for (const T &item : items)
        if (item.feature == feature_id)
            out.push_back(&item);
    return out;
}

} // namespace

void manifest_build_index(PackageManifest &m)
{
    ManifestIndex &x = m.index;
    // Starting from an empty index lets the function be called again after a manifest was edited.
    x = ManifestIndex{};
    // emplace keeps the first position of a repeated id, which is also what the linear walks
    // return. With features a, b, a the map holds a at 0 and b at 1, options of a go to list 0,
    // and list 2 stays empty.
    for (size_t i = 0; i < m.features.size(); i++)
        x.features.emplace(m.features[i].id, i);
    x.feature_options.resize(m.features.size());
    x.feature_resources.resize(m.features.size());
    for (size_t i = 0; i < m.options.size(); i++) {
        const ManifestOption &o = m.options[i];
        x.options.emplace(std::make_pair(o.feature, o.id), i);
        // An option naming a feature the manifest lacks can still be found by its pair of ids, but
        // goes into no per-feature list.
        auto f = x.features.find(o.feature);
        if (f != x.features.end())
            x.feature_options[f->second].push_back(i);
    }
    for (size_t i = 0; i < m.resources.size(); i++) {
        const ManifestResource &r = m.resources[i];
        x.resources.emplace(std::make_pair(r.feature, r.id), i);
        auto f = x.features.find(r.feature);
        if (f != x.features.end())
            x.feature_resources[f->second].push_back(i);
    }
    // Later look-ups compare these counts. If a fifth option is added after indexing four, option
    // look-ups go back to walking while feature look-ups keep using the index.
    x.feature_count = m.features.size();
    x.option_count = m.options.size();
    x.resource_count = m.resources.size();
    x.built = true;
}

const ManifestFeature *manifest_find_feature(const PackageManifest &manifest, const std::string &feature_id)
{
    if (features_indexed(manifest)) {
        auto it = manifest.index.features.find(feature_id);
        return it == manifest.index.features.end() ? nullptr : &manifest.features[it->second];
    }
    for (const ManifestFeature &f : manifest.features)
        if (f.id == feature_id)
            return &f;
    return nullptr;
}

const ManifestOption *manifest_find_option(const PackageManifest &manifest, const std::string &feature_id,
                                           const std::string &option_id)
{
    if (options_indexed(manifest))
        return indexed(manifest.options, manifest.index.options, feature_id, option_id);
    for (const ManifestOption &o : manifest.options)
        if (o.feature == feature_id && o.id == option_id)
            return &o;
    return nullptr;
}

const ManifestResource *manifest_find_resource(const PackageManifest &manifest, const std::string &feature_id,
                                               const std::string &resource_id)
{
    if (resources_indexed(manifest))
        return indexed(manifest.resources, manifest.index.resources, feature_id, resource_id);
    for (const ManifestResource &r : manifest.resources)
        if (r.feature == feature_id && r.id == resource_id)
            return &r;
    return nullptr;
}

std::vector<const ManifestOption *> manifest_feature_options(const PackageManifest &manifest,
                                                            const std::string &feature_id)
{
    return per_feature(manifest, manifest.options, manifest.index.feature_options, options_indexed(manifest),
                       feature_id);
}

std::vector<const ManifestResource *> manifest_feature_resources(const PackageManifest &manifest,
                                                                const std::string &feature_id)
{
    return per_feature(manifest, manifest.resources, manifest.index.feature_resources, resources_indexed(manifest),
                       feature_id);
}

const PackageManifest *mods_selected_manifest(const std::string &package_id)
{
    ModsManager &m = mods_context();
    auto pkg = m.installed.find(package_id);
    if (pkg == m.installed.end() || pkg->second.empty())
        return nullptr;
    auto sel = m.selections.find(package_id);
    // A selected version that is no longer installed is passed over and the greatest one is used
    // instead. Byte order is not numeric: with 1.10.0 and 1.9.0 installed and none selected, 1.9.0
    // sorts last and is returned.
    if (sel != m.selections.end() && !sel->second.selected_version.empty()) {
        auto version = pkg->second.find(sel->second.selected_version);
        if (version != pkg->second.end())
            return &version->second;
    }
    // The greatest version is the last in byte order.
    return &pkg->second.rbegin()->second;
}

std::vector<const PackageManifest *> mods_package_list()
{
    return mods_cached_lists().packages;
}

std::vector<const PackageManifest *> mods_visible_packages()
{
    return mods_cached_visible_packages();
}

const std::vector<const PackageManifest *> &mods_cached_visible_packages()
{
    // The switch is asked on each call and is not part of the cache stamp. Keeping both lists
    // ready means that turning capture on or off needs no rebuild.
    const ModsCoverageSwitch &capture = mods_coverage_switch();
    bool show_engine = capture.mod_exposed() || capture.enabled();
    const ModListCache &lists = mods_cached_lists();
    return show_engine ? lists.packages : lists.without_engine;
}

std::vector<FeatureRef> mods_feature_list()
{
    return mods_cached_lists().features;
}

const ModListCache &mods_cached_lists()
{
    ModsManager &m = mods_context();
    ModListCache &c = m.lists;
    // The lists hold pointers into the installed manifests. Code that changes the installed set or
    // a selected version must call mods_lists_changed, or this test keeps handing out the old
    // pointers.
    if (c.stamp == m.lists_stamp)
        return c;
    c = ModListCache{};
    for (const auto &entry : m.installed) {
        const PackageManifest *manifest = mods_selected_manifest(entry.first);
        // Null here means a package id with no version left under it; it appears in none of the
        // lists.
        if (!manifest)
            continue;
        c.packages.push_back(manifest);
        if (!manifest->engine_owned)
            c.without_engine.push_back(manifest);
        for (const ManifestFeature &feature : manifest->features)
            c.features.emplace_back(manifest, &feature);
    }
    c.stamp = m.lists_stamp;
    return c;
}

void mods_lists_changed()
{
    // Marks the lists as stale and leaves the rebuild to the next read, so several changes in a
    // row cost one rebuild.
    mods_context().lists_stamp++;
}

void mods_select_version(PackageSelection &selection, const std::string &version)
{
    if (selection.selected_version == version)
        return;
    selection.selected_version = version;
    mods_lists_changed();
}

PackageSelection &mods_package_selection(const PackageManifest &manifest)
{
    // Creates the selection when there is none and pins it to this manifest's version, so a
    // greater version installed later is not picked up by itself. Pinning also marks the lists
    // stale: do not keep a reference from the cached lists across this call, as the next read
    // rebuilds them in place.
    PackageSelection &sel = mods_context().selections[manifest.id];
    if (sel.selected_version.empty())
        mods_select_version(sel, manifest.version);
    return sel;
}

FeatureSelection &mods_feature_selection(const PackageManifest &manifest, const ManifestFeature &feature)
{
    return mods_package_selection(manifest).features[feature.id];
}

std::string mods_option_value(const PackageManifest &manifest, const ManifestFeature &feature,
                              const ManifestOption &option)
{
    // Uses find all the way down, unlike mods_package_selection, so asking for a value never
    // creates a selection. A stored value is returned as it is, without checking it against the
    // option's type or range.
    const ModsManager &m = mods_context();
    auto pkg = m.selections.find(manifest.id);
    if (pkg != m.selections.end()) {
        auto feat = pkg->second.features.find(feature.id);
        if (feat != pkg->second.features.end()) {
            auto value = feat->second.option_values.find(option.id);
            if (value != feat->second.option_values.end())
                return value->second;
        }
    }
    return option.default_value;
}

FeatureRef mods_resolve_feature_ref(const std::string &reference)
{
    // Splits at the first slash: "hud/clock" means feature clock of package hud. Without a slash
    // the text serves as both ids, so "hud" means feature hud of package hud.
    size_t slash = reference.find('/');
    std::string package_id = slash == std::string::npos ? reference : reference.substr(0, slash);
    std::string feature_id = slash == std::string::npos ? reference : reference.substr(slash + 1);
    const PackageManifest *manifest = mods_selected_manifest(package_id);
    // Either both pointers are set or both are null, which lets mods_feature_ref_label test just
    // the first.
    if (!manifest)
        return {nullptr, nullptr};
    const ManifestFeature *feature = manifest_find_feature(*manifest, feature_id);
    if (!feature)
        return {nullptr, nullptr};
    return {manifest, feature};
}

std::string mods_feature_ref_label(const std::string &reference)
{
    // A reference that does not resolve is shown as written. A package with a single feature is
    // labelled by its own name; with more, the feature follows in brackets, as in "Hud (Clock)".
    FeatureRef ref = mods_resolve_feature_ref(reference);
    if (!ref.first)
        return reference;
    if (ref.first->name.empty())
        return ref.second->name;
    if (ref.first->features.size() == 1)
        return ref.first->name;
    return ref.first->name + " (" + ref.second->name + ")";
}
