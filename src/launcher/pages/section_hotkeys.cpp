// The HOTKEYS grid: one cell per shown action with its binding button, which
// starts a capture for that action.
#include "launcher/pages/section_rows.h"
#include "launcher/pages/settings_sections.h"

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/binds/binds.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

using namespace pvsrows;

// Bit a stands for action a. Without a profile the actions 0 to 10 are shown; solar adds 11 to 13,
// which turns 0x7FF into 0x3FFF, and the in-game launcher adds 16.
uint32_t pvs_hotkeys_shown_mask(const LauncherModel *m)
{
    uint32_t mask = (m && m->profile) ? (uint32_t)m->profile->hotkey_mask : 0x7FFu;
    if (m && m->solar_offered)
        mask |= (1u << 11) | (1u << 12) | (1u << 13);
    if (m && m->in_game_launcher)
        mask |= 1u << 16;
    // Drops bits with no action behind them. The shift works only while PVS_HOTKEY_COUNT stays
    // below 32.
    return mask & ((1u << PVS_HOTKEY_COUNT) - 1);
}

namespace {

// Keys config.ini binds twice, looked up again whenever a hotkey label (and
// with it the file) changed.
struct ClashView {
    // What the stored result was looked up for: config path, mask and all hotkey labels, one per
    // line.
    std::string key;
    std::vector<std::string> lines;
    bool clashing[PVS_BINDS_HOTKEYS] = {};
};

// The view is static and shared, so a returned reference shows new content after a later call with
// other input. The model must not be null here.
const ClashView &clashes(const LauncherModel *m, uint32_t mask)
{
    static ClashView view;
    std::string key = std::string(pvs_binds_config_path()) + '\n' + std::to_string(mask);
    for (int a = 0; a < PVS_HOTKEY_COUNT; a++)
        key += std::string("\n") + m->hotkey_label[a];
    // Skips the lookup while path, mask and labels are unchanged, since this runs on each frame.
    // The first call always looks up, as its key holds at least the line breaks.
    if (key != view.key) {
        view.key = key;
        view.lines = pvs_binds_hotkey_clashes(mask, view.clashing);
    }
    return view;
}

} // namespace

// One column per 280 units, from one to three: 700 gives 2, 200 gives 1 and 1200 gives 3.
int pvs_hotkeys_columns(float available_width)
{
    int columns = (int)(available_width / 280.0f);
    return std::clamp(columns, 1, 3);
}

extern "C" void pvs_section_hotkeys(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    pvs_widget_section_header("HOTKEYS");
    uint32_t mask = pvs_hotkeys_shown_mask(m);
    // The widest label among the shown actions sets where the buttons start in each cell.
    float label_width = 0.0f;
    for (int a = 0; a < PVS_HOTKEY_COUNT; a++)
        if (mask & (1u << a))
            pvs_widget_max_text_width(pvs_hotkey_action_label(a), &label_width);
    label_width += 16.0f;
    int columns = pvs_hotkeys_columns(ImGui::GetContentRegionAvail().x);
    // Where the user binds, above the grid: a key the game would give to one
    // command only.
    const ClashView &clash = clashes(m, mask);
    for (const std::string &line : clash.lines) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
        ImGui::TextUnformatted(pvs_widget_label(line.c_str()));
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
    }
    if (!clash.lines.empty())
        ImGui::Dummy(ImVec2(0.0f, t->gap_tiny));
    // A table that did not begin must not be ended, hence the return before EndTable.
    if (!ImGui::BeginTable("hk", columns, ImGuiTableFlags_SizingStretchSame))
        return;
    for (int a = 0; a < PVS_HOTKEY_COUNT; a++) {
        if (!(mask & (1u << a)))
            continue;
        ImGui::TableNextColumn();
        // Several buttons can carry the same text, such as "(unbound)", so the action number keeps
        // their IDs apart.
        ImGui::PushID(a);
        float start = ImGui::GetCursorScreenPos().x;
        ImGui::AlignTextToFramePadding();
        muted(t, pvs_hotkey_action_label(a));
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::SetCursorScreenPos(ImVec2(start + label_width, ImGui::GetCursorScreenPos().y));
        bool capturing = m->hotkey_capture_active && m->hotkey_capture_target == a;
        const char *text = capturing ? "[ press... ]" : (m->hotkey_label[a][0] ? m->hotkey_label[a] : "(unbound)");
        // During a capture the old binding is not shown, so its clash colour is left out too.
        bool clashing = !capturing && clash.clashing[a];
        if (capturing)  // also under the pointer that started the capture
            for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
                ImGui::PushStyleColor(c, vec(t->accent));
        if (clashing)
            ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
        bool pressed = pvs_page_button(text, ImVec2(130.0f, 0.0f));
        if (clashing)
            ImGui::PopStyleColor();
        if (capturing)
            ImGui::PopStyleColor(3);
        // The capture starts after the pops. The capturing flag was read before the button, so
        // pushes and pops match in the frame of the press.
        if (pressed)
            pvs_capture_begin_hotkey(m, a);
        ImGui::PopID();
    }
    ImGui::EndTable();
}
