// The picture check refuses a frame that draws a label cut off: a button
// narrower than its text, an item running past its window's edge; labels
// that fit (beside a box, a text link, a text field's) pass.
#include <gtest/gtest.h>

#include <imgui.h>

#include "ui_harness.h"

namespace {

struct Case {
    const char *what;
    void (*draw)();
    bool clipped;
};

const Case kCases[] = {
    {"a button as wide as its text and padding", [] { ImGui::Button("Restore Defaults"); }, false},
    {"a button too narrow for its text", [] { ImGui::Button("Restore Defaults", ImVec2(120.0f, 0.0f)); }, true},
    {"a hidden label", [] { ImGui::Button("##Restore Defaults", ImVec2(20.0f, 0.0f)); }, false},
    {"a check box and a combo label", [] {
         bool on = true;
         ImGui::Checkbox("Skip launcher on boot", &on);
         ImGui::SetNextItemWidth(60.0f);
         if (ImGui::BeginCombo("Window scale", "3x"))
             ImGui::EndCombo();
     }, false},
    {"a text link", [] { ImGui::TextLink("falder-toolchains/cmake-clang-v1"); }, false},
    {"a text field's label", [] {
         static char text[8] = "";
         ImGui::SetNextItemWidth(40.0f);
         ImGui::InputText("Player name", text, sizeof text);
     }, false},
    {"a button past the window's edge", [] {
         ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 40.0f);
         ImGui::Button("Clear");
     }, true},
    {"a button inside a child that cuts it", [] {
         ImGui::BeginChild("narrow", ImVec2(90.0f, 80.0f), ImGuiChildFlags_Borders);
         ImGui::Button("Folder");
         ImGui::SameLine();
         ImGui::Button("Clear");
         ImGui::EndChild();
     }, true},
};

TEST(ClippedLabels, ACutLabelFailsThePictureCheck)
{
    uitest::UiWindow window(400, 200);
    ASSERT_TRUE(window.ok()) << window.error();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        uitest::Picture pic = window.frame(c.draw);
        EXPECT_EQ(!pic.clipped.empty(), c.clipped);
        // Refused before any stored picture is looked at (or written).
        if (c.clipped) {
            EXPECT_EQ(uitest::check_golden("clipped_never_stored", pic).rfind("clipped labels: ", 0), 0u);
        }
    }
}

} // namespace
