// Page 8 (LAN / Direct IP or online play, with the saved sign-in wait), its
// two cards, page 9 (Discord sign-in through the provider) and the sign-in
// block of the "Player Name" popup.
#include "launcher/netplay/ui_browser_internal.h"

#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <imgui_internal.h>

#include <algorithm>

using namespace pvs_browser;
using NP = NetplayProvider;

namespace {

// Draws the choice between LAN and online play, the Discord sign-in page and the sign-in block of
// the name popup. Both pages pump the provider first and then read its sign-in state, so a
// finished sign-in is found by asking again on the next frame, not through a callback. The code
// acts on three state numbers: 1 while a sign-in is pending, 2 when signed in and 3 when it failed
// and an error text may exist. Wait times are kept in the shared process state, where a negative
// start time means the timer is not running.
constexpr double kSavedSignInWait = 5.0;
// Seconds a browser sign-in may stay pending before the page offers the retry button.
constexpr double kRetryAfter = 10.0;

const char kModeIntro[] = "How do you want to play? You can change this any time by coming back here.";
const char kLanText[] =
    "Play with someone on your network, or connect straight to an address they give you. No account, no lobby "
    "server.";
const char kOnlineSignIn[] =
    "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
const char kOnlineGuest[] =
    "Find players on the lobby server. This server does not offer sign-in, so you will play as a guest.";
const char kChecking[] = "Checking your saved sign-in\xE2\x80\xA6";
const char kStillChecking[] = "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest.";
const char kWaitingDiscord[] = "Waiting for Discord\xE2\x80\xA6";

void gap(float h)
{
    ImGui::Dummy(ImVec2(0.0f, h));
}

// How long the mode page has seen the saved sign-in being checked.
double saved_sign_in_elapsed()
{
    ProcessState &ps = process_state();
    double now = pvs_netplay_now();
    // The first call starts the timer and so returns 0. The start time is then kept, even when the
    // page is left and opened again: first seen at 100.0, a call at 105.0 returns 5.0, which is
    // enough to end the wait.
    if (ps.saved_sign_in_since < 0)
        ps.saved_sign_in_since = now;
    return now - ps.saved_sign_in_since;
}

void enter_lan(LauncherModel *m)
{
    m->list_mode = 1;
    pvs_set_page(m, PVS_PAGE_LOBBY_BROWSER);
    // Cleared after the page change, so the browser opens in LAN mode with no list refresh pending
    // and no status text left from earlier.
    m->list_refresh_requested = 0;
    m->netplay_status[0] = '\0';
}

void mode_cards(LauncherModel *m, const LauncherTheme &t, float card_w, bool offered, int state, bool checking,
                bool wait_over)
{
    // Drawing a card moves the cursor, so the corner is kept here to place the second card beside
    // the first and to reserve the row's height at the end.
    ImVec2 top = ImGui::GetCursorScreenPos();
    if (pvs_netplay_mode_card(&t, "lan", "LAN / Direct IP", kLanText, card_w, false))
        enter_lan(m);
    ImGui::SetCursorScreenPos(ImVec2(top.x + card_w + 24.0f, top.y));
    // The online card is disabled only during the first seconds of the saved sign-in check. If the
    // check is still running after that, the card can be pressed and leads to the sign-in page,
    // because the state is not yet 2.
    bool waiting = checking && !wait_over;
    const char *description = waiting ? kChecking : offered ? kOnlineSignIn : kOnlineGuest;
    ImGui::BeginDisabled(waiting);
    bool pressed = pvs_netplay_mode_card(&t, "online", "Online Netplay", description, card_w, true);
    ImGui::EndDisabled();
    if (pressed) {
        // A server without sign-in, or a player already signed in, goes straight to the online
        // list. Otherwise the sign-in page comes first.
        if (offered && state != 2)
            pvs_set_page(m, PVS_PAGE_SIGN_IN);
        else
            enter_online(m);
    }
    ImGui::SetCursorScreenPos(top);
    // ImGui adds the item spacing below the dummy, so it is taken off here to make the row advance
    // by exactly 190 pixels. With a spacing of 8 the dummy is 182 high.
    ImGui::Dummy(ImVec2(0.0f, 190.0f - ImGui::GetStyle().ItemSpacing.y));
}

void mode_sign_in_line(const LauncherModel *m, const LauncherTheme &t, bool offered, int state, bool checking,
                       bool wait_over)
{
    // The branches exclude one another, and without an offered sign-in none of them applies, so
    // nothing is drawn for a guest-only server.
    if (offered && state == 2) {
        text(t.text_muted, "Signed in as");
        ImGui::SameLine();
        text(t.ok, emoji(signed_in_name(m)));
    } else if (checking) {
        text(t.text_muted, wait_over ? kStillChecking : kChecking);
    } else if (offered && state == 3) {
        std::string error = pvs_np::text(provider(m), &NP::sign_in_error);
        std::string line = "Not signed in";
        // The provider's reason is added after a dash when there is one; with an empty error the
        // line stays a plain "Not signed in".
        if (!error.empty())
            line += " \xE2\x80\x94 " + error;
        text_wrapped(t.warn, line, 760.0f);
    }
}

} // namespace

