// Page 3, the lobby browser: the first draw of the process, the player-name
// prompt, refresh, pump, errors and launch, the connecting status, the
// layout with the players-online panel and the server chat, and the lobby
// table.
#include "launcher/netplay/ui_browser_internal.h"

#include "launcher/model_accessors.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_text.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <algorithm>
#include <cstring>

using namespace pvs_browser;
using NP = NetplayProvider;

namespace {

// Draws the lobby browser and keeps its connection moving, one pass per frame. The page entry does
// the one-time setup and the name prompt, refreshes if no refresh has been requested, pumps the
// provider, launches a ready match and then draws the layout. The lobby list, server chat and
// online panel are child windows sized from the space left. Rows and buttons act through
// selected_lobby, which the join call reads, and results come back through netplay_status.
constexpr float kLobbyRow = 32.0f;
constexpr float kPanelWidth = 300.0f;
constexpr float kPanelGap = 20.0f;
constexpr float kChatHeight = 230.0f;

// Once per process: the network settings, the provider told that the browser
// opened, and this machine's addresses.
void first_draw(LauncherModel *m, const NetplayProvider *np)
{
    ProcessState &ps = process_state();
    if (ps.browser_opened)
        return;
    // Later frames return above, because the flag lives in the process state and not in the model.
    // Resetting that state makes the setup run again.
    ps.browser_opened = true;
    pvs_netplay_network_settings_load(m);
    pvs_np::run(np, &NP::browser_opened_early, 1);
    pvs_np::run(np, &NP::browser_opened, 1);
    pvs_netplay_refresh_local_addresses(m);
}

// Asks for a player name once while the player has none.
void ask_player_name(LauncherModel *m)
{
    // Being signed in, having a name or an already open popup each makes the question unnecessary.
    if (!signed_in_name(m).empty() || m->prefs.player_name[0] || m->popup_player_name)
        return;
    if (!m->player_name_asked)
        pvs_netplay_open_player_name(m);
    // Set once the prompt has been opened, so closing it without a name does not bring it back on
    // the next frame.
    m->player_name_asked = 1;
}

bool starts_with(const char *s, const char *prefix)
{
    // A string shorter than the prefix differs at its terminator and so does not match.
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Touches only a status that begins with "Connecting", so other messages stay. The connecting text
// must keep that beginning, or it would neither be cleared nor turned into the failure message.
void connection_status(LauncherModel *m, const NetplayProvider *np)
{
    if (pvs_np::call(np, &NP::is_connected, 0)) {
        if (starts_with(m->netplay_status, "Connecting"))
            m->netplay_status[0] = '\0';
    } else if (!pvs_np::call(np, &NP::is_connecting, 0) && m->list_refresh_requested &&
               starts_with(m->netplay_status, "Connecting")) {
        set_status(m, "Could not reach lobby server.");
    }
}

// Builds the title with the kind tag before the lock tag, so a locked lobby of kind 1 called
// "Room" reads "Room  [ZEZ-Odur] [locked]".
std::string lobby_title(const LobbyInfo &l)
{
    std::string s = l.name[0] ? l.name : "Unnamed lobby";
    if (l.kind == 1 && l.locked)
        s += "  [ZEZ-Odur] [locked]";
    else if (l.locked)
        s += "  [locked]";
    else if (l.kind == 1)
        s += "  [ZEZ-Odur]";
    return s;
}

void centre_text(float content_height)
{
    pvs_widget_center_vertically(content_height, ImGui::GetTextLineHeight());
}

// Row selection: a click selects and empties the status, a double click
// also joins.
void row_selectable(LauncherModel *m, int index, float content_height)
{
    // The selectable moves the cursor on, so its start is kept and restored at the end. The first
    // column's text is then drawn over the same area.
    ImVec2 start = ImGui::GetCursorPos();
    // The row's hit area spans all columns; allowing overlap lets the Join button in the last
    // column still receive its clicks.
    ImGui::SetNextItemAllowOverlap();
    bool selected = m->selected_lobby == index;
    if (ImGui::Selectable("##lobby_row", selected,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0.0f, content_height))) {
        // The selection is set before the double-click test because the join works on
        // selected_lobby. The old status is emptied first so that a message from the join remains.
        m->selected_lobby = index;
        m->netplay_status[0] = '\0';
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
            pvs_netplay_join_selected_lobby(m);
    }
    ImGui::SetCursorPos(start);
}

void lobby_row(LauncherModel *m, const LauncherTheme &t, int index, const LobbyInfo &l, float content_height)
{
    // Each row uses the same widget labels, and the pushed index keeps their ImGui IDs apart. It
    // is the provider's index, which the join needs, and not the count of rows drawn.
    ImGui::PushID(index);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kLobbyRow);
    ImGui::TableSetColumnIndex(0);
    row_selectable(m, index, content_height);
    centre_text(content_height);
    pvs_netplay_country_flag(&t, l.country);
    text(t.text, emoji(lobby_title(l)));

