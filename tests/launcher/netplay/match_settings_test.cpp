// Match settings, "Lobby Mods" and "Mod files needed" drawn headless over a
// scripted netplay provider and the Mods page's fake mod provider: typed
// delays and predictions brought into range, the guest following the host
// while the host keeps its own edits, the plan's warnings, when the files
// popup comes back, and no download from the host before the player's
// answer.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../mods_fake.h"
#include "../model_accessors_fixture.h"
#include "../ui_harness.h"
#include "launcher/netplay/match_settings.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"
#include "match_scripted.h"

using matchtest::plan_item;
using matchtest::room_member;

namespace {

// Draws the lobby screens in an ImGui context and drives them through the label and rectangle
// recorded for each drawn control. Bench joins a launcher model, the scripted provider np and the
// fake mods; frame() clears the recorded controls and runs the draw callback, so has() and
// control() describe the latest frame only. click() and type_into() feed input events with frames
// in between, after which the tests read the model's fields and np.calls. The callback starts as
// the match settings, and the popup tests replace it.
struct Bench {
    // Declared first, so the context exists before the other members and is destroyed after them.
    uitest::ImGuiContextScope imgui;
    launchertest::AccessorModel model;
    matchtest::Scripted np;
    modstest::FakeMods mods;
    LauncherTheme theme = pvs_theme_default();
    // Bound to what model.build() returns, so model has to stay declared above it.
    LauncherModel &m;
    // Read each time the default callback runs, so switching it between frames turns the same
    // screen from host to guest.
    bool host = true;
    std::function<void()> draw;

    // The default draw callback captures this, so a Bench must stay where it was built. The
    // request for the files popup lives outside the Bench and is reset here and in the destructor,
    // or one test's popup would leak into the next.
    Bench() : m(model.build())
    {
        m.mod_provider = mods.table();
        pvs_netplay_mod_files_reset();
        draw = [this] { pvs_netplay_match_settings(&m, &theme, &np.record, host); };
    }
    ~Bench()
    {
        pvs_netplay_mod_files_reset();
        pvs_page_clear_drawn_controls();
    }
    void frame(int count = 1)
    {
        for (int i = 0; i < count; i++)
            imgui.frame([&] {
                pvs_page_clear_drawn_controls();
                draw();
            });
    }
    // A frame without the settings, as when "Lobby Settings" is closed.
    void frame_without()
    {
        imgui.frame([] { pvs_page_clear_drawn_controls(); });
    }
    // Returns the first control with exactly this label, or nullptr. The pointer leads into the
    // list that the next frame clears, so it must not be kept across frame().
    const PvsDrawnControl *control(const std::string &label)
    {
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            if (c.label == label)
                return &c;
        return nullptr;
    }
    bool has(const std::string &label) { return control(label) != nullptr; }
    // Returns false without sending input when the control is not drawn. True means only that the
    // mouse events were sent: a disabled control is clicked too and simply does not react. fx is
    // the horizontal position as a fraction of the width, so for a control from x 100 to 300 a
    // value of 0.2 clicks at 140.
    bool click(const std::string &label, float fx = 0.5f)
    {
        // A fresh frame first, so the rectangle used below fits the current state of the screen.
        frame();
        const PvsDrawnControl *c = control(label);
        if (!c)
            return false;
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(c->min.x + (c->max.x - c->min.x) * fx, (c->min.y + c->max.y) / 2.0f);
        // The pointer gets a frame of its own before the press, and the press one before the
        // release, because ImGui works out hovering and clicks frame by frame.
        frame();
        io.AddMouseButtonEvent(0, true);
        frame();
        io.AddMouseButtonEvent(0, false);
        frame();
        // Moves the pointer far off, so that later frames have nothing hovered.
        io.AddMousePosEvent(-1000.0f, -1000.0f);
        frame();
        return true;
    }
    // Clicks into a text field, selects its text, types and presses Enter.
    void type_into(const std::string &label, const char *text)
    {
        // A failed assertion leaves only this function; the calling test carries on with its next
        // line.
        ASSERT_TRUE(click(label, 0.2f)) << label;
        ImGuiIO &io = ImGui::GetIO();
        // Selecting everything makes the typed text replace the old value instead of being added
        // to it.
        io.AddKeyEvent(ImGuiMod_Ctrl, true);
        io.AddKeyEvent(ImGuiKey_A, true);
        frame();
        io.AddKeyEvent(ImGuiKey_A, false);
        // Ctrl has to be up before the characters arrive, since ImGui's text fields ignore typed
        // characters while it is held.
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
        frame();
        io.AddInputCharactersUTF8(text);
        frame();
        io.AddKeyEvent(ImGuiKey_Enter, true);
        frame();
        io.AddKeyEvent(ImGuiKey_Enter, false);
        frame(2);
    }
};

} // namespace

