// The netplay state of the model and the calls that move it: build
// defaults, availability, seat limit, connect and refresh, joining a listed
// lobby, starting and launching a match, the local addresses, the block-list
// push and the player's display name.
#include "launcher/mod_files.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_text.h"

#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/pending_entry_points.h"
#include "launcher/run_entry.h"
#include "mods/mod_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using pvs_np::call;
using pvs_np::has;
using pvs_np::run;
using NP = NetplayProvider;

namespace {

// Drives netplay through a table of optional provider functions: has() tests for a slot, call()
// takes the answer to use when there is none, and run() wants no answer. The connect, refresh,
// join and start steps put their outcome into netplay_status, which the lobby browser page shows.
// A match is started first and launched once the provider reports it ready, either at once or from
// a later browser frame. Launching stores the session in the prefs and then sets the model's
// action. The block list remembers what it last sent, so it can be pushed on each draw.
const char kConnecting[] = "Connecting to lobby server\xE2\x80\xA6";

// The provider when netplay is offered at all.
const NetplayProvider *provider_of(const LauncherModel *m)
{
    return m && m->netplay_available ? m->netplay_provider : nullptr;
}

// Rollback on: steps of the highest latency. Delay-sync: one frame per 33 ms
// of latency plus a pad of three, at least 4 and at most 20 frames.
int automatic_delay(int latency, bool rollback)
{
    // A negative latency counts as 0, so it yields the smallest delay in both modes.
    int l = std::max(latency, 0);
    if (rollback) {
        if (l < 50)
            return 4;
        if (l < 80)
            return 5;
        if (l < 120)
            return 7;
        if (l < 160)
            return 8;
        if (l < 200)
            return 9;
        return 10;
    }
    // Rounds up to whole 33 ms frames. 100 ms gives 132 / 33 = 4, plus the pad 7; 0 ms gives 0,
    // which is raised to 1 and ends at 4. From 529 ms on, the cap of 20 holds.
    int q = int((int64_t(l) + 32) / 33);
    return int(std::min<int64_t>(std::max(q, 1) + 3, 20));
}

// The highest latency among the other members; 0 without the member slots.
int highest_latency(const NetplayProvider *np)
{
    if (!has(np, &NP::member_count) || !has(np, &NP::member_get))
        return 0;
    int highest = 0;
    int n = np->member_count(np->context);
    for (int i = 0; i < n; i++) {
        // The local player's own entry is skipped, as are slots the provider does not fill.
        // Starting from 0 also means negative latencies never win.
        RoomMember r{};
        if (!np->member_get(np->context, i, &r) || r.self)
            continue;
        highest = std::max(highest, int(r.latency_ms));
    }
    return highest;
}

void store_mod_error(LauncherModel *m)
{
    pvs_page_mods_store_error(m);
}

// A "lan:" prefix marks a LAN room, and only then is an address kept, without its four prefix
// characters. A listed seat count below 2 is not usable, so the limit for that kind of room takes
// its place.
void apply_joined_lobby(LauncherModel *m, const char *address, int max_players)
{
    bool lan = std::strncmp(address, "lan:", 4) == 0;
    m->room_is_lan = lan;
    pvs_copy_text(m->room_address, sizeof m->room_address, lan ? address + 4 : "");
    m->room_max_players = max_players >= 2 ? max_players : pvs_netplay_max_players(m, lan);
}

// What the block list sent last, per provider; forgotten while disconnected.
struct BlockListSent {
    const NetplayProvider *np = nullptr;
    bool sent = false;
    std::string text;
} g_block_sent;

} // namespace

extern "C" {

// Only an empty player name is filled in, so a name the player already has survives. The lobby URL
// is overwritten each time with the provider's text.
void pvs_netplay_model_provider_defaults(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!np)
        return;
    if (!m->prefs.player_name[0]) {
        std::string name = pvs_np::text(np, &NP::default_player_name);
        if (!name.empty())
            pvs_copy_text(m->prefs.player_name, sizeof m->prefs.player_name, name.c_str());
    }
    pvs_copy_text(m->lobby_url, sizeof m->lobby_url, pvs_np::text(np, &NP::lobby_url).c_str());
}

