// "Player Name" (the name other players see, with the sign-in block) and
// "Network Settings" (the lobby server address).
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/netplay/ui_popups.h"

#include "launcher/pages/pages.h"
#include "launcher/model_accessors.h"
#include "launcher/ui/theme.h"

#include <imgui.h>

#include <cstring>
#include <string>

using pvs_np::call;
using pvs_np::has;
using pvs_np::run;
using NP = NetplayProvider;

namespace {

// Draws the two popups and applies or reverts what was typed in them. Each body edits a buffer in
// the model in place, so Cancel has to refill that buffer from the stored value, while Save hands
// it on and closes the popup only when the save function returns true. The save and cancel
// functions clear the popup flag in the model, and the body closes ImGui's own popup beside them.
// For names, the sign-in state decides whether the text becomes the account's display name or the
// player name in the preferences.
const char kNameRefused[] = "That name can't be used. Please pick another one.";

const NetplayProvider *provider_of(const LauncherModel *m)
{
    return m && m->netplay_available ? m->netplay_provider : nullptr;
}

const LauncherTheme *theme_or_current(const LauncherTheme *theme)
{
    return theme ? theme : pvs_theme_current();
}

// The signed-in account name, "" when not signed in or unnamed.
std::string account_name(const NetplayProvider *np)
{
    // Any state but 2 gives an empty name, which the save below takes as the cue to fall back to
    // the player name.
    if (call(np, &NP::sign_in_state, 0) != 2)
        return std::string();
    return pvs_np::text(np, &NP::account_name);
}

void player_name_body(LauncherModel *m, const LauncherTheme *t)
{
    // The panel's result picks both the label and, further down, where the name is saved, so the
    // two agree within a frame.
    bool signed_in = pvs_netplay_sign_in_panel(m, t);
    pvs_popup::text_in(t->text_muted, signed_in ? "Display name (other players see this)" : "Player name");
    ImGui::SetNextItemWidth(320.0f);
    bool enter = ImGui::InputText("##player_name", m->name_edit, sizeof m->name_edit,
                                  ImGuiInputTextFlags_EnterReturnsTrue);
    pvs_page_record_control("##player_name", true);
    // A refusal stays on screen only until the text is changed again.
    if (ImGui::IsItemEdited())
        m->player_name_error[0] = '\0';
    if (m->player_name_error[0])
        pvs_popup::wrapped_in(t->warn, m->player_name_error, 320.0f);
    // Cancel returns at once, so the Save test below cannot run in the same frame on the name that
    // was just restored.
    if (pvs_page_button("Cancel", ImVec2(120.0f, 0.0f))) {
        pvs_netplay_player_name_cancel(m);
        ImGui::CloseCurrentPopup();
        return;
    }
    ImGui::SameLine();
    bool has_name = m->name_edit[0] != '\0';
    bool save = pvs_page_button("Save", ImVec2(120.0f, 0.0f), has_name);
    // Enter does not go through the button, so it needs its own check for an empty name. A refused
    // name returns false and leaves the popup open with the message.
    if ((save || (enter && has_name)) && pvs_netplay_player_name_save(m, signed_in))
        ImGui::CloseCurrentPopup();
}

void network_settings_body(LauncherModel *m, const LauncherTheme *t)
{
    pvs_popup::text_in(t->text_muted, "Lobby server URL");
    ImGui::SetNextItemWidth(440.0f);
    bool enter = ImGui::InputText("##lobby_server_url", m->lobby_url, sizeof m->lobby_url,
                                  ImGuiInputTextFlags_EnterReturnsTrue);
    pvs_page_record_control("##lobby_server_url", true);
    if (pvs_page_button("Cancel", ImVec2(120.0f, 0.0f))) {
        pvs_netplay_network_settings_cancel(m);
        ImGui::CloseCurrentPopup();
        return;
    }
    ImGui::SameLine();
    bool has_url = m->lobby_url[0] != '\0';
    bool save = pvs_page_button("Save", ImVec2(120.0f, 0.0f), has_url);
    if ((save || (enter && has_url)) && pvs_netplay_network_settings_submit(m))
        ImGui::CloseCurrentPopup();
}

} // namespace

