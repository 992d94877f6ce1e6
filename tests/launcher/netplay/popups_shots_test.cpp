// Pictures of the netplay popups in a real window against their goldens:
// Host Lobby, Join Direct, Report Message and Ignored & Blocked.
#include "popups_scripted.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "../golden_check.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/ui/theme.h"
#include "test_util.h"
#include "../ui_harness.h"

using popuptest::PopupModel;

namespace {

// N comes from the array type, so the size cannot disagree with the field, and a plain pointer
// does not compile. Text that is too long is cut and still terminated.
template <size_t N>
void put(char (&field)[N], const char *text)
{
    std::snprintf(field, N, "%s", text);
}

// Opens a window, lets open() raise the popup's flag, draws until the picture is steady and
// compares the last frame with the golden. The caller fills the model's fields beforehand, so the
// first frame already shows them.
void picture(const char *golden, LauncherModel &m, const std::function<void()> &open)
{
    LauncherTheme theme = pvs_theme_default();
    uitest::UiWindow win(900, 640);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic;
    open();
    auto draw = [&] { pvs_netplay_popups(&m, &theme); };
    // ImGui needs more than one frame to open a popup and size it to its content, so the first
    // frames are drawn over.
    for (int i = 0; i < 4; i++)
        pic = win.frame(draw);
    // The modal's dimmed backdrop fades in with real time: draw until it is
    // fully dark so the picture does not depend on the frame rate.
    for (int i = 0; i < 600 && ImGui::GetCurrentContext()->DimBgRatio < 1.0f; i++)
        pic = win.frame(draw);
    // An empty string means a match; otherwise the text says what went wrong and becomes the
    // failure message.
    EXPECT_EQ(uitest::check_golden(golden, pic), "") << golden;
}

} // namespace

TEST(NetplayPopupPictures, HostLobby)
{
    PopupModel p("Ann");
    LauncherModel &m = p.m();
    put(m.lobby_name_edit, "Ann's Lobby");
    put(m.preferred_port, "7777");
    put(m.host_password, "secret");
    m.local_address_count = 2;
    put(m.local_addresses[0].address, "192.168.1.20");
    put(m.local_addresses[0].label, "Ethernet");
    // The second address gets no label, so the picture covers an entry with a label and one
    // without.
    put(m.local_addresses[1].address, "10.0.0.5");
    put(m.lan_ip, "192.168.1.20");
    p.provider.spectators = 1;
    picture("netplay_host_lobby", m, [&] { m.popup_host_lobby = 1; });
}

TEST(NetplayPopupPictures, JoinDirect)
{
    PopupModel p("Ann");
    LauncherModel &m = p.m();
    put(m.direct_host_ip, "192.168.1.20");
    put(m.direct_port, "7777");
    // Set before the popup opens, so the picture includes the error line.
    put(m.netplay_status, "Incorrect password.");
    picture("netplay_join_direct", m, [&] { m.popup_join_direct = 1; });
}

TEST(NetplayPopupPictures, ReportMessage)
{
    PopupModel p("Ann");
    LauncherModel &m = p.m();
    put(m.report_message_id, "msg-1");
    put(m.report_player_name, "Troll");
    // Reasons count from 0, so 4 is the fifth one, whose key is "spam".
    m.report_reason = 4;
    put(m.report_note, "Flooding the chat");
    put(m.report_error, "Could not send the report. Are you still connected?");
    picture("netplay_report", m, [&] { m.popup_report = 1; });
}

TEST(NetplayPopupPictures, IgnoredAndBlocked)
{
    testutil::TempDir dir;
    pvs_netplay_moderation_load(dir.path().c_str());
    pvs_netplay_moderation_set("acct-a", "Alpha", 1);
    pvs_netplay_moderation_set("acct-b", "Beta", 2);
    // An entry without a name, so the picture covers that row as well.
    pvs_netplay_moderation_set("acct-c", "", 2);
    PopupModel p("Ann");
    LauncherModel &m = p.m();
    picture("netplay_moderation", m, [&] { m.popup_moderation = 1; });
    // The moderation list lives outside the model and outlasts this test. Setting the entries to
    // state 0 removes them, while the temporary directory still exists, so later tests do not see
    // them.
    pvs_netplay_moderation_load(dir.path().c_str());
    for (const char *id : {"acct-a", "acct-b", "acct-c"})
        pvs_netplay_moderation_set(id, "", 0);
}
