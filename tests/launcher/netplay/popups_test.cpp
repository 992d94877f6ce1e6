// The netplay popups over a scripted provider: the port rule of Create Lobby
// and Join Direct, creating on a busy port (LAN: refused; online: the next
// free port), the player name and the lobby name that follows it, the
// network settings, joins and their texts, the report, the automatch
// chooser and "Match found", and the moderation list's Remove, drawn in
// headless frames and clicked like a user would.
#include "popups_scripted.h"
#include "udp_port.h"

#include <unistd.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "launcher/netplay/netplay_ui.h"
#include "launcher/netplay/ui_popups.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/theme.h"
#include "test_util.h"
#include "../ui_harness.h"

namespace fs = std::filesystem;
using netplaytest::HeldPort;
using popuptest::PopupModel;

namespace {

// Probes bind 127.0.0.1 for the length of a test.
struct LoopbackProbes {
    // The switch is global to the process. Tying it to an object turns it off again even when a
    // failed ASSERT leaves the test early.
    LoopbackProbes() { pvs_netplay_udp_probe_bind_loopback(1); }
    ~LoopbackProbes() { pvs_netplay_udp_probe_bind_loopback(0); }
};

// Takes a std::string so that ports made with std::to_string can be passed directly. Text longer
// than N - 1 bytes is cut.
template <size_t N>
void put(char (&field)[N], const std::string &text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// Headless frames of every popup, with clicks on recorded controls.
struct Bench {
    // Declared first, so the ImGui context is destroyed last, after the destructor body has
    // emptied the list of drawn controls.
    uitest::ImGuiContextScope imgui;
    LauncherTheme theme = pvs_theme_default();
    LauncherModel &m;
    explicit Bench(LauncherModel &model) : m(model) {}
    ~Bench() { pvs_page_clear_drawn_controls(); }
    // The list is emptied before each draw, so afterwards it describes the last frame alone and a
    // control that is gone can no longer be found.
    void frame(int count = 1)
    {
        for (int i = 0; i < count; i++)
            imgui.frame([&] {
                pvs_page_clear_drawn_controls();
                pvs_netplay_popups(&m, &theme);
            });
    }
    // If several controls share the label, the one drawn last wins; nullptr means the last frame
    // drew none. The pointer refers to an entry in the list, so use it before the next frame()
    // empties that list.
    const PvsDrawnControl *control(const std::string &label)
    {
        const PvsDrawnControl *found = nullptr;
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            if (c.label == label)
                found = &c;
        return found;
    }
    // Returns whether the control was found, not whether the click had an effect: a disabled
    // control also gives true. Callers check the result in the model or the provider's log.
    bool click(const std::string &label)
    {
        // A fresh frame first, because the test may have changed the model since the last one and
        // the control may have moved, appeared or gone.
        frame();
        const PvsDrawnControl *c = control(label);
        if (!c)
            return false;
        // Worked out before the next frame, since c is not to be used after it.
        ImVec2 at((c->min.x + c->max.x) / 2, (c->min.y + c->max.y) / 2);
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        // ImGui has to see the pointer over the control before the press counts, and a button
        // fires on release by default. Moving, pressing and releasing therefore get a frame each.
        frame();
        io.AddMouseButtonEvent(0, true);
        frame();
        io.AddMouseButtonEvent(0, false);
        frame();
        // Parks the pointer far outside the window, so that hovering does not affect what the test
        // does next.
        io.AddMousePosEvent(-1000.0f, -1000.0f);
        frame();
        return true;
    }
    // Draws one frame and asks from inside it, because ImGui works out a popup's id from the
    // current window. The frame also does real work: it is what opens a popup whose flag was just
    // set, so tests call this before the first click.
    bool open(const char *title)
    {
        bool is_open = false;
        imgui.frame([&] {
            pvs_page_clear_drawn_controls();
            pvs_netplay_popups(&m, &theme);
            is_open = ImGui::IsPopupOpen(title);
        });
        return is_open;
    }
};

} // namespace

TEST(NetplayPopups, CutsNeverSplitACharacter)
{
    // Room for five bytes and the terminator. "ab" and the first two-byte character fill four; the
    // second would need bytes five and six, so it is dropped whole and the result is four bytes
    // long.
    char small[6];
    pvs_netplay_copy_cut(small, sizeof small, "ab\xC3\xA9\xC3\xA9");  // "abéé": 6 bytes into 5
    EXPECT_STREQ(small, "ab\xC3\xA9");
    // Room for four bytes. "a" and the four-byte emoji need five, so the cut falls back to "a",
    // and the "z" behind the emoji is not pulled forward.
    char four[5];
    pvs_netplay_copy_cut(four, sizeof four, "a\xF0\x9F\x98\x80z");  // the emoji does not fit whole
    EXPECT_STREQ(four, "a");
    // Characters of one byte each may use the whole room: five letters are kept.
    pvs_netplay_copy_cut(small, sizeof small, "abcdefgh");
    EXPECT_STREQ(small, "abcde");
    pvs_netplay_copy_cut(small, sizeof small, "ab\xC3\xA9");
    EXPECT_STREQ(small, "ab\xC3\xA9");
}

// A port is valid when it is made of digits alone and its value lies in 1 to 65535. Leading zeros
// do not matter: "007777" is 7777 and passes, while "00" is 0 and fails. The rule functions and
// the drawn buttons are checked against the same table, so they cannot drift apart.
TEST(NetplayPopups, PortRuleOfCreateLobbyAndJoinDirect)
{
    PopupModel p;
    LauncherModel &m = p.m();
    Bench b(m);
    m.popup_host_lobby = 1;
    struct Case {
        const char *port;
        bool ok;
    } cases[] = {{"0", false},    {"00", false}, {"65536", false}, {"77a", false}, {"", false},
                 {"-1", false},   {"7.7", false}, {"65535", true},  {"1", true},    {"007777", true}};
    for (const Case &c : cases) {
        put(m.preferred_port, c.port);
        put(m.direct_port, c.port);
        EXPECT_EQ(pvs_netplay_host_create_enabled(&m), c.ok) << c.port;
        EXPECT_EQ(pvs_netplay_join_direct_enabled(&m), c.ok) << c.port;
        b.frame(2);
        // Looked up again for each case, since the frames just drawn have replaced the list of
        // controls.
        const PvsDrawnControl *create = b.control("Create Lobby");
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->enabled, c.ok) << "drawn Create Lobby, port " << c.port;
    }
    // The popups open one at a time, so Host Lobby must be closed before Join Direct can be drawn.
    m.popup_host_lobby = 0;
    b.frame(2);
    m.popup_join_direct = 1;
    for (const Case &c : cases) {
        put(m.direct_port, c.port);
        b.frame(2);
        const PvsDrawnControl *join = b.control("Join Direct");
        ASSERT_NE(join, nullptr);
        EXPECT_EQ(join->enabled, c.ok) << "drawn Join Direct, port " << c.port;
    }
    // The address must be known as well.
    put(m.preferred_port, "7777");
    // The port is valid here, so the address alone decides. The two words are texts shown in place
    // of an address, and must not count as one.
    for (const char *ip : {"", "Unavailable", "Detecting..."}) {
        put(m.lan_ip, ip);
        EXPECT_FALSE(pvs_netplay_host_create_enabled(&m)) << ip;
    }
}

