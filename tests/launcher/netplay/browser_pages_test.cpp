// The mode, sign-in and lobby browser pages drawn headless over a scripted
// provider record: the online card's saved-sign-in wait and the sign-in
// page's retry on a test clock, the sign-in block of "Player Name", the
// once-per-process first browser draw, the player-name prompt, the
// connecting status, the lobby table and the players-online panel, the
// country flag, and the browser's footer actions.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../emoji_fixture.h"
#include "../ui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/model_accessors.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/netplay/ui_browser_testing.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/theme.h"
#include "test_util.h"

namespace {

// The escapes are UTF-8 bytes: E2 80 A6 is an ellipsis and E2 80 94 a long dash. A hex escape
// takes in every hex digit that follows it, so the character after one must not be a digit or a
// letter from a to f. These texts are compared whole with what the pages draw.
const char kConnecting[] = "Connecting to lobby server\xE2\x80\xA6";
const char kChecking[] = "Checking your saved sign-in\xE2\x80\xA6";
const char kStillChecking[] = "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest.";
const char kOnlineSignIn[] =
    "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";

// Takes the array by reference so that N is its real size; a plain pointer does not compile. Text
// longer than N - 1 bytes is cut, and the field always ends in a null byte. The text itself must
// not be null.
template <size_t N>
void put(char (&field)[N], const char *text)
{
    std::snprintf(field, N, "%s", text);
}

// A provider record whose answers the test sets, with every call it gets.
struct Scripted {
    // Starts with all slots null, and the constructor fills those the pages need here. A slot it
    // leaves out stays null, which the row-joining test relies on. The context slot points back at
    // this object, so a copied Scripted would still answer from the original.
    NetplayProvider record{};
    // One entry per logged call, in order and with its argument in the text, so tests can check
    // both how often and in what order the pages call.
    std::vector<std::string> calls;
    std::vector<LobbyInfo> lobbies;
    // Indexes into lobbies for which lobby_get fails. They still count in lobby_count, so the page
    // meets a gap in the middle of the list.
    std::vector<int> failing_lobbies;
    std::vector<OnlinePlayer> online;
    std::vector<ChatMessage> server_chat;
    // The defaults are a reachable server that offers sign-in, with nobody signed in. The tests
    // use state 0 for signed out, 1 for waiting, 2 for signed in and 3 for failed. A start_result
    // of 0 is success and anything else a failure.
    int connected = 1, connecting = 0, offered = 1, state = 0, start_result = 0, match_ready = 0;
    // As above, a join_result of 0 is success. A queue_count of 1 makes the toggle join at once,
    // while 3 makes it ask which queue.
    int automatch_state = 0, queue_count = 1, join_result = 0;
    std::string account, handle, sign_in_error, mm_message, url = "wss://lobby.test";

