// A netplay provider for the tests: lobbies, rooms, members, seats, chat,
// match start and the session travel as UDP datagrams between instances on
// 127.0.0.1 only (nothing is broadcast: a guest asks the ports it was told
// to scan). What no peer produces is scripted: error codes, sign-in states,
// automatch, plan items, download progress, launch records. Any slot of
// the record can be emptied by the test.
#pragma once

#include "launcher/netplay/netplay_provider.h"

#include <netinet/in.h>

#include <string>
#include <vector>

namespace loopback {

struct Script {
    std::string lobby_url = "udp://127.0.0.1";
    std::string default_name;
    std::string last_error;
    std::string matchmaking_message;
    std::string account_name;
    int connected = 1;
    int connecting = 0;
    int sign_in_state = 0;
    int endpoint_known = 0;
    int player_limit = -1;
    int rollback_for_players = -1;
    int room_seat_count = 0;
    int lobby_kind = 0;
    int link_supported = 0;
    int mods_missing = 0;
    int rollback_enabled = 1;
    int current_delay = 6;
    // Members answered instead of the network's, when set.
    bool members_scripted = false;
    std::vector<RoomMember> members;
    int is_host = 0;
    int in_room = 0;
    // Answers of a match started without a networked room.
    int match_start_result = 0;
    int match_ready = 0;
    NetplaySession session{};
    // Join answer instead of the network's, when set (>= -4).
    int join_result = 1;
    std::vector<LobbyInfo> lobbies;
    std::vector<LocalAddress> local_addresses;
    // Automatch, plan and downloads.
    int automatch_offered = 0, automatch_state = 0, automatch_seconds = 0, automatch_waiting = 0;
    std::vector<LobbyPlanItem> plan;
    int download_progress = -1;
};

class Provider {
public:
    explicit Provider(std::string player_name = "Player");
    ~Provider();
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    NetplayProvider record{};
    Script script;
    std::vector<std::string> calls; // "name" or "name arg" per call

    // Lobby ports a refresh asks on 127.0.0.1.
    std::vector<int> scan_ports;
    // Waits up to ms for a datagram on this instance's sockets.
    bool wait(int ms);
    void pump();
    bool hosting() const { return host_fd_ >= 0; }
    bool joined() const { return joined_; }
    std::string name;
    // The lobby server account this instance plays as: "acct-" and the name
    // unless the test gives it another.
    std::string account;

    // Operations behind the slots.
    void refresh();
    int lobby_count() const;
    int lobby_get(int index, LobbyInfo *out) const;
    int lobby_create(const char *lobby_name, const char *address, const char *password, int lan_only, int max);
    int lobby_join(const char *lobby, const char *password, const char *local);
    void leave();
    int in_room() const;
    int is_host() const;
    int member_count() const;
    int member_get(int index, RoomMember *out) const;
    int match_start();
    int match_ready() const;
    int session_get(NetplaySession *out) const;
    void session_release();
    int chat_send(const char *text);
    int chat_count() const;
    int chat_get(int index, ChatMessage *out) const;
    void set_ready(int ready);
    int accept_launch_record(const char *record, char *error, int size);

private:
    struct Peer {
        RoomMember info;
        sockaddr_in address;
    };
    void fill_record();
    void host_receive(const std::string &msg, const sockaddr_in &from);
    void guest_receive(const std::string &msg);
    void discovery_receive(const std::string &msg, const sockaddr_in &from);
    void broadcast_room();
    void send_to(int fd, const sockaddr_in &to, const std::string &msg);
    void add_chat(const std::string &sender, const std::string &account, const std::string &text);
    void close_all();

    int host_fd_ = -1, guest_fd_ = -1, discovery_fd_ = -1;
    sockaddr_in host_address_{};
    std::string lobby_name_, password_, lobby_address_;
    int max_players_ = 2;
    std::vector<Peer> peers_; // host: every member, self first
    std::vector<RoomMember> room_; // guest: members as the host sent them
    int own_slot_ = -1;
    bool joined_ = false, join_pending_ = false;
    std::vector<LobbyInfo> found_;
    std::vector<ChatMessage> chat_;
    int chat_seq_ = 0;
    NetplaySession session_{};
    bool match_ready_ = false;
    std::string last_text_;
};

} // namespace loopback
