// A netplay provider record whose answers the popup tests set field by field,
// with every call written down; and a model built over it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/model_accessors.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_provider.h"

namespace popuptest {

// Answers netplay calls from plain fields and logs the commands among them as text. The callbacks
// are lambdas without captures, so each gets its object back from the context pointer through
// self(). A test sets the answer fields, drives the model, then searches the log with called() or
// count(). Plain queries such as lobby_count leave no entry, so a test cannot look for them in the
// log.
struct Scripted {
    NetplayProvider record{};
    std::vector<std::string> calls;
    // Answers.
    std::string lobby_url = "https://lobby.example";
    std::string account_name, matchmaking_message;
    std::vector<std::string> rejected_names;
    int connected = 1;
    int sign_in_offered = 1, sign_in_state = 0;
    // 0 accepts the new display name; the tests use 1 for a refusal.
    int display_name_result = 0;
    // 0 means the lobby was created. The popup tests use -4 for a port in use and -1 for any other
    // failure.
    int create_result = 0;
    // 0 means joined. The join tests tell -2 (wrong password) and -3 (no answer) apart from the
    // other negative values, which share one text.
    int join_result = 0;
    int report_result = 0;
    int automatch_join_result = 0;
    int automatch_state = 0;
    int player_limit = -1;
    int rollback_for_players = -1;
    int spectators = 0;
    // Gates offer: while this is false match_offer_get returns 0, whatever offer holds.
    bool has_offer = false;
    MatchOffer offer{};
    std::vector<AutomatchQueue> queues;
    std::vector<LobbyInfo> lobbies;

    Scripted()
    {
        // The callbacks find their answers through this pointer, so it has to be set before the
        // record is used.
        record.context = this;
        // The returned pointer belongs to the string in the field, so it goes stale when a test
        // assigns a new value to that field.
        record.lobby_url = [](void *c) { return self(c)->lobby_url.c_str(); };
        record.set_lobby_url = [](void *c, const char *u) { self(c)->log("set_lobby_url", u); };
        record.connect = [](void *c) { self(c)->log("connect"); };
        record.is_connected = [](void *c) { return self(c)->connected; };
        record.refresh = [](void *c) { self(c)->log("refresh"); };
        record.set_player_name = [](void *c, const char *n) { self(c)->log("set_player_name", n); };
        // An index below 0 or past the end returns 0 and leaves *out untouched. With one row,
        // index 0 is copied and index 3 is refused.
        record.lobby_get = [](void *c, int32_t i, LobbyInfo *out) {
            Scripted *s = self(c);
            if (i < 0 || size_t(i) >= s->lobbies.size())
                return 0;
            *out = s->lobbies[size_t(i)];
            return 1;
        };
        record.lobby_count = [](void *c) { return int(self(c)->lobbies.size()); };
        record.lobby_create = [](void *c, const char *n, const char *a, const char *p, const LauncherPrefs *,
                                 int32_t lan, int32_t max) {
            self(c)->log("lobby_create", std::string(n) + "|" + a + "|" + p + "|" + std::to_string(lan) + "|" +
                                             std::to_string(max));
            return self(c)->create_result;
        };
        // The password comes before the last address here, unlike in lobby_create, so expected
        // strings must follow this order.
        record.lobby_join = [](void *c, const char *l, const char *p, const char *a) {
            self(c)->log("lobby_join", std::string(l) + "|" + p + "|" + a);
            return self(c)->join_result;
        };
        record.set_input_delay = [](void *c, int32_t d) { self(c)->log("set_input_delay", std::to_string(d)); };
        record.set_rollback = [](void *c, int32_t on) { self(c)->log("set_rollback", std::to_string(on)); };
        record.set_prediction = [](void *c, int32_t p) { self(c)->log("set_prediction", std::to_string(p)); };
        record.spectators_allowed = [](void *c) { return self(c)->spectators; };
        // Writes back to the answer field, so the next spectators_allowed call sees the change. It
        // is not logged; check the field instead.
        record.set_spectators_allowed = [](void *c, int32_t on) { self(c)->spectators = on; };
        // The comparison is exact and case-sensitive: with "Rude" in the list, "rude" passes.
        record.is_name_rejected = [](void *c, const char *n) {
            const auto &r = self(c)->rejected_names;
            return int(std::find(r.begin(), r.end(), n) != r.end());
        };
        record.sign_in_offered = [](void *c) { return self(c)->sign_in_offered; };
        record.sign_in_state = [](void *c) { return self(c)->sign_in_state; };
        record.account_name = [](void *c) { return self(c)->account_name.c_str(); };
        record.set_account_display_name = [](void *c, const char *n) {
            self(c)->log("set_account_display_name", n);
            return self(c)->display_name_result;
        };
        // Logs the first id and the count, so the caller must pass at least one id.
        record.report_message = [](void *c, const char *const *ids, int32_t count, const char *reason,
                                   const char *note) {
            self(c)->log("report_message",
                         std::string(ids[0]) + "|" + std::to_string(count) + "|" + reason + "|" + note);
            return self(c)->report_result;
        };
        record.automatch_queue_count = [](void *c) { return int(self(c)->queues.size()); };
        record.automatch_queue_get = [](void *c, int32_t i, AutomatchQueue *out) {
            Scripted *s = self(c);
            if (i < 0 || size_t(i) >= s->queues.size())
                return 0;
            *out = s->queues[size_t(i)];
            return 1;
        };
        record.automatch_join = [](void *c, const char *q) {
            self(c)->log("automatch_join", q);
            return self(c)->automatch_join_result;
        };
        record.automatch_state = [](void *c) { return self(c)->automatch_state; };
        record.match_offer_get = [](void *c, MatchOffer *out) {
            if (!self(c)->has_offer)
                return 0;
            *out = self(c)->offer;
            return 1;
        };
        record.match_offer_answer = [](void *c, int32_t a) { self(c)->log("match_offer_answer", std::to_string(a)); };
        record.matchmaking_message = [](void *c) { return self(c)->matchmaking_message.c_str(); };
        // The argument is ignored: one fixed answer serves for whatever is asked.
        record.player_limit = [](void *c, int32_t) { return self(c)->player_limit; };
        record.rollback_for_players = [](void *c, int32_t) { return self(c)->rollback_for_players; };
    }
    // A copy's record.context would still point at the first object, and its callbacks would read
    // and log there.
    Scripted(const Scripted &) = delete;
    Scripted &operator=(const Scripted &) = delete;

