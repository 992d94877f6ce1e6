// The launcher frame drawn headless: header buttons by page, the Mods
// tooltip, the page switch, the credits page, popups held back while the
// game is being prepared; and the layout and tooltip rules of the pages.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/pages/pages.h"
#include "model_accessors_fixture.h"
#include "ui_harness.h"

namespace {

using launchertest::AccessorModel;

// Copies the labels out of the list of drawn controls, in list order, so a test can compare a
// whole row at once, and a missing, extra or misplaced control shows up.
std::vector<std::string> labels()
{
    std::vector<std::string> out;
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        out.push_back(c.label);
    return out;
}

// Finds a drawn control by its exact label and returns the first match, or nullptr when none was
// drawn. The pointer is to the list's own element and not to a copy, so read it before drawing
// another frame.
const PvsDrawnControl *control(const std::string &label)
{
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        if (c.label == label)
            return &c;
    return nullptr;
}

// Runs the main page inside its own ImGui context. Fill model.host first, then call build(), then
// change fields of the built model, then call frame(); changes to the model made before build()
// would be overwritten by the initialisation. The context is declared first, so it is destroyed
// after the model and the theme.
struct FrameBench {
    uitest::ImGuiContextScope imgui;
    AccessorModel model;
    LauncherTheme theme = pvs_theme_default();
    FrameBench()
    {
        model.host.title = "Frame Game";
        model.host.platform_name = "SUPER NINTENDO";
    }
    // The preparation state is a pointer kept outside the bench. Clearing it here stops one test's
    // state from holding back popups in the next.
    ~FrameBench() { pvs_prep_state_set(nullptr); }
    LauncherModel &build() { return model.build(); }
    // Draws the page at a width of 1000. ImGui works out a window's content size from what was
    // submitted the frame before, so at least two frames are needed before ContentSize can be
    // trusted. The drawn-control list starts over with each frame: after two frames the tests
    // still find each label once.
    void frame(int count = 2)
    {
        for (int i = 0; i < count; i++)
            imgui.frame([&] { pvs_page_main_frame(model.model.get(), &theme, 1000.0f); });
    }
};

TEST(MainFrame, DashboardWithoutProvidersShowsOnlySettingsFlushRight)
{
    FrameBench b;
    b.build();
    b.frame();
    std::vector<std::string> got = labels();
    // Comparing the complete list also proves that Mods, Assist Tools and Credits are absent when
    // the host offers none of them.
    EXPECT_EQ(got, (std::vector<std::string>{"Settings", "Skip launcher on boot", "PLAY"}));
    const PvsDrawnControl *settings = control("Settings");
    ASSERT_TRUE(settings);
    const ImGuiStyle &style = ImGui::GetStyle();
    // The padding is read from the live style, so the check follows the style and doesn't depend
    // on a fixed number of pixels.
    EXPECT_FLOAT_EQ(settings->max.x, 1000.0f - style.WindowPadding.x);
    EXPECT_FLOAT_EQ(settings->max.x - settings->min.x, 110.0f);
    EXPECT_FLOAT_EQ(settings->max.y - settings->min.y, 34.0f);
}

TEST(MainFrame, PageZeroButtonsInOrderSixApart)
{
    FrameBench b;
    // Lends its address as a non-null provider. It is a single int and not a real table, so these
    // tests hold only while drawing the header doesn't read the provider's fields.
    static const int kProviderStandIn = 0;
    b.model.host.credits_text = "Made by us";
    b.model.host.assist_offered = 1;
    LauncherModel &m = b.build();
    m.mod_provider = reinterpret_cast<const ModProviderTable *>(&kProviderStandIn);
    b.frame();
    std::vector<std::string> got = labels();
    // The range below takes begin() + 4, which is valid only with four or more labels, so a
    // shorter list has to end the test here.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4),
              (std::vector<std::string>{"Settings", "Mods", "Assist Tools", "Credits"}));
    // The buttons keep a gap of 6 while the last one, here Credits, ends at the padding: the row
    // is aligned to the right as a block, and Settings moves left as buttons are added.
    EXPECT_FLOAT_EQ(control("Mods")->min.x - control("Settings")->max.x, 6.0f);
    EXPECT_FLOAT_EQ(control("Credits")->max.x, 1000.0f - ImGui::GetStyle().WindowPadding.x);
}

