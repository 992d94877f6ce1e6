// The controller configuration page of one player: input source with the
// saved controller profile buttons and their rename modals, deadzone, pak,
// mouse, motion meter, 3D camera keys, the binding grid, the light gun and
// the assist shortcuts, each a bordered block of the page's full width.
#include "launcher/pages/controller_pages.h"

#include "launcher/binds/binds.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/pages.h"
#include "launcher/pages/settings_sections.h"
#include "launcher/binds/console_binds.h"
#include "launcher/pending_entry_points.h"
#include "launcher/save_media.h"
#include "launcher/ui/widget_kit.h"
#include "mods/mod_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The four floats go in the order r, g, b, a that ImVec4 takes for a colour, so a theme field has
// to hold at least four values.
ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// Each link is tested before it is followed, so a null model, a model without a profile or a
// profile without an id matches no console. The comparison is case-sensitive.
bool profile_is(const LauncherModel *m, const char *id)
{
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// State of one rename dialog between frames. start_rename fills it and rename_modal reads it in
// each frame, clearing open when the dialog ends.
struct RenameState {
    // Also handed to ImGui as the modal's close flag, so the title bar's close button clears it
    // just as Cancel and OK do.
    bool open = false;
    // Holds at most 63 bytes of name and the terminating zero; the input field is bounded by the
    // same size.
    char buffer[64] = "";
};

// What the page remembers between frames, one copy for all players. It is not reset when another
// player's page is shown; end_capture_on_player_change acts on the difference instead.
struct PageState {
    RenameState snes, n64, psx;
    // ImGui time in seconds up to which the n64 save message is drawn. The initial 0.0 lies in the
    // past, so nothing shows before the first save.
    double n64_saved_until = 0.0;
    // Zero-based player drawn in the previous frame, or -1 before the page was first drawn.
    int last_player = -1;
};

PageState g_page;

// A bordered block that takes the full width and grows to its content.
bool begin_block(const char *id)
{
    // A height of 0 together with AutoResizeY lets the child follow its content. ImGui wants
    // EndChild after BeginChild whatever it returned, so callers put EndChild outside the test of
    // this result.
    return ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
}

void highlight_text(const LauncherTheme *t, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->highlight));
    ImGui::TextUnformatted(pvs_widget_label(text));
    ImGui::PopStyleColor();
}

void muted_text(const LauncherTheme *t, const char *text, bool wrapped = false)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    if (wrapped) {
        // A wrap position of 0 wraps at the right edge of the window's content, so the text
        // reflows when the window is resized.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(pvs_widget_label(text));
        ImGui::PopTextWrapPos();
    } else {
        ImGui::TextUnformatted(pvs_widget_label(text));
    }
    ImGui::PopStyleColor();
}

void row_label(const LauncherTheme *t, const char *label)
{
    // Lowers the text baseline to that of a framed widget, because the label shares its row with a
    // combo or slider. The SameLine afterwards leaves the cursor where that widget belongs.
    ImGui::AlignTextToFramePadding();
    muted_text(t, label);
    ImGui::SameLine(0.0f, t->gap);
}

// A recorded button; true when pressed while enabled.
bool page_button(const char *label, ImVec2 size, bool enabled, const char *tooltip = nullptr)
{
    bool pressed = pvs_page_button(label, size, enabled);
    // The tooltip is registered just for an enabled button. The call refers to the last item, so
    // it has to follow the button directly with no other widget between them.
    if (enabled)
        pvs_page_hover(tooltip, {.flags = 0, .record = PvsTipRecord::when_shown});
    return pressed;
}

// Beside the last item when a button with this label still ends inside the
// window, else at the start of the next line.
void same_line_if_room(const char *label)
{
    // SameLine comes first so that the cursor shows where the button would start. With the cursor
    // at 500, a button 120 wide and a content edge at 600, 620 exceeds 600 and NewLine undoes the
    // SameLine.
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() + pvs_page_button_width(label, 0.0f) > ImGui::GetWindowContentRegionMax().x)
        ImGui::NewLine();
}

