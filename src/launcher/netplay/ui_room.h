// The lobby room page's inner parts: the roster with its seat tables and
// member rows, the drop of a dragged member onto a seat, the memory-card
// toggle, the swap question, the PLAY rule of the room footer and the small
// drawing helpers the room files share.
#pragma once

#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/ui/theme.h"

#include <imgui.h>

#include <cstdint>
#include <string>

// Name of the drag payload of a member row: the dragged member's provider
// slot as a 4-byte integer.
#define PVS_NETPLAY_MEMBER_PAYLOAD "NETPLAY_MEMBER_SLOT"

// One drawn seat table: rows first_row..end_row-1 of the members array.
struct PvsSeatTable {
    const RoomMember *members = nullptr;
    const uint8_t *taken = nullptr;
    int first_row = 0;
    int end_row = 0;
    int first_slot = 0; // provider slot of row 0
    bool spectator = false;
    const char *letter = "P";
};

// Room state that lives for the whole launcher run.
struct PvsRoomState {
    double decline_until = 0.0;   // swap requests are declined until then; 0 none
    bool rom_prompt_dismissed = false;
    std::string swap_name;        // the request the swap question shows
    int32_t swap_slot = -1;
};
PvsRoomState &pvs_netplay_room_state();

// The seat tables of a snapshot.
PvsSeatTable pvs_netplay_player_table(const RoomSnapshot &s, int first_row, int end_row);
PvsSeatTable pvs_netplay_spectator_table(const RoomSnapshot &s);

// A member with provider slot `from_slot` dropped onto row `row` of the
// table: a move (host), a seat or swap request (oneself), or nothing. Refusals
// go to the status line.
void pvs_netplay_room_drop(LauncherModel *m, const NetplayProvider *np, const RoomSnapshot &s,
                           const PvsSeatTable &table, int row, int32_t from_slot);

void pvs_netplay_roster(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s);
void pvs_netplay_roster_table(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                              const RoomSnapshot &s, const PvsSeatTable &table, const char *id, const char *title);
void pvs_netplay_member_row(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const RoomSnapshot &s,
                            const PvsSeatTable &table, int row);
void pvs_netplay_memcard_toggle(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                                const RoomSnapshot &s, const RoomMember &member);
void pvs_netplay_swap_question(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                               const RoomSnapshot &s);
void pvs_netplay_lobby_settings_popup(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                                      const RoomSnapshot &s);

// Why the host's PLAY is disabled; "" when it may start.
std::string pvs_netplay_play_block_reason(const RoomSnapshot &s);

// ---- Shared drawing helpers ----
namespace pvs_room {

inline ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}
// The text with its emoji swapped for their glyphs.
std::string emoji(const char *text);
// Unformatted text in a colour (emoji substituted).
void text(const float colour[4], const char *text);
// The same, wrapped at the window's right edge.
void text_wrapped(const float colour[4], const char *text);
const NetplayProvider *provider(const LauncherModel *m);
void status(LauncherModel *m, const std::string &text);

} // namespace pvs_room
