// The first-run setup's rules: console family, the content screen's heading
// and intro, the toolchain step, the Confirm button's reasons, the version
// line, the status cut on multi-byte texts, the links, and the screens drawn
// headless (controls, enable rules, tooltips, the progress modal taking the
// setup modal's place).
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "launcher/job.h"
#include "launcher/launcher_input.h"
#include "launcher/pages/pages.h"
#include "launcher/pages/setup_flow.h"
#include "model_accessors_fixture.h"
#include "test_util.h"
#include "ui_harness.h"

namespace {

using launchertest::AccessorModel;

// Matches the full label, with any "##" suffix, and returns the first hit or null. The pointer
// goes into the page's own list, which SetupBench::frame clears, so fetch it again after each
// frame.
const PvsDrawnControl *control(const std::string &label)
{
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        if (c.label == label)
            return &c;
    return nullptr;
}

// Keeps the order of the list, so a test that compares the whole vector also proves that no other
// control was recorded.
std::vector<std::string> labels()
{
    std::vector<std::string> out;
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        out.push_back(c.label);
    return out;
}

// Writes neither path nor message and returns 0, the value generate_until_cancelled fails with. It
// suits tests that need the hook to be set, not ones that need a successful run.
int fake_generate(const char *, char *, int, char *, int, LauncherProgressFn, void *)
{
    return 0;
}

// A generator that works until the job is cancelled, then fails as the
// real one does.
int generate_until_cancelled(const char *, char *, int, char *message, int size, LauncherProgressFn, void *job)
{
    // Loops until the cancel request is seen, so a test that starts this generator has to cancel
    // it. The last argument is the job handle that the request is asked of.
    while (!pvs_job_cancel_requested(job))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The text written here is what CancelInTheProgressWindowStopsTheGenerator expects to find in
    // job_message.
    std::snprintf(message, size_t(size), "Cancelled.");
    return 0;
}

// Whether this hook is set or null changes the heading and the Confirm tooltip: "Prepare this
// BIOS" with it, a rebuild wording without it.
int fake_bios_prepare(const char *, char *, int, LauncherProgressFn, void *)
{
    return 0;
}

// Matching ignores case and looks inside longer names. "GAME BOY" and "NINTENDO 64" stay 0
// although they share words with families 2 and 3. Null and empty text give 0 as well.
TEST(SetupFlowText, ConsoleFamilyBySubstring)
{
    struct Case {
        const char *text;
        int family;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"PLAYSTATION", 1},
        {"Sony PlayStation", 1},
        {"psx", 1},
        {"my ps1 box", 1},
        {"GAME BOY ADVANCE", 2},
        {"gba", 2},
        {"SUPER NINTENDO", 3},
        {"Nintendo Super Nintendo Entertainment System", 3},
        {"snes", 3},
        {"GAME BOY", 0},
        {"NINTENDO 64", 0},
        // The disc console's tests come first.
        {"PS1 and SNES", 1},
        {"GBA SNES", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pvs_page_console_family(c.text), c.family) << (c.text ? c.text : "(null)");
}

// Keep `a` declared before `m`: members are initialised in declaration order, and init() already
// uses `a` to build the model that `m` refers to.
struct HeadingBench {
    AccessorModel a;
    LauncherModel &m;
    explicit HeadingBench(const char *platform) : m(init(platform)) {}
    LauncherModel &init(const char *platform)
    {
        // The platform goes into the host description before build(), which makes the model from
        // it.
        a.host.platform_name = platform;
        return a.build();
    }
};

// The rows follow the order of the cases. The first has ready false, yet its heading is the BIOS
// one, so a BIOS to prepare outranks "Setup required". A null title reads "this game", and a null
// or empty media word reads "ROM".
TEST(SetupFlowText, HeadingAndIntroFirstCaseThatHolds)
{
    struct Case {
        const char *platform;
        const char *title;
        const char *media;
        bool ready, bios, bios_prep, bios_prep_op;
        const char *heading;
        const char *intro_start;
    } cases[] = {
        {"PLAYSTATION", "Tomb", "Disc", false, true, true, true, "Prepare this BIOS",
         "This BIOS is not part of the build yet."},
        {"PLAYSTATION", "Tomb", "Disc", true, true, true, false, "Rebuild required for this BIOS",
         "Tomb was built against a different BIOS."},
        {"PLAYSTATION", "Tomb", "Disc", true, true, false, false, "Confirm BIOS and Disc",
         "This build is already generated. Select a PlayStation BIOS"},
        {"GAME BOY ADVANCE", "Tiny", nullptr, true, true, false, false, "Confirm BIOS and ROM",
         "This build is already ready. Confirm a BIOS image and a playable ROM below"},
        {"SUPER NINTENDO", nullptr, "Cart", true, false, false, false, "Confirm Cart",
         "This build is already ready. Confirm a playable Cart below"},
        {"PLAYSTATION", nullptr, "Disc", false, true, false, false, "Setup required",
         "this game needs a Disc to launch. You must legally own the dumps."},
        {"PLAYSTATION", "Tomb", "Disc", false, false, false, false, "Setup required",
         "Tomb needs a playable Disc before you can launch."},
        {"GAME BOY ADVANCE", "Tiny", "", false, true, false, false, "Setup required",
         "Tiny needs a Game Boy Advance BIOS dump and a playable ROM"},
        {"SUPER NINTENDO", "Quest", nullptr, false, false, false, false, "Setup required",
         "Quest needs a playable Super Nintendo ROM before you can launch."},
        {"NINTENDO 64", "Kart", nullptr, false, true, false, false, "Setup required",
         "Kart needs a BIOS image and a playable ROM before you can launch."},
        {"NINTENDO 64", "Kart", nullptr, false, false, false, false, "Setup required",
         "Kart needs a playable ROM before you can launch. Pick your file below"},
    };
    for (const Case &c : cases) {
        HeadingBench b(c.platform);
        LauncherModel &m = b.m;
        // Title and media word are set on the built model, so each row can pass null or an empty
        // string straight to the heading code.
        m.title = c.title;
        m.media_word = c.media;
        m.codegen_offered = 1;
        m.generate_cb = fake_generate;
        // With codegen offered and a generator set, setup_after_job alone decides readiness here:
        // 1 means the setup is still required, 0 that the build is ready.
        m.setup_after_job = c.ready ? 0 : 1;
        m.bios_offered = c.bios;
        m.bios_not_needed = 0;
        // The rows that need a BIOS prepared set both a chosen path and the flag; the other rows
        // leave both as build() made them.
        if (c.bios_prep) {
            std::strcpy(m.prefs.bios_path, "/bios/retail.bin");
            m.bios_needs_prepare = 1;
        }
        m.bios_prepare_cb = c.bios_prep_op ? fake_bios_prepare : nullptr;
        PvsSetupHeading h = pvs_setup_content_heading(&m);
        EXPECT_EQ(h.heading, c.heading) << c.heading;
        // rfind with position 0 can match only at the start, so this is a prefix test: the rest of
        // the intro may change without failing a row.
        EXPECT_EQ(h.intro.rfind(c.intro_start, 0), 0u) << h.intro;
        EXPECT_EQ(pvs_setup_ready(&m), c.ready) << c.heading;
    }
}

// A step that is not offered counts as done even during a job, while a running job blocks an
// offered one whatever else holds. Otherwise automatic download, a chosen zip, or an installed
// toolchain is enough; a pending update undoes the last unless the current one is kept.
TEST(SetupFlowText, ToolchainStepDone)
{
    struct Case {
        bool offered, busy, auto_download, present, update, keep;
        const char *zip;
        bool done;
    } cases[] = {
        {false, true, false, false, false, false, "", true},
        {true, true, true, true, false, false, "/a.zip", false},
        {true, false, true, false, false, false, "", true},
        {true, false, false, true, false, false, "", true},
        {true, false, false, true, true, false, "", false},
        {true, false, false, true, true, true, "", true},
        {true, false, false, false, false, false, "", false},
        {true, false, false, false, false, false, "/a.zip", true},
    };
    for (const Case &c : cases) {
        AccessorModel a;
        LauncherModel &m = a.build();
        m.toolchain_offered = c.offered;
        m.job_busy = c.busy;
        m.toolchain_auto_download = c.auto_download;
        m.toolchain_present = c.present;
        m.toolchain_update_available = c.update;
        m.toolchain_keep_current = c.keep;
        std::strcpy(m.toolchain_zip_path, c.zip);
        // The function's result is reduced to true or false before the comparison, so any non-zero
        // value counts as done.
        EXPECT_EQ(pvs_toolchain_step_done(&m) != 0, c.done)
            << c.offered << c.busy << c.auto_download << c.present << c.update << c.keep << c.zip;
    }
}

// Starts with every obstacle in place and removes them one at a time. A swapped pair of checks in
// the chain would show the wrong reason at one of the steps.
TEST(SetupFlowText, ConfirmTooltipChainInOrder)
{
    AccessorModel a;
    a.host.platform_name = "PLAYSTATION";
    a.host.media_word = "Disc";
    LauncherModel &m = a.build();
    m.codegen_offered = 1;
    m.bios_offered = 1;
    m.bios_not_needed = 0;
    m.netplay_available = 1;
    m.job_busy = 1;
    std::strcpy(m.prefs.bios_path, "/bios/retail.bin");
    m.bios_needs_prepare = 1;
    m.bios_ok = 0;
    m.disc_identity.tracks_ok = 0;
    // Every reason holds; each step lifts the one shown.
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "Select a Disc first");
    m.file_chosen = 1;
    // The chosen flag alone does not lift the first reason; file_path has to be filled as well.
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "Select a Disc first");
    std::strcpy(m.file_path, "/discs/game.cue");
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "Wait for the current job to finish");
    m.job_busy = 0;
    // No prepare hook is set yet, so the advice is to generate and rebuild. Setting the hook in
    // the next step changes the wording, not the obstacle.
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
    m.bios_prepare_cb = fake_bios_prepare;
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "Prepare this BIOS first, or switch to OpenBIOS");
    m.bios_needs_prepare = 0;
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "BIOS check required");
    m.bios_ok = 1;
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "Disc mount / track layout not accepted");
    m.disc_identity.tracks_ok = 1;
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "");
    // Without netplay the track layout is not asked for.
    m.disc_identity.tracks_ok = 0;
    m.netplay_available = 0;
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "");
    // A console without a BIOS never asks for one.
    m.bios_offered = 0;
    m.bios_ok = 0;
    EXPECT_EQ(pvs_setup_confirm_tooltip(&m), "");
}

