// Drawing helpers of the widget kit: section headers, glow, pictures and
// the cartridge placeholder, verdict marks, checklist rows, the download
// button.
#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "launcher/ui/widget_kit.h"

namespace {

// A null theme falls back to the current one, so a current theme has to be set before a widget is
// drawn without its own.
const LauncherTheme &theme_or_current(const LauncherTheme *theme)
{
    return theme ? *theme : *pvs_theme_current();
}

// GetColorU32 also multiplies in the style's global Alpha, so hand-drawn shapes fade together with
// the ordinary Dear ImGui items around them.
ImU32 colour(const float c[4])
{
    return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3]));
}

// The cartridge drawn in place of a missing cover, e wide and a high.
void draw_cartridge_placeholder(ImDrawList *dl, ImVec2 p, float e, float a, const LauncherTheme &t)
{
    dl->AddRectFilled(p, ImVec2(p.x + e, p.y + a), colour(t.panel_alt), 6.0f);
    dl->AddRect(p, ImVec2(p.x + e, p.y + a), colour(t.border), 6.0f, 0, 1.0f);
    // The body is sized from the width alone and then centred: e = 100 and a = 140 give c = 52 and
    // v = 54.08, placed 24 from the left and 42.96 from the top.
    float c = 0.52f * e, v = 1.04f * c;
    ImVec2 q(p.x + (e - c) / 2.0f, p.y + (a - v) / 2.0f);
    dl->AddRectFilled(q, ImVec2(q.x + c, q.y + v), colour(t.accent_dark), 0.1f * c);
    // Each contact is 0.12c wide, and the last ends at 0.8c, so both side margins are 0.2c. They
    // start slightly above the body and are drawn after it, or the body would cover their lower
    // part.
    for (float left : {0.2f, 0.44f, 0.68f}) {
        ImVec2 c0(q.x + left * c, q.y - 0.05f * v), c1(q.x + (left + 0.12f) * c, q.y + 0.1f * v);
        dl->AddRectFilled(c0, c1, colour(t.accent), 0.03f * c);
    }
    // The inset keeps 0.16 of the body free at the left, right and bottom. Its top at 0.3v stays
    // below the contacts, which end at 0.1v.
    dl->AddRectFilled(ImVec2(q.x + 0.16f * c, q.y + 0.3f * v), ImVec2(q.x + c - 0.16f * c, q.y + v - 0.16f * v),
                      colour(t.panel), 0.04f * c);
}

// Only paints, without submitting an item, so the caller must reserve the x by x square itself.
// All offsets scale with x, but the stroke stays at least 1 unit thick so that small icons keep
// visible lines.
void draw_download_icon(ImDrawList *dl, ImVec2 centre, float x, ImU32 col)
{
    float cx = centre.x, cy = centre.y, g = 0.3f * x, f = 0.24f * x, th = std::max(1.0f, 0.09f * x);
    dl->AddLine(ImVec2(cx, cy - g), ImVec2(cx, cy + 0.35f * g), col, th);
    // The shaft runs down to 0.35g, past the head's flat edge at 0.05g, so the two overlap and
    // leave no gap.
    dl->AddTriangleFilled(ImVec2(cx - f, cy + 0.05f * g), ImVec2(cx + f, cy + 0.05f * g), ImVec2(cx, cy + 0.62f * g),
                          col);
    // For x = 20, g is 6 and f is 4.8: the tray reaches 6.48 to each side and its floor lies 4.8
    // below the centre, just under the arrow tip at 3.72.
    float hw = 1.35f * f, bottom = cy + 0.8f * g, top = cy + 0.42f * g;
    dl->AddLine(ImVec2(cx - hw, bottom), ImVec2(cx + hw, bottom), col, th);
    dl->AddLine(ImVec2(cx - hw, bottom), ImVec2(cx - hw, top), col, th);
    dl->AddLine(ImVec2(cx + hw, bottom), ImVec2(cx + hw, top), col, th);
}

} // namespace

