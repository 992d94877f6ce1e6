/* The netplay provider record: an outside component that carries every
 * lobby, LAN, peer, chat, matchmaking and sign-in exchange of the launcher.
 * The launcher only calls it, from its own thread; the provider never calls
 * back.
 *
 * Slot 0 is the provider's opaque context, passed first to every operation;
 * slots 1 to 124 are operation pointers in this fixed order. A missing record
 * or an empty slot means the feature is not offered: every caller tests the
 * slot first (netplay_call.h has the checked calls).
 *
 * Conventions of the answers: counts and predicates return int (non-zero =
 * yes); getters fill a record the caller has zeroed and return non-zero when
 * filled; texts are provider-owned strings (null or empty = none) that the
 * caller copies at once; actions return 0 on success, -2 wrong password, -3
 * nobody answered at that address, -4 port in use, any other non-zero value
 * a failure. */
#ifndef ORVANE_LAUNCHER_NETPLAY_NETPLAY_PROVIDER_H
#define ORVANE_LAUNCHER_NETPLAY_NETPLAY_PROVIDER_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One row of the lobby list (slot 10). */
typedef struct LobbyInfo {
    char address[40]; /* "lan:" + IP:port for LAN / Direct IP lobbies */
    char name[160];
    int32_t players, max_players;
    int32_t locked;      /* password required */
    /* The caller zeroes the record beforehand, so a field left untouched reads as a measured 0 ms.
       An unknown latency has to be written as a negative number. */
    int32_t latency_ms;  /* negative = unknown */
    int32_t kind;        /* 1 = two-console link lobby */
    char country[4];
    int32_t spectators_allowed, spectator_max, spectators;
    int32_t latency_estimated;
} LobbyInfo;

/* One member of the current room (slot 19). */
typedef struct RoomMember {
    /* A seat number, not the index given to member_get. The two differ as soon as a seat in the
       middle is open, so operations that take a slot need this value. */
    int32_t slot; /* seat number; spectator seats follow the player seats */
    /* A zeroed record already reads as an open seat, because its name is empty. */
    char name[64]; /* empty = seat not taken */
    /* Same 40 bytes as ModerationEntry::account_id, so an id of up to 39 bytes goes into the
       moderation list uncut. That matters because the list compares ids with strcmp, and a
       shortened id would no longer match. */
    char account_id[40];
    int32_t ready;
    int32_t host;
    int32_t latency_ms; /* negative = unknown */
    int32_t self;
    int32_t bios_info, scph_bios, openbios;
    int32_t spectator;
    int32_t card_capable, has_card, card_offered;
    char country[4];
    int32_t mods_known;
    int32_t mods_missing;
    int32_t files_needed;
    /* The semicolon separates entries and the slash splits package from feature: "a/x;a/y;b/z"
       names two features of package a and one of b. LobbyPlanItem::feature_ids separates with
       commas instead, so one parser does not fit both. */
    char plan[256]; /* "package/feature;package/feature..." */
} RoomMember;

/* One chat line (room chat slot 82, server chat slot 88). */
typedef struct ChatMessage {
    char sender[64];
    char message_id[40];
    /* pvs_netplay_counts_as_own compares this with the player's own id when both are non-empty,
       and then ignores the own flag. If it is empty, the own flag decides. */
    char sender_account_id[40];
    char text[256];
    /* A hint, not proof of authorship. With own set to 1, sender id "b" and this player's id "a",
       pvs_netplay_counts_as_own still answers false. */
    int32_t own;
    int32_t system;
    int32_t sequence;
} ChatMessage;

/* One player on the lobby server (slot 85). */
typedef struct OnlinePlayer {
    char name[64];
    char account_id[40];
    char country[4];
    char lobby_name[64];
    int32_t in_lobby, hosting, self;
} OnlinePlayer;

/* One automatch queue (slot 103). */
typedef struct AutomatchQueue {
    char name[48];
    char title[64];
    char description[128];
    char release[52];
} AutomatchQueue;

/* The pending automatch offer (slot 109). */
typedef struct MatchOffer {
    char opponent_name[64];
    char handle[64];
    char country[4];
    char queue[64];
    /* As in LobbyInfo, 0 is a real measurement and a negative number means unknown. */
    int32_t latency_ms; /* negative = unknown */
    int32_t seconds_left;
} MatchOffer;

