// The dashboard and the settings page, laid out from the profile's section
// lists.
#include "launcher/model_accessors.h"
#include "launcher/pages/pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Rows of the section table for the current model. A null member means the section is not listed
// or not offered, and a column leaves it out.
struct DashboardRows {
    const SectionEntry *game, *controller, *save, *tpak, *identity;
};

// The rows are looked up again for each dashboard draw, so a section whose offer changes appears
// or vanishes with the next frame. Without a profile the list handed on is null.
DashboardRows dashboard_rows(const LauncherModel *m)
{
    const char *const *list = m->profile ? m->profile->dashboard_sections : nullptr;
    return {pvs_section_find(list, "game", m), pvs_section_find(list, "controller", m),
            pvs_section_find(list, "save", m), pvs_section_find(list, "tpak", m),
            pvs_section_find(list, "identity", m)};
}

void draw(const SectionEntry *row, LauncherModel *m, const LauncherTheme *t)
{
    if (row && row->draw)
        row->draw(m, t);
}

// Stacks game, controller, tpak, identity and save. Spacing goes before the controller only when a
// game section stands above it.
void one_column(const DashboardRows &r, LauncherModel *m, const LauncherTheme *t)
{
    pvs_page_state().game_fills_column = false;
    if (r.game)
        draw(r.game, m, t);
    if (r.controller) {
        if (r.game)
            ImGui::Spacing();
        draw(r.controller, m, t);
    }
    for (const SectionEntry *row : {r.tpak, r.identity, r.save})
        if (row) {
            ImGui::Spacing();
            draw(row, m, t);
        }
}

// The gap is drawn only together with its row, so an absent section leaves no hole in the column.
void spaced(const SectionEntry *row, float gap, LauncherModel *m, const LauncherTheme *t)
{
    if (!row)
        return;
    ImGui::Dummy(ImVec2(0.0f, gap));
    draw(row, m, t);
}

// With more than two players the column has a fixed height and the controller area scrolls inside
// it. Otherwise the column grows with its content.
void right_column_with_save(const DashboardRows &r, float start_avail, LauncherModel *m, const LauncherTheme *t)
{
    float gap = t->gap;
    PvsPageState &st = pvs_page_state();
    if (pvs_player_limit(m) > 2) {
        // The floor of 80 keeps the height positive. Dear ImGui reads a zero or negative child
        // height as relative to the room that is left.
        ImGui::BeginChild("dash_r", ImVec2(0.0f, std::max(start_avail, 80.0f)), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoScrollbar);
        // Leaves 300 and one gap below the controller area. With 700 available and a gap of 12 it
        // is 388 high, and it never drops under 100.
        float ctrl_h = std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - gap);
        ImGui::BeginChild("dash_ctrl", ImVec2(0.0f, ctrl_h), ImGuiChildFlags_None);
        draw(r.controller, m, t);
        ImGui::EndChild();
        spaced(r.tpak, gap, m, t);
        spaced(r.identity, gap, m, t);
        // The save section reads this flag through fill_mode() while it draws. It is reset right
        // after, so that no later draw sees it.
        st.save_fills_column = true;
        spaced(r.save, gap, m, t);
        st.save_fills_column = false;
        ImGui::EndChild();
        return;
    }
    ImGui::BeginChild("dash_r", ImVec2(0.0f, 0.0f), ImGuiChildFlags_AutoResizeY);
    draw(r.controller, m, t);
    spaced(r.tpak, gap, m, t);
    spaced(r.identity, gap, m, t);
    spaced(r.save, gap, m, t);
    ImGui::EndChild();
}

void two_columns(const DashboardRows &r, LauncherModel *m, const LauncherTheme *t)
{
    float gap = t->gap;
    float start_avail = ImGui::GetContentRegionAvail().y;
    PvsPageState &st = pvs_page_state();
    // One transparent child background serves both columns and the children opened inside them.
    // The pop at the end must stay on every path.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (r.save) {
        st.game_fills_column = false;
        if (r.game) {
            ImGui::BeginChild("dash_l", ImVec2(400.0f, 0.0f), ImGuiChildFlags_AutoResizeY);
            draw(r.game, m, t);
            ImGui::EndChild();
        }
        if (r.controller) {
            if (r.game)
                ImGui::SameLine(0.0f, gap);
            right_column_with_save(r, start_avail, m, t);
        }
    } else {
        if (r.game) {
            st.game_fills_column = true;
            // Height 0 without AutoResizeY takes all the height that is left, which matches the
            // flag set for the game section.
            ImGui::BeginChild("dash_l", ImVec2(400.0f, 0.0f), ImGuiChildFlags_None);
            draw(r.game, m, t);
            ImGui::EndChild();
            st.game_fills_column = false;
        }
        if (r.controller) {
            if (r.game)
                ImGui::SameLine(0.0f, gap);
            ImGui::BeginChild("dash_r", ImVec2(0.0f, 0.0f), ImGuiChildFlags_None);
            draw(r.controller, m, t);
            spaced(r.tpak, gap, m, t);
            spaced(r.identity, gap, m, t);
            ImGui::EndChild();
        }
    }
    ImGui::PopStyleColor();
}

