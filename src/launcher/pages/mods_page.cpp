// Page 4: layout, load failures, the tab switch, the Features tab with its
// list and detail panel, the feature toggle and Disable all.
#include "launcher/pages/mods_page.h"

#include "launcher/mod_files.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <imgui.h>
#include <imgui_internal.h>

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
bool failure_removable(const ModProviderTable *p, const ModDiagnosticInfo &d)
{
    return p->remove && d.related_package_id[0];
}

// The failure whose Remove was pressed last: its confirmation is drawn
// after the list, whichever entries are in view then.
struct FailureRemoval {
    std::string package_folder, version_folder;
};
FailureRemoval g_failure_removal;

// One entry: the message, then the Remove button and the detail on one line.
// Entry heights are measured by failure_tops from exactly these items.
void failure_entry(LauncherModel *m, const LauncherTheme *t, const ModDiagnosticInfo &d, ImGuiID modal)
{
    pvs_mods_wrapped(t->warn, d.message);
    const bool button = failure_removable(m->mod_provider, d);
    if (button) {
        if (ImGui::SmallButton("Remove")) {
            g_failure_removal = {d.related_package_id, d.related_feature_id};
            ImGui::OpenPopup(modal);
        }
        pvs_page_record_control(
            (std::string("remove-failed:") + d.related_package_id + " " + d.related_feature_id).c_str(), true);
        if (d.code[0])
            ImGui::SameLine();
    }
    if (d.code[0])
        pvs_mods_wrapped(t->text, d.code);
}

// The height of every entry as failure_entry lays it out at this wrap width
// (the message wrapped at the window's edge; the detail wrapped after the
// button, its line as high as the taller of the two), each with the item
// spacing after its lines.
void measure_failures(const ModProviderTable *p, PvsModRows &rows, float width)
{
    const ImGuiStyle &style = ImGui::GetStyle();
    const float button = ImGui::CalcTextSize("Remove").x + style.FramePadding.x * 2.0f + style.ItemSpacing.x;
    const auto text_height = [](const char *text, float wrap) {
        return ImGui::CalcTextSize(text, nullptr, false, std::max(wrap, 1.0f)).y;
    };
    rows.failure_tops.assign(1, 0.0f);
    for (const ModDiagnosticInfo &d : rows.load_failures) {
        float h = text_height(d.message, width) + style.ItemSpacing.y;
        const bool removable = failure_removable(p, d);
        if (removable || d.code[0]) {
            float line = removable ? ImGui::GetFontSize() : 0.0f;
            if (d.code[0])
                line = std::max(line, text_height(d.code, removable ? width - button : width));
            h += line + style.ItemSpacing.y;
        }
        rows.failure_tops.push_back(rows.failure_tops.back() + h);
    }
    rows.failure_width = width;
    rows.failure_font = ImGui::GetFontSize();
}

// The entries in view, with the space of those above and below passed over
// in one item each: thousands of failures cost a frame no more than a few.
void failure_entries(LauncherModel *m, const LauncherTheme *t, PvsModRows &rows)
{
    const ImGuiID modal = ImGui::GetID(kPvsModsRemoveTitle);
    // The width a wrapped text at the cursor is wrapped to, as drawn.
    const float width = ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), 0.0f);
    if (rows.failure_tops.size() != rows.load_failures.size() + 1 || rows.failure_width != width ||
        rows.failure_font != ImGui::GetFontSize())
        measure_failures(m->mod_provider, rows, width);
    const std::vector<float> &tops = rows.failure_tops;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float start = ImGui::GetCursorPosY();
    const float top = ImGui::GetScrollY() - start, bottom = top + ImGui::GetWindowHeight();
    // First entry ending below the top of the view, first beginning below its bottom.
    const size_t first = size_t(std::upper_bound(tops.begin() + 1, tops.end(), top) - (tops.begin() + 1));
    const size_t end = std::max(first, size_t(std::upper_bound(tops.begin(), tops.end() - 1, bottom) - tops.begin()));
    if (first > 0)
        ImGui::Dummy(ImVec2(0.0f, tops[first] - spacing));
    for (size_t i = first; i < end; i++) {
        ImGui::PushID(int(i));
        failure_entry(m, t, rows.load_failures[i], modal);
        ImGui::PopID();
    }
    if (end < rows.load_failures.size())
        ImGui::Dummy(ImVec2(0.0f, tops.back() - tops[end] - spacing));
    if (!g_failure_removal.package_folder.empty()) {
        const FailureRemoval r = g_failure_removal;
        pvs_page_mods_remove_modal(m, r.package_folder.c_str(), r.package_folder.c_str(), r.version_folder.c_str());
        if (!ImGui::IsPopupOpen(kPvsModsRemoveTitle))
            g_failure_removal = {};
    }
}

