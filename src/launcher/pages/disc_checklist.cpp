// The disc checklist: the verdict on the chosen disc with its icon, the
// disc selection of a multi-disc set, and the table of what was checked
// (serial, region, ISO header, SBI file and, for netplay, the tracks).
#include "launcher/pages/bios_popups.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "launcher/disc_set.h"
#include "launcher/launcher_frame.h"
#include "launcher/ui/widget_kit.h"

namespace {

// Shows the result of the disc check from top to bottom: verdict line, disc choice, table of
// checks and a track note. pvs_page_disc_checklist calls these four in that order each time it is
// drawn, and each places itself at the ImGui cursor the previous one left. All of them read the
// same LauncherModel, and nothing is kept between calls. The selection and the track note decide
// for themselves whether they have anything to show. A change to the model goes through
// pvs_disc_select, when the user picks another disc.
const char kDash[] = "\xE2\x80\x94";
const float kBadColour[4] = {0.945f, 0.322f, 0.322f, 1.0f};

// These values index the verdicts array in icon_texture, so they must keep its order.
enum { kIconOk = 0, kIconWarn = 1, kIconBad = 2, kIconNone = 3 };

// The colour is not copied: it points into the theme or at kBadColour, so a Verdict must not
// outlive the theme it was made from.
struct Verdict {
    const char *text;
    const float *colour;
    int icon;
    bool verified;
};

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

bool file_chosen(const LauncherModel *m)
{
    return m->file_chosen != 0;
}

Verdict verdict_of(const LauncherModel *m, const LauncherTheme *t)
{
    // Tested before the verdict, so a result left in the model is not shown when no disc is
    // chosen.
    if (!file_chosen(m))
        return {"No disc selected", t->text_muted, kIconNone, false};
    switch (m->disc_identity.verdict) {
    case 1:
        return {"Disc verified", t->ok, kIconOk, true};
    case 2:
        return {"Disc verified (warnings)", t->warn, kIconWarn, false};
    case 3:
        return {"Disc verification failed", kBadColour, kIconBad, false};
    default:
        return {"Disc not recognized", t->warn, kIconNone, false};
    }
}

LauncherTexture icon_texture(int icon)
{
    const PvsLauncherTextures *all = pvs_launcher_textures();
    return all ? all->verdicts[icon] : LauncherTexture{0, 0, 0};
}

// The icon, 6 units and the text, centred in the width.
void verdict_line(const LauncherModel *m, const LauncherTheme *t, float width)
{
    Verdict v = verdict_of(m, t);
    LauncherTexture tex = icon_texture(v.icon);
    float fs = ImGui::GetFontSize();
    float icon_h = 1.35f * fs;
    // Keeps the picture's proportions and avoids dividing by zero: at font size 20 the icon is 27
    // high, and a 64x32 texture becomes 54 wide.
    float icon_w = tex.height > 0 ? icon_h * float(tex.width) / float(tex.height) : icon_h;
    // Without a texture, a chosen disc gets the drawn mark, one font size wide; if no disc is
    // chosen either, the space is left blank.
    bool chevron = tex.id == 0 && file_chosen(m);
    if (chevron)
        icon_w = fs;
    ImVec2 text_size = ImGui::CalcTextSize(v.text);
    float line_w = icon_w + 6.0f + text_size.x;
    float x0 = ImGui::GetCursorPosX() + std::max(0.0f, (width - line_w) / 2.0f);
    float y0 = ImGui::GetCursorPosY();
    float row_h = std::max(icon_h, text_size.y);
    ImGui::SetCursorPos(ImVec2(x0, y0 + (row_h - (chevron ? fs : icon_h)) / 2.0f));
    if (tex.id != 0) {
        ImGui::Image(ImTextureID(uintptr_t(tex.id)), ImVec2(icon_w, icon_h));
    } else if (chevron) {
        pvs_widget_verdict_mark(v.verified ? 1 : 0, t);
    } else {
        ImGui::Dummy(ImVec2(icon_w, icon_h));
    }
    ImGui::SetCursorPos(ImVec2(x0 + icon_w + 6.0f, y0 + (row_h - text_size.y) / 2.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(v.colour));
    ImGui::TextUnformatted(v.text);
    ImGui::PopStyleColor();
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX(), y0 + row_h));
    // Dear ImGui wants an item after a cursor move before it extends the window, so this empty one
    // makes the row's height count.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

void disc_selection(LauncherModel *m, const LauncherTheme *t, float width)
{
    int count = pvs_disc_count(m);
    if (m->file_locked || count <= 1)
        return;
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextUnformatted(pvs_widget_label("Disc Selection"));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    int current = pvs_disc_current(m);
    std::string preview = current >= 0 ? pvs_disc_label(m, current) : "";
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##disc_selection", preview.c_str())) {
        for (int i = 0; i < count; i++) {
            ImGui::PushID(i);
            bool selected = i == current;
            if (ImGui::Selectable(pvs_disc_label(m, i), selected) && !selected)
                pvs_disc_select(m, i);
            if (selected)
                ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
}

const char *or_dash(const char *text)
{
    return text && text[0] ? text : kDash;
}

const char *sbi_text(int state)
{
    return state == 2 ? "OK" : state == 1 ? "Missing" : "N/A";
}

void checklist_table(const LauncherModel *m, const LauncherTheme *t, float width)
{
    const DiscIdentity &d = m->disc_identity;
    bool chosen = file_chosen(m);
    // A note without a count still gets the row, and the count then shows as the dash.
    bool tracks_row = m->netplay_available && chosen && (d.track_count > 0 || d.note[0]);
    float key_w = std::max(96.0f, ImGui::CalcTextSize("ISO header").x + 18.0f);
    if (!ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0.0f)))
        return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key_w);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
    pvs_widget_table_row("Serial", chosen ? or_dash(d.serial) : kDash, t, chosen, d.serial[0] ? 1 : 0);
    pvs_widget_table_row("Region", chosen ? or_dash(d.region) : kDash, t, chosen, d.region[0] ? 1 : 0);
    pvs_widget_table_row("ISO header", chosen ? (d.header_ok ? "OK" : "Mismatch") : kDash, t, chosen,
                         d.header_ok ? 1 : 0);
    // State 0 reads N/A and passes false, like an unchosen disc; state 1 passes true with 0, state
    // 2 true with 1.
    pvs_widget_table_row("SBI File", chosen ? sbi_text(d.sbi_state) : kDash, t, chosen && d.sbi_state != 0,
                         d.sbi_state == 2 ? 1 : 0);
    if (tracks_row) {
        std::string count = d.track_count > 0 ? std::to_string(d.track_count) : kDash;
        pvs_widget_table_row("Tracks", count.c_str(), t, true, d.tracks_ok ? 1 : 0);
    }
    ImGui::EndTable();
}

void track_message(const LauncherModel *m, const LauncherTheme *t)
{
    const DiscIdentity &d = m->disc_identity;
    if (!m->netplay_available || !file_chosen(m) || !d.note[0] || d.tracks_ok)
        return;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
    // A wrap position of 0 wraps at the right edge of the content area.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(d.note);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

} // namespace

extern "C" void pvs_page_disc_checklist(LauncherModel *m, const LauncherTheme *theme, float width)
{
    if (!m)
        return;
    // Lives for the whole call, since t and the Verdict's colour may point into it.
    LauncherTheme fallback = pvs_theme_default();
    const LauncherTheme *t = theme ? theme : &fallback;
    verdict_line(m, t, width);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    disc_selection(m, t, width);
    checklist_table(m, t, width);
    track_message(m, t);
}
