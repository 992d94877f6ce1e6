// The provider's pending error as a message for the player: most codes go
// to the status line, a refused name or lobby name reopens its popup, and
// the error is cleared whatever its code.
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"

#include "launcher/model_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

using NP = NetplayProvider;

namespace {

// Pairs a provider code with the status line shown for it.
struct CodeText {
    const char *code;
    const char *text;
};

// Searched from the top for an exact match, so each code needs just one row. A code that also
// needs a popup or text from the provider is handled in show() instead. In the escaped dash, the
// space after \x94 ends the hex escape; a hex digit placed there would be read as part of it.
const CodeText kStatusTexts[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy tollan main."},
    {"connect_timeout_ice",
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan", "LAN connection timed out. Check the address, firewall, and that both players are "
                            "still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods", "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or "
                        "turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files", "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of "
                         "another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// These must be the same codes that pvs_netplay_start_error_text answers. A code listed only here
// would pass a null text to status(); one listed only there would be shown by show() as a plain
// "Lobby error".
bool is_start_failure(const char *code)
{
    return std::strcmp(code, "ice_not_connected") == 0 || std::strcmp(code, "host_relay_unproven") == 0 ||
           std::strcmp(code, "host_relay_spectators") == 0 || std::strcmp(code, "relay_unavailable") == 0;
}

void status(LauncherModel *m, const char *text)
{
    pvs_copy_text(m->netplay_status, sizeof m->netplay_status, text);
}

// The message of one code (the code is the provider's, copied).
void show(LauncherModel *m, const NetplayProvider *np, const std::string &code)
{
    const char *c = code.c_str();
    // The refused name is emptied so that the popup asks for a new one. The status line keeps
    // whatever it showed before.
    if (code == "name_rejected") {
        pvs_copy_text(m->player_name_error, sizeof m->player_name_error,
                      "That name can't be used. Please pick another one.");
        m->prefs.player_name[0] = '\0';
        m->popup_player_name = 1;
        return;
    }
    // Only the error text and the popup flag are set here; the lobby name itself is left as it
    // was.
    if (code == "lobby_name_rejected") {
        pvs_copy_text(m->lobby_name_error, sizeof m->lobby_name_error,
                      "That lobby name can't be used. Please rename the lobby.");
        m->popup_host_lobby = 1;
        return;
    }
    // The endpoint answer changes the text of relay_unavailable alone; the other three codes
    // ignore it.
    if (is_start_failure(c)) {
        status(m, pvs_netplay_start_error_text(c, pvs_np::call(np, &NP::host_endpoint_known, 0)));
        return;
    }
    for (const CodeText &entry : kStatusTexts)
        if (code == entry.code) {
            status(m, entry.text);
            return;
        }
    // The reason comes from the provider's matchmaking message: "wait 30 s" would show as
    // "Matchmaking: wait 30 s". An empty message falls back to the fixed wording, and a long one
    // is cut to the status buffer.
    if (code == "cooldown") {
        std::string why = pvs_np::text(np, &NP::matchmaking_message);
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "Matchmaking: %s",
                      why.empty() ? "Cooldown For Declining" : why.c_str());
        return;
    }
    // A code without a text of its own is still shown as it came, so "abc" gives "Lobby error:
    // abc".
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "Lobby error: %s", c);
}

} // namespace

// Answers a string literal, which the caller must not free, or null when the code is null or not a
// start failure. Callers have to handle the null or check the code first, as show() does.
extern "C" const char *pvs_netplay_start_error_text(const char *code, int endpoint_known)
{
    if (!code)
        return nullptr;
    if (std::strcmp(code, "ice_not_connected") == 0)
        return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
               "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by "
               "the host.";
    if (std::strcmp(code, "host_relay_unproven") == 0)
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to "
               "show connected, then press Play again.";
    if (std::strcmp(code, "host_relay_spectators") == 0)
        return "A match carried by the host can't include spectators. Remove them and press Play again.";
    // A nonzero endpoint_known leaves out the advice on port forwarding, since the host's public
    // endpoint is then not the likely cause.
    if (std::strcmp(code, "relay_unavailable") == 0)
        return endpoint_known
                   ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat "
                     "to show connected and remove any spectators."
                   : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was "
                     "found. Check port forwarding/UPnP and remove any spectators.";
    return nullptr;
}

// Takes one pending error per call: read the code, show it, clear it.
extern "C" void pvs_netplay_show_provider_error(LauncherModel *m, const NetplayProvider *np)
{
    if (!m || !m->netplay_available || !np)
        return;
    std::string code = pvs_np::text(np, &NP::last_error);
    // With no error pending the status line is left alone, so an earlier message stays readable.
    if (code.empty())
        return;
    // Shown before it is cleared, because show() may ask the provider for more detail about the
    // error. The clearing stands here, outside show() with its many returns, so that it follows
    // every code; an error left pending would be shown again on the next call and reopen a popup
    // the player had closed.
    show(m, np, code);
    pvs_np::run(np, &NP::clear_error);
}
