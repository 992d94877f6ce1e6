// Placeholder: drawn once this part of the front end exists.
#include "launcher/netplay/netplay_ui.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" void pvs_netplay_page_room(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_room_footer(LauncherModel *m, const LauncherTheme *theme, float x, float y, float button_height, float width)
{
}

extern "C" void pvs_netplay_room_leave_flags(LauncherModel *m)
{
}

extern "C" void pvs_netplay_chat_panel(LauncherModel *m, const LauncherTheme *theme, const ChatChannel *channel, const char *id, const char *title, const char *hint, const char *placeholder, const char *unavailable, char *edit, int edit_size, int32_t *last_seen, uint8_t *refocus)
{
}

extern "C" void pvs_netplay_room_info(LauncherModel *m, const LauncherTheme *theme)
{
}

extern "C" void pvs_netplay_readonly_field(const LauncherTheme *theme, const char *id, const char *text, float width)
{
}

extern "C" void pvs_netplay_popup_rom_needed(LauncherModel *m, const LauncherTheme *theme)
{
}