/* One item of the host's lobby mod plan (slot 58). */
typedef struct LobbyPlanItem {
    char package_id[96];
    char version[32];
    char package_name[64];
    int32_t installed;
    char state_text[96];
    int32_t built_in;
    /* Holds four bytes between built_in and host_runs. Taking it out would move host_runs from
       offset 300 to 296 and feature_ids with it, so a provider built with the other layout would
       write to the wrong places. */
    int32_t reserved;
    char host_runs[192];   /* lines separated by line feeds */
    char feature_ids[192]; /* comma-separated */
} LobbyPlanItem;

/* The order of the members is the contract between launcher and provider: a caller finds an
   operation by its offset, not by its name. Inserting or removing a member in the middle makes all
   later offsets point at a different operation. Each member must stay one pointer wide, which the
   size check below relies on. */
typedef struct NetplayProvider {
    /* The checked calls in netplay_call.h read this from the record at each call and pass it on
       without looking inside. */
    void *context;                                                                  /* 0 */
    /* Taking nothing but the context makes this fit pvs_np::text, which copies the answer into a
       std::string and turns null into an empty one. */
    const char *(*lobby_url)(void *ctx);                                            /* 1 */
    void (*set_lobby_url)(void *ctx, const char *url);                              /* 2 */
    /* Returns nothing, so the call itself cannot tell success from failure. The caller has to ask
       is_connecting, is_connected and last_error afterwards. */
    void (*connect)(void *ctx);                                                     /* 3 */
    int (*is_connected)(void *ctx);                                                 /* 4 */
    void (*pump)(void *ctx);                                                        /* 5 */
    void (*set_player_name)(void *ctx, const char *name);                           /* 6 */
    /* Besides supplying the initial player name, this is the fallback with which
       pvs_netplay_local_seat looks for the local player among the room members. */
    const char *(*default_player_name)(void *ctx);                                  /* 7 */
    void (*refresh)(void *ctx);                                                     /* 8 */
    int (*lobby_count)(void *ctx);                                                  /* 9 */
    /* The index is a position in the list counted by lobby_count, starting at 0. The record holds
       an answer only when the result is non-zero. */
    int (*lobby_get)(void *ctx, int32_t index, LobbyInfo *out);                     /* 10 */
    int (*local_address)(void *ctx, char *buffer, int32_t size);                    /* 11 */
    int (*public_address)(void *ctx, char *buffer, int32_t size);                   /* 12 */
    /* An action, so 0 is success and a plain truth test on the result is true on failure. The
       getters above answer the other way round. */
    int (*lobby_create)(void *ctx, const char *name, const char *address, const char *password,
                        const LauncherPrefs *prefs, int32_t lan_only, int32_t max_players); /* 13 */
    /* lobby: a text whose leading address the provider reads (a LobbyInfo's
     * address, or "lan:IP:port"); local: "0.0.0.0:port". */
    int (*lobby_join)(void *ctx, const char *lobby, const char *password, const char *local); /* 14 */
    void (*leave)(void *ctx);                                                       /* 15 */
    int (*in_room)(void *ctx);                                                      /* 16 */
    int (*is_host)(void *ctx);                                                      /* 17 */
    int (*member_count)(void *ctx);                                                 /* 18 */
    int (*member_get)(void *ctx, int32_t index, RoomMember *out);                   /* 19 */
    /* Both arguments are seat numbers as in RoomMember::slot, not member_get positions. */
    int (*move_member)(void *ctx, int32_t from_slot, int32_t to_slot);              /* 20 */
    /* The reserved members keep the numbering of what follows. Without this one, session_get would
       land at slot 26 and the record would hold 124 pointers, and both the size check and the slot
       27 check would stop the build. */
    void *reserved_21;                                                              /* 21 */
    void *reserved_22;                                                              /* 22 */
    void (*set_mods_ready)(void *ctx, int32_t ready);                               /* 23 */
    int (*match_start)(void *ctx, const LauncherPrefs *prefs);                      /* 24 */
    int (*match_ready)(void *ctx);                                                  /* 25 */
    /* The hand-off calls this after session_get has filled its own NetplaySession and the mods are
       prepared, then launches from that copy. A refused hand-off returns before reaching it. */
    void (*session_release)(void *ctx);                                             /* 26 */
    /* Two answers must agree: settle() refuses the match when the result is zero or when the
       record's valid field is zero. Starting from a zeroed record makes an unfilled one count as
       invalid. */
    int (*session_get)(void *ctx, NetplaySession *out);                             /* 27 */
    int (*local_address_get)(void *ctx, int32_t index, LocalAddress *out);          /* 28 */
    void (*kick)(void *ctx, int32_t slot);                                          /* 29 */
    /* settle() copies this through pvs_np::text before building its message. An empty text leaves
       the general reason standing alone, without a trailing colon. */
    const char *(*last_error)(void *ctx);                                           /* 30 */
    void (*clear_error)(void *ctx);                                                 /* 31 */
    int (*current_input_delay)(void *ctx);                                          /* 32 */
    /* The launcher's range for the delay is 2..20 frames, so pvs_netplay_clamp_delay turns 25 into
       20. Prediction has its own range, 2..16. */
    void (*set_input_delay)(void *ctx, int32_t frames);                             /* 33 */
    void *reserved_34;                                                              /* 34 */
    void *reserved_35;                                                              /* 35 */
    /* RoomSnapshot has arrays for 8 player seats, so a value used to index or bound them must not
       exceed 8. */
    int (*room_seat_count)(void *ctx);                                              /* 36 */
    void *reserved_37;                                                              /* 37 */
    void *reserved_38;                                                              /* 38 */
    int (*rollback_enabled)(void *ctx);                                             /* 39 */
    void (*set_rollback)(void *ctx, int32_t on);                                    /* 40 */
    int (*current_prediction)(void *ctx);                                           /* 41 */
    void (*set_prediction)(void *ctx, int32_t frames);                              /* 42 */
    int (*multitap_analog)(void *ctx);                                              /* 43 */
    void (*set_multitap_analog)(void *ctx, int32_t on);                             /* 44 */
    int (*is_connecting)(void *ctx);                                                /* 45 */
    void *reserved_46;                                                              /* 46 */
    void *reserved_47;                                                              /* 47 */
    void *reserved_48;                                                              /* 48 */
    void *reserved_49;                                                              /* 49 */
    void (*download_cancel)(void *ctx);                                             /* 50 */
    int (*download_all_progress)(void *ctx);                                        /* 51 */
    /* Writes into the caller's buffer, unlike last_error, which returns a provider-owned string.
       It therefore does not fit pvs_np::text. */
    int (*transfer_error)(void *ctx, char *buffer, int32_t size);                   /* 52 */
    int (*link_lobby_supported)(void *ctx);                                         /* 53 */
    int (*lobby_kind)(void *ctx);                                                   /* 54 */
    void (*set_lobby_kind)(void *ctx, int32_t kind);                                /* 55 */
    void (*lobby_mods_changed)(void *ctx);                                          /* 56 */
    int (*lobby_plan_count)(void *ctx);                                             /* 57 */
    int (*lobby_plan_get)(void *ctx, int32_t index, LobbyPlanItem *out);            /* 58 */
    int (*lobby_mods_missing)(void *ctx);                                           /* 59 */
    /* What arrives is code from the lobby host that will run on this machine. That is why the
       launcher asks before the first download of a lobby and remembers which host and address the
       player agreed to. */
    int (*download_all)(void *ctx);                                                 /* 60 */
    int (*downloads_supported)(void *ctx);                                          /* 61 */
    int (*download_item)(void *ctx, int32_t index);                                 /* 62 */
    int (*item_download_progress)(void *ctx, int32_t index);                        /* 63 */
    int (*request_seat)(void *ctx, int32_t slot);                                   /* 64 */
    int (*request_swap)(void *ctx, int32_t slot);                                   /* 65 */
    /* Gives two answers besides its result: the name in the caller's buffer and the seat through
       the slot pointer. */
    int (*swap_request_get)(void *ctx, char *name, int32_t name_size, int32_t *slot); /* 66 */
    void (*swap_answer)(void *ctx, int32_t swap);                                   /* 67 */
    int (*swap_status)(void *ctx);                                                  /* 68 */
    void (*swap_status_clear)(void *ctx);                                           /* 69 */
    int (*spectators_allowed)(void *ctx);                                           /* 70 */
    void (*set_spectators_allowed)(void *ctx, int32_t on);                          /* 71 */
    int (*spectators_supported)(void *ctx);                                         /* 72 */
    /* RoomSnapshot keeps 4 spectator entries, so the same care applies here as with
       room_seat_count, with a bound of 4. */
    int (*spectator_seats)(void *ctx);                                              /* 73 */
    void *reserved_74;                                                              /* 74 */
    void *reserved_75;                                                              /* 75 */
    int (*spectator_base_slot)(void *ctx, int32_t which);                           /* 76 */
    void (*set_memcard)(void *ctx, int32_t has_card, int32_t offer);                /* 77 */
    int (*guest_cards_allowed)(void *ctx);                                          /* 78 */
    void (*set_guest_cards_allowed)(void *ctx, int32_t on);                         /* 79 */
    int (*room_chat_send)(void *ctx, const char *text);                             /* 80 */
    int (*room_chat_count)(void *ctx);                                              /* 81 */
    int (*room_chat_get)(void *ctx, int32_t index, ChatMessage *out);               /* 82 */
    int (*host_can_spectate)(void *ctx);                                            /* 83 */
    int (*online_count)(void *ctx);                                                 /* 84 */
    int (*online_get)(void *ctx, int32_t index, OnlinePlayer *out);                 /* 85 */
    int (*server_chat_send)(void *ctx, const char *text);                           /* 86 */
    int (*server_chat_count)(void *ctx);                                            /* 87 */
    int (*server_chat_get)(void *ctx, int32_t index, ChatMessage *out);             /* 88 */
    /* Non-zero means the name is refused. A caller using pvs_np::call with a fallback of 0
       therefore treats names as acceptable when the slot is empty. */
    int (*is_name_rejected)(void *ctx, const char *name);                           /* 89 */
    int (*sign_in_offered)(void *ctx);                                              /* 90 */
    int (*sign_in_start)(void *ctx);                                                /* 91 */
    /* With a fallback of 0, an empty slot reads as signed out. */
    int (*sign_in_state)(void *ctx); /* 0 out, 1 waiting, 2 signed in, 3 failed */  /* 92 */
    const char *(*account_name)(void *ctx);                                         /* 93 */
    const char *(*account_handle)(void *ctx);                                       /* 94 */
    const char *(*sign_in_error)(void *ctx);                                        /* 95 */
    void (*sign_out)(void *ctx);                                                    /* 96 */
    int (*set_account_display_name)(void *ctx, const char *name);                   /* 97 */
    int (*report_message)(void *ctx, const char *const *message_ids, int32_t count, const char *reason,
                          const char *note);                                        /* 98 */
    /* Takes ids joined by ';', the form pvs_netplay_moderation_blocked_ids builds from entries
       with state 2; ignored accounts are left out. id_usable refuses ids containing ';', so one
       entry cannot split into two. That function's result excludes the terminator: "a1;b2" gives 5
       and needs a 6-byte buffer. A full list of 512 ids of 39 bytes needs 512 * 39 + 511 + 1 =
       20480 bytes. */
    void (*set_block_list)(void *ctx, const char *ids);                             /* 99 */
    void (*set_lan_discovery)(void *ctx, int32_t mode); /* 1 LAN, 2 online */       /* 100 */
    int (*automatch_offered)(void *ctx);                                            /* 101 */
    int (*automatch_queue_count)(void *ctx);                                        /* 102 */
    int (*automatch_queue_get)(void *ctx, int32_t index, AutomatchQueue *out);      /* 103 */
    int (*automatch_join)(void *ctx, const char *queue);                            /* 104 */
    void (*automatch_leave)(void *ctx);                                             /* 105 */
    int (*automatch_state)(void *ctx); /* 1 queued, 2 offer, 3 accepted */          /* 106 */
    int (*automatch_seconds)(void *ctx);                                            /* 107 */
    int (*automatch_waiting)(void *ctx);                                            /* 108 */
    int (*match_offer_get)(void *ctx, MatchOffer *out);                             /* 109 */
    void (*match_offer_answer)(void *ctx, int32_t accept);                          /* 110 */
    const char *(*matchmaking_message)(void *ctx);                                  /* 111 */
    int (*connection_type_count)(void *ctx);                                        /* 112 */
    /* Returns the label and stores the type's id through the last pointer. That id is what
       set_connection_type takes; the index is just a position in the list. The extra arguments
       rule out pvs_np::text, so the caller must handle null and copy the label itself. */
    const char *(*connection_type_get)(void *ctx, int32_t index, int32_t *id);      /* 113 */
    int (*connection_type)(void *ctx);                                              /* 114 */
    void (*set_connection_type)(void *ctx, int32_t id);                             /* 115 */
    int (*player_limit)(void *ctx, int32_t lan);                                    /* 116 */
    int (*rollback_for_players)(void *ctx, int32_t players);                        /* 117 */
    /* Returns 0 on acceptance and must run before session_get, which then yields the negotiated
       session. The record comes as a C string without a length, so reading ends at its first zero
       byte. settle() passes a 512-byte error buffer that starts empty, terminates its last byte
       itself, and uses a stock reason if no text was written. */
    int (*accept_launch_record)(void *ctx, const char *record, char *error, int32_t size); /* 118 */
    void *reserved_119;                                                             /* 119 */
    void (*browser_opened)(void *ctx, int32_t on);                                  /* 120 */
    int (*relay_description)(void *ctx, char *buffer, int32_t size);                /* 121 */
    void (*set_local_ready)(void *ctx, int32_t ready);                              /* 122 */
    int (*host_endpoint_known)(void *ctx);                                          /* 123 */
    /* The highest slot. An operation appended after it becomes slot 125 and requires raising
       NETPLAY_PROVIDER_SLOT_COUNT to 126. */
    void (*browser_opened_early)(void *ctx, int32_t on);                            /* 124 */
} NetplayProvider;