// A disabled button must still report its tooltip, since that text is what tells the player why it
// can't be pressed.
TEST(MainFrame, DisabledModsStillShowsItsTooltip)
{
    FrameBench b;
    static const int kProviderStandIn = 0;
    LauncherModel &m = b.build();
    m.mod_provider = reinterpret_cast<const ModProviderTable *>(&kProviderStandIn);
    m.job_busy = 1;  // the mod selection cannot change now
    b.frame();
    const PvsDrawnControl *mods = control("Mods");
    ASSERT_TRUE(mods);
    EXPECT_FALSE(mods->enabled);
    EXPECT_EQ(mods->tooltip, "Please select a valid game disc first.");
}

TEST(MainFrame, BackTargets)
{
    for (int page = 0; page <= 9; page++) {
        // Pages 3 and 9 go back to page 8 and the others go back to 0. From page 9 it therefore
        // takes two steps, 9 to 8 and then 8 to 0.
        int want = page == 3 || page == 9 ? 8 : 0;
        EXPECT_EQ(pvs_back_target(page), want) << "page " << page;
    }
    FrameBench b;
    LauncherModel &m = b.build();
    m.page = PVS_PAGE_SETTINGS;
    // Set directly on the model because this host supplies no default preferences; the button
    // depends on this flag.
    m.host_defaults_present = 1;
    b.frame();
    std::vector<std::string> got = labels();
    EXPECT_NE(std::find(got.begin(), got.end(), "< Back"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "Restore Defaults"), got.end()) << "host defaults offered";
    EXPECT_EQ(std::find(got.begin(), got.end(), "Settings"), got.end());
}

// A section is found only when it is in the null-terminated list, is known by that name, and
// passes its own test against the model. The first half checks a failure of each condition and a
// null list; the second half draws a page whose list lacks the section.
TEST(MainFrame, ControllerPageWithoutItsSectionIsEmpty)
{
    const char *const with[] = {"controller_config", nullptr};
    const char *const without[] = {"game", nullptr};
    FrameBench b;
    LauncherModel &m = b.build();
    EXPECT_NE(pvs_section_find(with, "controller_config", &m), nullptr);
    EXPECT_EQ(pvs_section_find(without, "controller_config", &m), nullptr);
    EXPECT_EQ(pvs_section_find(nullptr, "game", &m), nullptr);
    const char *const unknown[] = {"nosuchsection", nullptr};
    EXPECT_EQ(pvs_section_find(unknown, "nosuchsection", &m), nullptr);
    const char *const identity[] = {"identity", nullptr};
    m.identity_offered = 0;
    EXPECT_EQ(pvs_section_find(identity, "identity", &m), nullptr) << "a failing test hides a listed row";
    m.identity_offered = 1;
    EXPECT_NE(pvs_section_find(identity, "identity", &m), nullptr);

    // The list is changed in a copy, so the profile the model pointed to stays as it was. The copy
    // must live until the last frame is drawn, because the model keeps only its address.
    ConsoleProfile profile = *m.profile;
    profile.controller_sections = without;
    m.profile = &profile;
    m.page = PVS_PAGE_CONTROLLER;
    b.frame();
    // ImGui puts the parent's name and an id around a child window's name, so the body is found by
    // a part of its name and not by equality.
    ImGuiWindow *body = nullptr;
    for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
        if (std::strstr(w->Name, "##launcher/body"))
            body = w;
    ASSERT_TRUE(body);
    EXPECT_FLOAT_EQ(body->ContentSize.y, 0.0f);
}

// The host gives no credits text here. The lookup through control() works because the page records
// this line of text in the same list as its buttons.
TEST(MainFrame, CreditsFallbackText)
{
    FrameBench b;
    LauncherModel &m = b.build();
    m.page = PVS_PAGE_CREDITS;
    b.frame();
    EXPECT_NE(control("Credits have not been supplied for this title."), nullptr);
}

// The popup request is made before the preparation starts and must survive it: nothing opens while
// prep is active, and the same flag opens the popup once the state is cleared.
TEST(MainFrame, NoPopupWhilePreparationRuns)
{
    FrameBench b;
    LauncherModel &m = b.build();
    m.popup_skip_launcher = 1;
    PvsPrepProgress prep;
    prep.active = true;
    // Hands over the address of a local, so it has to be replaced with nullptr before prep goes
    // out of scope.
    pvs_prep_state_set(&prep);
    b.frame();
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
    pvs_prep_state_set(nullptr);
    b.frame();
    ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
    EXPECT_NE(control("Skip on Boot"), nullptr);
}

