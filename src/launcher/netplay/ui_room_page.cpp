// The lobby room page each frame: provider upkeep (pump, errors, memory
// card, readiness, launch), the two-column or stacked layout of the seats
// and the chat, the "Lobby Settings" popup, the seat-swap question and the
// room's prompts.
#include "launcher/netplay/ui_room.h"

#include "launcher/netplay/netplay_call.h"

#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/widget_kit.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

using pvs_np::call;
using pvs_np::has;
using pvs_np::run;
using NP = NetplayProvider;

namespace pvs_room {

// Runs one frame of the room in a fixed order: the provider is pumped and told the local state
// first, then the page checks that the room still exists, and only then takes one RoomSnapshot
// that the layout, popups and prompts share. What must outlive a frame sits in the LauncherModel
// or in the single PvsRoomState, which the leave function partly resets. The small text helpers at
// the top also serve the roster, and they draw the emoji-substituted text while recording the
// original one.
std::string emoji(const char *text)
{
    static char buffer[2048];
    pvs_emoji_substitute(text ? text : "", buffer, sizeof buffer);
    return buffer;
}

void text(const float colour[4], const char *t)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    ImGui::TextUnformatted(emoji(t).c_str());
    ImGui::PopStyleColor();
    pvs_page_record_control(t, true);
}

void text_wrapped(const float colour[4], const char *t)
{
    ImGui::PushTextWrapPos(0.0f);
    text(colour, t);
    ImGui::PopTextWrapPos();
}

// Gives null for a null model, for netplay that is not available and for an unset provider, so the
// page needs just one test before it uses the pointer.
const NetplayProvider *provider(const LauncherModel *m)
{
    return m && m->netplay_available ? m->netplay_provider : nullptr;
}

void status(LauncherModel *m, const std::string &t)
{
    pvs_copy_text(m->netplay_status, sizeof m->netplay_status, t.c_str());
}

} // namespace pvs_room

using namespace pvs_room;

// The object is built on the first call and lives until the program ends, so it outlasts a room.
// Callers get a reference to the same state: the swap question sets decline_until and the roster's
// countdown reads it.
PvsRoomState &pvs_netplay_room_state()
{
    static PvsRoomState state;
    return state;
}

namespace {

// A hex escape goes on for as long as hex digits follow, so the space after \x94 also ends the
// escape. Without it the "e" of "everyone" would be read as part of the number.
const char kChatHint[] = "Say hello \xE2\x80\x94 everyone in the room sees this.";
const char kChatPlaceholder[] = "Message the lobby\xE2\x80\xA6";

// The room chat on provider slots 80-82.
ChatChannel room_channel(const NetplayProvider *np)
{
    ChatChannel c{};
    c.context = np->context;
    c.send = np->room_chat_send;
    c.count = np->room_chat_count;
    c.get = np->room_chat_get;
    return c;
}

// Steps 1-5: the provider's upkeep before anything is drawn.
void room_upkeep(LauncherModel *m, const NetplayProvider *np)
{
    pvs_netplay_view_size_combo(m);
    run(np, &NP::pump);
    pvs_netplay_show_provider_error(m, np);
    int card = pvs_netplay_local_memcard_state(m);
    // A negative state is not passed on, so the provider keeps what it was last told.
    if (card >= 0)
        run(np, &NP::set_memcard, card, -1);
    // Sent each frame, so readiness follows pvs_can_play without anybody having to report a
    // change.
    run(np, &NP::set_local_ready, pvs_can_play(m) ? 1 : 0);
    if (call(np, &NP::match_ready, 0))
        pvs_netplay_launch_match(m);
}

// A provider with an in_room call decides by itself; without one the model's LAN flag is the
// answer.
bool still_in_room(const LauncherModel *m, const NetplayProvider *np)
{
    if (has(np, &NP::in_room))
        return np->in_room(np->context) != 0;
    return m->room_is_lan != 0;
}

void side_panel(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np)
{
    // All three calls must be there before the channel is built, since room_channel copies the
    // pointers unchecked. A provider with only one or two of them gets the plain notice below.
    if (has(np, &NP::room_chat_send) && has(np, &NP::room_chat_count) && has(np, &NP::room_chat_get)) {
        ChatChannel c = room_channel(np);
        // The channel is a local that ends with this call. The edit text, the seen mark and the
        // refocus flag live in the model, so they carry over to the next frame.
        pvs_netplay_chat_panel(m, t, &c, "lobby_chat", "CHAT", kChatHint, kChatPlaceholder,
                               "Chat is not available in this room.", m->room_chat_edit,
                               int(sizeof m->room_chat_edit), &m->room_chat_seen, &m->room_chat_refocus);
        return;
    }
    text(t->highlight, "CHAT");
    text(t->text_muted, "This build does not have lobby chat.");
}

// Step 8: seats and chat side by side from 920 units, else stacked.
void room_layout(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s)
{
    float w = ImGui::GetContentRegionAvail().x;
    bool wide = w >= 920.0f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // The numbers fill the width exactly: at 1000 units the seats get 600, the gap 20 and the chat
    // 380. At the limit of 920 the seats still get 520.
    if (wide)
        ImGui::BeginChild("lobby_seats", ImVec2(w - 400.0f, 0.0f));
    else
        ImGui::BeginChild("lobby_seats", ImVec2(0.0f, 0.0f), ImGuiChildFlags_AutoResizeY);
    pvs_netplay_roster(m, t, np, s);
    ImGui::EndChild();
    pvs_page_record_control("lobby_seats", true);
    // Stacked, the chat starts 12 units below the seats' child window. The rectangle is that of
    // the last item, so no other item may be drawn between EndChild and this line.
    if (wide)
        ImGui::SameLine(0.0f, 20.0f);
    else
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 12.0f));
    ImGui::BeginChild("lobby_side", ImVec2(wide ? 380.0f : 0.0f, wide ? 0.0f : 320.0f));
    side_panel(m, t, np);
    ImGui::EndChild();
    pvs_page_record_control("lobby_side", true);
    ImGui::PopStyleColor();
}