// The line stays empty while no update is offered and no version is known. An offered update or an
// installed version brings it up, and a dash fills in for the version that is missing.
TEST(SetupFlowText, VersionLine)
{
    AccessorModel a;
    LauncherModel &m = a.build();
    m.toolchain_present = 1;
    EXPECT_EQ(pvs_setup_version_line(&m), "") << "install mode without versions";
    m.toolchain_update_available = 1;
    EXPECT_EQ(pvs_setup_version_line(&m), "Installed: \xE2\x80\x94   Latest: \xE2\x80\x94");
    std::strcpy(m.toolchain_installed_version, "1.2");
    std::strcpy(m.toolchain_latest_version, "v1.3");
    EXPECT_EQ(pvs_setup_version_line(&m), "Installed: 1.2   Latest: v1.3");
    m.toolchain_update_available = 0;
    m.toolchain_latest_version[0] = '\0';
    EXPECT_EQ(pvs_setup_version_line(&m), "Installed: 1.2   Latest: \xE2\x80\x94");
}

// Walks the string one character at a time and checks its structure: lead byte, length and
// continuation bytes. Overlong forms are not rejected; the cut tests need to detect split
// characters, not judge code points.
bool valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14,
        // so 3; 0xF0 >> 3 is 30, so 4. A continuation byte in lead position gives 0 and fails.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A character whose length runs past the end was cut in the middle. Testing this first
        // also keeps the loop below inside the string.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