    // The slots are plain function pointers, so the lambdas below cannot capture anything; each
    // one gets back to its object through the context argument.
    static Scripted *self(void *c) { return static_cast<Scripted *>(c); }
    Scripted()
    {
        NetplayProvider &r = record;
        r.context = this;
        // The returned pointer belongs to the string in this object and holds until a test changes
        // that string. The other text slots below work the same way.
        r.lobby_url = [](void *c) { return self(c)->url.c_str(); };
        r.connect = [](void *c) { self(c)->calls.push_back("connect"); };
        r.is_connected = [](void *c) { return self(c)->connected; };
        r.is_connecting = [](void *c) { return self(c)->connecting; };
        r.pump = [](void *c) { self(c)->calls.push_back("pump"); };
        r.refresh = [](void *c) { self(c)->calls.push_back("refresh"); };
        r.lobby_count = [](void *c) { return int(self(c)->lobbies.size()); };
        r.lobby_get = [](void *c, int32_t i, LobbyInfo *out) {
            Scripted *s = self(c);
            if (i < 0 || size_t(i) >= s->lobbies.size())
                return 0;
            if (std::find(s->failing_lobbies.begin(), s->failing_lobbies.end(), i) != s->failing_lobbies.end())
                return 0;
            *out = s->lobbies[size_t(i)];
            return 1;
        };
        r.match_ready = [](void *c) { return self(c)->match_ready; };
        // Logs the call and then reports that there is no session, so a test can see that the
        // launch was tried without one taking place.
        r.session_get = [](void *c, NetplaySession *) {
            self(c)->calls.push_back("session_get");
            return 0;
        };
        r.online_count = [](void *c) { return int(self(c)->online.size()); };
        // An entry with an empty account id fails here although online_count includes it. The
        // players-online test uses that for its "Ghost" entry.
        r.online_get = [](void *c, int32_t i, OnlinePlayer *out) {
            Scripted *s = self(c);
            if (i < 0 || size_t(i) >= s->online.size() || !s->online[size_t(i)].account_id[0])
                return 0;
            *out = s->online[size_t(i)];
            return 1;
        };
        r.server_chat_send = [](void *, const char *) { return 0; };
        r.server_chat_count = [](void *c) { return int(self(c)->server_chat.size()); };
        r.server_chat_get = [](void *c, int32_t i, ChatMessage *out) {
            Scripted *s = self(c);
            if (i < 0 || size_t(i) >= s->server_chat.size())
                return 0;
            *out = s->server_chat[size_t(i)];
            return 1;
        };
        r.sign_in_offered = [](void *c) { return self(c)->offered; };
        r.sign_in_start = [](void *c) {
            self(c)->calls.push_back("sign_in_start");
            return self(c)->start_result;
        };
        r.sign_in_state = [](void *c) { return self(c)->state; };
        r.account_name = [](void *c) { return self(c)->account.c_str(); };
        r.account_handle = [](void *c) { return self(c)->handle.c_str(); };
        r.sign_in_error = [](void *c) { return self(c)->sign_in_error.c_str(); };
        r.sign_out = [](void *c) { self(c)->calls.push_back("sign_out"); };
        r.set_lan_discovery = [](void *c, int32_t mode) {
            self(c)->calls.push_back("set_lan_discovery " + std::to_string(mode));
        };
        r.automatch_offered = [](void *) { return 1; };
        r.automatch_queue_count = [](void *c) { return self(c)->queue_count; };
        // The brackets make an empty queue name visible in the log: a join without a chosen queue
        // reads "automatch_join []".
        r.automatch_join = [](void *c, const char *queue) {
            self(c)->calls.push_back(std::string("automatch_join [") + queue + "]");
            return self(c)->join_result;
        };
        r.automatch_leave = [](void *c) { self(c)->calls.push_back("automatch_leave"); };
        r.automatch_state = [](void *c) { return self(c)->automatch_state; };
        r.matchmaking_message = [](void *c) { return self(c)->mm_message.c_str(); };
        r.browser_opened = [](void *c, int32_t on) {
            self(c)->calls.push_back("browser_opened " + std::to_string(on));
        };
        r.browser_opened_early = [](void *c, int32_t on) {
            self(c)->calls.push_back("browser_opened_early " + std::to_string(on));
        };
    }
    // Compares the whole entry, so "browser_opened 1" does not also count "browser_opened_early
    // 1".
    int count(const std::string &call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

// Seconds on the test clock. Time stands still until a test changes this, which makes the limits
// of five and ten seconds exact to check.
double g_now = 0.0;
double test_now()
{
    return g_now;
}

// Every lobby gets the same address, so tests tell them apart by name or position. Fields not set
// here are zero: kind, locked, the spectator fields and the estimated mark. A latency of -1 stands
// for an unknown one and is drawn as a long dash.
LobbyInfo lobby(const char *name, const char *country, int players, int max, int latency)
{
    LobbyInfo l{};
    put(l.address, "vesk:1");
    put(l.name, name);
    put(l.country, country);
    l.players = players;
    l.max_players = max;
    l.latency_ms = latency;
    return l;
}

// At most one player in a test's list gets self_flag 1. That entry tells the pages which account
// the user has.
OnlinePlayer player(const char *name, const char *account, int self_flag = 0)
{
    OnlinePlayer p{};
    put(p.name, name);
    put(p.account_id, account);
    p.self = self_flag;
    return p;
}

// A test sets up np, prefs and host first, then calls build(), and only then frame() or click(),
// which need the ImGui context made there. Model state is changed after build(), since build()
// initialises the model.
class BrowserPages : public ::testing::Test {
protected:
    testutil::TempDir dir;
    // Declared after dir and so destroyed before it: the working directory is given up before the
    // temporary folder goes away.
    testutil::ChangeDir cwd{dir.path()};
    // Declared before the model, so the record that the host configuration points to outlives it.
    Scripted np;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    LauncherHostConfig host{};
    LauncherPrefs prefs{};
    LauncherTheme theme = pvs_theme_default();
    std::unique_ptr<uitest::ImGuiContextScope> imgui;

    void SetUp() override
    {
        // The sign-in wait and the first browser draw are remembered per process, not per model.
        // Without this reset a test would depend on the ones that ran before it.
        pvs_netplay_browser_reset_process_state();
        pvs_netplay_set_clock(test_now);
        g_now = 1000.0;
        // The folder is new and empty, so no player starts out ignored or blocked.
        pvs_netplay_moderation_load(dir.path().c_str());
        host.title = "Net Game";
        host.platform_name = "SUPER NINTENDO";
        host.max_players = 2;
        host.netplay_enabled = 1;
        host.netplay_provider = &np.record;
        put(prefs.player_name, "Robin");
    }
    void TearDown() override
    {
        // The context goes first, while the clock and the page state it was drawn with are still
        // in place.
        imgui.reset();
        pvs_netplay_set_clock(nullptr);
        pvs_netplay_browser_reset_process_state();
        pvs_page_clear_drawn_controls();
        // Loading from an empty folder drops the ignored and blocked players this test added,
        // which would otherwise stay in the process for the next one.
        testutil::TempDir empty;
        pvs_netplay_moderation_load(empty.path().c_str());
    }
    // The model is initialised from prefs and host as they are now. A test that wants an empty
    // player name therefore clears it in prefs before this call.
    LauncherModel &build()
    {
        pvs_model_init(model.get(), &prefs, &host, nullptr);
        imgui = std::make_unique<uitest::ImGuiContextScope>();
        return *model;
    }
    void frame(void (*page)(LauncherModel *, const LauncherTheme *))
    {
        imgui->frame([&] {
            // Cleared inside each frame, so the list describes the last frame alone. A label that
            // is no longer drawn is then really absent instead of left over.
            pvs_page_clear_drawn_controls();
            page(model.get(), &theme);
        });
    }
    void frame(const std::function<void()> &body)
    {
        imgui->frame([&] {
            pvs_page_clear_drawn_controls();
            body();
        });
    }
    // A click on a control where the page draws it now: pointer, press and
    // release on three frames of the page.
    void click(const std::string &label, const std::function<void()> &body)
    {
        // Draws once before looking, so the position belongs to the current state of the page and
        // not to an earlier frame.
        frame(body);
        const PvsDrawnControl *c = control(label);
        // A failed ASSERT leaves click() but not the test that called it, so the checks after the
        // call still run and may fail as well.
        ASSERT_NE(c, nullptr) << label;
        // The centre is worked out before the next frame, because that frame clears the list c
        // points into. A control from x 10 to 50 is clicked at x 30.
        ImVec2 at((c->min.x + c->max.x) / 2, (c->min.y + c->max.y) / 2);
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame(body);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame(body);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame(body);
    }
    void click(const std::string &label, void (*page)(LauncherModel *, const LauncherTheme *))
    {
        click(label, [&] { page(model.get(), &theme); });
    }
    // Returns the first control with exactly this label, in drawing order, or null. With several
    // "Join" buttons that is the first row's. The pointer is good until the next frame clears the
    // list, so tests call this again after each frame.
    static const PvsDrawnControl *control(const std::string &label)
    {
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            if (c.label == label)
                return &c;
        return nullptr;
    }
    static bool drawn(const std::string &label) { return control(label) != nullptr; }
    static int drawn_count(const std::string &label)
    {
        const auto &all = pvs_page_drawn_controls();
        return int(std::count_if(all.begin(), all.end(), [&](const PvsDrawnControl &c) { return c.label == label; }));
    }
    std::string status() const { return model->netplay_status; }
};

// ---- Mode page ----

TEST_F(BrowserPages, OnlineCardWaitsFiveSecondsForASavedSignInThenOffersTheGuestWay)
{
    // Waiting from the start: the five seconds run from the first frame that draws this state, at
    // 1000.0 on the test clock.
    np.state = 1;
    build();
    model->page = PVS_PAGE_NETPLAY_MODE;
    frame(pvs_netplay_page_mode);
    ASSERT_TRUE(drawn("Online Netplay"));
    EXPECT_FALSE(control("Online Netplay")->enabled);
    EXPECT_EQ(control("Online Netplay")->tooltip, kChecking);
    EXPECT_TRUE(drawn(kChecking));
    EXPECT_FALSE(drawn(kStillChecking));
    EXPECT_TRUE(control("LAN / Direct IP")->enabled);

    // 4.9 seconds have passed, just short of the limit.
    g_now = 1004.9;
    frame(pvs_netplay_page_mode);
    EXPECT_FALSE(control("Online Netplay")->enabled);
    // A click on the disabled card does nothing.
    click("Online Netplay", pvs_netplay_page_mode);
    EXPECT_EQ(model->page, PVS_PAGE_NETPLAY_MODE);

    // Exactly 5.0 seconds: the limit itself already counts as over. The card becomes usable
    // although the provider is still checking.
    g_now = 1005.0;
    frame(pvs_netplay_page_mode);
    EXPECT_TRUE(control("Online Netplay")->enabled);
    EXPECT_EQ(control("Online Netplay")->tooltip, kOnlineSignIn);
    EXPECT_TRUE(drawn(kStillChecking));
    EXPECT_FALSE(drawn(kChecking));

    // The check ends at 6 seconds: signed in.
    g_now = 1006.0;
    // The result still counts when it comes after the limit; the signed-in line replaces the guest
    // hint.
    np.state = 2;
    np.account = "Robin D";
    frame(pvs_netplay_page_mode);
    EXPECT_TRUE(drawn("Signed in as"));
    EXPECT_TRUE(drawn("Robin D"));
    EXPECT_FALSE(drawn(kStillChecking));
}

// The start of the wait, once set at 1000.0, survives the check ending and starting again. At
// 1006.0 six seconds have passed, so the card is usable at once. Only after the process state is
// reset does a new wait begin, and the card is disabled again.
TEST_F(BrowserPages, SavedSignInWaitIsMeasuredOncePerProcess)
{
    np.state = 1;
    build();
    frame(pvs_netplay_page_mode);
    g_now += 6.0;
    // A frame has to be drawn in this state, or the page would never see that the check had ended
    // in between.
    np.state = 0;
    frame(pvs_netplay_page_mode);
    np.state = 1;
    frame(pvs_netplay_page_mode);
    EXPECT_TRUE(control("Online Netplay")->enabled);
    pvs_netplay_browser_reset_process_state();
    frame(pvs_netplay_page_mode);
    EXPECT_FALSE(control("Online Netplay")->enabled);
}

TEST_F(BrowserPages, ModeCardsChooseLanOnlineOrSignIn)
{
    build();
    model->page = PVS_PAGE_NETPLAY_MODE;
    // Leftovers from an earlier visit. The click has to clear both the text and the refresh flag,
    // which the checks below could not show if they started out empty.
    put(model->netplay_status, "old");
    model->list_refresh_requested = 1;
    frame(pvs_netplay_page_mode);
    click("LAN / Direct IP", pvs_netplay_page_mode);
    EXPECT_EQ(model->page, PVS_PAGE_LOBBY_BROWSER);
    EXPECT_EQ(model->list_mode, 1);
    EXPECT_EQ(model->list_refresh_requested, 0);
    EXPECT_EQ(status(), "");

    // Sign-in offered and not signed in: the sign-in page.
    model->page = PVS_PAGE_NETPLAY_MODE;
    frame(pvs_netplay_page_mode);
    click("Online Netplay", pvs_netplay_page_mode);
    EXPECT_EQ(model->page, PVS_PAGE_SIGN_IN);

    // Signed in: online mode, connecting.
    np.state = 2;
    // The same card now skips the sign-in page: it sets list mode 2 and leaves the connecting
    // status for the browser page to clear.
    np.account = "Robin";
    model->page = PVS_PAGE_NETPLAY_MODE;
    frame(pvs_netplay_page_mode);
    click("Online Netplay", pvs_netplay_page_mode);
    EXPECT_EQ(model->page, PVS_PAGE_LOBBY_BROWSER);
    EXPECT_EQ(model->list_mode, 2);
    EXPECT_EQ(status(), kConnecting);

    // A server without sign-in: straight to the guest browser.
    np.offered = 0;
    np.state = 0;
    model->page = PVS_PAGE_NETPLAY_MODE;
    // Cleared so that the 2 expected below must come from this click and not from the one before.
    model->list_mode = 0;
    frame(pvs_netplay_page_mode);
    EXPECT_EQ(control("Online Netplay")->tooltip,
              "Find players on the lobby server. This server does not offer sign-in, so you will play as a guest.");
    click("Online Netplay", pvs_netplay_page_mode);
    EXPECT_EQ(model->page, PVS_PAGE_LOBBY_BROWSER);
    EXPECT_EQ(model->list_mode, 2);
}

TEST_F(BrowserPages, FailedSignInShowsTheProvidersReason)
{
    // The reason is joined to "Not signed in" with a long dash. When the provider gives an empty
    // reason the dash goes too, as the second half checks.
    np.state = 3;
    np.sign_in_error = "Discord said no";
    build();
    frame(pvs_netplay_page_mode);
    EXPECT_TRUE(drawn("Not signed in \xE2\x80\x94 Discord said no"));
    np.sign_in_error.clear();
    frame(pvs_netplay_page_mode);
    EXPECT_TRUE(drawn("Not signed in"));
}

// ---- Sign-in page ----

TEST_F(BrowserPages, SignInPageOffersRetryAfterTenSecondsOfWaiting)
{
    build();
    model->page = PVS_PAGE_SIGN_IN;
    frame(pvs_netplay_page_sign_in);
    // The click logs a start but does not change np.state; the test moves the provider into the
    // waiting state itself below.
    click("Sign in with Discord", pvs_netplay_page_sign_in);
    EXPECT_EQ(np.count("sign_in_start"), 1);

    // The ten seconds run from the first frame drawn in this state, at 1000.0. At 1009.9 there is
    // no retry button, and at 1010.0 there is.
    np.state = 1;
    frame(pvs_netplay_page_sign_in);
    EXPECT_TRUE(drawn("Waiting for Discord\xE2\x80\xA6"));
    EXPECT_FALSE(drawn("Retry Discord Sign In"));
    g_now += 9.9;
    frame(pvs_netplay_page_sign_in);
    EXPECT_FALSE(drawn("Retry Discord Sign In"));
    g_now += 0.1;
    frame(pvs_netplay_page_sign_in);
    ASSERT_TRUE(drawn("Retry Discord Sign In"));
    EXPECT_TRUE(drawn("Still waiting. If the browser never opened, or you closed the page, start again:"));

    // Retry starts the sign-in again and the ten seconds anew.
    click("Retry Discord Sign In", pvs_netplay_page_sign_in);
    EXPECT_EQ(np.count("sign_in_start"), 2);
    frame(pvs_netplay_page_sign_in);
    EXPECT_FALSE(drawn("Retry Discord Sign In"));
    // The retry was at 1010.0, so the button is due again at 1020.0.
    g_now += 10.0;
    frame(pvs_netplay_page_sign_in);
    EXPECT_TRUE(drawn("Retry Discord Sign In"));

    // Leaving the waiting state resets the timer.
    np.state = 0;
    // This frame lets the page see that the waiting ended. The clock does not move afterwards, so
    // the missing button in the next check comes from the reset timer.
    frame(pvs_netplay_page_sign_in);
    np.state = 1;
    frame(pvs_netplay_page_sign_in);
    EXPECT_FALSE(drawn("Retry Discord Sign In"));
}

TEST_F(BrowserPages, SignInPageMovesOnWhenSignedInAndGoesBack)
{
    // A failed sign-in shows the provider's text on the page, and "Back" returns to the mode page
    // without signing in.
    np.state = 3;
    np.sign_in_error = "Timed out";
    build();
    model->page = PVS_PAGE_SIGN_IN;
    frame(pvs_netplay_page_sign_in);
    EXPECT_TRUE(drawn("Timed out"));
    click("Back", pvs_netplay_page_sign_in);
    EXPECT_EQ(model->page, PVS_PAGE_NETPLAY_MODE);

    model->page = PVS_PAGE_SIGN_IN;
    np.state = 2;
    // No click is needed: drawing the page with a finished sign-in is enough to move on to the
    // online browser.
    frame(pvs_netplay_page_sign_in);
    EXPECT_EQ(model->page, PVS_PAGE_LOBBY_BROWSER);
    EXPECT_EQ(model->list_mode, 2);
    EXPECT_EQ(status(), kConnecting);
    // The page has to pump the provider itself, since the browser page, which also does so, is not
    // drawn in this test.
    EXPECT_GE(np.count("pump"), 1);
}

// ---- Sign-in panel ----

TEST_F(BrowserPages, SignInPanelStartsSignsOutAndReportsFailures)
{
    build();
    // Starts as true so that the first check proves the panel returned false, not that the
    // variable was left alone.
    bool signed_in = true;
    auto panel = [&] { signed_in = pvs_netplay_sign_in_panel(model.get(), &theme); };
    frame(panel);
    EXPECT_FALSE(signed_in);
    // Makes the start fail. The provider's reason is shown if there is one, otherwise a fixed
    // text; the next successful start clears whatever the failures left.
    np.start_result = 1;
    np.sign_in_error = "Browser blocked";
    click("Sign in with Discord", panel);
    EXPECT_STREQ(model->player_name_error, "Browser blocked");
    np.sign_in_error.clear();
    click("Sign in with Discord", panel);
    EXPECT_STREQ(model->player_name_error, "Could not start the sign-in.");
    np.start_result = 0;
    click("Sign in with Discord", panel);
    EXPECT_STREQ(model->player_name_error, "");

    np.state = 2;
    // The account name stays empty on purpose: the panel then writes a plain "Signed in" and still
    // shows the handle.
    np.handle = "robin";
    frame(panel);
    EXPECT_TRUE(signed_in);
    EXPECT_TRUE(drawn("Signed in"));  // no account name given
    EXPECT_TRUE(drawn("@robin"));
    // A leftover error, there to show that signing out clears it.
    put(model->player_name_error, "x");
    click("Sign out", panel);
    EXPECT_EQ(np.count("sign_out"), 1);
    EXPECT_STREQ(model->player_name_error, "");

    // Not offered: nothing drawn, not signed in.
    np.offered = 0;
    frame(panel);
    EXPECT_FALSE(signed_in);
    // An empty list is proof here because frame() clears it before calling the panel.
    EXPECT_TRUE(pvs_page_drawn_controls().empty());
}

// ---- Lobby browser ----

TEST_F(BrowserPages, FirstBrowserDrawTellsTheProviderOncePerProcess)
{
    build();
    model->page = PVS_PAGE_LOBBY_BROWSER;
    model->list_mode = 2;
    frame(pvs_netplay_page_browser);
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(np.count("browser_opened_early 1"), 1);
    EXPECT_EQ(np.count("browser_opened 1"), 1);
    // Both counts above are checked first, so both entries are expected to exist; comparing their
    // positions then shows that the early call came before the other.
    auto first = std::find(np.calls.begin(), np.calls.end(), "browser_opened_early 1");
    auto second = std::find(np.calls.begin(), np.calls.end(), "browser_opened 1");
    EXPECT_LT(first, second);
    // The real address depends on the machine, so the test can check no more than that the
    // placeholder is gone.
    EXPECT_STRNE(model->lan_ip, "Detecting...");

    // Another model in the same process: still once.
    LauncherModel &again = *model;
    // Initialising the model anew clears its own fields but not the process state, so the provider
    // is not told again. Only the reset below brings a second call.
    pvs_model_init(&again, &prefs, &host, nullptr);
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(np.count("browser_opened 1"), 1);
    pvs_netplay_browser_reset_process_state();
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(np.count("browser_opened 1"), 2);
}

TEST_F(BrowserPages, FirstBrowserDrawLoadsTheNetworkSettings)
{
    // The path is found through the working directory, which the fixture has moved into dir. The
    // file has to exist before the first browser draw, as that is when it is read.
    std::filesystem::create_directories(dir / "saves" / "netplay");
    testutil::write_text(dir / "saves" / "netplay" / "network settings", "preferred_port=7790\n");
    build();
    frame(pvs_netplay_page_browser);
    EXPECT_STREQ(model->preferred_port, "7790");
}

TEST_F(BrowserPages, PlayerNamePromptOpensOnce)
{
    // Cleared in prefs before build(), so that the model starts without a name.
    prefs.player_name[0] = '\0';
    build();
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(model->popup_player_name, 1);
    EXPECT_EQ(model->player_name_asked, 1);
    // Closed without a name (the popup keeps the flag): not asked again.
    model->popup_player_name = 0;
    frame(pvs_netplay_page_browser);
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(model->popup_player_name, 0);
    // Cancel clears the flag: the next visit asks again.
    model->player_name_asked = 0;
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(model->popup_player_name, 1);

    // A signed-in account needs no player name.
    model->popup_player_name = 0;
    model->player_name_asked = 0;
    // Both flags are cleared and the saved name is still empty, so the signed-in account alone
    // must hold the prompt back.
    np.state = 2;
    np.account = "Robin";
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(model->popup_player_name, 0);
    EXPECT_EQ(model->player_name_asked, 0);
}

TEST_F(BrowserPages, ConnectingStatusGoesOnceConnectedOtherStatusStays)
{
    build();
    model->list_mode = 2;
    model->list_refresh_requested = 1;
    // The page recognises its own connecting text and removes it once connected. Other messages,
    // such as the failed join below, stay for the player to read.
    put(model->netplay_status, kConnecting);
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(status(), "");

    put(model->netplay_status, "Could not join lobby.");
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(status(), "Could not join lobby.");

    // Still connecting: kept; given up: the failure.
    np.connected = 0;
    np.connecting = 1;
    put(model->netplay_status, kConnecting);
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(status(), kConnecting);
    np.connecting = 0;
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(status(), "Could not reach lobby server.");
}

TEST_F(BrowserPages, EachFrameRefreshesOncePumpsAndSetsDiscovery)
{
    build();
    model->list_mode = 1;
    frame(pvs_netplay_page_browser);
    frame(pvs_netplay_page_browser);
    // Two frames give one refresh but two pumps: the list is asked for once, while the provider is
    // pumped on each frame.
    EXPECT_EQ(np.count("refresh"), 1);
    EXPECT_EQ(np.count("pump"), 2);
    EXPECT_EQ(np.count("set_lan_discovery 1"), 3);  // the refresh's and one per frame
    model->list_mode = 2;
    frame(pvs_netplay_page_browser);
    // A change of the list mode reaches the provider with the next frame, and this time without a
    // refresh adding a second call.
    EXPECT_EQ(np.count("set_lan_discovery 2"), 1);
}

TEST_F(BrowserPages, MatchReadyLaunches)
{
    build();
    // With match_ready at 0 the page must not ask for a session; once it is 1 the next frame does.
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(np.count("session_get"), 0);
    np.match_ready = 1;
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(np.count("session_get"), 1);
}

TEST_F(BrowserPages, LobbyTableSkipsFailedEntriesAndShowsTagsPlayersSpectatorsAndLatency)
{
    // Five lobbies, each for its own cases: a has spectator places, gone fails to load, link has
    // both tags and an estimated latency, locked has no name and no known latency, and kind has
    // one tag and spectators without a maximum.
    LobbyInfo a = lobby("Friday Races", "gb", 1, 2, 42);
    a.spectators_allowed = 1;
    a.spectator_max = 4;
    a.spectators = 3;
    LobbyInfo gone = lobby("Gone", "fr", 1, 2, 10);
    LobbyInfo link = lobby("Link", "de", 3, 4, 85);
    link.kind = 1;
    link.locked = 1;
    link.latency_estimated = 1;
    LobbyInfo locked = lobby("", "", 2, 2, -1);
    locked.locked = 1;
    LobbyInfo kind = lobby("Pairs", "", 1, 4, 7);
    kind.kind = 1;
    kind.spectators_allowed = 1;  // no maximum: "No"
    np.lobbies = {a, gone, link, locked, kind};
    // Index 1 is the "Gone" lobby. The rows after it must still appear, which leaves four "Join"
    // buttons for five entries.
    np.failing_lobbies = {1};
    build();
    model->list_mode = 2;
    frame(pvs_netplay_page_browser);
    EXPECT_TRUE(drawn("Friday Races"));
    EXPECT_FALSE(drawn("Gone"));
    EXPECT_TRUE(drawn("Link  [ZEZ-Odur] [locked]"));
    EXPECT_TRUE(drawn("Unnamed lobby  [locked]"));
    EXPECT_TRUE(drawn("Pairs  [ZEZ-Odur]"));
    EXPECT_EQ(drawn_count("Join"), 4);
    EXPECT_TRUE(drawn("1/2"));
    EXPECT_TRUE(drawn("3/4"));
    // The three are link and locked, which allow no spectators, and kind, whose maximum is 0.
    // Friday Races has a maximum of 4 and so is not among them.
    EXPECT_EQ(drawn_count("No"), 3);
    EXPECT_TRUE(drawn("42 ms"));
    // The tilde comes from latency_estimated; the measured 42 and 7 go without it.
    EXPECT_TRUE(drawn("~85 ms"));
    EXPECT_TRUE(drawn("\xE2\x80\x94"));
    EXPECT_TRUE(drawn("7 ms"));
    EXPECT_FALSE(drawn("No lobbies yet - host one."));
}

TEST_F(BrowserPages, EmptyLobbyListShowsOnePlaceholderRow)
{
    build();
    // The placeholder takes the place of the rows inside the table, so the heading is still drawn
    // but there is nothing to join.
    frame(pvs_netplay_page_browser);
    EXPECT_EQ(drawn_count("No lobbies yet - host one."), 1);
    EXPECT_EQ(drawn_count("Join"), 0);
    EXPECT_TRUE(drawn("LOBBIES"));
}

TEST_F(BrowserPages, ClickingARowSelectsItAndJoinJoinsIt)
{
    np.lobbies = {lobby("One", "", 1, 2, 5), lobby("Two", "", 1, 2, 5)};
    build();
    put(model->netplay_status, "old news");
    frame(pvs_netplay_page_browser);
    // The row's name is itself the control that selects it. "Two" is the second entry, hence index
    // 1, and selecting it also clears the old status.
    click("Two", pvs_netplay_page_browser);
    EXPECT_EQ(model->selected_lobby, 1);
    EXPECT_EQ(status(), "");

    // Join on the first row: selected and joined (the record has no join
    // slot, so the join stops there without a message).
    click("Join", pvs_netplay_page_browser);
    EXPECT_EQ(model->selected_lobby, 0);
    EXPECT_EQ(status(), "");
}

TEST_F(BrowserPages, JoinIsDisabledWithoutANetplayCopy)
{
    np.lobbies = {lobby("One", "", 1, 2, 5)};
    build();
    // The test changes a copy and points the model at it, leaving the profile the model was given
    // as it was. The copy has to live as long as pages are drawn with it.
    ConsoleProfile disc = *model->profile;
    disc.disc_based = 1;
    model->profile = &disc;
    frame(pvs_netplay_page_browser);
    ASSERT_TRUE(drawn("Join"));
    EXPECT_FALSE(control("Join")->enabled);
}

TEST_F(BrowserPages, PlayersOnlineHidesBlockedMarksYouAndIgnored)
{
    OnlinePlayer me = player("Robin", "acct-me", 1);
    put(me.country, "gb");
    OnlinePlayer host = player("Kai", "acct-kai");
    host.in_lobby = 1;
    host.hosting = 1;
    put(host.lobby_name, "Speedrun practice");
    OnlinePlayer guest = player("Mara", "acct-mara");
    guest.in_lobby = 1;
    OnlinePlayer blocked = player("Troll", "acct-troll");
    OnlinePlayer ignored = player("", "acct-loud");
    OnlinePlayer broken = player("Ghost", "");  // fails online_get
    np.online = {me, host, guest, blocked, ignored, broken};
    // Level 2 blocks and level 1 ignores. A blocked player disappears from the panel, while an
    // ignored one stays and is marked.
    pvs_netplay_moderation_set("acct-troll", "Troll", 2);
    pvs_netplay_moderation_set("acct-loud", "Loud", 1);
    // Blocking oneself does not hide oneself.
    pvs_netplay_moderation_set("acct-me", "Robin", 2);
    build();
    frame([&] { pvs_netplay_players_online(model.get(), &theme, &np.record); });
    EXPECT_TRUE(drawn("PLAYERS ONLINE"));
    // The heading shows the provider's full count, including the blocked player and the entry that
    // cannot be read, so it can be higher than the number of rows.
    ASSERT_TRUE(drawn("6"));
    EXPECT_EQ(control("6")->tooltip, "Players on the lobby server for this game.");
    EXPECT_TRUE(drawn("Robin"));
    EXPECT_TRUE(drawn("(you)"));
    EXPECT_FALSE(drawn("Troll"));
    EXPECT_FALSE(drawn("Ghost"));
    EXPECT_TRUE(drawn("Player"));
    EXPECT_EQ(drawn_count("(ignored)"), 1);
    ASSERT_TRUE(drawn("Hosting"));
    EXPECT_EQ(control("Hosting")->tooltip, "Speedrun practice");
    EXPECT_TRUE(drawn("In lobby"));
    // The two are the user and the ignored player. Kai shows as hosting and Mara as in a lobby,
    // and the blocked player has no row to count.
    EXPECT_EQ(drawn_count("Browsing"), 2);

    np.online.clear();
    frame([&] { pvs_netplay_players_online(model.get(), &theme, &np.record); });
    EXPECT_TRUE(drawn("Nobody else is online for this game."));
}

// The account doubles as the message id, so two lines from one account share an id, and lines
// without an account have an empty one.
ChatMessage chat_line(const char *sender, const char *account, const char *text, int own_flag)
{
    ChatMessage c{};
    put(c.sender, sender);
    put(c.sender_account_id, account);
    put(c.text, text);
    put(c.message_id, account);
    c.own = own_flag;
    return c;
}

// The provider marks every line under the user's display name as the user's
// own; the server chat decides by the account the user is signed in with, so
// another account with that name is hidden when ignored or blocked, and the
// user's own lines show whatever the flag says.
TEST_F(BrowserPages, ServerChatTellsTheUsersOwnLinesByAccountNotByName)
{
    // Three accounts share the name "Robin", and the self flag on acct-me alone tells which is the
    // user's. Deciding by name would treat all three as the user.
    np.online = {player("Robin", "acct-me", 1), player("Robin", "acct-twin"), player("Robin", "acct-copy"),
                 player("Kai", "acct-kai")};
    np.server_chat = {chat_line("Robin", "acct-me", "my line, flagged", 1),
                      chat_line("Robin", "acct-me", "my line, unflagged", 0),
                      chat_line("Robin", "acct-twin", "ignored twin speaks", 1),
                      chat_line("Robin", "acct-copy", "blocked copy speaks", 1),
                      chat_line("Kai", "acct-kai", "kai speaks", 0)};
    // One twin is ignored and the other blocked, because in the chat both levels hide the lines,
    // unlike in the players-online panel.
    pvs_netplay_moderation_set("acct-twin", "Robin", 1);
    pvs_netplay_moderation_set("acct-copy", "Robin", 2);
    build();
    model->list_mode = 2;
    frame(pvs_netplay_page_browser);
    frame(pvs_netplay_page_browser);
    ASSERT_TRUE(drawn("SERVER CHAT"));
    EXPECT_TRUE(drawn("my line, flagged"));
    EXPECT_TRUE(drawn("my line, unflagged"));
    EXPECT_TRUE(drawn("kai speaks"));
    EXPECT_FALSE(drawn("ignored twin speaks")) << "an ignored account with the user's name";
    EXPECT_FALSE(drawn("blocked copy speaks")) << "a blocked account with the user's name";
}

// A line the provider marks as the user's own but that carries no account
// id is the user's own, though the user's account is known: drawn without a
// player menu. An unmarked line without an account id is somebody else's,
// with the menu that says a signed-out player cannot be ignored.
TEST_F(BrowserPages, ServerChatLineWithoutAnAccountIdIsOwnByTheProvidersMark)
{
    np.online = {player("Robin", "acct-me", 1), player("Kai", "acct-kai")};
    np.server_chat = {chat_line("Robin", "", "my line, no account", 1),
                      chat_line("Wren", "", "a signed-out player speaks", 0)};
    build();
    model->list_mode = 2;
    auto page = [&] { pvs_netplay_page_browser(model.get(), &theme); };
    // Right-clicks the sender drawn on the line of `text`; whether a menu
    // opened.
    auto menu_opens = [&](const char *sender, const char *text) {
        frame(page);
        frame(page);
        const PvsDrawnControl *line = control(text);
        if (!line) {
            ADD_FAILURE() << "not drawn: " << text;
            return false;
        }
        // The negative start means "not found". The sender's name can also be drawn elsewhere, for
        // example in the list of players online, so the name is accepted only if its top edge is
        // level with that of the message.
        ImVec2 at(-1.0f, -1.0f);
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            if (c.label == sender && c.min.y == line->min.y)
                at = ImVec2((c.min.x + c.max.x) / 2, (c.min.y + c.max.y) / 2);
        if (at.x < 0.0f) {
            ADD_FAILURE() << "no sender " << sender << " beside " << text;
            return false;
        }
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame(page);
        io.AddMouseButtonEvent(ImGuiMouseButton_Right, true);
        frame(page);
        io.AddMouseButtonEvent(ImGuiMouseButton_Right, false);
        frame(page);
        // Read from ImGui's internal state after the release, since the menu is not looked up by
        // its label. This is what the internal header is included for.
        bool open = !ImGui::GetCurrentContext()->OpenPopupStack.empty();
        // A left click far outside closes an open menu. Without it the next call would find the
        // old menu still open and report it as its own.
        io.AddMousePosEvent(-1000.0f, -1000.0f);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame(page);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame(page);
        EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty()) << "the menu closes again";
        return open;
    };
    frame(page);
    ASSERT_TRUE(drawn("SERVER CHAT"));
    EXPECT_FALSE(menu_opens("Robin", "my line, no account"));
    EXPECT_TRUE(menu_opens("Wren", "a signed-out player speaks"));
}

// ---- Country flag ----

class CountryFlag : public emojitest::EmojiTest {
protected:
    LauncherTheme theme = pvs_theme_default();
    // Draws the flag alone in one frame and returns a copy of what was drawn, so results of
    // several calls can be compared. If moved is given it receives how far the cursor went, which
    // shows whether the call took up any space.
    std::vector<PvsDrawnControl> draw(const char *code, ImVec2 *moved = nullptr)
    {
        std::vector<PvsDrawnControl> out;
        scope.frame([&] {
            pvs_page_clear_drawn_controls();
            ImVec2 before = ImGui::GetCursorScreenPos();
            pvs_netplay_country_flag(&theme, code);
            if (moved) {
                ImVec2 after = ImGui::GetCursorScreenPos();
                *moved = ImVec2(after.x - before.x, after.y - before.y);
            }
            out = pvs_page_drawn_controls();
        });
        return out;
    }
    uitest::ImGuiContextScope scope;
};

TEST_F(CountryFlag, EitherCaseDrawsTheSameFlagAndNonLettersNothing)
{
    pvs_emoji_set_renderer(emojitest::FakeRenderer::render, "fake");
    auto upper = draw("GB");
    auto lower = draw("gb");
    ASSERT_EQ(upper.size(), 1u);
    ASSERT_EQ(lower.size(), 1u);
    // Each letter maps to the regional indicator at 0x1F1E6 plus its place in the alphabet: G is 6
    // and gives 0x1F1EC, B is 1 and gives 0x1F1E7.
    EXPECT_EQ(upper[0].label, emojitest::utf8({0x1F1EC, 0x1F1E7}));
    EXPECT_EQ(lower[0].label, upper[0].label);
    EXPECT_EQ(lower[0].tooltip, "GB");

    // Starts away from zero, so the zeros below must have been written by draw(). A code that is
    // not two letters draws nothing and leaves the cursor where it was.
    ImVec2 moved(1, 1);
    EXPECT_TRUE(draw("g1", &moved).empty());
    EXPECT_EQ(moved.x, 0.0f);
    EXPECT_EQ(moved.y, 0.0f);
    EXPECT_TRUE(draw("", &moved).empty());
    EXPECT_TRUE(draw(nullptr).empty());
}

TEST_F(CountryFlag, WithoutAFlagRendererTheLettersShowInBrackets)
{
    // The system renderer of the other platform draws no flags; without a
    // sheet cell the letters stand in.
    pvs_emoji_set_renderer(emojitest::FakeRenderer::render, "directwrite");
    auto shown = draw("jp");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].label, "[JP]");

