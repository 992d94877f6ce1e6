// The session glue against the scripted loopback provider: the automatic
// delay and prediction, provider errors as messages, the seat count, the
// launch and its refusal, the block-list push, joins and local addresses.
#include "netplay_fixture.h"

#include "launcher/run_entry.h"
#include "mods/mod_runtime.h"

#include <vector>

using netplaytest::member;
using netplaytest::NetModel;

namespace {

// Starts a match with a host and one other member of the given latency.
int delay_for(int latency, bool rollback)
{
    // Builds a fresh model for each call, so no delay carries over from an earlier case. The
    // result is read back from the model after the start, and the same number must have reached
    // the provider.
    NetModel n;
    LauncherModel &m = n.build();
    // Set after build(), because build() fills in a rollback value of its own.
    m.rollback = rollback;
    n.provider.script.members_scripted = true;
    // The first entry carries 500 ms and is flagged as this machine. A guest at 0 ms must still
    // give delay 4, which proves that the local figure stays out of the maximum.
    n.provider.script.members = {member(0, "Host", 500, true), member(1, "Guest", latency)};
    pvs_netplay_start_match(&m, &n.provider.record);
    EXPECT_TRUE(n.called("set_input_delay " + std::to_string(m.input_delay))) << latency;
    return m.input_delay;
}

} // namespace

TEST(NetplayGlue, AutomaticDelayFromTheHighestLatency)
{
    // The pairs sit on both sides of a step: without rollback 33 ms gives 4 and 34 ms gives 5;
    // with rollback 49 and 50, 79 and 80, 199 and 200 do the same. Negative latencies give the
    // lowest delay, 4, and very large ones stop at 20 without rollback and 10 with it.
    struct Case {
        int latency;
        bool rollback;
        int delay;
    } cases[] = {{0, false, 4},  {33, false, 4}, {34, false, 5}, {1000, false, 20}, {-40, false, 4},
                 {49, true, 4},  {50, true, 5},  {79, true, 5},  {80, true, 7},     {120, true, 8},
                 {199, true, 9}, {200, true, 10}, {-5, true, 4}, {5000, true, 10}};
    for (const Case &c : cases)
        EXPECT_EQ(delay_for(c.latency, c.rollback), c.delay) << c.latency << " rollback " << c.rollback;
}

TEST(NetplayGlue, OnlyThisMachineGivesLatencyZero)
{
    NetModel n;
    LauncherModel &m = n.build();
    m.rollback = 0;
    n.provider.script.members_scripted = true;
    // The only entry is the local one, so its 900 ms must be ignored and the delay comes out as
    // for latency 0.
    n.provider.script.members = {member(0, "Me", 900, true)};
    pvs_netplay_start_match(&m, &n.provider.record);
    EXPECT_EQ(m.input_delay, 4);
}

TEST(NetplayGlue, PredictionFollowsTheManualDelay)
{
    // Prediction is the delay plus 4, held at 16: 2 gives 6, 7 gives 11, and 20 would give 24 but
    // stops at 16.
    for (auto [delay, prediction] : {std::pair{2, 6}, std::pair{20, 16}, std::pair{7, 11}}) {
        NetModel n;
        LauncherModel &m = n.build();
        // With the manual flag set, the start keeps input_delay as it is and works out only the
        // prediction from it.
        m.manual_delay = 1;
        m.input_delay = delay;
        pvs_netplay_start_match(&m, &n.provider.record);
        EXPECT_EQ(m.input_prediction, prediction);
        EXPECT_TRUE(n.called("set_prediction " + std::to_string(prediction)));
        EXPECT_EQ(n.count_calls("set_input_delay"), 0) << "a manual delay is not recomputed";
    }
    // Rollback off: no prediction is pushed.
    NetModel n;
    LauncherModel &m = n.build();
    // Set after build() so that it replaces the value chosen there; the start then has to leave
    // the provider's prediction alone.
    m.rollback = 0;
    pvs_netplay_start_match(&m, &n.provider.record);
    EXPECT_EQ(n.count_calls("set_prediction"), 0);
}

