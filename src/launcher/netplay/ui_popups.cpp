// Placeholder: drawn once this part of the front end exists.
#include "launcher/netplay/netplay_ui.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Gives the netplay popup entry points empty bodies: a call draws nothing and leaves the model,
// including its popup flags, as it was. The unused-parameter warning is turned off because no body
// reads its model or theme.
extern "C" void pvs_netplay_popup_player_name(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_popup_network_settings(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_popup_host_lobby(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_popup_join_lobby(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_popup_join_direct(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_popup_automatch(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_popup_moderation(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_popup_report(LauncherModel *m, const LauncherTheme *theme)
{
}