    // A sheet with the pair's cell: the flag again.
    testutil::TempDir tmp;
    // A sheet of 26 by 26 cells, here one pixel each, with four bytes per pixel. All cells start
    // fully transparent.
    std::vector<uint8_t> px(26 * 26 * 4, 0);
    // The first letter picks the row and the second the column. J is 9 and P is 15, so the cell is
    // 9 * 26 + 15 = 249 and its bytes start at 996.
    size_t cell = size_t(('J' - 'A') * 26 + ('P' - 'A')) * 4;
    // Sets the alpha byte, at 999 for this cell. One visible pixel is enough for the pair to count
    // as present; the cell for GB stays transparent and so still gives "[GB]".
    px[cell + 3] = 255;
    std::string sheet = (tmp / "flags.png").string();
    ASSERT_TRUE(stbi_write_png(sheet.c_str(), 26, 26, 4, px.data(), 26 * 4));
    ASSERT_EQ(pvs_emoji_load_flag_sheet(sheet.c_str()), 1);
    shown = draw("jp");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].label, emojitest::utf8({0x1F1EF, 0x1F1F5}));
    EXPECT_EQ(draw("GB")[0].label, "[GB]");

    // No renderer at all.
    pvs_emoji_unload_flag_sheet();
    // This renderer fails for every text. With the sheet unloaded as well there is no source left
    // for a flag, and the letters remain.
    pvs_emoji_set_renderer([](const char *, int, int, EmojiBitmap *) { return 0; }, "none");
    EXPECT_EQ(draw("gb")[0].label, "[GB]");
}

