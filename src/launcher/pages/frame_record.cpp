// What the frame drew: each labelled control with its box, whether it was
// enabled and the tooltip it showed, kept for one frame.
#include "launcher/pages/pages.h"
#include "launcher/script_items.h"
#include "launcher/ui/widget_kit.h"

namespace {
std::vector<PvsDrawnControl> g_controls;
PvsPrepProgress *g_prep = nullptr;
PvsPageState g_page_state;
} // namespace

const std::vector<PvsDrawnControl> &pvs_page_drawn_controls()
{
    return g_controls;
}

void pvs_page_clear_drawn_controls()
{
    g_controls.clear();
}

void pvs_page_record_control(const char *label, bool enabled)
{
    PvsDrawnControl c;
    c.label = label ? label : "";
    c.min = ImGui::GetItemRectMin();
    c.max = ImGui::GetItemRectMax();
    c.enabled = enabled;
    pvs_script_check_recorded(c.label.c_str());
    g_controls.push_back(std::move(c));
}

void pvs_page_record_tooltip(const char *text)
{
    if (!g_controls.empty())
        g_controls.back().tooltip = text ? text : "";
}

const char *pvs_page_label(const char *label, bool)
{
    return pvs_widget_label(label);
}

void pvs_prep_state_set(PvsPrepProgress *state)
{
    g_prep = state;
}

PvsPrepProgress *pvs_prep_state()
{
    return g_prep;
}

bool pvs_prep_running()
{
    return g_prep && g_prep->active.load();
}

PvsPageState &pvs_page_state()
{
    return g_page_state;
}