TEST(NetplayPopups, LanLobbyOnABusyPortIsRefused)
{
    LoopbackProbes probes;
    testutil::TempDir dir;
    // The network settings are saved under a relative path, so the test moves into a temporary
    // directory. cd is declared after dir and is therefore undone first, before the directory
    // goes.
    testutil::ChangeDir cd(dir.path());
    HeldPort held;
    ASSERT_GT(held.port, 0);
    PopupModel p;
    LauncherModel &m = p.m();
    Bench b(m);
    m.host_lan_only = 1;
    // The held socket stays open for the whole test, so the probe made by Create Lobby finds this
    // port taken.
    put(m.preferred_port, std::to_string(held.port));
    m.popup_host_lobby = 1;
    ASSERT_TRUE(b.open("Host Lobby"));
    ASSERT_TRUE(b.click("Create Lobby"));
    EXPECT_EQ(pvs_netplay_host_lobby_error(),
              "Port " + std::to_string(held.port) + " is already in use. Choose a different port for this LAN lobby.");
    // The probe fails before the provider is asked, so no lobby_create is logged.
    EXPECT_EQ(p.provider.count("lobby_create"), 0);
    EXPECT_EQ(m.popup_host_lobby, 1) << "the popup stays open";
    // The provider's own "port in use" answer gives the same text.
    HeldPort other;
    int free_port = other.port;
    close(other.fd);
    other.fd = -1;
    put(m.preferred_port, std::to_string(free_port));
    // Now the probe passes and the refusal comes from the provider, so this covers the second way
    // to the same text.
    p.provider.create_result = -4;
    EXPECT_FALSE(pvs_netplay_host_create(&m));
    EXPECT_EQ(pvs_netplay_host_lobby_error(),
              "Port " + std::to_string(free_port) + " is already in use. Choose a different port for this LAN lobby.");
    // Cancel clears the error line; a closed popup keeps none.
    ASSERT_TRUE(b.click("Cancel"));
    EXPECT_EQ(m.popup_host_lobby, 0);
    EXPECT_EQ(pvs_netplay_host_lobby_error(), "");
}

