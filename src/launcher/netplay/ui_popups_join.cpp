// "Join Lobby" (the password of a locked lobby from the list) and "Join
// Direct" (a LAN / Direct IP lobby by its address and port).
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_text.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/netplay/ui_popups.h"

#include "launcher/pages/pages.h"
#include "launcher/ui/theme.h"

#include <imgui.h>

#include <cstring>
#include <string>

using pvs_np::has;
using NP = NetplayProvider;

namespace {

// Draws the two join popups and carries out their joins through the provider's lobby_join. Each
// popup function opens its modal, a body function draws the fields, and the Join button calls a
// submit function that returns true only after a successful join. Both submits first get a local
// address from join_local_address, then turn the provider's result code into a status text or fill
// the room fields of the model. The two paths share join_password and netplay_status; they differ
// in where the lobby address comes from, the selected list entry or the typed host and port.
const char kDirectHelp[] =
    "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 hosts "
    "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting room "
    "open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host PC. Online "
    "(Vesk) lobbies: join from the server list instead.";

// Netplay being unavailable gives the same null as having no provider, so the submits need one
// check for both.
const NetplayProvider *provider_of(const LauncherModel *m)
{
    return m && m->netplay_available ? m->netplay_provider : nullptr;
}

// Overwrites the single status line in the model, which both popups display.
void status(LauncherModel *m, const char *text)
{
    pvs_netplay_copy_cut(m->netplay_status, sizeof m->netplay_status, text);
}

// The local address a join listens on; false with the status set.
bool join_local_address(LauncherModel *m, char (&local)[32])
{
    // Zero means success. local is a reference to the array, so sizeof gives its 32 bytes and not
    // the size of a pointer.
    if (pvs_netplay_lan_bind_address(local, int(sizeof local)) == 0)
        return true;
    status(m, "No free UDP port near 7778. Try again.");
    return false;
}

void status_line(const LauncherModel *m, const LauncherTheme *t)
{
    if (m->netplay_status[0])
        pvs_popup::text_in(t->warn, m->netplay_status);
}

void join_lobby_body(LauncherModel *m, const LauncherTheme *t)
{
    pvs_popup::text_in(t->text_muted, "Password");
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText("##join_password", m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
    pvs_page_record_control("##join_password", true);
    // Drawn before the buttons, so the reason for a failed join appears on the next frame.
    status_line(m, t);
    if (pvs_page_button("Cancel", ImVec2(120.0f, 0.0f))) {
        pvs_popup::close(m->popup_join_lobby);
        return;
    }
    ImGui::SameLine();
    // The submit runs only on a click and clears the popup's flag itself; after a failure the
    // popup stays open with the password still in its field.
    if (pvs_page_button("Join", ImVec2(120.0f, 0.0f)) && pvs_netplay_join_lobby_submit(m))
        ImGui::CloseCurrentPopup();
}

void join_direct_body(LauncherModel *m, const LauncherTheme *t)
{
    pvs_popup::wrapped_in(t->text, kDirectHelp, 460.0f);
    pvs_popup::text_in(t->text_muted, "Host IP");
    ImGui::SetNextItemWidth(280.0f);
    ImGui::InputText("##direct_host_ip", m->direct_host_ip, sizeof m->direct_host_ip);
    pvs_page_record_control("##direct_host_ip", true);
    pvs_popup::text_in(t->text_muted, "Port");
    ImGui::SetNextItemWidth(160.0f);
    ImGui::InputText("##direct_port", m->direct_port, sizeof m->direct_port, ImGuiInputTextFlags_CharsDecimal);
    pvs_page_record_control("##direct_port", true);
    pvs_popup::text_in(t->text_muted, "Password (optional)");
    ImGui::SetNextItemWidth(280.0f);
    // Edits the same buffer as the Join Lobby popup, under a different ImGui ID.
    ImGui::InputText("##direct_password", m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
    pvs_page_record_control("##direct_password", true);
    status_line(m, t);
    if (pvs_page_button("Cancel", ImVec2(120.0f, 0.0f))) {
        pvs_popup::close(m->popup_join_direct);
        return;
    }
    ImGui::SameLine();
    // The button is greyed until a host and a valid port are entered.
    if (pvs_page_button("Join Direct", ImVec2(140.0f, 0.0f), pvs_netplay_join_direct_enabled(m)) &&
        pvs_netplay_join_direct_submit(m))
        ImGui::CloseCurrentPopup();
}

} // namespace

// Looks the lobby up again by selected_lobby when the button is pressed, then joins it by address.
// False leaves the popup's flag and the room fields as they were. m must not be null.
bool pvs_netplay_join_lobby_submit(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!has(np, &NP::lobby_get) || !has(np, &NP::lobby_join))
        return false;
    LobbyInfo info{};
    if (!np->lobby_get(np->context, m->selected_lobby, &info))
        return false;
    // info.address is read as a C string from here on, by lobby_join and strncmp, so this step has
    // to come first.
    pvs_np_terminate(info);
    char local[32];
    if (!join_local_address(m, local))
        return false;
    int r = np->lobby_join(np->context, info.address, m->join_password, local);
    // -2 and -3 have texts of their own; every other nonzero result shares the general one.
    if (r == -2) {
        status(m, "Incorrect password.");
        return false;
    }
    if (r == -3) {
        status(m, "No LAN/Direct IP lobby at that address.");
        return false;
    }
    if (r != 0) {
        status(m, "Could not join lobby.");
        return false;
    }
    // The prefix marks a LAN lobby. "lan:host:7777" is stored as "host:7777", while an online
    // lobby leaves room_address empty.
    bool lan = std::strncmp(info.address, "lan:", 4) == 0;
    m->room_is_lan = lan;
    pvs_netplay_copy_cut(m->room_address, sizeof m->room_address, lan ? info.address + 4 : "");
    // A lobby reporting fewer than 2 seats is not believed: 4 is kept, but 0 is replaced by the
    // limit for this kind of room.
    m->room_max_players = info.max_players >= 2 ? info.max_players : pvs_netplay_max_players(m, lan);
    // Clears only the flag; closing the ImGui popup is left to join_lobby_body.
    m->popup_join_lobby = 0;
    m->netplay_status[0] = '\0';
    return true;
}

// The port must be digits from 1 to 65535, so "0" and "70000" are refused. The host is only tested
// for being filled in, not for its form.
bool pvs_netplay_join_direct_enabled(const LauncherModel *m)
{
    return m && m->direct_host_ip[0] && pvs_netplay_port_text_valid(m->direct_port);
}

bool pvs_netplay_join_direct_submit(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    // Repeats the button's test, so a call from elsewhere is refused on the same terms.
    if (!pvs_netplay_join_direct_enabled(m) || !has(np, &NP::lobby_join))
        return false;
    char lobby[96];
    // Builds the same "lan:host:port" form that listed LAN lobbies use. Text beyond 95 bytes is
    // cut.
    pvs_netplay_copy_cut(lobby, sizeof lobby, ("lan:" + std::string(m->direct_host_ip) + ":" + m->direct_port).c_str());
    char local[32];
    if (!join_local_address(m, local))
        return false;
    int r = np->lobby_join(np->context, lobby, m->join_password, local);
    if (r == -2) {
        status(m, "Incorrect password.");
        return false;
    }
    // Nobody answered at the typed address, so the text lists what to check on the host's side.
    if (r == -3) {
        status(m, "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and "
                  "the firewall allows the game port.");
        return false;
    }
    if (r != 0) {
        status(m, "Could not join (lobby full, already started, or game/version mismatch).");
        return false;
    }
    m->room_is_lan = 1;
    // Skips the four characters of "lan:", leaving "host:port".
    pvs_netplay_copy_cut(m->room_address, sizeof m->room_address, lobby + 4);
    // There is no LobbyInfo on this path to give a seat count, so the LAN limit stands in for it.
    m->room_max_players = pvs_netplay_max_players(m, 1);
    m->netplay_status[0] = '\0';
    m->popup_join_direct = 0;
    return true;
}

extern "C" void pvs_netplay_popup_join_lobby(LauncherModel *m, const LauncherTheme *theme)
{
    // When begin answers false, the popup must not be ended. After true, end is reached even if
    // the body closed the popup.
    if (!m || !pvs_popup::begin("Join Lobby", m->popup_join_lobby))
        return;
    join_lobby_body(m, theme ? theme : pvs_theme_current());
    pvs_popup::end();
}

extern "C" void pvs_netplay_popup_join_direct(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m || !pvs_popup::begin("Join Direct", m->popup_join_direct))
        return;
    join_direct_body(m, theme ? theme : pvs_theme_current());
    pvs_popup::end();
}
