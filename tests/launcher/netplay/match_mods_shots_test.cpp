// Pictures of "Lobby Mods" as the host (the mod provider's features with
// their options) and as a guest (the host's plan with states, a running
// download, the warnings and Download All), compared with their goldens.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "../golden_check.h"
#include "../mods_scene.h"
#include "../model_accessors_fixture.h"
#include "../ui_harness.h"
#include "launcher/netplay/match_settings.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/ui/theme.h"
#include "match_scripted.h"

using matchtest::plan_item;
using matchtest::room_member;

namespace {

const int kWidth = 1000, kHeight = 700;

void picture(const char *golden, bool host, const std::function<void(LauncherModel &, matchtest::Scripted &)> &setup)
{
    launchertest::AccessorModel model;
    LauncherModel &m = model.build();
    modstest::FakeMods mods;
    modstest::rich_scene(mods);
    m.mod_provider = mods.table();
    m.popup_lobby_mods = 1;
    matchtest::Scripted np;
    setup(m, np);
    LauncherTheme theme = pvs_theme_default();
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    auto draw = [&] { pvs_netplay_popup_lobby_mods(&m, &theme, &np.record, host); };
    uitest::Picture pic;
    for (int i = 0; i < 4; i++)
        pic = win.frame(draw);
    // The modal's dimmed backdrop fades in with real time: draw until it is
    // fully dark so the picture does not depend on the frame rate.
    for (int i = 0; i < 600 && ImGui::GetCurrentContext()->DimBgRatio < 1.0f; i++)
        pic = win.frame(draw);
    pic = win.frame(draw);
    EXPECT_EQ(uitest::check_golden(golden, pic), "") << golden;
}

} // namespace

TEST(LobbyModsPictures, Host)
{
    picture("netplay_lobby_mods_host", true, [](LauncherModel &, matchtest::Scripted &) {});
}

TEST(LobbyModsPictures, Guest)
{
    picture("netplay_lobby_mods_guest", false, [](LauncherModel &m, matchtest::Scripted &np) {
        np.members = {room_member(0, "Hosty", "acc-host", true, false), room_member(1, "Me", "acc-me", false, true)};
        LobbyPlanItem retro = plan_item("retro", "Retro Pack", "1.2.0", true, "", "wide");
        matchtest::put(retro.host_runs, "widescreen renderer\ncolour filter");
        LobbyPlanItem music = plan_item("msu", "MSU-1 Soundtrack", "2.0.0", false, "built for another disc image");
        LobbyPlanItem fx = plan_item("fx", "Effects", "0.9.1", false);
        LobbyPlanItem base = plan_item("base", "Base fixes", "1.0.0", true, "");
        base.built_in = 1;
        np.plan = {retro, music, fx, base};
        np.item_progress = {-1, -2, 42, -1};
        np.missing = 2;
        np.transfer_error = "the host closed the connection";
        std::snprintf(m.mods_status, sizeof m.mods_status, "%s", "Could not start the download for MSU-1 Soundtrack.");
    });
}
