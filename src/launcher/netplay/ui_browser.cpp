// Placeholder: drawn once this part of the front end exists.
#include "launcher/netplay/netplay_ui.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Supplies empty bodies for the netplay pages, dialogs and widgets, so calling them draws nothing
// and leaves the model as it was. The two that return a bool answer false whatever they are given.
// None of them reads its arguments, so null pointers make no difference here.
extern "C" void pvs_netplay_page_mode(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_page_sign_in(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_page_browser(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" bool pvs_netplay_sign_in_panel(LauncherModel *m, const LauncherTheme *theme)
{
    return false;
}

extern "C" void pvs_netplay_players_online(LauncherModel *m, const LauncherTheme *theme, const NetplayProvider *np)
{
}

extern "C" void pvs_netplay_view_size_combo(LauncherModel *m)
{
}

extern "C" void pvs_netplay_country_flag(const LauncherTheme *theme, const char *code)
{
}

extern "C" bool pvs_netplay_mode_card(const LauncherTheme *theme, const char *id, const char *title, const char *description, float width, bool selected)
{
    // The constant answer is the same for a selected and an unselected card.
    return false;
}

extern "C" void pvs_netplay_open_host_lobby(LauncherModel *m)
{
}

extern "C" void pvs_netplay_open_network_settings(LauncherModel *m)
{
}

extern "C" void pvs_netplay_automatch_toggle(LauncherModel *m)
{
}