// True only when the provider has both sign-in functions, offers sign-in and reports state 2. A
// provider in state 2 that does not offer sign-in counts as not signed in.
bool pvs_netplay_signed_in(const LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!has(np, &NP::sign_in_state) || !has(np, &NP::sign_in_offered) || !np->sign_in_offered(np->context))
        return false;
    return np->sign_in_state(np->context) == 2;
}

void pvs_netplay_player_name_cancel(LauncherModel *m)
{
    if (!m)
        return;
    const char *shown = pvs_netplay_display_name(m);
    bool had_name = shown && shown[0];
    pvs_netplay_copy_cut(m->name_edit, sizeof m->name_edit, shown);
    m->popup_player_name = 0;
    m->player_name_error[0] = '\0';
    if (!had_name) {
        // Leaving netplay without a name: the browser may ask again later.
        m->player_name_asked = 0;
        pvs_set_page(m, PVS_PAGE_DASHBOARD);
    }
}

// Returns true only for an accepted name. The refusal checks come before anything is written, so a
// refused name leaves the preferences and the lobby name as they were.
bool pvs_netplay_player_name_save(LauncherModel *m, bool signed_in)
{
    if (!m || !m->name_edit[0])
        return false;
    const NetplayProvider *np = provider_of(m);
    if (call(np, &NP::is_name_rejected, 0, static_cast<const char *>(m->name_edit)) != 0) {
        pvs_netplay_copy_cut(m->player_name_error, sizeof m->player_name_error, kNameRefused);
        return false;
    }
    if (!signed_in) {
        // The default lobby name is worked out from the old player name, so this has to happen
        // before that name is overwritten. If the field still holds the default made for "Ann",
        // renaming to "Bob" replaces it with Bob's; a field reading "Friday" differs from the
        // default and is kept.
        std::string old_lobby = pvs_netplay_lobby_name_for(m->prefs.player_name);
        bool typed_lobby = m->lobby_name_edit[0] && old_lobby != m->lobby_name_edit;
        pvs_netplay_copy_cut(m->prefs.player_name, sizeof m->prefs.player_name, m->name_edit);
        if (!typed_lobby) {
            std::string account = account_name(np);
            std::string owner = account.empty() ? std::string(m->prefs.player_name) : account;
            pvs_netplay_copy_cut(m->lobby_name_edit, pvs_netplay_lobby_name_for(owner.c_str()));
        }
        run(np, &NP::set_player_name, static_cast<const char *>(m->prefs.player_name));
    } else {
        // The account is asked first. A non-zero result stops here, so the provider's player name
        // is not set to one the account turned down. The preferences keep their own name on this
        // path.
        if (call(np, &NP::set_account_display_name, 0, static_cast<const char *>(m->name_edit)) != 0) {
            pvs_netplay_copy_cut(m->player_name_error, sizeof m->player_name_error, kNameRefused);
            return false;
        }
        run(np, &NP::set_player_name, static_cast<const char *>(m->name_edit));
    }
    m->popup_player_name = 0;
    m->player_name_error[0] = '\0';
    return true;
}

void pvs_netplay_network_settings_cancel(LauncherModel *m)
{
    if (!m)
        return;
    // The URL was edited in place, so the abandoned text has to be replaced with the provider's
    // current one.
    pvs_netplay_copy_cut(m->lobby_url, pvs_np::text(provider_of(m), &NP::lobby_url));
    m->popup_network_settings = 0;
}

bool pvs_netplay_network_settings_submit(LauncherModel *m)
{
    if (!m || !m->lobby_url[0])
        return false;
    // The provider gets the address before the connect call, so the connection is made after the
    // new URL has been set.
    run(provider_of(m), &NP::set_lobby_url, static_cast<const char *>(m->lobby_url));
    pvs_netplay_network_settings_save(m);
    pvs_netplay_connect_lobby_server(m);
    m->popup_network_settings = 0;
    return true;
}

extern "C" void pvs_netplay_popup_player_name(LauncherModel *m, const LauncherTheme *theme)
{
    // The null test comes first because the popup flag is read from the model; end is called only
    // after begin returned true.
    if (!m || !pvs_popup::begin("Player Name", m->popup_player_name))
        return;
    player_name_body(m, theme_or_current(theme));
    pvs_popup::end();
}

extern "C" void pvs_netplay_popup_network_settings(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m || !pvs_popup::begin("Network Settings", m->popup_network_settings, 520.0f))
        return;
    network_settings_body(m, theme_or_current(theme));
    pvs_popup::end();
}
