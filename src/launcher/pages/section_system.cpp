// The SYSTEM block with the BIOS rows, and the SOLAR SENSOR block.
#include "launcher/pages/section_rows.h"
#include "launcher/pages/settings_sections.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bios_choice.h"
#include "launcher/pages/bios_popups.h"
#include "launcher/pages/pages.h"
#include "launcher/pending_entry_points.h"
#include "launcher/ui/widget_kit.h"

using namespace pvsrows;

namespace {

// Draws the settings blocks for BIOS choice and solar sensor in ImGui's immediate mode: a call
// reads the current values from the model's prefs, draws the rows, and hands a change to a pvs_
// function instead of writing the pref itself. pvs_section_system picks one of two BIOS rows: the
// named one when the model carries a bios_name, otherwise a generic one that varies with the
// profile id. Text being typed has to last from one draw to the next, so the solar rows keep it in
// the file-wide g_solar until Save passes it on or Cancel closes the field.
bool profile_is(const LauncherModel *m, const char *id)
{
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

void pick_bios(LauncherModel *m, const char *title)
{
    pvs_page_pick_bios_file(m, title, false);
}

// Path text cut from the left to the room left before a right-aligned
// button of the given width.
void path_text(const LauncherTheme *t, const char *text, bool stored, float button_width)
{
    // The text gets what is left of the row after the button and one small gap, but at least 50
    // pixels, so a narrow window still shows the end of the path. With 400 pixels left, a 96 pixel
    // button and a gap of 8, the room is 296.
    float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - button_width - t->gap_small);
    char buffer[320];
    const char *cut = pvs_widget_ellipsize_left(text, room, buffer, sizeof buffer);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, vec(stored ? t->text : t->text_muted));
    ImGui::TextUnformatted(cut);
    ImGui::PopStyleColor();
}

// Puts the next item on the current line with its right edge at the end of the content region. The
// first SameLine returns to the line of the previous item so that the remaining width can be
// measured there; the second moves to the computed position. With the cursor at 300, 200 pixels
// left and a width of 96, the item starts at 404.
void right_aligned(float width)
{
    ImGui::SameLine(0.0f, 0.0f);
    float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - width;
    // If the previous item already reaches past that point, the cursor stays where it is, so the
    // button follows the text and does not cover it.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right));
}

void pgo_block(LauncherModel *m, const LauncherTheme *t)
{
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for "
                           "rollback netplay \xE2\x80\x94 each peer may optimize independently.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // A path alone is not enough: a size text of "--" counts as no file, which keeps the button
    // disabled.
    bool has_file = m->file_chosen && m->file_path[0] && std::strcmp(m->file_size_text, "--") != 0;
    bool enabled = has_file && !m->job_busy;
    if (pvs_page_button("Optimize FMV Playback", ImVec2(0.0f, 34.0f), enabled))
        pvs_pgo_prompt_open(m);
    // When both reasons for a disabled button hold, the running job is the one named.
    if (enabled)
        tooltip_now("Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing generated C "
                    "(no setup wizard).");
    else
        tooltip_now(m->job_busy ? "A build job is already running." : "Select a disc image first.", true);
}

