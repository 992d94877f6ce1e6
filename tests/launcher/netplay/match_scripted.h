// A netplay provider record answered from a script, for the match settings
// and lobby mods tests: delay, prediction, rollback, connection types, the
// host's mod plan with downloads, and the room's members. Calls that change
// something are logged as "<slot> <arguments>".
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "launcher/netplay/netplay_provider.h"

namespace matchtest {

// Fills a NetplayProvider's function pointers with captureless lambdas that answer from this
// object's public fields, so a test changes an answer by assigning a field before the next call.
// The record's context holds this object's own address, and self() turns it back into a reference
// inside each lambda. Setters and download actions leave the scripted fields alone and only append
// to calls, which count() searches by prefix. The free functions at the end build the entries for
// plan and members.
struct Scripted {
    NetplayProvider record{};
    // These defaults lie inside the ranges the match settings keep to, so an untouched script is
    // shown as it stands: 6 stays 6 and 8 stays 8.
    int delay = 6, prediction = 8, rollback = 1, multitap = 0;
    std::vector<std::pair<int, std::string>> connection_types;
    int connection = 0;
    std::vector<LobbyPlanItem> plan;
    std::vector<int> item_progress; // slot 63 per item; -1 when absent
    int missing = 0, all_progress = -1, supported = 1;
    int download_item_result = 0, download_all_result = 0;
    std::string transfer_error;
    std::vector<RoomMember> members;
    std::vector<std::string> calls;

    Scripted()
    {
        NetplayProvider &r = record;
        r.context = this;
        r.current_input_delay = [](void *c) { return self(c).delay; };
        // Only the log changes. A later current_input_delay still returns the old delay, so a test
        // that wants the provider to have taken the value must assign delay itself.
        r.set_input_delay = [](void *c, int32_t v) { self(c).log("33 " + std::to_string(v)); };
        r.current_prediction = [](void *c) { return self(c).prediction; };
        r.set_prediction = [](void *c, int32_t v) { self(c).log("42 " + std::to_string(v)); };
        r.rollback_enabled = [](void *c) { return self(c).rollback; };
        r.multitap_analog = [](void *c) { return self(c).multitap; };
        r.set_multitap_analog = [](void *c, int32_t v) { self(c).log("44 " + std::to_string(v)); };
        r.connection_type_count = [](void *c) { return int(self(c).connection_types.size()); };
        // The returned text points into connection_types and lasts only until that vector is
        // changed. An index out of range gives nullptr and leaves *id unwritten.
        r.connection_type_get = [](void *c, int32_t i, int32_t *id) -> const char * {
            Scripted &s = self(c);
            if (i < 0 || size_t(i) >= s.connection_types.size())
                return nullptr;
            *id = s.connection_types[size_t(i)].first;
            return s.connection_types[size_t(i)].second.c_str();
        };
        r.connection_type = [](void *c) { return self(c).connection; };
        r.set_connection_type = [](void *c, int32_t id) { self(c).log("115 " + std::to_string(id)); };
        r.lobby_mods_changed = [](void *c) { self(c).log("56"); };
        r.lobby_plan_count = [](void *c) { return int(self(c).plan.size()); };
        // Copies the item out and returns 1; for an index out of range it returns 0 and *out keeps
        // what it held.
        r.lobby_plan_get = [](void *c, int32_t i, LobbyPlanItem *out) {
            Scripted &s = self(c);
            if (i < 0 || size_t(i) >= s.plan.size())
                return 0;
            *out = s.plan[size_t(i)];
            return 1;
        };
        r.lobby_mods_missing = [](void *c) { return self(c).missing; };
        r.download_all_progress = [](void *c) { return self(c).all_progress; };
        r.downloads_supported = [](void *c) { return self(c).supported; };
        r.download_all = [](void *c) {
            self(c).log("60");
            return self(c).download_all_result;
        };
        r.download_item = [](void *c, int32_t i) {
            self(c).log("62 " + std::to_string(i));
            return self(c).download_item_result;
        };
        // The list may be shorter than the plan: with {-1, 42}, item 1 answers 42 and item 2
        // answers -1.
        r.item_download_progress = [](void *c, int32_t i) {
            Scripted &s = self(c);
            return i >= 0 && size_t(i) < s.item_progress.size() ? s.item_progress[size_t(i)] : -1;
        };
        r.download_cancel = [](void *c) { self(c).log("50"); };
        // The buffer is written even when there is no error, then as an empty string; the return
        // value tells the two apart. Longer text is cut to size - 1 characters.
        r.transfer_error = [](void *c, char *buffer, int32_t size) {
            std::snprintf(buffer, size_t(size), "%s", self(c).transfer_error.c_str());
            return self(c).transfer_error.empty() ? 0 : 1;
        };
        r.member_count = [](void *c) { return int(self(c).members.size()); };
        r.member_get = [](void *c, int32_t i, RoomMember *out) {
            Scripted &s = self(c);
            if (i < 0 || size_t(i) >= s.members.size())
                return 0;
            *out = s.members[size_t(i)];
            return 1;
        };
    }
    // A copy's record.context would still point at the first object, so its calls would read and
    // log there.
    Scripted(const Scripted &) = delete;
    Scripted &operator=(const Scripted &) = delete;

    // Matches at position 0 only. "62" counts both "62 0" and "62 1", and "62 1" would also count
    // "62 10".
    int count(const std::string &prefix) const
    {
        int n = 0;
        for (const std::string &c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

private:
    static Scripted &self(void *c) { return *static_cast<Scripted *>(c); }
    void log(const std::string &call) { calls.push_back(call); }
};

// N comes from the array's type, so a plain pointer does not compile, and longer text is cut to N
// - 1 characters plus the terminator.
template <size_t N> void put(char (&dst)[N], const std::string &src)
{
    std::snprintf(dst, N, "%s", src.c_str());
}

inline LobbyPlanItem plan_item(const char *id, const char *name, const char *version, bool installed,
                               const char *state = "", const char *features = "")
{
    LobbyPlanItem it{};
    put(it.package_id, id);
    put(it.package_name, name);
    put(it.version, version);
    it.installed = installed;
    put(it.state_text, state);
    put(it.feature_ids, features);
    return it;
}

// Each member starts out ready; fields not set here stay zero from the braces.
inline RoomMember room_member(int slot, const char *name, const char *account, bool host, bool self)
{
    RoomMember r{};
    r.slot = slot;
    put(r.name, name);
    put(r.account_id, account);
    r.host = host;
    r.self = self;
    r.ready = 1;
    return r;
}

} // namespace matchtest