    static Scripted *self(void *c) { return static_cast<Scripted *>(c); }
    // An empty argument leaves just the name, with no space after it. So log("connect") writes
    // "connect", and a player name of "" is logged as "set_player_name".
    void log(const std::string &name, const std::string &arg = "")
    {
        calls.push_back(arg.empty() ? name : name + " " + arg);
    }
    bool called(const std::string &call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Counts entries that start with the prefix. This suits calls whose last part varies, such as
    // the local port at the end of lobby_join.
    int count(const std::string &prefix) const
    {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string &c) { return c.rfind(prefix, 0) == 0; }));
    }
};

// A model over the scripted provider, ready for hosting on 127.0.0.1.
struct PopupModel {
    // Declared before model, so it is destroyed after it, and the record is still there while the
    // model goes away.
    Scripted provider;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    LauncherHostConfig host{};
    LauncherPrefs prefs{};

    explicit PopupModel(const char *player = "Ann")
    {
        host.title = "Net Game";
        host.platform_name = "SUPER NINTENDO";
        host.max_players = 4;
        host.netplay_enabled = 1;
        host.netplay_provider = &provider.record;
        provider.player_limit = 4;
        // The name goes into the prefs before pvs_model_init, which is handed them. An empty name
        // gives a player who has not chosen one yet.
        std::snprintf(prefs.player_name, sizeof prefs.player_name, "%s", player);
        pvs_model_init(model.get(), &prefs, &host, nullptr);
        // Written after the init so that the model holds a known address, whatever network the
        // machine has.
        std::snprintf(model->lan_ip, sizeof model->lan_ip, "127.0.0.1");
        // Drops anything logged during the init, so the counts in a test cover just that test's
        // own actions.
        provider.calls.clear();
    }
    LauncherModel &m() { return *model; }
};

} // namespace popuptest