TEST(SetupFlowText, CutNeverSplitsACharacter)
{
    // 12 bytes in all, with characters ending after bytes 1, 2, 4, 7, 11 and 12. These are the
    // only lengths, besides 0, that a cut may return.
    std::string s = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a b é € 😀 z
    // Runs from 0 to 13, one past the size, so the empty result and a limit larger than the text
    // are both covered.
    for (size_t max = 0; max <= s.size() + 1; max++) {
        std::string cut = pvs_setup_cut(s, max);
        EXPECT_LE(cut.size(), max);
        EXPECT_TRUE(valid_utf8(cut)) << max;
        EXPECT_EQ(s.compare(0, cut.size(), cut), 0);
    }
    // A limit of 3 falls inside the two-byte character and drops back to 2, while 4 just holds it.
    // A limit of 8 falls inside the four-byte one and drops back to 7.
    EXPECT_EQ(pvs_setup_cut(s, 3), "ab");
    EXPECT_EQ(pvs_setup_cut(s, 4), "ab\xC3\xA9");
    EXPECT_EQ(pvs_setup_cut(s, 8), "ab\xC3\xA9\xE2\x82\xAC");
}

TEST(SetupFlowText, StatusFitByByteBudgetKeepsWholeCharacters)
{
    // Every character here is 2, 3 or 4 bytes long.
    std::string text;
    // Makes 14 two-byte, 13 three-byte and 13 four-byte characters, 119 bytes together.
    for (int i = 0; i < 40; i++)
        text += i % 3 == 0 ? "\xC3\xA9" : i % 3 == 1 ? "\xE2\x82\xAC" : "\xF0\x9F\x98\x80";
    // Starts at 3 because the ellipsis alone takes three bytes, and stops below the text's size so
    // that every budget forces a cut.
    for (size_t budget = 3; budget < text.size(); budget += 1) {
        // The caller supplies the measure. Counting bytes here instead of pixels makes the best
        // possible result exact and independent of any font.
        std::string fit = pvs_setup_status_fit(text, [&](const std::string &s) { return s.size() <= budget; });
        ASSERT_TRUE(valid_utf8(fit)) << budget;
        ASSERT_LE(fit.size(), budget);
        ASSERT_EQ(fit.substr(fit.size() - 3), "\xE2\x80\xA6");
        std::string kept = fit.substr(0, fit.size() - 3);
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
        // One more character would not fit.
        size_t next = kept.size() + 1;
        // Moves `next` to the end of the first dropped character. With budget 7, two bytes are
        // kept; the next character would end at 5, and 5 + 3 for the ellipsis is 8, over the
        // budget.
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            next++;
        EXPECT_GT(next + 3, budget) << budget;
    }
    // Text that already fits comes back unchanged, without an ellipsis.
    EXPECT_EQ(pvs_setup_status_fit("short", [](const std::string &) { return true; }), "short");
}

