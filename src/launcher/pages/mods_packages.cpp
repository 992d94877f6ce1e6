// The Installed packages tab: the package list, the detail panel with the
// version combo (rollback), Remove with its confirmation, and, for providers
// without features, the Enabled check box and the package-level options.
// Also the ROM PATCH block of the page.
#include "launcher/pages/mods_page.h"

#include "launcher/mod_files.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Draws a package list on the left, the selected package's details on the right and, apart from
// them, a box for choosing a ROM patch. The index in mods_package_sel joins the two panels: a
// click in the list sets it, select_package corrects it, and the detail panel then reads that
// record from the provider again. Changes go to the provider at once, after pvs_mods_begin_action,
// and a refused call ends in pvs_page_mods_store_error. This first test, whether the provider has
// all the feature functions, decides if packages get their own Enabled box and options here.
bool feature_slots(const ModProviderTable *p)
{
    return p && p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable &&
           p->feature_set_option;
}

// A null source gives an empty string, and text too long for the buffer is cut but still
// terminated.
void copy(char *dst, size_t size, const char *src)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}

void top_row(LauncherModel *m, const LauncherTheme *t)
{
    std::string install = "Install " + pvs_mods_package_extension(m->mod_provider);
    if (ImGui::Button(install.c_str()))
        pvs_page_mods_request_install(m);
    pvs_page_record_control(install.c_str(), true);
    pvs_page_mods_search_field(m, "Search mods and options...");
    if (m->mods_status[0]) {
        pvs_mods_same_line_if_fits(m->mods_status);
        pvs_mods_text(pvs_mods_status_colour(m, t), m->mods_status);
    }
    ImGui::Spacing();
}

// Keeps mods_package_sel on an allowed package: the first one when the
// selection names none.
void select_package(LauncherModel *m, const PvsModRows &rows)
{
    // With packages 2 and 5 allowed and 3 selected, the selection becomes 2. If no package is
    // allowed the selection stays as it is, and package_detail shows its hint instead.
    int first_allowed = -1;
    for (const PvsPackageRow &r : rows.packages) {
        if (!r.allowed)
            continue;
        if (r.index == m->mods_package_sel)
            return;
        if (first_allowed < 0)
            first_allowed = r.index;
    }
    if (first_allowed >= 0)
        m->mods_package_sel = first_allowed;
}

void package_entry(LauncherModel *m, const LauncherTheme *t, const PvsPackageRow &r, bool features)
{
    // The row index keeps the ids of two packages with the same name and version apart.
    ImGui::PushID(r.index);
    std::string label = r.name + "\n" + r.version;
    if (!features)
        label += std::string("  ") + (r.enabled ? "[enabled]" : "[disabled]");
    // A name too long for the list ends in an ellipsis, whole in the hover
    // text.
    bool cut = false;
    // Both lines of the label are fitted to the width separately. ImGui does not display what
    // follows "##".
    const std::string shown = pvs_mods_fit_label(label, ImGui::GetContentRegionAvail().x, &cut) + "##package";
    if (ImGui::Selectable(shown.c_str(), r.index == m->mods_package_sel, 0, ImVec2(0.0f, 52.0f)))
        m->mods_package_sel = r.index;
    pvs_page_record_control(("package:" + r.id).c_str(), true);
    if (cut)
        pvs_page_hover(label, {.flags = 0, .record = PvsTipRecord::when_shown});
    // This line adds to the entry's height, so package_list has to count it as well.
    if (r.needs_attention)
        pvs_mods_text(t->warn, r.state_text);
    ImGui::PopID();
}

