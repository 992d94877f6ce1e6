// The Mods page drawn: which controls each missing provider slot hides, the
// selection rules, clicks that reach the provider (feature toggle, integer
// step, choice, Remove), links that open only web addresses, and the
// pictures of the tabs, the detail panel, the Remove modal and the ROM
// PATCH block against their goldens.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "golden_check.h"
#include "launcher/launcher_input.h"
#include "launcher/mod_files.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"
#include "mods_scene.h"
#include "model_accessors_fixture.h"
#include "ui_harness.h"

using namespace modstest;

namespace {

// Addresses passed to pvs_open_in_shell while a PageBench records them. The list is shared by the
// whole process, so the PageBench constructor empties it.
std::vector<std::string> g_opened;

// One Mods page over the fake provider, drawn without a window. Member order matters: the ImGui
// context comes first because the constructor body uses it, and model comes before m, which refers
// to what model.build() returns.
struct PageBench {
    uitest::ImGuiContextScope imgui;
    launchertest::AccessorModel model;
    FakeMods fake;
    LauncherTheme theme = pvs_theme_default();
    LauncherModel &m;
    PageBench() : m(model.build())
    {
        rich_scene(fake);
        m.mod_provider = fake.table();
        // Links that ImGui opens itself go through pvs_open_in_shell as well, so the recorder
        // below sees them too.
        ImGui::GetPlatformIO().Platform_OpenInShellFn = [](ImGuiContext *, const char *path) {
            return pvs_open_in_shell(path);
        };
        g_opened.clear();
        pvs_open_in_shell_record([](const char *a) { g_opened.push_back(a); });
    }
    ~PageBench()
    {
        // The recorder is process-wide and would otherwise stay installed after this bench is
        // gone.
        pvs_open_in_shell_record(nullptr);
        pvs_page_clear_drawn_controls();
    }
    // Draws the page count times. The control list is emptied before each drawing, so afterwards
    // it describes the last frame alone and a control that disappeared is no longer found.
    void frame(int count = 1)
    {
        for (int i = 0; i < count; i++)
            imgui.frame([&] {
                pvs_page_clear_drawn_controls();
                pvs_page_mods(&m, &theme);
            });
    }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            out.push_back(c.label);
        return out;
    }
    // Compares whole labels: "Enabled" does not match "enabled:wide".
    bool has(const std::string &label)
    {
        std::vector<std::string> l = labels();
        return std::find(l.begin(), l.end(), label) != l.end();
    }
    // Returns the first control with this label, or null. The pointer leads into the recorded
    // list, which the next frame() clears, so take what you need from it before drawing again.
    const PvsDrawnControl *control(const std::string &label)
    {
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            if (c.label == label)
                return &c;
        return nullptr;
    }
    // Clicks at a point of the control's box (fx, fy: fractions of it).
    bool click(const std::string &label, float fx = 0.5f, float fy = 0.5f)
    {
        // A fresh frame makes the box current, and also finds controls that the previous click
        // brought up, such as a popup's choices.
        frame();
        const PvsDrawnControl *c = control(label);
        if (!c)
            return false;
        // With a box from x = 100 to x = 300, fx = 0.97 gives 100 + 200 * 0.97 = 294, close to the
        // right edge.
        ImVec2 at(c->min.x + (c->max.x - c->min.x) * fx, c->min.y + (c->max.y - c->min.y) * fy);
        ImGuiIO &io = ImGui::GetIO();
        // Move, press and release each get their own frame: ImGui must see the mouse over the
        // control before the press, and an ordinary button acts on the release.
        io.AddMousePosEvent(at.x, at.y);
        frame();
        io.AddMouseButtonEvent(0, true);
        frame();
        io.AddMouseButtonEvent(0, false);
        frame();
        // Parks the mouse far outside the window, so that no control is hovered in the frames that
        // follow.
        io.AddMousePosEvent(-1000.0f, -1000.0f);
        frame();
        return true;
    }
};

} // namespace