TEST(SetupFlowText, StatusFitKeepsTwoWrappedLines)
{
    // Text can be measured only with a current ImGui context and font, hence the scope and the
    // work inside a frame.
    uitest::ImGuiContextScope imgui;
    imgui.frame([] {
        std::string text = "WARNING: ";
        for (int i = 0; i < 60; i++)
            text += "Übersetzung läuft — 変換中 ";
        float width = 440.0f;
        // Two lines of text height, plus one pixel of slack for rounding.
        float limit = ImGui::GetFontSize() * 2.0f + 1.0f;
        auto fits = [&](const std::string &s) {
            return ImGui::CalcTextSize(s.c_str(), nullptr, false, width).y <= limit;
        };
        std::string fit = pvs_setup_status_fit(text, fits);
        EXPECT_TRUE(valid_utf8(fit));
        EXPECT_TRUE(fits(fit));
        // More than one and a half lines high means that the second line is in use, so a cut that
        // stops too early fails here.
        EXPECT_GT(ImGui::CalcTextSize(fit.c_str(), nullptr, false, width).y, ImGui::GetFontSize() * 1.5f);
        EXPECT_EQ(fit.substr(fit.size() - 3), "\xE2\x80\xA6");
        EXPECT_LT(fit.size(), text.size());
    });
}