TEST(NetplayPopups, OnlineHostMovesToTheNextFreePort)
{
    LoopbackProbes probes;
    testutil::TempDir dir;
    testutil::ChangeDir cd(dir.path());
    // Two neighbouring ports: the first held, the second free.
    std::unique_ptr<HeldPort> held;
    int base = 0;
    // Tries up to 50 ports. A candidate whose neighbour is taken is released at the end of its
    // round; the first good one sets base, which ends the loop.
    for (int tries = 0; tries < 50 && !base; tries++) {
        auto h = std::make_unique<HeldPort>();
        // 65535 is left out because its neighbour would be 65536, which is not a port.
        if (h->port > 0 && h->port < 65535 && pvs_netplay_udp_port_is_free(h->port + 1)) {
            base = h->port;
            held = std::move(h);
        }
    }
    ASSERT_GT(base, 0);
    PopupModel p;
    LauncherModel &m = p.m();
    Bench b(m);
    m.host_lan_only = 0;
    put(m.lobby_name_edit, "Ann's Lobby");
    put(m.preferred_port, std::to_string(base));
    m.popup_host_lobby = 1;
    ASSERT_TRUE(b.open("Host Lobby"));
    ASSERT_TRUE(b.click("Create Lobby"));
    std::string moved = std::to_string(base + 1);
    // With base 7777 the entry holds port 7778, an empty password, 0 for an online lobby and
    // PopupModel's limit of 4 players.
    EXPECT_TRUE(p.provider.called("lobby_create Ann's Lobby|127.0.0.1:" + moved + "||0|4"))
        << (p.provider.calls.empty() ? "" : p.provider.calls.back());
    EXPECT_STREQ(m.preferred_port, moved.c_str()) << "the port field shows the port used";
    EXPECT_STREQ(m.room_address, ("127.0.0.1:" + moved).c_str());
    EXPECT_EQ(m.popup_host_lobby, 0);
    EXPECT_EQ(m.room_max_players, 4);
    EXPECT_EQ(m.room_is_lan, 0) << "online and connected";
    // Which of the two is logged depends on the connection state, so either one is accepted.
    EXPECT_TRUE(p.provider.called("connect") || p.provider.called("refresh")) << "connects first";
    // The file gets the port that was used, not the one that was typed.
    EXPECT_EQ(testutil::read_text(dir / "saves/netplay/network settings"),
              "lobby_url=https://lobby.example\npreferred_ip=127.0.0.1\npreferred_port=" + moved + "\n");
    b.frame(2);
    EXPECT_FALSE(b.open("Host Lobby")) << "closed with its flag";
}