// The seat count has to be settled first, because the rollback question is asked for exactly that
// number of players. A negative answer, which is also the fallback, leaves the model's rollback
// setting alone.
void pvs_netplay_model_provider_seats(LauncherModel *m)
{
    if (!provider_of(m))
        return;
    m->host_max_players = pvs_netplay_max_players(m, 0);
    int answer = call(m->netplay_provider, &NP::rollback_for_players, -1, m->host_max_players);
    if (answer >= 0)
        m->rollback = answer != 0;
}

// Restores the room state after a match, and does so only when netplay_return is set. Without a
// room it still opens the browser, with the room address cleared.
void pvs_netplay_model_return_to_lobby(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!np || !m->netplay_return)
        return;
    bool in_room = call(np, &NP::in_room, 0) != 0;
    pvs_set_page(m, PVS_PAGE_LOBBY_BROWSER);
    // Marks the list as already requested, so the browser page's first draw does not connect and
    // refresh by itself.
    m->list_refresh_requested = 1;
    const char *lan_room = m->netplay_room_address;
    if (in_room && lan_room && lan_room[0]) {
        m->room_is_lan = 1;
        pvs_copy_text(m->room_address, sizeof m->room_address, lan_room);
    } else {
        m->room_is_lan = 0;
        m->room_address[0] = '\0';
    }
    if (!in_room)
        return;
    if (has(np, &NP::rollback_enabled))
        m->rollback = np->rollback_enabled(np->context) != 0;
    if (has(np, &NP::current_input_delay)) {
        int d = np->current_input_delay(np->context);
        // A reported delay below 2 is replaced by 6; 2 and above are taken as they are.
        m->input_delay = d < 2 ? 6 : d;
    }
}

bool pvs_netplay_available(const LauncherModel *m)
{
    if (!m || !m->netplay_available)
        return false;
    // A disc-based profile needs a chosen file, verdict 1, good tracks and a non-empty detail
    // text, all together. Other profiles, and a model without a profile, pass once netplay is
    // offered.
    if (m->profile && m->profile->disc_based) {
        const DiscIdentity &d = m->disc_identity;
        return m->file_chosen && d.verdict == 1 && d.tracks_ok && d.detail[0];
    }
    return true;
}

// The provider's limit replaces the model's count when it is at least 2, whether it is higher or
// lower. With 4 in the model, an answer of 1 leaves 4, while an answer of 12 is clamped to 8. The
// result therefore stays within 2 to 8.
int pvs_netplay_max_players(const LauncherModel *m, int lan)
{
    int n = m && m->max_players > 0 ? m->max_players : 2;
    int limit = call(provider_of(m), &NP::player_limit, -1, lan);
    if (limit >= 2)
        n = limit;
    return pvs_clamp(n, 2, 8);
}

void pvs_netplay_connect_lobby_server(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!np)
        return;
    // The name is handed over before the connect call, so the provider has it when the connection
    // begins.
    if (m->prefs.player_name[0])
        run(np, &NP::set_player_name, m->prefs.player_name);
    // Both states are read before connect runs. This keeps a second connect from being issued
    // while one is under way, and the status text below depends on the state from before the call.
    bool connected = call(np, &NP::is_connected, 0) != 0;
    bool connecting = call(np, &NP::is_connecting, 0) != 0;
    if (!connected && !connecting)
        run(np, &NP::connect);
    run(np, &NP::refresh);
    m->list_refresh_requested = 1;
    // The browser page clears this text when the connection stands, or replaces it when the
    // attempt has ended without one.
    if (!connected)
        pvs_copy_text(m->netplay_status, sizeof m->netplay_status, kConnecting);
}