TEST(ModsPage, MissingSlotsHideTheirControls)
{
    // change runs on a filled scene before the first frame. shown and hidden are labels looked up
    // after drawing; an empty list checks nothing on that side.
    struct Case {
        const char *name;
        std::function<void(PageBench &)> change;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {"all slots", [](PageBench &) {},
         {"Features", "Installed packages", "Install .snesmod", "Disable all", "enabled:wide", "Stretch HUD"},
         {"Enabled"}},
        {"no feature enable", [](PageBench &b) { b.fake.slots().feature_enable = nullptr; },
         {"Install .snesmod", "package:retro", "Enabled", "##mod_version", "Remove"},
         {"Features", "Installed packages", "Disable all"}},
        {"no feature options", [](PageBench &b) { b.fake.slots().feature_option_get = nullptr; },
         {"Enabled"}, {"Features"}},
        {"no version select", [](PageBench &b) { b.m.mods_tab = 1; b.fake.slots().select = nullptr; },
         {"Remove", "package:retro"}, {"##mod_version"}},
        {"no package list", [](PageBench &b) { b.m.mods_tab = 1; b.fake.slots().package_get = nullptr; },
         {"Features"}, {"Install .snesmod", "package:retro"}},
        {"no resource paths",
         [](PageBench &b) {
             // Selects the feature that has the file controls. The "resources" case makes the same
             // selection with the slot in place and does find them, so here their absence comes
             // from the missing slot.
             b.m.mods_feature_sel = 3;
             b.fake.slots().feature_resource_set_path = nullptr;
         },
         {"enabled:music"}, {"Select folder:pack", "Change file:cover"}},
        {"resources",
         [](PageBench &b) { b.m.mods_feature_sel = 3; },
         {"Select folder:pack", "Change file:cover", "Clear selection:cover"}, {"Open folder:pack"}},
        {"quick mods offered", [](PageBench &b) { b.m.quick_mods_offered = 1; }, {"Show in Quick Mods"}, {}},
        {"quick mods without slot",
         [](PageBench &b) {
             // The offer is switched on here, so the missing slot is the one thing left that can
             // hide the control.
             b.m.quick_mods_offered = 1;
             b.fake.slots().set_quick_mods = nullptr;
         },
         {}, {"Show in Quick Mods"}},
        {"no provider", [](PageBench &b) { b.m.mod_provider = nullptr; }, {}, {"Features", "Install .snesmod"}},
        {"patch only",
         [](PageBench &b) {
             // The patch block needs no provider: with the table gone, patch_offered alone brings
             // up its controls.
             b.m.mod_provider = nullptr;
             b.m.patch_offered = 1;
         },
         {"Enable ROM patch", "Browse..."}, {"Features"}},
    };
    for (const Case &c : cases) {
        // A new bench for each case keeps a slot nulled by one case from affecting the next.
        PageBench b;
        c.change(b);
        b.frame(2);
        for (const std::string &s : c.shown)
            EXPECT_TRUE(b.has(s)) << c.name << ": " << s;
        for (const std::string &s : c.hidden)
            EXPECT_FALSE(b.has(s)) << c.name << ": " << s;
    }
}

TEST(ModsPage, InstallLabelComesFromSlot22)
{
    // The extension is read again at each drawing: both changes show after a single frame, with no
    // call to pvs_mods_rows_changed. A null extension falls back to the built-in label.
    PageBench b;
    b.fake.slots().package_extension = ".zipmod";
    b.frame();
    EXPECT_TRUE(b.has("Install .zipmod"));
    b.fake.slots().package_extension = nullptr;
    b.frame();
    EXPECT_TRUE(b.has("Install .ruridu"));
}

TEST(ModsPage, SelectionRules)
{
    PageBench b;
    b.m.mods_feature_sel = 99;
    b.frame();
    EXPECT_EQ(b.m.mods_feature_sel, 3) << "clamped, then the first sorted entry (Audio)";
    b.m.mods_feature_sel = 0;
    // "crt" does not match feature 0. Being filtered out by the search alone does not move the
    // selection.
    std::snprintf(b.m.mods_search, sizeof b.m.mods_search, "%s", "crt");
    b.frame();
    EXPECT_EQ(b.m.mods_feature_sel, 0) << "a selection hidden by the search stays";
    // A developer-only feature that is off is not listed: the selection moves.
    b.fake.features[0].info.engine_locked = 1;
    b.fake.features[0].info.enabled = 0;
    pvs_mods_rows_changed(); // changed behind the page's back: the lists are read again
    b.frame();
    EXPECT_EQ(b.m.mods_feature_sel, 1) << "first match of the search";
    b.m.mods_search[0] = '\0';
    b.m.mods_tab = 1;
    // Index 7 ends at 0 although packages[1] exists too, so the outcome is more than a clamp to
    // the last row.
    b.m.mods_package_sel = 7;
    b.frame();
    EXPECT_EQ(b.m.mods_package_sel, 0);
}

