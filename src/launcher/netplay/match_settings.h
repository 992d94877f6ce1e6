/* The lobby room's match settings, "Lobby Mods" and "Mod files needed":
 * what the room page and the tests reach besides the drawing functions of
 * netplay_ui.h. */
#ifndef ORVANE_LAUNCHER_NETPLAY_MATCH_SETTINGS_H
#define ORVANE_LAUNCHER_NETPLAY_MATCH_SETTINGS_H

#include <stdbool.h>

#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_provider.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host's match settings take the provider's delay, prediction and
 * rollback once more on their next draw (the "Lobby Settings" button calls
 * this when it opens the popup). Settings drawn after a frame without them
 * reload by themselves as well. */
void pvs_netplay_match_settings_reload(LauncherModel *m);

/* Input delay and prediction brought into their ranges (2..20, 2..16). */
int pvs_netplay_clamp_delay(int frames);
int pvs_netplay_clamp_prediction(int frames);

/* "Mod files needed": whether the popup is asked for, and a fresh start
 * (no remembered list, no request). */
bool pvs_netplay_mod_files_requested(void);
void pvs_netplay_mod_files_reset(void);

/* Downloads from the lobby host run the host's code: the lobby (host and
 * address) the player agreed to take mods from, as remembered in the model,
 * compared with the current one. */
bool pvs_netplay_mod_downloads_trusted(const LauncherModel *m, const NetplayProvider *np);

#ifdef __cplusplus
}
#endif
#endif
