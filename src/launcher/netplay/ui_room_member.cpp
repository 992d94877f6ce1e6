// One row of a seat table: the drop target over the whole row, the drag
// handle, the seat label, the player with flag and menu, the status with
// its hover texts, the latency and the kick button; and the disc console's
// memory-card toggle of seat 2.
#include "launcher/netplay/ui_room.h"

#include "launcher/netplay/netplay_call.h"

#include "launcher/mod_files.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <cstdio>
#include <cstring>
#include <vector>

using pvs_np::call;
using pvs_np::has;
using pvs_np::run;
using NP = NetplayProvider;
using namespace pvs_room;

namespace {

// Draws one row of a seat table at a fixed height and turns drags and clicks on it into provider
// calls. The row function lays down a full-width drop target first, then puts the handle and the
// cells over it, each centred against the same row top. A drag carries a provider slot, and the
// drop passes it to pvs_netplay_room_drop together with the table and the row it landed on. The
// cells read the member and the taken flag at the same index, and an open seat gets placeholder
// text. The memory-card toggle joins the player cell of the second player row.
const float kRowHeight = 42.0f;

// Puts the next item of this cell at the vertical centre of the row.
void centre_in_row(float row_top, float item_height)
{
    // Changes only the height and keeps the cell's x. A button 34 high in the 42-high row starts 4
    // below the top.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top + (kRowHeight - item_height) * 0.5f));
}

// The host may drag any seated member if the provider can move members. Everyone else may drag
// only their own row, and only if a seat or swap request exists; a host without move_member falls
// under the same rule.
bool row_draggable(const NetplayProvider *np, const RoomSnapshot &s, const RoomMember &member, bool taken)
{
    if (!taken)
        return false;
    if (s.is_host && has(np, &NP::move_member))
        return true;
    return member.self && (has(np, &NP::request_seat) || has(np, &NP::request_swap));
}

const char *state_word(const PvsSeatTable &table, const RoomMember &member)
{
    if (member.host)
        return "Host";
    return table.spectator ? "Watching" : "Connected";
}

void drop_target(LauncherModel *m, const NetplayProvider *np, const RoomSnapshot &s, const PvsSeatTable &table,
                 int row)
{
    // Spans all columns so that a drop anywhere on the row counts. AllowOverlap lets the handle,
    // the toggle and the kick button, drawn later on top, still receive the mouse.
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap,
                      ImVec2(0.0f, kRowHeight));
    if (!ImGui::BeginDragDropTarget())
        return;
    const ImGuiPayload *payload = ImGui::AcceptDragDropPayload(PVS_NETPLAY_MEMBER_PAYLOAD);
    // The size is checked before copying, so a payload of another shape is ignored; memcpy makes
    // no demand on the alignment of ImGui's buffer.
    if (payload && payload->DataSize == int(sizeof(int32_t)) && payload->Data) {
        int32_t from = 0;
        std::memcpy(&from, payload->Data, sizeof from);
        pvs_netplay_room_drop(m, np, s, table, row, from);
    }
    ImGui::EndDragDropTarget();
}

void drag_handle(const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s, const PvsSeatTable &table,
                 int row, ImVec2 cell)
{
    const RoomMember &member = table.members[row];
    bool taken = table.taken[row] != 0;
    bool draggable = row_draggable(np, s, member, taken);
    // The drop target has moved the cursor, so the handle goes back to the cell's corner and lies
    // over it.
    ImGui::SetCursorScreenPos(cell);
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(28.0f, kRowHeight));
    pvs_page_record_control(("##member_drag_handle:" + std::string(table.letter) + std::to_string(row + 1)).c_str(),
                            draggable);
    ImVec2 min = ImGui::GetItemRectMin();
    ImU32 colour = ImGui::GetColorU32(vec(draggable ? t->text_muted : t->border));
    ImDrawList *dl = ImGui::GetWindowDrawList();
    float cx = min.x + 14.0f, cy = min.y + kRowHeight * 0.5f;
    // Three lines, at 4 above, on and 4 below the centre. They go straight to the draw list and
    // are no ImGui items, so the hover and drag tests below still refer to the invisible button.
    for (int i = -1; i <= 1; i++)
        dl->AddLine(ImVec2(cx - 7.0f, cy + 4.0f * float(i)), ImVec2(cx + 7.0f, cy + 4.0f * float(i)), colour, 1.5f);
    // A fixed row shows its handle too, in the border colour, but offers no hand cursor and starts
    // no drag.
    if (!draggable)
        return;
    if (ImGui::IsItemHovered())
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_None)) {
        // The payload is the provider slot while the label counts from 1: in a table whose first
        // slot is 4, row 1 sends slot 5 and is labelled 2 after the table's letter.
        int32_t slot = table.first_slot + row;
        ImGui::SetDragDropPayload(PVS_NETPLAY_MEMBER_PAYLOAD, &slot, sizeof slot);
        std::string label = std::string(table.letter) + std::to_string(row + 1);
        ImGui::TextUnformatted(label.c_str());
        ImGui::SameLine();
        ImGui::TextUnformatted(emoji(member.name).c_str());
        ImGui::SameLine();
        text(t->ok, state_word(table, member));
        ImGui::EndDragDropSource();
    }
}

