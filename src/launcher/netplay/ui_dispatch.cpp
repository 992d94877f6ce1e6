// The netplay pages by number, the popups in their fixed order, and the
// clock every netplay timer reads.
#include "launcher/netplay/netplay_ui.h"

#include "launcher/model_accessors.h"

#include <chrono>

namespace {

// Routes a page number to the function that draws it, runs the popups one after another and
// supplies the time in seconds for the netplay timers. The time comes through a replaceable
// function pointer, with the steady clock as default, so a change of the system's date does not
// disturb a wait. Its zero point is arbitrary, which makes only differences between two readings
// meaningful.
double steady_now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double (*g_clock)(void) = steady_now;

} // namespace

extern "C" double pvs_netplay_now(void)
{
    return g_clock();
}

extern "C" void pvs_netplay_set_clock(double (*now)(void))
{
    // Passing null puts the steady clock back, so the pointer can be called without a check.
    g_clock = now ? now : steady_now;
}

extern "C" void pvs_netplay_page(LauncherModel *m, const LauncherTheme *theme, int page)
{
    switch (page) {
    case PVS_PAGE_LOBBY_BROWSER:
        pvs_netplay_page_browser(m, theme);
        break;
    case PVS_PAGE_LOBBY_ROOM:
        pvs_netplay_page_room(m, theme);
        break;
    case PVS_PAGE_NETPLAY_MODE:
        pvs_netplay_page_mode(m, theme);
        break;
    case PVS_PAGE_SIGN_IN:
        pvs_netplay_page_sign_in(m, theme);
        break;
    // Other page numbers draw nothing.
    default:
        break;
    }
}

extern "C" void pvs_netplay_popups(LauncherModel *m, const LauncherTheme *theme)
{
    pvs_netplay_popup_player_name(m, theme);
    pvs_netplay_popup_network_settings(m, theme);
    pvs_netplay_popup_host_lobby(m, theme);
    pvs_netplay_popup_join_lobby(m, theme);
    pvs_netplay_popup_join_direct(m, theme);
    pvs_netplay_popup_automatch(m, theme);
    pvs_netplay_popup_moderation(m, theme);
    pvs_netplay_popup_report(m, theme);
}
