// The game section of the dashboard, drawn from the model every frame.
#include "launcher/pages/game_section.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/bios_choice.h"
#include "launcher/disc_set.h"
#include "launcher/launcher_frame.h"
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/pages/cover_gallery.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/pages.h"
#include "launcher/rom_select.h"
#include "launcher/ui/widget_kit.h"

namespace {

// Draws one child window from top to bottom: cover, verdict, file details, file buttons, warnings,
// patch offer and saves. The cover comes first but gets only the height the rest leaves over, so
// pvs_section_game_reserved_height must predict what the later draw functions will show and has to
// change along with them. Nothing is cached here; conditions are read again from the model each
// frame, and button clicks act at once through the selection, the dialogs or the patch calls. The
// text and size helpers outside the anonymous namespace draw nothing themselves.
constexpr float kCoverMax = 368.0f, kCoverMin = 96.0f;

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

bool nonempty(const char *s)
{
    return s && s[0];
}

// A model without a profile counts as not disc based and takes the single-file path throughout.
bool is_disc_profile(const LauncherModel *m)
{
    return m->profile && m->profile->disc_based;
}

bool has_passcodes(const LauncherModel *m)
{
    return nonempty(m->passcode_text_path) || nonempty(m->passcode_save_path);
}

bool has_saves(const LauncherModel *m)
{
    return nonempty(m->battery_save_path) || has_passcodes(m);
}

// The name test comes first, so wherever this is true bios_name is neither null nor empty;
// draw_needs relies on that when it builds a string from it.
bool bios_missing(const LauncherModel *m)
{
    return nonempty(m->bios_name) && pvs_bios_missing(m);
}

void coloured_wrapped(const float colour[4], const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    // Position 0 wraps at the right edge of the content area. Both pushes need their pops, or wrap
    // and colour would leak into later items.
    ImGui::PushTextWrapPos(0.0f);
    // Unformatted, so a percent sign in a message is shown and not read as a format.
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

float wrapped_height(const char *text, float width)
{
    // ImGui measures an empty string as one line high, which would reserve space for a message
    // that is not drawn.
    if (!nonempty(text))
        return 0.0f;
    return ImGui::CalcTextSize(text, nullptr, false, width).y;
}

void draw_cover(LauncherModel *m, float avail)
{
    const ImGuiStyle &style = ImGui::GetStyle();
    PvsGameMeasures measures;
    measures.item_spacing_y = style.ItemSpacing.y;
    // Measured with the width the text will later wrap at, so the reserved height fits the real
    // number of lines.
    measures.job_text_height = wrapped_height(m->job_message, avail);
    measures.identification_text_height = wrapped_height(m->verify_message, avail);
    float reserved = pvs_section_game_reserved_height(m, measures);
    float h = pvs_section_game_cover_height(pvs_page_state().dashboard_window_height, style.WindowPadding.y, reserved);
    // Below 96 the cover and the gap under it are left out entirely, which gives the space to the
    // controls.
    if (h < kCoverMin)
        return;
    if (is_disc_profile(m)) {
        pvs_page_cover_gallery(m, h, avail);
    } else {
        const PvsLauncherTextures *t = pvs_launcher_textures();
        // An empty texture stands in while no textures exist, so the draw call gets the same
        // height and width either way.
        LauncherTexture none{};
        pvs_widget_draw_image_fit(t ? t->boxart : none, h, avail);
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
}

void draw_verdict(LauncherModel *m, const LauncherTheme *t, float avail)
{
    // Disc profiles show a checklist instead, so neither verify_message nor the copy button
    // appears for them.
    if (is_disc_profile(m)) {
        pvs_section_game_disc_checklist(m, t, avail);
        return;
    }
    bool verified = pvs_file_verified(m);
    char label[64];
    pvs_verify_status_label(m, label, int(sizeof label));
    const char *shown = pvs_widget_label(label);
    // Counts the mark as one font size wide plus the 6 pixel gap, which must match the SameLine
    // spacing below. With avail 300, font 16 and text 100 the line is 122 and moves right by 89; a
    // line wider than avail stays at the left edge.
    float line = ImGui::GetFontSize() + 6.0f + ImGui::CalcTextSize(shown).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - line) / 2.0f));
    pvs_widget_verdict_mark(verified ? 1 : 0, t);
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, vec(verified ? t->ok : t->warn));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    if (!m->verify_message[0])
        return;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    coloured_wrapped(t->text_muted, m->verify_message);
    if (ImGui::SmallButton(pvs_page_label("Copy details"))) {
        char summary[2048];
        pvs_identification_summary(m, summary, int(sizeof summary));
        ImGui::SetClipboardText(summary);
    }
    // Refers to the last item drawn, so it must follow the button with no other item between them.
    if (ImGui::IsItemHovered())
        pvs_widget_tooltip(pvs_widget_label("Copy this file's checksums and the required ROM"));
}

// Valid only between BeginTable and EndTable. The key goes through pvs_widget_label, the value is
// shown as it is.
void meta_row(const LauncherTheme *t, const char *key, const char *value)
{
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextUnformatted(pvs_widget_label(key));
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
}

