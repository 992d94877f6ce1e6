// A scripted netplay provider for the lobby room page: members, seats,
// spectators, chat lines and swap requests come from fields the test sets;
// every call is written down as "name args". Slots can be emptied one by one.
#pragma once

#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace roomtest {

// A page under test is handed only `record`. Each callback finds its way back to this object
// through the context pointer, so a test can change a field between two calls and the next query
// answers with the new value.
struct RoomScript {
    // Value-initialised, so a slot the constructor does not fill stays null.
    NetplayProvider record{};
    std::vector<RoomMember> members;
    std::vector<ChatMessage> chat;
    std::vector<std::string> calls;
    // The bare chat text, without the "room_chat_send " prefix that `calls` carries.
    std::vector<std::string> sent;
    int is_host = 1;
    int in_room = 1;
    int seats = 2;
    int spectator_seats = 0;
    int first_spectator = 0;
    int host_can_spectate = 0;
    // The four result fields are returned after the call has been logged, so a test that scripts a
    // refusal still finds the attempt in `calls`.
    int move_result = 0;
    int seat_result = 0;
    int swap_result = 0;
    int send_result = 0;
    int swap_state = 0;
    int guest_cards = 1;
    int kind = 0;
    bool swap_pending = false;
    std::string swap_from = "Rival";
    int swap_from_slot = 1;
    std::string url = "wss://lobby.example";
    std::string public_ip = "203.0.113.7";