// Draws the BIOS row for a model without a bios_name. An empty prefs.bios_path means that no file
// is stored; a gba profile then says that one is required, while the others show OpenBIOS. The
// second line of buttons depends on the profile as well as on whether a path is stored.
void generic_bios_row(LauncherModel *m, const LauncherTheme *t)
{
    bool gba = profile_is(m, "gba"), psx = profile_is(m, "psx");
    bool stored = m->prefs.bios_path[0] != '\0';
    ImGui::AlignTextToFramePadding();
    muted(t, "BIOS");
    ImGui::SameLine(0.0f, t->gap);
    const char *shown = stored ? m->prefs.bios_path : gba ? "Retail GBA BIOS required" : "OpenBIOS";
    path_text(t, shown, stored, 96.0f);
    right_aligned(96.0f);
    if (pvs_page_button("Browse", ImVec2(96.0f, 34.0f)))
        pick_bios(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file");
    // A psx profile goes on even with nothing stored, because its OpenBIOS button is shown
    // disabled in that case. The other profiles have nothing to clear and stop here.
    if (!psx && !stored)
        return;
    // Repeats the width of the label and the gap after it, so the second line of buttons starts
    // below the path and not below the label.
    float indent = ImGui::CalcTextSize("BIOS").x + t->gap;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    if (psx) {
        // Passing an empty path is how this row drops the stored file, so the button is enabled
        // only while there is one.
        if (pvs_page_button("Use OpenBIOS", ImVec2(0.0f, 34.0f), stored))
            pvs_bios_select(m, "");
        tooltip_now(stored ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.", true);
        if (m->pgo_cb)
            pgo_block(m, t);
        return;
    }
    // Reached only with a stored path and a profile other than psx.
    if (pvs_page_button("Clear", ImVec2(0.0f, 34.0f)))
        pvs_bios_select(m, "");
    tooltip_now(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                    : "Stop using this BIOS and go back to the one included with this build.");
}

// Draws a labelled value that turns into a text field while *editing is set. The buffer and the
// flag belong to the caller and must outlive the draw, since the text typed so far is kept nowhere
// else. At rest the row shows the stored value, or empty_text in the muted colour when it is
// empty.
void edit_row(const LauncherTheme *t, const char *label, const char *field_id, char *buffer, size_t size,
              bool *editing, float min_width, const char *stored, const char *empty_text, const char *save_id,
              const char *cancel_id, const char *edit_id, const std::function<void(const char *)> &save)
{
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::AlignTextToFramePadding();
    muted(t, label);
    ImGui::SameLine(0.0f, t->gap);
    if (*editing) {
        // Leaves room for two 78 pixel buttons and the two small gaps before them. With 400 pixels
        // left and a gap of 8 the field gets 400 - 156 - 16 = 228, and never less than min_width.
        float width = std::max(min_width, ImGui::GetContentRegionAvail().x - 156.0f - 2.0f * t->gap_small);
        ImGui::SetNextItemWidth(width);
        // With this flag the call returns true on Enter and not at each edit, so half-typed text
        // is not saved.
        bool enter = ImGui::InputText(field_id, buffer, size, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0.0f, t->gap_small);
        bool saved = pvs_page_button(save_id, ImVec2(78.0f, 28.0f));
        ImGui::SameLine(0.0f, t->gap_small);
        bool cancelled = pvs_page_button(cancel_id, ImVec2(78.0f, 28.0f));
        // Both buttons have been drawn by now, so the row stays whole in the draw that closes it.
        // Cancel leaves the typed text in the buffer, which does no harm because the next Edit
        // overwrites it.
        if (enter || saved) {
            save(buffer);
            *editing = false;
        } else if (cancelled) {
            *editing = false;
        }
        return;
    }
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, vec(stored[0] ? t->text : t->text_muted));
    ImGui::TextUnformatted(stored[0] ? stored : empty_text);
    ImGui::PopStyleColor();
    right_aligned(78.0f);
    if (pvs_page_button(edit_id, ImVec2(78.0f, 28.0f))) {
        // Each edit starts from the stored value. A value longer than the buffer is cut to size -
        // 1 characters, and the "%s" keeps percent signs in it literal.
        std::snprintf(buffer, size, "%s", stored);
        *editing = true;
    }
}

// What the two text rows of the solar block must remember between draws: whether each is open, and
// its draft. The array sizes limit the input to 15 characters for the postal code and 7 for the
// country, plus the terminator.
struct SolarEdit {
    bool zip_editing = false;
    char zip[16] = {};
    bool cc_editing = false;
    char cc[8] = {};
};
// One instance serves all calls, whichever model they pass. An open field stays open while the
// section is not drawn or the source is set to Fixed.
SolarEdit g_solar;

} // namespace