/* Counts the context as well: 1 + 124 operations and placeholders. With 8-byte pointers the record
   is 1000 bytes. */
#define NETPLAY_PROVIDER_SLOT_COUNT 125

/* True when the provider is there and offers the operation. */
#define PVS_NP_OFFERS(np, op) ((np) != NULL && (np)->op != NULL)

#ifdef __cplusplus
/* The header is read by both C and C++, which spell the compile-time check differently;
   _Static_assert is the C11 keyword. */
#define NETPLAY_STATIC_ASSERT static_assert
#else
#define NETPLAY_STATIC_ASSERT _Static_assert
#endif
/* Catches an added or lost member but not two members that changed places, since the total stays
   the same. */
NETPLAY_STATIC_ASSERT(sizeof(NetplayProvider) == NETPLAY_PROVIDER_SLOT_COUNT * sizeof(void *),
                      "NetplayProvider: one pointer per slot");
/* The spot checks narrow down a shift that the total alone cannot place. If this one holds and the
   slot 99 check fails, the member that moved things lies between slots 28 and 99. */
NETPLAY_STATIC_ASSERT(offsetof(NetplayProvider, session_get) == 27 * sizeof(void *), "NetplayProvider slot 27");
NETPLAY_STATIC_ASSERT(offsetof(NetplayProvider, set_block_list) == 99 * sizeof(void *), "NetplayProvider slot 99");
NETPLAY_STATIC_ASSERT(offsetof(NetplayProvider, accept_launch_record) == 118 * sizeof(void *),
                      "NetplayProvider slot 118");
/* 48 + 64 + 128 + 52 = 292. The fields are all char arrays, so there is no padding and the sum is
   the exact size. */
NETPLAY_STATIC_ASSERT(sizeof(AutomatchQueue) == 292, "AutomatchQueue size");
/* The provider fills this record through local_address_get in memory the caller owns. If the two
   sides disagreed on its size, the provider could write past the end of the caller's record. */
NETPLAY_STATIC_ASSERT(sizeof(LocalAddress) == 128, "LocalAddress size");

#ifdef __cplusplus
}
#endif
#endif