void draw_meta(LauncherModel *m, const LauncherTheme *t)
{
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    // EndTable may be called only when BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp))
        return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    char region[64];
    pvs_region_text(m, region, sizeof region);
    if (!is_disc_profile(m) && region[0])
        meta_row(t, "Region", region);
    char name[128];
    std::snprintf(name, sizeof name, "%s", m->file_display_name[0] ? m->file_display_name : "(none)");
    meta_row(t, "File", name);
    ImGui::EndTable();
}

// The chosen path goes to the selection; a cancel changes nothing.
PvsDialogCompletion select_chosen(LauncherModel *m)
{
    return [m](const char *path) {
        if (path && path[0])
            pvs_select_file(m, path);
    };
}

void draw_file_buttons(LauncherModel *m, const LauncherTheme *t, float avail)
{
    // A locked file shows only the notice; neither the normal nor the built-in button can start a
    // new choice.
    if (m->file_locked) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextDisabled("%s", pvs_widget_label("This disc was chosen before the game started. To change it, "
                                                   "quit and start again."));
        ImGui::PopTextWrapPos();
        return;
    }
    const char *const *patterns;
    int count;
    const char *filter;
    pvs_page_game_filter(m, &patterns, &count, &filter);
    std::string title;
    std::string label = pvs_section_game_file_button(m, &title);
    // The dispatch runs inside this click, so a native picker that fails here already makes the
    // fallback below appear in the same frame.
    if (ImGui::Button(pvs_page_label(label.c_str()), ImVec2(avail, 34.0f)))
        pvs_page_pick_game_file_with(m, title.c_str(), patterns, count, filter, false);
    const char *fallback = pvs_section_game_fallback_text();
    if (!fallback)
        return;
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextUnformatted(pvs_widget_label(fallback));
    ImGui::PopStyleColor();
    std::string builtin = pvs_section_game_builtin_button(m);
    if (ImGui::Button(pvs_page_label(builtin.c_str()), ImVec2(avail, 28.0f))) {
        char picker_title[64];
        std::snprintf(picker_title, sizeof picker_title, "Select %s", pvs_section_game_media_word(m));
        // Goes straight to the built-in browser without trying the native picker. The builder sets
        // no completion, so it is added before the request is moved away.
        FileDialogRequest r = pvs_page_game_file_dialog(m, picker_title, patterns, count, filter, false);
        r.completion = select_chosen(m);
        pvs_widget_request_file_dialog(m, std::move(r));
    }
}

void draw_needs(LauncherModel *m, const LauncherTheme *t)
{
    if (bios_missing(m)) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        std::string line = std::string(m->bios_name) + " " + pvs_widget_label("required");
        coloured_wrapped(t->warn, line.c_str());
        if (m->bios_status[0])
            coloured_wrapped(t->text_muted, m->bios_status);
        coloured_wrapped(t->text_muted, pvs_widget_label("Select it in Settings > System."));
    }
    // Independent of the BIOS warning; both can show together.
    if (m->job_message[0])
        coloured_wrapped(t->warn, m->job_message);
}

void draw_msu1_offer(LauncherModel *m, const LauncherTheme *t, float avail)
{
    if (!m->msu1_patch_pending)
        return;
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, vec(t->panel_alt));
    ImGui::PushStyleColor(ImGuiCol_Border, vec(t->warn));
    // Height 0 with AutoResizeY lets the block grow with its text and buttons.
    bool open = ImGui::BeginChild("msu1_patch_block", ImVec2(avail, 0.0f),
                                  ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY,
                                  ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // BeginChild has already used both colours, so they are popped at once and do not reach the
    // contents. This has to happen whether or not the child is open.
    ImGui::PopStyleColor(2);
    if (open) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
        ImGui::TextUnformatted(pvs_widget_label("MSU-1 patch available"));
        ImGui::PopStyleColor();
        coloured_wrapped(t->text_muted, nonempty(m->msu1_note)
                                            ? m->msu1_note
                                            : pvs_widget_label("An MSU-1 patch exists for this game. Patch a copy "
                                                               "beside your ROM (the original is never modified)?"));
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        // Measured inside the child, where borders and padding leave less than avail.
        float inner = ImGui::GetContentRegionAvail().x;
        if (ImGui::Button(pvs_page_label("Patch ROM"), ImVec2(inner, 32.0f)))
            pvs_msu1_write_patched_rom(m);
        ImGui::Dummy(ImVec2(0.0f, t->gap_tiny));
        if (ImGui::Button(pvs_page_label("Skip (Play Unpatched)"), ImVec2(inner, 32.0f)))
            pvs_msu1_patch_done(m);
    }
    // EndChild is owed for every BeginChild, even one that returned false.
    ImGui::EndChild();
}

void draw_saves(LauncherModel *m, const LauncherTheme *t)
{
    // Tested before the gap and separator, so a game without saves ends with no stray line.
    if (!has_saves(m))
        return;
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::PushStyleColor(ImGuiCol_Separator, vec(t->border));
    ImGui::Separator();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    pvs_section_game_saves(m, t);
}

} // namespace