TEST(NetplayPopups, CreateStepsAndFailures)
{
    LoopbackProbes probes;
    testutil::TempDir dir;
    testutil::ChangeDir cd(dir.path());
    HeldPort spare;
    int port = spare.port;
    close(spare.fd);
    spare.fd = -1;
    PopupModel p;
    LauncherModel &m = p.m();
    m.host_lan_only = 1;
    put(m.preferred_port, std::to_string(port));
    // A refused lobby name stops before anything else.
    p.provider.rejected_names = {"Bad"};
    put(m.lobby_name_edit, "Bad");
    EXPECT_FALSE(pvs_netplay_host_create(&m));
    EXPECT_STREQ(m.lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(p.provider.count("lobby_create"), 0);
    // An empty name creates "Netplay Lobby"; the settings are pushed first.
    m.lobby_name_edit[0] = '\0';
    // More than the provider's limit of 4, so both the lobby_create entry and the field must come
    // out as 4.
    m.host_max_players = 9;
    m.rollback = 1;
    m.input_prediction = 10;
    m.input_delay = 6;
    put(m.host_password, "pw");
    // Shows that a LAN lobby is created without a connection to the lobby server.
    p.provider.connected = 0;
    EXPECT_TRUE(pvs_netplay_host_create(&m));
    std::string create = "lobby_create Netplay Lobby|127.0.0.1:" + std::to_string(port) + "|pw|1|4";
    ASSERT_TRUE(p.provider.called(create)) << p.provider.calls.back();
    // Gives the position of the first matching entry, or the length of the log when there is none.
    // A setting that was never pushed thus lands behind create and fails the comparisons below.
    auto at = [&](const std::string &c) {
        return std::find(p.provider.calls.begin(), p.provider.calls.end(), c) - p.provider.calls.begin();
    };
    EXPECT_LT(at("set_rollback 1"), at(create));
    EXPECT_LT(at("set_prediction 10"), at(create));
    EXPECT_LT(at("set_input_delay 6"), at(create));
    EXPECT_EQ(p.provider.count("connect"), 0) << "a LAN lobby does not connect";
    EXPECT_EQ(m.host_max_players, 4) << "stored back, clamped to the seat limit";
    EXPECT_EQ(m.room_is_lan, 1);
    // Another failure.
    p.provider.create_result = -1;
    EXPECT_FALSE(pvs_netplay_host_create(&m));
    EXPECT_EQ(pvs_netplay_host_lobby_error(), "Could not create lobby.");
    // Online, not connected: the room counts as a LAN room.
    p.provider.create_result = 0;
    // connected is still 0 here. The room is judged by the actual connection as well as by the
    // choice made in the popup, so asking for an online lobby is not enough.
    m.host_lan_only = 0;
    EXPECT_TRUE(pvs_netplay_host_create(&m));
    EXPECT_EQ(m.room_is_lan, 1);
    // Success or failure, the error line outlives the model, so it is emptied for the tests that
    // follow.
    pvs_netplay_host_lobby_clear_error();
}

TEST(NetplayPopups, PlayerNameCancelWithoutANameLeavesNetplay)
{
    // The empty name matters: Cancel behaves differently when there is no name to fall back on.
    PopupModel p("");
    LauncherModel &m = p.m();
    Bench b(m);
    pvs_set_page(&m, PVS_PAGE_LOBBY_BROWSER);
    m.player_name_asked = 1;
    pvs_netplay_open_player_name(&m);
    ASSERT_TRUE(b.open("Player Name"));
    ASSERT_TRUE(b.click("Cancel"));
    EXPECT_EQ(m.popup_player_name, 0);
    // The question counts as not asked again, and the page goes back to the dashboard, so a player
    // without a name does not stay in the lobby browser.
    EXPECT_EQ(m.player_name_asked, 0);
    EXPECT_EQ(m.page, PVS_PAGE_DASHBOARD);
    // With a name, Cancel only closes and puts the name back.
    PopupModel q("Bea");
    LauncherModel &n = q.m();
    pvs_set_page(&n, PVS_PAGE_LOBBY_BROWSER);
    n.player_name_asked = 1;
    pvs_netplay_open_player_name(&n);
    put(n.name_edit, "Typed");
    // Called directly, without drawing a frame; the drawn Cancel button was covered above.
    pvs_netplay_player_name_cancel(&n);
    EXPECT_STREQ(n.name_edit, "Bea");
    EXPECT_EQ(n.page, PVS_PAGE_LOBBY_BROWSER);
    EXPECT_EQ(n.player_name_asked, 1);
}

TEST(NetplayPopups, RenamingCarriesTheLobbyNameAlong)
{
    // A lobby name built from the old player name, or an empty one, follows the new name: "Ann's
    // Lobby" becomes "Cid's Lobby". A name the player made up stays as it is.
    struct Case {
        const char *lobby_before;
        const char *lobby_after;
    } cases[] = {{"Ann's Lobby", "Cid's Lobby"}, {"", "Cid's Lobby"}, {"Friday games", "Friday games"}};
    for (const Case &c : cases) {
        PopupModel p("Ann");
        LauncherModel &m = p.m();
        Bench b(m);
        put(m.lobby_name_edit, c.lobby_before);
        pvs_netplay_open_player_name(&m);
        put(m.name_edit, "Cid");
        ASSERT_TRUE(b.open("Player Name"));
        ASSERT_TRUE(b.click("Save"));
        EXPECT_STREQ(m.prefs.player_name, "Cid");
        EXPECT_STREQ(m.lobby_name_edit, c.lobby_after) << c.lobby_before;
        // The new name goes to the provider as well as into the prefs.
        EXPECT_TRUE(p.provider.called("set_player_name Cid"));
        EXPECT_EQ(m.popup_player_name, 0);
    }
}

TEST(NetplayPopups, RefusedNamesKeepThePopup)
{
    PopupModel p("Ann");
    LauncherModel &m = p.m();
    p.provider.rejected_names = {"Rude"};
    pvs_netplay_open_player_name(&m);
    put(m.name_edit, "Rude");
    // The last argument chooses where the name goes: false stores it in the prefs, true asks for
    // it as the account's display name.
    EXPECT_FALSE(pvs_netplay_player_name_save(&m, false));
    EXPECT_STREQ(m.player_name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(m.prefs.player_name, "Ann");
    EXPECT_EQ(m.popup_player_name, 1);
    // Signed in: the account's display name is asked; the prefs keep theirs.
    p.provider.sign_in_state = 2;
    p.provider.account_name = "AnnAccount";
    EXPECT_TRUE(pvs_netplay_signed_in(&m));
    put(m.name_edit, "Nova");
    // "Nova" is not among the rejected names, so this refusal can only come from the answer to
    // set_account_display_name.
    p.provider.display_name_result = 1;
    EXPECT_FALSE(pvs_netplay_player_name_save(&m, true));
    EXPECT_STREQ(m.player_name_error, "That name can't be used. Please pick another one.");
    p.provider.display_name_result = 0;
    EXPECT_TRUE(pvs_netplay_player_name_save(&m, true));
    EXPECT_TRUE(p.provider.called("set_player_name Nova"));
    // The provider now uses the account's name, but the local name must survive for when the
    // player is signed out.
    EXPECT_STREQ(m.prefs.player_name, "Ann");
    EXPECT_STREQ(m.player_name_error, "");
    EXPECT_EQ(m.popup_player_name, 0);
}

TEST(NetplayPopups, NetworkSettingsSaveAndCancel)
{
    testutil::TempDir dir;
    testutil::ChangeDir cd(dir.path());
    PopupModel p;
    LauncherModel &m = p.m();
    Bench b(m);
    m.popup_network_settings = 1;
    put(m.lobby_url, "https://other.example");
    ASSERT_TRUE(b.open("Network Settings"));
    ASSERT_TRUE(b.click("Save"));
    EXPECT_TRUE(p.provider.called("set_lobby_url https://other.example"));
    EXPECT_TRUE(p.provider.called("refresh")) << "connects";
    EXPECT_EQ(m.popup_network_settings, 0);
    // Searches for the one line rather than comparing the file, as the address and port lines are
    // not the subject here.
    EXPECT_NE(testutil::read_text(dir / "saves/netplay/network settings").find("lobby_url=https://other.example\n"),
              std::string::npos);
    // Cancel puts the provider's address back.
    m.popup_network_settings = 1;
    put(m.lobby_url, "typed");
    ASSERT_TRUE(b.click("Cancel"));
    // The scripted provider logs set_lobby_url but keeps its own lobby_url. Cancel reads that one
    // back, so the first address returns and not the one saved above.
    EXPECT_STREQ(m.lobby_url, "https://lobby.example");
    EXPECT_EQ(m.popup_network_settings, 0);
    // An empty address cannot be saved.
    m.lobby_url[0] = '\0';
    EXPECT_FALSE(pvs_netplay_network_settings_submit(&m));
}

TEST(NetplayPopups, JoinDirectResults)
{
    LoopbackProbes probes;
    // The same number can mean different things for creating and joining: -4 names a busy port in
    // Create Lobby, but here it shares the general text with -1.
    struct Case {
        int result;
        const char *status;
        bool joined;
    } cases[] = {
        {0, "", true},
        {-2, "Incorrect password.", false},
        {-3,
         "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
         "firewall allows the game port.",
         false},
        {-1, "Could not join (lobby full, already started, or game/version mismatch).", false},
        {-4, "Could not join (lobby full, already started, or game/version mismatch).", false},
    };
    for (const Case &c : cases) {
        PopupModel p;
        LauncherModel &m = p.m();
        Bench b(m);
        p.provider.join_result = c.result;
        // Differs from the 4 in the host config, so a room of 3 shows that the limit came from the
        // provider at the time of joining.
        p.provider.player_limit = 3;
        put(m.direct_host_ip, "127.0.0.1");
        put(m.direct_port, "7790");
        put(m.join_password, "pw");
        // Old text in the status line proves that a successful join empties it and a failed one
        // replaces it.
        put(m.netplay_status, "old");
        m.popup_join_direct = 1;
        ASSERT_TRUE(b.open("Join Direct"));
        ASSERT_TRUE(b.click("Join Direct"));
        // The entry ends in the local port, which varies from run to run, so the test matches the
        // start up to the colon.
        ASSERT_EQ(p.provider.count("lobby_join lan:127.0.0.1:7790|pw|0.0.0.0:"), 1) << c.result;
        EXPECT_STREQ(m.netplay_status, c.status) << c.result;
        EXPECT_EQ(m.popup_join_direct, c.joined ? 0 : 1);
        EXPECT_EQ(m.room_is_lan, c.joined ? 1 : 0);
        if (c.joined) {
            EXPECT_STREQ(m.room_address, "127.0.0.1:7790");
            EXPECT_EQ(m.room_max_players, 3);
        }
    }
}

TEST(NetplayPopups, JoinLobbyWithPassword)
{
    LoopbackProbes probes;
    PopupModel p;
    LauncherModel &m = p.m();
    LobbyInfo row{};
    put(row.address, "lan:127.0.0.1:7801");
    row.max_players = 1;
    row.locked = 1;
    p.provider.lobbies = {row};
    m.selected_lobby = 0;
    put(m.join_password, "secret");
    m.popup_join_lobby = 1;
    // A failed join leaves the selection and the password alone, so the same submit can be
    // repeated. These three tries and the successful one make the four calls counted below.
    for (auto [result, text] : {std::pair{-2, "Incorrect password."},
                                std::pair{-3, "No LAN/Direct IP lobby at that address."},
                                std::pair{-7, "Could not join lobby."}}) {
        p.provider.join_result = result;
        EXPECT_FALSE(pvs_netplay_join_lobby_submit(&m));
        EXPECT_STREQ(m.netplay_status, text);
    }
    p.provider.join_result = 0;
    EXPECT_TRUE(pvs_netplay_join_lobby_submit(&m));
    EXPECT_EQ(p.provider.count("lobby_join lan:127.0.0.1:7801|secret|0.0.0.0:"), 4);
    EXPECT_EQ(m.room_is_lan, 1);
    EXPECT_STREQ(m.room_address, "127.0.0.1:7801");
    EXPECT_EQ(m.room_max_players, 4) << "the seat limit when the row says under 2";
    EXPECT_EQ(m.popup_join_lobby, 0);
    EXPECT_STREQ(m.netplay_status, "");
    // A row that vanished does nothing.
    m.selected_lobby = 3;
    EXPECT_FALSE(pvs_netplay_join_lobby_submit(&m));
    EXPECT_EQ(p.provider.count("lobby_join"), 4);
}

TEST(NetplayPopups, ReportSendsTheReasonKey)
{
    PopupModel p;
    LauncherModel &m = p.m();
    Bench b(m);
    put(m.report_message_id, "msg-7");
    put(m.report_player_name, "Troll");
    put(m.report_note, "said things");
    m.report_reason = 9;  // outside 0-6: the first reason
    m.popup_report = 1;
    ASSERT_TRUE(b.open("Report Message"));
    // Any problem on the provider's side must keep the popup and the note, so that the player can
    // try again; the second click below relies on that.
    p.provider.report_result = 1;
    ASSERT_TRUE(b.click("Send Report"));
    EXPECT_TRUE(p.provider.called("report_message msg-7|1|harassment|said things"));
    EXPECT_STREQ(m.report_error, "Could not send the report. Are you still connected?");
    EXPECT_EQ(m.popup_report, 1);
    p.provider.report_result = 0;
    m.report_reason = 6;
    ASSERT_TRUE(b.click("Send Report"));
    EXPECT_TRUE(p.provider.called("report_message msg-7|1|other|said things"));
    EXPECT_EQ(m.popup_report, 0);
    EXPECT_STREQ(m.netplay_status, "Report sent to the moderation queue.");
    // The position in this table is the value of report_reason, so the order must match the
    // reasons in the popup.
    const char *keys[] = {"harassment", "hate_speech", "threats", "sexual_content", "spam", "cheating_claim", "other"};
    for (int i = 0; i < 7; i++)
        EXPECT_STREQ(pvs_netplay_report_reason_key(i), keys[i]);
    // Labels fall back to the first reason for a value out of range, just as the key did for 9
    // above.
    EXPECT_STREQ(pvs_netplay_report_reason_label(-1), "Harassment");
    EXPECT_STREQ(pvs_netplay_report_reason_label(6), "Something else");
    // Without a message id nothing can be sent.
    m.report_message_id[0] = '\0';
    EXPECT_FALSE(pvs_netplay_report_send_enabled(&m));
}

TEST(NetplayPopups, RemoveTakesAnEntryOutOfTheModerationList)
{
    testutil::TempDir dir;
    pvs_netplay_moderation_load(dir.path().c_str());
    pvs_netplay_moderation_set("acct-a", "Alpha", 1);
    pvs_netplay_moderation_set("acct-b", "Beta", 2);
    PopupModel p;
    LauncherModel &m = p.m();
    Bench b(m);
    m.popup_moderation = 1;
    ASSERT_TRUE(b.open("Ignored & Blocked"));
    // The label carries the account id, which tells the rows' Remove buttons apart.
    ASSERT_TRUE(b.click("Remove:acct-b"));
    EXPECT_EQ(pvs_netplay_moderation_state("acct-b"), 0);
    EXPECT_EQ(pvs_netplay_moderation_state("acct-a"), 1);
    // Read while the popup is still open: Remove writes the file at once and does not wait for
    // Close.
    std::string file = testutil::read_text(dir / "moderation.ini");
    EXPECT_EQ(file.find("acct-b"), std::string::npos);
    EXPECT_NE(file.find("acct-a = Alpha"), std::string::npos);
    EXPECT_EQ(m.popup_moderation, 1) << "the list stays open";
    ASSERT_TRUE(b.click("Close"));
    EXPECT_EQ(m.popup_moderation, 0);
    // Takes the remaining entry out of the shared list, so that later tests start without it.
    pvs_netplay_moderation_load(dir.path().c_str());
    pvs_netplay_moderation_set("acct-a", "", 0);
}

TEST(NetplayPopups, AutomatchQueueChooser)
{
    PopupModel p;
    LauncherModel &m = p.m();
    Bench b(m);
    AutomatchQueue ranked{}, casual{};
    put(ranked.name, "ranked");
    put(ranked.title, "Ranked");
    // No title is set for this queue; the button is found by its name, and the name is what
    // automatch_join receives.
    put(casual.name, "casual");
    p.provider.queues = {ranked, casual};
    m.popup_automatch_queues = 1;
    ASSERT_TRUE(b.open("Automatch"));
    // A failed join closes the chooser too. The provider's own message is shown when it has one,
    // and the launcher's text when that message is empty.
    p.provider.automatch_join_result = 1;
    p.provider.matchmaking_message = "Cooling down";
    ASSERT_TRUE(b.click("queue:casual"));
    EXPECT_TRUE(p.provider.called("automatch_join casual"));
    EXPECT_STREQ(m.netplay_status, "Cooling down");
    EXPECT_EQ(m.popup_automatch_queues, 0);
    p.provider.matchmaking_message.clear();
    pvs_netplay_automatch_pick(&m, "ranked");
    EXPECT_STREQ(m.netplay_status, "Could not join the automatch queue.");
    p.provider.automatch_join_result = 0;
    pvs_netplay_automatch_pick(&m, "ranked");
    // A successful join clears the text left by the failed one.
    EXPECT_STREQ(m.netplay_status, "");
}

TEST(NetplayPopups, MatchFoundFollowsTheOfferState)
{
    PopupModel p;
    LauncherModel &m = p.m();
    Bench b(m);
    put(p.provider.offer.opponent_name, "Zed");
    p.provider.offer.seconds_left = 12;
    p.provider.has_offer = true;
    // An offer alone is not enough: with state 1 the popup stays away. State 2 shows it with
    // Accept, state 3 keeps it open while waiting, and state 0 closes it.
    p.provider.automatch_state = 1;
    EXPECT_FALSE(b.open("Match found"));
    p.provider.automatch_state = 2;
    EXPECT_TRUE(b.open("Match found"));
    EXPECT_EQ(m.match_found_open, 1);
    // Sends answer 1. The scripted provider does not change its state by itself, so the test moves
    // on to 3 by hand.
    ASSERT_TRUE(b.click("Accept"));
    EXPECT_TRUE(p.provider.called("match_offer_answer 1"));
    p.provider.automatch_state = 3;
    EXPECT_TRUE(b.open("Match found"));
    // Looks at the frame that open() has just drawn.
    EXPECT_EQ(b.control("Accept"), nullptr) << "waiting for the other player";
    p.provider.automatch_state = 0;
    b.frame();
    EXPECT_FALSE(b.open("Match found"));
    EXPECT_EQ(m.match_found_open, 0);
}

TEST(NetplayPopups, PopupsOpenCentredOneAtATime)
{
    PopupModel p;
    LauncherModel &m = p.m();
    Bench b(m);
    // Both flags are raised together. Ignored & Blocked opens first and the report keeps its flag,
    // so it is postponed, not lost.
    m.popup_report = 1;
    m.popup_moderation = 1;
    // The height follows the content, so the popup needs a few frames before its size and its
    // centred position are final.
    b.frame(3);
    EXPECT_TRUE(b.open("Ignored & Blocked"));
    EXPECT_FALSE(b.open("Report Message")) << "waits for the open one";
    ImGuiWindow *w = ImGui::FindWindowByName("Ignored & Blocked");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 520.0f);
    ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    // Checks the middle of the window rather than its corner, with one pixel of slack for
    // positions rounded to whole pixels.
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2, centre.x, 1.0f);
    EXPECT_NEAR(w->Pos.y + w->Size.y / 2, centre.y, 1.0f);
    // Closing the first popup is enough: the report's flag is still set, so it opens within the
    // next frames.
    ASSERT_TRUE(b.click("Close"));
    b.frame(2);
    EXPECT_TRUE(b.open("Report Message"));
}
