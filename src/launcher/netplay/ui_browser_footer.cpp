// The lobby browser's bottom-bar actions: Host Lobby, Network Settings and
// the automatch button.
#include "launcher/netplay/ui_browser_internal.h"

#include "launcher/model_internal.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"

using namespace pvs_browser;
using NP = NetplayProvider;

// Handles the browser's bottom-bar actions by changing the model: each one checks for a provider
// and then opens a popup, sets a status or calls the provider. Hosting goes through availability,
// a player name, the connection and the local addresses before its popup opens. Automatch either
// leaves the queue, offers a choice of queues or joins directly.
extern "C" void pvs_netplay_open_host_lobby(LauncherModel *m)
{
    if (!m || !provider(m))
        return;
    if (!pvs_netplay_available(m)) {
        const char *note = m->disc_identity.note;
        set_status(m, note[0] ? note : "Mount the supported .cue dump before hosting.");
        return;
    }
    std::string account = signed_in_name(m);
    if (account.empty() && !m->prefs.player_name[0]) {
        pvs_netplay_open_player_name(m);
        return;
    }
    // List mode 1 hosts on the LAN only, so no server connection is started.
    m->host_lan_only = m->list_mode == 1;
    if (!m->host_lan_only)
        pvs_netplay_connect_lobby_server(m);
    pvs_netplay_refresh_local_addresses(m);
    // A lobby name already in the field is kept. Otherwise "Player1" gives "Player1's Lobby", with
    // the account name preferred.
    if (!m->lobby_name_edit[0]) {
        std::string owner = account.empty() ? std::string(m->prefs.player_name) : account;
        pvs_copy_text(m->lobby_name_edit, sizeof m->lobby_name_edit, (owner + "'s Lobby").c_str());
    }
    m->host_password[0] = '\0';
    m->popup_host_lobby = 1;
}

extern "C" void pvs_netplay_open_network_settings(LauncherModel *m)
{
    const NetplayProvider *np = m ? provider(m) : nullptr;
    if (!np)
        return;
    pvs_copy_text(m->lobby_url, sizeof m->lobby_url, pvs_np::text(np, &NP::lobby_url).c_str());
    m->popup_network_settings = 1;
}

extern "C" void pvs_netplay_automatch_toggle(LauncherModel *m)
{
    const NetplayProvider *np = m ? provider(m) : nullptr;
    if (!np)
        return;
    // State 1 makes the button leave the queue.
    if (pvs_np::call(np, &NP::automatch_state, 0) == 1) {
        pvs_np::run(np, &NP::automatch_leave);
        return;
    }
    // Only two or more queues need the popup; with none or one the join is tried directly.
    if (pvs_np::call(np, &NP::automatch_queue_count, 0) > 1) {
        m->popup_automatch_queues = 1;
        return;
    }
    if (!pvs_np::has(np, &NP::automatch_join))
        return;
    if (np->automatch_join(np->context, "") == 0) {
        m->netplay_status[0] = '\0';
        return;
    }
    std::string why = pvs_np::text(np, &NP::matchmaking_message);
    set_status(m, why.empty() ? "Could not join the automatch queue." : why);
}