// Draws the rows in view; the others are passed over by their height (an
// entry, and the state line under one that needs attention).
void package_list(LauncherModel *m, const LauncherTheme *t, bool features, const PvsModRows &rows,
                  const std::vector<int> &matches)
{
    ImGui::BeginChild("##mod_list", ImVec2(300.0f, 0.0f), ImGuiChildFlags_Borders);
    if (rows.package_count < 1 || matches.empty())
        pvs_mods_text(t->text_muted, "No matching packages.");
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // These heights must match what package_entry draws, or the list jumps while scrolling. The 52
    // is the height given to Selectable there, and ImGui adds the item spacing after each item.
    // With a spacing of 4 and a text line of 13, a plain entry takes 56 and one needing attention
    // 73.
    const float entry = 52.0f + spacing, note = ImGui::GetTextLineHeight() + spacing;
    const float top = ImGui::GetScrollY(), bottom = top + ImGui::GetWindowHeight();
    float pending = 0.0f;
    for (int k : matches) {
        const PvsPackageRow &r = rows.packages[size_t(k)];
        // Skipped rows have not moved the cursor yet, so their summed height is added to get this
        // row's true position.
        const float y = ImGui::GetCursorPosY() + pending;
        const float height = entry + (r.needs_attention ? note : 0.0f);
        if (y + height < top || y > bottom) {
            pending += height;
            continue;
        }
        // ImGui adds one spacing after the Dummy itself, so one is taken off here. Three skipped
        // plain rows at spacing 4 make 168 pending: a Dummy of 164 moves the cursor by 168.
        if (pending > 0.0f)
            ImGui::Dummy(ImVec2(0.0f, pending - spacing));
        pending = 0.0f;
        package_entry(m, t, r, features);
    }
    // Rows skipped at the end still need their space, or the scroll range would shrink to the rows
    // drawn.
    if (pending > 0.0f)
        ImGui::Dummy(ImVec2(0.0f, pending - spacing));
    ImGui::EndChild();
}

