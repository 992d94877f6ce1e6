// The right-click menu of a player's name in online mode: ignore, block,
// report the message and open the moderation list.
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"

#include "launcher/model_internal.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <imgui.h>

namespace {

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// Menu items are no recorded controls: their hover texts are only shown.
const PvsHover kMenuTip{.record = PvsTipRecord::never};

// Draws the items for a player with an account. Both moderation states are read once before the
// first item, so a click on one item does not change how the rest of the menu looks in the same
// frame. The level handed to pvs_netplay_moderation_set is 0 for none, 1 for ignore and 2 for
// block.
void list_items(LauncherModel *m, const char *account_id, const char *name, const char *message_id)
{
    bool blocked = pvs_netplay_moderation_is_blocked(account_id);
    bool listed = pvs_netplay_moderation_is_listed(account_id);
    // Greyed out while the player is blocked, so a click here cannot lower level 2 to 0 or 1.
    if (ImGui::MenuItem(pvs_widget_label("Ignore Player"), nullptr, listed, !blocked))
        pvs_netplay_moderation_set(account_id, name, listed ? 0 : 1);
    pvs_page_hover(blocked ? "Already blocked, which includes this"
                           : "Hide their chat. They can still be in your lobby.",
                   kMenuTip);
    // Unblocking goes straight to 0, not back to ignore: a player taken from 1 to 2 and then
    // unblocked ends up with no entry level at all.
    if (ImGui::MenuItem(pvs_widget_label("Block Player"), nullptr, blocked))
        pvs_netplay_moderation_set(account_id, name, blocked ? 0 : 2);
    pvs_page_hover("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.", kMenuTip);
    // A caller without a chat line passes a null or empty message id and gets no report item.
    if (message_id && message_id[0] && pvs_np::has(m->netplay_provider, &NetplayProvider::report_message)) {
        ImGui::Separator();
        if (ImGui::MenuItem(pvs_widget_label("Report Message..."))) {
            // The popup works from the model, so the line's id and name are copied there, and the
            // reason, note and error of an earlier report are reset before the popup flag is set.
            pvs_copy_text(m->report_message_id, sizeof m->report_message_id, message_id);
            pvs_copy_text(m->report_player_name, sizeof m->report_player_name, name && name[0] ? name : "Player");
            m->report_reason = 0;
            m->report_note[0] = '\0';
            m->report_error[0] = '\0';
            m->popup_report = 1;
        }
        pvs_page_hover("Send this line to the server's moderation queue. The server records what IT relayed, not text "
                       "from here.",
                       kMenuTip);
    }
    ImGui::Separator();
    if (ImGui::MenuItem(pvs_widget_label("Moderation list...")))
        m->popup_moderation = 1;
}

} // namespace

// Call this right after drawing the name: the popup opens on a right-click of the last ImGui item.
// Its id is fixed, so names drawn in a list need an ID scope of their own.
extern "C" void pvs_netplay_player_menu(LauncherModel *m, const LauncherTheme *theme, const char *account_id,
                                        const char *name, const char *message_id)
{
    if (!m || !m->netplay_available || m->list_mode != 2)
        return;
    if (!ImGui::BeginPopupContextItem("##player_menu"))
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextUnformatted(name && name[0] ? name : "Player");
    ImGui::PopStyleColor();
    ImGui::Separator();
    // Moderation is keyed by account id, so a player without one gets an explanation instead of
    // items.
    if (account_id && account_id[0]) {
        list_items(m, account_id, name ? name : "", message_id);
    } else {
        ImGui::TextUnformatted(pvs_widget_label("Signed-out players cannot be ignored:"));
        ImGui::TextUnformatted(pvs_widget_label("there is no account to remember."));
    }
    ImGui::EndPopup();
}