// The delete button (130 wide) at the right edge of the row, or under the
// row's buttons when there is no room left beside them (a large display
// scale in a small window): never past the window's edge.
void place_delete(bool force_right)
{
    ImGui::SameLine();
    // The left edge of a 130 wide button that ends at the content edge: an edge at 800 gives 670.
    // A row that ends at 500 leaves room for it, one that ends at 700 sends it to the next line.
    // With force_right the row's end is not considered, and it is enough that the position is not
    // negative.
    float right = ImGui::GetWindowContentRegionMax().x - 130.0f;
    if (right >= ImGui::GetCursorPosX() || (force_right && right >= 0.0f))
        ImGui::SameLine(right);
    else
        ImGui::NewLine();
}

// Draws the dialog while r.open is set and reports the typed name through the callback. It must
// run in every frame the dialog is to stay up, which is why profile_buttons calls it whether or
// not a button was pressed. The player is the one-based number that the binding functions take.
void rename_modal(RenameState &r, const char *title, const char *text, const char *input_id, LauncherModel *m,
                  int player, void (*rename)(LauncherModel *, int, const char *))
{
    if (!r.open)
        return;
    // Opening is requested once, when the popup is not up yet. OpenPopup and BeginPopupModal
    // derive the popup's ID from the title and the current ID stack, so both must stay at the same
    // ID level.
    if (!ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    // The pivot of 0.5, 0.5 puts the dialog's middle at the centre of the viewport. The Appearing
    // condition applies this once, so the user can drag the dialog afterwards.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // EndPopup may follow only when this returned true, hence the plain return here.
    if (!ImGui::BeginPopupModal(title, &r.open, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    ImGui::TextUnformatted(pvs_widget_label(text));
    ImGui::SetNextItemWidth(320.0f);
    bool enter = ImGui::InputText(input_id, r.buffer, sizeof r.buffer, ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button(pvs_widget_label("Cancel"), ImVec2(120.0f, 0.0f))) {
        r.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Taken once into a local so that BeginDisabled and EndDisabled see the same answer and stay
    // paired.
    bool empty = r.buffer[0] == '\0';
    if (empty)
        ImGui::BeginDisabled();
    bool ok = ImGui::Button(pvs_widget_label("OK"), ImVec2(120.0f, 0.0f));
    if (empty)
        ImGui::EndDisabled();
    // Enter in the text field bypasses the greyed OK button, so the empty test is repeated here:
    // no empty name reaches the callback and the dialog stays open.
    if ((ok || enter) && !empty) {
        if (rename)
            rename(m, player, r.buffer);
        r.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Starts the dialog with the current pad name as the text to edit, cut to 63 bytes if longer. Here
// p is the zero-based index, unlike the number that goes to the rename callback later.
void start_rename(RenameState &r, const LauncherModel *m, int p)
{
    std::snprintf(r.buffer, sizeof r.buffer, "%s", m->player_pad_name[p]);
    r.open = true;
}

// Fits the snes rename into the callback that rename_modal takes; the n64 and psx functions are
// passed to it directly.
void snes_rename(LauncherModel *m, int player, const char *name)
{
    pvs_binds_snes_rename_controller(m, player, name);
}

// Continues the row of the input source combo with the buttons of the current console, and draws
// that console's rename dialog. A profile other than snes, n64 or psx gets no buttons, and psx has
// no save button.
void profile_buttons(LauncherModel *m, const LauncherTheme *t, int p)
{
    // Source 2 is a gamepad. One without a GUID leaves the whole row greyed, as does a keyboard
    // player or one with no input.
    bool enabled = m->prefs.source[p] == 2 && m->prefs.pad_guid[p][0] != '\0';
    // The binding functions below count players from 1, while the model's arrays count from 0.
    // Mixing them up would touch the neighbour's controller.
    int number = p + 1;
    static const char *kSaveTip =
        "Store this controller's mapping, name and deadzone so it comes back next time it is selected";
    if (profile_is(m, "snes")) {
        same_line_if_room("Save Profile");
        if (page_button("Save Profile", ImVec2(0, 0), enabled, kSaveTip))
            pvs_binds_snes_save_controller_profile(m, number);
        same_line_if_room("Rename");
        if (page_button("Rename", ImVec2(0, 0), enabled))
            start_rename(g_page.snes, m, p);
        place_delete(false);
        if (page_button("Delete Profile", ImVec2(130.0f, 0), enabled,
                        "Forget this controller's saved profile. The mapping in use is not changed."))
            pvs_binds_snes_forget_controller(m, number);
        // Drawn after the buttons, so a press on Rename opens the dialog in the same frame.
        rename_modal(g_page.snes, "Rename Controller", "Display name for this controller:", "##snes_rename_pad", m,
                     number, snes_rename);
    } else if (profile_is(m, "n64")) {
        same_line_if_room("Save Profile");
        if (page_button("Save Profile", ImVec2(0, 0), enabled, kSaveTip)) {
            pvs_binds_n64_save_controller_profile(m, number);
            // Keeps the message up for 2.5 seconds: a save at time 10.0 shows it until 12.5.
            // Saving again restarts the time.
            g_page.n64_saved_until = ImGui::GetTime() + 2.5;
        }
        same_line_if_room("Rename Gamepad");
        if (page_button("Rename Gamepad", ImVec2(0, 0), enabled))
            start_rename(g_page.n64, m, p);
        place_delete(false);
        if (page_button("Delete Gamepad", ImVec2(130.0f, 0), enabled,
                        "Forget this controller's saved mapping, name and deadzone."))
            pvs_binds_n64_forget_controller(m, number);
        // Under the buttons: beside them it would fall past the right edge.
        if (ImGui::GetTime() < g_page.n64_saved_until) {
            highlight_text(t, "Input Profile Saved!");
            pvs_page_record_control("Input Profile Saved!", true);
        }
        rename_modal(g_page.n64, "Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", m, number,
                     pvs_binds_n64_rename_controller);
    } else if (profile_is(m, "psx")) {
        same_line_if_room("Rename Gamepad");
        if (page_button("Rename Gamepad", ImVec2(0, 0), enabled))
            start_rename(g_page.psx, m, p);
        place_delete(true);
        if (page_button("Delete Gamepad", ImVec2(130.0f, 0), enabled))
            pvs_binds_psx_forget_controller(m, number);
        rename_modal(g_page.psx, "Rename Gamepad", "Display name for this gamepad:", "##rename_pad", m, number,
                     pvs_binds_psx_rename_controller);
    }
}

void block_source(LauncherModel *m, const LauncherTheme *t, int p)
{
    // When the child is clipped ImGui returns false and the content can be skipped, but the
    // EndChild is still due.
    if (!begin_block("cfg_src")) {
        ImGui::EndChild();
        return;
    }
    char title[48];
    std::snprintf(title, sizeof title, "%s %d", "CONTROLLER - PLAYER", p + 1);
    highlight_text(t, title);
    ImGui::Spacing();
    row_label(t, "Input source");
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("##csrc", pvs_player_device_label(m, p))) {
        // Fills the open combo with the list the dashboard uses too, so both places offer the same
        // sources and assign them the same way.
        pvs_section_input_source(m, p);
        ImGui::EndCombo();
    }
    profile_buttons(m, t, p);
    row_label(t, "Deadzone");
    int dz = m->prefs.deadzone[p];
    // The range follows the stored value. A deadzone of 60 gives 0 to 100; once 50 or less is
    // stored, the next frame offers 0 to 50.
    int top = pvs_deadzone_slider_max(dz);
    // The slider edits a clamped copy, so an out-of-range preference is shown within the range and
    // is not written back until the user moves the slider.
    int value = std::clamp(dz, 0, top);
    ImGui::SetNextItemWidth(240.0f);
    if (ImGui::SliderInt("##dz", &value, 0, top, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        pvs_deadzone_set(m, p, value);
    ImGui::EndChild();
}

// Draws the pak choice and, with a Transfer Pak, its slot. Ports beyond the console's pak ports
// get no block, so a console with none skips it for all players.
void block_pak(LauncherModel *m, const LauncherTheme *t, int p)
{
    if (p >= pvs_pak_port_count(m))
        return;
    if (begin_block("cfg_pak")) {
        pvs_widget_section_header("CONTROLLER PAK");
        ImGui::PushID(p);
        pvs_section_pak_kind_combo(m, p, ImGui::GetContentRegionAvail().x);
        // State 1 is a Transfer Pak in this port. It is read after the combo, so the slot can
        // follow a choice made there.
        if (pvs_tpak_state(m, p) == 1) {
            ImGui::Dummy(ImVec2(0.0f, 8.0f));
            pvs_section_tpak_slot(m, t, p);
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

// Null stands for no button: for a missing profile, for the stored value -1 and for an index past
// the profile's buttons. block_mouse shows "None" for all of these.
const char *profile_button_name(const LauncherModel *m, int index)
{
    if (!m->profile || index < 0 || index >= m->profile->button_count)
        return nullptr;
    return m->profile->buttons[index].name;
}

void block_mouse(LauncherModel *m, const LauncherTheme *t, int p)
{
    // Source 1 is the keyboard, which the mouse accompanies; players on a gamepad or without input
    // do not see this block.
    if (!m->mouse_offered || m->prefs.source[p] != 1)
        return;
    if (begin_block("cfg_mouse")) {
        pvs_widget_section_header("MOUSE");
        row_label(t, "Sensitivity");
        float sens = m->prefs.mouse_sensitivity;
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f"))
            pvs_mouse_sensitivity_set(m, sens);
        // The checkboxes get local copies, and a click calls a toggle that receives no value. The
        // next frame reads the preference again.
        bool ix = m->prefs.mouse_invert_x != 0, iy = m->prefs.mouse_invert_y != 0;
        if (ImGui::Checkbox(pvs_widget_label("Invert X"), &ix))
            pvs_mouse_invert_x_toggle(m);
        if (ImGui::Checkbox(pvs_widget_label("Invert Y"), &iy))
            pvs_mouse_invert_y_toggle(m);
        static const char *kSlots[3] = {"Left click", "Right click", "Middle click"};
        // Stays 0 without a profile, which keeps the loop below from reading a null button table.
        int count = m->profile ? m->profile->button_count : 0;
        for (int slot = 0; slot < 3; slot++) {
            // The three combos share the label "##mbtn", so the slot number is what gives each its
            // own ID.
            ImGui::PushID(slot);
            row_label(t, kSlots[slot]);
            const char *preview = profile_button_name(m, m->prefs.mouse_button[slot]);
            ImGui::SetNextItemWidth(200.0f);
            if (ImGui::BeginCombo("##mbtn", preview ? preview : "None")) {
                // Selected by the preview rather than by the value -1, so an index that no longer
                // fits the profile is marked as None as well.
                if (ImGui::Selectable(pvs_widget_label("None"), !preview))
                    pvs_mouse_button_set(m, slot, -1);
                for (int b = 0; b < count; b++) {
                    ImGui::PushID(b);
                    if (ImGui::Selectable(pvs_widget_label(m->profile->buttons[b].name),
                                          m->prefs.mouse_button[slot] == b))
                        pvs_mouse_button_set(m, slot, b);
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
}

// The motion device of player p: the first listed gamepad with the player's
// instance id or GUID, when the player is on a gamepad.
const PvsGamepadEntry *motion_device(const LauncherModel *m, int p)
{
    int count = 0;
    const PvsGamepadEntry *pads = pvs_launcher_gamepads(&count);
    if (m->prefs.source[p] != 2 || count < 1)
        return nullptr;
    // An instance id of 0 counts as unset here and is left out of the match, so it cannot pair
    // with a pad by accident. An empty GUID is skipped likewise.
    int id = m->player_pad_index[p];
    const char *guid = m->prefs.pad_guid[p];
    for (int i = 0; i < count; i++)
        if ((id != 0 && int(pads[i].instance_id) == id) || (guid[0] && std::strcmp(pads[i].guid, guid) == 0))
            return &pads[i];
    return nullptr;
}

// Draws a horizontal bar from the centre to q, where -1 is the left end and 1 the right end. The
// caller divides the clamped output by 1536, which keeps q in that range.
void gyro_meter(const LauncherTheme *t, float q, bool has_gyro)
{
    float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
    ImVec2 a = ImGui::GetCursorScreenPos();
    // The drawing goes straight to the draw list, which does not move the cursor, so this button
    // reserves the space. The width is raised to 1 because ImGui does not accept an item of size 0
    // here.
    ImGui::InvisibleButton("##gyro_meter", ImVec2(std::max(w, 1.0f), 26.0f));
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImVec2 b(a.x + w, a.y + 26.0f);
    dl->AddRectFilled(a, b, ImGui::GetColorU32(vec(t->control)), t->frame_rounding);
    dl->AddRect(a, b, ImGui::GetColorU32(vec(t->border)), t->frame_rounding);
    float cx = a.x + w / 2.0f;
    // The ticks are fractions of the full width while q is scaled to half of it, so those at 0.2
    // and 0.4 mark 40% and 80% of the full output.
    for (float f : {0.0f, -0.2f, 0.2f, -0.4f, 0.4f}) {
        bool centre = f == 0.0f;
        float x = cx + f * w;
        dl->AddLine(ImVec2(x, a.y + 7.0f), ImVec2(x, a.y + 19.0f),
                    ImGui::GetColorU32(vec(centre ? t->text_muted : t->border)), centre ? 2.0f : 1.0f);
    }
    // With w at 360 and q at -1/6 the marker lies 30 left of the centre.
    float x = cx + q * w / 2.0f;
    if (q != 0.0f)
        dl->AddRectFilled(ImVec2(std::min(cx, x), a.y + 9.0f), ImVec2(std::max(cx, x), a.y + 17.0f),
                          ImGui::GetColorU32(vec(t->accent)), 3.0f);
    dl->AddLine(ImVec2(x, a.y + 3.0f), ImVec2(x, a.y + 23.0f),
                ImGui::GetColorU32(vec(has_gyro ? t->ok : t->warn)), 3.0f);
}

// Shows the gyro sensitivity with a live meter, on the first player's page only. The rate passes
// through pvs_gyro_rate and pvs_gyro_output before it reaches gyro_meter.
void block_motion(LauncherModel *m, const LauncherTheme *t, int p)
{
    if (p != 0 || !m->gyro_offered)
        return;
    if (begin_block("cfg_motion")) {
        pvs_widget_section_header("MOTION");
        row_label(t, "Gyro sensitivity");
        float sens = m->prefs.gyro_sensitivity;
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx"))
            pvs_gyro_sensitivity_set(m, sens);
        const PvsGamepadEntry *device = motion_device(m, p);
        bool has_gyro = device && device->gyro_active;
        // Without an active gyro the rate is 0, so the meter rests at its centre in the warning
        // colour and the text shows zero output.
        float r = has_gyro ? pvs_gyro_rate(device) : 0.0f;
        float out = pvs_gyro_output(r, m->prefs.gyro_sensitivity);
        ImGui::Spacing();
        if (!device)
            ImGui::TextUnformatted(pvs_widget_label("No gyro controller detected"));
        else if (!has_gyro)
            ImGui::TextUnformatted(pvs_widget_label("Selected controller has no gyro sensor"));
        else
            ImGui::TextUnformatted(device->name);
        gyro_meter(t, out / 1536.0f, has_gyro);
        ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", double(out), double(r));
        muted_text(t,
                   "A compatible controller motion sensor is used automatically. Mouse drag remains available as "
                   "a fallback.",
                   true);
    }
    ImGui::EndChild();
}

// Asks the mod provider whether an enabled feature has camera controls. It is queried again in
// each frame that draws the first player's page, so the block follows a mod being switched on or
// off.
bool camera_feature_enabled(const LauncherModel *m)
{
    const ModProviderTable *mp = m->mod_provider;
    if (!mp || !mp->feature_count || !mp->feature_get)
        return false;
    int n = mp->feature_count(mp->context);
    for (int i = 0; i < n; i++) {
        ModFeatureInfo info;
        // Cleared for every feature, so a field that the provider leaves unset reads as zero and
        // not as the previous feature's value.
        std::memset(&info, 0, sizeof info);
        if (!mp->feature_get(mp->context, i, &info))
            continue;
        if (info.enabled && info.camera_controls)
            return true;
    }
    return false;
}

void block_camera(LauncherModel *m, const LauncherTheme *t, int p)
{
    if (p != 0 || !camera_feature_enabled(m))
        return;
    // The row number is the action number: it selects the key label, is compared with the capture
    // target and is passed to the capture. Reordering rows would attach the names to other keys.
    static const char *kRows[12][2] = {
        {"Look up", "Right stick up"},       {"Look down", "Right stick down"},
        {"Look left", "Right stick left"},   {"Look right", "Right stick right"},
        {"Roll left", "-"},                  {"Roll right", "-"},
        {"Zoom in", "-"},                    {"Zoom out", "-"},
        {"Sprites smaller", "-"},            {"Sprites larger", "-"},
        {"Reset view", "-"},                 {"Toggle Voxel 3D", "-"},
    };
    if (begin_block("cfg_camera")) {
        // Has to come before the table, which prints the labels this call brings up to date.
        pvs_binds_nes_refresh_camera_labels(m);
        pvs_widget_section_header("3D CAMERA");
        muted_text(t,
                   "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                   "keyboard actions use the numpad.",
                   true);
        ImGui::Spacing();
        if (ImGui::BeginTable("camera_binds", 3,
                              ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
            // The weights split the width 1.2 : 1 : 1, so of 640 the columns get about 240, 200
            // and 200.
            ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
            ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            ImGui::TableHeadersRow();
            for (int row = 0; row < 12; row++) {
                ImGui::PushID(row);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(pvs_widget_label(kRows[row][0]));
                ImGui::TableNextColumn();
                // Kept in a local because the click below may start a capture. Reading the model
                // again at the pop could then remove a colour that was not pushed.
                bool capturing = m->camera_capture_active && m->camera_capture_target == row;
                if (capturing)
                    ImGui::PushStyleColor(ImGuiCol_Button, vec(t->accent));
                const char *label = capturing ? "[ press a key... ]" : m->camera_key_label[row];
                char button[64];
                // The row's PushID keeps apart rows with the same key text. The suffix is not
                // displayed and keeps the button's ID from being empty when the label is.
                std::snprintf(button, sizeof button, "%s##cam", label);
                // A width of -FLT_MIN stretches the button to the right edge of its column.
                if (ImGui::Button(button, ImVec2(-FLT_MIN, 0.0f)))
                    pvs_capture_begin_camera_key(m, row);
                if (capturing)
                    ImGui::PopStyleColor();
                ImGui::TableNextColumn();
                ImGui::AlignTextToFramePadding();
                muted_text(t, kRows[row][1]);
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        ImGui::Spacing();
        if (ImGui::Button(pvs_widget_label("Reset Camera Bindings")))
            pvs_binds_nes_reset_camera_keys(m);
        if (m->camera_capture_active) {
            ImGui::SameLine();
            ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
            ImGui::TextUnformatted(pvs_widget_label("Listening... (Esc cancels, Backspace unbinds)"));
            ImGui::PopStyleColor();
        }
    }
    ImGui::EndChild();
}

// Takes no player, so the block appears on each player's page once a light gun is offered. The
// checkboxes use the same copy-and-toggle pattern as the mouse block.
void block_zapper(LauncherModel *m, const LauncherTheme *t)
{
    if (!m->light_gun_offered)
        return;
    if (begin_block("cfg_zapper")) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
        ImGui::TextUnformatted(pvs_widget_label("ZAPPER (LIGHT GUN)"));
        ImGui::PopStyleColor();
        ImGui::Spacing();
        muted_text(t, "The mouse is the Zapper: move to aim, left-click to fire.");
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        bool mouse = m->zapper_mouse != 0, cross = m->zapper_crosshair != 0;
        if (ImGui::Checkbox(pvs_widget_label("Mouse acts as the Zapper"), &mouse))
            pvs_zapper_toggle(m);
        if (ImGui::Checkbox(pvs_widget_label("Show crosshair (hides the OS cursor)"), &cross))
            pvs_crosshair_toggle(m);
    }
    ImGui::EndChild();
}

void block_assist(LauncherModel *m, const LauncherTheme *t)
{
    if (m->shortcut_count < 1 || !m->shortcut_names)
        return;
    if (begin_block("cfg_assist_binds"))
        pvs_page_controller_assist_binds(m, t);
    ImGui::EndChild();
}

// A capture meant for one player must not land in another's cells.
// Lines of the binding files that no reader takes, and files too large to
// read: their settings are lost, which the user must see where they bind.
void block_file_notes(const LauncherTheme *t)
{
    // Without notes the block is left out altogether and no empty frame is drawn.
    int count = pvs_binds_note_count();
    if (count == 0)
        return;
    if (begin_block("cfg_file_notes")) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
        ImGui::PushTextWrapPos(0.0f);
        for (int i = 0; i < count; i++) {
            ImGui::TextUnformatted(pvs_binds_note(i));
            pvs_page_record_control(pvs_binds_note(i), true);
        }
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
}

// Drops a running capture when the page shows another player than in the last frame: with 0
// remembered and 1 now shown, an active capture is cleared. The first drawing, with -1 remembered,
// leaves a capture alone.
void end_capture_on_player_change(LauncherModel *m, int p)
{
    if (g_page.last_player != p && g_page.last_player >= 0 && m->capture_active)
        pvs_capture_clear(m);
    g_page.last_player = p;
}

} // namespace

int pvs_deadzone_slider_max(int deadzone)
{
    return deadzone > 50 ? 100 : 50;
}

// A missing device counts as a rate of 0 too, so the result can be used without a further check.
float pvs_gyro_rate(const PvsGamepadEntry *device)
{
    if (!device)
        return 0.0f;
    float r = device->gyro_reading;
    return std::isfinite(r) ? r : 0.0f;
}

float pvs_gyro_output(float rate, float sensitivity)
{
    // Tested before the clamp because std::clamp does not turn a NaN into a number within the
    // range.
    if (!std::isfinite(rate) || !std::isfinite(sensitivity))
        return 0.0f;
    // The sign is reversed: a rate of 2 at sensitivity 1 gives -256, which the meter draws to the
    // left. The limit is reached when rate times sensitivity is 12, for example 3 at sensitivity
    // 4.
    float out = -rate * 128.0f * sensitivity;
    return std::clamp(out, -1536.0f, 1536.0f);
}

// Draws the blocks in page order for one player, once per frame. The player comes from the model
// and is clamped first, since the blocks index the model's arrays with it unchecked.
void pvs_page_controller_config(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    int p = std::clamp(m->controller_page_player, 0, LAUNCHER_MAX_PLAYERS - 1);
    // Runs before the first block so that the binding grid below does not see the former player's
    // capture.
    end_capture_on_player_change(m, p);
    // A psx gamepad with a GUID but no name yet gets the names refreshed before block_source
    // prints them. The request repeats in each frame while the name is empty.
    if (profile_is(m, "psx") && m->prefs.source[p] == 2 && m->prefs.pad_guid[p][0] &&
        !m->player_pad_name[p][0])
        pvs_binds_psx_refresh_controller_names(m);
    block_source(m, t, p);
    block_pak(m, t, p);
    block_mouse(m, t, p);
    block_motion(m, t, p);
    block_camera(m, t, p);
    // Leaving here drops the file notes, the light gun and the assist shortcuts along with the
    // grid.
    if (m->binding_grid_hidden)
        return;
    block_file_notes(t);
    if (begin_block("cfg_binds"))
        pvs_page_binding_grid(m, t, p);
    ImGui::EndChild();
    block_zapper(m, t);
    block_assist(m, t);
}