TEST(ModsPage, ClicksReachTheProviderWithTheirValues)
{
    // A log entry is the provider slot's number followed by the arguments it received. The whole
    // log is compared and then cleared, so an extra call fails the test as much as a missing one.
    PageBench b;
    ASSERT_TRUE(b.click("enabled:crt", 0.5f, 0.5f));
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"18 retro crt 1"}));
    b.fake.log.clear();
    // Shows the options of "wide", which the remaining clicks work on.
    b.m.mods_feature_sel = 0;
    // The integer field's "+" button is at its right end.
    ASSERT_TRUE(b.click("Side margin", 0.97f, 0.5f));
    // The step is 4, as the next test shows by going from 20 to 24, so 12 is one step up from 8.
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"19 retro wide margin 12"}));
    b.fake.log.clear();
    // The first click opens the list of choices; the "choice:" entries can be clicked once it is
    // open. The value sent is the part after that prefix, "21:9".
    ASSERT_TRUE(b.click("Aspect ratio"));
    ASSERT_TRUE(b.click("choice:21:9"));
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"19 retro wide ratio 21:9"}));
    b.fake.log.clear();
    ASSERT_TRUE(b.click("Stretch HUD", 0.05f, 0.5f));
    // A boolean option travels as the text "true" or "false" through slot 19, while enabling a
    // feature sends 1 or 0 through slot 18.
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"19 retro wide hud false"}));
}

TEST(ModsPage, IntegerFieldTakesOverAChangeMadeElsewhere)
{
    PageBench b;
    b.m.mods_feature_sel = 0;
    // Lets the editor take up the old value first; without these frames there would be no stale
    // text for the change to replace.
    b.frame(2);
    // The provider's value changes outside the editor (another page, a
    // package update): the next "+" steps from the new value.
    put(b.fake.features[0].options[2].info.current_value, "20");
    // The page was not told of the change. 20 + 4 gives 24, whereas a step from the value the
    // editor showed before would give 12.
    ASSERT_TRUE(b.click("Side margin", 0.97f, 0.5f));
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"19 retro wide margin 24"}));
}

TEST(ModsPage, TwoTextFieldsEditedInTurnKeepTheirOwnTexts)
{
    PageBench b;
    // Becomes options[4], next to the scene's own text field at options[3].
    b.fake.features[0].options.push_back(text_option("title", "Window title", "Old title", "Fine tuning"));
    b.m.mods_feature_sel = 0;
    ImGuiIO &io = ImGui::GetIO();
    // A click at a field's right end puts the cursor after its text.
    io.DisplaySize = ImVec2(1000, 1000);  // room for the added field
    ASSERT_TRUE(b.click("Window label", 0.97f, 0.5f));
    // The characters are queued and reach the focused field on the next frame. Focus stays there
    // although click() has moved the mouse away.
    io.AddInputCharactersUTF8("1");
    b.frame(2);
    // The first field gets no Enter: its text has to reach the provider without one, while the
    // second field is finished with Enter below.
    ASSERT_TRUE(b.click("Window title", 0.97f, 0.5f));
    io.AddInputCharactersUTF8("2");
    b.frame(2);
    io.AddKeyEvent(ImGuiKey_Enter, true);
    b.frame();
    io.AddKeyEvent(ImGuiKey_Enter, false);
    b.frame(2);
    // An edit buffer shared by both fields would show up here as one field's text stored under the
    // other's id.
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"19 retro wide label Orvane wide1",
                                                    "19 retro wide title Old title2"}));
    EXPECT_STREQ(b.fake.features[0].options[3].info.current_value, "Orvane wide1");
    EXPECT_STREQ(b.fake.features[0].options[4].info.current_value, "Old title2");
}

