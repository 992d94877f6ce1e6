// The "DISPLAY" block of the settings page: the full layout for hosts that
// offer the larger display settings, the compact one otherwise, and the
// aspect-ratio row both use.
#include "launcher/pages/section_rows.h"
#include "launcher/pages/settings_sections.h"

#include <algorithm>
#include <string>

#include "launcher/pages/pages.h"
#include "launcher/pending_entry_points.h"
#include "launcher/ui/widget_kit.h"

using namespace pvsrows;

namespace {

// Draws the display settings as a column of rows, most of which appear only when the model or a
// pvs_ query says that the host offers them. pvs_section_video asks pvs_video_full_layout which of
// two layouts to use, and each draws its rows in the order of its statements. A row usually reads
// the current value, draws its control and calls a setter or toggle only when the control reports
// a change; the thread rows flip their prefs directly. Several rows read a pref again after its
// toggle, so that dependent rows can follow at once.
const PvsComboItem kWindowScaleItems[6] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};

const char kRenderThreadTip[] = "Draws on a separate thread so the game keeps running while a frame renders.\n"
                                "Turn off if you see stutter or glitches. Applies at next launch.";
const char kPresentThreadTip[] = "Shows finished frames from another thread so waiting for the display never "
                                 "stalls drawing.\nNeeds Render thread. Applies at next launch.";
const char kSmoothMotionTip[] = "Adds extra in-between frames up to your display's refresh rate, made from the "
                                "camera.\nAdds up to one frame of delay. Needs Render thread. Applies at next launch.";
const char kFrameBlendTip[] = "Average each frame with the previous one.\nSteadies alternate-frame flicker "
                              "transparency\n(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.";
const char kInternalResTip[] = "Renders the game at this height, not an upscale.\nCost grows with the square of the "
                               "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
                               "starts.\nAuto renders at your monitor's resolution and steps down\nwhen the game would "
                               "miss frames, then back up.\nNetplay: your view only; other players are unaffected.";
const char kSupersamplingTip[] = "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay "
                                 "(OpenGL): present quality via GPU FBO;\nCPU VRAM authority stays at 1x for "
                                 "snaps/digests.";
const char kScanlinesTip[] = "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own "
                             "scanline pitch; cleanest when the\nwindow is at least twice the console's line count "
                             "tall.";
const char kVsyncFullTip[] = "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately "
                             "\xE2\x80\x94 lowest display latency, may tear.\nAdaptive: vsync while the game keeps up, "
                             "immediate when it drops below the refresh rate.\n\nThe runtime still paces frames to the "
                             "console's own rate either way, so Off does not run the game fast.";
// Leaves out the adaptive mode that the other VSync text explains, because the compact layout has
// a check box with two states in place of the three-entry combo.
const char kVsyncCompactTip[] = "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately "
                                "\xE2\x80\x94 lowest display latency, may tear.\n\nThe runtime still paces frames to "
                                "the console's own rate either way, so Off does not run the game fast.";
const char kRewindTip[] = "Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off "
                          "clears the stored history.";
const char kRewindBufferTip[] = "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more "
                                "history uses more memory.\nTakes effect on the next launch.";
const char kRewindIntervalTip[] = "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nSmaller intervals give "
                                  "finer control when choosing a moment.\nTakes effect on the next launch.";
const char kNearestTip[] = "Antialiasing is off, so video is presented with hard pixels.";

void window_scale_row(LauncherModel *m, const LauncherTheme *t)
{
    // A stored value below 1 is treated as 1, which has an entry in the list. The pick is compared
    // with this adjusted value, so merely drawing the row does not write to the model.
    int current = std::max(1, m->prefs.window_scale);
    int picked = pvs_widget_item_combo("Window scale", t, "##window_scale", kWindowScaleItems, 6, current);
    pvs_page_record_control("Window scale", true);
    if (picked != current)
        pvs_window_scale_set(m, picked);
}

// Label callback for cycle_row, used together with window_size_cycle when the host offers window
// widths.
const char *window_size_text(const LauncherModel *m)
{
    return pvs_window_size_label(m);
}

