// "Ignored & Blocked" (the player's own moderation list) and "Report
// Message" (one chat line sent to the server's moderation queue).
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/netplay/ui_popups.h"

#include "launcher/pages/pages.h"
#include "launcher/ui/theme.h"

#include <imgui.h>

#include <string>

using pvs_np::has;
using NP = NetplayProvider;

namespace {

// Draws the moderation list and the report popup. The list is read entry by entry on each drawn
// frame, and a removal goes straight to pvs_netplay_moderation_set. A report starts from the
// message id, player name and reason held in the model; report_body lets the user edit reason and
// note, and pvs_netplay_report_send passes them to the provider. The reason is stored as an index
// into kReasons, and the lookups go through pvs_netplay_report_reason_index so that a bad value
// cannot reach past the table.
struct Reason {
    // Sent to the provider's report_message; the user never sees it in the combo.
    const char *key;
    // Only for display, so it can be reworded without changing what is sent.
    const char *label;
};

// The order fixes the meaning of report_reason, and entry 0 is the fallback for a bad index. The
// length 7 is repeated in the combo's loop and in pvs_netplay_report_reason_index, so all three
// change together.
const Reason kReasons[7] = {{"harassment", "Harassment"},   {"hate_speech", "Hate speech"},
                            {"threats", "Threats"},         {"sexual_content", "Sexual content"},
                            {"spam", "Spam"},               {"cheating_claim", "Cheating claim"},
                            {"other", "Something else"}};

// Null when netplay is unavailable, which also keeps the Send Report button disabled.
const NetplayProvider *provider_of(const LauncherModel *m)
{
    return m && m->netplay_available ? m->netplay_provider : nullptr;
}

// One row of the list; false when the entry was removed (the list ends for
// this frame).
bool moderation_row(const LauncherTheme *t, int index)
{
    char id[40] = "", label[64] = "";
    int state = 0;
    // An entry that cannot be read is skipped without a row, and true lets the loop go on to the
    // next one.
    if (!pvs_netplay_moderation_entry(index, id, sizeof id, label, sizeof label, &state))
        return true;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label[0] ? label : "(unknown)");
    ImGui::TableSetColumnIndex(1);
    ImGui::AlignTextToFramePadding();
    // State 2 is the blocked one; any other value is shown as ignored.
    if (state == 2)
        pvs_popup::text_in(t->warn, "Blocked");
    else
        pvs_popup::text_in(t->text_muted, "Ignored");
    ImGui::TableSetColumnIndex(2);
    // Every row has a button called "Remove", so the index keeps their ImGui IDs apart.
    ImGui::PushID(index);
    bool remove = ImGui::Button("Remove", ImVec2(84.0f, 0.0f));
    ImGui::PopID();
    // Recorded under the entry's id and not its row, so the name stays the same when rows move.
    pvs_page_record_control(("Remove:" + std::string(id)).c_str(), true);
    if (!remove)
        return true;
    // State 0 takes the entry off the list. The count and the indexes the caller is looping over
    // are then out of date, so it is told to stop; the next frame draws the shorter list.
    pvs_netplay_moderation_set(id, "", 0);
    return false;
}

void moderation_body(LauncherModel *m, const LauncherTheme *t)
{
    int count = pvs_netplay_moderation_count();
    if (count <= 0) {
        ImGui::TextUnformatted("Nobody is ignored or blocked.");
        pvs_popup::text_in(t->text_muted, "Right-click a player's name to add one.");
    } else {
        pvs_popup::wrapped_in(t->text,
                              "Names are only labels -- the list follows the account, so renaming does not escape it.",
                              470.0f);
        if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableHeadersRow();
            for (int i = 0; i < count; i++)
                if (!moderation_row(t, i))
                    break;
            ImGui::EndTable();
        }
    }
    if (pvs_page_button("Close", ImVec2(120.0f, 0.0f)))
        pvs_popup::close(m->popup_moderation);
}

