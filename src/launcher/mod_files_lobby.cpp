// What a lobby's mod plan needs locally: the required files still missing
// for the plan's installed features, and the file names a plan text names.
#include "launcher/mod_files.h"
#include "launcher/netplay/netplay_provider.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Forces a terminator into the last byte of a fixed-size array, so text that fills the array can
// still be read as a C string. N is deduced from the array type, so a plain pointer does not
// compile here.
template <size_t N> void terminate(char (&text)[N])
{
    text[N - 1] = '\0';
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece. Both
// callers have to tolerate empty pieces.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

void add_once(std::vector<std::string> *names, const std::string &name)
{
    if (std::find(names->begin(), names->end(), name) == names->end())
        names->push_back(name);
}

} // namespace

void pvs_page_mods_list_feature_files(const ModProviderTable *p, const char *package_id, const char *feature_id,
                                      const char *package_name, std::vector<PvsRequiredFile> *list)
{
    if (!p || !p->feature_resource_count || !p->feature_resource_get || !list)
        return;
    int n = p->feature_resource_count(p->context, package_id, feature_id);
    ModResourceInfo r;
    for (int i = 0; i < n; i++) {
        // A failed read skips just that index. Any nonzero satisfied value counts as met, so a
        // file that is selected but not checked is not listed as a need.
        if (!pvs_mods_read_resource(p, package_id, feature_id, i, &r) || !r.required || r.satisfied)
            continue;
        // Labels are compared over the whole list, not just this feature's part, so two features
        // asking for the same label give one entry, and the first one's package and feature ids
        // stay with it.
        bool known = std::any_of(list->begin(), list->end(), [&](const PvsRequiredFile &f) {
            return std::strcmp(f.resource.label, r.label) == 0;
        });
        if (!known)
            list->push_back({package_id, feature_id, package_name ? package_name : "", r});
    }
}

std::vector<PvsRequiredFile> pvs_page_mods_lobby_file_needs(LauncherModel *m, const NetplayProvider *np)
{
    std::vector<PvsRequiredFile> out;
    const ModProviderTable *p = m ? m->mod_provider : nullptr;
    if (!np || !p || !p->feature_resource_count || !p->feature_resource_get)
        return out;
    if (!np->lobby_plan_count || !np->lobby_plan_get)
        return out;
    int n = np->lobby_plan_count(np->context);
    for (int i = 0; i < n; i++) {
        LobbyPlanItem item;
        // Zeroed before each read, so a field the provider leaves alone reads as empty or not
        // installed instead of holding the previous item's value.
        std::memset(&item, 0, sizeof item);
        if (!np->lobby_plan_get(np->context, i, &item) || !item.installed)
            continue;
        terminate(item.package_id);
        terminate(item.package_name);
        terminate(item.feature_ids);
        for (const std::string &feature : split(item.feature_ids, ','))
            if (!feature.empty())
                pvs_page_mods_list_feature_files(p, item.package_id, feature.c_str(), item.package_name, &out);
    }
    return out;
}

void pvs_page_mods_plan_entry_name(const ModProviderTable *p, const std::string &entry,
                                   std::vector<std::string> *names)
{
    // Cut at the first slash only: "pkg/a/b" becomes package "pkg" and feature "a/b". An entry
    // without a slash adds nothing.
    size_t slash = entry.find('/');
    if (entry.empty() || slash == std::string::npos || !names)
        return;
    std::string package = entry.substr(0, slash), feature = entry.substr(slash + 1);
    bool any = false;
    if (p && p->feature_resource_count && p->feature_resource_get) {
        int n = p->feature_resource_count(p->context, package.c_str(), feature.c_str());
        ModResourceInfo r;
        for (int i = 0; i < n; i++) {
            // Satisfied files are named too, since this describes what the plan uses and not what
            // is still to be picked.
            if (!pvs_mods_read_resource(p, package.c_str(), feature.c_str(), i, &r) || !r.required)
                continue;
            add_once(names, r.label);
            any = true;
        }
    }
    // Without a readable required file, for instance when there is no provider, the bare feature
    // id stands in, so the entry still shows up in the text.
    if (!any)
        add_once(names, feature);
}

std::string pvs_page_mods_plan_names(LauncherModel *m, const char *plan)
{
    std::vector<std::string> names;
    const ModProviderTable *p = m ? m->mod_provider : nullptr;
    // A trailing ';' yields an empty last piece, which the entry function drops.
    for (const std::string &entry : split(plan ? plan : "", ';'))
        pvs_page_mods_plan_entry_name(p, entry, &names);
    std::string out;
    for (size_t i = 0; i < names.size(); i++)
        out += (i ? ", " : "") + names[i];
    return out;
}