void pvs_widget_section_header(const char *title)
{
    const LauncherTheme &t = *pvs_theme_current();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float fs = ImGui::GetFontSize();
    ImU32 col = colour(t.highlight);
    dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * fs), ImVec2(p.x + 3.0f, p.y + 0.9f * fs), col, 1.5f);
    float x = p.x + 10.0f;
    // Letter spacing is made by drawing each char as a string of its own and advancing by its
    // width plus 2.2. One byte counts as one letter, so this relies on single-byte (ASCII) titles.
    for (const char *c = title ? title : ""; *c; c++) {
        char letter[2] = {*c, '\0'};
        dl->AddText(ImVec2(x, p.y), col, letter);
        x += ImGui::CalcTextSize(letter).x + 2.2f;
    }
    // Draw list calls do not move the layout cursor; without this item the next widget would land
    // on top of the title.
    ImGui::Dummy(ImVec2(x - p.x, fs));
    ImGui::Spacing();
}

void pvs_widget_glow_rect(ImDrawList *draw_list, ImVec2 min, ImVec2 max, float base_rounding, ImVec4 col,
                          float intensity, int layers)
{
    if (!draw_list || layers < 1)
        return;
    float b = intensity * 0.1f;
    // Goes from the largest rectangle to the smallest, with alpha rising inwards. With 4 layers,
    // intensity 1 and an opaque colour, the outermost grows by 8 at alpha 0.025 and the innermost
    // by 2 at alpha 0.1. The rectangles are filled, so whatever should sit on the glow must be
    // drawn afterwards.
    for (int k = layers; k >= 1; k--) {
        float grow = 2.0f * (float)k;
        ImVec4 c = col;
        c.w = col.w * (float)(layers - k + 1) * b / (float)layers;
        draw_list->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                                 ImGui::GetColorU32(c), base_rounding + grow);
    }
}

void pvs_widget_image_contain_id(uint32_t texture_id, int width, int height, float box_width, float box_height)
{
    if (texture_id == 0 || width < 1 || height < 1) {
        ImGui::Dummy(ImVec2(box_width, box_height));
        return;
    }
    // The smaller ratio keeps the whole picture inside the box: 320x240 in 100x100 gives 0.3125,
    // so 100x75. The item then takes the scaled size, whereas a missing picture reserves the full
    // box.
    float s = std::min(box_width / (float)width, box_height / (float)height);
    ImGui::Image(ImTextureRef((ImTextureID)texture_id), ImVec2((float)width * s, (float)height * s));
}

// Here a is the box height and b the box width, the reverse of the order in
// pvs_widget_image_contain_id.
void pvs_widget_draw_image_fit_id(uint32_t texture_id, int width, int height, float a, float b)
{
    const LauncherTheme &t = *pvs_theme_current();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    if (texture_id == 0 || width < 1 || height < 1) {
        // Keeps a cover-like shape within the box: a = 200 and b = 300 give e = 144, shifted right
        // by 78.
        float e = std::min(b, 0.72f * a);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (b - e) / 2.0f);
        draw_cartridge_placeholder(dl, ImGui::GetCursorScreenPos(), e, a, t);
        ImGui::Dummy(ImVec2(e, a));
        return;
    }
    // Tries the full height first and falls back to the full width if that is too wide. A 640x480
    // picture with a = 120 and b = 100 would need 160, so it becomes 100x75.
    float g = a * (float)width / (float)height;
    float w = g, h = a;
    if (b < g) {
        w = b;
        h = b * (float)height / (float)width;
    }
    // The shift must come before the screen position is read, since p anchors both the picture and
    // its border. Centring is horizontal only, and the row takes the height h, which can be less
    // than a.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (b - w) / 2.0f);
    ImVec2 p = ImGui::GetCursorScreenPos();
    dl->AddImageRounded(ImTextureRef((ImTextureID)texture_id), p, ImVec2(p.x + w, p.y + h), ImVec2(0, 0),
                        ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
    dl->AddRect(p, ImVec2(p.x + w, p.y + h), colour(t.border), 4.0f, 0, 1.0f);
    ImGui::Dummy(ImVec2(w, h));
}