// A global, because record_open is passed as a plain function and cannot carry a list of its own.
std::vector<std::string> g_opened;
void record_open(const char *address)
{
    g_opened.push_back(address);
}

// The scheme is matched without regard to case. Paths, other schemes and null are refused, and the
// recorded list proves that none of them reached the opener.
TEST(SetupFlowText, LinksOpenOnlyWebAddresses)
{
    g_opened.clear();
    pvs_open_in_shell_record(record_open);
    EXPECT_TRUE(pvs_setup_open_link("https://example.org/pack"));
    EXPECT_TRUE(pvs_setup_open_link("HTTP://example.org/"));
    EXPECT_FALSE(pvs_setup_open_link("/tmp"));
    EXPECT_FALSE(pvs_setup_open_link("file:///tmp"));
    EXPECT_FALSE(pvs_setup_open_link("javascript:alert(1)"));
    EXPECT_FALSE(pvs_setup_open_link(nullptr));
    // The recorder is taken out before the comparison, so that it does not stay installed for
    // later tests.
    pvs_open_in_shell_record(nullptr);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://example.org/pack", "HTTP://example.org/"}));
}

// ---- Screens drawn headless ----

struct SetupBench {
    // Declared first, so the ImGui context exists before the model and theme and is destroyed
    // after them.
    uitest::ImGuiContextScope imgui;
    AccessorModel a;
    LauncherTheme theme = pvs_theme_default();
    // Sets up an open first-run setup with generation still required. Tests change the returned
    // model before drawing; setup_step then picks the toolchain screen (0) or the content screen
    // (1).
    LauncherModel &build(const char *platform = "SUPER NINTENDO")
    {
        a.host.title = "Quest";
        a.host.platform_name = platform;
        LauncherModel &m = a.build();
        m.codegen_offered = 1;
        m.setup_flow_open = 1;
        m.toolchain_offered = 1;
        m.setup_after_job = 1;
        m.generate_cb = fake_generate;
        m.prepare_uses_chosen_file = 1;
        m.prepare_button_label = "Generate & rebuild\xE2\x80\xA6";
        // Generation would remember the chosen paths in rom.cfg and disc.cfg
        // next to the test program, where every other test would read them.
        m.host_keeps_paths = 1;
        return m;
    }
    // Several frames by default, since ImGui needs more than one to settle new windows. Tests that
    // follow a single state change or input event pass 1.
    void frame(int count = 3)
    {
        for (int i = 0; i < count; i++)
            imgui.frame([&] {
                // Without this the list would gather the controls of all frames, and labels()
                // would report each of them repeatedly.
                pvs_page_clear_drawn_controls();
                pvs_page_setup_flow(a.model.get(), &theme);
            });
    }
};

// Each half switches off one condition while the other holds, so either one alone must keep the
// setup from drawing.
TEST(SetupFlowScreens, NothingWithoutTheHooksOrTheFlag)
{
    SetupBench b;
    LauncherModel &m = b.build();
    m.codegen_offered = 0;
    b.frame();
    EXPECT_TRUE(labels().empty());
    m.codegen_offered = 1;
    m.setup_flow_open = 0;
    b.frame();
    EXPECT_TRUE(labels().empty());
}

