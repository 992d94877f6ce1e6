// Settings rows of the widget kit: a muted label on the left and one
// control ending at the right edge, combos over {value, label} tables and
// the display rows shared by several pages.
#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "launcher/launcher_model.h"
#include "launcher/model_accessors.h"
#include "launcher/pending_entry_points.h"
#include "launcher/script_items.h"
#include "launcher/ui/widget_kit.h"

// The value, not the position, is what combo_over returns and the setter receives. The row counts
// are repeated as literals where these tables are used, so adding a row means changing those too.
const PvsComboItem kPvsFullscreenItems[3] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const PvsComboItem kPvsRunAheadItems[5] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// The values do not follow the list order (Off is 2, On is 1), so rows must be looked up by value
// and never by index.
const PvsComboItem kPvsVsyncItems[3] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};

namespace {

// This floor wins even when the row has less room, so a control may then run past the right edge.
constexpr float kMinControlWidth = 150.0f;

const LauncherTheme &theme_or_current(const LauncherTheme *theme)
{
    return theme ? *theme : *pvs_theme_current();
}

// A row's label: the control placed beside it must leave it whole.
void muted_text(const LauncherTheme &t, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(t.text_muted[0], t.text_muted[1], t.text_muted[2], t.text_muted[3]));
    ImGui::TextUnformatted(pvs_widget_label(text));
    ImGui::PopStyleColor();
    // Passes on the text as it was drawn, after the label hook, rather than the raw argument.
    pvs_script_note_text(pvs_widget_label(text));
}

// Measures through pvs_widget_max_text_width and so after the label hook, matching the text the
// open list shows. An empty table gives 0.
float widest_label(const PvsComboItem *items, int count)
{
    float widest = 0.0f;
    for (int i = 0; i < count; i++)
        if (items[i].label && *items[i].label)
            pvs_widget_max_text_width(items[i].label, &widest);
    return widest;
}

// The first matching row wins; a value missing from the table gives an empty string, which leaves
// the closed combo blank.
const char *label_of(const PvsComboItem *items, int count, int value)
{
    for (int i = 0; i < count; i++)
        if (items[i].value == value)
            return items[i].label ? items[i].label : "";
    return "";
}

// Combo rows over a table: returns the picked value or current.
int combo_over(const char *id, const char *shown, float width, const PvsComboItem *items, int count, int current)
{
    // Starting from current means a closed list, or an open one without a click, returns the input
    // unchanged. Callers detect a pick by comparing the two.
    int result = current;
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo(id, shown)) {
        for (int i = 0; i < count; i++) {
            bool selected = items[i].value == current;
            if (ImGui::Selectable(pvs_widget_label(items[i].label), selected))
                result = items[i].value;
            // Acts on the item submitted last, so it has to follow its Selectable directly; it
            // makes the list open with the current row in focus.
            if (selected)
                ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return result;
}

// The widest a tooltip's text may run: a tooltip is never wider than the
// window, whatever the display scale leaves of it.
float tooltip_wrap_limit()
{
    const ImGuiStyle &style = ImGui::GetStyle();
    // Takes off padding and border on both sides: a display 640 wide with padding 8 and border 1
    // leaves 622. The floor of eight font sizes below keeps the limit usable when the display is
    // tiny.
    float limit = ImGui::GetIO().DisplaySize.x - 2.0f * (style.WindowPadding.x + style.PopupBorderSize);
    return std::max(limit, 8.0f * ImGui::GetFontSize());
}

} // namespace