ImU32 pvs_widget_color_alpha(const float c[4], float alpha)
{
    return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3] * alpha));
}

void pvs_widget_verdict_mark(int verdict, const LauncherTheme *theme)
{
    const LauncherTheme &t = theme_or_current(theme);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float fs = ImGui::GetFontSize(), cy = p.y + fs / 2.0f;
    // Only the lowest bit decides: 1 and 3 draw the tick, 0 and 2 the cross.
    if (verdict & 1) {
        ImVec2 pts[3] = {ImVec2(p.x + 0.16f * fs, cy), ImVec2(p.x + 0.4f * fs, cy + 0.26f * fs),
                         ImVec2(p.x + 0.84f * fs, cy - 0.26f * fs)};
        dl->AddPolyline(pts, 3, colour(t.ok), 0, 2.0f);
    } else {
        ImU32 col = colour(t.warn);
        dl->AddLine(ImVec2(p.x + 0.22f * fs, cy - 0.24f * fs), ImVec2(p.x + 0.78f * fs, cy + 0.24f * fs), col, 2.0f);
        dl->AddLine(ImVec2(p.x + 0.78f * fs, cy - 0.24f * fs), ImVec2(p.x + 0.22f * fs, cy + 0.24f * fs), col, 2.0f);
    }
    ImGui::Dummy(ImVec2(fs, fs));
}

// Needs an open table with at least two columns, or three when show_mark is set; verdict is
// ignored otherwise.
void pvs_widget_table_row(const char *label, const char *value, const LauncherTheme *theme, bool show_mark,
                          int verdict)
{
    const LauncherTheme &t = theme_or_current(theme);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(t.text_muted[0], t.text_muted[1], t.text_muted[2], t.text_muted[3]));
    ImGui::TextUnformatted(pvs_widget_label(label));
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(pvs_widget_label(value));
    if (show_mark) {
        ImGui::TableSetColumnIndex(2);
        pvs_widget_verdict_mark(verdict, &t);
    }
}

bool pvs_widget_download_button(const char *id, float x, bool enabled, const LauncherTheme *theme,
                                const char *tooltip)
{
    const LauncherTheme &t = theme_or_current(theme);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImVec2 centre(p.x + x / 2.0f, p.y + x / 2.0f);
    // The disabled form reserves the same square, so the layout does not shift, but it has no
    // hover, tooltip or click.
    if (!enabled) {
        ImGui::Dummy(ImVec2(x, x));
        draw_download_icon(dl, centre, x, pvs_widget_color_alpha(t.text_muted, 0.45f));
        return false;
    }
    // Submitted before anything is painted because the hover state picks the colours. Buttons that
    // share an ID scope need distinct ids, as a null id always becomes "##download".
    bool pressed = ImGui::InvisibleButton(id ? id : "##download", ImVec2(x, x));
    bool hovered = ImGui::IsItemHovered();
    if (hovered)
        dl->AddRectFilled(p, ImVec2(p.x + x, p.y + x), pvs_widget_color_alpha(t.accent, 0.14f), 0.2f * x);
    draw_download_icon(dl, centre, x, colour(hovered ? t.accent : t.text));
    if (hovered && tooltip && *tooltip)
        pvs_widget_tooltip(tooltip);
    return pressed;
}

// Moves only the cursor, so call it right before the item: a row of 40 and an item of 20 lower it
// by 10. An item taller than the row moves it up.
void pvs_widget_center_vertically(float row_height, float item_height)
{
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (row_height - item_height) / 2.0f);
}
