// The chat panel of the room and of the lobby browser's server chat: the
// log (ignored and blocked senders left out, system lines muted, a scroll to
// the bottom when a new line arrives) and the input line with its Send
// button.
#include "launcher/netplay/ui_room.h"

#include "launcher/model_internal.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_text.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/widget_kit.h"

#include <algorithm>
#include <cstring>

using namespace pvs_room;

namespace {

// Draws a chat log above an input line and sends what is typed through a ChatChannel, whose
// callbacks are each tested before use. The panel draws the log first and the input after it, then
// passes the edit buffer to send_line on Enter or Send. The caller owns that buffer, the last seen
// sequence and the refocus flag, which carry the panel's state from one frame to the next.
// Messages are fetched again on each draw, and the player's own account id helps decide which
// lines are coloured as own and which may be hidden.
bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Sends the edit line: trimmed, emoji turned back into text; emptied once sent.
void send_line(LauncherModel *m, const ChatChannel *channel, char *edit, int edit_size, const char *unavailable)
{
    if (!edit || edit_size <= 0)
        return;
    // Puts a terminator in the last byte, so building the string cannot run past the caller's
    // buffer.
    edit[edit_size - 1] = '\0';
    std::string line(edit);
    // Trims with two indices: for "  hi " first stops at 2 and last at 4, leaving "hit" without
    // its t, that is "hi". In a line of blanks they meet, and nothing is sent or cleared.
    size_t first = 0, last = line.size();
    while (first < last && blank(line[first]))
        first++;
    while (last > first && blank(line[last - 1]))
        last--;
    if (first == last)
        return;
    line = line.substr(first, last - first);
    char expanded[1024];
    pvs_emoji_expand(line.c_str(), expanded, sizeof expanded);
    // A missing channel and a non-zero result are treated alike: the status line gets the notice
    // and the typed text stays for another try.
    if (!channel || !channel->send || channel->send(channel->context, expanded) != 0) {
        status(m, unavailable ? unavailable : "");
        return;
    }
    edit[0] = '\0';
}

// This player's account id: the room member marked as this machine, else the
// online player marked as this one; "" when the provider names neither.
std::string self_account_id(const NetplayProvider *np)
{
    using NP = NetplayProvider;
    // Without member_get the count is 0, so the loop may call the pointer directly.
    int members = pvs_np::has(np, &NP::member_get) ? pvs_np::call(np, &NP::member_count, 0) : 0;
    for (int i = 0; i < members; i++) {
        RoomMember r{};
        if (!np->member_get(np->context, i, &r))
            continue;
        pvs_np_terminate(r);
        // A member marked as self but lacking an account id does not end the search; the online
        // list is still tried.
        if (r.self && r.account_id[0])
            return r.account_id;
    }
    int online = pvs_np::has(np, &NP::online_get) ? pvs_np::call(np, &NP::online_count, 0) : 0;
    for (int i = 0; i < online; i++) {
        OnlinePlayer p{};
        if (!np->online_get(np->context, i, &p))
            continue;
        pvs_np_end(p.account_id);
        if (p.self && p.account_id[0])
            return p.account_id;
    }
    return std::string();
}

void message_line(LauncherModel *m, const LauncherTheme *t, const std::string &self_id, ChatMessage &msg)
{
    if (msg.system) {
        text_wrapped(t->text_muted, msg.text);
        return;
    }
    // Ownership is settled before the listing test, so the player's own lines are not hidden even
    // if their id is listed.
    const bool own = pvs_netplay_counts_as_own(self_id.c_str(), msg.own, msg.sender_account_id);
    if (!own && pvs_netplay_moderation_is_listed(msg.sender_account_id))
        return;
    text(own ? t->ok : t->accent, msg.sender[0] ? msg.sender : "?");
    if (!own)
        pvs_netplay_player_menu(m, t, msg.sender_account_id, msg.sender, msg.message_id);
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(emoji(msg.text).c_str());
    ImGui::PopTextWrapPos();
    pvs_page_record_control(msg.text, true);
}

void chat_log(LauncherModel *m, const LauncherTheme *t, const ChatChannel *channel, const char *hint,
              int32_t *last_seen)
{
    // Leaves one input row and 10 more below the log, but at least 80 for the log itself. With 400
    // available and a frame height of 24 it gets 366; with 100 it gets 80.
    float height = std::max(ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10.0f, 80.0f);
    ImGui::BeginChild("##chat_log", ImVec2(0.0f, height), ImGuiChildFlags_Borders);
    int count = channel && channel->count ? channel->count(channel->context) : 0;
    const std::string self_id = count > 0 ? self_account_id(provider(m)) : std::string();
    bool any = false;
    int32_t sequence = 0;
    for (int i = 0; i < count && channel->get; i++) {
        ChatMessage msg{};
        if (!channel->get(channel->context, i, &msg))
            continue;
        pvs_np_end(msg.sender);
        pvs_np_end(msg.message_id);
        pvs_np_end(msg.sender_account_id);
        pvs_np_end(msg.text);
        any = true;
        // Taken before message_line decides whether to show the line, so a hidden message also
        // counts as new and also keeps the hint away.
        sequence = msg.sequence;
        ImGui::PushID(i);
        message_line(m, t, self_id, msg);
        ImGui::PopID();
    }
    if (!any)
        text_wrapped(t->text_muted, hint);
    // An unchanged last sequence leaves the reader's scroll position alone. This has to run inside
    // the child and after the last line, because it scrolls the current window to the current
    // cursor position.
    if (any && last_seen && sequence != *last_seen) {
        ImGui::SetScrollHereY(1.0f);
        *last_seen = sequence;
    }
    ImGui::EndChild();
}

} // namespace

extern "C" void pvs_netplay_chat_panel(LauncherModel *m, const LauncherTheme *theme, const ChatChannel *channel,
                                       const char *id, const char *title, const char *hint, const char *placeholder,
                                       const char *unavailable, char *edit, int edit_size, int32_t *last_seen,
                                       uint8_t *refocus)
{
    if (!m || !edit || edit_size <= 0)
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    // Keeps fixed ids such as ##chat_edit apart between panels that were given different ids.
    ImGui::PushID(id ? id : "chat");
    text(t->highlight, title ? title : "");
    ImGui::Dummy(ImVec2(0.0f, t->gap_tiny));
    chat_log(m, t, channel, hint ? hint : "", last_seen);
    // The focus call applies to the next widget, so it must stay ahead of the input line. Enter
    // ends editing in ImGui, and the flag set further down brings the cursor back on the next
    // draw.
    if (refocus && *refocus) {
        ImGui::SetKeyboardFocusHere();
        *refocus = 0;
    }
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 72.0f - 8.0f, 40.0f));
    bool enter = ImGui::InputTextWithHint("##chat_edit", placeholder ? placeholder : "", edit, size_t(edit_size),
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                          pvs_emoji_input_callback);
    pvs_page_record_control("##chat_edit", true);
    ImGui::SameLine(0.0f, 8.0f);
    bool pressed = pvs_page_button("Send", ImVec2(72.0f, 0.0f));
    if (enter && refocus)
        *refocus = 1;
    if (enter || pressed)
        send_line(m, channel, edit, edit_size, unavailable);
    ImGui::PopID();
}
