// The guest's side of "Lobby Mods": the host's plan, downloads from the
// host and the question that comes before the first download of a lobby.
#pragma once

#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_provider.h"
#include "launcher/ui/theme.h"

#include <string>

// The plan list and everything below it, inside the "Lobby Mods" popup.
void pvs_netplay_lobby_plan(LauncherModel *m, const LauncherTheme *theme, const NetplayProvider *np);
// The lobby a download trust belongs to: the host's account and name and the
// room's address ("" outside a room with a known host).
std::string pvs_netplay_lobby_trust_key(const LauncherModel *m, const NetplayProvider *np);
// The host's name as the room lists it ("the host" when unknown).
std::string pvs_netplay_lobby_host_name(const NetplayProvider *np);
// A text of the "Lobby Mods" popups in a theme colour, wrapped at the
// popup's width.
void pvs_netplay_mods_wrapped(const float colour[4], const std::string &text);
