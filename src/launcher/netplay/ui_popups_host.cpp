// "Host Lobby": the lobby's name, kind, seats, spectators, the address and
// port it is announced on, its password, and creating it on a UDP port this
// machine can bind.
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/netplay/ui_popups.h"

#include "launcher/pages/pages.h"
#include "launcher/ui/theme.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using pvs_np::call;
using pvs_np::has;
using pvs_np::run;
using NP = NetplayProvider;

namespace {

// Draws the host popup and turns its fields into one call to the provider's lobby_create.
// pvs_netplay_popup_host_lobby opens the modal, host_lobby_body draws the rows from top to bottom,
// and create_button hands over to pvs_netplay_host_create, which checks the request, gets a UDP
// address from lobby_address and fills the room fields of the model. kind_combo has to run before
// max_players_row, since it decides the seat count and whether that count may be edited. The
// user's choices live in the model or the provider; the error line g_error is the state kept here
// between frames.
const size_t kErrorLimit = 159;
// One error line for the whole program, set through set_error and drawn under the buttons. It is
// emptied on Cancel, on a successful create and whenever the popup is not drawn.
std::string g_error;

// Indexed by the lobby kind, 0 or 1. The space after \x94 matters: a hex escape takes in every hex
// digit that follows, so a "1" or "2" placed directly after it would become part of the escape.
const char *kKindLabels[] = {"Standard \xE2\x80\x94 1 console, 2 players",
                             "ZEZ-Odur \xE2\x80\x94 2 consoles, 4 players"};

// Answers null while netplay_available is off, even if netplay_provider is still set, so callers
// need no separate test of that flag.
const NetplayProvider *provider_of(const LauncherModel *m)
{
    return m && m->netplay_available ? m->netplay_provider : nullptr;
}

void set_error(const std::string &text)
{
    // Room for 159 bytes and the terminator. A longer text is cut by pvs_netplay_copy_cut, which
    // drops a UTF-8 character whole rather than splitting it.
    char cut[kErrorLimit + 1];
    pvs_netplay_copy_cut(cut, sizeof cut, text.c_str());
    g_error = cut;
}

// The note stored with the disc identity wins over the fallback, as it can say more about this
// disc. m must not be null.
std::string unavailable_note(const LauncherModel *m, const char *fallback)
{
    return m->disc_identity.note[0] ? std::string(m->disc_identity.note) : std::string(fallback);
}

// lan_ip also carries status words in place of an address. They are compared exactly, so a change
// to either word where it is written must be repeated here.
bool lan_ip_usable(const char *ip)
{
    return ip[0] && std::strcmp(ip, "Unavailable") != 0 && std::strcmp(ip, "Detecting...") != 0;
}

// Step 2: the lobby kind; answers whether the combo is shown and the kind.
bool kind_combo(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, int *kind)
{
    *kind = 0;
    // Without support for this choice no combo is drawn, kind stays 0 and host_max_players is left
    // for max_players_row to clamp.
    if (!call(np, &NP::link_lobby_supported, 0))
        return false;
    *kind = call(np, &NP::lobby_kind, 0) == 1 ? 1 : 0;
    pvs_popup::text_in(t->text_muted, "Lobby Type");
    ImGui::SetNextItemWidth(220.0f);
    if (ImGui::BeginCombo("##host_lobby_kind", kKindLabels[*kind])) {
        for (int i = 0; i < 2; i++)
            if (ImGui::Selectable(kKindLabels[i], i == *kind) && i != *kind) {
                // Runs only when the pick differs from the current kind. Updating *kind as well
                // lets the seat count below follow in this same frame.
                run(np, &NP::set_lobby_kind, i);
                *kind = i;
            }
        ImGui::EndCombo();
    }
    pvs_page_record_control("##host_lobby_kind", true);
    if (*kind == 1) {
        ImGui::SameLine();
        pvs_popup::text_in(t->text_muted, "P1/P2 on console A, P3/P4 on console B");
    }
    // Written on every frame the combo is shown, so any other seat count is overwritten: kind 1
    // gives 4, kind 0 gives 2.
    m->host_max_players = *kind == 1 ? 4 : 2;
    return true;
}

// Step 3: the seat count of the lobby.
void max_players_row(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, bool type_combo, int kind)
{
    // limit follows the LAN choice and is capped at 8; online_limit is the figure for an online
    // lobby, used only for the note below.
    int limit = std::min(pvs_netplay_max_players(m, m->host_lan_only), 8);
    int online_limit = pvs_netplay_max_players(m, 0);
    // Clamps a stored count that no longer fits. With a limit of 4, a stored 6 becomes 4 and a
    // stored 0 becomes 2. With the kind combo shown, the count was already set there.
    if (!type_combo)
        m->host_max_players = std::min(limit, std::max(int(m->host_max_players), 2));
    // Below a limit of 3 there is no second choice to offer, and with the kind combo the count is
    // not the user's to pick.
    bool disabled = limit < 3 || type_combo;
    pvs_popup::text_in(t->text_muted, "Max Players");
    ImGui::SetNextItemWidth(140.0f);
    ImGui::BeginDisabled(disabled);
    std::string current = std::to_string(m->host_max_players);
    if (ImGui::BeginCombo("##host_max_players", current.c_str())) {
        for (int i = 2; i <= limit; i++) {
            std::string item = std::to_string(i);
            if (!ImGui::Selectable(item.c_str(), i == m->host_max_players))
                continue;
            m->host_max_players = i;
            // The provider may tie rollback to the seat count. A negative answer, which is also
            // the fallback passed here, leaves m->rollback as it was.
            int answer = call(np, &NP::rollback_for_players, -1, i);
            if (answer >= 0)
                m->rollback = answer != 0;
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    pvs_page_record_control("##host_max_players", !disabled);
    char note[96];
    // Tested before the general case because a LAN limit of 2 also disables the combo. With an
    // online limit of 4, the user is then told that hosting online gives more seats, not that the
    // game is 2-player.
    if (m->host_lan_only && !type_combo && limit < online_limit) {
        ImGui::SameLine();
        std::snprintf(note, sizeof note, "(LAN / Direct IP rooms are %d-player)", limit);
        pvs_popup::text_in(t->text_muted, note);
        std::snprintf(note, sizeof note, "Host online for up to %d players.", online_limit);
        pvs_popup::text_in(t->text_muted, note);
    } else if (disabled) {
        ImGui::SameLine();
        pvs_popup::text_in(t->text_muted, !type_combo  ? "(this game is 2-player)"
                                          : kind == 1 ? "(set by lobby type)"
                                                      : "(one console seats 2)");
    }
}

// Step 4: spectators, for lobbies on the server.
void spectators_row(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np)
{
    // Both callbacks are called directly through np below, so both must exist. LAN lobbies get no
    // such row.
    if (!has(np, &NP::spectators_allowed) || !has(np, &NP::set_spectators_allowed) || m->host_lan_only)
        return;
    // Read back from the provider on each frame; the local variable only carries the click to the
    // setter.
    bool allowed = np->spectators_allowed(np->context) != 0;
    if (ImGui::Checkbox("Allow Spectators", &allowed))
        np->set_spectators_allowed(np->context, allowed ? 1 : 0);
    pvs_page_record_control("Allow Spectators", true);
    ImGui::SameLine();
    char note[64];
    std::snprintf(note, sizeof note, "up to %d, on top of the players", 4);
    pvs_popup::text_in(t->text_muted, note);
}

std::string address_entry(const LocalAddress &a)
{
    // An entry reads "address (label)", or just the address when the label is empty. plain_label
    // breaks up any "##" in it, because ImGui hides the text from there on.
    return pvs_popup::plain_label(a.label[0] ? (std::string(a.address) + " (" + a.label + ")").c_str() : a.address);
}

void address_cell(LauncherModel *m, const LauncherTheme *t)
{
    float width = ImGui::GetContentRegionAvail().x;
    // Bounds the loops below to eight entries whatever the model's count says. With fewer than two
    // there is nothing to choose, so lan_ip is shown read-only.
    int count = std::clamp(int(m->local_address_count), 0, 8);
    if (count < 2) {
        pvs_netplay_readonly_field(t, "##host_ip", m->lan_ip, width);
        pvs_page_record_control("##host_ip", false);
        return;
    }
    int current = 0;
    for (int i = 0; i < count; i++)
        if (std::strcmp(m->local_addresses[i].address, m->lan_ip) == 0) {
            current = i;
            break;
        }
    ImGui::SetNextItemWidth(width);
    std::string shown = address_entry(m->local_addresses[current]);
    if (ImGui::BeginCombo("##host_ip", shown.c_str())) {
        for (int i = 0; i < count; i++) {
            // Two entries with the same text would otherwise share one ImGui ID.
            ImGui::PushID(i);
            if (ImGui::Selectable(address_entry(m->local_addresses[i]).c_str(), i == current)) {
                // A pick changes both the address the lobby is made on and the advertised one,
                // then saves them together.
                pvs_netplay_copy_cut(m->lan_ip, sizeof m->lan_ip, m->local_addresses[i].address);
                pvs_netplay_copy_cut(m->advertised_ip, sizeof m->advertised_ip, m->local_addresses[i].address);
                pvs_netplay_network_settings_save(m);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    pvs_page_record_control("##host_ip", true);
}

// Step 5: the address and port the lobby is announced on.
void address_table(LauncherModel *m, const LauncherTheme *t)
{
    // EndTable may only be called when BeginTable answered true, hence the early return.
    if (!ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit))
        return;
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300.0f);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120.0f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    pvs_popup::text_in(t->text_muted, "Advertised IP Address");
    ImGui::TableSetColumnIndex(1);
    pvs_popup::text_in(t->text_muted, "Port");
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    address_cell(m, t);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::InputText("##host_port", m->preferred_port, sizeof m->preferred_port, ImGuiInputTextFlags_CharsDecimal);
    pvs_page_record_control("##host_port", true);
    // Refers to the port field, the last item submitted. It saves once when the edit is finished
    // rather than on each key.
    if (ImGui::IsItemDeactivatedAfterEdit())
        pvs_netplay_network_settings_save(m);
    ImGui::EndTable();
}

void create_button(LauncherModel *m)
{
    bool available = pvs_netplay_available(m);
    bool enabled = pvs_netplay_host_create_enabled(m);
    // The second call runs only on a click. On success it has already cleared the popup's flag, so
    // only ImGui's own popup is left to close.
    if (pvs_page_button("Create Lobby", ImVec2(150.0f, 0.0f), enabled) && pvs_netplay_host_create(m)) {
        ImGui::CloseCurrentPopup();
        return;
    }
    // The tip explains a missing disc only; a bad port or address greys the button without one.
    if (!available)
        pvs_page_hover(unavailable_note(m, "Mount the supported .cue dump for netplay."),
                       {.record = PvsTipRecord::never});
}

void host_lobby_body(LauncherModel *m, const LauncherTheme *t)
{
    const NetplayProvider *np = provider_of(m);
    pvs_popup::text_in(t->text_muted, "Lobby name");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_lobby_name", m->lobby_name_edit, sizeof m->lobby_name_edit);
    pvs_page_record_control("##host_lobby_name", true);
    // Must directly follow the name field, since it asks about the last item. Typing drops the
    // earlier rejection, which no longer applies to the new text.
    if (ImGui::IsItemEdited())
        m->lobby_name_error[0] = '\0';
    if (m->lobby_name_error[0])
        pvs_popup::wrapped_in(t->warn, m->lobby_name_error, 430.0f);
    int kind = 0;
    bool type_combo = kind_combo(m, t, np, &kind);
    max_players_row(m, t, np, type_combo, kind);
    spectators_row(m, t, np);
    address_table(m, t);
    pvs_popup::text_in(t->text_muted, "Password (optional)");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_password", m->host_password, sizeof m->host_password, ImGuiInputTextFlags_Password);
    pvs_page_record_control("##host_password", true);
    // Returning here skips the rest of the body only; the caller still ends the popup.
    if (pvs_page_button("Cancel", ImVec2(120.0f, 0.0f))) {
        g_error.clear();
        pvs_popup::close(m->popup_host_lobby);
        return;
    }
    ImGui::SameLine();
    create_button(m);
    // Drawn after create_button, so a failed create shows its reason in the same frame.
    if (!g_error.empty())
        pvs_popup::wrapped_in(t->warn, g_error.c_str(), 470.0f);
}

// Step (e) of creating: the address the lobby is made on, or "" with the
// error line set.
std::string lobby_address(LauncherModel *m, const std::string &port_text)
{
    char address[96];
    // An empty lan_ip falls back to the loopback address. The result has the form "host:7777".
    std::snprintf(address, sizeof address, "%s:%s", m->lan_ip[0] ? m->lan_ip : "127.0.0.1", port_text.c_str());
    int port = pvs_netplay_port_of_address(address);
    // A LAN lobby must get exactly the port the user typed, so a port in use is an error here
    // instead of a reason to try another.
    if (m->host_lan_only) {
        if (!pvs_netplay_udp_port_is_free(port)) {
            set_error("Port " + port_text + " is already in use. Choose a different port for this LAN lobby.");
            return std::string();
        }
        return address;
    }
    int free_port = pvs_netplay_find_free_udp_port(port, 32);
    // An online lobby may move to another port. If 7777 is taken and 7780 is found, the port
    // inside address is rewritten; if 7777 itself is free, the rewrite is skipped. A nonzero
    // answer from the rewrite counts as failure.
    if (free_port < 0 ||
        (free_port != port && pvs_netplay_address_set_port(address, int(sizeof address), free_port) != 0)) {
        set_error("No free UDP port near " + port_text + ". Try again.");
        return std::string();
    }
    return address;
}

} // namespace

// Gates the Create button. pvs_netplay_host_create repeats only the availability test, so the port
// text and address are judged here.
bool pvs_netplay_host_create_enabled(const LauncherModel *m)
{
    return m && pvs_netplay_port_text_valid(m->preferred_port) && lan_ip_usable(m->lan_ip) &&
           pvs_netplay_available(m);
}

// Answers true only once the lobby exists and the room fields are filled. On any failure the
// popup's flag stays set, so the user can correct the input and try again. m must not be null.
bool pvs_netplay_host_create(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!np)
        return false;
    if (m->lobby_name_edit[0] && call(np, &NP::is_name_rejected, 0, static_cast<const char *>(m->lobby_name_edit))) {
        pvs_netplay_copy_cut(m->lobby_name_error, sizeof m->lobby_name_error,
                             "That lobby name can't be used. Please rename the lobby.");
        return false;
    }
    if (!pvs_netplay_available(m)) {
        set_error(unavailable_note(m, "Disc TOC not valid for netplay."));
        return false;
    }
    if (!has(np, &NP::lobby_create))
        return false;
    bool lan_only = m->host_lan_only != 0;
    // Started before lobby_create. Its outcome is not checked here; the is_connected call after
    // creation settles what kind of room this became.
    if (!lan_only)
        pvs_netplay_connect_lobby_server(m);
    std::string port_text = m->preferred_port[0] ? m->preferred_port : "7777";
    std::string address = lobby_address(m, port_text);
    if (address.empty())
        return false;
    // Clamped again because the LAN choice may have changed the limit since the row was drawn. The
    // result is at most 8 and is stored back in the model.
    int max = std::min(std::min(pvs_netplay_max_players(m, lan_only), 8), std::max(int(m->host_max_players), 2));
    m->host_max_players = max;
    // The provider gets the play settings before the lobby is created.
    run(np, &NP::set_rollback, m->rollback);
    run(np, &NP::set_prediction, m->input_prediction);
    run(np, &NP::set_input_delay, m->input_delay);
    const char *name = m->lobby_name_edit[0] ? m->lobby_name_edit : "Netplay Lobby";
    int r = np->lobby_create(np->context, name, address.c_str(), m->host_password, &m->prefs, lan_only ? 1 : 0, max);
    // The port was only probed in lobby_address and can be taken by the time the lobby opens, so
    // this answer gets the same texts as a failed probe.
    if (r == -4) {
        set_error(lan_only ? "Port " + port_text + " is already in use. Choose a different port for this LAN lobby."
                           : "No free UDP port near " + port_text + ". Try again.");
        return false;
    }
    if (r != 0) {
        set_error("Could not create lobby.");
        return false;
    }
    // Takes what follows the last colon, so "host:7780" stores "7780" and the port field shows the
    // port really used.
    pvs_netplay_copy_cut(m->preferred_port, sizeof m->preferred_port, address.substr(address.rfind(':') + 1).c_str());
    pvs_netplay_copy_cut(m->room_address, sizeof m->room_address, address.c_str());
    pvs_netplay_copy_cut(m->advertised_ip, sizeof m->advertised_ip, m->lan_ip);
    pvs_netplay_network_settings_save(m);
    m->room_max_players = max;
    g_error.clear();
    // An online lobby made while the server is not connected is treated as a LAN room.
    m->room_is_lan = lan_only || !call(np, &NP::is_connected, 0);
    m->popup_host_lobby = 0;
    return true;
}

// Returns a reference to the live string, so its content changes with the next error or clear.
const std::string &pvs_netplay_host_lobby_error()
{
    return g_error;
}

void pvs_netplay_host_lobby_clear_error()
{
    g_error.clear();
}

extern "C" void pvs_netplay_popup_host_lobby(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m)
        return;
    // False means EndPopup must not be called. It also covers the frames spent waiting for another
    // modal, and an old error is dropped in each case.
    if (!pvs_popup::begin("Host Lobby", m->popup_host_lobby, 520.0f)) {
        g_error.clear();
        return;
    }
    host_lobby_body(m, theme ? theme : pvs_theme_current());
    pvs_popup::end();
}
