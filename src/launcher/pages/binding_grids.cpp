// The binding grids of the controller page: the disc console's gamepad and
// keyboard grids (24 actions in a fixed 8 x 3 arrangement) and the generic
// grid of every other profile with its Auto Map sequence. A click starts a
// capture; the label cells show what the capture stored.
#include "launcher/pages/controller_pages.h"

#include "launcher/binds/binds.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/pages.h"
#include "launcher/binds/console_binds.h"
#include "launcher/pending_entry_points.h"
#include "launcher/ui/widget_kit.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Whether the profile's layout table covers exactly this many buttons.
bool layout_covers(const LauncherModel *m, int button_count)
{
    const ConsoleBindingGrid *layout = m && m->profile ? m->profile->binding_grid : nullptr;
    // The product must equal the button count: 8 rows by 3 columns cover 24 buttons but not 20.
    // pvs_grid_cell_button relies on this to keep its index inside the layout's cells.
    return layout && layout->cells && layout->rows >= 1 && layout->columns >= 1 &&
           layout->rows * layout->columns == button_count;
}

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

bool profile_is(const LauncherModel *m, const char *id)
{
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// The disc console's arrangement: one list of eight actions per column.
const int kPsxColumns[3][8] = {
    {0, 1, 2, 3, 16, 17, 18, 19},
    {6, 5, 7, 4, 20, 21, 22, 23},
    {8, 9, 10, 11, 14, 15, 12, 13},
};

// State that outlives a frame, shared between the players. The two deadlines are on
// ImGui::GetTime's clock, and their start value of 0 shows no notice; escape_serial is the last
// serial escape_seen looked at.
struct GridState {
    PvsAutoMap auto_map;
    double key_saved_until = 0.0;
    double pad_saved_until = 0.0;
    int escape_serial = 0;
};

GridState g_grid;

const char *action_name(const LauncherModel *m, int action)
{
    // An index outside 0 to 23 or beyond the profile's buttons reads "?" instead of running off
    // the table. The model itself must not be null.
    if (!m->profile || action < 0 || action > 23 || action >= m->profile->button_count)
        return "?";
    return m->profile->buttons[action].name;
}

// The widest name plus 20 pixels, but not less than the minimum. With a minimum of 90, a widest
// name of 65 gives 90 and one of 100 gives 120.
float label_column(const LauncherModel *m, int count, float minimum)
{
    float widest = 0.0f;
    for (int i = 0; i < count; i++)
        widest = std::max(widest, ImGui::CalcTextSize(action_name(m, i)).x);
    return std::max(minimum, widest + 20.0f);
}

void cell_name(const LauncherTheme *t, const char *name, float label_width)
{
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextUnformatted(pvs_widget_label(name));
    ImGui::PopStyleColor();
    float w = ImGui::CalcTextSize(name).x;
    // The gap fills the name up to label_width so that the buttons line up: a width of 90 and a
    // name of 60 leave 30. A name that is too long still gets 6.
    ImGui::SameLine(0.0f, std::max(label_width - w, 6.0f));
}

// A running hotkey capture is ruled out, so it does not light up a cell whose number equals the
// target. Callers add the device and, where needed, the slot.
bool capturing(const LauncherModel *m, int action)
{
    return m->capture_active && !m->hotkey_capture_active && m->capture_target == action;
}

// A binding button; drawn on the accent colour while it captures, also
// while the pointer rests on it or holds it (the click that started the
// capture leaves the pointer there).
bool bind_button(const LauncherTheme *t, const char *label, const char *id, float width, bool active,
                 const float *text_colour = nullptr)
{
    // Three colours are pushed here and three popped after the button. The two conditions have to
    // stay alike, or ImGui's colour stack gets out of balance.
    if (active)
        for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
            ImGui::PushStyleColor(c, vec(t->accent));
    if (text_colour)
        ImGui::PushStyleColor(ImGuiCol_Text, vec(text_colour));
    const std::string full = std::string(label) + "##" + id;
    bool pressed = ImGui::Button(full.c_str(), ImVec2(width, 0.0f));
    pvs_page_record_control(label, true);
    if (text_colour)
        ImGui::PopStyleColor();
    if (active)
        ImGui::PopStyleColor(3);
    return pressed;
}

void coloured_line(const float colour[4], const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    pvs_page_record_control(text, true);
}

bool pad_busy(const LauncherModel *m, int p)
{
    // Id 0 means no pad is assigned and counts as not busy, so nothing waits for a release that
    // cannot come.
    int id = m->player_pad_index[p];
    return id != 0 && !pvs_gamepad_is_idle(uint32_t(id));
}

// Callers set the deadline to the time of the save plus 2.5, so the notice stays up for two and a
// half seconds.
void save_notice(const LauncherTheme *t, double until)
{
    if (ImGui::GetTime() < until)
        coloured_line(t->highlight, "Input Profile Saved!");
}

void save_button_at_right(const char *label)
{
    // The 120 pixels match the width given to the Save Profile button, which must be drawn right
    // after this call to end at the right edge.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 120.0f);
    (void)label;
}

// ---- Disc console, gamepad ----

void psx_pad_cell(LauncherModel *m, const LauncherTheme *t, int p, int action, float label_width)
{
    ImGui::PushID(action);
    cell_name(t, action_name(m, action), label_width);
    bool mine = capturing(m, action) && m->capture_from_pad;
    const char *label = mine ? (m->capture_wait_release ? "[ release button... ]" : "[ press a button... ]")
                             : (m->pad_label[p][action][0] ? m->pad_label[p][action] : "(unbound)");
    if (bind_button(t, label, "pad", 140.0f, mine)) {
        // A click on one cell ends a running Map All, so what follows is a single capture.
        m->map_all_active = 0;
        m->capture_wait_release = 0;
        pvs_capture_begin_pad_button(m, action);
        // If the pad still has an input held when the capture starts, the flag asks for its
        // release first; otherwise the held button could be taken as the new binding.
        if (m->capture_active && pad_busy(m, p))
            m->capture_wait_release = 1;
    }
    ImGui::PopID();
}

// Both disc console grids are drawn here and differ in the cell function. kPsxColumns lists
// actions per column while the table is filled row by row, hence the index order: the first row
// shows actions 0, 6 and 8.
void psx_grid_table(LauncherModel *m, const LauncherTheme *t, int p, const char *id, float column_width,
                    void (*cell)(LauncherModel *, const LauncherTheme *, int, int, float), float label_width)
{
    if (!ImGui::BeginTable(id, 3, ImGuiTableFlags_SizingFixedFit))
        return;
    for (int c = 0; c < 3; c++)
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_width);
    for (int row = 0; row < 8; row++) {
        ImGui::TableNextRow();
        for (int c = 0; c < 3; c++) {
            ImGui::TableNextColumn();
            cell(m, t, p, kPsxColumns[c][row], label_width);
        }
    }
    ImGui::EndTable();
}

