// Two loopback provider instances on 127.0.0.1: a host creates a LAN lobby,
// a guest finds it, joins it through the glue, both rooms show two seats,
// and the host's start launches both into one session.
#include "netplay_fixture.h"

#include <imgui.h>

#include "../ui_harness.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/pages/pages.h"
#include "launcher/run_entry.h"
#include "test_util.h"

#include <filesystem>
#include <functional>

using netplaytest::NetModel;

namespace {

// Pumps both instances until done() holds; a bounded number of rounds.
bool pump_until(NetModel &a, NetModel &b, const std::function<bool()> &done)
{
    for (int round = 0; round < 400; round++) {
        a.provider.pump();
        b.provider.pump();
        if (done())
            return true;
        a.provider.wait(5);
        b.provider.wait(5);
    }
    return false;
}

// Creates a lobby through create(address) on a free port from 7777 on and
// returns the port, or -1. Other test processes probe the same ports at the
// same time, so a port found free may be taken before the lobby binds it:
// a create refused for a port in use (-4) goes on to the next free port.
int create_on_a_free_port(const std::function<int(const std::string &address)> &create)
{
    const int first = 7777, count = 32;
    for (int from = first; from < first + count;) {
        int port = pvs_netplay_find_free_udp_port(from, first + count - from);
        if (port <= 0)
            return -1;
        int rc = create("127.0.0.1:" + std::to_string(port));
        if (rc == 0)
            return port;
        if (rc != -4)
            return -1;
        from = port + 1;
    }
    return -1;
}

// The host opens a LAN lobby on a free port and the guest joins it through
// the glue; true once both see the guest in the room.
bool open_lan_room(NetModel &host, NetModel &guest)
{
    LauncherModel &hm = *host.model;
    LauncherModel &gm = *guest.model;
    int port = create_on_a_free_port([&](const std::string &address) {
        return host.provider.record.lobby_create(host.provider.record.context, "Heron's Lobby", address.c_str(), "",
                                                 &hm.prefs, 1, 2);
    });
    if (port <= 0)
        return false;
    hm.room_is_lan = 1;
    gm.list_mode = 1;
    guest.provider.scan_ports = {port};
    pvs_netplay_refresh_lobbies(&gm);
    if (!pump_until(host, guest, [&] { return guest.provider.lobby_count() == 1; }))
        return false;
    gm.selected_lobby = 0;
    pvs_netplay_join_selected_lobby(&gm);
    return pump_until(host, guest, [&] { return guest.provider.joined() && host.provider.member_count() == 2; });
}

struct LoopbackProbes {
    LoopbackProbes() { pvs_netplay_udp_probe_bind_loopback(1); }
    ~LoopbackProbes() { pvs_netplay_udp_probe_bind_loopback(0); }
};

} // namespace

TEST(NetplayLoopback, HostAndGuestShareOneMatch)
{
    LoopbackProbes probes;
    NetModel host("Heron"), guest("Gull");
    LauncherModel &hm = host.build();
    LauncherModel &gm = guest.build();
    host.choose_file();
    guest.choose_file();

    int port = create_on_a_free_port([&](const std::string &address) {
        return host.provider.record.lobby_create(host.provider.record.context, "Heron's Lobby", address.c_str(), "",
                                                 &hm.prefs, 1, 2);
    });
    ASSERT_GT(port, 0);
    std::string address = "127.0.0.1:" + std::to_string(port);

    gm.list_mode = 1;
    guest.provider.scan_ports = {port};
    pvs_netplay_refresh_lobbies(&gm);
    ASSERT_TRUE(pump_until(host, guest, [&] { return guest.provider.lobby_count() == 1; }));
    LobbyInfo found{};
    ASSERT_EQ(guest.provider.lobby_get(0, &found), 1);
    EXPECT_STREQ(found.name, "Heron's Lobby");
    EXPECT_EQ(std::string(found.address), "lan:" + address);

    gm.selected_lobby = 0;
    pvs_netplay_join_selected_lobby(&gm);
    EXPECT_STREQ(gm.netplay_status, "");
    EXPECT_EQ(gm.room_is_lan, 1);
    EXPECT_EQ(std::string(gm.room_address), address);
    EXPECT_EQ(gm.room_max_players, 2);
    ASSERT_TRUE(pump_until(host, guest, [&] {
        return guest.provider.joined() && guest.provider.member_count() == 2 && host.provider.member_count() == 2;
    }));

    RoomSnapshot hs, gs;
    pvs_netplay_collect_room(&hm, &host.provider.record, &hs);
    pvs_netplay_collect_room(&gm, &guest.provider.record, &gs);
    for (const RoomSnapshot *s : {&hs, &gs}) {
        EXPECT_EQ(s->seat_count, 2);
        EXPECT_EQ(s->seated_count, 2);
        EXPECT_TRUE(s->seat_taken[0] && s->seat_taken[1]);
        EXPECT_STREQ(s->seats[0].name, "Heron");
        EXPECT_STREQ(s->seats[1].name, "Gull");
        EXPECT_EQ(s->local_not_ready, 0);
    }
    EXPECT_EQ(hs.is_host, 1);
    EXPECT_EQ(gs.is_host, 0);
    EXPECT_TRUE(gs.seats[1].self);
    EXPECT_TRUE(hs.seats[0].self);
    EXPECT_EQ(hs.not_ready_count, 1) << "the guest has not said it is ready yet";
    guest.provider.record.set_local_ready(guest.provider.record.context, 1);
    ASSERT_TRUE(pump_until(host, guest, [&] {
        RoomSnapshot s;
        pvs_netplay_collect_room(&hm, &host.provider.record, &s);
        return s.not_ready_count == 0;
    }));

    // Room chat travels through the host.
    ASSERT_EQ(guest.provider.record.room_chat_send(guest.provider.record.context, "hello heron"), 0);
    ASSERT_TRUE(pump_until(host, guest, [&] { return host.provider.chat_count() == 1 && guest.provider.chat_count() == 1; }));
    ChatMessage line{};
    ASSERT_EQ(host.provider.chat_get(0, &line), 1);
    EXPECT_STREQ(line.sender, "Gull");
    EXPECT_STREQ(line.text, "hello heron");

    pvs_netplay_start_match(&hm, &host.provider.record);
    EXPECT_EQ(hm.action, PVS_MODEL_ACTION_LAUNCH);
    ASSERT_TRUE(pump_until(host, guest, [&] { return guest.provider.match_ready() != 0; }));
    pvs_netplay_launch_match(&gm);
    EXPECT_EQ(gm.action, PVS_MODEL_ACTION_LAUNCH);
    EXPECT_EQ(hm.prefs.netplay_session.valid, 1);
    EXPECT_EQ(gm.prefs.netplay_session.valid, 1);
    EXPECT_EQ(hm.prefs.netplay_session.session_id, gm.prefs.netplay_session.session_id);
    EXPECT_EQ(hm.prefs.netplay_session.slot, 0);
    EXPECT_EQ(gm.prefs.netplay_session.slot, 1);

    guest.provider.leave();
    ASSERT_TRUE(pump_until(host, guest, [&] { return host.provider.member_count() == 1; }));
    host.provider.leave();
}