// ---- Footer actions ----

TEST_F(BrowserPages, HostLobbyWithoutANetplayCopyOnlyExplains)
{
    build();
    ConsoleProfile disc = *model->profile;
    disc.disc_based = 1;
    model->profile = &disc;
    // The disc is checked before the player name and before the popup opens, so a refused call
    // changes the status and neither popup flag.
    pvs_netplay_open_host_lobby(model.get());
    EXPECT_EQ(status(), "Mount the supported .cue dump before hosting.");
    EXPECT_EQ(model->popup_host_lobby, 0);
    // A note on the disc says more than the general advice, so it takes its place in the status.
    put(model->disc_identity.note, "Track 2 is missing from the .cue sheet.");
    pvs_netplay_open_host_lobby(model.get());
    EXPECT_EQ(status(), "Track 2 is missing from the .cue sheet.");
    EXPECT_EQ(model->popup_host_lobby, 0);
    EXPECT_EQ(model->popup_player_name, 0);
}

TEST_F(BrowserPages, HostLobbyAsksForANameFirstThenPresetsTheLobby)
{
    prefs.player_name[0] = '\0';
    build();
    // Without a name the call opens the name prompt and stops. The host popup does not follow by
    // itself: the call has to be made again once there is a name.
    pvs_netplay_open_host_lobby(model.get());
    EXPECT_EQ(model->popup_player_name, 1);
    EXPECT_EQ(model->popup_host_lobby, 0);

    model->popup_player_name = 0;
    put(model->prefs.player_name, "Robin");
    // A password from an earlier lobby, there to show that opening the popup empties the field.
    put(model->host_password, "secret");
    model->list_mode = 2;
    // Online mode without a connection: opening the popup has to start connecting, which the log
    // shows as one call.
    np.connected = 0;
    pvs_netplay_open_host_lobby(model.get());
    EXPECT_EQ(model->popup_host_lobby, 1);
    EXPECT_EQ(model->host_lan_only, 0);
    EXPECT_STREQ(model->lobby_name_edit, "Robin's Lobby");
    EXPECT_STREQ(model->host_password, "");
    EXPECT_EQ(np.count("connect"), 1);
    EXPECT_STRNE(model->lan_ip, "Detecting...");

    // LAN: no connect; a lobby name already there stays; a signed-in
    // account names an empty one.
    model->popup_host_lobby = 0;
    // The provider is still not connected, so the unchanged count below shows that it is the LAN
    // mode that keeps the call from connecting.
    model->list_mode = 1;
    put(model->lobby_name_edit, "Mine");
    pvs_netplay_open_host_lobby(model.get());
    EXPECT_EQ(model->host_lan_only, 1);
    EXPECT_EQ(np.count("connect"), 1);
    EXPECT_STREQ(model->lobby_name_edit, "Mine");
    np.state = 2;
    np.account = "Robin D";
    // Only an empty name is filled in. The account name goes before the player name, so the result
    // is "Robin D's Lobby" and not "Robin's Lobby".
    model->lobby_name_edit[0] = '\0';
    pvs_netplay_open_host_lobby(model.get());
    EXPECT_STREQ(model->lobby_name_edit, "Robin D's Lobby");
}

