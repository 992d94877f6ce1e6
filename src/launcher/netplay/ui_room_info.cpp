// The room's address block ("ROOM"): a LAN room's IP, port and public
// address with the port-forwarding help, or an online room's lobby server
// and match relay; the read-only fields it uses; and the "Game ROM needed"
// prompt.
#include "launcher/netplay/ui_room.h"

#include "launcher/netplay/netplay_call.h"

#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using pvs_np::has;
using NP = NetplayProvider;
using namespace pvs_room;

namespace {

// Shows where the room can be reached and prompts for the game file when it is missing. The
// room_is_lan flag chooses between splitting the stored room address into IP and port and asking
// the provider for the lobby server and relay; both ways draw through the read-only field. The
// public address and the relay text are kept in the model, so they outlast the call that fetched
// them. The prompt is a separate modal, steered on each call by whether the game can be played and
// by the dismissed flag in the shared room state.
const char kForwardHelp[] =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n"
    "1. On your router, forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n"
    "2. Remote friends Join Direct with your Public IP and that Port.\n"
    "3. Players on your local network can keep using the LAN IP Address.\n\n"
    "Router menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";

// The public address, asked once per launcher run.
void query_public_ip(LauncherModel *m, const NetplayProvider *np)
{
    if (m->public_ip_queried)
        return;
    // Set before the lookup, so a failed one is not repeated on each draw; "Unavailable" then
    // stays for the rest of the run.
    m->public_ip_queried = 1;
    char buffer[64] = {0};
    if (has(np, &NP::public_address) && np->public_address(np->context, buffer, int32_t(sizeof buffer))) {
        // Ends the text even if the provider filled the whole buffer. An empty answer counts as a
        // failure.
        buffer[sizeof buffer - 1] = '\0';
        if (buffer[0]) {
            pvs_copy_text(m->public_ip, sizeof m->public_ip, buffer);
            return;
        }
    }
    pvs_copy_text(m->public_ip, sizeof m->public_ip, "Unavailable");
}

void lan_room(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np)
{
    std::string address(m->room_address, strnlen(m->room_address, sizeof m->room_address));
    // Splits at the last colon: "host:7000" gives "host" and "7000". Without a colon the whole
    // text is the IP and the port reads 7777; a colon at the end gives an empty port.
    size_t colon = address.rfind(':');
    std::string ip = colon == std::string::npos ? address : address.substr(0, colon);
    std::string port = colon == std::string::npos ? std::string("7777") : address.substr(colon + 1);
    query_public_ip(m, np);
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Keeps 96 for the port field and one spacing between the two. With 400 available and a
    // spacing of 8 the IP field is 296 wide.
    float ip_width = std::max(ImGui::GetContentRegionAvail().x - 96.0f - spacing, 80.0f);
    // SameLine counts its offset from the window's left edge, so the starting x has to be added
    // for the Port label to stand above its field.
    float x0 = ImGui::GetCursorPosX();
    text(t->text_muted, "LAN IP Address");
    ImGui::SameLine(x0 + ip_width + spacing);
    text(t->text_muted, "Port");
    pvs_netplay_readonly_field(t, "##lobby_ip", ip.c_str(), ip_width);
    ImGui::SameLine();
    pvs_netplay_readonly_field(t, "##lobby_port", port.c_str(), 96.0f);
    text(t->text_muted, "Public IP Address");
    float square = ImGui::GetFrameHeight();
    pvs_netplay_readonly_field(t, "##lobby_public_ip", m->public_ip, ip_width);
    ImGui::SameLine();
    // The press is ignored; the button is only there to carry the help text on hover.
    ImGui::Button("?##lobby_forward_help", ImVec2(square, square));
    pvs_page_record_control("?##lobby_forward_help", true);
    // Wrapped 360 past the tooltip's own padding.
    pvs_page_hover(kForwardHelp, {.flags = 0, .wrap = ImGui::GetStyle().WindowPadding.x + 360.0f});
}

void online_room(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np)
{
    // The provider's URL wins, then the one in the model, then a plain wording, so the field is
    // not left blank.
    std::string url = pvs_np::text(np, &NP::lobby_url);
    if (url.empty())
        url.assign(m->lobby_url, strnlen(m->lobby_url, sizeof m->lobby_url));
    if (url.empty())
        url = "lobby server";
    text(t->text_muted, "Lobby Server");
    pvs_netplay_readonly_field(t, "##lobby_server", url.c_str(), ImGui::GetContentRegionAvail().x);
    if (!has(np, &NP::relay_description))
        return;
    char relay[200] = {0};
    // Only a non-empty answer replaces the stored text, so the last known relay stays on screen
    // when a later call yields nothing.
    if (np->relay_description(np->context, relay, int32_t(sizeof relay))) {
        relay[sizeof relay - 1] = '\0';
        if (relay[0])
            pvs_copy_text(m->relay_text, sizeof m->relay_text, relay);
    }
    if (!m->relay_text[0])
        return;
    text(t->text_muted, "Match Relay");
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(m->relay_text);
    ImGui::PopTextWrapPos();
}

std::string title_or(const char *text, const char *fallback)
{
    return text && text[0] ? std::string(text) : std::string(fallback);
}

} // namespace