void player_cell(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s,
                 const PvsSeatTable &table, int row, float row_top)
{
    const RoomMember &member = table.members[row];
    centre_in_row(row_top, ImGui::GetTextLineHeight());
    // An open seat stops here, before its member entry is used for a flag, a name or a menu.
    if (!table.taken[row]) {
        text(t->text_muted, table.spectator ? "Open seat" : "Open slot");
        return;
    }
    pvs_netplay_country_flag(t, member.country);
    ImGui::SameLine();
    ImGui::TextUnformatted(emoji(member.name).c_str());
    if (!member.self)
        pvs_netplay_player_menu(m, t, member.account_id, member.name, nullptr);
    // Row 1 is the second player's seat. The toggle appears only if the provider can set the card
    // and the local card state is not negative; 0 still shows it.
    if (!table.spectator && row == 1 && has(np, &NP::set_memcard) && pvs_netplay_local_memcard_state(m) >= 0) {
        ImGui::SameLine();
        pvs_netplay_memcard_toggle(m, t, np, s, member);
    }
}

// The status word and its colour.
const char *status_word(const LauncherTheme *t, const PvsSeatTable &table, const RoomMember &r, const float **colour)
{
    *colour = t->warn;
    // The order decides the word. Host and spectator are settled before any mod or readiness test,
    // so a host with missing mods still reads "Host". Missing mods outrank needed files, and both
    // outrank ready. Cases that set no colour of their own keep the warning colour.
    if (r.host) {
        *colour = t->ok;
        return "Host";
    }
    if (table.spectator) {
        *colour = t->text_muted;
        return "Watching";
    }
    if (r.mods_known && r.mods_missing)
        return "Needs mods";
    if (r.mods_known && r.files_needed)
        return "Needs files";
    if (r.ready) {
        *colour = t->ok;
        return "Connected";
    }
    return "Not ready";
}

std::string status_hover(LauncherModel *m, const PvsSeatTable &table, const RoomMember &r)
{
    std::vector<std::string> lines;
    // Both flags count only once mods_known is set; until then the member is judged by readiness
    // alone.
    bool missing = r.mods_known && r.mods_missing;
    bool files = r.mods_known && r.files_needed;
    // These conditions match the one case in which the status word reads "Not ready", so the hover
    // explains that word and no other.
    if (!table.spectator && !r.host && !r.ready && !missing && !files)
        lines.push_back("Has not selected their copy of the game yet.");
    // The files are not listed while mods are missing, in line with the status word, which names
    // the mods first.
    if (files && !missing)
        lines.push_back("Has to select: " + pvs_page_mods_plan_names(m, r.plan));
    if (table.spectator)
        lines.push_back("Runs the match in sync. Its controllers do not reach the game.");
    if (r.bios_info)
        lines.push_back(std::string("BIOS: ") + (r.openbios ? "OpenBIOS" : "SCPH-1001") +
                        (r.scph_bios ? "" : " (no SCPH dump)"));
    std::string joined;
    // The break goes in front of each line but the first, so none trails. With no lines the result
    // is empty and the caller shows no hover text.
    for (const std::string &l : lines)
        joined += (joined.empty() ? "" : "\n") + l;
    return joined;
}

void status_cell(LauncherModel *m, const LauncherTheme *t, const PvsSeatTable &table, int row, float row_top)
{
    centre_in_row(row_top, ImGui::GetTextLineHeight());
    if (!table.taken[row]) {
        text(t->text_muted, "Waiting");
        return;
    }
    const RoomMember &r = table.members[row];
    const float *colour = t->ok;
    const char *word = status_word(t, table, r, &colour);
    text(colour, word);
    std::string hover_text = status_hover(m, table, r);
    if (!hover_text.empty())
        pvs_page_hover(hover_text.c_str());
}