void pvs_widget_tooltip(const char *text, float wrap)
{
    if (!text)
        text = "";
    float limit = tooltip_wrap_limit();
    // With a limit of 600, an unwrapped text 900 wide gets wrap 600, and a requested wrap of 800
    // is cut to 600 as well. A text 300 wide without a wrap keeps 0 and takes the plain path.
    if (wrap <= 0.0f && ImGui::CalcTextSize(text).x > limit)
        wrap = limit;
    wrap = wrap > 0.0f ? std::min(wrap, limit) : 0.0f;
    if (wrap <= 0.0f) {
        // The text goes in as an argument, not as the format, so a percent sign in it is shown
        // literally.
        ImGui::SetTooltip("%s", text);
        return;
    }
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void pvs_widget_row_label(const char *label, const LauncherTheme *theme, float label_column_width)
{
    const LauncherTheme &t = theme_or_current(theme);
    float start_x = ImGui::GetCursorPosX();
    // Lowers the text to the baseline of a framed control, so the label lines up with the control
    // that follows.
    ImGui::AlignTextToFramePadding();
    muted_text(t, label);
    if (label_column_width > 0.0f)
        ImGui::SameLine(start_x + label_column_width);
    else
        ImGui::SameLine(0.0f, t.gap);
}

const char *pvs_widget_row_tooltip_for(const char *label)
{
    static const struct {
        const char *label, *tooltip;
    } tips[] = {
        {"Volume", "Adjust output volume without changing game speed."},
        {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
        {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
        {"VSync", "Synchronize presentation with the display to reduce tearing. This does not increase game "
                  "simulation speed."},
        {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
        {"Internal resolution",
         "Choose the resolution used to draw the game; higher settings require more GPU work."},
        {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
        {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
        {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
        {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
        {"Language",
         "Select the launcher interface language. The game's own language may be selected separately."},
    };
    if (!label)
        return nullptr;
    // Compares the raw English label exactly, including case, so callers must pass it before the
    // label hook is applied. The returned text is static and must not be freed.
    for (const auto &tip : tips)
        if (std::strcmp(label, tip.label) == 0)
            return tip.tooltip;
    return nullptr;
}

void pvs_widget_row_label_tooltip(const char *label, const LauncherTheme *theme, float control_width)
{
    const LauncherTheme &t = theme_or_current(theme);
    ImGui::AlignTextToFramePadding();
    // Taken before the label is drawn, while the cursor is still at the row's start.
    float row_right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    muted_text(t, label);
    const char *tip = pvs_widget_row_tooltip_for(label);
    // The hover test refers to the last item, which is still the label here; after the control is
    // submitted it would refer to that instead.
    if (tip && ImGui::IsItemHovered())
        pvs_widget_tooltip(tip);
    ImGui::SameLine(0.0f, 0.0f);
    float remaining = row_right - ImGui::GetCursorPosX();
    // Pushes the control to the right edge: with the edge at 500, the label ending at 120 and a
    // control of 200, the shift is 180 and the control spans 300 to 500. In a narrow row the shift
    // is just the gap, so the label is never covered.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(t.gap, remaining - control_width));
}

// Call this at the start of the row, before the label is drawn, because it subtracts the label
// from the width still available.
float pvs_widget_row_value_width(const char *label, const LauncherTheme *theme, float content_width,
                                 bool with_frame)
{
    const LauncherTheme &t = theme_or_current(theme);
    const ImGuiStyle &style = ImGui::GetStyle();
    // Padding 4, content 60 and a frame height of 24 make 92, which the minimum raises to 150.
    // Content of 200 wants 232, but with 300 available, a label of 100 and a gap of 10 it is cut
    // to 190.
    float wanted = 2.0f * style.FramePadding.x + content_width + (with_frame ? ImGui::GetFrameHeight() : 0.0f);
    wanted = std::max(kMinControlWidth, wanted);
    float room = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(pvs_widget_label(label)).x - t.gap;
    return wanted <= room ? wanted : std::max(room, kMinControlWidth);
}

// Only ever raises *max_width, so the caller sets the starting value and can call it once per
// text.
void pvs_widget_max_text_width(const char *text, float *max_width)
{
    if (!max_width)
        return;
    *max_width = std::max(*max_width, ImGui::CalcTextSize(pvs_widget_label(text)).x);
}

int pvs_widget_item_combo(const char *label, const LauncherTheme *theme, const char *id, const PvsComboItem *items,
                          int count, int current)
{
    // A missing table or negative count becomes an empty one, so the loops below never touch items
    // and the row still draws with a blank combo.
    if (!items || count < 0)
        count = 0;
    float width = pvs_widget_row_value_width(label, theme, widest_label(items, count), true);
    pvs_widget_row_label_tooltip(label, theme, width);
    return combo_over(id ? id : "##combo", label_of(items, count, current), width, items, count, current);
}

void pvs_widget_fullscreen_combo(LauncherModel *model, const LauncherTheme *theme)
{
    if (!model)
        return;
    float width = pvs_widget_row_value_width("Fullscreen", theme, widest_label(kPvsFullscreenItems, 3), true);
    pvs_widget_row_label_tooltip("Fullscreen", theme, width);
    // The closed combo shows the model's own label, while the highlighted row comes from the
    // stored preference.
    const char *shown = pvs_fullscreen_label(model);
    int current = model->prefs.fullscreen;
    int picked = combo_over("##fullscreen", pvs_widget_label(shown), width, kPvsFullscreenItems, 3, current);
    // The setter runs only on a real change; picking the current row again does nothing.
    if (picked != current)
        pvs_fullscreen_set(model, picked);
}

void pvs_widget_run_ahead_row(LauncherModel *model, const LauncherTheme *theme)
{
    if (!model)
        return;
    int current = model->prefs.run_ahead;
    int picked = pvs_widget_item_combo("Run-ahead", theme, "##run_ahead", kPvsRunAheadItems, 5, current);
    // Refers to the combo just submitted, so nothing may be drawn in between.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        pvs_widget_tooltip("Emulate ahead and show a frame from the future, so\nthe game's own input lag is "
                           "hidden. Each frame of depth\ncosts one extra emulated frame -- start at 1.\n\n"
                           "Local only: the runtime turns it off during netplay,\nwhere a peer's input "
                           "cannot be predicted.");
    if (picked != current)
        pvs_run_ahead_set(model, picked);
}

// Like the width function it calls, this measures the remaining row, so it must run before the
// label is drawn.
float pvs_widget_vsync_combo_width(const LauncherTheme *theme)
{
    return pvs_widget_row_value_width("VSync", theme, widest_label(kPvsVsyncItems, 3), true);
}

// Returns true when the row was drawn in its locked form, and false with nothing drawn when the
// model is null or no mod name is found for the selected file.
bool pvs_widget_vsync_overridden_row(LauncherModel *model, const LauncherTheme *theme)
{
    if (!model)
        return false;
    const char *file = pvs_selected_file(model);
    const char *mod = pvs_mod_name_for_file(model, file ? file : "");
    if (!mod)
        return false;
    const LauncherTheme &t = theme_or_current(theme);
    float width = pvs_widget_vsync_combo_width(&t);
    pvs_widget_row_label_tooltip("VSync", &t, width);
    // A disabled combo cannot be opened, so it needs no items and the stored VSync choice stays
    // untouched while "Off" is shown.
    ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##vsync_overridden", "Off"))
        ImGui::EndCombo();
    ImGui::EndDisabled();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(t.text_muted[0], t.text_muted[1], t.text_muted[2], t.text_muted[3]));
    // A wrap position of 0 means the right edge of the content region, so a long mod name breaks
    // onto further lines.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::Text("%s %s", "Off while this mod is on:", mod);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    return true;
}