// Step 13: the ROM prompt and the lobby's mod popups.
void room_prompts(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s)
{
    pvs_netplay_popup_rom_needed(m, t);
    pvs_netplay_popup_lobby_mods(m, t, np, s.is_host != 0);
    // The flag is read after the lobby mods popup has run, so a change made there counts in the
    // same frame. The file popup waits until that popup is closed and the local player is no
    // longer marked as not ready.
    if (!m->popup_lobby_mods && !s.local_not_ready)
        pvs_netplay_popup_mod_files(m, t, np, s.is_host != 0);
}

} // namespace

void pvs_netplay_lobby_settings_popup(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                                      const RoomSnapshot &s)
{
    // The flag asks for the popup, and opening it here keeps OpenPopup and BeginPopupModal at the
    // same ID level, which ImGui needs to match the two. The open test avoids a new request each
    // frame.
    if (m->popup_lobby_settings && !ImGui::IsPopupOpen("Lobby Settings"))
        ImGui::OpenPopup("Lobby Settings");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f));
    if (!ImGui::BeginPopupModal("Lobby Settings", nullptr, ImGuiWindowFlags_NoResize)) {
        // Clears the flag when the modal is not shown, or a popup closed by other means would open
        // again on the next frame.
        m->popup_lobby_settings = 0;
        return;
    }
    pvs_netplay_room_info(m, t);
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    pvs_netplay_match_settings(m, t, np, s.is_host != 0);
    if (ImGui::Button(pvs_widget_label("Close"), ImVec2(120.0f, 0.0f))) {
        m->popup_lobby_settings = 0;
        ImGui::CloseCurrentPopup();
    }
    pvs_page_record_control("Close##lobby_settings", true);
    ImGui::EndPopup();
}

// Asks the provider each frame for a pending request. During the countdown a request is answered
// with 0 and no question; otherwise its name and slot are kept in the room state, from which the
// modal is drawn.
void pvs_netplay_swap_question(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                               const RoomSnapshot &s)
{
    (void)m;
    PvsRoomState &state = pvs_netplay_room_state();
    if (has(np, &NP::swap_request_get)) {
        char name[64] = {0};
        int32_t slot = -1;
        if (np->swap_request_get(np->context, name, int32_t(sizeof name), &slot)) {
            name[sizeof name - 1] = '\0';
            if (state.decline_until > 0.0 && pvs_netplay_now() < state.decline_until) {
                run(np, &NP::swap_answer, 0);
            } else {
                state.swap_name = name;
                state.swap_slot = slot;
                if (!ImGui::IsPopupOpen("Swap seats?"))
                    ImGui::OpenPopup("Swap seats?");
            }
        }
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    const char *who = state.swap_name.empty() ? "Another player" : state.swap_name.c_str();
    char line[256];
    std::snprintf(line, sizeof line, "%s wants to swap seats with you.", who);
    ImGui::TextUnformatted(emoji(line).c_str());
    if (state.swap_slot >= 0) {
        // The asker's slot and the room's first spectator slot come from the
        // provider: the seat number is worked out in a wider type, and a
        // number that names no seat of the room shows no line.
        const int64_t slot = state.swap_slot, first = s.first_spectator_slot;
        // With first at 4, slot 5 is a spectator and gives seat 2, shown as S2, while slot 1 gives
        // P2. A first below 1 means that no slot counts as a spectator's.
        const bool watching = first >= 1 && slot >= first;
        const int64_t seat = watching ? slot - first + 1 : slot + 1;
        if (seat >= 1 && seat <= (watching ? s.spectator_seat_count : s.seat_count)) {
            if (watching)
                std::snprintf(line, sizeof line,
                              "They are watching from S%d; you would move there and they would take your seat.",
                              int(seat));
            else
                std::snprintf(line, sizeof line, "They are in P%d; you would move there.", int(seat));
            text(t->text_muted, line);
        }
    }
    if (pvs_page_button("Swap", ImVec2(120.0f, 0.0f))) {
        run(np, &NP::swap_answer, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (pvs_page_button("Keep my seat", ImVec2(140.0f, 0.0f))) {
        run(np, &NP::swap_answer, 0);
        // Refusing starts 30 seconds in which further requests are declined unasked. Accepting
        // leaves the countdown alone.
        state.decline_until = pvs_netplay_now() + 30.0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

extern "C" void pvs_netplay_page_room(LauncherModel *m, const LauncherTheme *theme)
{
    const NetplayProvider *np = provider(m);
    if (!np)
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    room_upkeep(m, np);
    if (!still_in_room(m, np)) {
        text(t->text_muted, "Leaving lobby\xE2\x80\xA6");
        return;
    }
    RoomSnapshot s;
    pvs_netplay_collect_room(m, np, &s);
    room_layout(m, t, np, s);
    pvs_netplay_lobby_settings_popup(m, t, np, s);
    pvs_netplay_swap_question(m, t, np, s);
    room_prompts(m, t, np, s);
}

// Clears what belongs to one room, so the next room does not begin with the last asker's name and
// slot or with a ROM prompt already dismissed.
extern "C" void pvs_netplay_room_leave_flags(LauncherModel *m)
{
    // The trust given to a lobby's host for mod downloads ends with the room.
    m->mod_download_trusted[0] = '\0';
    m->mod_download_ask = 0;
    PvsRoomState &state = pvs_netplay_room_state();
    state.rom_prompt_dismissed = false;
    state.swap_name.clear();
    state.swap_slot = -1;
}