TEST(ModsPage, RemoveMovesTheSelectionUp)
{
    PageBench b;
    b.m.mods_tab = 1;
    b.m.mods_package_sel = 1;
    b.fake.packages[1].info.removable = 1;
    // This click just opens the confirmation; the provider is called after "modal:Remove", which
    // is why the log holds a single entry for slot 8.
    ASSERT_TRUE(b.click("Remove"));
    ASSERT_TRUE(b.click("modal:Remove"));
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"8 msu 2.0.0"}));
    EXPECT_EQ(b.m.mods_package_sel, 0);
    ASSERT_TRUE(b.click("Remove"));
    // Makes the fake refuse the removal. It is set while the modal is already open, so the failure
    // comes from the confirmed call and ends up in mods_status.
    b.fake.remove_result = 0;
    ASSERT_TRUE(b.click("modal:Remove"));
    EXPECT_EQ(b.m.mods_package_sel, 0) << "never below 0";
    EXPECT_STREQ(b.m.mods_status, "Cannot remove package version.");
}

TEST(ModsPage, AuthorLinksOpenOnlyWebAddresses)
{
    PageBench b;
    b.fake.features[0].info.author_link_count = 3;
    put(b.fake.features[0].info.author, "Ann and Bob and Eve");
    put(b.fake.features[0].info.author_links[1].url, "file:///bin/sh");
    put(b.fake.features[0].info.author_links[2].text, "Eve");
    put(b.fake.features[0].info.author_links[2].url, "https://eve.example");
    b.m.mods_feature_sel = 0;
    b.frame(2);
    std::vector<PvsAuthorSegment> s = pvs_page_mods_author_segments(
        b.fake.features[0].info.author, b.fake.features[0].info.author_links, 3);
    // The text splits into "Ann", " and ", "Bob", " and ", "Eve", so s[2] is Bob, whose address is
    // the file one.
    ASSERT_EQ(s.size(), 5u);
    // A refused address still makes a link segment; whether it may be opened is a separate
    // question, answered by pvs_page_mods_link_allowed.
    EXPECT_TRUE(s[2].link);
    EXPECT_FALSE(pvs_page_mods_link_allowed(s[2].url.c_str()));
    // Draw each link on its own and click it.
    for (const char *url : {"https://ann.example", "file:///bin/sh", "javascript:alert(1)", "https://eve.example"}) {
        ModAuthorLink l{};
        put(l.text, "Name");
        put(l.url, url);
        ImVec2 min, max;
        // The author text is exactly the link's text, so the link is the last item drawn and its
        // rectangle is where to click. The first frame measures it, the later ones carry the
        // click.
        auto draw = [&] {
            pvs_page_mods_author_links("Name", &l, 1, &b.theme);
            min = ImGui::GetItemRectMin();
            max = ImGui::GetItemRectMax();
        };
        b.imgui.frame(draw);
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent((min.x + max.x) / 2, (min.y + max.y) / 2);
        b.imgui.frame(draw);
        io.AddMouseButtonEvent(0, true);
        b.imgui.frame(draw);
        io.AddMouseButtonEvent(0, false);
        b.imgui.frame(draw);
        io.AddMousePosEvent(-1000.0f, -1000.0f);
        b.imgui.frame(draw);
    }
    // All four links were clicked in the same way; the two https addresses reached the shell, in
    // click order.
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://ann.example", "https://eve.example"}));
}

// ---- Pictures ----

namespace {

// The goldens are compared at this size, so changing it means making every picture again.
const int kWidth = 1000, kHeight = 700;

// Opens the Remove modal without a click. It must run inside a frame, and does nothing if the
// detail panel's window does not exist yet.
void open_remove_modal()
{
    ImGuiContext &g = *ImGui::GetCurrentContext();
    for (ImGuiWindow *w : g.Windows)
        if (std::strstr(w->Name, "##mod_detail")) {
            // A popup's id is its title hashed with the id of the window that owns it. Both must
            // match what the page uses, or the page's modal stays closed.
            ImGui::OpenPopupEx(ImHashStr("Remove mod package?", 0, w->ID));
            return;
        }
}

// Draws the page in a real window and compares the last frame with a golden. setup runs after
// rich_scene, so it can override anything in the scene. The function returns void because
// ASSERT_TRUE leaves it with a plain return.
void picture(const char *golden, const std::function<void(LauncherModel &, FakeMods &)> &setup,
             bool remove_modal = false)
{
    launchertest::AccessorModel model;
    LauncherModel &m = model.build();
    FakeMods fake;
    rich_scene(fake);
    m.mod_provider = fake.table();
    setup(m, fake);
    LauncherTheme theme = pvs_theme_default();
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic;
    for (int i = 0; i < 4; i++) {
        pic = win.frame([&] {
            // By the third frame the detail window exists, and one more frame is left for the
            // modal to be laid out.
            if (remove_modal && i == 2)
                open_remove_modal();
            pvs_page_mods(&m, &theme);
        });
    }
    // The modal's dimmed backdrop fades in with real time: draw until it is
    // fully dark so the picture does not depend on the frame rate.
    for (int i = 0; remove_modal && i < 600 && ImGui::GetCurrentContext()->DimBgRatio < 1.0f; i++)
        pic = win.frame([&] { pvs_page_mods(&m, &theme); });
    // check_golden returns an empty string on a match; otherwise its text appears in the failure.
    EXPECT_EQ(uitest::check_golden(golden, pic), "") << golden;
}

} // namespace

