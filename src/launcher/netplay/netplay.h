/* The netplay front end's non-drawing half: the model's netplay state and
 * its build steps, the lobby connection, provider errors as messages,
 * joining a listed lobby, the room snapshot, starting and launching a match,
 * the local addresses, the block-list push, the display name, the network
 * settings file, UDP port probes, the moderation list and the hand-off of a
 * match negotiated by another process. Everything runs on the launcher
 * thread; nothing here waits on the network. */
#ifndef ORVANE_LAUNCHER_NETPLAY_NETPLAY_H
#define ORVANE_LAUNCHER_NETPLAY_NETPLAY_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_provider.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LauncherTheme;

/* The room as the room page draws it; zeroed and rebuilt every frame. */
typedef struct RoomSnapshot {
    RoomMember seats[8];
    uint8_t seat_taken[8];
    RoomMember spectators[4];
    uint8_t spectator_taken[4];
    int32_t seat_count;           /* 2..8 */
    int32_t spectator_seat_count; /* 0..4 */
    int32_t first_spectator_slot;
    int32_t seated_count;
    int32_t not_ready_count;
    char not_ready_names[160];
    int32_t files_needed_count;
    char files_needed_text[256];
    int32_t local_files_count;
    char local_files_names[160];
    uint8_t local_not_ready;
    uint8_t is_host;
    uint8_t link_lobby;
} RoomSnapshot;

/* ---- Model build steps ---- */
/* Default player name and lobby URL from the provider. */
void pvs_netplay_model_provider_defaults(LauncherModel *m);
/* Seats of a hosted lobby and the provider's rollback answer for them. */
void pvs_netplay_model_provider_seats(LauncherModel *m);
/* Back in the lobby browser (or its room) after a match. */
void pvs_netplay_model_return_to_lobby(LauncherModel *m);

/* ---- Session glue ---- */
bool pvs_netplay_available(const LauncherModel *m);
int pvs_netplay_max_players(const LauncherModel *m, int lan);
void pvs_netplay_connect_lobby_server(LauncherModel *m);
void pvs_netplay_refresh_lobbies(LauncherModel *m);
void pvs_netplay_show_provider_error(LauncherModel *m, const NetplayProvider *np);
/* Text of a match start refused by the provider; null for other codes. */
const char *pvs_netplay_start_error_text(const char *code, int endpoint_known);
void pvs_netplay_join_selected_lobby(LauncherModel *m);
void pvs_netplay_collect_room(LauncherModel *m, const NetplayProvider *np, RoomSnapshot *out);
void pvs_netplay_start_match(LauncherModel *m, const NetplayProvider *np);
void pvs_netplay_launch_match(LauncherModel *m);
/* The signed-in account name, else the player name. */
const char *pvs_netplay_display_name(const LauncherModel *m);
/* This machine's seat (from 0): the session's slot when a valid session has
 * one; else the seat of the first room member named like the local player
 * (player name, else the provider's default name); else 0. */
int pvs_netplay_local_seat(const LauncherModel *m);
void pvs_netplay_open_player_name(LauncherModel *m);
void pvs_netplay_push_block_list(LauncherModel *m);
void pvs_netplay_refresh_local_addresses(LauncherModel *m);
/* -1 off the disc console; 0 card 1 off or invalid; 1 usable. */
int pvs_netplay_local_memcard_state(const LauncherModel *m);
/* The right-click menu of a player name ("##player_menu" of the last item). */
void pvs_netplay_player_menu(LauncherModel *m, const struct LauncherTheme *theme, const char *account_id,
                             const char *name, const char *message_id);

/* ---- Network settings file and UDP port probes ---- */
void pvs_netplay_network_settings_load(LauncherModel *m);
void pvs_netplay_network_settings_save(LauncherModel *m);
int pvs_netplay_port_of_address(const char *address);
int pvs_netplay_address_set_port(char *address, int size, int port);
bool pvs_netplay_udp_port_is_free(int port);
int pvs_netplay_find_free_udp_port(int base, int tries);
int pvs_netplay_lan_bind_address(char *buffer, int size);
/* Probes bind to 127.0.0.1 instead of every address (the tests use this). */
void pvs_netplay_udp_probe_bind_loopback(int on);

/* ---- Moderation list ---- */
typedef struct ModerationEntry {
    char account_id[40];
    char label[64];
    int32_t state; /* 1 ignored, 2 blocked */
} ModerationEntry;

void pvs_netplay_moderation_load(const char *folder);
int pvs_netplay_moderation_save(void);
void pvs_netplay_moderation_set(const char *account_id, const char *label, int state);
int pvs_netplay_moderation_count(void);
int pvs_netplay_moderation_entry(int index, char *id, size_t id_size, char *label, size_t label_size, int *state);
int pvs_netplay_moderation_state(const char *account_id);
bool pvs_netplay_moderation_is_listed(const char *account_id);
bool pvs_netplay_moderation_is_blocked(const char *account_id);
/* Whether a chat line from `account_id` is this player's own. When the line
 * carries an account id and this player's is known (`self_account_id`
 * non-empty), only an equal id counts, whatever the provider's flag says: a
 * provider may set the flag from a display name that anybody can take.
 * Otherwise (a line without an account id, or this player's unknown) the
 * provider's flag decides, but never for an ignored or blocked account. */
bool pvs_netplay_counts_as_own(const char *self_account_id, int own_flag, const char *account_id);
size_t pvs_netplay_moderation_blocked_ids(char *buffer, size_t size);
size_t pvs_netplay_trim(char *line);

/* ---- Launch hand-off ---- */
/* 0 when RECOMP_NETPLAY_LAUNCH is absent or empty; else 1 with *result 0
 * (launch) or 1 (quit). */
int pvs_netplay_handoff(LauncherPrefs *prefs, const LauncherHostConfig *host_config, const char *start_file,
                        char *out_path, int out_capacity, int *result);
void pvs_netplay_write_status(const char *record_path, int ok, const char *reason);

#ifdef __cplusplus
}
#endif
#endif
