// The controls every page draws with: the recorded button, the hover text
// with its record modes, and the test script's lookup of a control by label
// (ImGui's items first, then the controls only the pages recorded), in
// headless Dear ImGui frames.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/pages/pages.h"
#include "launcher/script_items.h"
#include "ui_harness.h"

namespace {

// The list of drawn controls and the script's item recording live outside the fixture, so both are
// reset around each test. Otherwise one test's controls would be counted or found in the next.
class PageControls : public ::testing::Test {
protected:
    // Being a member, the ImGui context exists before SetUp and until after TearDown.
    uitest::ImGuiContextScope scope;

    void SetUp() override { pvs_page_clear_drawn_controls(); }
    void TearDown() override
    {
        pvs_script_items_enable(false);
        pvs_page_clear_drawn_controls();
    }
    // One frame: the page's controls are recorded afresh.
    void frame(const std::function<void()> &body)
    {
        // Without clearing inside each frame, controls of earlier frames would pile up, and the
        // tests' counts and fixed indexes would no longer hold.
        scope.frame([&] {
            pvs_page_clear_drawn_controls();
            body();
        });
    }
    // ImGui queues the event and applies it when the next frame starts, so a frame must follow
    // before anything is checked.
    static void mouse_at(float x, float y) { ImGui::GetIO().AddMousePosEvent(x, y); }
    static ImVec2 centre(const PvsDrawnControl &c) { return ImVec2((c.min.x + c.max.x) / 2, (c.min.y + c.max.y) / 2); }
};

TEST_F(PageControls, ButtonRecordsItsLabelAndBoxAndPressesOnlyWhenEnabled)
{
    bool on = false, off = false;
    auto draw = [&] {
        // The button call stands left of "||" so that it is drawn in each frame even once the flag
        // is set. The flag keeps the press, which the button reports for a single frame.
        on = pvs_page_button("Save##profile", ImVec2(90.0f, 24.0f)) || on;
        off = pvs_page_button("Delete", ImVec2(70.0f, 0.0f), false) || off;
    };
    frame(draw);
    const std::vector<PvsDrawnControl> &all = pvs_page_drawn_controls();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].label, "Save##profile");
    EXPECT_TRUE(all[0].enabled);
    EXPECT_FLOAT_EQ(all[0].max.x - all[0].min.x, 90.0f);
    EXPECT_FLOAT_EQ(all[0].max.y - all[0].min.y, 24.0f);
    EXPECT_EQ(all[1].label, "Delete");
    EXPECT_FALSE(all[1].enabled);
    // Copied out now, because the frames below clear and refill the list that "all" refers to.
    ImVec2 save = centre(all[0]), del = centre(all[1]);
    // A button fires on release over it, so the move, the press and the release each get a frame
    // of their own.
    for (ImVec2 at : {save, del}) {
        mouse_at(at.x, at.y);
        frame(draw);
        ImGui::GetIO().AddMouseButtonEvent(0, true);
        frame(draw);
        ImGui::GetIO().AddMouseButtonEvent(0, false);
        frame(draw);
    }
    EXPECT_TRUE(on);
    EXPECT_FALSE(off);
}

