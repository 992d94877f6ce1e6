// Page 4: layout, load failures, the tab switch, the Features tab with its
// list and detail panel, the feature toggle and Disable all.
#include "launcher/pages/mods_page.h"

#include "launcher/mod_files.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/pages.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kFailed[] = "The mod operation failed.";

struct Tag {
    const char *short_tag;
    const char *long_tag;
    const char *explanation;
};

// The maturity tag and its colour; null tag for normal features.
const Tag *maturity_tag(int maturity)
{
    static const Tag kExperimental = {"EXP", "EXPERIMENTAL",
                                      "Works, but has not been validated on this game. Expect rough edges, and turn "
                                      "it off if something looks wrong."};
    static const Tag kDeveloper = {"DEV", "DEVELOPER",
                                   "A work-in-progress instrument rather than a player feature. Released builds do "
                                   "not include it -- you are seeing it because this is a local build."};
    return maturity == 1 ? &kExperimental : maturity == 2 ? &kDeveloper : nullptr;
}

const float *tag_colour(int maturity, const LauncherTheme *t)
{
    return maturity == 1 ? t->warn : t->highlight;
}

bool feature_slots(const ModProviderTable *p)
{
    return p && p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable &&
           p->feature_set_option;
}

std::string package_label(const ModFeatureInfo &f)
{
    return f.package_name[0] ? f.package_name : f.package_id;
}

// Hover texts of the page: shown at once, kept for the tests while shown.
const PvsHover kTip{.flags = 0, .record = PvsTipRecord::when_shown};

void heading(const LauncherTheme *t, const std::string &text)
{
    pvs_mods_text(t->accent, text);
}

// ---- Load failures ----

// A package the runtime could not load can still be removed: its folder is
// named by the record's related ids (id folder, version folder). The small
// button leads the detail line, so the list keeps its height.
bool load_failure_remove(LauncherModel *m, const ModDiagnosticInfo &d)
{
    const ModProviderTable *p = m->mod_provider;
    if (!p->remove || !d.related_package_id[0])
        return false;
    if (ImGui::SmallButton("Remove"))
        ImGui::OpenPopup(kPvsModsRemoveTitle);
    pvs_page_record_control((std::string("remove-failed:") + d.related_package_id + " " + d.related_feature_id).c_str(),
                            true);
    pvs_page_mods_remove_modal(m, d.related_package_id, d.related_package_id, d.related_feature_id);
    return true;
}

