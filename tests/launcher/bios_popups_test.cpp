// The BIOS popups' primary button (enable rule, label, tooltip chain), the
// popups opening and closing with their model flags, and the BIOS file
// picker's title, filters, start path and completion.
#include "rom_fixture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "launcher/bios_choice.h"
#include "launcher/pages/bios_popups.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/pages.h"
#include "ui_harness.h"

namespace {

using namespace romtest;

// Compared byte for byte with what the page returns, so a change to the wording there must be made
// here too. Three rows of the table below share it.
const char kNoProject[] = "Generate is unavailable (project/SDK not found).\n"
                          "Launch from Tessary, or run the game from its source tree (src/current).";

// The fakes stand for a callback being present or absent. No test here presses the button, so
// nothing is asserted about what they return.
int fake_generate(const char *, char *, int, char *, int, LauncherProgressFn, void *)
{
    return 0;
}
int fake_prepare(const char *, char *, int, char *, int)
{
    return 0;
}
int fake_bios_prepare(const char *, char *, int, LauncherProgressFn, void *)
{
    return 0;
}

// The rows fix the order of the checks. BIOS preparation needs both its callback and
// codegen_offered, and then no disc image. Otherwise a prepare or generate callback must exist,
// and only after that is the file looked at: with neither callback and no file the answer is
// kNoProject, not "Select a disc image first".
TEST(BiosPopupPrimary, EnableRuleAndTooltipChain)
{
    struct Case {
        const char *name;
        bool codegen, bios_prepare, prepare, generate, chosen;
        const char *path;
        bool enabled;
        const char *tooltip;
    } cases[] = {
        {"preparation available", true, true, false, false, false, "", true, nullptr},
        {"preparation callback without code generation", false, true, false, false, false, "", false, kNoProject},
        {"generator, no file", true, false, false, true, false, "", false, "Select a disc image first"},
        {"generator, file without a path", true, false, false, true, true, "", false, "Select a disc image first"},
        {"generator and a file", true, false, false, true, true, "/d/game.cue", true, nullptr},
        {"prepare callback and a file", false, false, true, false, true, "/d/game.cue", true, nullptr},
        {"prepare callback, no file", false, false, true, false, false, "", false, "Select a disc image first"},
        {"neither callback, a file", true, false, false, false, true, "/d/game.cue", false, kNoProject},
        {"neither callback, no file", true, false, false, false, false, "", false, kNoProject},
    };
    // A new model for each row keeps one row's callbacks and path from leaking into the next.
    for (const Case &c : cases) {
        auto m = std::make_unique<LauncherModel>();
        m->codegen_offered = c.codegen;
        m->bios_prepare_cb = c.bios_prepare ? fake_bios_prepare : nullptr;
        m->prepare_cb = c.prepare ? fake_prepare : nullptr;
        m->generate_cb = c.generate ? fake_generate : nullptr;
        m->file_chosen = c.chosen;
        std::snprintf(m->file_path, sizeof m->file_path, "%s", c.path);
        EXPECT_EQ(pvs_page_bios_primary_enabled(m.get()), c.enabled) << c.name;
        const char *tip = pvs_page_bios_primary_tooltip(m.get());
        // EXPECT_STREQ takes two null pointers as equal but null and "" as different, so nullptr
        // in the table demands no tooltip at all, not an empty one.
        EXPECT_STREQ(tip, c.tooltip) << c.name;
    }
    // A null model is accepted: the button is disabled and has a shorter text of its own, not
    // kNoProject.
    EXPECT_FALSE(pvs_page_bios_primary_enabled(nullptr));
    EXPECT_STREQ(pvs_page_bios_primary_tooltip(nullptr), "Generate is unavailable.");
}

TEST(BiosPopupPrimary, LabelIsTheHostsWhenPreparationIsAvailable)
{
    auto m = std::make_unique<LauncherModel>();
    // The three escaped bytes are the UTF-8 ellipsis, a single character and not three full stops.
    EXPECT_STREQ(pvs_page_bios_primary_label(m.get()), "Generate & rebuild\xE2\x80\xA6");
    m->codegen_offered = 1;
    m->bios_prepare_cb = fake_bios_prepare;
    EXPECT_STREQ(pvs_page_bios_primary_label(m.get()), "Prepare BIOS");
    // The host's label replaces the default only once it is set; until then preparation shows
    // "Prepare BIOS".
    m->bios_prepare_button_label = "Compile BIOS";
    EXPECT_STREQ(pvs_page_bios_primary_label(m.get()), "Compile BIOS");
}

// Returns the last control drawn with this label, or null. The pointer leads into the page's
// record, which frame() below clears, so look the control up again after drawing.
const PvsDrawnControl *control(const std::string &label)
{
    const PvsDrawnControl *found = nullptr;
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        if (c.label == label)
            found = &c;
    return found;
}

// Reads ImGui's internal popup stack, so a context must be current when this is called.
int open_popups()
{
    return ImGui::GetCurrentContext()->OpenPopupStack.Size;
}

// A stack entry has no window until the popup has been drawn, hence the null check. Matching by
// title works because ImGui names a modal's window after its title; a plain popup gets a generated
// name.
bool popup_shown(const char *title)
{
    for (const ImGuiPopupData &p : ImGui::GetCurrentContext()->OpenPopupStack)
        if (p.Window && std::strcmp(p.Window->Name, title) == 0)
            return true;
    return false;
}

// Both popups open while their flag is set and close when it clears, with
// the primary button's state and tooltip recorded.
TEST(BiosPopups, FlagsOpenAndCloseThePopups)
{
    uitest::ImGuiContextScope imgui;
    LauncherTheme theme = pvs_theme_default();
    auto m = std::make_unique<LauncherModel>();
    m->codegen_offered = 1;
    m->generate_cb = fake_generate;
    std::snprintf(m->bios_pending_path, sizeof m->bios_pending_path, "/bios/retail.bin");
    // The record is cleared before each drawing, so control() finds only what the latest frame
    // drew and not a button left from a closed popup.
    auto frame = [&] {
        pvs_page_clear_drawn_controls();
        imgui.frame([&] { pvs_page_bios_popups(m.get(), &theme); });
    };
    frame();
    EXPECT_EQ(open_popups(), 0);

    m->bios_switch_popup = 1;
    frame();
    // The first frame acts on the changed flag and the second lets the popup settle before the
    // stack is read. The same pair follows every flag change below.
    frame();
    ASSERT_EQ(open_popups(), 1);
    EXPECT_TRUE(popup_shown("Switch BIOS?"));
    const PvsDrawnControl *primary = control("Generate & rebuild\xE2\x80\xA6");
    ASSERT_NE(primary, nullptr);
    // generate_cb is set but file_chosen is still 0, the "generator, no file" case of the table
    // above.
    EXPECT_FALSE(primary->enabled);
    EXPECT_EQ(primary->tooltip, "Select a disc image first");
    ASSERT_NE(control("Use OpenBIOS"), nullptr);
    ASSERT_NE(control("Cancel"), nullptr);

    // The flag cleared elsewhere closes the popup.
    m->bios_switch_popup = 0;
    frame();
    frame();
    EXPECT_EQ(open_popups(), 0);

    m->popup_bios_prompt = 1;
    m->file_chosen = 1;
    std::snprintf(m->file_path, sizeof m->file_path, "/d/game.cue");
    frame();
    frame();
    EXPECT_TRUE(popup_shown("BIOS not ready to Play"));
    primary = control("Generate & rebuild\xE2\x80\xA6");
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(primary->enabled);
    // The tooltip function returns null for an enabled button; the drawn record holds that as an
    // empty string.
    EXPECT_EQ(primary->tooltip, "");
    m->popup_bios_prompt = 0;
    frame();
    frame();
    EXPECT_EQ(open_popups(), 0);
}

// The limit counts bytes, not characters. In the last two cases the text is 6 bytes long: at 5
// only three of the final character's four bytes fit, so all of it goes and "ab" is left; at 6 it
// stays whole.
TEST(Utf8Cut, NeverSplitsACharacter)
{
    struct Case {
        const char *text;
        size_t max;
        std::string expected;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"a\xC3\xA9", 2, "a"},                      // é cut in two: dropped
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE2\x80\xA6xyz", 2, ""},                 // … needs three bytes
        {"ab\xF0\x9F\x8E\xAE", 5, "ab"},            // a four-byte character
        {"ab\xF0\x9F\x8E\xAE", 6, "ab\xF0\x9F\x8E\xAE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pvs_page_utf8_cut(c.text, c.max), c.expected) << c.text << " " << c.max;
    EXPECT_EQ(pvs_page_utf8_cut(nullptr, 4), "");
}

// A native picker stand-in that records what it was asked and answers with
// the prepared result.
struct PickerCall {
    // The test sets result and answer before the call; the other fields are filled in by
    // fake_open. It lives in a global because the picker callback has no user-data argument.
    int calls = 0;
    std::string title, description;
    std::vector<std::string> patterns;
    int result = 0;
    std::string answer;
};
PickerCall g_call;

// Null title and description are recorded as "", since a std::string can't be built from null. The
// patterns have no such guard, so the caller must have dropped null entries. The answer is written
// whatever the result, which leaves the return value to tell a choice (1) from a cancel (0) or a
// failure (-1).
int fake_open(const char *title, const char *const *patterns, int count, const char *description, char *out,
              int size)
{
    g_call.calls++;
    g_call.title = title ? title : "";
    g_call.description = description ? description : "";
    g_call.patterns.assign(patterns, patterns + count);
    std::snprintf(out, size_t(size), "%s", g_call.answer.c_str());
    return g_call.result;
}

// Calls any file usable, so a pick is stored whatever bytes the file holds.
int usable_probe(const char *, void *result)
{
    static_cast<BiosProbeResult *>(result)->usable = 1;
    return 1;
}

class BiosPicker : public RomTest {
protected:
    // The base class goes first. host_ is only filled in here, not built from, so a test can still
    // change it before it calls build() itself. The picker table is static because its address is
    // handed over and must outlive this function.
    void SetUp() override
    {
        RomTest::SetUp();
        g_call = PickerCall{};
        static const PvsNativePickers pickers = {fake_open, nullptr, nullptr};
        pvs_widget_set_native_pickers(&pickers);
        host_.platform_name = "PLAYSTATION";
        host_.bios_offered = 1;
        host_.bios_probe = usable_probe;
        write_file(work_ / "scph.bin", seeded_rom(512, 5));
    }
    // The picker table, the browser state and the failure flag are globals that outlive the
    // fixture. Without this reset, a test that makes the desktop picker fail would affect the ones
    // after it.
    void TearDown() override
    {
        pvs_widget_set_native_pickers(nullptr);
        pvs_file_browser_state() = FileBrowserState{};
        native_picker_failed = 0;
        RomTest::TearDown();
    }
};

TEST_F(BiosPicker, NullTitleDefaultFiltersAndTheChoiceWritesBiosCfg)
{
    LauncherModel &m = build();
    g_call.result = 1;
    g_call.answer = path("scph.bin");
    pvs_page_pick_bios_file(&m, nullptr, false);
    ASSERT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.title, "Select BIOS file");
    EXPECT_EQ(g_call.patterns, (std::vector<std::string>{"*.bin", "*.rom"}));
    EXPECT_EQ(g_call.description, "BIOS image (.bin .rom)");
    EXPECT_EQ(std::string(m.prefs.bios_path), path("scph.bin"));
    // Reads the file back from disk, so the choice is shown to be saved and not just held in the
    // model.
    std::ifstream cfg(work_ / "bios.cfg");
    std::string line;
    std::getline(cfg, line);
    EXPECT_EQ(line, path("scph.bin"));

    // An empty title is the default too; a cancel changes nothing.
    g_call.result = 0;
    pvs_page_pick_bios_file(&m, "", false);
    EXPECT_EQ(g_call.title, "Select BIOS file");
    EXPECT_EQ(std::string(m.prefs.bios_path), path("scph.bin"));
}

// With the host's own patterns the description loses the "(.bin .rom)" suffix, which would not
// match them. The count of 3 includes the null entry, and a label set on the model replaces the
// description on the next call.
TEST_F(BiosPicker, HostPatternsSkipNullEntries)
{
    static const char *const patterns[] = {"*.BIN", nullptr, "*.img"};
    host_.bios_patterns = patterns;
    host_.bios_pattern_count = 3;
    LauncherModel &m = build();
    pvs_page_pick_bios_file(&m, "Select PlayStation BIOS (SCPH1001.BIN)", false);
    EXPECT_EQ(g_call.title, "Select PlayStation BIOS (SCPH1001.BIN)");
    EXPECT_EQ(g_call.patterns, (std::vector<std::string>{"*.BIN", "*.img"}));
    EXPECT_EQ(g_call.description, "BIOS image");
    m.bios_filter_label = "Console BIOS";
    pvs_page_pick_bios_file(&m, nullptr, false);
    EXPECT_EQ(g_call.description, "Console BIOS");
}

// When the desktop picker fails, the built-in browser opens at the stored
// BIOS with the title cut to its buffer on a character boundary.
TEST_F(BiosPicker, BuiltInBrowserStartsAtTheStoredBios)
{
    LauncherModel &m = build();
    // A bare file name is stored as the full path in the work folder, which the browser checks
    // below rely on.
    pvs_bios_select(&m, "scph.bin");
    ASSERT_EQ(std::string(m.prefs.bios_path), path("scph.bin"));
    // A failure, unlike the cancel value 0, makes the page fall back to its own browser.
    g_call.result = -1;
    std::string title;
    for (int i = 0; i < 60; i++)
        title += "\xC3\xA9";  // é, 120 bytes in all
    pvs_page_pick_bios_file(&m, title.c_str(), true);
    const FileBrowserState &s = pvs_file_browser_state();
    EXPECT_TRUE(s.pending);
    EXPECT_TRUE(s.inline_browser);
    // 94 bytes are 47 whole two-byte characters. A cut at 95 would keep the first byte of the 48th
    // and leave invalid UTF-8.
    EXPECT_EQ(std::string(s.title), title.substr(0, 94));
    EXPECT_EQ(std::string(s.file), path("scph.bin"));
    EXPECT_EQ(std::string(s.folder), work_.string());
    EXPECT_EQ(pvs_page_bios_picker_request(&m, nullptr).start_path, path("scph.bin"));
}

} // namespace