const char *map_all_suffix(const LauncherModel *m)
{
    return m->map_all_active ? " \xE2\x80\x94 Map All" : "";
}

void psx_pad_grid(LauncherModel *m, const LauncherTheme *t, int p)
{
    char title[48];
    std::snprintf(title, sizeof title, "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    coloured_line(t->highlight, title);
    ImGui::Spacing();
    float label_width = label_column(m, 24, 90.0f);
    // Room for the label, the 140 pixel button and a margin of 16; the 140 has to follow the width
    // used in psx_pad_cell.
    psx_grid_table(m, t, p, "psx_pad_binds", label_width + 140.0f + 16.0f, psx_pad_cell, label_width);
    ImGui::Spacing();
    if (pvs_page_button("Map All Bindings")) {
        pvs_capture_map_all(m);
        if (m->capture_active && m->capture_from_pad && pad_busy(m, p))
            m->capture_wait_release = 1;
    }
    ImGui::SameLine();
    // The bind functions are given the player counted from 1, while the model's arrays are indexed
    // with p from 0.
    if (pvs_page_button("Reset to Defaults"))
        pvs_binds_reset_player(m, p + 1);
    save_button_at_right("Save Profile");
    if (pvs_page_button("Save Profile", ImVec2(120.0f, 0.0f))) {
        pvs_binds_psx_save_controller_profile(m, p + 1);
        g_grid.pad_saved_until = ImGui::GetTime() + 2.5;
    }
    if (m->capture_active && m->capture_from_pad && !m->hotkey_capture_active) {
        char prompt[192];
        if (m->capture_wait_release)
            std::snprintf(prompt, sizeof prompt, "Release Button (Esc cancels, Backspace unbinds)%s",
                          map_all_suffix(m));
        else
            std::snprintf(prompt, sizeof prompt, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                          action_name(m, m->capture_target), map_all_suffix(m));
        coloured_line(t->warn, prompt);
    }
    save_notice(t, g_grid.pad_saved_until);
}

// ---- Disc console, keyboard ----

const char *key_cell(const LauncherModel *m, int p, int action, int slot)
{
    return slot == 0 ? m->key_label[p][action] : m->key_label_alt[p][action];
}

void psx_key_tooltip(const LauncherModel *m, int p, int action, int slot, const char *label, bool duplicated)
{
    const char *which = slot == 0 ? "Primary" : "Alternate";
    char tip[512];
    // pvs_grid_key_duplicates limits its list to 159 characters, which leaves room in tip for the
    // rest; snprintf cuts whatever does not fit.
    if (duplicated)
        std::snprintf(tip, sizeof tip,
                      "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear",
                      which, label, pvs_grid_key_duplicates(m, p, action, slot).c_str());
    else
        std::snprintf(tip, sizeof tip, "%s bind: %s\nClick to rebind (key or mouse button), right-click to clear",
                      which, label);
    pvs_widget_tooltip(tip);
    pvs_page_record_tooltip(tip);
}

void psx_key_slot(LauncherModel *m, const LauncherTheme *t, int p, int action, int slot)
{
    ImGui::PushID(slot);
    bool mine = capturing(m, action) && !m->capture_from_pad && m->capture_slot == slot;
    const char *cell = key_cell(m, p, action, slot);
    // Both tests below go by the label text, not by key codes, so the labels have to be current
    // for the warning colour to be right.
    bool bound = cell[0] != '\0';
    bool duplicated = bound && pvs_grid_key_duplicated(m, p, action, slot);
    const char *label = mine ? "[ press... ]" : bound ? cell : slot == 1 ? "-" : "(unbound)";
    const float *colour = nullptr;
    // A capturing cell keeps the normal text colour on its accent background. Otherwise a key
    // bound more than once takes precedence over the muted dash of an empty alternate.
    if (!mine && duplicated)
        colour = t->warn;
    else if (!mine && !bound && slot == 1)
        colour = t->text_muted;
    if (bind_button(t, label, "key", 112.0f, mine, colour)) {
        m->map_all_active = 0;
        pvs_capture_begin_key_alt(m, action, slot);
    }
    // Has to follow bind_button, as ImGui's item queries refer to the last widget. During a
    // capture a right click does not clear, since mouse buttons can be bound too. Code 0 removes
    // the key.
    if (!m->capture_active && bound && ImGui::IsItemClicked(ImGuiMouseButton_Right))
        pvs_binds_set_key_slot(m, p + 1, action, slot, 0);
    if (!mine && ImGui::IsItemHovered())
        psx_key_tooltip(m, p, action, slot, label, duplicated);
    ImGui::PopID();
}

void psx_key_cell(LauncherModel *m, const LauncherTheme *t, int p, int action, float label_width)
{
    ImGui::PushID(action);
    cell_name(t, action_name(m, action), label_width);
    psx_key_slot(m, t, p, action, 0);
    ImGui::SameLine(0.0f, 6.0f);
    psx_key_slot(m, t, p, action, 1);
    ImGui::PopID();
}

void psx_key_grid(LauncherModel *m, const LauncherTheme *t, int p)
{
    char title[48];
    std::snprintf(title, sizeof title, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    coloured_line(t->highlight, title);
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextUnformatted("  (click to rebind, right-click to clear; yellow = bound more than once)");
    ImGui::PopStyleColor();
    ImGui::Spacing();
    float label_width = label_column(m, 24, 90.0f);
    // The 246 pixels are two buttons of 112, the gap of 6 between them and a margin of 16.
    psx_grid_table(m, t, p, "psx_key_binds", label_width + 246.0f, psx_key_cell, label_width);
    ImGui::Spacing();
    if (pvs_page_button("Map All Bindings"))
        pvs_capture_map_all(m);
    ImGui::SameLine();
    if (pvs_page_button("Reset to Defaults"))
        pvs_binds_reset_player(m, p + 1);
    save_button_at_right("Save Profile");
    if (pvs_page_button("Save Profile", ImVec2(120.0f, 0.0f))) {
        pvs_binds_psx_save_keybinds(m, p + 1);
        g_grid.key_saved_until = ImGui::GetTime() + 2.5;
    }
    if (m->capture_active && !m->capture_from_pad && !m->hotkey_capture_active) {
        char prompt[192];
        std::snprintf(prompt, sizeof prompt, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                      m->capture_slot == 1 ? "an alternate key / mouse button" : "a key",
                      action_name(m, m->capture_target), map_all_suffix(m));
        coloured_line(t->warn, prompt);
    }
    save_notice(t, g_grid.key_saved_until);
}

// ---- Generic grid ----

struct Generic {
    // When true, the cells turn codes from m->prefs into text; otherwise they show the model's
    // label arrays.
    bool in_prefs = false;
    // Key buttons per action; generic_cell draws a pad button only when this is 1.
    int slots = 1;
    bool pad_mode = false;
    const char *suffix = "";
    int count = 0;
};

void generic_cell(LauncherModel *m, const LauncherTheme *t, int p, const Generic &g, int button, float label_width)
{
    ImGui::PushID(button);
    cell_name(t, action_name(m, button), label_width);
    if (g.slots == 1 && g.pad_mode) {
        bool mine = capturing(m, button) && m->capture_from_pad;
        char text[96];
        const char *label = "[ press a button... ]";
        // The prompt is the starting label and stays while this cell captures; otherwise the
        // stored binding replaces it.
        if (!mine && g.in_prefs) {
            pvs_widget_binding_text(m->prefs.pad_binding[p][button], text, sizeof text);
            label = text;
        } else if (!mine) {
            label = m->pad_label[p][button][0] ? m->pad_label[p][button] : "(unbound)";
        }
        if (bind_button(t, label, "pad", 160.0f, mine))
            pvs_capture_begin_pad_button(m, button);
    } else if (g.slots == 1) {
        bool mine = capturing(m, button) && !m->capture_from_pad;
        const char *label = "[ press a key... ]";
        if (!mine && g.in_prefs) {
            int code = m->prefs.key_binding[p][button];
            const char *name = code > 0 ? SDL_GetScancodeName(SDL_Scancode(code)) : nullptr;
            label = name && name[0] ? name : "(unbound)";
        } else if (!mine) {
            label = m->key_label[p][button][0] ? m->key_label[p][button] : "(unbound)";
        }
        if (bind_button(t, label, "key", 160.0f, mine))
            pvs_capture_begin_key(m, button);
    } else {
        for (int s = 0; s < g.slots; s++) {
            ImGui::PushID(s);
            if (s > 0)
                ImGui::SameLine(0.0f, 6.0f);
            // Slot 0 is the primary key; later slots are matched as 1, the alternate, whose label
            // they also show.
            bool mine = capturing(m, button) && !m->capture_from_pad && m->capture_slot == std::min(s, 1);
            const char *label = mine ? "[ press a key... ]" : s == 0 ? m->key_label[p][button]
                                                                     : m->key_label_alt[p][button];
            if (bind_button(t, label, "slot", 118.0f, mine))
                pvs_capture_begin_key_alt(m, button, s);
            ImGui::PopID();
        }
    }
    ImGui::PopID();
}

// Escape can arrive as a changed serial from the capture code or as a key press seen by ImGui.
// Storing the serial makes a change count once, so call this once per frame; a second call would
// miss it.
bool escape_seen()
{
    int serial = pvs_capture_escape_serial();
    bool seen = serial != g_grid.escape_serial || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    g_grid.escape_serial = serial;
    return seen;
}

void generic_grid(LauncherModel *m, const LauncherTheme *t, int p)
{
    Generic g;
    g.in_prefs = m->host_input_bindings != 0;
    g.slots = g.in_prefs ? 1 : std::max(1, m->profile ? int(m->profile->key_columns) : 1);
    // Has to come before the cells are drawn, because generic_cell reads the label arrays.
    pvs_binds_refresh_all_labels(m);
    bool input_title = g.in_prefs || (m->profile && m->profile->has_pad_bindings);
    g.pad_mode = input_title && m->prefs.source[p] == 2;
    g.suffix = g.pad_mode ? " on the controller" : "";
    char title[48];
    std::snprintf(title, sizeof title, input_title ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d",
                  p + 1);
    coloured_line(t->highlight, title);
    ImGui::Spacing();
    g.count = std::clamp(pvs_player_button_count(m, p), 0, LAUNCHER_MAX_BUTTONS);
    float label_width = label_column(m, g.count, 70.0f);
    // With a label width of 70 this is 246 for one button of 160 and 328 for two of 118. The
    // figures repeat the button widths and the gap in generic_cell and must change with them.
    float cell_width = g.slots == 1 ? 160.0f + label_width + 16.0f : 118.0f + label_width + 6.0f + 118.0f + 16.0f;
    int columns = pvs_grid_column_count(m, g.count, ImGui::GetContentRegionAvail().x, cell_width);
    if (g.count > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < columns; c++)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell_width);
        // The pad-shaped layout only while all its columns fit; else the
        // buttons in their own order.
        bool laid_out = layout_covers(m, g.count) && columns == m->profile->binding_grid->columns;
        for (int w = 0; w < g.count; w++) {
            ImGui::TableNextColumn();
            generic_cell(m, t, p, g, laid_out ? pvs_grid_cell_button(m, w, g.count) : w, label_width);
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    PvsAutoMap &a = g_grid.auto_map;
    bool busy = g.pad_mode && pad_busy(m, p);
    // Runs whenever this grid is drawn, even with no Auto Map active, so escape_seen keeps its
    // serial current and an old Escape does not cancel a later run. It comes after the cells, so a
    // capture it starts is highlighted from the next frame.
    bool running = pvs_auto_map_step(m, p, g.count, g.pad_mode, escape_seen(), busy);
    if (running) {
        if (pvs_page_button("Cancel Auto Map"))
            a = PvsAutoMap{};
    } else if (pvs_page_button("Auto Map All")) {
        // Only marks the start; pvs_auto_map_step begins the first capture when the grid is next
        // drawn.
        a.next = 0;
        a.player = p;
    }
    ImGui::SameLine();
    if (pvs_page_button("Reset to Defaults")) {
        if (g.in_prefs)
            pvs_player_bindings_reset(m, p);
        else
            pvs_binds_reset_player(m, p + 1);
    }
    // Worked out again because the buttons above may have started or cancelled the run in this
    // frame.
    running = a.next >= 0 && a.player == p;
    if (running) {
        bool waiting = g.pad_mode && m->player_pad_index[p] != 0 && !m->capture_active && busy;
        if (waiting) {
            coloured_line(t->warn, "Auto Map - release the controller to continue");
        } else {
            // next was advanced when the capture began, so the cell being asked for is next - 1:
            // with next at 3 the status shows 3 and names the button of cell 2. Right after the
            // start next is 0, and button 0 is named.
            int shown = a.next - 1;
            int button = shown >= 0 && shown < g.count ? pvs_grid_cell_button(m, shown, g.count) : 0;
            char status[160];
            std::snprintf(status, sizeof status, "Auto Map %d/%d - press %s%s", a.next, g.count,
                          action_name(m, button), g.suffix);
            coloured_line(t->accent, status);
        }
    } else if (m->capture_active && !m->hotkey_capture_active) {
        coloured_line(t->warn, "Listening... (Esc cancels, Backspace unbinds)");
    }
}

} // namespace

// ---- Pure rules ----


int pvs_grid_cell_button(const LauncherModel *m, int cell, int button_count)
{
    if (layout_covers(m, button_count) && cell >= 0 && cell < button_count) {
        const ConsoleBindingGrid *layout = m->profile->binding_grid;
        int k = layout->columns, r = layout->rows;
        // Cells are counted row by row, but the layout stores them column by column. With 8 rows
        // and 3 columns, cell 4 is row 1, column 1 and reads entry 1 + 8 * 1 = 9.
        return layout->cells[cell / k + r * (cell % k)];
    }
    return cell;
}

int pvs_grid_column_count(const LauncherModel *m, int button_count, float available, float cell_width)
{
    // Whole columns that fit: 700 pixels at 246 each give 2. A cell width of zero or less counts
    // as one column instead of being divided by.
    int fit = cell_width > 0.0f ? int(available / cell_width) : 1;
    // A layout wider than the room would cut its last columns off.
    if (layout_covers(m, button_count) && m->profile->binding_grid->columns <= std::max(1, fit))
        return m->profile->binding_grid->columns;
    // A table needs at least one column, however narrow the room. The cap of 4 does not apply to a
    // layout returned above.
    return std::min(4, std::max(1, fit));
}

bool pvs_grid_key_duplicated(const LauncherModel *m, int player, int action, int slot)
{
    int p = std::clamp(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    const char *text = key_cell(m, p, action, slot);
    if (!text[0])
        return false;
    // The cell itself is among the 48 compared, so 1 is just itself and 2 or more means another
    // cell of this player shows the same text. Empty labels have left already; otherwise unbound
    // cells would count as duplicates of each other.
    int same = 0;
    for (int a = 0; a < 24; a++)
        for (int s = 0; s < 2; s++)
            if (std::strcmp(key_cell(m, p, a, s), text) == 0)
                same++;
    return same > 1;
}

std::string pvs_grid_key_duplicates(const LauncherModel *m, int player, int action, int slot)
{
    int p = std::clamp(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    const char *text = key_cell(m, p, action, slot);
    std::string out;
    if (!text[0])
        return out;
    for (int a = 0; a < 24; a++) {
        // One flag per action, so an action is listed once even if both its slots hold the key.
        // Only the asked slot is skipped, so the action can appear in its own list through its
        // other slot.
        bool holds = false;
        for (int s = 0; s < 2; s++)
            if (!(a == action && s == slot) && std::strcmp(key_cell(m, p, a, s), text) == 0)
                holds = true;
        if (!holds)
            continue;
        if (!out.empty())
            out += ", ";
        out += action_name(m, a);
    }
    // The cap counts bytes and can cut the last name short.
    if (out.size() > 159)
        out.resize(159);
    return out;
}

PvsAutoMap &pvs_auto_map()
{
    return g_grid.auto_map;
}

// Starts at most one capture per call and tells whether the run goes on. next is the cell to start
// next and is negative when idle. A run belongs to one player; a call for another leaves it
// untouched and returns false.
bool pvs_auto_map_step(LauncherModel *m, int player, int cell_count, bool pad_mode, bool escape_pressed,
                       bool pad_busy_now)
{
    PvsAutoMap &a = g_grid.auto_map;
    if (a.next < 0 || a.player != player)
        return false;
    if (escape_pressed) {
        a = PvsAutoMap{};
        return false;
    }
    if (m->capture_active)
        return true;
    // An input held from the last capture has to be let go first, or it could be bound to the next
    // action as well.
    if (pad_mode && pad_busy_now)
        return true;
    if (a.next < cell_count) {
        // Follows the layout row by row when one covers the buttons, otherwise the plain button
        // order.
        int button = pvs_grid_cell_button(m, a.next, cell_count);
        if (pad_mode)
            pvs_capture_begin_pad_button(m, button);
        else
            pvs_capture_begin_key(m, button);
        a.next++;
        return true;
    }
    // Reached once the last capture has ended, or at once when there are no cells. A default
    // PvsAutoMap stands for no run.
    a = PvsAutoMap{};
    return false;
}

void pvs_page_binding_grid(LauncherModel *m, const LauncherTheme *t, int player)
{
    if (!m || !t)
        return;
    int p = std::clamp(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    if (profile_is(m, "psx")) {
        // The pad grid needs both the gamepad source and a saved pad GUID; with either missing,
        // the keyboard grid is shown.
        if (m->prefs.source[p] == 2 && m->prefs.pad_guid[p][0])
            psx_pad_grid(m, t, p);
        else
            psx_key_grid(m, t, p);
        return;
    }
    generic_grid(m, t, p);
}