void load_failures(LauncherModel *m, const LauncherTheme *t)
{
    const ModProviderTable *p = m->mod_provider;
    if (!p->load_failure_count || !p->load_failure_get)
        return;
    int n = p->load_failure_count(p->context);
    if (n <= 0)
        return;
    char title[128];
    std::snprintf(title, sizeof title,
                  n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded", n);
    if (ImGui::CollapsingHeader((std::string(title) + "###load_failures").c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        pvs_mods_wrapped(t->text_muted, "These are not installed. Fix the manifest and restart, or run: ruridu "
                                        "validate <path>");
        ModDiagnosticInfo d;
        for (int i = 0; i < n; i++) {
            if (!pvs_mods_read_load_failure(p, i, &d))
                continue;
            ImGui::PushID(i);
            pvs_mods_wrapped(t->warn, d.message);
            bool button = load_failure_remove(m, d);
            if (button && d.code[0])
                ImGui::SameLine();
            if (d.code[0])
                pvs_mods_wrapped(t->text, d.code);
            ImGui::PopID();
        }
        ImGui::Spacing();
    }
    ImGui::Separator();
    ImGui::Spacing();
}

// ---- Features tab: top row and list ----

void top_row(LauncherModel *m, const char *hint, bool disable_all)
{
    const ModProviderTable *p = m->mod_provider;
    std::string install = "Install " + pvs_mods_package_extension(p);
    if (ImGui::Button(install.c_str()))
        pvs_page_mods_request_install(m);
    pvs_page_record_control(install.c_str(), true);
    if (disable_all) {
        ImGui::SameLine();
        if (ImGui::Button("Disable all"))
            pvs_page_mods_disable_all(m);
        pvs_page_record_control("Disable all", true);
        pvs_page_hover("Disable every installed mod feature", kTip);
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##mod_search", hint, m->mods_search, sizeof m->mods_search);
    pvs_page_record_control("##mod_search", true);
}

struct FeatureList {
    std::vector<PvsFeatureEntry> sorted;  // visible and matching
    int visible = 0;
    int first_visible = -1;
    bool selected_visible = false;
};

FeatureList list_features(LauncherModel *m)
{
    const ModProviderTable *p = m->mod_provider;
    FeatureList l;
    int n = p->feature_count(p->context);
    if (n < 1)
        m->mods_feature_sel = 0;
    else
        m->mods_feature_sel = std::clamp(m->mods_feature_sel, 0, n - 1);
    PvsFeatureEntry e;
    for (int i = 0; i < n; i++) {
        if (!pvs_mods_read_feature(p, i, &e.info) || !pvs_page_mods_feature_visible(p, e.info))
            continue;
        l.visible++;
        if (l.first_visible < 0)
            l.first_visible = i;
        if (i == m->mods_feature_sel)
            l.selected_visible = true;
        if (pvs_page_mods_feature_matches(m->mods_search, e.info)) {
            e.index = i;
            l.sorted.push_back(e);
        }
    }
    std::stable_sort(l.sorted.begin(), l.sorted.end(), pvs_page_mods_feature_order);
    if (!l.selected_visible && l.visible > 0)
        m->mods_feature_sel = l.sorted.empty() ? l.first_visible : l.sorted.front().index;
    return l;
}

void list_entry(LauncherModel *m, const LauncherTheme *t, const PvsFeatureEntry &e)
{
    const ModFeatureInfo &f = e.info;
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.feature_id);
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##enabled", &on))
        pvs_page_mods_feature_toggle(m, &f, on);
    pvs_page_record_control((std::string("enabled:") + f.feature_id).c_str(), true);
    pvs_page_hover(std::string(f.enabled ? "Disable" : "Enable") + " " + f.feature_name + "\n" + f.description +
                       (f.state_text[0] ? "\n" : "") + f.state_text,
                   kTip);
    ImGui::SameLine();
    if (f.needs_attention) {
        pvs_mods_text(t->warn, "!");
        if (f.state_text[0])
            pvs_page_hover(f.state_text, kTip);
        ImGui::SameLine();
    }
    if (const Tag *tag = maturity_tag(f.maturity)) {
        pvs_mods_text(tag_colour(f.maturity, t), tag->short_tag);
        pvs_page_hover(std::string(tag->long_tag) + "\n" + tag->explanation, kTip);
        ImGui::SameLine();
    }
    std::string label = std::string(f.feature_name) + "\n" + package_label(f) + (f.package_version[0] ? "  " : "") +
                        f.package_version;
    if (ImGui::Selectable(label.c_str(), e.index == m->mods_feature_sel, 0, ImVec2(0.0f, 44.0f)))
        m->mods_feature_sel = e.index;
    pvs_page_record_control((std::string("feature:") + f.feature_id).c_str(), true);
    ImGui::PopID();
    ImGui::PopID();
}

void feature_list(LauncherModel *m, const LauncherTheme *t, const FeatureList &l)
{
    ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, 0.0f), ImGuiChildFlags_Borders);
    if (l.visible == 0) {
        pvs_mods_text(t->text_muted, "No mod features installed.");
    } else if (l.sorted.empty()) {
        pvs_mods_text(t->text_muted, "No matching features.");
    }
    size_t i = 0;
    while (i < l.sorted.size()) {
        const char *group = l.sorted[i].info.group;
        size_t end = i;
        while (end < l.sorted.size() && std::strcmp(l.sorted[end].info.group, group) == 0)
            end++;
        ImGui::PushID(group[0] ? group : "##general");
        if (m->mods_search[0])
            ImGui::SetNextItemOpen(true);
        std::string title = std::string(group[0] ? group : "General") + "###group";
        if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen))
            for (size_t k = i; k < end; k++)
                list_entry(m, t, l.sorted[k]);
        ImGui::PopID();
        i = end;
    }
    ImGui::EndChild();
}

