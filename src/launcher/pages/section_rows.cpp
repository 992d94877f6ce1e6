/*
 * Draws the setting rows the sections are built from and reports presses back to them. A cycling
 * row measures its choices first, reserves that width beside the label, then draws the button and
 * steps the setting itself. A check row only returns the click, and its caller must change the
 * model. The tooltip helpers act on the last item drawn, so they have to follow their control
 * directly.
 */
#include "launcher/pages/section_rows.h"

#include <algorithm>

#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

namespace pvsrows {

namespace {
// Receives one choice label at a time. The user pointer is the float that holds the widest so far.
void measure(const char *label, void *user)
{
    pvs_widget_max_text_width(label, static_cast<float *>(user));
}
} // namespace

float cycle_width(const LauncherModel *m, const char *label, PvsCycleFn cycle, PvsLabelFn text,
                  const LauncherTheme *t)
{
    float widest = 0.0f;
    pvs_widest_choice_label(m, cycle, text, measure, &widest);
    pvs_widget_max_text_width(text(m), &widest);
    return pvs_widget_row_value_width(label, t, widest, false);
}

bool cycle_row(LauncherModel *m, const LauncherTheme *t, const char *label, const char *id, PvsCycleFn cycle,
               PvsLabelFn text, bool enabled, const char *tooltip)
{
    float width = cycle_width(m, label, cycle, text, t);
    pvs_widget_row_label_tooltip(label, t, width);
    ImGui::PushID(id);
    // The button records its value text and the next line records the row label for the same item.
    // A tooltip shown afterwards is kept with the row label.
    bool pressed = pvs_page_button(text(m), ImVec2(width, 30.0f), enabled);
    pvs_page_record_control(label, enabled);
    if (tooltip)
        tooltip_delayed(tooltip);
    ImGui::PopID();
    if (pressed && enabled)
        cycle(m);
    return pressed && enabled;
}

bool check_row(const LauncherTheme *t, const char *label, const char *id, bool value, bool enabled,
               const char *tooltip, bool tooltip_when_disabled)
{
    pvs_widget_row_label_tooltip(label, t, ImGui::GetFrameHeight());
    ImGui::BeginDisabled(!enabled);
    bool v = value;
    bool clicked = ImGui::Checkbox(id, &v);
    ImGui::EndDisabled();
    pvs_page_record_control(label, enabled);
    // The delayed tooltip stays hidden over a greyed box; tooltip_when_disabled picks the
    // immediate one that shows there.
    if (tooltip) {
        if (tooltip_when_disabled)
            tooltip_now(tooltip, true);
        else
            tooltip_delayed(tooltip);
    }
    return clicked && enabled;
}

void muted(const LauncherTheme *t, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextUnformatted(pvs_widget_label(text));
    ImGui::PopStyleColor();
}

void tooltip_now(const char *text, bool when_disabled)
{
    pvs_page_hover(text, {.flags = when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0,
                          .record = PvsTipRecord::when_shown});
}

void folder_browse(const LauncherTheme *t, const char *dir, const char *id, const std::function<void()> &browse)
{
    ImGui::SameLine(0.0f, 14.0f);
    // Keeps room for the 78-wide button and a small gap: 400 left with a gap of 8 gives the folder
    // 314.
    float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - t->gap_small);
    char buffer[192];
    const char *cut = pvs_widget_ellipsize_left(dir[0] ? dir : "(not set)", room, buffer, sizeof buffer);
    ImGui::AlignTextToFramePadding();
    muted(t, cut);
    ImGui::SameLine(0.0f, 0.0f);
    float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 78.0f;
    // Aligns the button right, but never moves it back over the folder text in a narrow row.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right));
    ImGui::PushID(id);
    if (pvs_page_button("Browse", ImVec2(78.0f, 30.0f)))
        browse();
    ImGui::PopID();
}

void tooltip_delayed(const char *text)
{
    pvs_page_hover(text, {.flags = ImGuiHoveredFlags_DelayNormal, .record = PvsTipRecord::when_shown});
}

} // namespace pvsrows
