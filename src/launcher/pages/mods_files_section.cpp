// The selected feature's Files section (the files and folders it needs)
// and its validation list (state text and the plan's diagnostics).
#include "launcher/pages/mods_page.h"

#include "launcher/mod_files.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <imgui.h>

#include <cstring>
#include <string>

namespace {

// Draws two blocks for the selected mod feature: the files and folders it needs, with buttons to
// choose, clear or open them, and its state text with the provider's diagnostics. Both blocks ask
// the provider's function table for a count, then read the entries one at a time and skip those
// that cannot be read. Nothing is kept here between frames, so what is shown follows the
// provider's current answers.
const float kTexturePackGreen[4] = {0.25f, 0.8f, 0.35f, 1.0f};

bool starts(const char *s, const char *prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool texture_pack(const ModResourceInfo &r)
{
    // The exact description text is what marks a texture pack, so rewording it in the provider
    // would change the colour and button label here.
    return std::strcmp(r.file_description, "HD texture pack") == 0;
}

const float *status_colour(const ModResourceInfo &r, const LauncherTheme *t)
{
    if (r.satisfied)
        return texture_pack(r) ? kTexturePackGreen : t->highlight;
    // Tested before required, so even a required resource that is not installed stays muted. After
    // this, an unsatisfied resource warns if it is required or has a path chosen.
    if (starts(r.status_text, "Not installed") || starts(r.status_text, "No texture pack installed"))
        return t->text_muted;
    if (r.required || r.path[0])
        return t->warn;
    return t->text_muted;
}

std::string last_component(const char *path)
{
    std::string s = path;
    // Accepts both separators: "C:\mods\pack" and "/mods/pack" both give "pack". Without a
    // separator the whole string is returned.
    size_t cut = s.find_last_of("/\\");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

const char *button_label(const ModResourceInfo &r)
{
    // Comes before the folder test, so a texture pack keeps this label whether or not a path is
    // chosen.
    if (texture_pack(r))
        return "Select Texture Pack Folder";
    if (pvs_page_mods_resource_is_folder(r))
        return r.path[0] ? "Change folder" : "Select folder";
    return r.path[0] ? "Change file" : "Select file";
}

void resource(LauncherModel *m, const LauncherTheme *t, const ModFeatureInfo &f, const ModResourceInfo &r)
{
    const ModProviderTable *p = m->mod_provider;
    pvs_mods_text(t->text, r.required ? std::string(r.label) : std::string(r.label) + " (optional)");
    if (r.description[0])
        pvs_mods_wrapped(t->text_muted, r.description);
    pvs_mods_wrapped(status_colour(r, t), r.status_text[0] ? r.status_text : "Not selected");
    if (r.path[0]) {
        pvs_mods_text(t->text_muted, last_component(r.path));
        if (ImGui::IsItemHovered())
            pvs_widget_tooltip(r.path);
    }
    const char *label = button_label(r);
    if (ImGui::Button(label))
        pvs_page_mods_pick_resource_path(m, f.package_id, f.feature_id, r, nullptr);
    // The resource id is part of the recorded name because several resources can share a label.
    pvs_page_record_control((std::string(label) + ":" + r.resource_id).c_str(), true);
    // A required resource can be changed but not cleared.
    if (!r.required && r.path[0]) {
        ImGui::SameLine();
        if (ImGui::Button("Clear selection")) {
            pvs_mods_begin_action(m);
            // An empty path is how a selection is cleared; a zero result is reported as the
            // provider's error.
            if (p->feature_resource_set_path(p->context, f.package_id, f.feature_id, r.resource_id, ""))
                pvs_mods_set_success(m, std::string(r.label) + " selection cleared. Changes apply on PLAY.");
            else
                pvs_page_mods_store_error(m);
        }
        pvs_page_record_control((std::string("Clear selection:") + r.resource_id).c_str(), true);
    }
    if (pvs_page_mods_resource_is_folder(r) && r.path[0]) {
        ImGui::SameLine();
        if (ImGui::Button("Open folder"))
            pvs_page_mods_open_folder(m, r);
        pvs_page_record_control((std::string("Open folder:") + r.resource_id).c_str(), true);
    }
    ImGui::Spacing();
}

} // namespace

void pvs_page_mods_files_section(LauncherModel *m, const LauncherTheme *t, const ModFeatureInfo &f)
{
    const ModProviderTable *p = m->mod_provider;
    // The setter is checked here as well, because resource calls it without a check of its own.
    if (!p || !p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path)
        return;
    int n = p->feature_resource_count(p->context, f.package_id, f.feature_id);
    if (n <= 0)
        return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    pvs_mods_text(t->accent, "Files");
    ModResourceInfo r;
    for (int i = 0; i < n; i++) {
        if (!pvs_mods_read_resource(p, f.package_id, f.feature_id, i, &r))
            continue;
        // Buttons of different resources can have the same label, so the resource id keeps their
        // IDs apart.
        ImGui::PushID(r.resource_id);
        resource(m, t, f, r);
        ImGui::PopID();
    }
}

void pvs_page_mods_validation_list(LauncherModel *m, const LauncherTheme *t, const ModFeatureInfo &f)
{
    const ModProviderTable *p = m ? m->mod_provider : nullptr;
    if (!p)
        return;
    // Drawn before the diagnostic functions are checked, so the state text appears even with a
    // provider that has none.
    if (f.state_text[0]) {
        ImGui::Spacing();
        pvs_mods_wrapped(f.needs_attention ? t->warn : t->text_muted, f.state_text);
    }
    if (!p->diagnostic_count || !p->diagnostic_get)
        return;
    int n = p->diagnostic_count(p->context, f.package_id, f.feature_id);
    if (n <= 0)
        return;
    ImGui::Spacing();
    pvs_mods_text(t->accent, "Validation");
    ImGui::Separator();
    ModDiagnosticInfo d;
    for (int i = 0; i < n; i++) {
        if (!pvs_mods_read_diagnostic(p, f.package_id, f.feature_id, i, &d))
            continue;
        ImGui::PushID(i);
        // Severity 2 gets the warning colour; all other values are muted.
        pvs_mods_wrapped(d.severity == 2 ? t->warn : t->text_muted, d.message);
        if (d.code[0])
            pvs_mods_wrapped(t->text_muted, std::string("Resource: ") + d.code);
        // The package id is put in front when there is one, as in "pack / feature"; otherwise the
        // feature id stands alone.
        if (d.related_feature_id[0])
            pvs_mods_wrapped(t->text_muted, std::string("Also involved: ") + d.related_package_id +
                                                (d.related_package_id[0] ? " / " : "") + d.related_feature_id);
        ImGui::PopID();
    }
}