// Draws nothing unless the provider can count, read and select versions and has more than one of
// this package. Picking an entry selects that version at once.
void version_combo(LauncherModel *m, const ModPackageInfo &pkg)
{
    const ModProviderTable *p = m->mod_provider;
    if (!p->version_count || !p->version_get || !p->select || p->version_count(p->context, pkg.id) <= 1)
        return;
    int n = p->version_count(p->context, pkg.id);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170.0f);
    if (ImGui::BeginCombo("##mod_version", pkg.version)) {
        ModVersionInfo v;
        for (int i = 0; i < n; i++) {
            if (!pvs_mods_read_version(p, pkg.id, i, &v))
                continue;
            ImGui::PushID(i);
            if (ImGui::Selectable(v.version, v.in_use != 0)) {
                pvs_mods_begin_action(m);
                if (!p->select(p->context, pkg.id, v.version))
                    pvs_page_mods_store_error(m);
            }
            pvs_page_record_control((std::string("version:") + v.version).c_str(), true);
            if (v.in_use)
                ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    pvs_page_record_control("##mod_version", true);
    pvs_page_hover("Select an installed version (rollback)", {.flags = 0, .record = PvsTipRecord::when_shown});
}

// Searches an option with the package matcher by dressing it up as a package: the label becomes
// the name, and description plus group become the description. An empty search matches every
// option.
bool option_matches(const char *search, const ModOptionInfo &o)
{
    if (!search || !search[0])
        return true;
    ModPackageInfo probe;
    // Zeroing leaves the fields not filled in below empty, so the matcher never reads
    // uninitialised memory.
    std::memset(&probe, 0, sizeof probe);
    copy(probe.name, sizeof probe.name, o.label);
    copy(probe.description, sizeof probe.description, (std::string(o.description) + " " + o.group).c_str());
    return pvs_page_mods_package_matches(search, probe);
}

// Draws one option's editor on a local copy of its value and passes the copy to the provider only
// when the editor reports a change.
void package_option(LauncherModel *m, const ModPackageInfo &pkg, const ModOptionInfo &o)
{
    const ModProviderTable *p = m->mod_provider;
    // The editors use fixed names such as "##choice" and "##text", so without the option id two
    // options of one kind would share an ImGui id.
    ImGui::PushID(o.option_id);
    char value[128];
    copy(value, sizeof value, o.current_value);
    bool changed = false;
    switch (o.type) {
    case 0:
        changed = pvs_page_mods_bool_option(o, value, sizeof value);
        break;
    case 1:
        changed = pvs_page_mods_choice_option(o, value, sizeof value, [&](int i, ModChoiceInfo *c) {
            return pvs_mods_read_package_choice(p, pkg.id, o.option_id, i, c);
        });
        break;
    case 3:
        changed = pvs_page_mods_text_option(o, value, sizeof value);
        break;
    // Every type other than 0, 1 and 3 is edited as an integer.
    default:
        changed = pvs_page_mods_int_option(o, value, sizeof value);
        break;
    }
    pvs_page_record_control(o.label, true);
    pvs_page_mods_option_tooltip(o);
    if (changed && p->set_option) {
        pvs_mods_begin_action(m);
        if (!p->set_option(p->context, pkg.id, o.option_id, value))
            pvs_page_mods_store_error(m);
        pvs_mods_bios_recheck(m);
    }
    ImGui::PopID();
}

void package_options(LauncherModel *m, const LauncherTheme *t, const ModPackageInfo &pkg)
{
    std::string group;
    ModOptionInfo o;
    for (int i = 0; i < pkg.option_count; i++) {
        if (!pvs_mods_read_package_option(m->mod_provider, pkg.id, i, &o) || !option_matches(m->mods_search, o))
            continue;
        // A heading is drawn when the group differs from that of the last option drawn, so the
        // provider's order matters: a group split in two gets two headings. Groups "", "Video",
        // "Video", "Audio" give two headings, as leading options without a group get none. Options
        // filtered out by the search are skipped before this, so they cause no heading.
        if (group != o.group) {
            group = o.group;
            ImGui::Spacing();
            pvs_mods_text(t->accent, group);
            ImGui::Separator();
        }
        package_option(m, pkg, o);
    }
}

// An index that is not among the rows counts as not allowed.
bool package_allowed(const PvsModRows &rows, int index)
{
    for (const PvsPackageRow &r : rows.packages)
        if (r.index == index)
            return r.allowed;
    return false;
}

void package_detail(LauncherModel *m, const LauncherTheme *t, bool features, const PvsModRows &rows)
{
    const ModProviderTable *p = m->mod_provider;
    ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
    ModPackageInfo pkg;
    // The index may name no package, or one that is not allowed. Both end in the hint, and the
    // child window still has to be closed before returning.
    if (!pvs_mods_read_package(p, m->mods_package_sel, &pkg) || !package_allowed(rows, m->mods_package_sel)) {
        pvs_mods_text(t->text_muted, "Install or select a package to configure it.");
        ImGui::EndChild();
        return;
    }
    pvs_mods_text(t->highlight, pkg.name);
    pvs_mods_same_line_if_fits(pkg.version);
    pvs_mods_text(t->text_muted, pkg.version);
    if (pkg.author[0])
        pvs_page_mods_author_links(pkg.author, pkg.author_links, pkg.author_link_count, t);
    if (pkg.description[0])
        pvs_mods_wrapped(t->text, pkg.description);
    pvs_page_mods_source_link(pkg.source_label, pkg.source_url, t);
    if (pkg.license[0])
        pvs_mods_text(t->text_muted, std::string("License: ") + pkg.license);
    ImGui::Spacing();
    if (!features) {
        // The check box works on a local copy, so after a refused change the next frame shows the
        // provider's state again.
        bool on = pkg.enabled != 0;
        if (ImGui::Checkbox("Enabled", &on)) {
            pvs_mods_begin_action(m);
            // A provider without an enable function is reported like one that refused the call.
            if (!p->enable || !p->enable(p->context, pkg.id, on ? 1 : 0))
                pvs_page_mods_store_error(m);
            pvs_mods_bios_recheck(m);
        }
        pvs_page_record_control("Enabled", true);
    }
    version_combo(m, pkg);
    if (pkg.removable) {
        ImGui::SameLine();
        if (ImGui::Button("Remove"))
            ImGui::OpenPopup(kPvsModsRemoveTitle);
        pvs_page_record_control("Remove", true);
        // The modal is called every frame, not just when the button is pressed, because it draws
        // itself while open. It returns true only in the frame of a successful removal; the
        // selection then moves up one, from 3 to 2, and stays at 0. select_package corrects it in
        // the next frame if that package is not allowed.
        if (pvs_page_mods_remove_modal(m, pkg.name, pkg.id, pkg.version) && m->mods_package_sel > 0)
            m->mods_package_sel--;
    }
    ImGui::Separator();
    if (!features)
        package_options(m, t, pkg);
    ImGui::EndChild();
}

} // namespace