TEST(ModsPagePictures, FeaturesTab)
{
    picture("mods_features", [](LauncherModel &m, FakeMods &) { m.mods_feature_sel = 0; });
}

TEST(ModsPagePictures, FeatureWithFilesAndValidation)
{
    picture("mods_feature_files", [](LauncherModel &m, FakeMods &) {
        m.mods_feature_sel = 3;
        // The message is written straight into the model: the picture is about how it is shown,
        // not about the check that produces it.
        std::snprintf(m.mods_status, sizeof m.mods_status, "%s", "Soundtrack folder not selected. Select it under "
                                                                 "Files before PLAY.");
    });
}

TEST(ModsPagePictures, InstalledPackagesWithVersions)
{
    picture("mods_packages", [](LauncherModel &m, FakeMods &) { m.mods_tab = 1; });
}

TEST(ModsPagePictures, RemoveModal)
{
    picture("mods_remove_modal", [](LauncherModel &m, FakeMods &) { m.mods_tab = 1; }, true);
}

TEST(ModsPagePictures, RomPatchBlock)
{
    picture("mods_rom_patch", [](LauncherModel &m, FakeMods &) {
        // patch_offered brings up the block, and patch_enabled is the stored choice it displays.
        m.patch_offered = 1;
        m.prefs.patch_enabled = 1;
        std::snprintf(m.prefs.patch_path, sizeof m.prefs.patch_path, "%s", "/home/player/patches/translation.bps");
        m.patch_note = "The patch is applied to a copy of the ROM when you press PLAY.";
        std::snprintf(m.patch_message, sizeof m.patch_message, "%s", "Patch selected.");
        m.mods_tab = 1;
    });
}

namespace {

// 1,000 features of one package in two groups ("Alpha" holds f0000 to
// f0499, "Beta" the rest), counted as the provider is asked for them.
void thousand_features(PageBench &b)
{
    // Replaces the scene's features. Call it before the first frame, because the page keeps the
    // lists it has read until something reports a change.
    b.fake.features.clear();
    char id[16], name[32];
    for (int i = 0; i < 1000; i++) {
        // Zero padding makes the order by text the same as the order by number, so f0000 comes
        // first and f0999 last.
        std::snprintf(id, sizeof id, "f%04d", i);
        std::snprintf(name, sizeof name, "Feature %04d", i);
        b.fake.features.push_back(feature("big", "Big pack", id, name, i < 500 ? "Alpha" : "Beta"));
    }
}

// Counts labels that begin with "enabled:", one for each list entry drawn. The detail panel's
// "Enabled" differs in case and is not counted.
int entries_drawn(PageBench &b)
{
    int n = 0;
    for (const std::string &l : b.labels())
        n += l.rfind("enabled:", 0) == 0;
    return n;
}

} // namespace