TEST_F(PageControls, HoverTextIsRecordedAsAskedAndShownOnlyWhereTheFlagsAllow)
{
    // What is recorded and what is shown are checked apart: "never" records nothing yet still
    // opens the tooltip, and "always" records the text with the mouse far away. A disabled button
    // shows its text with the default flags but not with flags 0.
    struct Case {
        const char *name;
        bool enabled;
        PvsHover how;
        const char *text;
        const char *away;    // recorded with the mouse elsewhere
        const char *over;    // recorded with the mouse over the button
        bool shown;          // a tooltip window over the button
    } cases[] = {
        {"always", true, {}, "Tip", "Tip", "Tip", true},
        {"when shown", true, {.record = PvsTipRecord::when_shown}, "Tip", "", "Tip", true},
        {"never", true, {.record = PvsTipRecord::never}, "Tip", "", "", true},
        {"empty text", true, {}, "", "", "", false},
        {"null text", true, {}, nullptr, "", "", false},
        {"disabled, allowed", false, {.record = PvsTipRecord::when_shown}, "Tip", "", "Tip", true},
        {"disabled, not allowed", false, {.flags = 0, .record = PvsTipRecord::when_shown}, "Tip", "", "", false},
        {"wrapped", true, {.wrap = 200.0f}, "Tip", "Tip", "Tip", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&] {
            pvs_page_button("Button", ImVec2(120.0f, 30.0f), c.enabled);
            pvs_page_hover(c.text, c.how);
        };
        // Moves the mouse off the button the previous case left it on.
        mouse_at(-1000.0f, -1000.0f);
        frame(draw);
        frame(draw);
        ASSERT_EQ(pvs_page_drawn_controls().size(), 1u);
        EXPECT_EQ(pvs_page_drawn_controls()[0].tooltip, c.away);
        ImVec2 at = centre(pvs_page_drawn_controls()[0]);
        mouse_at(at.x, at.y);
        frame(draw);
        // ImGui finds the hovered window from the frame before, so the check waits for a second
        // frame.
        frame(draw);
        EXPECT_EQ(pvs_page_drawn_controls()[0].tooltip, c.over);
        bool shown = false;
        // ImGui keeps windows of earlier cases in this list; Active tells whether the tooltip was
        // drawn in the last frame.
        for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
            shown = shown || (w->Active && (w->Flags & ImGuiWindowFlags_Tooltip));
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(PageControls, ScriptFindsImGuiItemsFirstThenControlsOnlyThePagesRecorded)
{
    // Must be on before the frame, as items are noted while they are drawn.
    pvs_script_items_enable(true);
    frame([] {
        ImGui::Button("Join##row1", ImVec2(80.0f, 20.0f));
        // Gives the control recorded next a box of its own. A Dummy has no label, so the script
        // can find it only through the page's record.
        ImGui::Dummy(ImVec2(60.0f, 20.0f));
        pvs_page_record_control("Remove:abc", true);
        ImGui::Dummy(ImVec2(60.0f, 20.0f));
        pvs_page_record_control("Remove:off", false);
        ImGui::BeginDisabled();
        ImGui::Button("Greyed", ImVec2(80.0f, 20.0f));
        ImGui::EndDisabled();
        ImGui::Button("##only_id", ImVec2(30.0f, 20.0f));
    });
    const std::vector<PvsDrawnControl> &all = pvs_page_drawn_controls();
    ASSERT_EQ(all.size(), 2u);
    // A label matches in full or by its visible part: "Join" and "Join##row1" both work, "row1"
    // alone does not. Disabled controls are not found, whether ImGui or the page knows them. A
    // position left at zero is not compared.
    struct Case {
        const char *label;
        bool found;
        ImVec2 at;
    } cases[] = {
        {"Join", true, ImVec2()},        {"Join##row1", true, ImVec2()}, {"Remove:abc", true, centre(all[0])},
        {"Remove:off", false, ImVec2()}, {"Greyed", false, ImVec2()},    {"row1", false, ImVec2()},
        {"", false, ImVec2()},           {"##only_id", true, ImVec2()},  {"Nothing", false, ImVec2()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        float x = -1.0f, y = -1.0f;
        EXPECT_EQ(pvs_script_control_centre(c.label, &x, &y), c.found);
        if (c.found && c.at.x > 0.0f) {
            EXPECT_FLOAT_EQ(x, c.at.x);
            EXPECT_FLOAT_EQ(y, c.at.y);
        }
    }
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(pvs_script_control_centre("Join", &x, &y));
    float x2 = 0.0f, y2 = 0.0f;
    ASSERT_TRUE(pvs_script_control_centre("Join##row1", &x2, &y2));
    // Both spellings must lead to the same button, not just to some button.
    EXPECT_FLOAT_EQ(x, x2);
    EXPECT_FLOAT_EQ(y, y2);
    EXPECT_FALSE(pvs_script_control_centre(nullptr, &x, &y));
}

} // namespace