    static RoomScript &me(void *ctx) { return *static_cast<RoomScript *>(ctx); }
    void log(const std::string &c) { calls.push_back(c); }
    // Compares the whole entry, arguments included: "kick 1" does not match "kick 12".
    bool called(const std::string &c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
    // Matches by prefix, so count("kick 1") counts "kick 12" as well; name the call alone to count
    // it with whatever arguments.
    int count(const std::string &prefix) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; }));
    }

    RoomScript()
    {
        NetplayProvider &r = record;
        // Ties the record to this address, which is why copying is deleted below: a copied record
        // would still write into the first object.
        r.context = this;
        r.lobby_url = [](void *c) { return me(c).url.c_str(); };
        r.pump = [](void *c) { me(c).log("pump"); };
        r.public_address = [](void *c, char *b, int32_t n) {
            me(c).log("public_address");
            std::snprintf(b, size_t(n), "%s", me(c).public_ip.c_str());
            return 1;
        };
        r.sign_out = [](void *c) { me(c).log("sign_out"); };
        r.leave = [](void *c) { me(c).log("leave"); };
        // This query and the similar ones below return a field and log nothing, so `calls` shows
        // the actions without them.
        r.in_room = [](void *c) { return me(c).in_room; };
        r.is_host = [](void *c) { return me(c).is_host; };
        r.member_count = [](void *c) { return int(me(c).members.size()); };
        // The index is a place in `members`, not a seat number. Out of range it returns 0 and
        // leaves *out untouched.
        r.member_get = [](void *c, int32_t i, RoomMember *out) {
            if (i < 0 || size_t(i) >= me(c).members.size())
                return 0;
            *out = me(c).members[size_t(i)];
            return 1;
        };
        // Only logs and answers; `members` keeps its order, so a test that wants to see the move
        // must edit the list itself.
        r.move_member = [](void *c, int32_t a, int32_t b) {
            me(c).log("move_member " + std::to_string(a) + " " + std::to_string(b));
            return me(c).move_result;
        };
        r.room_seat_count = [](void *c) { return me(c).seats; };
        r.kick = [](void *c, int32_t s) { me(c).log("kick " + std::to_string(s)); };
        r.request_seat = [](void *c, int32_t s) {
            me(c).log("request_seat " + std::to_string(s));
            return me(c).seat_result;
        };
        r.request_swap = [](void *c, int32_t s) {
            me(c).log("request_swap " + std::to_string(s));
            return me(c).swap_result;
        };
        r.swap_request_get = [](void *c, char *name, int32_t n, int32_t *slot) {
            RoomScript &s = me(c);
            // With nothing pending, neither the name nor the slot is written.
            if (!s.swap_pending)
                return 0;
            std::snprintf(name, size_t(n), "%s", s.swap_from.c_str());
            *slot = s.swap_from_slot;
            return 1;
        };
        r.swap_answer = [](void *c, int32_t a) {
            me(c).log("swap_answer " + std::to_string(a));
            // Either answer ends the request, so the next swap_request_get returns 0.
            me(c).swap_pending = false;
        };
        r.swap_status = [](void *c) { return me(c).swap_state; };
        // Leaves swap_state as it was; the test resets it when the page should see a new status.
        r.swap_status_clear = [](void *c) { me(c).log("swap_status_clear"); };
        // Derived from the seat count, so setting spectator_seats is enough to turn spectators on.
        r.spectators_supported = [](void *c) { return me(c).spectator_seats > 0 ? 1 : 0; };
        r.spectator_seats = [](void *c) { return me(c).spectator_seats; };
        r.spectator_base_slot = [](void *c, int32_t) { return me(c).first_spectator; };
        // Records the text even when send_result reports a failure, and does not add it to `chat`;
        // the line shows in the room only once the test puts it there.
        r.room_chat_send = [](void *c, const char *t) {
            me(c).log(std::string("room_chat_send ") + t);
            me(c).sent.push_back(t);
            return me(c).send_result;
        };
        r.room_chat_count = [](void *c) { return int(me(c).chat.size()); };
        r.room_chat_get = [](void *c, int32_t i, ChatMessage *out) {
            if (i < 0 || size_t(i) >= me(c).chat.size())
                return 0;
            *out = me(c).chat[size_t(i)];
            return 1;
        };
        r.host_can_spectate = [](void *c) { return me(c).host_can_spectate; };
        r.set_memcard = [](void *c, int32_t has, int32_t offer) {
            me(c).log("set_memcard " + std::to_string(has) + " " + std::to_string(offer));
        };
        r.lobby_kind = [](void *c) { return me(c).kind; };
        r.guest_cards_allowed = [](void *c) { return me(c).guest_cards; };
        // The new value goes to the log only; guest_cards keeps answering with what the test set.
        r.set_guest_cards_allowed = [](void *c, int32_t on) {
            me(c).log("set_guest_cards_allowed " + std::to_string(on));
        };
        r.set_local_ready = [](void *c, int32_t on) { me(c).log("set_local_ready " + std::to_string(on)); };
    }
    RoomScript(const RoomScript &) = delete;
    RoomScript &operator=(const RoomScript &) = delete;
};

inline RoomMember seat(int slot, const char *name, const char *account, bool self = false, bool host = false)
{
    RoomMember r{};
    r.slot = slot;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.account_id, sizeof r.account_id, "%s", account);
    r.self = self;
    r.host = host;
    r.ready = 1;
    // Gives each seat its own latency: slot 1 gets 50 ms, slot 3 gets 70 ms. The player's own
    // entry gets -1 in place of a measurement.
    r.latency_ms = self ? -1 : 40 + 10 * slot;
    std::snprintf(r.country, sizeof r.country, "%s", "SE");
    return r;
}

inline ChatMessage line(const char *sender, const char *account, const char *text, int sequence, bool own = false,
                        bool system = false)
{
    ChatMessage c{};
    std::snprintf(c.sender, sizeof c.sender, "%s", sender);
    std::snprintf(c.sender_account_id, sizeof c.sender_account_id, "%s", account);
    // The id is built from the sequence number (7 gives "m7"), so lines need different numbers to
    // have different ids.
    std::snprintf(c.message_id, sizeof c.message_id, "m%d", sequence);
    std::snprintf(c.text, sizeof c.text, "%s", text);
    c.own = own;
    c.system = system;
    c.sequence = sequence;
    return c;
}

} // namespace roomtest
