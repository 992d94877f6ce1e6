// Placeholder: drawn once this part of the front end exists.
#include "launcher/netplay/netplay_ui.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" void pvs_netplay_match_settings(LauncherModel *m, const LauncherTheme *theme, const NetplayProvider *np, bool is_host)
{
}

extern "C" void pvs_netplay_popup_lobby_mods(LauncherModel *m, const LauncherTheme *theme, const NetplayProvider *np, bool is_host)
{
}

extern "C" void pvs_netplay_popup_mod_files(LauncherModel *m, const LauncherTheme *theme, const NetplayProvider *np, bool is_host)
{
}
