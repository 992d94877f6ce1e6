// The assist tools page: the assist switch, its help text, the whole-number
// fast-forward slider and the shortcut table; and the controller page's
// shortcut block with the fractional fast-forward controls.
#include "launcher/pages/controller_pages.h"

#include "launcher/binds/binds.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// Every pointer on the way to the id is tested before it is followed, so a null model, profile or
// id counts as not being the disc console.
bool is_disc_console(const LauncherModel *m)
{
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

// The text is drawn through pvs_widget_label but recorded as passed in. Both pushes are undone
// before returning, so colour and wrap position do not leak into later widgets.
void coloured(const float colour[4], const char *text, bool wrapped = false)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    if (wrapped)
        ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(pvs_widget_label(text));
    if (wrapped)
        ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    pvs_page_record_control(text, true);
}

// The key and pad buttons of a row share one capture target, so from_pad decides which of the two
// shows the prompt.
bool shortcut_capturing(const LauncherModel *m, int action, bool from_pad)
{
    return m->capture_active && m->capture_is_shortcut && m->capture_target == action &&
           (m->capture_from_pad != 0) == from_pad;
}

const char *key_text(int code)
{
    if (code <= 0)
        return "(unbound)";
    // SDL gives an empty name for a scancode it cannot name, so that case also reads as unbound.
    const char *name = SDL_GetScancodeName(SDL_Scancode(code));
    return name && name[0] ? name : "(unbound)";
}

void pad_text(const LauncherModel *m, int code, char *out, size_t size)
{
    char binding[96];
    pvs_widget_binding_text(code, binding, sizeof binding);
    // On the disc console a code from 1 to 999 is a single button that fires with Select held,
    // hence the prefix. Code 999 gets it; code 1000 and codes of 0 or less do not.
    if (is_disc_console(m) && code >= 1 && code <= 999)
        std::snprintf(out, size, "select + %s", binding);
    else
        std::snprintf(out, size, "%s", binding);
}

// One row's two capture buttons; short labels for the controller page.
void shortcut_row(LauncherModel *m, int action, bool controller_column, float width, bool short_labels)
{
    // Several rows can show the same text, such as "(unbound)". The action number and the inner
    // "key" or "pad" keep their ImGui IDs apart.
    ImGui::PushID(action);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(m->shortcut_names[action] ? m->shortcut_names[action] : "");
    ImGui::TableNextColumn();
    ImGui::PushID("key");
    bool key_cap = shortcut_capturing(m, action, false);
    const char *key_label = key_cap ? (short_labels ? "[ key... ]" : "[ press a key... ]")
                                    : key_text(m->prefs.shortcut_key[action]);
    char button[128];
    std::snprintf(button, sizeof button, "%s##k", key_label);
    if (ImGui::Button(button, ImVec2(width, 0.0f)))
        pvs_capture_begin_shortcut(m, action, 0);
    pvs_page_record_control(key_label, true);
    ImGui::PopID();
    // The flag has to match the column count the table was opened with: with two columns, a third
    // TableNextColumn would wrap onto a new row.
    if (controller_column) {
        ImGui::TableNextColumn();
        ImGui::PushID("pad");
        bool pad_cap = shortcut_capturing(m, action, true);
        char text[112];
        if (pad_cap)
            std::snprintf(text, sizeof text, "%s", short_labels ? "[ button... ]" : "[ press a button... ]");
        else
            pad_text(m, m->prefs.shortcut_pad[action], text, sizeof text);
        std::snprintf(button, sizeof button, "%s##p", text);
        if (ImGui::Button(button, ImVec2(width, 0.0f)))
            pvs_capture_begin_shortcut(m, action, 1);
        pvs_page_record_control(text, true);
        ImGui::PopID();
    }
    ImGui::PopID();
}

// Shows the Select hint beside a visible controller column, otherwise the reason it is hidden.
// Source 2 is the gamepad, so there the cause is that no connected pad matched Player 1.
void hint_or_hidden(LauncherModel *m, const LauncherTheme *t, bool controller_column)
{
    if (controller_column) {
        pvs_page_assist_shortcuts_help(m, t);
        return;
    }
    coloured(t->text_muted, m->prefs.source[0] == 2
                                ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
}

void listening_line(const LauncherModel *m, const LauncherTheme *t)
{
    if (m->capture_active && m->capture_is_shortcut)
        coloured(t->warn, "Listening... (Esc cancels, Backspace unbinds)");
}

} // namespace