    ImGui::TableSetColumnIndex(1);
    centre_text(content_height);
    text(t.text, std::to_string(l.players) + "/" + std::to_string(l.max_players));

    ImGui::TableSetColumnIndex(2);
    centre_text(content_height);
    // Shows a count only when spectators are allowed and there is at least one place for them.
    if (l.spectators_allowed && l.spectator_max > 0)
        text(t.text, std::to_string(l.spectators) + "/" + std::to_string(l.spectator_max));
    else
        text(t.text_muted, "No");

    ImGui::TableSetColumnIndex(3);
    centre_text(content_height);
    // A negative latency means no value and is drawn as a dash. An estimate of 80 appears muted as
    // "~80 ms", a measured one as "80 ms".
    if (l.latency_ms < 0)
        text(t.text_muted, "\xE2\x80\x94");
    else if (l.latency_estimated)
        text(t.text_muted, "~" + std::to_string(l.latency_ms) + " ms");
    else
        text(t.text, std::to_string(l.latency_ms) + " ms");

    ImGui::TableSetColumnIndex(4);
    pvs_widget_center_vertically(content_height, 24.0f);
    float column = ImGui::GetContentRegionAvail().x;
    // Centres the 64 wide button: 80 of free width leaves 8 on the left. The lower bound of 0
    // keeps it from moving left when the column is narrower.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (column - 64.0f) / 2.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0.0f));
    // The button is enabled only while netplay is available, which for a disc-based profile
    // includes the disc check.
    bool join = pvs_page_button("Join", ImVec2(64.0f, 24.0f), pvs_netplay_available(m));
    ImGui::PopStyleVar();
    if (join) {
        m->selected_lobby = index;
        m->netplay_status[0] = '\0';
        pvs_netplay_join_selected_lobby(m);
    }
    ImGui::PopID();
}

void lobby_table(LauncherModel *m, const LauncherTheme &t, const NetplayProvider *np, int count)
{
    // Pushed before BeginTable, which takes the cell padding when the table starts, and popped
    // outside the if so that the style stack balances even when no table is drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14.0f, 3.0f));
    ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH;
    if (ImGui::BeginTable("netplay_lobby_table", 5, flags)) {
        ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82.0f);
        ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80.0f);
        ImGui::TableHeadersRow();
        // The row height without its padding: 32 - 2 * 3 = 26. The cells centre their content
        // within it.
        float content = kLobbyRow - 2.0f * ImGui::GetStyle().CellPadding.y;
        int rows = 0;
        for (int i = 0; i < count; i++) {
            LobbyInfo l{};
            // An entry the provider cannot fill is left out, while the others keep their own
            // index.
            if (!np->lobby_get(np->context, i, &l))
                continue;
            pvs_np_terminate(l);
            lobby_row(m, t, i, l, content);
            rows++;
        }
        // Counts the rows actually drawn, so the hint also appears when the provider reports
        // lobbies but none could be read.
        if (rows == 0) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, kLobbyRow);
            ImGui::TableSetColumnIndex(0);
            centre_text(content);
            text(t.text_muted, "No lobbies yet - host one.");
        }
        // ImGui wants EndTable only after a BeginTable that returned true.
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void lobbies_child(LauncherModel *m, const LauncherTheme &t, const NetplayProvider *np, ImVec2 size)
{
    ImGui::BeginChild("netplay_lobbies", size, ImGuiChildFlags_Borders);
    text(t.highlight, "LOBBIES");
    if (m->netplay_status[0])
        text_wrapped(t.warn, m->netplay_status, ImGui::GetContentRegionAvail().x);
    // Called on every draw; the push itself returns early while the list is unchanged, so this
    // does not send it each frame.
    pvs_netplay_push_block_list(m);
    // Discovery follows the list mode on each draw: 1 for the LAN list, 2 for the others.
    pvs_np::run(np, &NP::set_lan_discovery, m->list_mode == 1 ? 1 : 2);
    // Without lobby_get the count is forced to 0, since the table calls that slot directly without
    // testing it.
    int count = pvs_np::has(np, &NP::lobby_get) ? pvs_np::call(np, &NP::lobby_count, 0) : 0;
    lobby_table(m, t, np, count);
    ImGui::EndChild();
}