// The list is read from the provider when something changed, not every
// frame, and only the entries in view are drawn; scrolling and searching
// bring any entry into view.
TEST(ModsPage, ListsAreReadOncePerChangeAndDrawOnlyTheRowsInView)
{
    PageBench b;
    thousand_features(b);
    // The provider's feature reader, logging each read as "15".
    b.fake.slots().feature_get = [](void *c, int32_t i, ModFeatureInfo *out) {
        // The slot is a plain function and cannot capture b, so the fake arrives through the
        // context pointer.
        FakeMods &f = *static_cast<FakeMods *>(c);
        if (i < 0 || size_t(i) >= f.features.size())
            return 0;
        *out = f.features[size_t(i)].info;
        out->option_count = int32_t(f.features[size_t(i)].options.size());
        f.log.push_back("15");
        return 1;
    };
    // Returns the reads since the previous call and takes them out of the log. Call it before
    // comparing the log, which then holds just the other provider calls.
    auto feature_reads = [&] {
        int n = int(std::count(b.fake.log.begin(), b.fake.log.end(), "15"));
        b.fake.log.erase(std::remove(b.fake.log.begin(), b.fake.log.end(), "15"), b.fake.log.end());
        return n;
    };
    b.frame();
    EXPECT_GE(feature_reads(), 1000) << "the first frame reads every feature";
    b.frame(3);
    EXPECT_EQ(feature_reads(), 3) << "then only the selected feature, once a frame";
    const int drawn = entries_drawn(b);
    EXPECT_GT(drawn, 3);
    EXPECT_LT(drawn, 30) << "only the entries in view";
    EXPECT_TRUE(b.has("enabled:f0000"));
    EXPECT_FALSE(b.has("enabled:f0999"));

    // A toggle is a change: the next frame reads the list again.
    ASSERT_TRUE(b.click("enabled:f0001"));
    EXPECT_GE(feature_reads(), 1000);
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"18 big f0001 1"}));
    EXPECT_TRUE(b.fake.features[1].info.enabled);

    // The list scrolled to its end shows the last entries, and only them.
    ImGuiContext &g = *ImGui::GetCurrentContext();
    // ImGui limits the huge value to the end of the list. The scroll takes effect when the window
    // next begins, hence two frames.
    for (ImGuiWindow *w : g.Windows)
        if (std::strstr(w->Name, "##mod_feature_list"))
            ImGui::SetScrollY(w, 1.0e9f);
    b.frame(2);
    EXPECT_EQ(feature_reads(), 2) << "scrolling is no change";
    EXPECT_TRUE(b.has("enabled:f0999"));
    EXPECT_FALSE(b.has("enabled:f0000"));
    EXPECT_LT(entries_drawn(b), 30);

    // A search keeps the rows and finds one in the middle.
    std::snprintf(b.m.mods_search, sizeof b.m.mods_search, "%s", "feature 0612");
    // The lower-case search finds "Feature 0612", so case is ignored. Two frames cost two reads,
    // both for the selected feature: filtering works on the rows already read.
    b.frame(2);
    EXPECT_EQ(feature_reads(), 2);
    EXPECT_TRUE(b.has("enabled:f0612"));
    EXPECT_EQ(entries_drawn(b), 1);
}

// A long list scrolled into its middle: the entries in view follow each
// other and the group header between them, as in a list drawn whole.
TEST(ModsPagePictures, LongListScrolledToTheMiddle)
{
    launchertest::AccessorModel model;
    LauncherModel &m = model.build();
    // rich_scene is left out here: the thousand features are all the provider offers.
    FakeMods fake;
    char id[16], name[32];
    for (int i = 0; i < 1000; i++) {
        std::snprintf(id, sizeof id, "f%04d", i);
        std::snprintf(name, sizeof name, "Feature %04d", i);
        fake.features.push_back(feature("big", "Big pack", id, name, i < 500 ? "Alpha" : "Beta"));
    }
    m.mod_provider = fake.table();
    LauncherTheme theme = pvs_theme_default();
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic;
    for (int i = 0; i < 4; i++) {
        // The scroll waits for the second frame because the list's window must exist first. 500
        // entries of 60 pixels make 30000, so 29900 puts that point 100 pixels below the top of
        // the list, plus the height of the Alpha header. The remaining frames let the view settle.
        pic = win.frame([&] {
            // The Beta header (after 500 entries of 60 pixels) lands in view.
            if (i == 1)
                for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
                    if (std::strstr(w->Name, "##mod_feature_list"))
                        ImGui::SetScrollY(w, 29900.0f);
            pvs_page_mods(&m, &theme);
        });
    }
    EXPECT_EQ(uitest::check_golden("mods_long_list_middle", pic), "");
}
