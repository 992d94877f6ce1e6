// The automatch queue chooser and "Match found", the offer of an opponent
// the matchmaker paired this player with.
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_text.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/netplay/ui_popups.h"

#include "launcher/pages/pages.h"
#include "launcher/ui/theme.h"

#include <imgui.h>

#include <cstdio>
#include <string>

using pvs_np::call;
using pvs_np::has;
using pvs_np::run;
using NP = NetplayProvider;

namespace {

// Draws two separate popups from one per-frame call. The queue chooser is opened by a flag in the
// model, and a pick joins the queue and closes it. "Match found" follows the provider's automatch
// state instead: 2 is an offer to answer, 3 an offer this player has accepted, and any other state
// closes it. The entry point must therefore keep being called while the chooser is closed, or an
// offer would not appear.
const char kMatchFound[] = "Match found";

const NetplayProvider *provider_of(const LauncherModel *m)
{
    // The one place that decides whether netplay can be used: a provider that is set but not
    // marked available counts as none.
    return m && m->netplay_available ? m->netplay_provider : nullptr;
}

void queue_list(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np)
{
    int count = call(np, &NP::automatch_queue_count, 0);
    if (count <= 0 || !has(np, &NP::automatch_queue_count)) {
        pvs_popup::text_in(t->warn, "This server has no automatch queues.");
        return;
    }
    for (int i = 0; i < count; i++) {
        AutomatchQueue q{};
        // A queue that cannot be read is skipped and the others are still listed.
        if (!call(np, &NP::automatch_queue_get, 0, i, &q))
            continue;
        // The fields are ended before they are used as C strings, here and for the offer below.
        pvs_np_end(q.name);
        pvs_np_end(q.title);
        pvs_np_end(q.description);
        pvs_np_end(q.release);
        // Players see the title, or the name when there is no title; joining and the control
        // record use the name.
        std::string shown = pvs_popup::plain_label(q.title[0] ? q.title : q.name);
        // Two queues with the same title would otherwise share a button id.
        ImGui::PushID(i);
        bool pressed = ImGui::Button(shown.c_str(), ImVec2(280.0f, 34.0f));
        pvs_page_record_control(("queue:" + std::string(q.name)).c_str(), true);
        ImGui::PopID();
        if (q.description[0])
            pvs_popup::wrapped_in(t->text_muted, q.description, 460.0f);
        if (q.release[0]) {
            std::string release = std::string("Release ") + q.release;
            pvs_popup::text_in(t->text_muted, release.c_str());
        }
        // Handled after the description and release lines so the row is drawn whole. Returning
        // ends the list at the first press, so one frame joins at most one queue.
        if (pressed) {
            pvs_netplay_automatch_pick(m, q.name);
            // Closes whether or not the join worked; a failure is told in the model's status line.
            pvs_popup::close(m->popup_automatch_queues);
            return;
        }
    }
}

void queue_chooser_body(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np)
{
    pvs_popup::wrapped_in(t->text,
                          "Pick a queue. The server owns these settings for the whole match -- both players agreed "
                          "to them by queueing here, so neither side can change them once a pair is found.",
                          460.0f);
    queue_list(m, t, np);
    // A pick in queue_list has just closed the popup and cleared its flag, so Cancel must not be
    // drawn or close it a second time.
    if (!m->popup_automatch_queues)
        return;
    if (pvs_page_button("Cancel", ImVec2(120.0f, 0.0f)))
        pvs_popup::close(m->popup_automatch_queues);
}

void offer_lines(const LauncherTheme *t, const MatchOffer &o)
{
    pvs_netplay_country_flag(t, o.country);
    ImGui::TextUnformatted(o.opponent_name[0] ? o.opponent_name : "Opponent");
    if (o.handle[0]) {
        std::string handle = std::string("@") + o.handle;
        pvs_popup::text_in(t->text_muted, handle.c_str());
    }
    std::string queue = std::string("Queue: ") + o.queue;
    pvs_popup::text_in(t->text_muted, queue.c_str());
    char latency[64];
    // A negative latency means unknown; 0 is a real value and reads "~0 ms".
    if (o.latency_ms >= 0)
        std::snprintf(latency, sizeof latency, "Estimated latency: ~%d ms", int(o.latency_ms));
    else
        std::snprintf(latency, sizeof latency, "Estimated latency: unknown");
    pvs_popup::text_in(t->text_muted, latency);
}

void match_found_body(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, int state)
{
    MatchOffer o{};
    // Without offer details the popup still appears and can be answered; only the opponent's lines
    // and the countdown are missing.
    bool offer = call(np, &NP::match_offer_get, 0, &o) != 0;
    if (offer) {
        pvs_np_end(o.opponent_name);
        pvs_np_end(o.handle);
        pvs_np_end(o.country);
        pvs_np_end(o.queue);
        offer_lines(t, o);
    } else {
        ImGui::TextUnformatted("An opponent is ready.");
    }
    // This player has already accepted, so it returns before the buttons and no second answer can
    // be sent.
    if (state == 3) {
        std::string who = offer && o.opponent_name[0] ? o.opponent_name : "the other player";
        std::string waiting = "Waiting for " + who + " to accept...";
        pvs_popup::text_in(t->highlight, waiting.c_str());
        ImGui::TextUnformatted("If they decline you go back to the front of the queue, not the back.");
        return;
    }
    if (offer) {
        char left[48];
        std::snprintf(left, sizeof left, "Auto-declines in %ds", int(o.seconds_left));
        // The colour turns to a warning for the last five seconds: 6 is still plain, 5 is not.
        pvs_popup::text_in(o.seconds_left > 5 ? t->text : t->warn, left);
    }
    // Neither button closes the popup. The answer changes the provider's state, and match_found
    // reacts to that on a later frame.
    if (pvs_page_button("Accept", ImVec2(140.0f, 34.0f)))
        run(np, &NP::match_offer_answer, 1);
    ImGui::SameLine();
    if (pvs_page_button("Decline", ImVec2(140.0f, 34.0f)))
        run(np, &NP::match_offer_answer, 0);
    pvs_popup::text_in(t->text_muted, "Declining or letting this lapse puts you on a short queue cooldown.");
    (void)m;
}

// Opens "Match found" once when an offer arrives and closes it when the
// offer is gone.
void match_found(LauncherModel *m, const LauncherTheme *t)
{
    const NetplayProvider *np = provider_of(m);
    int state = call(np, &NP::automatch_state, 0);
    bool offered = state == 2 || state == 3;
    if (!offered) {
        // Reset so that the next offer can open the popup again.
        m->match_found_open = 0;
        // ImGui closes only the popup being drawn, so it has to be begun once more before it can
        // be closed.
        if (ImGui::IsPopupOpen(kMatchFound) && ImGui::BeginPopupModal(kMatchFound)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    // Opening now would replace another popup at this level, so the offer waits until that one is
    // gone. The flag is set only on opening, which makes this happen once per offer.
    if (!m->match_found_open && !ImGui::IsPopupOpen(0, ImGuiPopupFlags_AnyPopupId)) {
        m->match_found_open = 1;
        ImGui::OpenPopup(kMatchFound);
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kMatchFound, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;
    match_found_body(m, t, np, state);
    ImGui::EndPopup();
}

} // namespace

void pvs_netplay_automatch_pick(LauncherModel *m, const char *queue)
{
    const NetplayProvider *np = provider_of(m);
    if (!np)
        return;
    // Nonzero is a failure, as is the -1 fallback given here. The provider's own reason is
    // preferred, with a general text when it is empty; success clears an older message.
    if (call(np, &NP::automatch_join, -1, queue ? queue : "") != 0) {
        std::string why = pvs_np::text(np, &NP::matchmaking_message);
        pvs_netplay_copy_cut(m->netplay_status, sizeof m->netplay_status,
                             why.empty() ? "Could not join the automatch queue." : why.c_str());
    } else {
        m->netplay_status[0] = '\0';
    }
}

extern "C" void pvs_netplay_popup_automatch(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m)
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    const NetplayProvider *np = provider_of(m);
    // Drops a pending request, so the chooser does not pop up by itself once a provider becomes
    // available.
    if (!np)
        m->popup_automatch_queues = 0;
    if (np && pvs_popup::begin("Automatch", m->popup_automatch_queues)) {
        queue_chooser_body(m, t, np);
        pvs_popup::end();
    }
    match_found(m, t);
}