extern "C" void pvs_section_bios_row(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t || !m->bios_name)
        return;
    bool stored = m->prefs.bios_path[0] != '\0';
    ImGui::AlignTextToFramePadding();
    muted(t, "BIOS");
    ImGui::SameLine(0.0f, t->gap);
    path_text(t, stored ? m->prefs.bios_path : m->bios_ok ? "Found automatically" : "Not selected", stored, 120.0f);
    right_aligned(120.0f);
    char title[160];
    std::snprintf(title, sizeof title, "Select %s", m->bios_name);
    if (pvs_page_button("Select BIOS...", ImVec2(120.0f, 34.0f)))
        pick_bios(m, title);
    // The host's own status text wins. Without one, the line is built from the name, as in "<name>
    // OK" or "<name> required".
    std::string status = m->bios_status[0] ? std::string(m->bios_status)
                                           : std::string(m->bios_name) + " " + (m->bios_ok ? "OK" : "required");
    // A file that was found but carries a warning is shown in the warning colour, not the OK
    // colour.
    bool good = m->bios_ok && !m->bios_warning;
    ImGui::PushStyleColor(ImGuiCol_Text, vec(good ? t->ok : t->warn));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(status.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // Clear is offered only for a stored path; a file found automatically leaves nothing in prefs
    // to forget.
    if (stored) {
        if (pvs_page_button("Clear", ImVec2(0.0f, 34.0f)))
            pvs_bios_select(m, "");
        std::string tip = std::string("Forget this file and look for ") + m->bios_name +
                          " automatically (beside the game, then in bios/).";
        tooltip_now(tip.c_str());
    }
}

extern "C" void pvs_section_system(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    pvs_widget_section_header("SYSTEM");
    // Pushed and popped here around whichever row is drawn, so an early return inside a row cannot
    // leave the style stack unbalanced.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
    if (m->bios_name && m->bios_name[0])
        pvs_section_bios_row(m, t);
    else
        generic_bios_row(m, t);
    ImGui::PopStyleVar();
}

extern "C" void pvs_section_solar(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    pvs_widget_section_header("SOLAR SENSOR");
    bool live = m->prefs.solar_live != 0;
    pvs_widget_row_label("Light source", t, 0.0f);
    // The width of the two 96 pixel buttons and the small gap between them, so that the pair ends
    // at the right edge.
    right_aligned(192.0f + t->gap_small);
    if (pvs_page_button(live ? "Live \xE2\x9C\x93" : "Live", ImVec2(96.0f, 28.0f)))
        pvs_solar_live_set(m, 1);
    tooltip_now("Read the current sunlight where you are.");
    ImGui::SameLine(0.0f, t->gap_small);
    if (pvs_page_button(live ? "Fixed" : "Fixed \xE2\x9C\x93", ImVec2(96.0f, 28.0f)))
        pvs_solar_live_set(m, 0);
    tooltip_now("Hold a chosen level. Makes no network request.");
    // Reads the pref again instead of using live, because one of the buttons above may just have
    // changed it.
    if (!m->prefs.solar_live) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        pvs_widget_row_label_tooltip("Level", t, 200.0f);
        int level = m->prefs.solar_level;
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8"))
            pvs_solar_level_set(m, level);
        pvs_page_record_control("Level", true);
        return;
    }
    edit_row(t, "Postal code", "##solarzip", g_solar.zip, sizeof g_solar.zip, &g_solar.zip_editing, 80.0f,
             m->prefs.solar_location, "(not set \xE2\x80\x94 sensor stays dark)", "Save", "Cancel", "Edit",
             [m](const char *text) { pvs_solar_location_set(m, text); });
    // ImGui hides what follows "##" but counts it in the id, so these buttons read the same as
    // those of the postal code row and still stay distinct when both rows are open.
    edit_row(t, "Country", "##solarcc", g_solar.cc, sizeof g_solar.cc, &g_solar.cc_editing, 60.0f,
             m->prefs.solar_code, "us", "Save##cc", "Cancel##cc", "Edit##cc",
             [m](const char *text) { pvs_solar_code_set(m, text); });
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    pvs_widget_row_label_tooltip("Full sun", t, 200.0f);
    // A value below 1 counts as unset and is shown as 900. That default is only displayed; nothing
    // is stored until the slider moves.
    int full = m->prefs.solar_full_sun < 1 ? 900 : m->prefs.solar_full_sun;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderInt("##solarfullsun", &full, 300, 1200, "%d W/m\xC2\xB2"))
        pvs_solar_full_sun_set(m, full);
    pvs_page_record_control("Full sun", true);
    tooltip_now("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
}
