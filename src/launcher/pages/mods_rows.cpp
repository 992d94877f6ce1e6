// The rows of the Mods page's lists, read from the provider once per change
// instead of every frame: with tens of thousands of features, reading every
// record (kilobytes each) and sorting them in each frame took seconds per
// frame. A change made through the launcher (install, remove, toggle,
// option, path, version, commit) marks the rows stale; so do another
// provider, a count that moved, and a page that was not drawn in the
// previous frame (whatever changed meanwhile is read again).
#include "launcher/pages/mods_page.h"

#include "launcher/mod_files.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

// The one cached copy of the rows, together with what it was built from: provider, ImGui context,
// change generation and last frame used. stale() compares these with the present, and
// pvs_mods_rows() is the only place that renews them.
struct RowsState {
    PvsModRows rows;
    const ModProviderTable *provider = nullptr;
    ImGuiContext *context = nullptr;
    // Far enough below -1, the frame number used when there is no ImGui context, that the first
    // call never looks like a continued frame.
    int last_frame = -10;
    uint64_t built = 0;
    bool feature_search_valid = false;
    bool package_search_valid = false;
};

RowsState g_state;

bool feature_lists(const ModProviderTable *p)
{
    return p && p->feature_count && p->feature_get;
}

// A negative count becomes 0, since build_features casts it to size_t to size the position table.
int feature_count(const ModProviderTable *p)
{
    return feature_lists(p) ? std::max(0, p->feature_count(p->context)) : 0;
}

int package_count(const ModProviderTable *p)
{
    return p && p->package_count && p->package_get ? std::max(0, p->package_count(p->context)) : 0;
}

int failure_count(const ModProviderTable *p)
{
    return p && p->load_failure_count && p->load_failure_get ? std::max(0, p->load_failure_count(p->context)) : 0;
}

PvsFeatureRow feature_row(int index, const ModFeatureInfo &f)
{
    PvsFeatureRow r;
    r.index = index;
    r.feature_id = f.feature_id;
    r.package_id = f.package_id;
    r.feature_name = f.feature_name;
    r.group = f.group;
    r.description = f.description;
    r.state_text = f.state_text;
    // With a package name and version this gives "Feature", a line break, then "Package  1.2"; a
    // package without a name shows its id, and the two spaces appear only before a version.
    r.label = std::string(f.feature_name) + "\n" + (f.package_name[0] ? f.package_name : f.package_id) +
              (f.package_version[0] ? "  " : "") + f.package_version;
    r.haystack = pvs_page_mods_feature_haystack(f);
    r.enabled = f.enabled != 0;
    r.needs_attention = f.needs_attention != 0;
    r.maturity = f.maturity;
    return r;
}

// Compares bytes, so upper case sorts before lower case: group "Zoom" comes before "audio". The
// ids break ties between features of equal group and name.
bool row_order(const PvsFeatureRow &a, const PvsFeatureRow &b)
{
    if (int c = a.group.compare(b.group))
        return c < 0;
    if (int c = a.feature_name.compare(b.feature_name))
        return c < 0;
    if (int c = a.package_id.compare(b.package_id))
        return c < 0;
    return a.feature_id.compare(b.feature_id) < 0;
}

// Per package id: whether it has any feature, and any that is not
// developer-only (for the package list's hiding of developer packages).
using PackageKinds = std::map<std::string, std::pair<bool, bool>>;

// Must run before build_packages, which reads the kinds collected here.
void build_features(const ModProviderTable *p, PvsModRows &rows, PackageKinds &kinds)
{
    rows.feature_count = feature_count(p);
    rows.position.assign(size_t(rows.feature_count), -1);
    ModFeatureInfo f;
    for (int i = 0; i < rows.feature_count; i++) {
        if (!pvs_mods_read_feature(p, i, &f))
            continue;
        // Recorded before the visibility test, so hidden features count towards their package's
        // kind as well. A new entry starts as false, false.
        std::pair<bool, bool> &kind = kinds[f.package_id];
        kind.first = true;
        kind.second = kind.second || !f.engine_locked;
        if (!pvs_page_mods_feature_visible(p, f))
            continue;
        // The lowest provider index among the visible features, which need not be the first entry
        // once the list is sorted.
        if (rows.first_visible < 0)
            rows.first_visible = i;
        rows.features.push_back(feature_row(i, f));
    }
    std::stable_sort(rows.features.begin(), rows.features.end(), row_order);
    // Filled only after sorting, when the places are final. If provider features 0 and 2 are
    // visible and 2 sorts first, features holds 2, 0 and position is 1, -1, 0.
    for (size_t k = 0; k < rows.features.size(); k++)
        rows.position[size_t(rows.features[k].index)] = int(k);
}