void pvs_netplay_refresh_lobbies(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!np)
        return;
    // List mode 1 is the LAN list, which needs discovery and no server connection. Either branch
    // sets list_refresh_requested, which stops the browser page from calling this again on the
    // next frame.
    if (m->list_mode == 1) {
        run(np, &NP::set_lan_discovery, 1);
        run(np, &NP::refresh);
        m->list_refresh_requested = 1;
        m->netplay_status[0] = '\0';
    } else {
        pvs_netplay_connect_lobby_server(m);
    }
    // The selection is an index into the provider's list, and after a refresh that index may stand
    // for another lobby.
    m->selected_lobby = -1;
}

// Joins straight away only when the lobby is open. A locked one ends here with the password popup,
// and each other refusal leaves its reason in the status, except a provider without a join slot,
// which changes nothing.
void pvs_netplay_join_selected_lobby(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!np)
        return;
    auto status = [m](const char *text) { pvs_copy_text(m->netplay_status, sizeof m->netplay_status, text); };
    if (m->selected_lobby < 0) {
        status("Select a lobby from the server list.");
        return;
    }
    LobbyInfo info{};
    // The lobby is fetched again by index, since it may have gone since the row was drawn. The
    // fallback 0 makes a missing slot read as a vanished lobby.
    if (!call(np, &NP::lobby_get, 0, m->selected_lobby, &info)) {
        status("Selected lobby is no longer available.");
        return;
    }
    pvs_np_terminate(info);
    if (info.locked) {
        // Empties the password field so that the popup does not open with what was typed for
        // another lobby.
        m->join_password[0] = '\0';
        m->popup_join_lobby = 1;
        return;
    }
    if (!has(np, &NP::lobby_join))
        return;
    char local[32];
    if (pvs_netplay_lan_bind_address(local, int(sizeof local)) != 0) {
        status("No free UDP port near 7778. Try again.");
        return;
    }
    int r = np->lobby_join(np->context, info.address, "", local);
    // 0 means joined, and -3 gets its own advice. Other codes share one general message, and the
    // room fields change only on success.
    if (r == 0)
        apply_joined_lobby(m, info.address, info.max_players);
    else if (r == -3)
        status("No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    else
        status("Could not join lobby.");
}