// ---- Features tab: detail panel ----

void detail_header(LauncherModel *m, const LauncherTheme *t, const ModFeatureInfo &f)
{
    const ModProviderTable *p = m->mod_provider;
    pvs_mods_text(t->highlight, f.feature_name);
    if (m->quick_mods_offered && p->set_quick_mods) {
        bool quick = f.quick_mods != 0;
        if (ImGui::Checkbox("Show in Quick Mods", &quick)) {
            pvs_mods_begin_action(m);
            if (!p->set_quick_mods(p->context, f.package_id, f.feature_id, quick ? 1 : 0))
                pvs_page_mods_store_error(m);
        }
        pvs_page_record_control("Show in Quick Mods", true);
    }
    const Tag *tag = maturity_tag(f.maturity);
    if (tag) {
        ImGui::SameLine();
        pvs_mods_text(tag_colour(f.maturity, t), tag->long_tag);
    }
    if (f.group[0]) {
        ImGui::SameLine();
        pvs_mods_text(t->text_muted, f.group);
    }
    pvs_mods_text(t->text_muted, std::string("From ") + package_label(f) + (f.package_version[0] ? " " : "") +
                                     f.package_version);
    if (f.author[0])
        pvs_page_mods_author_links(f.author, f.author_links, f.author_link_count, t);
    if (f.source_url[0])
        pvs_page_mods_source_link(f.source_label, f.source_url, t);
    if (tag) {
        pvs_mods_wrapped(tag_colour(f.maturity, t), tag->explanation);
        ImGui::Spacing();
    }
    if (f.description[0])
        pvs_mods_wrapped(t->text, f.description);
    ImGui::Spacing();
}

void camera_block(LauncherModel *m, const LauncherTheme *t, const ModFeatureInfo &f)
{
    if (!f.camera_controls)
        return;
    ImGui::Separator();
    ImGui::Spacing();
    heading(t, "3D camera controls");
    pvs_mods_wrapped(t->text, f.enabled ? "This mod adds live camera input. Review the current right-stick and "
                                          "keyboard bindings before playing."
                                        : "Enable this feature to expose its camera bindings on the Controller page.");
    if (f.enabled) {
        if (ImGui::Button("Review Camera Bindings"))
            pvs_open_controller_page(m, 0);
        pvs_page_record_control("Review Camera Bindings", true);
    }
    ImGui::Spacing();
}

void feature_options(LauncherModel *m, const LauncherTheme *t, const ModFeatureInfo &f)
{
    if (f.option_count <= 0)
        return;
    ImGui::Spacing();
    ImGui::Separator();
    std::string group;
    ModOptionInfo o;
    for (int i = 0; i < f.option_count; i++) {
        if (!pvs_mods_read_feature_option(m->mod_provider, f.package_id, f.feature_id, i, &o))
            continue;
        if (group != o.group) {
            group = o.group;
            ImGui::Spacing();
            heading(t, group.empty() ? "Configuration" : group);
            ImGui::Separator();
        }
        pvs_page_mods_option_widget(m, f, o);
    }
}

void feature_detail(LauncherModel *m, const LauncherTheme *t, const FeatureList &l)
{
    const ModProviderTable *p = m->mod_provider;
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
    ModFeatureInfo f;
    if (l.visible == 0 || !pvs_mods_read_feature(p, m->mods_feature_sel, &f) ||
        !pvs_page_mods_feature_visible(p, f)) {
        pvs_mods_text(t->text_muted, "Install or select a feature to configure it.");
    } else {
        detail_header(m, t, f);
        camera_block(m, t, f);
        pvs_page_mods_files_section(m, t, f);
        pvs_page_mods_validation_list(m, t, f);
        feature_options(m, t, f);
    }
    ImGui::EndChild();
}

} // namespace