void latency_cell(const LauncherTheme *t, const PvsSeatTable &table, int row, float row_top)
{
    centre_in_row(row_top, ImGui::GetTextLineHeight());
    const RoomMember &r = table.members[row];
    // The dash covers an open seat, the player's own row and a negative latency; a latency of 0 is
    // printed as "0 ms". The taken flag is tested first, so an open seat's member is not
    // consulted.
    if (!table.taken[row] || r.self || r.latency_ms < 0) {
        text(t->text_muted, "\xE2\x80\x94");
        return;
    }
    char line[32];
    std::snprintf(line, sizeof line, "%d ms", int(r.latency_ms));
    ImGui::TextUnformatted(line);
}

void kick_cell(const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s, const PvsSeatTable &table,
               int row, float row_top)
{
    // The height must match the 34 by 34 buttons below, or they sit off centre.
    centre_in_row(row_top, 34.0f);
    const RoomMember &r = table.members[row];
    bool taken = table.taken[row] != 0;
    std::string boot = emoji("\xF0\x9F\xA5\xBE");
    std::string label = std::string(table.letter) + std::to_string(row + 1);
    // The boot glyph is wider than a 34-wide button leaves inside the usual
    // padding: the icon button keeps a narrow one.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, ImGui::GetStyle().FramePadding.y));
    // Restores the padding on leaving the function, so the early return of the active button and
    // the disabled path both balance the push above.
    struct PopPadding {
        ~PopPadding() { ImGui::PopStyleVar(); }
    } pop;
    // The button is live only for the host, on a taken seat that is not the host's own, with a
    // provider that can kick. The call gets the provider slot, not the row.
    if (s.is_host && taken && !r.host && has(np, &NP::kick)) {
        if (ImGui::Button((boot + "##kick").c_str(), ImVec2(34.0f, 34.0f)))
            np->kick(np->context, table.first_slot + row);
        pvs_page_record_control(("##kick:" + label).c_str(), true);
        pvs_page_hover("Kick player");
        return;
    }
    // Tests the same conditions in turn, so the last text remains for a host looking at another
    // player when the provider has no kick function.
    const char *why = !taken          ? (table.spectator ? "Open seat" : "Open slot")
                      : !s.is_host    ? "Only the host can kick"
                      : r.host        ? "Cannot kick the host"
                                      : "Kick unavailable";
    ImGui::BeginDisabled();
    ImGui::Button((boot + "##kick").c_str(), ImVec2(34.0f, 34.0f));
    ImGui::EndDisabled();
    pvs_page_record_control(("##kick:" + label).c_str(), false);
    pvs_page_hover(why);
    (void)t;
}

} // namespace

// Must be called inside an open table with at least six columns, since it starts the row and fills
// columns 0 to 5 itself.
void pvs_netplay_member_row(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s,
                            const PvsSeatTable &table, int row)
{
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowHeight);
    // Ids such as ##kick and ##memcard repeat in each row; the row number keeps them apart.
    ImGui::PushID(row);
    ImGui::TableSetColumnIndex(0);
    // Read before anything is drawn in the row, because the handle returns to this point and the
    // later cells centre against its y.
    ImVec2 cell = ImGui::GetCursorScreenPos();
    float row_top = cell.y;
    drop_target(m, np, s, table, row);
    pvs_page_record_control(("##member_row_drop:" + std::string(table.letter) + std::to_string(row + 1)).c_str(),
                            true);
    drag_handle(t, np, s, table, row, cell);
    ImGui::TableSetColumnIndex(1);
    centre_in_row(row_top, ImGui::GetTextLineHeight());
    ImGui::TextUnformatted((std::string(table.letter) + std::to_string(row + 1)).c_str());
    ImGui::TableSetColumnIndex(2);
    player_cell(m, t, np, s, table, row, row_top);
    ImGui::TableSetColumnIndex(3);
    status_cell(m, t, table, row, row_top);
    ImGui::TableSetColumnIndex(4);
    latency_cell(t, table, row, row_top);
    ImGui::TableSetColumnIndex(5);
    kick_cell(t, np, s, table, row, row_top);
    ImGui::PopID();
}