void window_size_cycle(LauncherModel *m)
{
    pvs_window_size_cycle(m);
}

// A combo over host-given labels; empty labels are skipped. Returns the
// chosen index, or current.
int label_combo(const LauncherTheme *t, const char *label, const char *id, int count,
                const char *(*item)(const LauncherModel *, int), const LauncherModel *m, int current)
{
    // Measures all the labels and not just the selected one, so the box keeps its width when the
    // choice changes.
    float widest = 0.0f;
    for (int i = 0; i < count; i++)
        if (item(m, i) && item(m, i)[0])
            pvs_widget_max_text_width(item(m, i), &widest);
    float width = pvs_widget_row_value_width(label, t, widest, true);
    pvs_widget_row_label_tooltip(label, t, width);
    ImGui::SetNextItemWidth(width);
    // An index out of range or a null label gives an empty preview, so a stale stored value cannot
    // read past the host's list.
    const char *preview = (current >= 0 && current < count && item(m, current)) ? item(m, current) : "";
    int picked = current;
    if (ImGui::BeginCombo(id, pvs_widget_label(preview))) {
        for (int i = 0; i < count; i++) {
            const char *text = item(m, i);
            if (!text || !text[0])
                continue;
            // The index goes into the id, so two entries with the same text remain separate
            // choices.
            ImGui::PushID(i);
            // Picking the entry that is already selected returns the same index, and the callers
            // then see no change and call no setter.
            if (ImGui::Selectable(pvs_widget_label(text), i == current))
                picked = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    pvs_page_record_control(label, true);
    return picked;
}

void renderer_row(LauncherModel *m, const LauncherTheme *t)
{
    int picked = label_combo(t, "Renderer", "##renderer", pvs_renderer_count(m), pvs_renderer_item, m,
                             m->prefs.renderer);
    // The hover test applies to the last item drawn, so it has to come before the help text below.
    // The tooltip gives the renderer's label even where the box is too narrow for it.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        pvs_widget_tooltip(pvs_widget_label(pvs_renderer_label(m)));
    if (picked != m->prefs.renderer)
        pvs_renderer_set(m, picked);
    // Asked for after the setter has run, so the help can already match a choice made in this
    // draw.
    const char *help = pvs_renderer_help(m);
    if (help && help[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
        ImGui::TextUnformatted(help);
        ImGui::PopStyleColor();
    }
}

void internal_resolution_row(LauncherModel *m, const LauncherTheme *t)
{
    // The combo works with an index supplied by a function, not with a raw pref, and the setter
    // below takes an index into the same list.
    int current = pvs_internal_resolution_index(m);
    int picked = label_combo(t, "Internal resolution", "##internal_resolution", pvs_internal_resolution_count(m),
                             pvs_internal_resolution_item, m, current);
    tooltip_delayed(kInternalResTip);
    if (picked != current)
        pvs_internal_resolution_set(m, picked);
    const char *help = pvs_internal_resolution_help(m);
    if (help && help[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
        // A wrap position of 0 breaks the text at the edge of the content region, so long help
        // does not run out of the window.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(help);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
}

// Gives the row's label with the forced case included, so that the width measured in fmv_row
// covers the text its disabled button shows.
const char *fmv_label_or_nearest(const LauncherModel *m)
{
    return pvs_video_fmv_forced_nearest(m) ? "Nearest" : pvs_fmv_filter_label(m);
}

// Normally a plain cycle row. While pvs_video_fmv_forced_nearest holds, a disabled "Nearest"
// button with an explanation takes its place. The stored filter is not touched, so the earlier
// choice shows again once antialiasing is turned on.
void fmv_row(LauncherModel *m, const LauncherTheme *t)
{
    if (!pvs_video_fmv_forced_nearest(m)) {
        cycle_row(m, t, "FMV filtering", "fmv_filter", pvs_fmv_filter_cycle, pvs_fmv_filter_label);
        return;
    }
    float width = cycle_width(m, "FMV filtering", pvs_fmv_filter_cycle, fmv_label_or_nearest, t);
    pvs_widget_row_label_tooltip("FMV filtering", t, width);
    ImGui::PushID("fmv_filter");
    pvs_page_button("Nearest", ImVec2(width, 30.0f), false);
    tooltip_now(kNearestTip, true);
    ImGui::PopID();
}

void scanline_rows(LauncherModel *m, const LauncherTheme *t)
{
    pvs_widget_row_label("Scanlines", t, 0.0f);
    bool on = m->prefs.scanlines != 0;
    // The check box flips only the local copy; the model changes through the toggle call.
    if (ImGui::Checkbox("##scanlines", &on))
        pvs_scanlines_toggle(m);
    pvs_page_record_control("Scanlines", true);
    tooltip_delayed(kScanlinesTip);
    // Tests the pref and not the local copy, so the strength slider follows what the model holds
    // after the toggle.
    if (!m->prefs.scanlines)
        return;
    pvs_widget_row_label_tooltip("Scanline strength", t, 150.0f);
    ImGui::PushID("scanline_strength");
    int value = pvs_scanline_strength(m);
    ImGui::SetNextItemWidth(150.0f);
    // The range starts at 1, since turning the effect off is the job of the check box above.
    if (ImGui::SliderInt("##scanline_strength", &value, 1, 100, "%d%%"))
        pvs_scanline_strength_set(m, value);
    pvs_page_record_control("Scanline strength", true);
    ImGui::PopID();
}

void vsync_combo_row(LauncherModel *m, const LauncherTheme *t)
{
    // When this call returns true, the override row stands in for the control, and the stored mode
    // can't be changed from here.
    if (pvs_widget_vsync_overridden_row(m, t))
        return;
    int current = m->prefs.vsync;
    int picked = pvs_widget_item_combo("VSync", t, "##vsync_mode", kPvsVsyncItems, 3, current);
    pvs_page_record_control("VSync", true);
    tooltip_delayed(kVsyncFullTip);
    if (picked != current)
        pvs_vsync_set(m, picked);
}

void vsync_check_row(LauncherModel *m, const LauncherTheme *t)
{
    if (pvs_widget_vsync_overridden_row(m, t))
        return;
    // The value 2 is the one shown as unchecked; any other value, including a third mode chosen
    // elsewhere, shows as checked.
    if (check_row(t, "VSync", "##vsync", m->prefs.vsync != 2, true, kVsyncCompactTip))
        pvs_vsync_toggle(m);
}

void rewind_rows(LauncherModel *m, const LauncherTheme *t)
{
    if (check_row(t, "Rewind", "##rewind_enabled", m->prefs.rewind_enabled != 0, true, kRewindTip))
        pvs_rewind_toggle(m);
    // Read after the toggle, so the two rows below get the new state in the same draw. They are
    // passed this state but not skipped when rewind is off, which keeps the rows below them from
    // jumping.
    bool on = m->prefs.rewind_enabled != 0;
    cycle_row(m, t, "Rewind buffer", "rewind_buffer", pvs_rewind_buffer_cycle, pvs_rewind_buffer_label, on,
              kRewindBufferTip);
    cycle_row(m, t, "Rewind interval", "rewind_interval", pvs_rewind_interval_cycle, pvs_rewind_interval_label, on,
              kRewindIntervalTip);
}

// Last element of a folder path.
std::string last_component(const char *path)
{
    std::string s = path ? path : "";
    // Without this a path with a trailing separator would give an empty name: "packs/hd/" becomes
    // "packs/hd" and then yields "hd". The size check stops the loop before it empties the string.
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\'))
        s.pop_back();
    size_t cut = s.find_last_of("/\\");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

void hd_full_row(LauncherModel *m, const LauncherTheme *t)
{
    bool on = m->prefs.hd_textures != 0;
    if (ImGui::Checkbox(pvs_widget_label("HD textures"), &on))
        pvs_hd_textures_toggle(m);
    pvs_page_record_control("HD textures", true);
    ImGui::SameLine(0.0f, 14.0f);
    const char *dir = m->prefs.texture_pack_dir;
    // Only the folder's own name fits beside the check box; the full path is in the tooltip below.
    std::string name = dir[0] ? last_component(dir) : "(none selected)";
    char buffer[192];
    const char *cut = pvs_widget_ellipsize_left(name.c_str(), ImGui::GetContentRegionAvail().x, buffer, sizeof buffer);
    ImGui::AlignTextToFramePadding();
    muted(t, cut);
    // Refers to the name just drawn, so no other item may come between the two. Without a folder
    // there is no path to show.
    if (dir[0] && ImGui::IsItemHovered())
        pvs_widget_tooltip(dir);
}

void hd_compact_row(LauncherModel *m, const LauncherTheme *t)
{
    bool on = m->prefs.hd_textures != 0;
    if (ImGui::Checkbox(pvs_widget_label("HD texture pack"), &on))
        pvs_hd_textures_toggle(m);
    pvs_page_record_control("HD texture pack", true);
    // Unlike the row of the full layout, this one also lets the user choose the folder. The inner
    // callback ignores a null or empty path, which leaves the current folder in place.
    folder_browse(t, m->prefs.texture_pack_dir, "hd_pack", [m] {
        pvs_section_request(m, 2, "Select HD pack folder (contains hires.txt)", nullptr, 0, nullptr,
                            [m](const char *path) {
                                if (path && path[0])
                                    pvs_hd_pack_folder_set(m, path);
                            });
    });
}

void render_thread_rows(LauncherModel *m, const LauncherTheme *t)
{
    // Asked once, before the Render thread box is drawn. If a click on that box changes the
    // answer, the two rows below follow at the next draw.
    bool available = pvs_present_thread_available(m) != 0;
    if (check_row(t, "Render thread", "##render_thread", m->prefs.render_thread != 0, true, kRenderThreadTip))
        m->prefs.render_thread = m->prefs.render_thread ? 0 : 1;
    // An unavailable row is drawn with its stored value, and nothing here clears that value, so
    // the setting is kept for when the row becomes available again.
    if (check_row(t, "Present thread", "##present_thread", m->prefs.present_thread != 0, available,
                  kPresentThreadTip, true))
        m->prefs.present_thread = m->prefs.present_thread ? 0 : 1;
    if (check_row(t, "Smooth motion", "##frame_generation", m->prefs.frame_generation != 0, available,
                  kSmoothMotionTip, true))
        m->prefs.frame_generation = m->prefs.frame_generation ? 0 : 1;
}

// Draws at most one filter row, the first that applies. A host that offers both a scaling filter
// and a texture filter gets only "Scaling filter" in either layout. The linear check box is the
// fallback, and linear_filter_hidden removes even that.
void filter_rows(LauncherModel *m, const LauncherTheme *t, bool full)
{
    if (m->scaling_filter_offered)
        cycle_row(m, t, "Scaling filter", "scaling_filter", pvs_scaling_filter_cycle, pvs_scaling_filter_label);
    else if (full && m->texture_filter_offered)
        cycle_row(m, t, "Texture filtering", "texture_filter", pvs_texture_filter_cycle, pvs_texture_filter_label);
    else if (!m->linear_filter_hidden && check_row(t, "Linear filtering", "##filter", m->prefs.linear_filter != 0))
        pvs_linear_filter_toggle(m);
}

// The order of the statements is the order on the page, so moving one moves its row. A block that
// is not offered draws nothing and leaves no gap.
void full_layout(LauncherModel *m, const LauncherTheme *t)
{
    if (m->window_width_offered)
        cycle_row(m, t, "Window size", "window_size", window_size_cycle, window_size_text);
    else
        window_scale_row(m, t);
    // The flag has to stand before check_row: the call draws the row, and the && skips it for a
    // host that does not offer the setting. The same holds for the other conditions of this form.
    if (m->integer_scaling_offered &&
        check_row(t, "Integer scaling", "##intscale", m->prefs.integer_scaling != 0))
        pvs_integer_scaling_toggle(m);
    if (pvs_renderer_offered(m))
        renderer_row(m, t);
    // The combo of resolutions comes first. A host that sets only the model's flag gets the
    // older-style cycle row named "Supersampling" instead, so the two never appear together.
    if (pvs_internal_resolution_offered(m))
        internal_resolution_row(m, t);
    else if (m->internal_resolution_offered)
        cycle_row(m, t, "Supersampling", "supersampling", pvs_supersampling_cycle, pvs_supersampling_label, true,
                  kSupersamplingTip);
    pvs_widget_fullscreen_combo(m, t);
    pvs_page_record_control("Fullscreen", true);
    if (m->screen_layout_count > 0)
        cycle_row(m, t, "Screen layout", "screen_layout", pvs_screen_layout_cycle, pvs_screen_layout_label);
    pvs_section_aspect_ratio(m, t);
    filter_rows(m, t, true);
    if (m->frame_blend_offered &&
        check_row(t, "Frame blending", "##frame_blend", m->prefs.frame_blend != 0, true, kFrameBlendTip))
        pvs_frame_blend_toggle(m);
    if (m->antialiasing_offered)
        cycle_row(m, t, "Antialiasing", "antialiasing", pvs_antialiasing_cycle, pvs_antialiasing_label);
    if (m->fmv_filter_offered)
        fmv_row(m, t);
    if (m->affine_filter_offered &&
        check_row(t, "Affine background smoothing", "##affine_filter", m->prefs.affine_filter != 0))
        pvs_affine_filter_toggle(m);
    if (m->shaders_offered)
        pvs_section_shader_preset(m, t, 0.0f);
    if (m->screen_model_offered)
        cycle_row(m, t, "Screen model", "screen_model", pvs_screen_model_cycle, pvs_screen_model_label);
    if (m->scanlines_offered)
        scanline_rows(m, t);
    // Being offered is not enough here: with renderer 0 both rows are left out, whatever
    // frame_interpolation holds.
    if (m->presentation_target_offered && m->prefs.renderer != 0) {
        if (check_row(t, "Frame interpolation", "##fi", m->prefs.frame_interpolation != 0))
            pvs_frame_interpolation_toggle(m);
        // Read after the toggle above, so the target row appears or goes as soon as the pref
        // changes.
        if (m->prefs.frame_interpolation)
            cycle_row(m, t, "Presentation target", "presentation_target", pvs_presentation_target_cycle,
                      pvs_presentation_target_label);
    }
    // This layout gives the full list of three modes, where compact_layout has a check box.
    if (m->vsync_offered)
        vsync_combo_row(m, t);
    if (m->skip_fmv_offered && check_row(t, "Skip FMVs", "##skipfmv", m->prefs.skip_fmv != 0))
        pvs_skip_fmv_toggle(m);
    if (m->rewind_offered)
        rewind_rows(m, t);
    if (m->run_ahead_offered) {
        pvs_widget_run_ahead_row(m, t);
        pvs_page_record_control("Run-ahead", true);
    }
    if (m->hd_textures_offered)
        hd_full_row(m, t);
}

// Draws the shorter set of rows, in its own order. It has no checks for settings such as scanlines
// or rewind, because a host that offers one of those is sent to full_layout by
// pvs_video_full_layout.
void compact_layout(LauncherModel *m, const LauncherTheme *t)
{
    window_scale_row(m, t);
    // These rows belong to this layout alone; full_layout does not draw them even if the host
    // offers a render thread.
    if (pvs_render_thread_offered(m))
        render_thread_rows(m, t);
    pvs_widget_fullscreen_combo(m, t);
    pvs_page_record_control("Fullscreen", true);
    if (m->screen_layout_count > 0)
        cycle_row(m, t, "Screen layout", "screen_layout", pvs_screen_layout_cycle, pvs_screen_layout_label);
    pvs_section_aspect_ratio(m, t);
    if (m->integer_scaling_offered &&
        check_row(t, "Integer scaling", "##intscale", m->prefs.integer_scaling != 0))
        pvs_integer_scaling_toggle(m);
    filter_rows(m, t, false);
    if (m->affine_filter_offered &&
        check_row(t, "Affine background smoothing", "##affine_filter", m->prefs.affine_filter != 0))
        pvs_affine_filter_toggle(m);
    if (m->frame_blend_offered &&
        check_row(t, "Frame blending", "##frame_blend", m->prefs.frame_blend != 0, true, kFrameBlendTip))
        pvs_frame_blend_toggle(m);
    if (m->run_ahead_offered) {
        pvs_widget_run_ahead_row(m, t);
        pvs_page_record_control("Run-ahead", true);
    }
    if (m->vsync_offered)
        vsync_check_row(m, t);
    if (m->shaders_offered)
        pvs_section_shader_preset(m, t, 0.0f);
    if (m->hd_textures_offered)
        hd_compact_row(m, t);
}

// Callback for pvs_widest_choice_label. The user pointer must be a float holding the widest text
// so far, which each label may raise.
void measure_text(const char *label, void *user)
{
    pvs_widget_max_text_width(label, static_cast<float *>(user));
}

} // namespace

// One of these flags is enough to choose the full layout, and a null model gives false. The list
// names settings whose rows only full_layout draws. A new row of that kind needs its flag here
// too, or it would stay out of sight on a host that offers nothing else from the list. Settings
// drawn by both layouts, such as shaders or integer scaling, are left out.
bool pvs_video_full_layout(const LauncherModel *m)
{
    return m && (m->window_width_offered || pvs_renderer_offered(m) || m->internal_resolution_offered ||
                 m->antialiasing_offered || m->texture_filter_offered || m->screen_model_offered ||
                 m->scanlines_offered || m->fmv_filter_offered || m->presentation_target_offered ||
                 m->skip_fmv_offered || m->rewind_offered);
}

// Holds only when antialiasing is both offered and set to 0. On a host that does not offer it, a
// stored 0 has no effect and the FMV filter stays free to choose.
bool pvs_video_fmv_forced_nearest(const LauncherModel *m)
{
    return m && m->antialiasing_offered && m->prefs.antialiasing == 0;
}

extern "C" void pvs_section_video(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    pvs_widget_section_header("DISPLAY");
    // Decided anew at each draw, so a change in what the host offers switches the layout without
    // any state to reset.
    if (pvs_video_full_layout(m))
        full_layout(m, t);
    else
        compact_layout(m, t);
}

extern "C" void pvs_section_aspect_ratio(LauncherModel *m, const LauncherTheme *t)
{
    // Either a list of options or a nonzero mask is enough for the row to appear. The check is
    // made here, so both layouts can call this without a condition.
    if (!m || !t || !(m->aspect_option_count > 0 || m->aspect_mask != 0))
        return;
    const char *label = m->aspect_label && m->aspect_label[0] ? m->aspect_label : "Aspect ratio";
    float widest = 0.0f;
    pvs_widest_choice_label(m, pvs_aspect_cycle, pvs_aspect_label, measure_text, &widest);
    // The current label is measured as well, so it fits the button even if it is not among the
    // choices measured above.
    pvs_widget_max_text_width(pvs_aspect_label(m), &widest);
    float width = pvs_widget_row_value_width(label, t, widest, false);
    float row_width = width;
    // The marker counts towards the row but not towards the button. With a 120 pixel button and a
    // 90 pixel marker, the label leaves room for 120 + 8 + 90 = 218, and both fit on the line.
    if (m->aspect_experimental)
        row_width += 8.0f + ImGui::CalcTextSize("EXPERIMENTAL").x;
    pvs_widget_row_label_tooltip(label, t, row_width);
    ImGui::PushID("aspect_ratio");
    if (pvs_page_button(pvs_aspect_label(m), ImVec2(width, 30.0f)))
        pvs_aspect_cycle(m);
    // Has to be read before the marker is drawn, because the test always refers to the last item.
    bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal);
    ImGui::PopID();
    if (m->aspect_experimental) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::AlignTextToFramePadding();
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
        ImGui::TextUnformatted("EXPERIMENTAL");
        ImGui::PopStyleColor();
        // Hovering the marker counts the same as hovering the button, so either one brings up the
        // single help text below.
        hovered = hovered || ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal);
    }
    if (hovered && m->aspect_help && m->aspect_help[0])
        pvs_widget_tooltip(m->aspect_help);
}
