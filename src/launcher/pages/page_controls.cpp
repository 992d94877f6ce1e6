// The recorded button and the hover text every page draws its controls with.
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <algorithm>

float pvs_page_button_width(const char *label, float width)
{
    // A fixed width never cuts the label: a font wider than the one the
    // width was chosen for widens the button instead.
    float needed =
        ImGui::CalcTextSize(pvs_widget_label(label), nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    return std::max(width, needed);
}

bool pvs_page_button(const char *label, ImVec2 size, bool enabled)
{
    if (!enabled)
        ImGui::BeginDisabled();
    if (size.x > 0.0f)
        size.x = pvs_page_button_width(label, size.x);
    bool pressed = ImGui::Button(pvs_widget_label(label), size);
    if (!enabled)
        ImGui::EndDisabled();
    pvs_page_record_control(label, enabled);
    return pressed && enabled;
}

void pvs_page_hover(const char *text, const PvsHover &how)
{
    if (!text)
        text = "";
    if (how.record == PvsTipRecord::always)
        pvs_page_record_tooltip(text);
    if (!text[0] || !ImGui::IsItemHovered(how.flags))
        return;
    if (how.record == PvsTipRecord::when_shown)
        pvs_page_record_tooltip(text);
    pvs_widget_tooltip(text, how.wrap);
}
