// The "Lobby Mods" popup: the host picks the lobby's mods through the mod
// provider; a guest sees the host's plan with each mod's state, downloads
// from the host and what still keeps the match from starting.
#include "launcher/netplay/match_mods.h"
#include "launcher/netplay/match_settings.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_ui.h"

#include "launcher/mod_files.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"

#include <imgui.h>

#include <string>

namespace {

// Shows the lobby's mods in a popup that the host can edit and a guest can read. The model's popup
// flag decides whether it is open; ImGui's popup is opened or closed to match on each call. For
// the host, the features are read again from the mod provider on each frame, so a toggle goes to
// the provider and its result is seen on the next read. Errors reach the player through the
// model's status text, drawn below either view.
const char kTitle[] = "Lobby Mods";
const float kWrap = 520.0f;

// ---- Host ----

void feature_toggle(LauncherModel *m, const NetplayProvider *np, const ModFeatureInfo &f, bool on)
{
    const ModProviderTable *p = m->mod_provider;
    pvs_mods_rows_changed();
    // A provider without this function counts as a failure, as does any result but 1. The error is
    // then stored for the status line and the lobby is not told of a change.
    bool ok = p->feature_enable && p->feature_enable(p->context, f.package_id, f.feature_id, on ? 1 : 0) == 1;
    if (!ok) {
        pvs_page_mods_store_error(m);
        return;
    }
    pvs_np::run(np, &NetplayProvider::lobby_mods_changed);
    if (on) {
        std::string package = f.package_id, feature = f.feature_id;
        // Only switching a feature on can leave a file to be selected, so the player is asked for
        // it at once.
        pvs_page_mods_pick_missing_resource(m, package.c_str(), feature.c_str(), 0);
    }
}

void feature_options(LauncherModel *m, const ModFeatureInfo &f)
{
    // Options are shown for enabled features only. An option that cannot be read is skipped and
    // the rest are still drawn.
    if (!f.enabled || f.option_count <= 0)
        return;
    ImGui::Indent(24.0f);
    for (int i = 0; i < f.option_count; i++) {
        ModOptionInfo o{};
        if (pvs_mods_read_feature_option(m->mod_provider, f.package_id, f.feature_id, i, &o))
            pvs_page_mods_option_widget(m, f, o);
    }
    ImGui::Unindent(24.0f);
}

void feature_row(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, int index,
                 const ModFeatureInfo &f)
{
    ImGui::PushID(index);
    // The checkbox changes this copy, not the feature record. The options below therefore follow
    // the old value until the feature is read again on the next frame.
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##en", &on))
        feature_toggle(m, np, f, on);
    pvs_page_record_control((std::string("lobby_feature:") + f.feature_id).c_str(), true);
    ImGui::SameLine();
    if (f.needs_attention) {
        pvs_mods_text(t->warn, "!");
        pvs_page_hover(f.state_text, {.flags = 0, .record = PvsTipRecord::when_shown});
        ImGui::SameLine();
    }
    ImGui::TextUnformatted(f.feature_name);
    if (f.package_name[0] || f.package_version[0]) {
        ImGui::SameLine();
        // The package id stands in when the package has a version but no name.
        pvs_mods_text(t->text_muted, std::string("(") + (f.package_name[0] ? f.package_name : f.package_id) + " " +
                                         f.package_version + ")");
    }
    feature_options(m, f);
    ImGui::Separator();
    ImGui::PopID();
}

void host_body(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np)
{
    const ModProviderTable *p = m->mod_provider;
    pvs_netplay_mods_wrapped(t->text_muted, "Everyone in this lobby runs the mods you pick here.");
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520.0f, 300.0f), ImGuiChildFlags_Borders);
    // Both functions are needed to list anything. If either is absent the count is 0 and the list
    // says that no features are installed.
    int count = p->feature_count && p->feature_get ? p->feature_count(p->context) : 0;
    int drawn = 0;
    for (int i = 0; i < count; i++) {
        ModFeatureInfo f{};
        if (!pvs_mods_read_feature(p, i, &f) || !pvs_page_mods_feature_visible(p, f))
            continue;
        // The provider's index, not the number of rows drawn, becomes the ImGui id, so a row keeps
        // its id when one above it is hidden.
        feature_row(m, t, np, i, f);
        drawn++;
    }
    // A positive count with no row drawn means that features exist but were all unreadable or
    // filtered out, which gets a different message from having none.
    if (drawn == 0)
        pvs_mods_text(t->text_muted, count > 0 ? "No mods enabled \xE2\x80\x94 vanilla match." : "No mod features installed.");
    ImGui::EndChild();
}

void close_button(LauncherModel *m)
{
    if (ImGui::Button("Close", ImVec2(120.0f, 0.0f))) {
        // The download question belongs to this popup and is withdrawn with it, so it does not
        // carry over to the next opening.
        m->popup_lobby_mods = 0;
        m->mod_download_ask = 0;
        ImGui::CloseCurrentPopup();
    }
    pvs_page_record_control("Close", true);
}

} // namespace

extern "C" void pvs_netplay_popup_lobby_mods(LauncherModel *m, const LauncherTheme *theme, const NetplayProvider *np,
                                             bool is_host)
{
    if (!m || !theme)
        return;
    bool browser_open = pvs_file_browser_state().pending != 0;
    // The flag stays set while a file picker is pending, so the popup returns by itself
    // afterwards. Without a mod provider it does not open at all.
    if (m->popup_lobby_mods && m->mod_provider && !browser_open && !ImGui::IsPopupOpen(kTitle))
        ImGui::OpenPopup(kTitle);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool open = true;
    if (ImGui::BeginPopupModal(kTitle, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (!m->popup_lobby_mods || !m->mod_provider || browser_open) {
            // Closed from outside, or a file picker takes over until it is done.
            ImGui::CloseCurrentPopup();
        } else {
            if (is_host)
                host_body(m, theme, np);
            else
                pvs_netplay_lobby_plan(m, theme, np);
            if (m->mods_status[0])
                pvs_netplay_mods_wrapped(pvs_mods_status_colour(m, theme), m->mods_status);
            close_button(m);
        }
        ImGui::EndPopup();
    }
    // Closing by the title bar bypasses the "Close" button, so the same two flags are cleared
    // here; otherwise the popup would open again on the next frame.
    if (!open) {
        m->popup_lobby_mods = 0;
        m->mod_download_ask = 0;
    }
}

// The wrap position is measured from the current cursor, so indented text keeps the full 520
// pixels of width. Both pushes are undone before returning, leaving the caller's style as it was.
void pvs_netplay_mods_wrapped(const float colour[4], const std::string &text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, pvs_mods_colour(colour));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
    // Drawn without formatting, so a percent sign in a mod's text appears as written.
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}