// Wraps the provider's three chat slots for the shared chat panel. The layout calls it only after
// finding all three present. The typed text and the seen and refocus values live in the model, so
// they last between frames.
void server_chat(LauncherModel *m, const LauncherTheme &t, const NetplayProvider *np, float width)
{
    ImGui::BeginChild("netplay_server_chat", ImVec2(width, kChatHeight), ImGuiChildFlags_Borders);
    ChatChannel channel{np->context, np->server_chat_send, np->server_chat_count, np->server_chat_get};
    pvs_netplay_chat_panel(m, &t, &channel, "server_chat", "SERVER CHAT",
                           "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said "
                           "while you are here.",
                           "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now.",
                           m->server_chat_edit, int(sizeof m->server_chat_edit), &m->server_chat_seen,
                           &m->server_chat_refocus);
    ImGui::EndChild();
}

void layout(LauncherModel *m, const LauncherTheme &t, const NetplayProvider *np)
{
    ImVec2 avail = ImGui::GetContentRegionAvail();
    bool lan = m->list_mode == 1;
    // The online panel needs both of its slots and a width of at least 880. At exactly 880 the
    // list keeps 880 - 300 - 20 = 560.
    bool panel = !lan && pvs_np::has(np, &NP::online_count) && pvs_np::has(np, &NP::online_get) &&
                 avail.x >= 880.0f;
    bool chat = !lan && pvs_np::has(np, &NP::server_chat_send) && pvs_np::has(np, &NP::server_chat_count) &&
                pvs_np::has(np, &NP::server_chat_get) && pvs_np::call(np, &NP::is_connected, 0) != 0;
    float list_w = panel ? avail.x - kPanelWidth - kPanelGap : avail.x;
    float list_h = avail.y;
    float gap = std::max(10.0f, 2.0f * ImGui::GetStyle().ItemSpacing.y);
    // Above 430 of height the list gives up room for the chat: 600 with a gap of 10 leaves 600 -
    // 230 - 10 - 2 = 358. At 430 or less the list keeps the full height and the chat is placed
    // below it.
    if (chat && avail.y > 430.0f)
        list_h = avail.y - kChatHeight - gap - 2.0f;
    ImVec2 top = ImGui::GetCursorScreenPos();
    lobbies_child(m, t, np, ImVec2(list_w, list_h));
    if (chat) {
        // The item rectangle is that of the lobby child just ended, so no other item may be drawn
        // between the two.
        ImGui::SetCursorScreenPos(ImVec2(top.x, ImGui::GetItemRectMax().y + gap));
        server_chat(m, t, np, list_w);
    }
    if (panel) {
        // Returns to the top position saved before the list, so the panel stands beside the list
        // and not under the chat.
        ImGui::SetCursorScreenPos(ImVec2(top.x + list_w + kPanelGap, top.y));
        ImGui::BeginChild("netplay_online", ImVec2(kPanelWidth, avail.y), ImGuiChildFlags_Borders);
        pvs_netplay_players_online(m, &t, np);
        ImGui::EndChild();
    }
}

} // namespace

extern "C" void pvs_netplay_page_browser(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m)
        return;
    const LauncherTheme &t = theme_of(theme);
    // Drawn before the provider check, so it is called even when netplay is not offered.
    pvs_netplay_view_size_combo(m);
    const NetplayProvider *np = provider(m);
    if (!np)
        return;
    first_draw(m, np);
    ask_player_name(m);
    // The refresh sets this flag itself, so it runs once and then again only after something
    // clears the flag, as entering online mode does.
    if (!m->list_refresh_requested)
        pvs_netplay_refresh_lobbies(m);
    // Pumped ahead of the error, match and connection queries below.
    pvs_np::run(np, &NP::pump);
    pvs_netplay_show_provider_error(m, np);
    // Picks up a match that was started but not yet ready when pvs_netplay_start_match returned.
    if (pvs_np::call(np, &NP::match_ready, 0))
        pvs_netplay_launch_match(m);
    // Runs before the layout, so a cleared or replaced connecting text shows in this same frame.
    connection_status(m, np);
    layout(m, t, np);
}