// ---- The page ----

void pvs_page_mods_feature_panel(LauncherModel *m, const LauncherTheme *t)
{
    top_row(m, "Search features, groups, packages...", true);
    if (m->mods_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, pvs_mods_colour(pvs_mods_status_colour(m, t)));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(m->mods_status);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    FeatureList l = list_features(m);
    feature_list(m, t, l);
    ImGui::SameLine();
    feature_detail(m, t, l);
}

extern "C" void pvs_page_mods(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m)
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    static const LauncherTheme kDefault = pvs_theme_default();
    if (!t)
        t = &kDefault;
    const ModProviderTable *p = m->mod_provider;
    if (m->patch_offered) {
        pvs_section_rom_patches(m, t);
        if (p)
            ImGui::Dummy(ImVec2(0.0f, 8.0f));
    }
    if (!p)
        return;
    load_failures(m, t);
    if (feature_slots(p)) {
        if (ImGui::RadioButton("Features", m->mods_tab == 0))
            m->mods_tab = 0;
        pvs_page_record_control("Features", true);
        ImGui::SameLine();
        if (ImGui::RadioButton("Installed packages", m->mods_tab == 1))
            m->mods_tab = 1;
        pvs_page_record_control("Installed packages", true);
        ImGui::Spacing();
    } else {
        m->mods_tab = 1;
    }
    if (m->mods_tab == 1)
        pvs_page_mods_package_panel(m, t);
    else
        pvs_page_mods_feature_panel(m, t);
}

extern "C" bool pvs_page_mods_feature_toggle(LauncherModel *m, const ModFeatureInfo *f, bool on)
{
    const ModProviderTable *p = m ? m->mod_provider : nullptr;
    pvs_mods_begin_action(m);
    bool ok = f && p && p->feature_enable && pvs_mods_editable(m) && pvs_page_mods_feature_visible(p, *f) &&
              p->feature_enable(p->context, f->package_id, f->feature_id, on ? 1 : 0) == 1;
    if (ok && on) {
        // The record may be the caller's; keep the ids for the prompt chain.
        std::string package = f->package_id, feature = f->feature_id;
        pvs_page_mods_pick_missing_resource(m, package.c_str(), feature.c_str(), 0);
    }
    if (!ok)
        pvs_page_mods_store_error(m);
    pvs_mods_bios_recheck(m);
    return ok;
}

extern "C" bool pvs_page_mods_disable_all(LauncherModel *m)
{
    const ModProviderTable *p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable)
        return false;
    pvs_mods_begin_action(m);
    int n = p->feature_count(p->context);
    std::vector<ModFeatureInfo> all(n > 0 ? size_t(n) : 0);
    for (int i = 0; i < n; i++) {
        if (!pvs_mods_read_feature(p, i, &all[size_t(i)])) {
            pvs_page_mods_store_error(m);
            return false;
        }
    }
    std::vector<const ModFeatureInfo *> turned_off;
    for (const ModFeatureInfo &f : all) {
        if (pvs_page_mods_feature_hidden(p, f) || !f.enabled)
            continue;
        if (p->feature_enable(p->context, f.package_id, f.feature_id, 0)) {
            turned_off.push_back(&f);
            continue;
        }
        std::string saved = pvs_mods_provider_error(p).substr(0, 255);
        for (auto it = turned_off.rbegin(); it != turned_off.rend(); ++it)
            p->feature_enable(p->context, (*it)->package_id, (*it)->feature_id, 1);
        if (saved.empty())
            saved = pvs_mods_provider_error(p);
        pvs_mods_set_status(m, saved.empty() ? kFailed : saved);
        return false;
    }
    pvs_mods_bios_recheck(m);
    pvs_mods_set_success(m, "All mod features disabled. Changes apply on PLAY.");
    return true;
}