TEST_F(BrowserPages, NetworkSettingsReloadTheUrl)
{
    build();
    // Text typed earlier without saving. Opening the window must replace it with the address the
    // provider reports.
    put(model->lobby_url, "typed but not saved");
    pvs_netplay_open_network_settings(model.get());
    EXPECT_STREQ(model->lobby_url, "wss://lobby.test");
    EXPECT_EQ(model->popup_network_settings, 1);
    // A provider may leave this slot out; the field is then emptied and does not keep the address
    // from the call above.
    np.record.lobby_url = nullptr;
    pvs_netplay_open_network_settings(model.get());
    EXPECT_STREQ(model->lobby_url, "");
}

TEST_F(BrowserPages, AutomatchLeavesChoosesOrJoinsWithItsFailureText)
{
    build();
    // While the player is in the queue, the same action means leave, and it must not join again in
    // the same call.
    np.automatch_state = 1;
    pvs_netplay_automatch_toggle(model.get());
    EXPECT_EQ(np.count("automatch_leave"), 1);
    EXPECT_EQ(np.count("automatch_join []"), 0);

    np.automatch_state = 0;
    // With several queues the player has to choose, so the call opens the list and joins nothing.
    np.queue_count = 3;
    pvs_netplay_automatch_toggle(model.get());
    EXPECT_EQ(model->popup_automatch_queues, 1);
    EXPECT_EQ(np.count("automatch_join []"), 0);

    np.queue_count = 1;
    // The join fails. The provider's message is shown as it is, and a fixed text takes its place
    // when that message is empty.
    np.join_result = 1;
    np.mm_message = "Cooldown: 30 s left";
    pvs_netplay_automatch_toggle(model.get());
    EXPECT_EQ(np.count("automatch_join []"), 1);
    EXPECT_EQ(status(), "Cooldown: 30 s left");
    np.mm_message.clear();
    pvs_netplay_automatch_toggle(model.get());
    EXPECT_EQ(status(), "Could not join the automatch queue.");
    np.join_result = 0;
    // A successful join clears the failure text left by the call before.
    pvs_netplay_automatch_toggle(model.get());
    EXPECT_EQ(status(), "");
}

} // namespace
