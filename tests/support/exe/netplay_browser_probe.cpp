// Runs the launcher with the loopback netplay provider dressed as an online
// lobby server: sign-in offered (pressing "Sign in with Discord" signs in at
// once as "Robin"), scripted lobbies with their hosts' country codes,
// players online and a server chat. For the pictures of the mode, sign-in
// and lobby browser pages.
//   netplay_browser_probe
// Prints "result=<action>" and how often the pages told the provider that
// the browser opened and started a sign-in.
#include "launcher/launcher_services.h"

#include "../../launcher/netplay/loopback_provider.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The callbacks below capture nothing and reach the provider through their untyped context, so
// this cast holds only while that context points at the loopback::Provider itself.
loopback::Provider *self(void *c)
{
    return static_cast<loopback::Provider *>(c);
}

// N is deduced from the array, so passing a plain pointer does not compile. Text that doesn't fit
// is cut to N-1 characters and still terminated.
template <size_t N>
void put(char (&field)[N], const char *text)
{
    std::snprintf(field, N, "%s", text);
}

// The address is built from the name, so an empty name leaves just "vesk:". Fields not set here
// stay zero, and callers add locks or spectators afterwards.
LobbyInfo lobby(const char *name, const char *country, int players, int max, int latency)
{
    LobbyInfo l{};
    std::snprintf(l.address, sizeof l.address, "vesk:%s", name);
    put(l.name, name);
    put(l.country, country);
    l.players = players;
    l.max_players = max;
    l.latency_ms = latency;
    return l;
}

// One number selects the flags: -1 is the player's own entry, 0 is online outside a lobby, 1 is in
// a lobby, and 2 is hosting, which sets in_lobby too.
OnlinePlayer player(const char *name, const char *account, const char *country, const char *lobby_name, int where)
{
    OnlinePlayer p{};
    put(p.name, name);
    put(p.account_id, account);
    put(p.country, country);
    put(p.lobby_name, lobby_name);
    p.in_lobby = where >= 1;
    p.hosting = where == 2;
    p.self = where < 0;
    return p;
}

// These are global because the captureless callbacks have no other way to reach them;
// script_server fills both before the window runs.
std::vector<OnlinePlayer> g_online;
std::vector<ChatMessage> g_chat;

void script_server(loopback::Provider &provider)
{
    loopback::Script &s = provider.script;
    s.lobby_url = "wss://lobby.example.test";
    s.connected = 1;
    LobbyInfo races = lobby("Friday Night Races", "gb", 1, 2, 42);
    races.spectators_allowed = 1;
    races.spectator_max = 4;
    races.spectators = 1;
    LobbyInfo practice = lobby("Speedrun practice", "jp", 2, 4, 85);
    practice.locked = 1;
    practice.latency_estimated = 1;
    // From here the rows hold edge values: an upper-case country code with latency -1, then an
    // empty name and country, then a country code containing a digit.
    LobbyInfo link = lobby("Two consoles, four players", "DE", 3, 4, -1);
    link.kind = 1;
    LobbyInfo casual = lobby("", "", 1, 2, 120);
    LobbyInfo odd = lobby("Casual rounds", "g1", 1, 2, 64);
    s.lobbies = {races, practice, link, casual, odd};
    // Lobby names here repeat the names given above as plain text; nothing links them, so rename
    // both together.
    g_online = {player("Robin", "acct-robin", "gb", "", -1), player("Kai", "acct-kai", "jp", "Speedrun practice", 2),
                player("Mara", "acct-mara", "de", "Two consoles, four players", 1),
                player("Sam", "acct-sam", "us", "", 0)};
    ChatMessage hello{};
    put(hello.sender, "Kai");
    put(hello.sender_account_id, "acct-kai");
    put(hello.message_id, "m1");
    put(hello.text, "Anyone up for a race?");
    hello.sequence = 1;
    g_chat = {hello};

    NetplayProvider &r = provider.record;
    r.sign_in_offered = [](void *) { return 1; };
    // State and account name are both set before this returns, so sign-in has no pending phase.
    r.sign_in_start = [](void *c) {
        self(c)->calls.push_back("sign_in_start");
        self(c)->script.sign_in_state = 2;
        self(c)->script.account_name = "Robin";
        return 0;
    };
    r.account_handle = [](void *) { return "robin"; };
    r.sign_in_error = [](void *) { return ""; };
    r.online_count = [](void *) { return int(g_online.size()); };
    // An index outside the list returns 0 and leaves *out untouched.
    r.online_get = [](void *, int32_t i, OnlinePlayer *out) {
        if (i < 0 || size_t(i) >= g_online.size())
            return 0;
        *out = g_online[size_t(i)];
        return 1;
    };
    // Messages are only appended, so size plus one keeps sequence numbers rising: the scripted
    // greeting has 1, the first sent line gets 2. Success is 0 here, while the getters return 1.
    r.server_chat_send = [](void *, const char *text) {
        ChatMessage m{};
        put(m.sender, "Robin");
        put(m.text, text);
        m.own = 1;
        m.sequence = int(g_chat.size()) + 1;
        g_chat.push_back(m);
        return 0;
    };
    r.server_chat_count = [](void *) { return int(g_chat.size()); };
    r.server_chat_get = [](void *, int32_t i, ChatMessage *out) {
        if (i < 0 || size_t(i) >= g_chat.size())
            return 0;
        *out = g_chat[size_t(i)];
        return 1;
    };
    // The argument becomes part of the logged text, so opening and closing are counted apart.
    r.browser_opened = [](void *c, int32_t on) { self(c)->calls.push_back("browser_opened " + std::to_string(on)); };
    r.browser_opened_early = [](void *c, int32_t on) {
        self(c)->calls.push_back("browser_opened_early " + std::to_string(on));
    };
}

} // namespace

int main()
{
    // The host keeps a pointer to this object's record, so it must outlive run_window.
    loopback::Provider provider("Probe");
    script_server(provider);
    LauncherPrefs prefs{};
    LauncherHostConfig host{};
    host.title = "Probe Game";
    host.platform_name = "SUPER NINTENDO";
    host.max_players = 2;
    host.netplay_enabled = 1;
    host.netplay_provider = &provider.record;
    char out[1024] = "";
    int r = run_window("Probe", &prefs, &host, ".", nullptr, out, int(sizeof out));
    std::printf("result=%d\n", r);
    // Whole strings are compared, so these must match the logged text exactly; "browser_opened 1"
    // doesn't count the early calls.
    for (const char *call : {"browser_opened_early 1", "browser_opened 1", "sign_in_start"}) {
        int n = 0;
        for (const std::string &c : provider.calls)
            n += c == call;
        std::printf("%s: %d\n", call, n);
    }
    return 0;
}