// The order matters: the delay depends on the rollback choice, the prediction depends on the
// delay, and all of them go to the provider before match_start.
void pvs_netplay_start_match(LauncherModel *m, const NetplayProvider *np)
{
    if (!m || !m->netplay_available || !np)
        return;
    run(np, &NP::set_rollback, m->rollback);
    int latency = highest_latency(np);
    // A delay set by hand is kept in the model, and the prediction below is then worked out from
    // it.
    if (!m->manual_delay && has(np, &NP::set_input_delay)) {
        m->input_delay = automatic_delay(latency, m->rollback != 0);
        np->set_input_delay(np->context, m->input_delay);
    }
    if (m->rollback && !m->manual_prediction && has(np, &NP::set_prediction)) {
        // Prediction is four frames beyond the delay, within 6 to 16. A delay of 7 gives 11, a
        // delay of 0 gives 6, and delays of 12 or more give 16.
        m->input_prediction = pvs_clamp(std::max(int(m->input_delay), 2) + 4, 6, 16);
        np->set_prediction(np->context, m->input_prediction);
    }
    if (has(np, &NP::set_mods_ready)) {
        // A provider that cannot report missing mods counts as ready.
        bool ready = !has(np, &NP::lobby_mods_missing) || np->lobby_mods_missing(np->context) == 0;
        np->set_mods_ready(np->context, ready);
    }
    // Zero is success. The fallback -1 sends a provider without match_start into the failure
    // message too.
    if (call(np, &NP::match_start, -1, static_cast<const LauncherPrefs *>(&m->prefs)) != 0) {
        pvs_copy_text(m->netplay_status, sizeof m->netplay_status,
                      "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    m->netplay_status[0] = '\0';
    // When the match is not ready yet, the browser page asks again on each frame and launches it
    // from there.
    if (call(np, &NP::match_ready, 0))
        pvs_netplay_launch_match(m);
    else
        pvs_copy_text(m->netplay_status, sizeof m->netplay_status, "Starting match\xE2\x80\xA6");
}

// Sets the launch action only as its last step, after the game file check, the mod preparation and
// the copy of the session. Each early return leaves the action untouched.
void pvs_netplay_launch_match(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!np || !has(np, &NP::session_get))
        return;
    NetplaySession session{};
    if (!np->session_get(np->context, &session) || !session.valid)
        return;
    // A match cannot start without a playable file, so the provider's session is released here.
    // The wording follows media_word, with "ROM" when that is null or empty.
    if (!pvs_can_play(m)) {
        const char *word = m->media_word && m->media_word[0] ? m->media_word : "ROM";
        std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", word);
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "Cannot start: select your %s first.", word);
        run(np, &NP::session_release);
        return;
    }
    const ModProviderTable *mp = m->mod_provider;
    // Announced before prepare_match is tried, so the rows count as changed even if the
    // preparation then fails.
    if (mp && mp->prepare_match)
        pvs_mods_rows_changed(); // the match's plan replaces the player's own
    if (mp && mp->prepare_match && !mp->prepare_match(mp->context, pvs_selected_file(m))) {
        store_mod_error(m);
        std::string text = std::string("Cannot start: ") + m->mods_status;
        pvs_copy_text(m->netplay_status, sizeof m->netplay_status, text.c_str());
        return;
    }
    // Copies the bytes as they are, so the prefs field must have the same layout as
    // NetplaySession.
    std::memcpy(&m->prefs.netplay_session, &session, sizeof session);
    run(np, &NP::session_release);
    m->action = PVS_MODEL_ACTION_LAUNCH;
}

const char *pvs_netplay_display_name(const LauncherModel *m)
{
    // Keeps the account name alive after the return. The pointer is good until the next call,
    // which may rewrite the string, so a caller that needs the name longer has to copy it.
    static std::string account;
    if (!m)
        return "";
    const NetplayProvider *np = provider_of(m);
    if (call(np, &NP::sign_in_state, 0) == 2) {
        account = pvs_np::text(np, &NP::account_name);
        // Signed in but without an account name falls through to the player name from the prefs.
        if (!account.empty())
            return account.c_str();
    }
    return m->prefs.player_name;
}

// Prefers the slot of a valid session, then looks for the player's name among the room members,
// and settles on 0 when neither is found.
int pvs_netplay_local_seat(const LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!np)
        return 0;
    NetplaySession session{};
    if (np->session_get && np->session_get(np->context, &session) && session.valid && session.slot >= 0)
        return session.slot;
    // Reads no further than the array's size, even if the name fills it without a terminator.
    std::string name(m->prefs.player_name, strnlen(m->prefs.player_name, sizeof m->prefs.player_name));
    if (name.empty())
        name = pvs_np::text(np, &NP::default_player_name);
    if (name.empty() || !np->member_count || !np->member_get)
        return 0;
    int count = np->member_count(np->context);
    for (int i = 0; i < count; i++) {
        RoomMember r{};
        if (!np->member_get(np->context, i, &r))
            continue;
        r.name[sizeof r.name - 1] = '\0';
        // The first member with this name wins, so duplicate names resolve to the earlier entry. A
        // member without a slot is given its list position: slot -1 at index 2 yields 2.
        if (name == r.name)
            return r.slot >= 0 ? r.slot : i;
    }
    return 0;
}