bool pvs_page_mods_remove_modal(LauncherModel *m, const char *name, const char *id, const char *version)
{
    const ModProviderTable *p = m->mod_provider;
    // The centre is set only as the dialog appears, so the player can move it afterwards.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kPvsModsRemoveTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return false;
    // The window sizes itself to its content, so the wrap position is what limits its width for
    // long names.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
    std::string question = std::string("Remove ") + name + " " + version + " from this installation?";
    ImGui::TextUnformatted(question.c_str());
    ImGui::PopTextWrapPos();
    if (ImGui::Button("Cancel", ImVec2(110.0f, 0.0f)))
        ImGui::CloseCurrentPopup();
    pvs_page_record_control("modal:Cancel", true);
    ImGui::SameLine();
    bool removed = false;
    if (ImGui::Button("Remove", ImVec2(110.0f, 0.0f))) {
        pvs_mods_begin_action(m);
        removed = p->remove && p->remove(p->context, id, version);
        if (!removed)
            pvs_page_mods_store_error(m);
        // The dialog closes after a failed removal too; the stored error is what tells the player.
        ImGui::CloseCurrentPopup();
    }
    pvs_page_record_control("modal:Remove", true);
    // EndPopup may be called only when BeginPopupModal returned true, unlike EndChild, which must
    // always follow BeginChild.
    ImGui::EndPopup();
    return removed;
}

void pvs_page_mods_package_panel(LauncherModel *m, const LauncherTheme *t)
{
    const ModProviderTable *p = m->mod_provider;
    if (!p || !p->package_count || !p->package_get)
        return;
    bool features = feature_slots(p);
    PvsModRows &rows = pvs_mods_rows(p);
    top_row(m, t);
    // The matches are positions in rows.packages, not the provider's package indices that
    // mods_package_sel holds.
    const std::vector<int> &matches = pvs_mods_package_matches(rows, m->mods_search);
    package_list(m, t, features, rows, matches);
    // This runs between the list and the detail panel, so a click made this frame is already
    // checked when the details are drawn.
    select_package(m, rows);
    ImGui::SameLine();
    package_detail(m, t, features, rows);
}

extern "C" void pvs_section_rom_patches(LauncherModel *m, const LauncherTheme *t)
{
    // Needs no mod provider: pvs_page_mods calls this before it looks for one.
    if (!m || !m->patch_offered)
        return;
    ImGui::BeginChild("##rom_patch", ImVec2(0.0f, 170.0f), ImGuiChildFlags_Borders);
    pvs_widget_section_header("ROM PATCH");
    // Position and width are taken before the check box is drawn, while the cursor is still at the
    // left edge.
    float x0 = ImGui::GetCursorPosX();
    float avail = ImGui::GetContentRegionAvail().x;
    bool enabled = m->prefs.patch_enabled != 0;
    if (ImGui::Checkbox("Enable ROM patch", &enabled))
        pvs_patch_toggle(m);
    pvs_page_record_control("Enable ROM patch", true);
    // Leaves room for both buttons and the gap of 8, so Clear ends at the right edge. With x0 at 8
    // and 600 available, Browse starts at 435 and Clear runs from 538 to 608.
    ImGui::SameLine(x0 + avail - 95.0f - 70.0f - 8.0f);
    if (ImGui::Button("Browse...", ImVec2(95.0f, 28.0f)))
        pvs_mods_open_file_request(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                                   [m](const char *path) {
                                       if (path)
                                           pvs_patch_set_path(m, path);
                                   });
    pvs_page_record_control("Browse...", true);
    ImGui::SameLine(0.0f, 8.0f);
    // Read once before the Clear button, so BeginDisabled and the recorded state agree even in the
    // frame in which Clear is pressed.
    bool has_path = m->prefs.patch_path[0] != '\0';
    ImGui::BeginDisabled(!has_path);
    if (ImGui::Button("Clear", ImVec2(70.0f, 28.0f)))
        pvs_patch_clear(m);
    ImGui::EndDisabled();
    pvs_page_record_control("Clear", has_path);
    char shortened[384];
    const char *shown = pvs_widget_ellipsize_left(has_path ? m->prefs.patch_path : "No patch selected",
                                                  ImGui::GetContentRegionAvail().x, shortened, sizeof shortened);
    pvs_mods_text(t->text_muted, shown ? shown : "");
    // The hover test applies to the text just drawn, whose path may be shortened; the tooltip
    // gives it in full.
    if (has_path && ImGui::IsItemHovered())
        pvs_widget_tooltip(m->prefs.patch_path);
    if (m->patch_note && m->patch_note[0])
        pvs_mods_wrapped(t->text, m->patch_note);
    if (m->patch_message[0])
        pvs_mods_text(t->accent, m->patch_message);
    ImGui::EndChild();
}
