// The room's part of the bottom bar: Leave Lobby, Settings or Room Info,
// Mods, and at the right edge the host's PLAY, the guest's game-file
// button or the guest's waiting line.
#include "launcher/netplay/ui_room.h"

#include "launcher/netplay/match_settings.h"
#include "launcher/netplay/netplay_call.h"

#include "launcher/model_accessors.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <cstdio>

using pvs_np::run;
using NP = NetplayProvider;
using namespace pvs_room;

namespace {

// Places the room's footer buttons at absolute screen positions and turns a press into a model
// flag, a provider call or a page change. The footer collects one room snapshot per draw, and its
// host flag picks the labels, the hover texts and the action at the right. The buttons on the left
// are offset from x, while the right action is measured back from x + width. Leaving resets the
// room's fields in the model first, then runs the provider's leave, then switches to the lobby
// browser.
void leave_button(LauncherModel *m, const NetplayProvider *np, float x, float y, float height)
{
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    bool pressed = ImGui::Button(pvs_widget_label("Leave Lobby"), ImVec2(150.0f, height));
    ImGui::PopStyleColor(4);
    pvs_page_record_control("Leave Lobby", true);
    if (!pressed)
        return;
    // These fields belong to the room being left; if kept, an open popup or a dismissed ROM prompt
    // would carry over into the next room.
    m->room_is_lan = 0;
    m->popup_lobby_settings = 0;
    m->popup_lobby_mods = 0;
    m->room_max_players = 0;
    pvs_netplay_room_state().rom_prompt_dismissed = false;
    run(np, &NP::leave);
    pvs_set_page(m, PVS_PAGE_LOBBY_BROWSER);
    // Comes last so that the flag is 0 whatever the leave call and the page change did to it.
    m->list_refresh_requested = 0;
}

void settings_buttons(LauncherModel *m, const RoomSnapshot &s, float x, float y, float height)
{
    // The offsets follow from the widths: 150 for Leave Lobby and a gap of 10 make 160, and 130
    // for this button and another 10 make 300 for the mods button. Widening one means moving those
    // after it.
    ImGui::SetCursorScreenPos(ImVec2(x + 160.0f, y));
    const char *label = s.is_host ? "Settings" : "Room Info";
    if (pvs_page_button(label, ImVec2(130.0f, height))) {
        m->popup_lobby_settings = 1;
        // Host and guest open the same popup, and the settings are reloaded on each press for
        // both.
        pvs_netplay_match_settings_reload(m);
    }
    pvs_page_hover(s.is_host ? "Room address, match settings, and the mod plan"
                             : "Room address and the settings the host chose",
                   {.flags = ImGuiHoveredFlags_AllowWhenDisabled | ImGuiHoveredFlags_DelayShort});
    if (!m->mod_provider)
        return;
    ImGui::SetCursorScreenPos(ImVec2(x + 300.0f, y));
    const char *mods = s.is_host ? "Mods" : "View Mods";
    if (pvs_page_button(mods, ImVec2(130.0f, height)))
        m->popup_lobby_mods = 1;
    pvs_page_hover(s.is_host ? "Pick the mods everyone in this lobby will run"
                             : "See the mods the host has enabled for this lobby");
}

void right_action(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s, float x,
                  float y, float height, float width)
{
    float right = x + width - 210.0f;
    if (s.is_host) {
        // The button's state and its hover text come from this one string, so they cannot
        // disagree: empty enables PLAY, anything else is shown as the reason.
        std::string reason = pvs_netplay_play_block_reason(s);
        bool enabled = reason.empty();
        ImGui::SetCursorScreenPos(ImVec2(right, y));
        bool pressed = pvs_widget_action_button("##lobby_play", "PLAY", ImVec2(210.0f, height), enabled, true);
        pvs_page_record_control("##lobby_play", enabled);
        if (!enabled)
            pvs_page_hover(reason.c_str());
        if (pressed)
            pvs_netplay_start_match(m, np);
        return;
    }
    // A guest who still has to choose a game file gets this button in place of the waiting line,
    // since the match is held up by them and not by the host.
    if (s.local_not_ready) {
        char label[96];
        std::snprintf(label, sizeof label, "Select %s\xE2\x80\xA6", m->media_word && m->media_word[0] ? m->media_word : "ROM");
        ImGui::SetCursorScreenPos(ImVec2(right, y));
        bool pressed = pvs_widget_action_button("##lobby_select_rom", label, ImVec2(210.0f, height), true, false);
        pvs_page_record_control("##lobby_select_rom", true);
        pvs_page_hover("The match cannot start until you select your copy of the game.");
        if (pressed)
            pvs_page_pick_game_file(m);
        return;
    }
    const char *waiting = "Waiting for the host to start\xE2\x80\xA6";
    // The line is right-aligned by its measured width and centred in height: text 16 high in a
    // footer 40 high starts 12 below y.
    ImVec2 size = ImGui::CalcTextSize(waiting);
    ImGui::SetCursorScreenPos(ImVec2(x + width - size.x, y + (height - size.y) * 0.5f));
    text(t->text_muted, waiting);
    pvs_page_record_control(waiting, true);
}

} // namespace

// The first rule that applies wins, so the order sets the message: too few players, then what the
// host can fix here, then what others still have to do. With two seated, local_files_count 1 and
// not_ready_count 1, the host is told to select the files, although both block the start.
std::string pvs_netplay_play_block_reason(const RoomSnapshot &s)
{
    if (s.seated_count < 2)
        return "Waiting for another player to join";
    if (s.local_not_ready)
        return "Select your copy of the game first";
    if (s.local_files_count > 0)
        return "Select the files this lobby's mods need first";
    if (s.not_ready_count > 0)
        return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
    if (s.files_needed_count > 0)
        return "Waiting for every player to select the files this lobby's mods need";
    return "";
}

extern "C" void pvs_netplay_room_footer(LauncherModel *m, const LauncherTheme *theme, float x, float y,
                                        float button_height, float width)
{
    const NetplayProvider *np = provider(m);
    if (!np)
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    RoomSnapshot s;
    // Collected once and shared by the three helpers, so the buttons of one frame agree on who is
    // host.
    pvs_netplay_collect_room(m, np, &s);
    leave_button(m, np, x, y, button_height);
    settings_buttons(m, s, x, y, button_height);
    right_action(m, t, np, s, x, y, button_height, width);
}
