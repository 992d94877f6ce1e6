// The room's roster: the seat count, the status line, the player and
// spectator tables (two tables for a link lobby), the disc-console notes,
// the own swap request's state, the automatic decline countdown and the
// host's drag hint; and the drop of a dragged member onto a seat.
#include "launcher/netplay/ui_room.h"

#include "launcher/netplay/netplay_call.h"

#include "launcher/model_accessors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using pvs_np::call;
using pvs_np::has;
using pvs_np::run;
using NP = NetplayProvider;
using namespace pvs_room;

namespace {

// Shows the members of one RoomSnapshot and turns a drop into a provider request. Players and
// spectators lie in separate arrays, so both are wrapped in a PvsSeatTable, and the same drawing
// and drop code serves either: a row plus the table's first_slot is the provider's slot. A drop
// ends as a direct move by the host, a swap request for a taken seat or a seat request for a free
// one. Refusals go to the model's status text, and the state of a swap request is polled while
// drawing.
const char kBiosNote[] = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";

// Rows count from 0 and labels from 1, so row 2 of the player table is "P3".
std::string label_of(const PvsSeatTable &table, int row)
{
    return std::string(table.letter) + std::to_string(row + 1);
}

// Where a provider slot sits: its member and whether it is a spectator seat.
const RoomMember *find_member(const RoomSnapshot &s, int32_t slot, bool *spectator)
{
    // The fixed limits of 8 and 4 keep the search inside the arrays even if the counts are larger.
    // An empty seat is no match, so its slot gives null.
    for (int i = 0; i < s.seat_count && i < 8; i++)
        if (s.seat_taken[i] && i == slot) {
            *spectator = false;
            return &s.seats[i];
        }
    // With first_spectator_slot at 4, slot 5 is found at k = 1. When nothing matches, the
    // spectator flag keeps the caller's value.
    for (int k = 0; k < s.spectator_seat_count && k < 4; k++)
        if (s.spectator_taken[k] && s.first_spectator_slot + k == slot) {
            *spectator = true;
            return &s.spectators[k];
        }
    return nullptr;
}

// A provider that lacks the call is taken to allow guest cards; only an explicit 0 forbids them.
bool guest_cards_allowed(const NetplayProvider *np)
{
    return !has(np, &NP::guest_cards_allowed) || np->guest_cards_allowed(np->context) != 0;
}

// The seat-2 member brings a card everybody uses as slot 2.
void disc_card_note(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s)
{
    // The seat count is tested before seat 2 is read. A negative local card state also hides the
    // note, the same test that keeps the page from sending a card.
    if (s.seat_count < 2 || !s.seat_taken[1] || !has(np, &NP::set_memcard) || pvs_netplay_local_memcard_state(m) < 0)
        return;
    const RoomMember &p2 = s.seats[1];
    if (!p2.card_capable || !p2.has_card || !p2.card_offered || !guest_cards_allowed(np))
        return;
    char line[200];
    std::snprintf(line, sizeof line, "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.",
                  p2.name);
    text_wrapped(t->text_muted, line);
}

void spectator_part(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s)
{
    if (s.spectator_seat_count <= 0)
        return;
    ImGui::Dummy(ImVec2(0.0f, t->gap_small));
    pvs_netplay_roster_table(m, t, np, s, pvs_netplay_spectator_table(s), "lobby_spectators", "Spectators");
    // Only a taken seat counts, so a host mark in an empty spectator seat does not bring up the
    // note.
    bool host_watches = false;
    for (int k = 0; k < s.spectator_seat_count; k++)
        host_watches = host_watches || (s.spectator_taken[k] && s.spectators[k].host);
    if (!host_watches)
        return;
    text_wrapped(t->text_muted, s.is_host ? "You are hosting from the spectator table: you keep save states and the "
                                            "host controls; your controller is not in the game."
                                          : "The host is spectating and still runs the match.");
}

// Which BIOS the disc console's match runs on, over the taken seats.
void bios_note(const LauncherModel *m, const LauncherTheme *t, const RoomSnapshot &s)
{
    if (!m->profile || !m->profile->id || std::strcmp(m->profile->id, "psx") != 0)
        return;
    // Holds pointers into the snapshot, not copies, which is enough because the list ends with
    // this call.
    std::vector<const RoomMember *> taken;
    for (int i = 0; i < s.seat_count; i++)
        if (s.seat_taken[i])
            taken.push_back(&s.seats[i]);
    for (int k = 0; k < s.spectator_seat_count; k++)
        if (s.spectator_taken[k])
            taken.push_back(&s.spectators[k]);
    auto host = std::find_if(taken.begin(), taken.end(), [](const RoomMember *r) { return r->host != 0; });
    // Without a host among the taken seats there is no BIOS choice to report, so no line is shown.
    if (host == taken.end())
        return;
    // The host is part of this test. A member without BIOS information counts as lacking the BIOS,
    // so one such member among four is enough for the warning below.
    bool all_scph = std::all_of(taken.begin(), taken.end(),
                                [](const RoomMember *r) { return r->bios_info && r->scph_bios; });
    std::string line;
    const float *colour = t->ok;
    // The order matters: a host on OpenBIOS, or one whose BIOS is unknown, settles it before the
    // other members are looked at.
    if ((*host)->openbios || !(*host)->bios_info) {
        line = std::string("Host has selected OpenBIOS for this session.") + kBiosNote;
    } else if (all_scph) {
        line = std::string("All users agree on proprietary BIOS SCPH1001.bin for this session.") + kBiosNote;
    } else {
        line = std::string("1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.") +
               kBiosNote;
        colour = t->warn;
    }
    text_wrapped(colour, line.c_str());
}

void swap_status_line(const LauncherTheme *t, const NetplayProvider *np)
{
    int state = call(np, &NP::swap_status, 0);
    // State 1 is a request still waiting. State -1 stays on screen until OK clears it, and state 2
    // is cleared at once without a line.
    if (state == 1) {
        text(t->text_muted, "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
    } else if (state == -1) {
        text(t->warn, "That player kept their seat.");
        ImGui::SameLine();
        if (ImGui::SmallButton("OK##swapres"))
            run(np, &NP::swap_status_clear);
    } else if (state == 2) {
        run(np, &NP::swap_status_clear);
    }
}

void decline_line(const LauncherTheme *t)
{
    double until = pvs_netplay_room_state().decline_until;
    double now = pvs_netplay_now();
    if (until <= 0.0 || now >= until)
        return;
    char line[96];
    // Rounds up so that the line does not show 0: 29.4 seconds left reads as 30 and 0.2 as 1.
    std::snprintf(line, sizeof line, "Declining seat requests for another %d s.", int(until - now) + 1);
    text(t->text_muted, line);
}

void seat_tables(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s)
{
    if (s.link_lobby) {
        text(t->accent, "ZEZ-Odur lobby");
        ImGui::SameLine(0.0f, 0.0f);
        text(t->text_muted, " \xE2\x80\x94 two linked consoles, 2 players each");
        // The two tables need different ids, since ImGui keeps a table's state under its id.
        pvs_netplay_roster_table(m, t, np, s, pvs_netplay_player_table(s, 0, 2), "lobby_players_a",
                                 "Console A \xE2\x80\x94 Players 1 & 2");
        // The end follows the seat count up to 4: three seats give Console B one row, and two
        // seats give it none.
        pvs_netplay_roster_table(m, t, np, s, pvs_netplay_player_table(s, 2, std::min(int(s.seat_count), 4)),
                                 "lobby_players_b", "Console B \xE2\x80\x94 Players 3 & 4");
        if (!s.seat_taken[2] && !s.seat_taken[3])
            text_wrapped(t->text_muted,
                         "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
        return;
    }
    // A null title leaves out the heading, which is needed only when a spectator table follows.
    pvs_netplay_roster_table(m, t, np, s, pvs_netplay_player_table(s, 0, s.seat_count), "lobby_players",
                             s.spectator_seat_count > 0 ? "Players" : nullptr);
}

} // namespace

// The table points into the snapshot, which must outlive it. Rows keep their place in the whole
// room, so a table starting at row 2 still labels its first seat P3 and gives it slot 2. An end
// before the start is raised to the start and gives an empty table.
PvsSeatTable pvs_netplay_player_table(const RoomSnapshot &s, int first_row, int end_row)
{
    PvsSeatTable table;
    table.members = s.seats;
    table.taken = s.seat_taken;
    table.first_row = std::clamp(first_row, 0, 8);
    table.end_row = std::clamp(end_row, table.first_row, 8);
    table.first_slot = 0;
    table.spectator = false;
    table.letter = "P";
    return table;
}

PvsSeatTable pvs_netplay_spectator_table(const RoomSnapshot &s)
{
    PvsSeatTable table;
    table.members = s.spectators;
    table.taken = s.spectator_taken;
    table.first_row = 0;
    table.end_row = std::clamp(int(s.spectator_seat_count), 0, 4);
    // Row 0 stands for this provider slot. Leaving it at 0 would send a drop on S1 to the first
    // player seat.
    table.first_slot = s.first_spectator_slot;
    table.spectator = true;
    table.letter = "S";
    return table;
}

// Tries the host's direct move first, then handles a member moving themselves. The slot to move
// comes from the drag, so it is looked up again in the current snapshot, and a seat that has
// become empty ends the drop quietly.
void pvs_netplay_room_drop(LauncherModel *m, const NetplayProvider *np, const RoomSnapshot &s,
                           const PvsSeatTable &table, int row, int32_t from_slot)
{
    int32_t g = table.first_slot + row;
    // A drop on the member's own seat or outside the table's rows does nothing.
    if (from_slot == g || row < table.first_row || row >= table.end_row)
        return;
    bool from_spectators = false;
    const RoomMember *moved = find_member(s, from_slot, &from_spectators);
    if (!moved)
        return;
    bool own = moved->self != 0;
    // True when either end is a spectator seat, so a move within the spectator table counts too.
    bool crossing = from_spectators || table.spectator;
    bool can_move = s.is_host && has(np, &NP::move_member);
    bool host_can_spectate = call(np, &NP::host_can_spectate, 0) != 0;
    std::string label = label_of(table, row);
    char line[200];
    // The host moves others directly, but moves themselves this way only when a spectator seat is
    // involved and the room allows a watching host. The host's own move from P1 to P2 goes on to
    // the requests below.
    if (can_move && (!own || (crossing && host_can_spectate))) {
        if (np->move_member(np->context, from_slot, g) != 0) {
            std::snprintf(line, sizeof line, "Could not move %s to %s.", moved->name, label.c_str());
            status(m, line);
        }
        // A failed move also ends here, so it is not tried again as a swap or seat request.
        return;
    }
    // From here on the provider acts for the local member, so somebody else's row must not get
    // through.
    if (!own)
        return;
    const RoomMember &target = table.members[row];
    bool target_taken = table.taken[row] != 0;
    // Two moves would leave the host watching: the host drops onto a spectator seat, or a guest
    // from the spectator table asks to swap with a host who is playing.
    bool needs_spectating_host = crossing && ((s.is_host && table.spectator) ||
                                              (!s.is_host && from_spectators && target_taken && target.host));
    if (needs_spectating_host && !host_can_spectate) {
        status(m, "This room cannot run the match with the host in the spectator table.");
        return;
    }
    // A taken seat needs its member's consent, so success here means only that the question was
    // sent. The answer shows up later through swap_status_line.
    if (target_taken) {
        if (!has(np, &NP::request_swap)) {
            status(m, label + " is taken.");
        } else if (np->request_swap(np->context, g) != 0) {
            std::snprintf(line, sizeof line, "Could not ask %s to swap seats.", target.name);
            status(m, line);
        }
        return;
    }
    // A provider without seat requests and a refused request end in the same message. The label
    // says which table was meant, such as "S1" or "P1".
    if (!has(np, &NP::request_seat) || np->request_seat(np->context, g) != 0)
        status(m, "Could not move to " + label + " (seat refused by the host).");
}

void pvs_netplay_roster(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s)
{
    text(t->highlight, "PLAYERS");
    ImGui::SameLine(0.0f, 0.0f);
    char line[64];
    std::snprintf(line, sizeof line, "  %d / %d seated", int(s.seated_count), int(s.seat_count));
    text(t->text_muted, line);
    // Refusals from a drop are shown here, above the tables, for as long as the model's status
    // text is not empty.
    if (m->netplay_status[0])
        text_wrapped(t->warn, m->netplay_status);
    seat_tables(m, t, np, s);
    disc_card_note(m, t, np, s);
    spectator_part(m, t, np, s);
    bios_note(m, t, s);
    swap_status_line(t, np);
    decline_line(t);
    // Guests do not get the hint, nor does a host whose provider can neither move nor kick
    // members.
    if (s.is_host && (has(np, &NP::move_member) || has(np, &NP::kick))) {
        ImGui::Dummy(ImVec2(0.0f, t->gap_small));
        text_wrapped(t->text_muted, s.spectator_seat_count > 0
                                        ? "Drag a row to move a player; drag between the tables to move somebody in "
                                          "or out of play."
                                        : "Drag a row to move a player to another seat.");
    }
}

void pvs_netplay_roster_table(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                              const RoomSnapshot &s, const PvsSeatTable &table, const char *id, const char *title)
{
    if (title)
        text(t->text_muted, title);
    ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH;
    // EndTable may be called only after BeginTable has returned true, so this path leaves
    // directly. The 6 must match the number of columns set up below.
    if (!ImGui::BeginTable(id, 6, flags))
        return;
    // The "##" hides the name in the header but still gives the column an ID.
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32.0f);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40.0f);
    ImGui::TableSetupColumn(table.spectator ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72.0f);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56.0f);
    ImGui::TableHeadersRow();
    // Passes the row number within the whole member array, not a count from the table's top, so
    // that labels and slots come out right for Console B.
    for (int row = table.first_row; row < table.end_row; row++)
        pvs_netplay_member_row(m, t, np, s, table, row);
    ImGui::EndTable();
}
