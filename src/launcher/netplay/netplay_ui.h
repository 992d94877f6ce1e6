/* The netplay front end's drawing half: the mode, sign-in, lobby browser and
 * room pages, the room's bottom-bar buttons, the netplay popups, the match
 * settings and the lobby mods. Every function runs once per frame inside the
 * launcher's Dear ImGui frame. */
#ifndef ORVANE_LAUNCHER_NETPLAY_NETPLAY_UI_H
#define ORVANE_LAUNCHER_NETPLAY_NETPLAY_UI_H

#include <stdbool.h>
#include <stdint.h>

#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_provider.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LauncherTheme;

/* One chat: the provider context and its three operations. */
typedef struct ChatChannel {
    void *context;
    int (*send)(void *ctx, const char *text);                 /* 0 sent */
    int (*count)(void *ctx);
    int (*get)(void *ctx, int32_t index, ChatMessage *out);   /* nonzero filled */
} ChatChannel;

/* ---- Page switch and popups (the main frame calls these) ---- */
/* Pages 3 (lobby browser), 7 (room), 8 (mode) and 9 (sign-in). */
void pvs_netplay_page(LauncherModel *m, const struct LauncherTheme *theme, int page);
/* Every netplay popup, in their fixed order. */
void pvs_netplay_popups(LauncherModel *m, const struct LauncherTheme *theme);

/* ---- Clock of the netplay timers (seconds, monotonic) ---- */
double pvs_netplay_now(void);
/* Tests replace the clock; null restores the steady clock. */
void pvs_netplay_set_clock(double (*now)(void));

/* ---- Mode, sign-in and lobby browser pages ---- */
void pvs_netplay_page_mode(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_page_sign_in(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_page_browser(LauncherModel *m, const struct LauncherTheme *theme);
/* The sign-in block of "Player Name"; answers whether the player is signed in. */
bool pvs_netplay_sign_in_panel(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_players_online(LauncherModel *m, const struct LauncherTheme *theme, const NetplayProvider *np);
void pvs_netplay_view_size_combo(LauncherModel *m);
void pvs_netplay_country_flag(const struct LauncherTheme *theme, const char *code);
bool pvs_netplay_mode_card(const struct LauncherTheme *theme, const char *id, const char *title,
                           const char *description, float width, bool selected);
/* Bottom-bar actions of the lobby browser. */
void pvs_netplay_open_host_lobby(LauncherModel *m);
void pvs_netplay_open_network_settings(LauncherModel *m);
void pvs_netplay_automatch_toggle(LauncherModel *m);

/* ---- Lobby room page ---- */
void pvs_netplay_page_room(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_room_footer(LauncherModel *m, const struct LauncherTheme *theme, float x, float y,
                             float button_height, float width);
/* Room state that ends with the room (ROM prompt dismissal and the like). */
void pvs_netplay_room_leave_flags(LauncherModel *m);
void pvs_netplay_chat_panel(LauncherModel *m, const struct LauncherTheme *theme, const ChatChannel *channel,
                            const char *id, const char *title, const char *hint, const char *placeholder,
                            const char *unavailable, char *edit, int edit_size, int32_t *last_seen,
                            uint8_t *refocus);
void pvs_netplay_room_info(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_readonly_field(const struct LauncherTheme *theme, const char *id, const char *text, float width);
void pvs_netplay_popup_rom_needed(LauncherModel *m, const struct LauncherTheme *theme);

/* ---- Netplay popups ---- */
void pvs_netplay_popup_player_name(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_popup_network_settings(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_popup_host_lobby(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_popup_join_lobby(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_popup_join_direct(LauncherModel *m, const struct LauncherTheme *theme);
/* The queue chooser and "Match found". */
void pvs_netplay_popup_automatch(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_popup_moderation(LauncherModel *m, const struct LauncherTheme *theme);
void pvs_netplay_popup_report(LauncherModel *m, const struct LauncherTheme *theme);

/* ---- Match settings and lobby mods ---- */
void pvs_netplay_match_settings(LauncherModel *m, const struct LauncherTheme *theme, const NetplayProvider *np,
                                bool is_host);
void pvs_netplay_popup_lobby_mods(LauncherModel *m, const struct LauncherTheme *theme, const NetplayProvider *np,
                                  bool is_host);
void pvs_netplay_popup_mod_files(LauncherModel *m, const struct LauncherTheme *theme, const NetplayProvider *np,
                                 bool is_host);

#ifdef __cplusplus
}
#endif
#endif