// Draws the card icon and switches one of two separate settings: the seat's owner changes their
// offer, the host changes whether guest cards are allowed. The card is in only when the member can
// bring one, has one, has offered it and the host allows it.
void pvs_netplay_memcard_toggle(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                                const RoomSnapshot &s, const RoomMember &r)
{
    // A provider without this function counts as allowing guest cards.
    bool allowed = !has(np, &NP::guest_cards_allowed) || np->guest_cards_allowed(np->context) != 0;
    bool card_in = r.card_capable && r.has_card && r.card_offered && allowed;
    bool own = r.self != 0;
    // The owner may click whenever they have a card to bring, even while the host disallows it.
    // The host may turn off a card that is in or lift the ban, but cannot bring in a card that was
    // not offered.
    bool clickable = (own && r.card_capable && r.has_card) || (s.is_host && (card_in || !allowed));
    ImGui::InvisibleButton("##memcard", ImVec2(26.0f, 18.0f));
    bool hovered = ImGui::IsItemHovered();
    // A click on an icon that is not clickable is dropped here, so the code at the end need not
    // test it again.
    bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left) && clickable;
    pvs_page_record_control("##memcard", clickable);
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // A card: a rectangle with its top-right corner cut and three contacts.
    ImVec2 shape[5] = {a, ImVec2(b.x - 6.0f, a.y), ImVec2(b.x, a.y + 6.0f), b, ImVec2(a.x, b.y)};
    if (card_in) {
        dl->AddConvexPolyFilled(shape, 5, pvs_widget_color_alpha(t->accent, hovered ? 0.55f : 0.35f));
        dl->AddPolyline(shape, 5, ImGui::GetColorU32(vec(t->accent)), ImDrawFlags_Closed, 1.0f);
    } else {
        // A card that is not in is drawn as an outline: bright while a click would work, muted
        // when a card exists or only the host's ban stands in the way, and faint otherwise.
        const float *c = (hovered && clickable)                           ? t->text
                         : (r.has_card || (!allowed && r.card_capable)) ? t->text_muted
                                                                          : t->border;
        dl->AddPolyline(shape, 5, ImGui::GetColorU32(vec(c)), ImDrawFlags_Closed, 1.0f);
    }
    // Each contact is 3 wide in steps of 5, so they cover 5 to 8, 10 to 13 and 15 to 18 of the
    // 26-wide card.
    for (int i = 0; i < 3; i++)
        dl->AddRectFilled(ImVec2(a.x + 5.0f + 5.0f * float(i), b.y - 7.0f), ImVec2(a.x + 8.0f + 5.0f * float(i), b.y - 3.0f),
                          ImGui::GetColorU32(vec(card_in ? t->accent : t->border)));
    char tip[400];
    // Each branch relies on the earlier ones having failed. By the last two the card is present
    // and allowed, so the only thing left is that it was not offered: the owner is invited to
    // click, anyone else is told who can.
    if (card_in) {
        std::snprintf(tip, sizeof tip,
                      "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                      "match. The host's slot-2 card is not used.%s",
                      r.name, clickable ? "\nClick to turn it off." : "");
    } else if (!allowed && r.card_capable) {
        std::snprintf(tip, sizeof tip,
                      "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot "
                      "choices only.%s",
                      s.is_host ? "\nClick to allow P2's card." : "");
    } else if (!r.card_capable) {
        std::snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", r.name);
    } else if (!r.has_card) {
        if (own)
            std::snprintf(tip, sizeof tip, "No memory card enabled in your slot 1. Enable one on the\ndashboard to "
                                           "bring it to the match.");
        else
            std::snprintf(tip, sizeof tip, "%s has no slot-1 memory card to bring.", r.name);
    } else if (own) {
        std::snprintf(tip, sizeof tip,
                      "Bring your own memory card: your slot-1 card becomes slot 2 for everyone\nin this match, for "
                      "games where each player plays from their own card.\nClick to bring it.");
    } else {
        std::snprintf(tip, sizeof tip,
                      "%s has a memory card but has not offered it. Only %s can turn\nthat on.", r.name, r.name);
    }
    pvs_page_hover(tip);
    if (!clicked)
        return;
    // Ownership is tested first, so a host sitting in this seat changes their own offer. The call
    // passes whether the local card state is above 0, then the opposite of the current offer. For
    // another player's seat the host sends 0 when the card is in and 1 when guest cards were off.
    if (own)
        run(np, &NP::set_memcard, pvs_netplay_local_memcard_state(m) > 0 ? 1 : 0, r.card_offered ? 0 : 1);
    else if (s.is_host)
        run(np, &NP::set_guest_cards_allowed, card_in ? 0 : 1);
}
