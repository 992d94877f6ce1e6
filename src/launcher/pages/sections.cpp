// The section table, its lookup and the thin wrappers that put each section
// body in its child window. Bodies built elsewhere are reached through their
// entry points; a section without its body shows only its header.
#include "launcher/save_media.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/controller_pages.h"
#include "launcher/pages/game_section.h"
#include "launcher/pages/pages.h"
#include "launcher/pages/settings_sections.h"
#include "launcher/pending_entry_points.h"
#include "launcher/ui/widget_kit.h"

#include <cstring>

namespace {

using Body = void (*)(LauncherModel *, const LauncherTheme *);

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// The header is drawn here only when there is no body, so a body that does run has to draw its own
// heading.
void body_or_header(Body body, const char *header, LauncherModel *m, const LauncherTheme *t)
{
    if (body)
        body(m, t);
    else
        pvs_widget_section_header(header);
}

// A full-width bordered child whose height follows its content.
void auto_child(const char *id, Body body, const char *header, LauncherModel *m, const LauncherTheme *t)
{
    // BeginChild returns false when the child is clipped or collapsed, and the body is then
    // skipped. EndChild still has to follow in both cases, or ImGui's window stack is left
    // unbalanced.
    if (ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY))
        body_or_header(body, header, m, t);
    ImGui::EndChild();
}

// "disp" and "audio": filling their parent in the two-column settings page
// when the section has no extended rows, else following their content.
void two_mode_child(const char *id, bool fixed, Body body, const char *header, LauncherModel *m,
                    const LauncherTheme *t)
{
    // Without the auto-resize flag, a size of 0 by 0 takes all the space left in the parent.
    // Scrolling is off in this mode, so rows that do not fit would be cut off; callers ask for it
    // only when there are no extended rows.
    bool open = fixed ? ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders,
                                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)
                      : ImGui::BeginChild(id, ImVec2(0.0f, 0.0f),
                                          ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    if (open)
        body_or_header(body, header, m, t);
    ImGui::EndChild();
}

int identity_visible(const LauncherModel *m)
{
    return m->identity_offered;
}

int save_visible(const LauncherModel *m)
{
    // A model without a profile counts as kind 0, which hides the section. Kind 2 shows it
    // unconditionally, while kind 1 also needs a battery save path that is neither null nor empty.
    int kind = m->profile ? m->profile->save_kind : 0;
    return kind == 2 || (kind == 1 && m->battery_save_path && m->battery_save_path[0]);
}

int tpak_visible(const LauncherModel *m)
{
    // The entry point itself is tested for null before the loop below calls it, so the section
    // stays hidden when there is nothing to ask for the slot states.
    if (!m->tpak_offered || !pvs_tpak_state)
        return 0;
    int n = pvs_pak_port_count(m);
    for (int slot = 0; slot < n; slot++) {
        int kind = pvs_tpak_state(m, slot);
        if (kind == 1)  // only the Transfer Pak row has a panel
            return 1;
    }
    return 0;
}

int input_visible(const LauncherModel *m)
{
    // One offered item is enough to show the section; it disappears only when all three answers
    // are false.
    return pvs_multitap_allowed(m) || pvs_multitap_analog_allowed(m) || pvs_stylus_offered(m);
}

int system_visible(const LauncherModel *m)
{
    // When this entry point is present its answer is final, and the two model flags below are not
    // consulted.
    if (pvs_bios_section_visible)
        return pvs_bios_section_visible(m);
    return m->bios_offered && !m->bios_not_needed;
}

int solar_visible(const LauncherModel *m)
{
    return m->solar_offered;
}

void controller_draw(LauncherModel *m, const LauncherTheme *t)
{
    // Unlike the settings wrappers below, this one opens no child window: the body draws straight
    // into the window that is current.
    body_or_header(pvs_section_controller, "CONTROLLERS", m, t);
}

void identity_draw(LauncherModel *m, const LauncherTheme *t)
{
    // The early return has to close the child too, since EndChild is required even when BeginChild
    // returns false.
    if (!ImGui::BeginChild("identity", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        ImGui::EndChild();
        return;
    }
    pvs_widget_section_header("ONLINE");
    ImGui::TextUnformatted(pvs_widget_label("Player name"));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // ImGui edits the model's own buffer in place, so a typed name is in the preferences at once.
    // The sizeof limits the input, terminator included, and is right only while identity_name is
    // an array and not a pointer.
    ImGui::InputTextWithHint("##identity_name", "console default", m->prefs.identity_name,
                             sizeof m->prefs.identity_name);
    // This asks about the last item submitted, so it must stay directly after the input field;
    // below the Dummy it would test the spacer instead.
    if (ImGui::IsItemHovered())
        pvs_widget_tooltip("The name other players see online (the console nickname). Leave empty for the "
                           "default.");
    if (m->identity_caption && m->identity_caption[0]) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
        ImGui::TextUnformatted(m->identity_caption);
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
}

void save_draw(LauncherModel *m, const LauncherTheme *t)
{
    body_or_header(pvs_section_save_draw, "SAVE", m, t);
}

void tpak_draw(LauncherModel *m, const LauncherTheme *t)
{
    body_or_header(pvs_section_tpak_draw, "TRANSFER PAK", m, t);
}

void video_draw(LauncherModel *m, const LauncherTheme *t)
{
    // The fixed box needs both conditions. In two columns with nothing extended offered, "disp"
    // fills its parent; if vsync_offered alone is set, or the page has one column, it follows its
    // content.
    bool fixed = pvs_page_state().settings_two_columns && !pvs_display_has_extended_rows(m);
    two_mode_child("disp", fixed, pvs_section_video, "DISPLAY", m, t);
}

void audio_draw(LauncherModel *m, const LauncherTheme *t)
{
    bool fixed = pvs_page_state().settings_two_columns && !pvs_audio_has_extended_rows(m);
    two_mode_child("audio", fixed, pvs_section_audio, "AUDIO", m, t);
}

void input_draw(LauncherModel *m, const LauncherTheme *t)
{
    auto_child("input", pvs_section_input, "INPUT", m, t);
}

void system_draw(LauncherModel *m, const LauncherTheme *t)
{
    auto_child("system", pvs_section_system, "SYSTEM", m, t);
}

void solar_draw(LauncherModel *m, const LauncherTheme *t)
{
    auto_child("solar", pvs_section_solar, "SOLAR SENSOR", m, t);
}

void hotkeys_draw(LauncherModel *m, const LauncherTheme *t)
{
    auto_child("hotkeys", pvs_section_hotkeys, "HOTKEYS", m, t);
}

void controller_config_draw(LauncherModel *m, const LauncherTheme *t)
{
    pvs_page_controller_config(m, t);
}

} // namespace