TEST(SetupFlowScreens, ToolchainInstallModeNextNeedsDownloadOrZip)
{
    SetupBench b;
    LauncherModel &m = b.build();
    m.setup_step = 0;
    m.toolchain_present = 0;
    m.toolchain_auto_download = 1;
    // A message left by an earlier job must neither add a control nor disable Next while automatic
    // download is on.
    std::strcpy(m.job_message, "old failure");
    b.frame();
    // The exact list also shows that "Browse zip" and the releases link are left out while
    // automatic download is on.
    EXPECT_EQ(labels(), (std::vector<std::string>{"falder-toolchains/cmake-clang-v1",
                                                  "Download latest portable toolchain##tc", "Next##tc_next",
                                                  "Quit"}));
    EXPECT_TRUE(control("Next##tc_next")->enabled);
    m.toolchain_auto_download = 0;
    b.frame();
    const PvsDrawnControl *next = control("Next##tc_next");
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->enabled);
    EXPECT_EQ(next->tooltip, "Enable automatic download or select a toolchain zip");
    ASSERT_TRUE(control("Browse zip\xE2\x80\xA6##tc"));
    ASSERT_TRUE(control("Open falder-toolchains releases"));
    EXPECT_EQ(control("Open falder-toolchains releases")->tooltip,
              "https://github.com/falder-toolchains/cmake-clang-v1/releases");
    // A chosen zip takes the place of the download: Next is enabled again although automatic
    // download stays off.
    std::strcpy(m.toolchain_zip_path, "/downloads/cmake-clang-v1-linux-x64.zip");
    b.frame();
    EXPECT_TRUE(control("Next##tc_next")->enabled);
    EXPECT_FALSE(control("Skip for now##tc_skip"));
}

// An installed toolchain with a newer one available turns Next into "Update" and adds the skip
// button, which install mode does not have.
TEST(SetupFlowScreens, ToolchainUpdateModeOffersSkip)
{
    SetupBench b;
    LauncherModel &m = b.build();
    m.setup_step = 0;
    m.toolchain_present = 1;
    m.toolchain_update_available = 1;
    m.toolchain_auto_download = 1;
    b.frame();
    ASSERT_TRUE(control("Update##tc_next"));
    ASSERT_TRUE(control("Download toolchain update##tc"));
    const PvsDrawnControl *skip = control("Skip for now##tc_skip");
    ASSERT_TRUE(skip);
    EXPECT_EQ(skip->tooltip, "Keep the installed toolchain for this session.");
}

TEST(SetupFlowScreens, ContentScreenSetupRequiredHasTheThirdStepAndNoConfirm)
{
    SetupBench b;
    LauncherModel &m = b.build();
    m.setup_step = 1;
    b.frame();
    // The full list shows that there is no Confirm button here: while setup is required,
    // generating is the way forward.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Browse ROM##setup", "Generate & rebuild\xE2\x80\xA6", "Back",
                                                  "Quit"}));
    const PvsDrawnControl *generate = control("Generate & rebuild\xE2\x80\xA6");
    EXPECT_FALSE(generate->enabled);
    EXPECT_EQ(generate->tooltip, "Select a verified ROM first");
}

TEST(SetupFlowScreens, ReadyBuildConfirmsAndClosesWhenPressedOnly)
{
    SetupBench b;
    LauncherModel &m = b.build();
    m.setup_step = 1;
    // Clearing setup_after_job makes the build ready, so Confirm replaces the generate button. The
    // media word appears in both its label and its tooltip.
    m.setup_after_job = 0;
    m.media_word = "Cart";
    b.frame();
    const PvsDrawnControl *confirm = control("Confirm Cart");
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->enabled);
    EXPECT_EQ(confirm->tooltip, "Select a Cart first");
    EXPECT_FALSE(control("Generate & rebuild\xE2\x80\xA6"));
}

TEST(SetupFlowScreens, SetupRequiredContinuesByItselfWhenReadyUnlessActionIsThree)
{
    SetupBench b;
    LauncherModel &m = b.build();
    m.setup_step = 1;
    m.file_chosen = 1;
    std::strcpy(m.file_path, "/roms/quest.sfc");
    std::strcpy(m.file_size_text, "1.00 MB (8 Mbit)");
    m.output_ready = 1;
    // The file and the output are ready, so the action value alone holds the setup open through
    // three frames. Once it is 0, a single frame closes the setup.
    m.action = 3;
    b.frame();
    EXPECT_EQ(m.setup_flow_open, 1);
    m.action = 0;
    b.frame(1);
    EXPECT_EQ(m.setup_flow_open, 0);
}