extern "C" void pvs_netplay_readonly_field(const LauncherTheme *theme, const char *id, const char *value, float width)
{
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    std::string text_value = value ? value : "";
    // InputText takes a writable, terminated buffer even when read-only, so the value is copied.
    // An empty value still gives a buffer of one byte.
    std::vector<char> buffer(text_value.begin(), text_value.end());
    buffer.push_back('\0');
    // The control colour darkened to 0.65, so 0.40 becomes 0.26, with alpha unchanged. The same
    // colour serves the normal, hovered and active states, so the field does not react like an
    // editable one.
    ImVec4 frame(t->control[0] * 0.65f, t->control[1] * 0.65f, t->control[2] * 0.65f, t->control[3]);
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::SetNextItemWidth(width);
    ImGui::InputText(id ? id : "##readonly", buffer.data(), buffer.size(), ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
    pvs_page_record_control(id, true);
    pvs_page_record_tooltip(text_value.c_str());
}

extern "C" void pvs_netplay_room_info(LauncherModel *m, const LauncherTheme *theme)
{
    const NetplayProvider *np = provider(m);
    if (!np)
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    text(t->highlight, "ROOM");
    if (m->room_is_lan)
        lan_room(m, t, np);
    else
        online_room(m, t, np);
}

extern "C" void pvs_netplay_popup_rom_needed(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m)
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    PvsRoomState &state = pvs_netplay_room_state();
    bool ready = pvs_can_play(m) != 0;
    // Once the game can be played the dismissal is forgotten, so the prompt may return if the file
    // is lost later.
    if (ready)
        state.rom_prompt_dismissed = false;
    // Held back while a file dialog is pending, so the prompt does not open during the player's
    // choice.
    bool want = !ready && !state.rom_prompt_dismissed && !pvs_file_browser_state().pending;
    if (want && !ImGui::IsPopupOpen("Game ROM needed"))
        ImGui::OpenPopup("Game ROM needed");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Game ROM needed", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // The modal may still be open from an earlier frame when the game becomes playable, so it
    // closes itself. EndPopup is still owed because BeginPopupModal returned true.
    if (ready) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    std::string title = title_or(m->title, "this game");
    std::string word = title_or(m->media_word, "ROM");
    char line[512];
    std::snprintf(line, sizeof line,
                  "Every player runs the match from their own copy of %s. Select your %s so the match can start.",
                  title.c_str(), word.c_str());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
    ImGui::TextUnformatted(line);
    // Reached only while the game cannot be played, so a chosen file here is one that was not
    // accepted.
    if (m->file_chosen) {
        std::snprintf(line, sizeof line, "%s is not a recognized copy of %s.", m->file_display_name, title.c_str());
        text(t->warn, line);
    }
    ImGui::PopTextWrapPos();
    std::snprintf(line, sizeof line, "Select %s\xE2\x80\xA6", word.c_str());
    if (pvs_page_button(line, ImVec2(180.0f, 0.0f)))
        pvs_page_pick_game_file(m);
    ImGui::SameLine();
    if (pvs_page_button("Later", ImVec2(120.0f, 0.0f))) {
        // Keeps the prompt away until the game becomes playable or the player leaves the room,
        // which both reset the flag.
        state.rom_prompt_dismissed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