// Names are the keys that pvs_section_find compares, so a renamed row must be renamed in the
// callers' lists too. A null visibility function means the row has no condition. The last row,
// with its null name, ends the search loop and must stay last.
const SectionEntry kPvsSections[] = {
    {"game", PVS_PLACE_DASHBOARD, PVS_COLUMN_LEFT, nullptr, pvs_section_game_draw},
    {"controller", PVS_PLACE_DASHBOARD, PVS_COLUMN_RIGHT, nullptr, controller_draw},
    {"identity", PVS_PLACE_DASHBOARD, PVS_COLUMN_RIGHT, identity_visible, identity_draw},
    {"save", PVS_PLACE_DASHBOARD, PVS_COLUMN_LAST, save_visible, save_draw},
    {"tpak", PVS_PLACE_DASHBOARD, PVS_COLUMN_RIGHT, tpak_visible, tpak_draw},
    {"video", PVS_PLACE_SETTINGS, PVS_COLUMN_LEFT, nullptr, video_draw},
    {"audio", PVS_PLACE_SETTINGS, PVS_COLUMN_RIGHT, nullptr, audio_draw},
    {"input", PVS_PLACE_SETTINGS, PVS_COLUMN_RIGHT, input_visible, input_draw},
    {"system", PVS_PLACE_SETTINGS, PVS_COLUMN_RIGHT, system_visible, system_draw},
    {"solar", PVS_PLACE_SETTINGS, PVS_COLUMN_RIGHT, solar_visible, solar_draw},
    {"hotkeys", PVS_PLACE_SETTINGS, PVS_COLUMN_LAST, nullptr, hotkeys_draw},
    {"controller_config", PVS_PLACE_CONTROLLER, PVS_COLUMN_LAST, nullptr, controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

// Gives the table row for name if the null-terminated list contains it and the section is visible
// for this model. Null stands for every other outcome: a missing argument, an unlisted name, a
// hidden section or a name absent from the table. The result points into the static table, so the
// caller must not free it.
const SectionEntry *pvs_section_find(const char *const *list, const char *name, const LauncherModel *m)
{
    if (!list || !name)
        return nullptr;
    bool listed = false;
    for (const char *const *p = list; *p; p++)
        if (std::strcmp(*p, name) == 0) {
            listed = true;
            break;
        }
    if (!listed)
        return nullptr;
    // The first row with the name decides, even when it is hidden, so a second row under the same
    // name would never be reached.
    for (const SectionEntry *row = kPvsSections; row->name; row++) {
        if (std::strcmp(row->name, name) != 0)
            continue;
        // The visibility functions read the model without checking it, so a null model hides the
        // rows that have one. Rows without a condition are still found.
        if (row->visible && (!m || !row->visible(m)))
            return nullptr;
        return row;
    }
    return nullptr;
}

bool pvs_display_has_extended_rows(const LauncherModel *m)
{
    // Decides whether video_draw may use the fixed, non-scrolling box. An offered setting that
    // adds rows but is not listed here could be cut off at the bottom of that box. Counts and
    // masks count as offered as soon as they are above or different from zero.
    return m->window_width_offered || m->renderer_offered || m->internal_resolution_offered ||
           m->antialiasing_offered || m->texture_filter_offered || m->screen_model_offered ||
           m->scanlines_offered || m->fmv_filter_offered || m->presentation_target_offered ||
           m->skip_fmv_offered || m->rewind_offered || m->aspect_option_count > 0 || m->aspect_mask != 0 ||
           m->shaders_offered || m->scaling_filter_offered || m->affine_filter_offered ||
           m->frame_blend_offered || m->vsync_offered || m->run_ahead_offered || m->screen_layout_count > 0 ||
           m->integer_scaling_offered || m->hd_textures_offered;
}

bool pvs_audio_has_extended_rows(const LauncherModel *m)
{
    // The same test for audio_draw: a single listed option or device already switches "audio" to
    // the height of its content.
    return m->spu_hq_offered || m->audio_option_count > 0 || m->audio_device_count > 0;
}
