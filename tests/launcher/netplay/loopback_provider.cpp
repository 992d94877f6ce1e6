/*
 * Stands in for a netplay backend by passing small text datagrams between instances over UDP on
 * 127.0.0.1. A table of function slots forwards each call to a Provider, which either answers from
 * its script or works on its sockets. Nothing arrives by itself: create, join, refresh and chat
 * send at once, and the replies take effect when pump() drains the sockets and hands each datagram
 * to the host, guest or discovery handler. The host owns the room list and sends it whole to its
 * guests, who keep a copy. Which descriptors are open decides the role, so closing a socket also
 * changes what in_room, is_host and the member calls report.
 */
#include "loopback_provider.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace loopback {

namespace {

// Three levels of separator, so a member list can sit inside one field of a message. Nothing is
// escaped; control characters leave spaces and punctuation in names and chat untouched.
const char kSep = '\x1f';    // between fields
const char kMember = '\x1e'; // between members
const char kField = '\x1d';  // between member fields

// Recovers the instance from the context that fill_record stored. Provider cannot be copied, so
// the pointer stays right as long as the object lives.
Provider *self(void *ctx)
{
    return static_cast<Provider *>(ctx);
}

// Keeps empty fields and returns at least one element, so callers may read f[0] even for an empty
// datagram. Two separators in a row give an empty string between them.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// N is deduced from the array, so text that is too long is cut to N - 1 characters and the field
// stays terminated. It does not accept a plain pointer.
template <size_t N>
void put(char (&field)[N], const std::string &text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// Returns a descriptor the caller must close, or -1. Port 0 lets the system pick a free port,
// which suits sockets whose number nobody has to know in advance.
int bind_loopback(int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

sockaddr_in loopback_port(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

// The port after the last ':' of an address text; 0 when none.
int port_of(const std::string &address)
{
    size_t colon = address.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
}

// Never blocks: an empty queue or a closed socket returns false, which is what ends the loops in
// pump(). An empty datagram still counts as received and gives an empty msg.
bool receive(int fd, std::string &msg, sockaddr_in &from)
{
    if (fd < 0)
        return false;
    char buf[4096];
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &len);
    if (n < 0)
        return false;
    msg.assign(buf, size_t(n));
    return true;
}

// The field order here must match member_of. The self flag is not sent because it differs for each
// receiver; member_get works it out locally.
std::string member_text(const RoomMember &r)
{
    std::string s;
    s += std::to_string(r.slot) + kField + r.name + kField + r.account_id + kField + std::to_string(r.ready) +
         kField + std::to_string(r.host) + kField + std::to_string(r.latency_ms);
    return s;
}

// Text with fewer than six fields gives a zeroed member instead of reading past the list.
RoomMember member_of(const std::string &text)
{
    RoomMember r{};
    std::vector<std::string> f = split(text, kField);
    if (f.size() < 6)
        return r;
    r.slot = std::atoi(f[0].c_str());
    put(r.name, f[1]);
    put(r.account_id, f[2]);
    r.ready = std::atoi(f[3].c_str());
    r.host = std::atoi(f[4].c_str());
    r.latency_ms = std::atoi(f[5].c_str());
    return r;
}

} // namespace

// The account is built from the member name, which is declared before it and so already
// initialised; player_name has been moved from by then.
Provider::Provider(std::string player_name) : name(std::move(player_name)), account("acct-" + name)
{
    fill_record();
}

Provider::~Provider()
{
    close_all();
}

// Goes through pointers so that the members themselves become -1. The rest of the class reads -1
// as "not open", and a second call finds nothing to close.
void Provider::close_all()
{
    for (int *fd : {&host_fd_, &guest_fd_, &discovery_fd_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

// The lambdas capture nothing, which lets them convert to plain function pointers; the instance
// comes back through the context argument. Slots that change something mostly log to calls, so a
// test can check what the launcher asked for.
void Provider::fill_record()
{
    NetplayProvider &r = record;
    r.context = this;
    // The text slots return pointers into the script's strings, so a pointer holds only until that
    // string is changed.
    r.lobby_url = [](void *c) { return self(c)->script.lobby_url.c_str(); };
    r.set_lobby_url = [](void *c, const char *u) {
        self(c)->script.lobby_url = u;
        self(c)->calls.push_back(std::string("set_lobby_url ") + u);
    };
    r.connect = [](void *c) { self(c)->calls.push_back("connect"); };
    r.is_connected = [](void *c) { return self(c)->script.connected; };
    r.pump = [](void *c) { self(c)->pump(); };
    // Only the name changes; the account keeps the value it had. The new name goes out with the
    // next create or join and decides which chat lines count as own.
    r.set_player_name = [](void *c, const char *n) {
        self(c)->name = n;
        self(c)->calls.push_back(std::string("set_player_name ") + n);
    };
    r.default_player_name = [](void *c) { return self(c)->script.default_name.c_str(); };
    r.refresh = [](void *c) { self(c)->refresh(); };
    r.lobby_count = [](void *c) { return self(c)->lobby_count(); };
    r.lobby_get = [](void *c, int32_t i, LobbyInfo *o) { return self(c)->lobby_get(i, o); };
    r.local_address = [](void *, char *b, int32_t n) {
        std::snprintf(b, size_t(n), "127.0.0.1");
        return 1;
    };
    r.public_address = [](void *, char *b, int32_t n) {
        std::snprintf(b, size_t(n), "127.0.0.1");
        return 1;
    };
    // The preferences are dropped here and the address moves behind the name; the remaining
    // arguments pass through in order.
    r.lobby_create = [](void *c, const char *n, const char *a, const char *p, const LauncherPrefs *, int32_t lan,
                        int32_t max) { return self(c)->lobby_create(n, a, p, lan, max); };
    r.lobby_join = [](void *c, const char *l, const char *p, const char *a) { return self(c)->lobby_join(l, p, a); };
    r.leave = [](void *c) { self(c)->leave(); };
    r.in_room = [](void *c) { return self(c)->in_room(); };
    r.is_host = [](void *c) { return self(c)->is_host(); };
    r.member_count = [](void *c) { return self(c)->member_count(); };
    r.member_get = [](void *c, int32_t i, RoomMember *o) { return self(c)->member_get(i, o); };
    r.set_mods_ready = [](void *c, int32_t f) { self(c)->calls.push_back("set_mods_ready " + std::to_string(f)); };
    r.match_start = [](void *c, const LauncherPrefs *) { return self(c)->match_start(); };
    r.match_ready = [](void *c) { return self(c)->match_ready(); };
    r.session_release = [](void *c) { self(c)->session_release(); };
    r.session_get = [](void *c, NetplaySession *o) { return self(c)->session_get(o); };
    r.local_address_get = [](void *c, int32_t i, LocalAddress *o) {
        const auto &list = self(c)->script.local_addresses;
        if (i < 0 || size_t(i) >= list.size())
            return 0;
        *o = list[size_t(i)];
        return 1;
    };
    r.last_error = [](void *c) { return self(c)->script.last_error.c_str(); };
    r.clear_error = [](void *c) {
        self(c)->script.last_error.clear();
        self(c)->calls.push_back("clear_error");
    };
    r.current_input_delay = [](void *c) { return self(c)->script.current_delay; };
    r.set_input_delay = [](void *c, int32_t d) {
        self(c)->script.current_delay = d;
        self(c)->calls.push_back("set_input_delay " + std::to_string(d));
    };
    r.room_seat_count = [](void *c) { return self(c)->script.room_seat_count; };
    r.rollback_enabled = [](void *c) { return self(c)->script.rollback_enabled; };
    r.set_rollback = [](void *c, int32_t on) {
        self(c)->script.rollback_enabled = on;
        self(c)->calls.push_back("set_rollback " + std::to_string(on));
    };
    r.set_prediction = [](void *c, int32_t p) { self(c)->calls.push_back("set_prediction " + std::to_string(p)); };
    r.is_connecting = [](void *c) { return self(c)->script.connecting; };
    r.download_all_progress = [](void *c) { return self(c)->script.download_progress; };
    // The item index is ignored, so each item reports the same scripted figure as the whole
    // download.
    r.item_download_progress = [](void *c, int32_t) { return self(c)->script.download_progress; };
    r.link_lobby_supported = [](void *c) { return self(c)->script.link_supported; };
    r.lobby_kind = [](void *c) { return self(c)->script.lobby_kind; };
    r.lobby_plan_count = [](void *c) { return int(self(c)->script.plan.size()); };
    r.lobby_plan_get = [](void *c, int32_t i, LobbyPlanItem *o) {
        const auto &plan = self(c)->script.plan;
        if (i < 0 || size_t(i) >= plan.size())
            return 0;
        *o = plan[size_t(i)];
        return 1;
    };
    r.lobby_mods_missing = [](void *c) { return self(c)->script.mods_missing; };
    r.room_chat_send = [](void *c, const char *t) { return self(c)->chat_send(t); };
    r.room_chat_count = [](void *c) { return self(c)->chat_count(); };
    r.room_chat_get = [](void *c, int32_t i, ChatMessage *o) { return self(c)->chat_get(i, o); };
    r.sign_in_state = [](void *c) { return self(c)->script.sign_in_state; };
    r.account_name = [](void *c) { return self(c)->script.account_name.c_str(); };
    r.set_block_list = [](void *c, const char *ids) { self(c)->calls.push_back(std::string("set_block_list ") + ids); };
    r.set_lan_discovery = [](void *c, int32_t m) { self(c)->calls.push_back("set_lan_discovery " + std::to_string(m)); };
    r.automatch_offered = [](void *c) { return self(c)->script.automatch_offered; };
    r.automatch_state = [](void *c) { return self(c)->script.automatch_state; };
    r.automatch_seconds = [](void *c) { return self(c)->script.automatch_seconds; };
    r.automatch_waiting = [](void *c) { return self(c)->script.automatch_waiting; };
    r.matchmaking_message = [](void *c) { return self(c)->script.matchmaking_message.c_str(); };
    r.player_limit = [](void *c, int32_t) { return self(c)->script.player_limit; };
    r.rollback_for_players = [](void *c, int32_t) { return self(c)->script.rollback_for_players; };
    r.accept_launch_record = [](void *c, const char *t, char *e, int32_t n) {
        return self(c)->accept_launch_record(t, e, n);
    };
    r.set_local_ready = [](void *c, int32_t f) { self(c)->set_ready(f); };
    r.host_endpoint_known = [](void *c) { return self(c)->script.endpoint_known; };
}

// A closed socket makes this a no-op, so callers need not check their role first. The result of
// sendto is not reported.
void Provider::send_to(int fd, const sockaddr_in &to, const std::string &msg)
{
    if (fd >= 0)
        sendto(fd, msg.data(), msg.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

// Only waits; the datagram stays queued until pump() reads it. Open sockets are packed to the
// front of the array, and with none open it returns false at once instead of sleeping.
bool Provider::wait(int ms)
{
    pollfd fds[3];
    int n = 0;
    for (int fd : {host_fd_, guest_fd_, discovery_fd_})
        if (fd >= 0)
            fds[n++] = pollfd{fd, POLLIN, 0};
    if (n == 0)
        return false;
    return poll(fds, nfds_t(n), ms) > 0;
}

// Each pass reads the descriptor member again, so a handler that calls close_all, as on REFUSE or
// CLOSED, ends its loop by leaving -1 behind.
void Provider::pump()
{
    std::string msg;
    sockaddr_in from{};
    while (receive(host_fd_, msg, from))
        host_receive(msg, from);
    while (receive(guest_fd_, msg, from))
        guest_receive(msg);
    while (receive(discovery_fd_, msg, from))
        discovery_receive(msg, from);
}

// Empties the found list and sends the questions; lobby_count shows found lobbies again only after
// a later pump() has read the answers.
void Provider::refresh()
{
    calls.push_back("refresh");
    found_.clear();
    // The socket is kept between refreshes and opened again if close_all has shut it in the
    // meantime.
    if (discovery_fd_ < 0)
        discovery_fd_ = bind_loopback(0);
    for (int port : scan_ports)
        send_to(discovery_fd_, loopback_port(port), "QUERY");
}

void Provider::discovery_receive(const std::string &msg, const sockaddr_in &from)
{
    std::vector<std::string> f = split(msg, kSep);
    // The sixth field is the address prefix and may be empty; split still delivers it, so the
    // count holds for lobbies without "lan:".
    if (f.size() < 6 || f[0] != "LOBBY")
        return;
    LobbyInfo info{};
    std::string address = f[5] + "127.0.0.1:" + std::to_string(ntohs(from.sin_port));
    put(info.address, address);
    put(info.name, f[1]);
    info.players = std::atoi(f[2].c_str());
    info.max_players = std::atoi(f[3].c_str());
    info.locked = std::atoi(f[4].c_str());
    info.latency_ms = -1;
    // A port listed twice, or two refreshes before one pump, brings the same lobby twice; the
    // first answer is kept.
    for (const LobbyInfo &l : found_)
        if (std::strcmp(l.address, info.address) == 0)
            return;
    found_.push_back(info);
}

int Provider::lobby_count() const
{
    return int(script.lobbies.size() + found_.size());
}

// Scripted lobbies come first and found ones follow. With two scripted lobbies, index 3 is
// found_[1]. Outside the range it returns 0 and leaves out untouched.
int Provider::lobby_get(int index, LobbyInfo *out) const
{
    if (index < 0 || index >= lobby_count())
        return 0;
    size_t i = size_t(index);
    *out = i < script.lobbies.size() ? script.lobbies[i] : found_[i - script.lobbies.size()];
    return 1;
}

// Returns 0 once the lobby is open and -4 when the port cannot be bound. The old sockets are
// closed first, so a lobby can be created again on the port this instance already held.
int Provider::lobby_create(const char *lobby_name, const char *address, const char *password, int lan_only, int max)
{
    calls.push_back(std::string("lobby_create ") + address);
    close_all();
    int port = port_of(address);
    host_fd_ = bind_loopback(port);
    if (host_fd_ < 0)
        return -4;
    lobby_name_ = lobby_name;
    // A null password means the same as an empty one: the lobby is reported as unlocked.
    password_ = password ? password : "";
    // A room has at least two seats, whatever smaller number is asked for.
    max_players_ = max < 2 ? 2 : max;
    lobby_address_ = std::string(lan_only ? "lan:" : "") + "127.0.0.1:" + std::to_string(port);
    peers_.clear();
    Peer me{};
    me.info.slot = 0;
    put(me.info.name, name);
    put(me.info.account_id, account);
    me.info.host = 1;
    me.info.ready = 1;
    // The host takes slot 0 as the first entry and counts as ready from the start. Its address
    // stays zero, which is why the send loops skip own_slot_.
    peers_.push_back(me);
    own_slot_ = 0;
    return 0;
}

// Returning 0 means the request was sent, not that the host agreed. The outcome comes through
// pump() as WELCOME or REFUSE, the latter leaving its reason in script.last_error.
int Provider::lobby_join(const char *lobby, const char *password, const char *local)
{
    calls.push_back(std::string("lobby_join ") + lobby + " " + local);
    // A scripted result of 0 or below is returned without touching the sockets; the default of 1
    // goes on to the network.
    if (script.join_result <= 0)
        return script.join_result;
    std::string address = lobby;
    // With position 0, rfind can match only at the start, so this is a prefix test.
    if (address.rfind("lan:", 0) == 0)
        address = address.substr(4);
    int port = port_of(address);
    if (port <= 0)
        return -3;
    // Done after the address check, so an address without a usable port returns -3 and leaves a
    // present room alone.
    close_all();
    guest_fd_ = bind_loopback(port_of(local));
    if (guest_fd_ < 0)
        return -4;
    host_address_ = loopback_port(port);
    // Makes in_room answer true while the host's reply is outstanding; WELCOME, REFUSE and leave()
    // clear it.
    join_pending_ = true;
    send_to(guest_fd_, host_address_,
            std::string("JOIN") + kSep + name + kSep + (password ? password : "") + kSep + account);
    return 0;
}

// QUERY and JOIN are taken from any sender, while READY, LEAVE and CHAT count only from a port
// that already has a seat.
void Provider::host_receive(const std::string &msg, const sockaddr_in &from)
{
    std::vector<std::string> f = split(msg, kSep);
    // Peers share one IP address, so the source port alone tells them apart. The pointer leads
    // into peers_ and is void after an insert or erase.
    auto peer = [&]() -> Peer * {
        for (Peer &p : peers_)
            if (p.info.slot != own_slot_ && p.address.sin_port == from.sin_port)
                return &p;
        return nullptr;
    };
    if (f[0] == "QUERY") {
        send_to(host_fd_, from,
                std::string("LOBBY") + kSep + lobby_name_ + kSep + std::to_string(peers_.size()) + kSep +
                    std::to_string(max_players_) + kSep + (password_.empty() ? "0" : "1") + kSep +
                    (lobby_address_.rfind("lan:", 0) == 0 ? "lan:" : ""));
    } else if (f[0] == "JOIN" && f.size() >= 4) {
        // Checked before the seat lookup, so a repeated JOIN needs the password too. The guest
        // turns "-2" into "password_invalid".
        if (f[2] != password_) {
            send_to(host_fd_, from, std::string("REFUSE") + kSep + "-2");
            return;
        }
        // A second JOIN from the same port keeps its seat and is simply welcomed again.
        if (!peer()) {
            int slot = -1;
            // Finds the lowest free slot, so seats that were left are filled first: with four
            // seats and 0, 1 and 3 taken, the newcomer gets 2. If none is free, slot stays -1.
            for (int s = 0; s < max_players_ && slot < 0; s++) {
                bool taken = false;
                for (const Peer &p : peers_)
                    taken = taken || p.info.slot == s;
                if (!taken)
                    slot = s;
            }
            if (slot < 0) {
                send_to(host_fd_, from, std::string("REFUSE") + kSep + "-1");
                return;
            }
            Peer p{};
            p.info.slot = slot;
            put(p.info.name, f[1]);
            put(p.info.account_id, f[3]);
            p.address = from;
            peers_.push_back(p);
        }
        // Looked up afresh because push_back may have moved the peers. WELCOME goes out ahead of
        // the room list, so it is the first answer a new guest is sent.
        send_to(host_fd_, from, std::string("WELCOME") + kSep + std::to_string(peer()->info.slot));
        broadcast_room();
    } else if (Peer *p = peer()) {
        if (f[0] == "READY" && f.size() >= 2) {
            p->info.ready = std::atoi(f[1].c_str());
            broadcast_room();
        } else if (f[0] == "LEAVE") {
            // The pointer is turned into an index for erase and must not be used afterwards.
            // Broadcasting after the erase sends the shorter list to those who remain.
            peers_.erase(peers_.begin() + (p - peers_.data()));
            broadcast_room();
        } else if (f[0] == "CHAT" && f.size() >= 2) {
            // Sender name and account come from the host's own entry, not from the datagram.
            add_chat(p->info.name, p->info.account_id, f[1]);
        }
    }
}

// Sends the complete list rather than the change, so a guest can replace its copy without knowing
// earlier states. Messages have the form ROOM, seat limit, members.
void Provider::broadcast_room()
{
    std::string msg = std::string("ROOM") + kSep + std::to_string(max_players_) + kSep;
    for (size_t i = 0; i < peers_.size(); i++)
        msg += (i ? std::string(1, kMember) : std::string()) + member_text(peers_[i].info);
    for (const Peer &p : peers_)
        if (p.info.slot != own_slot_)
            send_to(host_fd_, p.address, msg);
}

// The host numbers the messages from 1, which gives the room one common order. It passes the
// finished SAY text to its own guest_receive, so its chat log is filled by the same code as a
// guest's.
void Provider::add_chat(const std::string &sender, const std::string &account, const std::string &text)
{
    int seq = ++chat_seq_;
    std::string msg = std::string("SAY") + kSep + std::to_string(seq) + kSep + sender + kSep + account + kSep + text;
    guest_receive(msg);
    for (const Peer &p : peers_)
        if (p.info.slot != own_slot_)
            send_to(host_fd_, p.address, msg);
}

// Handles what a host sends, and on the host itself the SAY messages from add_chat.
void Provider::guest_receive(const std::string &msg)
{
    std::vector<std::string> f = split(msg, kSep);
    if (f[0] == "WELCOME" && f.size() >= 2) {
        own_slot_ = std::atoi(f[1].c_str());
        joined_ = true;
        join_pending_ = false;
    } else if (f[0] == "REFUSE") {
        join_pending_ = false;
        // Only "-2" stands for a wrong password; any other code is reported as a full lobby.
        script.last_error = f.size() >= 2 && f[1] == "-2" ? "password_invalid" : "lobby_full";
        close_all();
    } else if (f[0] == "ROOM" && f.size() >= 3) {
        max_players_ = std::atoi(f[1].c_str());
        room_.clear();
        for (const std::string &m : split(f[2], kMember))
            room_.push_back(member_of(m));
    } else if (f[0] == "SAY" && f.size() >= 5) {
        ChatMessage c{};
        c.sequence = std::atoi(f[1].c_str());
        put(c.sender, f[2]);
        put(c.sender_account_id, f[3]);
        put(c.text, f[4]);
        put(c.message_id, "msg-" + f[1]);
        // Decided by comparing the sender's name with the current name, not by slot or account.
        c.own = f[2] == name;
        chat_.push_back(c);
    } else if (f[0] == "START" && f.size() >= 3) {
        // Starting from an empty session keeps values of an earlier match from carrying over.
        session_ = NetplaySession{};
        session_.valid = 1;
        session_.session_id = uint32_t(std::strtoul(f[1].c_str(), nullptr, 10));
        session_.slot = std::atoi(f[2].c_str());
        match_ready_ = true;
    } else if (f[0] == "CLOSED") {
        joined_ = false;
        room_.clear();
        close_all();
    }
}

// The farewells must go out before close_all. A guest tells its host LEAVE, a host tells its
// guests CLOSED; in the other role the sends fall away on the closed descriptor. The session is
// not touched here, as session_release clears it.
void Provider::leave()
{
    calls.push_back("leave");
    if (guest_fd_ >= 0)
        send_to(guest_fd_, host_address_, "LEAVE");
    for (const Peer &p : peers_)
        if (p.info.slot != own_slot_)
            send_to(host_fd_, p.address, "CLOSED");
    peers_.clear();
    room_.clear();
    joined_ = join_pending_ = false;
    close_all();
}

int Provider::in_room() const
{
    return script.in_room || host_fd_ >= 0 || joined_ || join_pending_;
}

int Provider::is_host() const
{
    return script.is_host || host_fd_ >= 0;
}

int Provider::member_count() const
{
    // A separate flag, not the size of the list, selects the script, so a test can also present an
    // empty room.
    if (script.members_scripted)
        return int(script.members.size());
    return int(host_fd_ >= 0 ? peers_.size() : room_.size());
}

int Provider::member_get(int index, RoomMember *out) const
{
    if (index < 0 || index >= member_count())
        return 0;
    if (script.members_scripted) {
        *out = script.members[size_t(index)];
        return 1;
    }
    *out = host_fd_ >= 0 ? peers_[size_t(index)].info : room_[size_t(index)];
    // Worked out for this instance on each call; scripted members are returned above with their
    // flag as the test set it.
    out->self = out->slot == own_slot_;
    return 1;
}

// Does nothing on the host or before WELCOME. Only a value that differs from the last one sent
// goes out, so a caller may repeat the same state without causing more traffic.
void Provider::set_ready(int ready)
{
    if (host_fd_ >= 0 || !joined_)
        return;
    if (last_text_ == std::to_string(ready))
        return;
    last_text_ = std::to_string(ready);
    send_to(guest_fd_, host_address_, std::string("READY") + kSep + last_text_);
}

int Provider::match_start()
{
    calls.push_back("match_start");
    // An instance that is not hosting answers from the script and sends nothing.
    if (host_fd_ < 0)
        return script.match_start_result;
    if (peers_.size() < 2) {
        script.last_error = "need_players";
        return -1;
    }
    // Multiplication binds tighter than the exclusive or, and the product wraps at 32 bits.
    // Process id 1 and port 7000 give 0x9E3779B1 ^ 0x1B58 = 0x9E3762E9. The same process and lobby
    // port give the same id again.
    uint32_t id = uint32_t(getpid()) * 2654435761u ^ uint32_t(ntohs(loopback_port(port_of(lobby_address_)).sin_port));
    session_ = NetplaySession{};
    session_.valid = 1;
    session_.slot = own_slot_;
    session_.session_id = id;
    // Guests share the session id, but each one is told its own slot.
    for (const Peer &p : peers_)
        if (p.info.slot != own_slot_)
            send_to(host_fd_, p.address,
                    std::string("START") + kSep + std::to_string(id) + kSep + std::to_string(p.info.slot));
    match_ready_ = true;
    return 0;
}

int Provider::match_ready() const
{
    return script.match_ready || match_ready_;
}

// A session from the network or a launch record takes precedence over the scripted one. With
// neither valid it returns 0 and leaves out untouched.
int Provider::session_get(NetplaySession *out) const
{
    const NetplaySession &s = session_.valid ? session_ : script.session;
    if (!s.valid)
        return 0;
    *out = s;
    return 1;
}

void Provider::session_release()
{
    calls.push_back("session_release");
    // Both sources are cleared; otherwise session_get would fall back to the scripted session
    // after the release.
    session_ = NetplaySession{};
    script.session = NetplaySession{};
    match_ready_ = false;
}

// A guest's message is not added to its own log here. It appears when the host's SAY comes back
// through pump(), with the host's number. Before WELCOME the call returns -1.
int Provider::chat_send(const char *text)
{
    if (host_fd_ >= 0) {
        add_chat(name, account, text);
        return 0;
    }
    if (!joined_)
        return -1;
    send_to(guest_fd_, host_address_, std::string("CHAT") + kSep + text);
    return 0;
}

int Provider::chat_count() const
{
    return int(chat_.size());
}

int Provider::chat_get(int index, ChatMessage *out) const
{
    if (index < 0 || size_t(index) >= chat_.size())
        return 0;
    *out = chat_[size_t(index)];
    return 1;
}

// Launch records: a first line "loopback-match <session id> <slot>" is
// accepted; "loopback-refuse <reason>" is refused with the reason; anything
// else is refused with the provider's own reason.
int Provider::accept_launch_record(const char *record, char *error, int size)
{
    std::string text = record;
    // Without a line break find returns npos, and the whole text is taken as the first line.
    std::string first = text.substr(0, text.find('\n'));
    calls.push_back("accept_launch_record " + std::to_string(text.size()));
    if (first.rfind("loopback-refuse ", 0) == 0) {
        // 16 is the length of "loopback-refuse " with its space, so "loopback-refuse too old"
        // reports "too old".
        std::snprintf(error, size_t(size), "%s", first.substr(16).c_str());
        return -1;
    }
    unsigned long id = 0;
    int slot = 0;
    // Both numbers must be read: "loopback-match 12 1" gives session 12 and slot 1, while a record
    // without a slot is refused.
    if (std::sscanf(first.c_str(), "loopback-match %lu %d", &id, &slot) != 2) {
        std::snprintf(error, size_t(size), "not a loopback launch record");
        return -1;
    }
    session_ = NetplaySession{};
    session_.valid = 1;
    session_.session_id = uint32_t(id);
    session_.slot = slot;
    // Fills the data with a repeatable pattern of 1, 8, 15 and so on, wrapping at 256, so a reader
    // can tell whether the bytes arrived whole and in order.
    for (size_t i = 0; i < sizeof session_.provider_data; i++)
        session_.provider_data[i] = uint8_t(i * 7 + 1);
    return 0;
}

} // namespace loopback