void report_body(LauncherModel *m, const LauncherTheme *t)
{
    // Corrected before it indexes kReasons below: a stored 9 becomes 0 and the combo shows
    // "Harassment".
    m->report_reason = pvs_netplay_report_reason_index(m->report_reason);
    pvs_popup::text_in(t->text_muted, "Reporting a message from");
    ImGui::SameLine();
    ImGui::TextUnformatted(m->report_player_name);
    pvs_popup::text_in(t->text_muted, "Reason");
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::BeginCombo("##report_reason", kReasons[m->report_reason].label)) {
        for (int i = 0; i < 7; i++)
            if (ImGui::Selectable(kReasons[i].label, i == m->report_reason))
                m->report_reason = i;
        ImGui::EndCombo();
    }
    pvs_page_record_control("##report_reason", true);
    pvs_popup::text_in(t->text_muted, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460.0f);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", m->report_note, sizeof m->report_note);
    pvs_page_record_control("##report_note", true);
    pvs_popup::wrapped_in(t->text,
                          "The server already has the message and records its own copy, along with a little of the "
                          "conversation around it. Nothing is sent from here except the reason and your note.",
                          460.0f);
    // A failed send sets this text further down, so it appears on the next frame.
    if (m->report_error[0])
        pvs_popup::wrapped_in(t->warn, m->report_error, 460.0f);
    if (pvs_page_button("Cancel", ImVec2(120.0f, 0.0f))) {
        pvs_popup::close(m->popup_report);
        return;
    }
    ImGui::SameLine();
    // The send runs only on a click while enabled. It clears the flag on success, leaving the
    // ImGui popup to be closed here.
    if (pvs_page_button("Send Report", ImVec2(150.0f, 0.0f), pvs_netplay_report_send_enabled(m)) &&
        pvs_netplay_report_send(m))
        ImGui::CloseCurrentPopup();
}

} // namespace

// Answers an index that fits kReasons: 6 stays 6, while 7 and -1 both become 0.
int pvs_netplay_report_reason_index(int index)
{
    return index >= 0 && index < 7 ? index : 0;
}

const char *pvs_netplay_report_reason_key(int index)
{
    return kReasons[pvs_netplay_report_reason_index(index)].key;
}

const char *pvs_netplay_report_reason_label(int index)
{
    return kReasons[pvs_netplay_report_reason_index(index)].label;
}

// Needs a message id as well as a provider that offers report_message. The note is optional and
// not tested.
bool pvs_netplay_report_send_enabled(const LauncherModel *m)
{
    return m && has(provider_of(m), &NP::report_message) && m->report_message_id[0];
}

bool pvs_netplay_report_send(LauncherModel *m)
{
    if (!pvs_netplay_report_send_enabled(m))
        return false;
    const NetplayProvider *np = provider_of(m);
    // The callback takes an array of ids with a count; this popup reports one message at a time.
    const char *ids[1] = {m->report_message_id};
    int r = np->report_message(np->context, ids, 1, pvs_netplay_report_reason_key(m->report_reason), m->report_note);
    // The popup stays open with reason and note intact, so the user can send again.
    if (r != 0) {
        pvs_netplay_copy_cut(m->report_error, sizeof m->report_error,
                             "Could not send the report. Are you still connected?");
        return false;
    }
    m->popup_report = 0;
    // The popup is about to close, so the confirmation goes to the shared status line instead of
    // report_error.
    pvs_netplay_copy_cut(m->netplay_status, sizeof m->netplay_status, "Report sent to the moderation queue.");
    return true;
}

extern "C" void pvs_netplay_popup_moderation(LauncherModel *m, const LauncherTheme *theme)
{
    // The body and end run only after begin answers true, since ImGui allows EndPopup only for a
    // popup that was begun.
    if (!m || !pvs_popup::begin("Ignored & Blocked", m->popup_moderation, 520.0f))
        return;
    moderation_body(m, theme ? theme : pvs_theme_current());
    pvs_popup::end();
}

extern "C" void pvs_netplay_popup_report(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m || !pvs_popup::begin("Report Message", m->popup_report, 520.0f))
        return;
    report_body(m, theme ? theme : pvs_theme_current());
    pvs_popup::end();
}