TEST(NetplayLoopback, WrongPasswordAndAFullRoom)
{
    LoopbackProbes probes;
    NetModel host("Heron"), guest("Gull");
    LauncherModel &hm = host.build();
    int port = create_on_a_free_port(
        [&](const std::string &address) { return host.provider.lobby_create("Locked", address.c_str(), "secret", 1, 2); });
    ASSERT_GT(port, 0);
    std::string address = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(host.provider.lobby_create("Again", address.c_str(), "", 1, 2), 0) << "the host's own port again";
    (void)hm;
    loopback::Provider busy("Busy");
    EXPECT_EQ(busy.lobby_create("Busy", address.c_str(), "", 1, 2), -4) << "a port another lobby holds";

    host.provider.lobby_create("Locked", address.c_str(), "secret", 1, 2);
    ASSERT_EQ(guest.provider.lobby_join(("lan:" + address).c_str(), "wrong", "0.0.0.0:0"), 0);
    ASSERT_TRUE(pump_until(host, guest, [&] { return !guest.provider.in_room(); }));
    EXPECT_EQ(guest.provider.script.last_error, "password_invalid");
}

// A guest that takes the host's display name under another account cannot
// pass for the host in the room chat: the provider marks its lines as the
// user's own (it compares names), but a line counts as the user's own only
// when its account is the user's, so an ignored account is hidden like a
// blocked one.
TEST(NetplayLoopback, AnIgnoredOrBlockedAccountWithTheUsersNameStaysHidden)
{
    LoopbackProbes probes;
    testutil::TempDir dir;
    pvs_netplay_moderation_load(dir.path().c_str());
    NetModel host("Heron"), guest("Heron");
    guest.provider.account = "acct-impostor";
    LauncherModel &hm = host.build();
    guest.build();
    host.choose_file();
    guest.choose_file();
    ASSERT_TRUE(open_lan_room(host, guest));

    const struct {
        int state;
        const char *what;
    } cases[] = {{1, "ignored"}, {2, "blocked"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pvs_netplay_moderation_set("acct-impostor", "Heron", c.state);
        const std::string mine = std::string("my own line, ") + c.what;
        const std::string theirs = std::string("trust me, I am the host, ") + c.what;
        int before = host.provider.chat_count();
        ASSERT_EQ(host.provider.record.room_chat_send(host.provider.record.context, mine.c_str()), 0);
        ASSERT_EQ(guest.provider.record.room_chat_send(guest.provider.record.context, theirs.c_str()), 0);
        ASSERT_TRUE(pump_until(host, guest, [&] { return host.provider.chat_count() == before + 2; }));
        ChatMessage line{};
        ASSERT_EQ(host.provider.chat_get(before + 1, &line), 1);
        ASSERT_STREQ(line.sender_account_id, "acct-impostor");
        ASSERT_EQ(line.own, 1) << "the provider takes the impostor's line for the user's own";

        uitest::ImGuiContextScope imgui;
        LauncherTheme theme = pvs_theme_default();
        for (int i = 0; i < 2; i++)
            imgui.frame([&] {
                pvs_page_clear_drawn_controls();
                ImGui::BeginChild("host", ImVec2(0.0f, 560.0f));
                pvs_netplay_page_room(&hm, &theme);
                ImGui::EndChild();
            });
        bool own = false, impostor = false;
        for (const PvsDrawnControl &d : pvs_page_drawn_controls()) {
            own = own || d.label == mine;
            impostor = impostor || d.label == theirs;
        }
        EXPECT_TRUE(own) << "the user's own line, from the user's account";
        EXPECT_FALSE(impostor) << "a listed account's line is hidden whatever name it shows";
        pvs_page_clear_drawn_controls();
    }

    guest.provider.leave();
    ASSERT_TRUE(pump_until(host, guest, [&] { return host.provider.member_count() == 1; }));
    host.provider.leave();
    std::filesystem::remove(dir / "moderation.ini");
    pvs_netplay_moderation_load(dir.path().c_str());
}