TEST(SetupFlowScreens, ProgressModalReplacesTheSetupWhileAJobRuns)
{
    SetupBench b;
    LauncherModel &m = b.build();
    m.setup_step = 1;
    m.job_busy = 1;  // no job record belongs to this model: the poll leaves it busy
    std::strcpy(m.job_title, "Generating sources\xE2\x80\xA6");
    b.frame();
    EXPECT_TRUE(labels().empty());
    // ImGui keeps a window's record after it stops being drawn, so finding it proves little.
    // WasActive is carried over from the previous frame, which is why more than one frame has to
    // be drawn first.
    ImGuiWindow *progress = ImGui::FindWindowByName("Setup progress");
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->WasActive);
    ImGuiWindow *setup = ImGui::FindWindowByName("First-run setup");
    // The setup window may have no record at all, or one that is no longer active; both mean that
    // it was not shown.
    EXPECT_TRUE(!setup || !setup->WasActive);
    m.job_busy = 0;
}

// The progress window offers Cancel while the generator runs; pressed, the
// job stops, its word is shown and the setup opens again.
TEST(SetupFlowScreens, CancelInTheProgressWindowStopsTheGenerator)
{
    SetupBench b;
    LauncherModel &m = b.build();
    m.setup_step = 1;
    // Replaces the generator that build() set, and must do so before the job starts.
    m.generate_cb = generate_until_cancelled;
    m.file_chosen = 1;
    std::strcpy(m.file_path, "/roms/quest.sfc");
    std::strcpy(m.file_size_text, "1.00 MB (8 Mbit)");
    // Returns while the generator is still looping, so the frames below are drawn with a real job
    // running.
    pvs_prepare_start(&m, m.file_path);
    ASSERT_TRUE(m.job_busy) << m.job_message;
    b.frame();
    const PvsDrawnControl *cancel = control("Cancel##job");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(cancel->enabled);
    // The click goes to the middle of the drawn rectangle, so the test does not depend on the
    // window's layout. `cancel` must be read before the next frame clears the list.
    ImVec2 centre((cancel->min.x + cancel->max.x) * 0.5f, (cancel->min.y + cancel->max.y) * 0.5f);
    ImGuiIO &io = ImGui::GetIO();
    // Move, press and release each get a frame of their own: ImGui has to see the pointer over the
    // button before the press, and a button acts on release.
    io.AddMousePosEvent(centre.x, centre.y);
    b.frame(1);
    io.AddMouseButtonEvent(0, true);
    b.frame(1);
    io.AddMouseButtonEvent(0, false);
    b.frame(1);
    // Frames must go on during the wait, because drawing the page is what polls the job. Sleeping
    // alone would leave job_busy set after the generator had returned.
    testutil::wait_until([&] {
        b.frame(1);
        return !m.job_busy;
    });
    EXPECT_FALSE(m.job_busy);
    EXPECT_STREQ(m.job_message, "Cancelled.");
    // A cancelled job leads back to the setup, with no output marked ready, so the player can try
    // again.
    EXPECT_EQ(m.setup_flow_open, 1);
    EXPECT_FALSE(m.output_ready);
    // The job record belongs to this model, so it is released before the bench destroys the model.
    pvs_job_release_model(&m);
}

// No Cancel for a job that runs to its end.
TEST(SetupFlowScreens, NoCancelWithoutAGenerateJob)
{
    SetupBench b;
    LauncherModel &m = b.build();
    m.setup_step = 1;
    // A busy flag without a generate job behind it still brings up the progress window, but there
    // is nothing that Cancel could stop.
    m.job_busy = 1;  // no job record belongs to this model
    b.frame();
    EXPECT_FALSE(control("Cancel##job"));
    m.job_busy = 0;
}

} // namespace