void load_failures(LauncherModel *m, const LauncherTheme *t, PvsModRows &rows)
{
    int n = rows.load_failure_count;
    if (n <= 0)
        return;
    char title[128];
    std::snprintf(title, sizeof title,
                  n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded", n);
    if (ImGui::CollapsingHeader((std::string(title) + "###load_failures").c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        pvs_mods_wrapped(t->text_muted, "These are not installed. Fix the manifest and restart, or run: ruridu "
                                        "validate <path>");
        failure_entries(m, t, rows);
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
    pvs_page_mods_search_field(m, hint);
}

// Keeps mods_feature_sel on a visible feature: clamped to the provider's
// range, and moved to the first match (or the first visible feature when
// nothing matches) when it names a feature that is not listed.
void select_feature(LauncherModel *m, const PvsModRows &rows, const std::vector<int> &matches)
{
    int n = rows.feature_count;
    m->mods_feature_sel = n < 1 ? 0 : std::clamp(m->mods_feature_sel, 0, n - 1);
    bool selected_visible = n > 0 && rows.position[size_t(m->mods_feature_sel)] >= 0;
    if (!selected_visible && !rows.features.empty())
        m->mods_feature_sel = matches.empty() ? rows.first_visible : rows.features[size_t(matches[0])].index;
}

void toggle_row(LauncherModel *m, const PvsFeatureRow &r, bool on)
{
    // The toggle checks the record as the provider has it now.
    ModFeatureInfo f;
    if (pvs_mods_read_feature(m->mod_provider, r.index, &f))
        pvs_page_mods_feature_toggle(m, &f, on);
    else
        pvs_page_mods_store_error(m);
}

void list_entry(LauncherModel *m, const LauncherTheme *t, const PvsFeatureRow &r)
{
    ImGui::PushID(r.package_id.c_str());
    ImGui::PushID(r.feature_id.c_str());
    bool on = r.enabled;
    if (ImGui::Checkbox("##enabled", &on))
        toggle_row(m, r, on);
    pvs_page_record_control(("enabled:" + r.feature_id).c_str(), true);
    pvs_page_hover(std::string(r.enabled ? "Disable" : "Enable") + " " + r.feature_name + "\n" + r.description +
                       (r.state_text.empty() ? "" : "\n") + r.state_text,
                   kTip);
    ImGui::SameLine();
    if (r.needs_attention) {
        pvs_mods_text(t->warn, "!");
        if (!r.state_text.empty())
            pvs_page_hover(r.state_text, kTip);
        ImGui::SameLine();
    }
    if (const Tag *tag = maturity_tag(r.maturity)) {
        pvs_mods_text(tag_colour(r.maturity, t), tag->short_tag);
        pvs_page_hover(std::string(tag->long_tag) + "\n" + tag->explanation, kTip);
        ImGui::SameLine();
    }
    // A name too long for the list ends in an ellipsis; the whole of it is
    // in the entry's hover text.
    bool cut = false;
    const std::string shown = pvs_mods_fit_label(r.label, ImGui::GetContentRegionAvail().x, &cut) + "##entry";
    if (ImGui::Selectable(shown.c_str(), r.index == m->mods_feature_sel, 0, ImVec2(0.0f, 44.0f)))
        m->mods_feature_sel = r.index;
    if (cut)
        pvs_page_hover(r.label, kTip);
    pvs_page_record_control(("feature:" + r.feature_id).c_str(), true);
    ImGui::PopID();
    ImGui::PopID();
}

// The list's vertical layout: every entry and every group header has a
// fixed height, so groups out of view are passed over by their height and
// the entries of a group in view are clipped to the visible ones.
struct ListLayout {
    float row;    // one entry and the spacing after it
    float header; // a group header and the spacing after it
    float spacing;
    float top, bottom; // the visible part, in the child's content coordinates
};

ListLayout list_layout()
{
    const ImGuiStyle &style = ImGui::GetStyle();
    ListLayout l;
    l.spacing = style.ItemSpacing.y;
    // The 44-pixel entry sits on the check box's text baseline, one frame
    // padding down.
    l.row = std::max(44.0f + style.FramePadding.y, ImGui::GetFrameHeight()) + l.spacing;
    l.header = ImGui::GetFrameHeight() + l.spacing;
    l.top = ImGui::GetScrollY();
    l.bottom = l.top + ImGui::GetWindowHeight();
    return l;
}

void group_entries(LauncherModel *m, const LauncherTheme *t, const PvsModRows &rows, const std::vector<int> &matches,
                   size_t begin, size_t end, float row_height)
{
    ImGuiListClipper clipper;
    clipper.Begin(int(end - begin), row_height);
    while (clipper.Step())
        for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; k++)
            list_entry(m, t, rows.features[size_t(matches[begin + size_t(k)])]);
    clipper.End();
}

// Space of groups passed over, submitted as one item before the next drawn
// one (or at the end).
void pass_over(float &pending, float spacing)
{
    if (pending > 0.0f)
        ImGui::Dummy(ImVec2(0.0f, pending - spacing));
    pending = 0.0f;
}

void feature_list(LauncherModel *m, const LauncherTheme *t, const PvsModRows &rows, const std::vector<int> &matches)
{
    ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, 0.0f), ImGuiChildFlags_Borders);
    if (rows.features.empty()) {
        pvs_mods_text(t->text_muted, "No mod features installed.");
    } else if (matches.empty()) {
        pvs_mods_text(t->text_muted, "No matching features.");
    }
    const ListLayout layout = list_layout();
    const bool searching = m->mods_search[0] != '\0';
    ImGuiStorage *storage = ImGui::GetStateStorage();
    float pending = 0.0f;
    size_t i = 0;
    while (i < matches.size()) {
        const std::string &group = rows.features[size_t(matches[i])].group;
        size_t end = i;
        while (end < matches.size() && rows.features[size_t(matches[end])].group == group)
            end++;
        ImGui::PushID(group.empty() ? "##general" : group.c_str());
        // The header's own id: its title ends in "###group".
        const ImGuiID header = ImGui::GetID("###group");
        const bool open = searching || storage->GetInt(header, 1) != 0;
        const float y = ImGui::GetCursorPosY() + pending;
        const float height = layout.header + (open ? float(end - i) * layout.row : 0.0f);
        if (y + height < layout.top || y > layout.bottom) {
            if (searching)
                storage->SetInt(header, 1); // forced open, as a drawn header would be
            pending += height;
        } else {
            pass_over(pending, layout.spacing);
            if (searching)
                ImGui::SetNextItemOpen(true);
            // A group name too long for the header ends in an ellipsis; the
            // whole of it is the header's hover text.
            const std::string name = group.empty() ? std::string("General") : group;
            const ImGuiStyle &style = ImGui::GetStyle();
            const float room = ImGui::GetContentRegionAvail().x - ImGui::GetFontSize() - 4.0f * style.FramePadding.x;
            bool cut = false;
            const std::string title = pvs_mods_fit_label(name, room, &cut) + "###group";
            const bool shown_open = ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
            if (cut)
                pvs_page_hover(name, kTip);
            if (shown_open)
                group_entries(m, t, rows, matches, i, end, layout.row);
        }
        ImGui::PopID();
        i = end;
    }
    pass_over(pending, layout.spacing);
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
        pvs_mods_same_line_if_fits(tag->long_tag);
        pvs_mods_text(tag_colour(f.maturity, t), tag->long_tag);
    }
    if (f.group[0]) {
        pvs_mods_same_line_if_fits(f.group);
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

void feature_detail(LauncherModel *m, const LauncherTheme *t, const PvsModRows &rows)
{
    const ModProviderTable *p = m->mod_provider;
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
    ModFeatureInfo f;
    if (rows.features.empty() || !pvs_mods_read_feature(p, m->mods_feature_sel, &f) ||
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

std::string pvs_mods_fit_label(const std::string &label, float width, bool *cut)
{
    std::string out;
    size_t start = 0;
    *cut = false;
    while (start <= label.size()) {
        size_t end = label.find('\n', start);
        if (end == std::string::npos)
            end = label.size();
        std::string line = label.substr(start, end - start);
        std::string fitted = pvs_widget_ellipsize_right(line, width);
        *cut = *cut || fitted != line;
        out += (start ? "\n" : "") + fitted;
        start = end + 1;
    }
    return out;
}

void pvs_page_mods_search_field(LauncherModel *m, const char *hint)
{
    const float width = 300.0f;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <= right)
        ImGui::SameLine();
    ImGui::SetNextItemWidth(std::min(width, ImGui::GetContentRegionAvail().x));
    ImGui::InputTextWithHint("##mod_search", hint, m->mods_search, sizeof m->mods_search);
    pvs_page_record_control("##mod_search", true);
}

void pvs_page_mods_feature_panel(LauncherModel *m, const LauncherTheme *t)
{
    PvsModRows &rows = pvs_mods_rows(m->mod_provider);
    top_row(m, "Search features, groups, packages...", true);
    if (m->mods_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, pvs_mods_colour(pvs_mods_status_colour(m, t)));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(m->mods_status);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    const std::vector<int> &matches = pvs_mods_feature_matches(rows, m->mods_search);
    select_feature(m, rows, matches);
    feature_list(m, t, rows, matches);
    ImGui::SameLine();
    feature_detail(m, t, rows);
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
    load_failures(m, t, pvs_mods_rows(p));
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
    // Only the ids of the features to turn off are kept: a whole record is
    // kilobytes, and tens of thousands of them would take hundreds of
    // megabytes.
    struct On {
        std::string package_id, feature_id;
        bool locked;
    };
    int n = p->feature_count(p->context);
    std::vector<On> on;
    ModFeatureInfo f;
    for (int i = 0; i < n; i++) {
        if (!pvs_mods_read_feature(p, i, &f)) {
            pvs_page_mods_store_error(m);
            return false;
        }
        if (!pvs_page_mods_feature_hidden(p, f) && f.enabled)
            on.push_back({f.package_id, f.feature_id, f.engine_locked != 0});
    }
    std::vector<size_t> turned_off;
    for (size_t k = 0; k < on.size(); k++) {
        if (p->feature_enable(p->context, on[k].package_id.c_str(), on[k].feature_id.c_str(), 0)) {
            turned_off.push_back(k);
            continue;
        }
        // A developer feature the provider keeps on (the engine decides it)
        // stays on: it is none of the player's mods.
        if (on[k].locked)
            continue;
        std::string saved = pvs_mods_provider_error(p).substr(0, 255);
        for (size_t back = turned_off.size(); back-- > 0;) {
            const On &again = on[turned_off[back]];
            p->feature_enable(p->context, again.package_id.c_str(), again.feature_id.c_str(), 1);
        }
        if (saved.empty())
            saved = pvs_mods_provider_error(p);
        pvs_mods_set_status(m, saved.empty() ? kFailed : saved);
        return false;
    }
    pvs_mods_bios_recheck(m);
    pvs_mods_set_success(m, "All mod features disabled. Changes apply on PLAY.");
    return true;
}