const char *pvs_section_game_media_word(const LauncherModel *m)
{
    // Accepts a null model, unlike most helpers here; a missing or empty word also gives "ROM".
    return m && nonempty(m->media_word) ? m->media_word : "ROM";
}

float pvs_section_game_reserved_height(const LauncherModel *m, const PvsGameMeasures &measures)
{
    bool disc = is_disc_profile(m);
    // Each addition below mirrors a block drawn under its own condition. A cartridge with a
    // battery save and a pending patch, and nothing else, reserves 198 + 96 + 198 = 492.
    float sum = disc ? 372.0f : 198.0f;
    if (pvs_disc_count(m) >= 2)
        sum += 62.0f;
    if (nonempty(m->battery_save_path))
        sum += 96.0f;
    if (has_passcodes(m))
        sum += 96.0f;
    if (bios_missing(m))
        sum += 110.0f;
    if (m->msu1_patch_pending)
        sum += 198.0f;
    if (pvs_section_game_fallback_text())
        sum += 84.0f;
    // The measured text varies with wrapping: a 34 high message with spacing 8 adds 42.
    if (m->job_message[0])
        sum += measures.job_text_height + measures.item_spacing_y;
    // Skipped for discs because draw_verdict returns before it reaches this message.
    if (!disc && m->verify_message[0])
        sum += measures.identification_text_height + 40.0f;
    return sum;
}

float pvs_section_game_cover_height(float dashboard_height, float window_padding_y, float reserved)
{
    // With padding 12 and 372 reserved, a height of 900 leaves 504 and is capped to 368, 600 gives
    // 204, and 480 gives 84, which draw_cover rejects. The result can be negative; the caller's
    // minimum test handles that.
    return std::min(kCoverMax, dashboard_height - 2.0f * window_padding_y - reserved);
}

std::string pvs_section_game_file_button(const LauncherModel *m, std::string *picker_title)
{
    const char *word = pvs_section_game_media_word(m);
    const char *sbi = m->sbi_resolve_cb ? " / SBI" : "";
    // Stays 0 for fewer than two discs, and any number below 1 selects the texts without a number.
    int number = 0;
    if (pvs_disc_count(m) >= 2)
        number = pvs_disc_number(m, pvs_disc_current(m));
    char label[256], title[256];
    if (number >= 1) {
        // For the word "Disc", number 2 and an SBI callback, the button reads "Browse For Disc 2 /
        // SBI" and the picker title "Select Disc 2". Without a number the title keeps the SBI
        // ending.
        std::snprintf(label, sizeof label, "%s %s %d%s", "Browse For", word, number, sbi);
        std::snprintf(title, sizeof title, "Select %s %d", word, number);
    } else {
        std::snprintf(label, sizeof label, "%s %s%s", "Browse For", word, sbi);
        std::snprintf(title, sizeof title, "Select %s%s", word, sbi);
    }
    if (picker_title)
        *picker_title = title;
    // Limits the button to 47 bytes; the picker title is not cut by this.
    return std::string(label).substr(0, 47);
}

std::string pvs_section_game_builtin_button(const LauncherModel *m)
{
    std::string label = std::string("Browse For ") + pvs_section_game_media_word(m) + " (built-in)";
    return label.substr(0, 63);
}

// Null means no fallback is needed. Both the reserved height and the file buttons ask here, so the
// space and the extra button follow the same rule.
const char *pvs_section_game_fallback_text()
{
    // Comes before the desktop check because a picker can be present and still have failed.
    if (native_picker_failed)
        return "The desktop file picker could not run.";
    return pvs_desktop_picker_exists() ? nullptr : "No desktop file picker (zenity/kdialog) found.";
}

extern "C" void pvs_section_game(LauncherModel *m, const LauncherTheme *theme, bool fills_column)
{
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    // Without AutoResizeY, the zero size makes the child take the rest of the column; with it, the
    // child is as tall as its contents.
    ImGuiChildFlags flags = ImGuiChildFlags_Borders | (fills_column ? 0 : ImGuiChildFlags_AutoResizeY);
    if (!ImGui::BeginChild("game", ImVec2(0.0f, 0.0f), flags)) {
        ImGui::EndChild();
        return;
    }
    // Taken once before anything is drawn, so the cover, verdict and buttons share one width.
    float avail = ImGui::GetContentRegionAvail().x;
    draw_cover(m, avail);
    draw_verdict(m, t, avail);
    draw_meta(m, t);
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    draw_file_buttons(m, t, avail);
    draw_needs(m, t);
    draw_msu1_offer(m, t, avail);
    draw_saves(m, t);
    ImGui::EndChild();
}

extern "C" void pvs_section_game_draw(LauncherModel *m, const LauncherTheme *theme)
{
    // The column choice comes from the shared page state, so it must be set before this call to
    // affect the frame.
    pvs_section_game(m, theme, pvs_page_state().game_fills_column);
}