TEST(NetplayGlue, StartFailureAndStartingText)
{
    NetModel n;
    LauncherModel &m = n.build();
    // A negative result from match_start is a refusal, and the status line must say so instead of
    // announcing the start.
    n.provider.script.match_start_result = -1;
    pvs_netplay_start_match(&m, &n.provider.record);
    EXPECT_STREQ(m.netplay_status, "Could not start lobby (need at least two players, or server rejected start).");
    n.provider.script.match_start_result = 0;
    // Missing mods do not stop the start here: the status still reads as starting, while the
    // provider is told that the mods are not ready.
    n.provider.script.mods_missing = 2;
    pvs_netplay_start_match(&m, &n.provider.record);
    EXPECT_STREQ(m.netplay_status, "Starting match\xE2\x80\xA6");
    EXPECT_TRUE(n.called("set_mods_ready 0"));
    // An empty slot must be treated like a refused start and not be called. The status was
    // "Starting match" just before, so the check also proves that the text is replaced.
    n.provider.record.match_start = nullptr;
    pvs_netplay_start_match(&m, &n.provider.record);
    EXPECT_STREQ(m.netplay_status, "Could not start lobby (need at least two players, or server rejected start).");
}

TEST(NetplayGlue, EveryErrorCodeBecomesItsMessageAndIsCleared)
{
    // Each code is paired with the full text. The last two rows cover the fallbacks: a cooldown
    // with no message from the provider uses a fixed text, and an unknown code is shown as it
    // stands after "Lobby error: ".
    struct Case {
        const char *code;
        const char *status;
    } cases[] = {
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
        {"peer_needs_files", "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM "
                             "of another game)."},
        {"need_mods",
         "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
        {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"ice_not_connected", "Couldn't start: not every player has a connection to the host yet. Wait for each "
                              "seat to show connected, remove anyone stuck, and press Play again. Spectators "
                              "can't join a match carried by the host."},
        {"host_relay_unproven", "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for "
                                "every seat to show connected, then press Play again."},
        {"host_relay_spectators",
         "A match carried by the host can't include spectators. Remove them and press Play again."},
        {"relay_unavailable", "Couldn't start through the host. A guest can't reach your port, or no public "
                              "endpoint was found. Check port forwarding/UPnP and remove any spectators."},
        {"cooldown", "Matchmaking: Cooldown For Declining"},
        {"made_up_code", "Lobby error: made_up_code"},
    };
    for (const Case &c : cases) {
        // A new model for each row keeps the clear_error count at one and leaves no status text
        // behind from the row before.
        NetModel n;
        LauncherModel &m = n.build();
        n.provider.script.last_error = c.code;
        pvs_netplay_show_provider_error(&m, &n.provider.record);
        // The status line holds 159 bytes; the longer start-failure texts are cut.
        EXPECT_EQ(std::string(m.netplay_status), std::string(c.status).substr(0, sizeof m.netplay_status - 1))
            << c.code;
        // The error has to be cleared once it is shown; if it stayed pending, the next call would
        // report it again.
        EXPECT_EQ(n.count_calls("clear_error"), 1) << c.code;
        EXPECT_TRUE(n.provider.script.last_error.empty()) << c.code;
    }
}

TEST(NetplayGlue, ErrorsWithTheirOwnPlaces)
{
    NetModel n;
    // The name is put in the preferences before build() so that there is a saved name for the
    // rejection to wipe.
    std::snprintf(n.prefs.player_name, sizeof n.prefs.player_name, "Bad Name");
    LauncherModel &m = n.build();
    // A rejected name goes to the name popup's own error field and empties the saved name, so the
    // status line must stay blank.
    n.provider.script.last_error = "name_rejected";
    pvs_netplay_show_provider_error(&m, &n.provider.record);
    EXPECT_STREQ(m.player_name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(m.prefs.player_name, "");
    EXPECT_EQ(m.popup_player_name, 1);
    EXPECT_STREQ(m.netplay_status, "");

    // The lobby name follows the same pattern with its own error field, and reopens the host popup
    // so that the name can be changed.
    n.provider.script.last_error = "lobby_name_rejected";
    pvs_netplay_show_provider_error(&m, &n.provider.record);
    EXPECT_STREQ(m.lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(m.popup_host_lobby, 1);

    n.provider.script.last_error = "relay_unavailable";
    // The same code has two texts. With a known endpoint the advice about port forwarding no
    // longer fits, so the message speaks of the guest's connection instead; the table above covers
    // the other text.
    n.provider.script.endpoint_known = 1;
    pvs_netplay_show_provider_error(&m, &n.provider.record);
    EXPECT_STREQ(m.netplay_status, "Couldn't start through the host. A guest has no connection to you yet. Wait "
                                   "for each seat to show connected and remove any spectators.");
    // Asked for directly, the text comes back whole; the 159-byte cut happens only when it is
    // copied into the status line.
    EXPECT_STREQ(pvs_netplay_start_error_text("ice_not_connected", 0),
                 "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
                 "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by "
                 "the host.");
    n.provider.script.last_error = "cooldown";
    // A message from the provider replaces the fixed cooldown text after the "Matchmaking: "
    // prefix.
    n.provider.script.matchmaking_message = "wait 30 s";
    pvs_netplay_show_provider_error(&m, &n.provider.record);
    EXPECT_STREQ(m.netplay_status, "Matchmaking: wait 30 s");
    // Four errors were shown so far on this one model: the player name, the lobby name, the relay
    // and the cooldown.
    EXPECT_EQ(n.count_calls("clear_error"), 4);
    // Nothing pending: nothing is cleared.
    pvs_netplay_show_provider_error(&m, &n.provider.record);
    EXPECT_EQ(n.count_calls("clear_error"), 4);
    // Not every code has a text in this function, so a caller must be ready for null. The table
    // above still expects a message for need_players through pvs_netplay_show_provider_error.
    EXPECT_EQ(pvs_netplay_start_error_text("need_players", 1), nullptr);
}

TEST(NetplayGlue, RoomSeatsFromTheProviderWithinTwoToEight)
{
    // A reported count of 2 or more is used, with 8 as the top: 9 becomes 8. Below 2 the
    // remembered count steps in (1 with 3 remembered gives 3), and with nothing remembered the
    // room shows 2 seats.
    struct Case {
        int reported, remembered, shown;
    } cases[] = {{9, 0, 8}, {1, 3, 3}, {0, 0, 2}, {4, 0, 4}, {0, 6, 6}};
    for (const Case &c : cases) {
        NetModel n;
        LauncherModel &m = n.build();
        // Set after build(), as it stands for the size remembered from hosting or joining.
        m.room_max_players = c.remembered;
        n.provider.script.room_seat_count = c.reported;
        n.provider.script.members_scripted = true;
        n.provider.script.members = {member(0, "Host", 0, true), member(1, "Guest", 10)};
        n.provider.script.members[0].host = 1;
        // Only the guest is made unready, so the count and the list of names must both point to
        // that one member.
        n.provider.script.members[1].ready = 0;
        RoomSnapshot s;
        pvs_netplay_collect_room(&m, &n.provider.record, &s);
        EXPECT_EQ(s.seat_count, c.shown) << c.reported;
        EXPECT_EQ(s.seated_count, 2);
        EXPECT_EQ(s.not_ready_count, 1);
        EXPECT_STREQ(s.not_ready_names, "Guest");
    }
}

TEST(NetplayGlue, SpectatorOutsideTheSpectatorSeatsIsNotShown)
{
    NetModel n;
    LauncherModel &m = n.build();
    n.provider.record.spectators_supported = [](void *) { return 1; };
    n.provider.record.spectator_seats = [](void *) { return 2; };
    // Spectator seats start at slot 8 and there are two of them, so slots 8 and 9 are valid.
    n.provider.record.spectator_base_slot = [](void *, int32_t) { return 8; };
    n.provider.script.members_scripted = true;
    // Slot 9 less the base 8 is index 1, where Watcher must appear. Slot 11 would be index 3, past
    // the two seats, and must be dropped, not written beyond them.
    RoomMember watcher = member(9, "Watcher", 0), lost = member(11, "Lost", 0);
    watcher.spectator = lost.spectator = 1;
    n.provider.script.members = {member(0, "Host", 0, true), watcher, lost};
    RoomSnapshot s;
    pvs_netplay_collect_room(&m, &n.provider.record, &s);
    EXPECT_EQ(s.spectator_seat_count, 2);
    EXPECT_TRUE(s.spectator_taken[1]);
    EXPECT_STREQ(s.spectators[1].name, "Watcher");
    // Index 0 belongs to slot 8, which nobody holds; the entry must not slide down to fill the
    // gap.
    EXPECT_FALSE(s.spectator_taken[0]);
}

TEST(NetplayGlue, LaunchCopiesTheSessionWhole)
{
    NetModel n;
    LauncherModel &m = n.build();
    // The launch needs a chosen game file; without this call it is refused, as the next test
    // shows.
    n.choose_file();
    NetplaySession s{};
    s.valid = 1;
    s.slot = 1;
    s.session_id = 0xA1B2C3D4u;
    // The two buffers get patterns that differ at every index, so a copy that swapped them or
    // stopped early would fail the comparison.
    for (size_t i = 0; i < sizeof s.provider_data; i++)
        s.provider_data[i] = uint8_t(255 - i);
    for (size_t i = 0; i < sizeof s.provider_data2; i++)
        s.provider_data2[i] = uint8_t(i * 3);
    n.provider.script.session = s;
    pvs_netplay_launch_match(&m);
    EXPECT_EQ(m.action, PVS_MODEL_ACTION_LAUNCH);
    // Compares the raw bytes of the struct, so a field left out of the copy shows up even if no
    // other check names it.
    EXPECT_EQ(std::memcmp(&m.prefs.netplay_session, &s, sizeof s), 0);
    EXPECT_TRUE(n.called("session_release"));
}

TEST(NetplayGlue, LaunchWithoutAVerifiedCopyIsRefused)
{
    NetModel n;
    LauncherModel &m = n.build();
    // The session itself is valid, which leaves the unselected game file as the reason for the
    // refusal.
    n.provider.script.session.valid = 1;
    n.provider.script.session.session_id = 7;
    // Capture starts right before the call and ends right after it, so the checks below see only
    // what the launch printed, and their own failure output is not swallowed.
    testing::internal::CaptureStderr();
    pvs_netplay_launch_match(&m);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.action, 0);
    EXPECT_STREQ(m.netplay_status, "Cannot start: select your ROM first.");
    EXPECT_NE(err.find("netplay: launch refused: no verified ROM selected\n"), std::string::npos) << err;
    // A refusal for want of the file gives the session back and leaves no valid session in the
    // preferences, so nothing can start from it later.
    EXPECT_TRUE(n.called("session_release"));
    EXPECT_EQ(m.prefs.netplay_session.valid, 0);
}

TEST(NetplayGlue, LaunchStopsWhenTheModsAreRefused)
{
    NetModel n;
    // Static because the host keeps a pointer to the table: a plain local declared after `n` would
    // be destroyed before `n`.
    static ModProviderTable mods{};
    // Returning 0 refuses the match; the text from `error` then follows "Cannot start: " in the
    // status line.
    mods.prepare_match = [](void *, const char *) { return 0; };
    mods.error = [](void *) { return "mod X is missing"; };
    n.host.mod_provider = &mods;
    LauncherModel &m = n.build();
    // Chosen so that the file check passes and the launch gets as far as the mods.
    n.choose_file();
    n.provider.script.session.valid = 1;
    pvs_netplay_launch_match(&m);
    EXPECT_EQ(m.action, 0);
    EXPECT_STREQ(m.netplay_status, "Cannot start: mod X is missing");
    EXPECT_FALSE(n.called("session_release")) << "the session stays taken";
}

TEST(NetplayGlue, BlockListSentOnChangeAndAgainAfterAReconnect)
{
    testutil::TempDir dir;
    // The moderation list is not part of the model, so it is loaded from an empty temporary
    // directory first; entries from elsewhere would change the pushed text.
    pvs_netplay_moderation_load(dir.path().c_str());
    pvs_netplay_moderation_set("bad1", "One", 2);
    NetModel n;
    LauncherModel &m = n.build();
    // The push made in this state must send nothing, and it must not count the list as sent
    // either, or the first push after connecting would be skipped.
    n.provider.script.connected = 0;
    pvs_netplay_push_block_list(&m);
    EXPECT_EQ(n.count_calls("set_block_list"), 0) << "nothing while disconnected";
    n.provider.script.connected = 1;
    pvs_netplay_push_block_list(&m);
    // The second push has the same text on the same connection, so the count below stays at one.
    pvs_netplay_push_block_list(&m);
    EXPECT_EQ(n.count_calls("set_block_list"), 1);
    // A change to the list makes the text differ, which is enough for a new push without a
    // reconnect. The ids are joined with a semicolon.
    pvs_netplay_moderation_set("bad2", "Two", 2);
    pvs_netplay_push_block_list(&m);
    EXPECT_TRUE(n.called("set_block_list bad1;bad2"));
    n.provider.script.connected = 0;
    // This push sends nothing, but it lets the glue see that the connection is down. Without it,
    // the next push would look like a repeat of the same text and be skipped.
    pvs_netplay_push_block_list(&m);
    n.provider.script.connected = 1;
    pvs_netplay_push_block_list(&m);
    EXPECT_EQ(n.count_calls("set_block_list bad1;bad2"), 2) << "the same text again after the reconnect";
    pvs_netplay_moderation_load(dir.path().c_str());
}

TEST(NetplayGlue, JoinAnswers)
{
    // A switch outside the model, so it is turned off again at the end. The checks between are
    // EXPECTs, which carry on after a failure, so the last line is still reached.
    pvs_netplay_udp_probe_bind_loopback(1);
    NetModel n;
    LauncherModel &m = n.build();
    // A fresh model has selected_lobby at -1, which is answered differently from an index that the
    // list no longer holds, as tried next.
    pvs_netplay_join_selected_lobby(&m);
    EXPECT_STREQ(m.netplay_status, "Select a lobby from the server list.");
    m.selected_lobby = 0;
    pvs_netplay_join_selected_lobby(&m);
    EXPECT_STREQ(m.netplay_status, "Selected lobby is no longer available.");
    LobbyInfo lobby{};
    std::snprintf(lobby.address, sizeof lobby.address, "lan:10.0.0.5:7790");
    // Deliberately below the two-seat minimum, to see the joined room's size raised to 2 further
    // down.
    lobby.max_players = 1;
    n.provider.script.lobbies = {lobby};
    // -3 has a message of its own about the address; the -1 tried next falls to the general one.
    n.provider.script.join_result = -3;
    pvs_netplay_join_selected_lobby(&m);
    EXPECT_STREQ(m.netplay_status,
                 "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    n.provider.script.join_result = -1;
    pvs_netplay_join_selected_lobby(&m);
    EXPECT_STREQ(m.netplay_status, "Could not join lobby.");
    n.provider.script.join_result = 0;
    pvs_netplay_join_selected_lobby(&m);
    // The "lan:" prefix marks the room as a LAN room and is taken off the address kept for
    // display, while the provider still gets the full form.
    EXPECT_EQ(m.room_is_lan, 1);
    EXPECT_STREQ(m.room_address, "10.0.0.5:7790");
    EXPECT_EQ(m.room_max_players, 2) << "a lobby under two seats takes the seat limit";
    // A reference to the last logged call, used at once; another logged call could move the
    // entries and leave it dangling.
    const std::string &last = n.provider.calls.back();
    EXPECT_EQ(last.rfind("lobby_join lan:10.0.0.5:7790 0.0.0.0:", 0), 0u) << last;
    // The list holds its own copy of the lobby, so the change is made there and not on `lobby`.
    n.provider.script.lobbies[0].locked = 1;
    // An old password is left in the field on purpose: a locked lobby must open the popup with the
    // field empty.
    std::snprintf(m.join_password, sizeof m.join_password, "old");
    pvs_netplay_join_selected_lobby(&m);
    EXPECT_EQ(m.popup_join_lobby, 1);
    EXPECT_STREQ(m.join_password, "");
    pvs_netplay_udp_probe_bind_loopback(0);
}

TEST(NetplayGlue, LocalAddressesPickTheAdvertisedOne)
{
    NetModel n;
    LauncherModel &m = n.build();
    // The text before the first refresh; the checks below go through the other outcomes.
    EXPECT_STREQ(m.lan_ip, "Detecting...");
    LocalAddress a{}, b{}, dup{};
    std::snprintf(a.address, sizeof a.address, "192.168.1.5");
    std::snprintf(a.label, sizeof a.label, "Ethernet");
    std::snprintf(b.address, sizeof b.address, "10.0.0.9");
    // An exact copy of the first address, which must be listed once: three reported entries become
    // two.
    dup = a;
    n.provider.script.local_addresses = {a, dup, b};
    std::snprintf(m.advertised_ip, sizeof m.advertised_ip, "10.0.0.9");
    pvs_netplay_refresh_local_addresses(&m);
    EXPECT_EQ(m.local_address_count, 2);
    EXPECT_STREQ(m.lan_ip, "10.0.0.9");
    // An empty answer still leaves one entry in the list, labelled "Local network", so there is
    // something to choose.
    n.provider.script.local_addresses.clear();
    pvs_netplay_refresh_local_addresses(&m);
    EXPECT_EQ(m.local_address_count, 1);
    EXPECT_STREQ(m.local_addresses[0].label, "Local network");
    // With no slot to ask, the address reads "Unavailable", unlike the empty answer above.
    n.provider.record.local_address = nullptr;
    pvs_netplay_refresh_local_addresses(&m);
    EXPECT_STREQ(m.lan_ip, "Unavailable");
}

TEST(NetplayGlue, ModelBuildDefaultsAndSeatLimit)
{
    NetModel n;
    // The script is filled before build(), which reads the provider's name, address and rollback
    // choice to set its defaults.
    n.provider.script.default_name = "Kestrel";
    n.provider.script.lobby_url = "https://lobby.example";
    n.provider.script.rollback_for_players = 0;
    LauncherModel &m = n.build();
    EXPECT_STREQ(m.prefs.player_name, "Kestrel");
    EXPECT_STREQ(m.name_edit, "Kestrel");
    // The lobby name is derived from the player name that was just taken from the provider.
    EXPECT_STREQ(m.lobby_name_edit, "Kestrel's Lobby");
    EXPECT_STREQ(m.lobby_url, "https://lobby.example");
    EXPECT_EQ(m.host_max_players, 2);
    EXPECT_EQ(m.rollback, 0);
    EXPECT_EQ(m.input_delay, 6);
    // Follows the same rule as the manual delay: 6 plus 4 gives 10.
    EXPECT_EQ(m.input_prediction, 10);
    EXPECT_EQ(m.selected_lobby, -1);
    // The provider's limit is held between 2 and 8, so 12 comes back as 8 and 1 as 2.
    n.provider.script.player_limit = 12;
    EXPECT_EQ(pvs_netplay_max_players(&m, 1), 8);
    n.provider.script.player_limit = 1;
    EXPECT_EQ(pvs_netplay_max_players(&m, 0), 2);
    // Without the flag netplay is not offered and the provider is not asked.
    NetModel off;
    off.host.netplay_enabled = 0;
    off.provider.script.default_name = "Nobody";
    LauncherModel &m2 = off.build();
    EXPECT_STREQ(m2.prefs.player_name, "");
    EXPECT_FALSE(pvs_netplay_available(&m2));
}

TEST(NetplayGlue, ReturnToTheLobbyAfterAMatch)
{
    NetModel n;
    // The host says that the launcher was reopened after a match, so build() itself has to restore
    // the room, with no join call.
    n.host.netplay_return = 1;
    n.host.netplay_room_address = "192.168.1.5:7777";
    n.provider.script.in_room = 1;
    // Rollback is taken over from the running session, but the session's delay of 1 is not:
    // input_delay reads 6, as after a plain build.
    n.provider.script.rollback_enabled = 0;
    n.provider.script.current_delay = 1;
    LauncherModel &m = n.build();
    EXPECT_EQ(m.page, 3);
    EXPECT_EQ(m.list_refresh_requested, 1);
    EXPECT_EQ(m.room_is_lan, 1);
    EXPECT_STREQ(m.room_address, "192.168.1.5:7777");
    EXPECT_EQ(m.rollback, 0);
    EXPECT_EQ(m.input_delay, 6);
}

TEST(NetplayGlue, DisplayNameAndPlayerNamePopup)
{
    NetModel n;
    std::snprintf(n.prefs.player_name, sizeof n.prefs.player_name, "Local");
    LauncherModel &m = n.build();
    EXPECT_STREQ(pvs_netplay_display_name(&m), "Local");
    // Once signed in, the account name wins over the local one, although the saved player name has
    // not changed.
    n.provider.script.sign_in_state = 2;
    n.provider.script.account_name = "Signed";
    EXPECT_STREQ(pvs_netplay_display_name(&m), "Signed");
    // Leftover text from an earlier rejection, which opening the popup must clear; the edit field
    // starts from the display name and not from the saved one.
    std::snprintf(m.player_name_error, sizeof m.player_name_error, "old error");
    pvs_netplay_open_player_name(&m);
    EXPECT_STREQ(m.name_edit, "Signed");
    EXPECT_STREQ(m.player_name_error, "");
    EXPECT_EQ(m.popup_player_name, 1);
}

TEST(NetplayGlue, ConnectAndRefresh)
{
    NetModel n;
    std::snprintf(n.prefs.player_name, sizeof n.prefs.player_name, "Wren");
    LauncherModel &m = n.build();
    n.provider.script.connected = 0;
    // A refresh replaces the list, so an old index could point to a different lobby; it must go
    // back to -1.
    m.selected_lobby = 2;
    pvs_netplay_refresh_lobbies(&m);
    EXPECT_TRUE(n.called("set_player_name Wren"));
    EXPECT_TRUE(n.called("connect"));
    EXPECT_TRUE(n.called("refresh"));
    EXPECT_STREQ(m.netplay_status, "Connecting to lobby server\xE2\x80\xA6");
    EXPECT_EQ(m.list_refresh_requested, 1);
    EXPECT_EQ(m.selected_lobby, -1);
    // LAN mode turns on discovery, clears the connecting text and must not connect to the server
    // again, so the count stays at one.
    m.list_mode = 1;
    pvs_netplay_refresh_lobbies(&m);
    EXPECT_TRUE(n.called("set_lan_discovery 1"));
    EXPECT_STREQ(m.netplay_status, "");
    EXPECT_EQ(n.count_calls("connect"), 1);
}

// The seat player 1's title shows: the session's slot, else the member named
// like this player (default name when none is set), else 0.
TEST(NetplayGlue, LocalSeatFromTheSessionElseTheMemberNamedLikeThisPlayer)
{
    NetModel n("Player");
    LauncherModel &m = n.build();
    n.provider.script.members_scripted = true;
    // Names and places are chosen to tell the cases apart: Player sits in slot 3 but is second in
    // the list, and Guest has no slot and is third, at index 2.
    n.provider.script.members = {member(0, "Host", 0), member(3, "Player", 0), member(-1, "Guest", 0)};
    n.provider.script.default_name = "Player";
    // Emptied after build() so that the lookup has to fall back to the provider's default name.
    m.prefs.player_name[0] = '\0';
    EXPECT_EQ(pvs_netplay_local_seat(&m), 3) << "the provider's default name";
    std::snprintf(m.prefs.player_name, sizeof m.prefs.player_name, "Guest");
    EXPECT_EQ(pvs_netplay_local_seat(&m), 2) << "a member without a seat counts by its place";
    std::snprintf(m.prefs.player_name, sizeof m.prefs.player_name, "Nobody");
    EXPECT_EQ(pvs_netplay_local_seat(&m), 0);
    NetplaySession s{};
    s.valid = 1;
    s.slot = 1;
    // The saved name still matches no member, so the 1 can only come from the session's slot.
    n.provider.script.session = s;
    EXPECT_EQ(pvs_netplay_local_seat(&m), 1) << "the session's slot comes first";
    // With netplay off the answer is 0 even though the valid session is still there.
    m.netplay_available = 0;
    EXPECT_EQ(pvs_netplay_local_seat(&m), 0);
}