bool pvs_page_assist_shortcuts_visible(const LauncherModel *m)
{
    // Other profiles keep the controller column whatever Player 1 uses. A null model or profile
    // also answers true, so callers do their own null checks.
    if (!m || !m->profile || !m->profile->id || !is_disc_console(m))
        return true;
    if (m->prefs.source[0] != 2)
        return false;
    int count = 0;
    const PvsGamepadEntry *pads = pvs_launcher_gamepads(&count);
    int id = m->player_pad_index[0];
    const char *guid = m->prefs.pad_guid[0];
    for (int i = 0; i < count; i++) {
        // Either match is enough. SDL gives a reconnected pad a new instance id while its GUID
        // stays the same, so the saved GUID still finds it. An id of 0 or an empty GUID means
        // nothing is stored and is not compared.
        if (id != 0 && int(pads[i].instance_id) == id)
            return true;
        if (guid[0] && std::strcmp(pads[i].guid, guid) == 0)
            return true;
    }
    return false;
}

void pvs_page_assist_shortcuts_help(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t || !is_disc_console(m))
        return;
    int n = std::clamp(int(m->shortcut_count), 0, LAUNCHER_MAX_SHORTCUTS);
    for (int i = 0; i < n; i++) {
        int code = m->prefs.shortcut_pad[i];
        // The same range that pad_text prefixes with Select. One such binding is enough for the
        // hint, so the search ends here.
        if (code >= 1 && code <= 999) {
            coloured(t->text_muted, "Single-button shortcuts fire with Select held; capture two buttons together "
                                    "for a chord without Select.");
            return;
        }
    }
}

void pvs_page_assist_shortcuts(LauncherModel *m, const LauncherTheme *t, const char *table_id, int row_limit,
                               bool show_reset)
{
    if (!m || !t || m->shortcut_count <= 0 || !m->shortcut_names)
        return;
    int count = std::min(int(m->shortcut_count), LAUNCHER_MAX_SHORTCUTS);
    coloured(t->highlight, m->assist_offered ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
    coloured(t->text_muted, m->assist_offered ? "Global controls; they only operate while Assist Tools is enabled."
                                              : "Press a controller button or chord.");
    // Asked once, so that the column count, the header, the rows and the hint below agree within
    // the frame.
    bool pad_column = pvs_page_assist_shortcuts_visible(m);
    if (ImGui::BeginTable(table_id ? table_id : "assist_binds", pad_column ? 3 : 2,
                          ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 150.0f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180.0f);
        if (pad_column)
            ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180.0f);
        ImGui::TableHeadersRow();
        // With 12 shortcuts, a limit of 5 draws five rows, while 0, a negative limit or 20 draws
        // all twelve.
        int rows = row_limit <= 0 || row_limit >= count ? count : row_limit;
        for (int i = 0; i < rows; i++)
            shortcut_row(m, i, pad_column, 170.0f, false);
        ImGui::EndTable();
    }
    hint_or_hidden(m, t, pad_column);
    if (show_reset) {
        const char *label = m->assist_offered ? "Reset Assist Controls" : "Reset Host Shortcuts";
        if (pvs_page_button(label))
            pvs_shortcuts_reset(m);
    }
    listening_line(m, t);
}

void pvs_page_assist_tools(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    // Unlike a table, a child window must be closed with EndChild even when BeginChild returns
    // false, hence the call in the early return.
    if (!ImGui::BeginChild("assist_tools_page", ImVec2(0.0f, 0.0f),
                           ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        ImGui::EndChild();
        return;
    }
    pvs_widget_section_header("ASSIST TOOLS / CHEATS");
    bool on = m->prefs.assist_enabled != 0;
    if (ImGui::Checkbox(pvs_widget_label("Enable Assist Tools / Cheats"), &on))
        m->prefs.assist_enabled = on ? 1 : 0;
    pvs_page_record_control("Enable Assist Tools / Cheats", true);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    const char *help = m->assist_help_text && m->assist_help_text[0]
                           ? m->assist_help_text
                           : "This optional host mode enables game-specific convenience features. The game window "
                             "should disclose when it is active.";
    coloured(t->text_muted, help, true);
    // Here the stored value is the speed itself. A scale of 2 or more is left to
    // pvs_page_fast_forward_speed, and an empty or reversed range hides the slider.
    if (m->fast_forward_scale <= 1 && m->fast_forward_min < m->fast_forward_max) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        coloured(t->highlight, "FAST-FORWARD SPEED");
        coloured(t->text_muted, "Target emulation speed while Fast-forward is held or latched.");
        ImGui::SetNextItemWidth(360.0f);
        // Edited on a copy, so a stored speed outside the range stays as it is until the user
        // changes the slider.
        int speed = m->prefs.fast_forward_speed;
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, m->fast_forward_min, m->fast_forward_max, "%dx",
                             ImGuiSliderFlags_AlwaysClamp))
            m->prefs.fast_forward_speed = std::clamp(speed, m->fast_forward_min, m->fast_forward_max);
        pvs_page_record_control("##assist_fast_forward_speed", true);
    }
    if (m->host_input_bindings) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        pvs_page_assist_shortcuts(m, t, "assist_binds", 0, true);
    }
    ImGui::EndChild();
}

