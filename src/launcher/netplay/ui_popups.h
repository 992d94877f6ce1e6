// The netplay popups' actions and the small drawing steps they share. The
// popups themselves are declared in netplay_ui.h; what is here runs their
// buttons without a frame, so each rule can be exercised on its own.
#pragma once

#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_provider.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct LauncherTheme;

// ---- Texts ----
// Copies text cut to fit; a cut never ends inside a UTF-8 character.
void pvs_netplay_copy_cut(char *dst, size_t size, const char *src);
template <size_t N>
inline void pvs_netplay_copy_cut(char (&dst)[N], const std::string &src)
{
    pvs_netplay_copy_cut(dst, N, src.c_str());
}
// A decimal port 1..65535 written with digits only.
bool pvs_netplay_port_text_valid(const char *text);
// "%s's Lobby" of a name.
std::string pvs_netplay_lobby_name_for(const char *name);

// ---- Player Name ----
// Whether the sign-in panel counts the player as signed in.
bool pvs_netplay_signed_in(const LauncherModel *m);
void pvs_netplay_player_name_cancel(LauncherModel *m);
// True when the popup closes (the name was taken).
bool pvs_netplay_player_name_save(LauncherModel *m, bool signed_in);

// ---- Network Settings ----
void pvs_netplay_network_settings_cancel(LauncherModel *m);
bool pvs_netplay_network_settings_submit(LauncherModel *m);

// ---- Host Lobby ----
bool pvs_netplay_host_create_enabled(const LauncherModel *m);
// True when the lobby was created (the popup closes).
bool pvs_netplay_host_create(LauncherModel *m);
// The popup's own error line.
const std::string &pvs_netplay_host_lobby_error();
void pvs_netplay_host_lobby_clear_error();

// ---- Join Lobby and Join Direct ----
bool pvs_netplay_join_lobby_submit(LauncherModel *m);
bool pvs_netplay_join_direct_enabled(const LauncherModel *m);
bool pvs_netplay_join_direct_submit(LauncherModel *m);

// ---- Automatch ----
// Joins a queue; the status line tells a failure.
void pvs_netplay_automatch_pick(LauncherModel *m, const char *queue);

// ---- Report Message ----
// Reason index 0-6 (anything else reads as 0).
int pvs_netplay_report_reason_index(int index);
const char *pvs_netplay_report_reason_key(int index);
const char *pvs_netplay_report_reason_label(int index);
bool pvs_netplay_report_send_enabled(const LauncherModel *m);
bool pvs_netplay_report_send(LauncherModel *m);

// ---- Drawing steps shared by the popups ----
namespace pvs_popup {

// Opens the popup on the frame its flag is set (centred on the viewport,
// width fixed when given) and begins it; false when it is not shown.
bool begin(const char *title, uint8_t &flag, float width = 0.0f);
// Closes the current popup and clears its flag.
void close(uint8_t &flag);
void end();

void text_in(const float colour[4], const char *text);
void wrapped_in(const float colour[4], const char *text, float wrap_width);
// A provider text as a widget label: "##" would cut the shown text short.
std::string plain_label(const char *text);

} // namespace pvs_popup
