// The room as one frame sees it: seats, spectators, who is not ready or
// still selects files, what this machine still needs, and the lobby kind.
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_text.h"

#include "launcher/mod_files.h"
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/pending_entry_points.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using pvs_np::call;
using pvs_np::has;
using NP = NetplayProvider;

namespace {

// The names of a member's required files, as the Mods page reads the plan.
std::string plan_names(LauncherModel *m, const char *plan)
{
    return pvs_page_mods_plan_names(m, plan);
}

// The lobby's files this machine still has to select: their labels joined
// with ", " into out; the count.
int local_file_needs(LauncherModel *m, const NetplayProvider *np, char *out, size_t size)
{
    std::vector<PvsRequiredFile> needs = pvs_page_mods_lobby_file_needs(m, np);
    std::string joined;
    for (const PvsRequiredFile &need : needs) {
        std::string label(need.resource.label, strnlen(need.resource.label, sizeof need.resource.label));
        joined += (joined.empty() ? "" : ", ") + label;
    }
    pvs_copy_text(out, size, joined.c_str());
    return int(needs.size());
}

void seat_room(LauncherModel *m, const NetplayProvider *np, RoomSnapshot *s)
{
    int seats = call(np, &NP::room_seat_count, 0);
    if (seats > 1)
        m->room_max_players = seats;
    else if (m->room_max_players < 1)
        m->room_max_players = pvs_netplay_max_players(m, m->room_is_lan);
    s->seat_count = pvs_clamp(m->room_max_players, 2, 8);
    if (call(np, &NP::spectators_supported, 0)) {
        s->spectator_seat_count = pvs_clamp(call(np, &NP::spectator_seats, 0), 0, 4);
        s->first_spectator_slot = call(np, &NP::spectator_base_slot, 0, 0);
        // The seats count on from the base slot: a base under 1, or one so
        // high that the last seat's slot number would not fit, gives none.
        int64_t last = int64_t(s->first_spectator_slot) + s->spectator_seat_count - 1;
        if (s->first_spectator_slot < 1 || last > INT32_MAX)
            s->spectator_seat_count = 0;
    }
}

void place_members(const NetplayProvider *np, RoomSnapshot *s)
{
    int n = call(np, &NP::member_count, 0);
    for (int i = 0; i < n; i++) {
        RoomMember r{};
        if (!call(np, &NP::member_get, 0, i, &r))
            continue;
        pvs_np_terminate(r);
        if (r.spectator) {
            // Both numbers come from the provider: the difference is taken
            // in a wider type and must name one of the spectator seats.
            int64_t k = int64_t(r.slot) - s->first_spectator_slot;
            if (k >= 0 && k < s->spectator_seat_count) {
                s->spectators[k] = r;
                s->spectator_taken[k] = r.name[0] != '\0';
            }
        } else if (r.slot >= 0 && r.slot < 8) {
            s->seats[r.slot] = r;
            s->seat_taken[r.slot] = r.name[0] != '\0';
        }
    }
}

void count_guests(LauncherModel *m, RoomSnapshot *s)
{
    for (int i = 0; i < s->seat_count; i++) {
        if (!s->seat_taken[i])
            continue;
        s->seated_count++;
        const RoomMember &r = s->seats[i];
        if (r.host)
            continue;
        if (!r.self && r.mods_known && !r.mods_missing && r.files_needed) {
            std::string entry = std::string(r.name) + " (" + plan_names(m, r.plan) + ")";
            pvs_np_append_listed(s->files_needed_text, s->files_needed_count == 0, entry.c_str());
            s->files_needed_count++;
        }
        if (!r.ready || (r.mods_known && r.mods_missing)) {
            pvs_np_append_listed(s->not_ready_names, s->not_ready_count == 0, r.name);
            s->not_ready_count++;
        }
    }
}

} // namespace

extern "C" void pvs_netplay_collect_room(LauncherModel *m, const NetplayProvider *np, RoomSnapshot *out)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof *out);
    if (!m || !m->netplay_available || !np)
        return;
    out->is_host = call(np, &NP::is_host, 0) != 0;
    seat_room(m, np, out);
    place_members(np, out);
    count_guests(m, out);
    out->local_files_count = local_file_needs(m, np, out->local_files_names, sizeof out->local_files_names);
    out->local_not_ready = !pvs_can_play(m);
    out->link_lobby = out->seat_count >= 4 &&
                      (call(np, &NP::lobby_kind, 0) == 1 || call(np, &NP::link_lobby_supported, 0) != 0);
}