// An invisible button takes the input and the card is then painted over its rectangle through the
// draw list. Returns true on the frame of the press, and leaves the cursor below the card for
// callers that stack cards.
extern "C" bool pvs_netplay_mode_card(const LauncherTheme *theme, const char *id, const char *title,
                                      const char *description, float width, bool selected)
{
    const LauncherTheme &t = theme_of(theme);
    ImVec2 top = ImGui::GetCursorScreenPos();
    // ImGui does not accept a zero width for an invisible button and reads a negative one as an
    // offset from the right edge, so a very narrow window is held at one pixel.
    ImVec2 size(std::max(width, 1.0f), 150.0f);
    bool pressed = ImGui::InvisibleButton(id ? id : "##mode_card", size);
    // This reads the flags of the last item, so it has to stay directly after the button. A
    // surrounding BeginDisabled shows up here, and ImGui then reports no hover either, which keeps
    // a disabled card from lighting up.
    bool enabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) == 0;
    bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
    ImVec2 bottom(top.x + size.x, top.y + size.y);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(top, bottom, ImGui::GetColorU32(vec(hot ? t.panel_alt : t.panel)), 10.0f);
    const float *outline = hot ? (selected ? t.accent : t.focus) : t.border;
    dl->AddRect(top, bottom, ImGui::GetColorU32(vec(outline)), 10.0f, 0, hot ? 2.0f : 1.0f);
    const char *label = pvs_widget_label(title ? title : "");
    dl->AddText(ImVec2(top.x + 20.0f, top.y + 18.0f), ImGui::GetColorU32(vec(selected ? t.highlight : t.text)),
                label);
    // The text starts 20 pixels in and wraps at the width less 48, leaving 28 free on the right: a
    // card of 420 wraps at 372.
    if (description && description[0])
        dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(top.x + 20.0f, top.y + 50.0f),
                    ImGui::GetColorU32(vec(t.text_muted)), description, nullptr, std::max(size.x - 48.0f, 1.0f));
    pvs_page_record_control(title ? title : "", enabled);
    pvs_page_record_tooltip(description ? description : "");
    ImGui::SetCursorScreenPos(top);
    // Together with the item spacing this advances 164 pixels, the card's 150 plus a gap of 14.
    ImGui::Dummy(ImVec2(size.x, 164.0f - ImGui::GetStyle().ItemSpacing.y));
    return pressed && enabled;
}

extern "C" void pvs_netplay_page_mode(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m)
        return;
    const LauncherTheme &t = theme_of(theme);
    pvs_netplay_view_size_combo(m);
    const NetplayProvider *np = provider(m);
    pvs_np::run(np, &NP::pump);
    text(t.highlight, "NETPLAY");
    float width = ImGui::GetContentRegionAvail().x;
    // Two cards and the 24 pixel gap between them must fit the region. At a width of 800 each card
    // is 385, which takes 794 in total; above 900 the fixed size takes 864.
    float card_w = width > 900.0f ? 420.0f : (width - 30.0f) / 2.0f;
    text_wrapped(t.text_muted, kModeIntro, std::min(760.0f, width));
    gap(18.0f);
    bool offered = sign_in_offered(np);
    // Without an offered sign-in the state is forced to 0, which matches none of the states the
    // helpers test for.
    int state = offered ? sign_in_state(np) : 0;
    bool checking = offered && state == 1;
    // The elapsed time is asked for only while a check is running, because asking is what starts
    // the timer. With no check running the wait counts as over.
    bool wait_over = !checking || saved_sign_in_elapsed() >= kSavedSignInWait;
    mode_cards(m, t, card_w, offered, state, checking, wait_over);
    mode_sign_in_line(m, t, offered, state, checking, wait_over);
}