void build_packages(const ModProviderTable *p, PvsModRows &rows, const PackageKinds &kinds)
{
    rows.package_count = package_count(p);
    const bool hiding = feature_lists(p) && p->flags.hide_developer_features != 0;
    ModPackageInfo pkg;
    for (int i = 0; i < rows.package_count; i++) {
        if (!pvs_mods_read_package(p, i, &pkg))
            continue;
        PvsPackageRow r;
        r.index = i;
        r.id = pkg.id;
        r.name = pkg.name;
        r.version = pkg.version;
        r.state_text = pkg.state_text;
        r.haystack = pvs_page_mods_package_haystack(pkg);
        r.enabled = pkg.enabled != 0;
        r.needs_attention = pkg.needs_attention != 0;
        auto kind = kinds.find(pkg.id);
        // While hiding is on, a package drops out only if it has features and all those read are
        // engine_locked; one without features stays.
        r.allowed = !hiding || kind == kinds.end() || !kind->second.first || kind->second.second;
        rows.packages.push_back(std::move(r));
    }
}

void build_failures(const ModProviderTable *p, PvsModRows &rows)
{
    int n = failure_count(p);
    ModDiagnosticInfo d;
    for (int i = 0; i < n; i++)
        if (pvs_mods_read_load_failure(p, i, &d))
            rows.load_failures.push_back(d);
    // Keeps the provider's count, not the number of records read; otherwise one unreadable record
    // would make stale() true on every call.
    rows.load_failure_count = n;
}

bool stale(const ModProviderTable *p)
{
    const RowsState &s = g_state;
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
    // Several calls in one frame and a call in the next one keep the rows: after frame 120, frames
    // 120 and 121 continue, while 122 reads everything again.
    const bool continuous = frame == s.last_frame || frame == s.last_frame + 1;
    return s.built != pvs_mods_rows_generation() || s.provider != p || s.context != ImGui::GetCurrentContext() ||
           !continuous || feature_count(p) != s.rows.feature_count || package_count(p) != s.rows.package_count ||
           failure_count(p) != s.rows.load_failure_count;
}

} // namespace

// Returns a reference to the shared cache. A rebuild replaces its contents in place, so references
// to single rows and places kept from an earlier call may no longer hold. It also drops the
// measured failure_tops.
PvsModRows &pvs_mods_rows(const ModProviderTable *p)
{
    RowsState &s = g_state;
    if (stale(p)) {
        s.rows = PvsModRows{};
        PackageKinds kinds;
        build_features(p, s.rows, kinds);
        build_packages(p, s.rows, kinds);
        build_failures(p, s.rows);
        s.provider = p;
        s.context = ImGui::GetCurrentContext();
        s.built = pvs_mods_rows_generation();
        s.feature_search_valid = false;
        s.package_search_valid = false;
    }
    // Updated on every call, also without a rebuild, or the continuity test would fail two frames
    // later.
    s.last_frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
    return s.rows;
}

// Expects the rows returned by pvs_mods_rows(), because the valid flag lives in g_state and not in
// the rows.
const std::vector<int> &pvs_mods_feature_matches(PvsModRows &rows, const char *search)
{
    const char *text = search ? search : "";
    // The flag is needed besides the text: freshly built rows have a default search text and no
    // matches, which could equal the wanted text before any search has run.
    if (!g_state.feature_search_valid || rows.feature_search != text) {
        rows.feature_search = text;
        rows.feature_matches.clear();
        for (size_t k = 0; k < rows.features.size(); k++)
            if (pvs_mods_haystack_matches(rows.features[k].haystack, text))
                rows.feature_matches.push_back(int(k));
        g_state.feature_search_valid = true;
    }
    return rows.feature_matches;
}

const std::vector<int> &pvs_mods_package_matches(PvsModRows &rows, const char *search)
{
    const char *text = search ? search : "";
    if (!g_state.package_search_valid || rows.package_search != text) {
        rows.package_search = text;
        rows.package_matches.clear();
        // Stores places in rows.packages, not provider indices; the two differ once a package
        // could not be read. Packages that are not allowed stay in the rows but never match.
        for (size_t k = 0; k < rows.packages.size(); k++)
            if (rows.packages[k].allowed && pvs_mods_haystack_matches(rows.packages[k].haystack, text))
                rows.package_matches.push_back(int(k));
        g_state.package_search_valid = true;
    }
    return rows.package_matches;
}