void pvs_netplay_open_player_name(LauncherModel *m)
{
    if (!provider_of(m))
        return;
    // The editor starts from the name shown to others, which is the account name while signed in.
    pvs_copy_text(m->name_edit, sizeof m->name_edit, pvs_netplay_display_name(m));
    m->player_name_error[0] = '\0';
    m->popup_player_name = 1;
}

void pvs_netplay_push_block_list(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!has(np, &NP::set_block_list))
        return;
    if (!call(np, &NP::is_connected, 0)) {
        // Forgetting the last push while disconnected makes the next connection receive the list
        // again, even if it has not changed.
        g_block_sent = BlockListSent{};
        return;
    }
    static char ids[10496];
    pvs_netplay_moderation_blocked_ids(ids, sizeof ids);
    // The sent flag separates "nothing sent yet" from "an empty list was sent", which the text
    // alone could not do.
    if (g_block_sent.sent && g_block_sent.np == np && g_block_sent.text == ids)
        return;
    np->set_block_list(np->context, ids);
    g_block_sent.np = np;
    g_block_sent.sent = true;
    g_block_sent.text = ids;
}

// Rebuilds the address list and then keeps the player's earlier choice if it is still present. The
// model's array needs room for eight entries.
void pvs_netplay_refresh_local_addresses(LauncherModel *m)
{
    const NetplayProvider *np = provider_of(m);
    if (!np)
        return;
    int count = 0;
    auto listed = [m, &count](const char *address) {
        for (int i = 0; i < count; i++)
            if (std::strcmp(m->local_addresses[i].address, address) == 0)
                return true;
        return false;
    };
    // Stops at the first index the provider does not answer. Empty and repeated addresses are
    // skipped but still use up one of the eight tries.
    for (int i = 0; i < 8 && has(np, &NP::local_address_get); i++) {
        LocalAddress a{};
        if (!np->local_address_get(np->context, i, &a))
            break;
        a.address[63] = '\0';
        a.label[63] = '\0';
        if (!a.address[0] || listed(a.address))
            continue;
        m->local_addresses[count++] = a;
    }
    if (count == 0 && has(np, &NP::local_address)) {
        LocalAddress a{};
        // The single-address slot is the fallback for an empty list. The comma expression
        // terminates the buffer before its first character is tested.
        if (np->local_address(np->context, a.address, 64) && (a.address[63] = '\0', a.address[0])) {
            pvs_copy_text(a.label, sizeof a.label, "Local network");
            m->local_addresses[count++] = a;
        }
    }
    m->local_address_count = count;
    if (count == 0) {
        // The advertised address is left as it was, so the choice can be matched again once
        // addresses come back.
        pvs_copy_text(m->lan_ip, sizeof m->lan_ip, "Unavailable");
        return;
    }
    // The advertised address has priority over the one last shown. If the wanted one is no longer
    // listed, pick stays 0 and both fields move to the first entry.
    const char *wanted = m->advertised_ip[0] ? m->advertised_ip : m->lan_ip;
    int pick = 0;
    for (int i = 0; i < count; i++)
        if (std::strcmp(m->local_addresses[i].address, wanted) == 0) {
            pick = i;
            break;
        }
    pvs_copy_text(m->lan_ip, sizeof m->lan_ip, m->local_addresses[pick].address);
    pvs_copy_text(m->advertised_ip, sizeof m->advertised_ip, m->local_addresses[pick].address);
}

// Answers -1 for any profile other than "psx", 0 for a disabled or unformatted first card, and 1
// otherwise. A card without a path, or not probed yet, counts as 1.
int pvs_netplay_local_memcard_state(const LauncherModel *m)
{
    if (!m || !m->profile || !m->profile->id || std::strcmp(m->profile->id, "psx") != 0)
        return -1;
    if (!m->prefs.memcard_enabled[0])
        return 0;
    if (!m->prefs.memcard_path[0][0] || !m->memcard_probed[0])
        return 1;
    return m->memcard_formatted[0] ? 1 : 0;
}

} // extern "C"