TEST(PageRules, DashboardColumns)
{
    EXPECT_FALSE(pvs_dashboard_two_columns(819.0f));
    EXPECT_TRUE(pvs_dashboard_two_columns(820.0f));
}

TEST(PageRules, SettingsTwoColumnThresholdAndExtendedRows)
{
    // The second column needs the 200 passed in, another 150 and three gaps of 12, which makes
    // 386. Exactly 386 is enough and 385.5 is not.
    EXPECT_TRUE(pvs_settings_two_columns(200.0f + 150.0f + 3 * 12.0f, 200.0f, 12.0f));
    EXPECT_FALSE(pvs_settings_two_columns(200.0f + 150.0f + 3 * 12.0f - 0.5f, 200.0f, 12.0f));
    AccessorModel a;
    LauncherModel &m = a.build();
    // Withdraws the offers behind the extended rows, so that whichever field is set next is the
    // sole reason for a true result.
    auto clear = [&] {
        std::memset(&m.window_width_offered, 0, 4);
        m.texture_filter_offered = m.fmv_filter_offered = m.screen_model_offered = m.scanlines_offered = 0;
        m.presentation_target_offered = m.spu_hq_offered = m.rewind_offered = m.vsync_offered = 0;
        m.skip_fmv_offered = 0;
        m.aspect_option_count = 0;
        m.aspect_mask = 0;
        m.shaders_offered = m.scaling_filter_offered = m.affine_filter_offered = m.frame_blend_offered = 0;
        m.run_ahead_offered = 0;
        m.screen_layout_count = 0;
        m.integer_scaling_offered = m.hd_textures_offered = 0;
        m.audio_option_count = m.audio_device_count = 0;
    };
    clear();
    EXPECT_FALSE(pvs_display_has_extended_rows(&m));
    EXPECT_FALSE(pvs_audio_has_extended_rows(&m));
    m.vsync_offered = 1;
    EXPECT_TRUE(pvs_display_has_extended_rows(&m));
    clear();
    m.aspect_mask = 2;
    EXPECT_TRUE(pvs_display_has_extended_rows(&m));
    clear();
    m.audio_device_count = 1;
    EXPECT_TRUE(pvs_audio_has_extended_rows(&m));
}

// Several reasons can apply at once, and the tooltip names the first in a fixed order. The steps
// below remove one reason at a time to bring out the next.
TEST(PageRules, PlayTooltips)
{
    AccessorModel a;
    LauncherModel &m = a.build();
    m.file_chosen = 0;
    EXPECT_EQ(pvs_play_disabled_tooltip(&m), "Select a valid ROM first");
    m.media_word = "disc image";
    EXPECT_EQ(pvs_play_disabled_tooltip(&m), "Select a valid disc image first");
    m.media_word = nullptr;

    m.file_chosen = 1;
    // A size text of "--" marks a chosen file that couldn't be read. It wins over the busy job set
    // on the next line, and with media_word null the wording falls back to "ROM".
    std::strcpy(m.file_size_text, "--");
    m.job_busy = 1;
    EXPECT_EQ(pvs_play_disabled_tooltip(&m), "Select a valid ROM first") << "an unreadable file";
    std::strcpy(m.file_size_text, "1.0 MB");
    EXPECT_EQ(pvs_play_disabled_tooltip(&m), "Wait for the current setup job to finish");
    m.job_busy = 0;

    m.bios_offered = 1;
    m.bios_ok = 0;
    EXPECT_EQ(pvs_play_disabled_tooltip(&m),
              "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
    m.bios_offered = 0;

    // The verdict is tested with a disc-based copy of the profile; the file, job and BIOS reasons
    // have been cleared by now, so only the verdict is left to report.
    ConsoleProfile disc = *m.profile;
    disc.disc_based = 1;
    m.profile = &disc;
    m.disc_identity.verdict = 3;
    EXPECT_EQ(pvs_play_disabled_tooltip(&m), "Select a verified ROM first");
}

TEST(PageRules, AutomatchLabelAndFooterWidth)
{
    // 65 seconds reads as 1:05, with the seconds padded to two digits. When not queued, the same
    // 65 is ignored.
    EXPECT_EQ(pvs_automatch_label(1, 65), "\xE2\x9A\xA1 Queued 1:05");
    EXPECT_EQ(pvs_automatch_label(0, 65), "\xE2\x9A\xA1 Automatch");
    EXPECT_FALSE(pvs_netplay_footer_wide(707.0f));
    EXPECT_TRUE(pvs_netplay_footer_wide(708.0f));
}

} // namespace