// ---- Match settings ----

TEST(MatchSettings, TypedValuesAreBroughtIntoRange)
{
    // Delay is held to 2..20 and prediction to 2..16, so a typed 25 must end up as 20 in the model
    // and reach the provider as "33 20". The 9 is in range and passes unchanged.
    struct Case {
        const char *field;
        const char *typed;
        int expected;
        const char *call;
    } cases[] = {
        {"##lobby_input_delay", "25", 20, "33 20"},
        {"##lobby_input_delay", "1", 2, "33 2"},
        {"##lobby_input_delay", "9", 9, "33 9"},
        {"##lobby_input_prediction", "17", 16, "42 16"},
        {"##lobby_input_prediction", "1", 2, "42 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        Bench b;
        // Without the manual switches the fields are disabled and the typing would have no effect.
        b.m.manual_delay = 1;
        b.m.manual_prediction = 1;
        b.type_into(c.field, c.typed);
        int value = std::string(c.field) == "##lobby_input_delay" ? b.m.input_delay : b.m.input_prediction;
        EXPECT_EQ(value, c.expected);
        // back() needs a non-empty list. Only the last call is compared, so earlier ones logged
        // during the typing do not matter.
        ASSERT_FALSE(b.np.calls.empty());
        EXPECT_EQ(b.np.calls.back(), c.call);
    }
}

TEST(MatchSettings, FieldsFollowTheSwitchesRollbackAndTheHost)
{
    Bench b;
    b.frame();
    EXPECT_FALSE(b.control("##lobby_input_delay")->enabled) << "manual switch off";
    b.m.manual_delay = 1;
    b.m.manual_prediction = 1;
    b.frame();
    EXPECT_TRUE(b.control("##lobby_input_delay")->enabled);
    EXPECT_TRUE(b.control("##lobby_input_prediction")->enabled);
    b.np.rollback = 0;
    // The host's screen takes values from the provider only on opening or on a reload, so without
    // this flag the new rollback answer would go unseen.
    b.m.match_settings_reload = 1;
    b.frame();
    EXPECT_FALSE(b.control("##lobby_input_prediction")->enabled) << "delay-sync locks the prediction";
    EXPECT_FALSE(b.control("##manual_input_prediction")->enabled);
    // Both manual switches are still on here, so it is the guest role alone that disables the
    // delay field.
    b.host = false;
    b.frame();
    EXPECT_FALSE(b.control("##lobby_input_delay")->enabled) << "guests only look";
    EXPECT_FALSE(b.control("##manual_input_delay")->enabled);
    // The click still finds the disabled field and succeeds; the zero count below shows that
    // nothing typed there reaches the provider.
    b.type_into("##lobby_input_delay", "12");
    EXPECT_EQ(b.np.count("33"), 0);
}

TEST(MatchSettings, GuestFollowsTheHostAtOnce)
{
    Bench b;
    b.host = false;
    b.frame();
    EXPECT_EQ(b.m.input_delay, 6);
    EXPECT_EQ(b.m.input_prediction, 8);
    b.np.delay = 9;
    // Values from the provider are limited like typed ones: 30 is shown as 16, and the delay of 1
    // further down as 2.
    b.np.prediction = 30;
    b.frame();
    EXPECT_EQ(b.m.input_delay, 9) << "the guest sees the change on the next frame";
    EXPECT_EQ(b.m.input_prediction, 16);
    b.np.delay = 1;
    b.np.rollback = 0;
    b.frame();
    EXPECT_EQ(b.m.input_delay, 2);
    EXPECT_EQ(b.m.rollback, 0);
}

TEST(MatchSettings, HostKeepsItsEditsUntilOpenedAgain)
{
    Bench h;
    h.frame();
    EXPECT_EQ(h.m.input_delay, 6) << "opening reads the provider";
    // Assigned straight to the model, which stands in for a typed value without going through the
    // provider.
    h.m.input_delay = 12; // the host's own edit
    h.np.delay = 9;
    h.frame(3);
    EXPECT_EQ(h.m.input_delay, 12) << "not overwritten while open";
    // One frame in which the settings are not drawn counts as closing them, so the next draw reads
    // the provider afresh.
    h.frame_without();
    h.frame();
    EXPECT_EQ(h.m.input_delay, 9) << "opened again";
    h.m.input_delay = 12;
    h.np.delay = 7;
    h.frame();
    EXPECT_EQ(h.m.input_delay, 12);
    // Makes the next frame read the provider although the settings were never closed, which drops
    // the host's 12 in favour of 7.
    pvs_netplay_match_settings_reload(&h.m);
    h.frame();
    EXPECT_EQ(h.m.input_delay, 7) << "the Settings button's reload";
}

TEST(MatchSettings, ConnectionTypeComboListsTheProvidersTypes)
{
    Bench b;
    b.frame();
    EXPECT_FALSE(b.has("Connection type")) << "no types offered";
    b.np.connection_types = {{3, "Direct"}, {5, "Relay"}};
    // This is the id, the first half of the pair, not the position in the list, which would be 1
    // for "Relay".
    b.np.connection = 5;
    b.frame();
    EXPECT_TRUE(b.has("Connection type"));
}

// ---- Lobby Mods, guest ----

namespace {

// A guest looks at a plan of two packages, one installed and one missing. The second name holds
// printf conversions, so the tests that expect it letter for letter would notice if it were ever
// used as a format string.
void guest_scene(Bench &b)
{
    b.host = false;
    b.m.popup_lobby_mods = 1;
    b.np.members = {room_member(0, "Hosty", "acc-host", true, false), room_member(1, "Me", "acc-me", false, true)};
    b.np.plan = {plan_item("retro", "Retro Pack", "1.2.0", true, "", "wide"),
                 plan_item("fx", "%n%s Effects", "0.9.1", false)};
    // The script does not work this out from the plan, so a test that changes the installed flags
    // has to adjust it too.
    b.np.missing = 1;
    b.draw = [&b] { pvs_netplay_popup_lobby_mods(&b.m, &b.theme, &b.np.record, b.host); };
}

// has() compares whole labels, so this must equal the drawn warning byte for byte.
const char kDifferentDump[] = "One or more mods target a different dump of this game than yours. Downloading will "
                              "not help \xE2\x80\x94 the host and you need the same disc image.";

} // namespace

TEST(LobbyModsGuest, DifferentDumpWarningComesFromAMissingItemsImageState)
{
    // The warning needs both the image text and an item that is not installed: the third case has
    // the same text as the first, but its package is present, so no warning appears.
    struct Case {
        const char *state;
        bool installed;
        bool warned;
    } cases[] = {
        {"built for another disc image", false, true},
        {"not installed", false, false},
        {"built for another disc image", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        Bench b;
        guest_scene(b);
        b.np.plan[1] = plan_item("fx", "Effects", "0.9.1", c.installed, c.state);
        // Keeps the scripted count in step with the item replaced just above; the two summary
        // lines checked below depend on it.
        b.np.missing = c.installed ? 0 : 1;
        b.frame(2);
        EXPECT_EQ(b.has(kDifferentDump), c.warned);
        EXPECT_EQ(b.has("1 mod(s) unavailable. The match cannot start until they are."), !c.installed);
        EXPECT_EQ(b.has("You have every mod this lobby needs."), c.installed);
    }
}

TEST(LobbyModsGuest, NoDownloadBeforeTheAnswerThenOncePerLobby)
{
    Bench b;
    guest_scene(b);
    b.frame(2);
    ASSERT_TRUE(b.has("download:0"));
    // "Get again" of an installed package: asked first, nothing replaced.
    ASSERT_TRUE(b.click("download:0"));
    // The click has only opened the question. A "62" in the log at this point would mean a
    // download had started without an answer.
    EXPECT_EQ(b.np.count("62"), 0);
    EXPECT_TRUE(b.has("Trust host and download"));
    EXPECT_TRUE(b.has("host:Hosty"));
    EXPECT_TRUE(b.has("package:Retro Pack 1.2.0"));
    ASSERT_TRUE(b.click("Cancel##trust"));
    EXPECT_FALSE(b.has("Trust host and download"));
    EXPECT_EQ(b.np.count("62"), 0);
    EXPECT_EQ(b.np.count("60"), 0);

    // Download (one missing): the question names the missing package.
    ASSERT_TRUE(b.click("Download"));
    EXPECT_EQ(b.np.count("60"), 0);
    EXPECT_TRUE(b.has("package:%n%s Effects 0.9.1"));
    ASSERT_TRUE(b.click("Trust host and download"));
    // The whole log is compared, which also shows that the cancelled question before it left no
    // call behind.
    EXPECT_EQ(b.np.calls, std::vector<std::string>{"60"});

    // Agreed once for this lobby: the next download goes through at once.
    b.np.download_item_result = 5;
    ASSERT_TRUE(b.click("download:1"));
    EXPECT_EQ(b.np.count("62 1"), 1);
    EXPECT_FALSE(b.has("Trust host and download"));
    EXPECT_STREQ(b.m.mods_status, "Could not start the download for %n%s Effects.");

    // Another lobby's host is asked about again.
    b.np.members[0] = room_member(0, "Other", "acc-other", true, false);
    ASSERT_TRUE(b.click("download:1"));
    // Still the one call from the earlier click; the new click has only brought the question back.
    EXPECT_EQ(b.np.count("62 1"), 1);
    EXPECT_TRUE(b.has("host:Other"));
}

TEST(LobbyModsGuest, DownloadAnswersGoToTheStatusLine)
{
    struct Case {
        int result;
        const char *status;
    } cases[] = {
        {0, ""},
        {-2, "Already downloading \xE2\x80\x94 let it finish, then get Effects."},
        {-1, "Could not start the download for Effects."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        Bench b;
        guest_scene(b);
        b.np.plan[1] = plan_item("fx", "Effects", "0.9.1", false);
        // Text left over from before shows that a successful start clears the status line, since
        // the first case expects it empty.
        std::snprintf(b.m.mods_status, sizeof b.m.mods_status, "old");
        b.np.download_item_result = c.result;
        b.frame(2);
        ASSERT_TRUE(b.click("download:1"));
        // Each case has a new Bench and no agreement yet, so the question has to be answered again
        // before item 1 is requested.
        ASSERT_TRUE(b.click("Trust host and download"));
        EXPECT_EQ(b.np.count("62 1"), 1);
        EXPECT_STREQ(b.m.mods_status, c.status);
    }
}

TEST(LobbyModsGuest, ProgressUnsupportedDownloadsAndTransferErrors)
{
    Bench b;
    guest_scene(b);
    // Item 0 has no transfer. Item 1 is at 42, so it shows progress in place of its download
    // button.
    b.np.item_progress = {-1, 42};
    b.np.all_progress = 10;
    b.np.transfer_error = "peer went away";
    b.frame(2);
    EXPECT_TRUE(b.has("progress:1"));
    EXPECT_FALSE(b.has("download:1"));
    EXPECT_FALSE(b.has("Download"));
    EXPECT_TRUE(b.has("Cancel"));
    EXPECT_TRUE(b.has("Transfer failed: peer went away"));
    ASSERT_TRUE(b.click("Cancel"));
    EXPECT_EQ(b.np.count("50"), 1);

    // Progress is taken away along with support, so that the buttons come back and their disabled
    // state can be checked.
    b.np.supported = 0;
    b.np.all_progress = -1;
    b.np.item_progress = {};
    b.frame(2);
    ASSERT_TRUE(b.has("download:0"));
    EXPECT_FALSE(b.control("download:0")->enabled);
    EXPECT_EQ(b.control("download:0")->tooltip, "Retro Pack 1.2.0 cannot be downloaded from the host in this build");
    // The per-item button stays visible but disabled with a tooltip, while the button for all
    // missing files is not drawn, although one package is still missing.
    EXPECT_FALSE(b.has("Download"));
}

// ---- Lobby Mods, host ----

TEST(LobbyModsHost, TurningAFeatureOnTellsTheLobby)
{
    Bench b;
    b.m.popup_lobby_mods = 1;
    b.mods.features = {modstest::feature("retro", "Retro Pack", "wide", "Widescreen"),
                       modstest::feature("retro", "Retro Pack", "crt", "CRT shader")};
    // Passes true for the host directly, so b.host plays no part in this test.
    b.draw = [&b] { pvs_netplay_popup_lobby_mods(&b.m, &b.theme, &b.np.record, true); };
    b.frame(2);
    ASSERT_TRUE(b.click("lobby_feature:crt", 0.5f));
    EXPECT_TRUE(b.mods.find_feature("retro", "crt")->info.enabled);
    // Exactly one call: the feature is switched in the fake mods, and the lobby is told once that
    // the mods changed.
    EXPECT_EQ(b.np.calls, std::vector<std::string>{"56"});
    ASSERT_TRUE(b.click("Close"));
    EXPECT_EQ(b.m.popup_lobby_mods, 0);
}

// ---- Mod files needed ----

namespace {

// The feature "wide" of package "retro" stands in both the fake mods and the plan under the same
// ids. Its two resources are the files the popup asks for until they are marked satisfied.
void files_scene(Bench &b)
{
    modstest::Feature wide = modstest::feature("retro", "Retro Pack", "wide", "Widescreen", "", 0, true);
    wide.resources = {modstest::resource("a", "Other game A", true), modstest::resource("b", "Other game B", true)};
    b.mods.features = {wide};
    b.np.plan = {plan_item("retro", "Retro Pack", "1.2.0", true, "", "wide")};
    b.draw = [&b] { pvs_netplay_popup_mod_files(&b.m, &b.theme, &b.np.record, false); };
}

} // namespace

TEST(ModFilesNeeded, ReopensOnlyWhenTheListGrows)
{
    Bench b;
    files_scene(b);
    b.frame(2);
    EXPECT_TRUE(b.has("Select file:a"));
    EXPECT_TRUE(b.has("Select file:b"));
    ASSERT_TRUE(b.click("Later"));
    // "Later" withdraws the request as well as closing the popup, so the next frames do not bring
    // it straight back.
    EXPECT_FALSE(pvs_netplay_mod_files_requested());
    EXPECT_FALSE(b.has("Later"));

    // One file chosen: the list shrinks and the popup stays away.
    modstest::Feature *wide = b.mods.find_feature("retro", "wide");
    wide->resources[0].satisfied = 1;
    b.frame(3);
    EXPECT_FALSE(b.has("Later"));

    // A new need: the popup comes back once.
    wide->resources.push_back(modstest::resource("c", "Other game C", true));
    b.frame(2);
    EXPECT_TRUE(b.has("Select file:c"));
    EXPECT_FALSE(b.has("Select file:a"));
    ASSERT_TRUE(b.click("Later"));
    b.frame(3);
    EXPECT_FALSE(b.has("Later"));

    // Nothing needed any more clears a request.
    wide->resources.push_back(modstest::resource("d", "Other game D", true));
    // One frame is enough to raise the request for d, and it is checked before any answer is
    // given.
    b.frame();
    EXPECT_TRUE(pvs_netplay_mod_files_requested());
    // With every resource satisfied, the pending request must go away by itself, without a click
    // on "Later".
    for (auto &r : wide->resources)
        r.satisfied = 1;
    b.frame();
    EXPECT_FALSE(pvs_netplay_mod_files_requested());
}

TEST(ModFilesNeeded, StaysAwayWhileLobbyModsIsOpen)
{
    Bench b;
    files_scene(b);
    // While this flag is set not even the request is raised, so the two popups do not compete.
    // Clearing it further down lets the files popup appear.
    b.m.popup_lobby_mods = 1;
    b.frame(2);
    EXPECT_FALSE(b.has("Later"));
    EXPECT_FALSE(pvs_netplay_mod_files_requested());
    b.m.popup_lobby_mods = 0;
    b.frame(2);
    EXPECT_TRUE(b.has("Later"));
}
