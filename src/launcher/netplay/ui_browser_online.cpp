// The players-online panel of the lobby browser, the country flag beside
// player and lobby names, and the netplay view-size combo.
#include "launcher/netplay/ui_browser_internal.h"

#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_text.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/widget_kit.h"

#include <cstring>

using namespace pvs_browser;
using NP = NetplayProvider;

namespace {

// Draws the list of players online, the country flag before a name and the combo for the player's
// own view size. The list takes a count from the provider, then fetches one player at a time into
// a zeroed record, ends its texts, skips blocked players and fills two table cells. A flag needs
// two letters A-Z in either case; this helper turns anything else into a null character, and the
// flag function then draws nothing. Flags that cannot be drawn as emoji appear as bracketed
// letters.
char upper_letter(char c)
{
    if (c >= 'a' && c <= 'z')
        return char(c - 'a' + 'A');
    return c >= 'A' && c <= 'Z' ? c : '\0';
}

// The two regional indicator symbols of a pair of letters A-Z.
std::string regional_indicators(char a, char b)
{
    std::string s;
    for (char c : {a, b}) {
        char bytes[4];
        // The symbols follow the alphabet from 0x1F1E6 for A, so "US" becomes 0x1F1FA and 0x1F1F8.
        // The letters must already be upper case, or the offset would leave the range.
        int n = pvs_widget_utf8_encode(0x1F1E6u + uint32_t(c - 'A'), bytes);
        s.append(bytes, size_t(n));
    }
    return s;
}

bool flag_drawn_as_emoji(char a, char b)
{
    // With emoji available, a backend other than DirectWrite is taken to draw any pair. Otherwise
    // the answer depends on whether a flag cell exists for this very pair.
    if (pvs_emoji_available() && std::strcmp(pvs_emoji_backend_name(), "directwrite") != 0)
        return true;
    return pvs_emoji_flag_cell_present(a, b) != 0;
}

void terminate(OnlinePlayer &p)
{
    // Has to run straight after the record is filled, because later code reads these fields as C
    // strings.
    pvs_np_end(p.name);
    pvs_np_end(p.account_id);
    pvs_np_end(p.country);
    pvs_np_end(p.lobby_name);
}

void centre_row_text(float row_height)
{
    pvs_widget_center_vertically(row_height, ImGui::GetTextLineHeight());
}

void player_cell(LauncherModel *m, const LauncherTheme &t, const OnlinePlayer &p, float row_height)
{
    centre_row_text(row_height);
    pvs_netplay_country_flag(&t, p.country);
    std::string name = emoji(p.name[0] ? p.name : "Player");
    // The player's own row ends here, so it gets neither the player menu nor the ignored mark.
    if (p.self) {
        text(t.highlight, name);
        ImGui::SameLine();
        text(t.text_muted, "(you)");
        return;
    }
    text(t.text, name);
    pvs_netplay_player_menu(m, &t, p.account_id, p.name, nullptr);
    if (pvs_netplay_moderation_is_listed(p.account_id)) {
        ImGui::SameLine();
        text(t.text_muted, "(ignored)");
    }
}

void where_cell(const LauncherTheme &t, const OnlinePlayer &p, float row_height)
{
    centre_row_text(row_height);
    // Hosting wins over being in a lobby when both are set. The lobby's name appears only as hover
    // text, and only if it is not empty.
    if (p.in_lobby || p.hosting) {
        text(p.hosting ? t.ok : t.text, p.hosting ? "Hosting" : "In lobby");
        if (p.lobby_name[0])
            pvs_page_hover(emoji(p.lobby_name));
    } else {
        text(t.text_muted, "Browsing");
    }
}

void online_table(LauncherModel *m, const LauncherTheme &t, const NetplayProvider *np, int count)
{
    constexpr float kRow = 26.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 3.0f));
    if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72.0f);
        ImGui::TableHeadersRow();
        // The row height less the 3 pixels of cell padding above and below leaves 20 for centring
        // the text.
        float content = kRow - 6.0f;
        for (int i = 0; i < count; i++) {
            // A fresh zeroed record for each index keeps one player's fields from showing up in
            // the next row.
            OnlinePlayer p{};
            if (!np->online_get(np->context, i, &p))
                continue;
            terminate(p);
            // Blocked players are left out of the table but stay in the count shown above it. The
            // player's own row is exempt from the check.
            if (!p.self && pvs_netplay_moderation_is_blocked(p.account_id))
                continue;
            ImGui::PushID(i);
            ImGui::TableNextRow(ImGuiTableRowFlags_None, kRow);
            ImGui::TableSetColumnIndex(0);
            player_cell(m, t, p, content);
            ImGui::TableSetColumnIndex(1);
            where_cell(t, p, content);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

} // namespace

extern "C" void pvs_netplay_country_flag(const LauncherTheme *theme, const char *code)
{
    if (!code)
        return;
    char a = upper_letter(code[0]);
    // The second character is read only after the first proved to be a letter, so an empty code is
    // never read past its end.
    char b = a ? upper_letter(code[1]) : '\0';
    if (!a || !b)
        return;
    const LauncherTheme &t = theme_of(theme);
    char pair[3] = {a, b, '\0'};
    if (flag_drawn_as_emoji(a, b)) {
        std::string flag = regional_indicators(a, b);
        ImGui::TextUnformatted(emoji(flag).c_str());
        pvs_page_record_control(flag.c_str(), true);
        pvs_page_hover(pair);
    } else {
        text(t.text_muted, std::string("[") + pair + "]");
    }
    // Keeps the cursor on the line so that the name follows the flag. The early returns above skip
    // this, leaving no gap where no flag is drawn.
    ImGui::SameLine(0.0f, 6.0f);
}

extern "C" void pvs_netplay_view_size_combo(LauncherModel *m)
{
    // With fewer than two views there is nothing to choose, so the combo is left out.
    if (!m || !m->netplay_view_names || m->netplay_view_count <= 1)
        return;
    int count = m->netplay_view_count > 16 ? 16 : m->netplay_view_count;
    int current = m->prefs.netplay_view;
    // A saved index outside the list shows the first view without changing the preference: with 3
    // views and a saved 5, entry 0 is shown and 5 stays stored until the player picks one.
    if (current < 0 || current >= count)
        current = 0;
    const char *preview = m->netplay_view_names[current] ? m->netplay_view_names[current] : "";
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo(pvs_widget_label("Your display##netplay_view"), preview)) {
        for (int i = 0; i < count; i++) {
            const char *name = m->netplay_view_names[i] ? m->netplay_view_names[i] : "";
            ImGui::PushID(i);
            if (ImGui::Selectable(name, i == current))
                m->prefs.netplay_view = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    pvs_page_record_control("Your display", true);
    pvs_page_hover("Only changes your view. Other players can use a different size.");
}

extern "C" void pvs_netplay_players_online(LauncherModel *m, const LauncherTheme *theme, const NetplayProvider *np)
{
    if (!m)
        return;
    const LauncherTheme &t = theme_of(theme);
    int count = pvs_np::call(np, &NP::online_count, 0);
    text(t.highlight, "PLAYERS ONLINE");
    ImGui::SameLine();
    text(t.text_muted, std::to_string(count));
    pvs_page_hover("Players on the lobby server for this game.");
    if (count <= 0) {
        text(t.text_muted, "Nobody else is online for this game.");
        return;
    }
    // The table calls this function pointer directly, so it must be known to exist first.
    if (pvs_np::has(np, &NP::online_get))
        online_table(m, t, np, count);
}