// One child of the settings page's columns.
bool begin_column_child(const char *id, float width, bool fixed)
{
    // The colour pushed here is popped by end_column_child(), so each call needs its partner. That
    // holds when the result is false too, because Dear ImGui wants EndChild either way.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    bool open = fixed ? ImGui::BeginChild(id, ImVec2(width, 240.0f), ImGuiChildFlags_None)
                      : ImGui::BeginChild(id, ImVec2(width, 0.0f), ImGuiChildFlags_AutoResizeY);
    return open;
}

// After this call the child is the last item, so the settings page can read its bottom edge with
// GetItemRectMax().
void end_column_child()
{
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

} // namespace

bool pvs_dashboard_two_columns(float logical_width)
{
    return logical_width >= 820.0f;
}

// With a label 190 wide and a gap of 12, a column needs 190 + 150 + 36 = 376.
bool pvs_settings_two_columns(float column_width, float affine_label_width, float gap)
{
    return column_width >= affine_label_width + 150.0f + 3.0f * gap;
}

extern "C" void pvs_page_dashboard(LauncherModel *m, const LauncherTheme *t, float logical_width)
{
    pvs_page_state().dashboard_window_height = ImGui::GetWindowHeight();
    DashboardRows r = dashboard_rows(m);
    if (!pvs_dashboard_two_columns(logical_width))
        one_column(r, m, t);
    else
        two_columns(r, m, t);
}

// Video goes left and audio right, or below video in one column. Further right-column sections are
// stacked under audio by screen position, and hotkeys come last unless the loop has drawn them.
extern "C" void pvs_page_settings(LauncherModel *m, const LauncherTheme *t)
{
    if (m->is_snes)
        pvs_page_settings_notice(m, t);
    float gap = t->gap;
    float avail = ImGui::GetContentRegionAvail().x;
    // 800 available with a gap of 12 gives two columns of 394. When that is too narrow, the single
    // column takes the full width again.
    float w = (avail - gap) / 2.0f;
    bool two = pvs_settings_two_columns(w, ImGui::CalcTextSize("Affine background smoothing").x, gap);
    if (!two)
        w = avail;
    PvsPageState &st = pvs_page_state();
    // Must be set before any section draws, since the section bodies read it.
    st.settings_two_columns = two;

    const char *const *list = m->profile ? m->profile->settings_sections : nullptr;
    const SectionEntry *video = pvs_section_find(list, "video", m);
    const SectionEntry *audio = pvs_section_find(list, "audio", m);
    const SectionEntry *hotkeys = pvs_section_find(list, "hotkeys", m);
    bool psx = m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;

    ImVec2 page_left = ImGui::GetCursorScreenPos();
    // Both bottoms start at the page top, so a missing section counts as having no height.
    float left_bottom = page_left.y, right_bottom = page_left.y, right_x = page_left.x;
    if (video) {
        // The fixed height of 240 keeps both panels level. A panel with extended rows, or a single
        // column, sizes itself by its content instead.
        begin_column_child("set_l", w, two && !pvs_display_has_extended_rows(m));
        video->draw(m, t);
        end_column_child();
        left_bottom = ImGui::GetItemRectMax().y;
    }
    if (audio) {
        if (two && video)
            ImGui::SameLine(0.0f, gap);
        else if (video)
            ImGui::SetCursorScreenPos(ImVec2(page_left.x, left_bottom + gap));
        // Taken once the cursor is in place, so it is the left edge of audio in either layout. The
        // stacked sections reuse it.
        right_x = ImGui::GetCursorScreenPos().x;
        begin_column_child("set_r", w, two && !pvs_audio_has_extended_rows(m));
        audio->draw(m, t);
        end_column_child();
        right_bottom = ImGui::GetItemRectMax().y;
    }

    bool right_got_sections = false;
    bool hotkeys_drawn = false;
    for (const char *const *p = list; p && *p; p++) {
        const char *name = *p;
        if (!name[0] || !std::strcmp(name, "video") || !std::strcmp(name, "audio"))
            continue;
        bool is_hotkeys = std::strcmp(name, "hotkeys") == 0;
        // Outside the psx profile hotkeys are left to the last lines of this function.
        if (is_hotkeys && !psx)
            continue;
        const SectionEntry *row = pvs_section_find(list, name, m);
        if (!row || !(row->column == PVS_COLUMN_RIGHT || is_hotkeys))
            continue;
        if (is_hotkeys)
            hotkeys_drawn = true;
        // Without audio there is no right column to stack under, so the section is drawn in the
        // normal flow.
        if (!audio) {
            row->draw(m, t);
            continue;
        }
        // Each child needs its own ID. After the prefix, 41 bytes of the name fit and the rest is
        // cut off.
        char id[48];
        std::snprintf(id, sizeof id, "set_r_%s", name);
        ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + gap));
        begin_column_child(id, w, false);
        row->draw(m, t);
        end_column_child();
        right_bottom = ImGui::GetItemRectMax().y;
        right_got_sections = true;
    }
    if (right_got_sections) {
        // Continues below the taller column. The empty Dummy is needed because moving the cursor
        // alone does not extend the window's content.
        ImGui::SetCursorScreenPos(ImVec2(page_left.x, std::max(left_bottom, right_bottom) + gap));
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
    }
    if (hotkeys && !hotkeys_drawn)
        hotkeys->draw(m, t);
}