// Turns a speed into the stored integer, which counts steps of 1/scale. With scale 10 and limits
// 10 and 50, 2.34 is stored as 23, and 7.0 is clamped to 5.0 and stored as 50. True means a value
// was stored, even if it was clamped.
bool pvs_fast_forward_store(LauncherModel *m, double value)
{
    // NaN would pass through the clamp, and converting it to int is undefined, so it is refused
    // and the old speed stays.
    if (!m || !std::isfinite(value))
        return false;
    double s = std::max(1, int(m->fast_forward_scale));
    double lo = double(m->fast_forward_min) / s, hi = double(m->fast_forward_max) / s;
    // std::clamp needs its lower bound first, so swapped limits are put in order.
    double v = std::clamp(value, std::min(lo, hi), std::max(lo, hi));
    // Rounding matters: 2.3 coming from a float is slightly less than 2.3, and truncating the
    // product at scale 10 would store 22 instead of 23.
    m->prefs.fast_forward_speed = int(std::round(v * s));
    return true;
}

void pvs_page_fast_forward_speed(LauncherModel *m)
{
    if (!m || m->fast_forward_scale < 2)
        return;
    int s = m->fast_forward_scale;
    ImGui::SeparatorText(pvs_widget_label("FAST FORWARD"));
    float value = float(m->prefs.fast_forward_speed) / float(s);
    float lo = float(m->fast_forward_min) / float(s), hi = float(m->fast_forward_max) / float(s);
    ImGui::SetNextItemWidth(220.0f);
    // The slider and the input box below edit the same value; a stored 25 at scale 10 shows as
    // 2.5. Typed numbers can leave the range, and pvs_fast_forward_store brings them back.
    bool changed = ImGui::SliderFloat("##ff_slider", &value, lo, hi, "%.1fx");
    pvs_page_record_control("##ff_slider", true);
    if (ImGui::IsItemHovered())
        pvs_widget_tooltip("Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play "
                           "remains at the original speed.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120.0f);
    // The |= still calls InputFloat when the slider has changed; a short-circuit || would drop the
    // box for that frame.
    changed |= ImGui::InputFloat(pvs_widget_label("Speed"), &value, 0.1f, 1.0f, "%.1f");
    if (ImGui::IsItemHovered())
        pvs_widget_tooltip("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC.");
    if (changed)
        pvs_fast_forward_store(m, double(value));
    for (int k = 2; k <= 5; k++) {
        if (k > 2)
            ImGui::SameLine();
        char label[8];
        std::snprintf(label, sizeof label, "%dx", k);
        // A preset is stored directly in scaled form: 3x at scale 10 becomes 30.
        if (ImGui::Button(label))
            m->prefs.fast_forward_speed = s * k;
        pvs_page_record_control(label, true);
        if (ImGui::IsItemHovered())
            pvs_widget_tooltip("Select this fast-forward speed preset.");
    }
    static const char *kModes[2] = {"Hold", "Toggle"};
    int mode = m->prefs.fast_forward_toggle ? 1 : 0;
    if (ImGui::BeginCombo(pvs_widget_label("Shortcut mode"), kModes[mode])) {
        for (int i = 0; i < 2; i++)
            if (ImGui::Selectable(kModes[i], mode == i))
                m->prefs.fast_forward_toggle = i;
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered())
        pvs_widget_tooltip("Hold: fast-forward while pressed. Toggle: press once to start and again to stop.");
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. "
                           "Fast-forward Toggle always switches on/off independently.");
    ImGui::PopTextWrapPos();
}

// Compact relative of pvs_page_assist_shortcuts, without a reset button or row limit. A model
// without shortcuts still gets the headings and the speed block, because the count only decides
// about the table.
void pvs_page_controller_assist_binds(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    coloured(t->highlight, m->assist_offered ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    coloured(t->text_muted, m->assist_offered ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    pvs_page_fast_forward_speed(m);
    int count = std::min(int(m->shortcut_count), LAUNCHER_MAX_SHORTCUTS);
    bool pad_column = pvs_page_assist_shortcuts_visible(m);
    if (count > 0 && m->shortcut_names &&
        ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2,
                          ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        if (pad_column)
            ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        // A width of -FLT_MIN makes ImGui stretch the button to the right edge of its column.
        for (int i = 0; i < count; i++)
            shortcut_row(m, i, pad_column, -FLT_MIN, true);
        ImGui::EndTable();
    }
    hint_or_hidden(m, t, pad_column);
    listening_line(m, t);
}