extern "C" void pvs_netplay_page_sign_in(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m)
        return;
    const LauncherTheme &t = theme_of(theme);
    const NetplayProvider *np = provider(m);
    pvs_np::run(np, &NP::pump);
    int state = sign_in_state(np);
    ProcessState &ps = process_state();
    // Any state but pending stops the retry timer, so the next attempt gets its full ten seconds.
    if (state != 1)
        ps.sign_in_wait_since = -1;
    // Reached without a button press when the sign-in completes in the browser. The page draws
    // nothing more on this frame, since the player has already been moved on.
    if (state == 2) {
        enter_online(m);
        return;
    }
    text(t.highlight, "SIGN IN");
    text_wrapped(t.text,
                 "Signing in with Discord gives you a name that is yours across sessions and devices, on this "
                 "server and any other that uses it.",
                 640.0f);
    text_wrapped(t.text_muted,
                 "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back and "
                 "pick those to play without signing in.",
                 640.0f);
    gap(16.0f);
    if (state == 1) {
        double now = pvs_netplay_now();
        if (ps.sign_in_wait_since < 0)
            ps.sign_in_wait_since = now;
        text(t.highlight, kWaitingDiscord);
        text_wrapped(t.text_muted,
                     "Finish signing in on the page that opened in your browser. This screen will move on by "
                     "itself.",
                     640.0f);
        if (now - ps.sign_in_wait_since >= kRetryAfter) {
            text_wrapped(t.text_muted,
                         "Still waiting. If the browser never opened, or you closed the page, start again:", 640.0f);
            if (pvs_page_button("Retry Discord Sign In", ImVec2(240.0f, 36.0f))) {
                // The result is not used, so the page learns the outcome from the state on later
                // frames. Restarting the timer hides the retry button for another ten seconds.
                pvs_np::call(np, &NP::sign_in_start, 0);
                ps.sign_in_wait_since = pvs_netplay_now();
            }
        }
    } else {
        if (pvs_page_button("Sign in with Discord", ImVec2(240.0f, 40.0f)))
            pvs_np::call(np, &NP::sign_in_start, 0);
        std::string error = state == 3 ? pvs_np::text(np, &NP::sign_in_error) : std::string();
        if (!error.empty())
            text_wrapped(t.warn, error, 640.0f);
    }
    gap(20.0f);
    if (pvs_page_button("Back", ImVec2(120.0f, 34.0f)))
        pvs_set_page(m, PVS_PAGE_NETPLAY_MODE);
}

// Returns true when the player was signed in as the panel began drawing. It draws nothing and
// returns false when the provider cannot report a sign-in state or does not offer sign-in.
extern "C" bool pvs_netplay_sign_in_panel(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m)
        return false;
    const NetplayProvider *np = provider(m);
    if (!pvs_np::has(np, &NP::sign_in_state) || pvs_np::call(np, &NP::sign_in_offered, 0) == 0)
        return false;
    const LauncherTheme &t = theme_of(theme);
    int state = sign_in_state(np);
    if (state == 2) {
        std::string name = pvs_np::text(np, &NP::account_name);
        std::string handle = pvs_np::text(np, &NP::account_handle);
        text(t.text_muted, "Signed in as");
        ImGui::SameLine();
        text(t.ok, name.empty() ? std::string("Signed in") : emoji(name));
        if (!handle.empty()) {
            ImGui::SameLine();
            text(t.text_muted, "@" + emoji(handle));
        }
        if (pvs_page_button("Sign out", ImVec2(120.0f, 0.0f))) {
            pvs_np::run(np, &NP::sign_out);
            // An error left from an earlier name or sign-in attempt no longer applies once the
            // account is gone.
            m->player_name_error[0] = '\0';
        }
    } else if (state == 1) {
        text(t.highlight, kWaitingDiscord);
        text_wrapped(t.text, "Finish signing in on the page that opened in your browser, then come back here.",
                     360.0f);
    } else {
        text_wrapped(t.text,
                     "Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 you can "
                     "play as a guest.",
                     360.0f);
        if (pvs_page_button("Sign in with Discord", ImVec2(200.0f, 0.0f)) && pvs_np::has(np, &NP::sign_in_start)) {
            // The function pointer is called directly, which is why its presence is tested in the
            // condition above. A result other than 0 means the sign-in did not start, and the
            // popup's error line then gets the provider's reason or a general sentence.
            if (np->sign_in_start(np->context) != 0) {
                std::string error = pvs_np::text(np, &NP::sign_in_error);
                pvs_copy_text(m->player_name_error, sizeof m->player_name_error,
                              error.empty() ? "Could not start the sign-in." : error.c_str());
            } else {
                m->player_name_error[0] = '\0';
            }
        }
        std::string error = state == 3 ? pvs_np::text(np, &NP::sign_in_error) : std::string();
        if (!error.empty())
            text_wrapped(t.warn, error, 360.0f);
    }
    gap(4.0f);
    ImGui::Separator();
    gap(4.0f);
    // Uses the state read at the top, so on the frame where "Sign out" is pressed this is still
    // true.
    return state == 2;
}
