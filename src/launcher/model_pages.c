/* The page switch, with the host's netplay hook called once when the user
 * enters the netplay pages and once when he goes back to the dashboard. */
#include "launcher/model_accessors.h"

static int is_netplay_page(int page)
{
    return page == PVS_PAGE_LOBBY_BROWSER || page == PVS_PAGE_LOBBY_ROOM || page == PVS_PAGE_NETPLAY_MODE ||
           page == PVS_PAGE_SIGN_IN;
}

void pvs_set_page(LauncherModel *m, int page)
{
    if (!m || page < 0 || page > 9)
        return;
    if (m->netplay_available && is_netplay_page(page) && !m->netplay_entered) {
        m->netplay_entered = 1;
        if (m->netplay_page_hook)
            m->netplay_page_hook(1, page);
    } else if (page == PVS_PAGE_DASHBOARD && m->netplay_entered) {
        m->netplay_entered = 0;
        if (m->netplay_page_hook)
            m->netplay_page_hook(0, 0);
    }
    if (m->page == PVS_PAGE_LOBBY_BROWSER && page != PVS_PAGE_LOBBY_BROWSER)
        m->list_refresh_requested = 0;
    m->page = page;
}
