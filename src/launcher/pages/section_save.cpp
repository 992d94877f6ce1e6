// The dashboard's save section: the SAVES block (pass code and battery
// save) for cartridge titles, or the memory-card grid with the Quick Mods
// card for the disc console.
#include "launcher/pages/section_rows.h"
#include "launcher/pages/settings_sections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/launcher_frame.h"
#include "launcher/mod_files.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"
#include "launcher/passcode_file.h"
#include "launcher/pending_entry_points.h"
#include "launcher/save_media.h"
#include "launcher/ui/widget_kit.h"
#include "mods/mod_runtime.h"
#include "platform/posix/file_read.h"

namespace fs = std::filesystem;
using namespace pvsrows;

namespace {

// The three UTF-8 bytes of one character, spelled out so they do not depend on the source file's
// encoding.
const char kEllipsis[] = "\xE2\x80\xA6";

// The draft lives here between frames and stays apart from the model's pass code until Save. It
// holds 127 bytes and the terminator.
struct PasscodeEdit {
    bool editing = false;
    char text[128] = {};
};
// One edit state for the whole process. Only Save and Cancel end it, so leaving the page keeps an
// open edit and its draft.
PasscodeEdit g_passcode;

// Accepts both slash kinds: "saves/a\game.srm" gives "game.srm". Null gives an empty string, and
// so does a path ending in a slash.
std::string base_name(const char *path)
{
    std::string s = path ? path : "";
    size_t cut = s.find_last_of("/\\");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

// Size of the battery save, or -1 when there is none to read.
long long battery_save_size(const char *path)
{
    if (!path || !path[0])
        return -1;
    uint64_t size = 0;
    // The file is opened only to learn that it can be read and how large it is. A size of 0 still
    // counts as a save in battery_row.
    FILE *f = plat_open_bounded(path, UINT64_MAX, &size, nullptr);
    if (!f)
        return -1;
    std::fclose(f);
    return (long long)size;
}

// Shows either the stored code with Edit, or the input box with Save and Cancel. The save label is
// preferred, then the text label, then "Password".
void passcode_row(LauncherModel *m, const LauncherTheme *t)
{
    const char *label = m->passcode_save_label && m->passcode_save_label[0]   ? m->passcode_save_label
                        : m->passcode_text_label && m->passcode_text_label[0] ? m->passcode_text_label
                                                                              : "Password";
    ImGui::AlignTextToFramePadding();
    muted(t, label);
    ImGui::SameLine(0.0f, t->window_padding);
    float m1 = t->gap_small;
    if (g_passcode.editing) {
        // Leaves room for two buttons of 84 and two gaps, but keeps the box at least 80 wide.
        ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168.0f - 2.0f * m1));
        ImGui::InputText("##pwedit", g_passcode.text, sizeof g_passcode.text);
        ImGui::SameLine(0.0f, m1);
        if (pvs_page_button("Save", ImVec2(84.0f, 30.0f))) {
            pvs_passcode_save(m, g_passcode.text);
            // Editing ends whatever the save did. The row then shows the model's text again, not
            // the draft.
            g_passcode.editing = false;
        }
        ImGui::SameLine(0.0f, m1);
        if (pvs_page_button("Cancel", ImVec2(84.0f, 30.0f)))
            g_passcode.editing = false;
        return;
    }
    ImGui::AlignTextToFramePadding();
    if (m->passcode_text[0])
        ImGui::TextUnformatted(m->passcode_text);
    else
        muted(t, "(Not set)");
    ImGui::SameLine(0.0f, 0.0f);
    float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 84.0f;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right));
    if (pvs_page_button("Edit", ImVec2(84.0f, 30.0f))) {
        // Each edit starts from the model's text, so a cancelled draft does not come back. Longer
        // text is cut to fit the buffer.
        std::snprintf(g_passcode.text, sizeof g_passcode.text, "%s", m->passcode_text);
        g_passcode.editing = true;
    }
}

void battery_row(LauncherModel *m, const LauncherTheme *t)
{
    static const char *const kPatterns[] = {"*.srm", "*.sav"};
    float m1 = t->gap_small;
    const char *path = m->battery_save_path;
    // Checked anew on each draw, so the name and the Clear button follow an import or a removal
    // without further notice.
    bool has_save = battery_save_size(path) >= 0;
    ImGui::AlignTextToFramePadding();
    muted(t, "Save");
    ImGui::SameLine(76.0f);
    // Takes off both buttons, the gap between them and one wide gap: 400 left with gaps of 8 and
    // 12 gives the name 212.
    float room = ImGui::GetContentRegionAvail().x - 168.0f - m1 - t->gap;
    ImGui::AlignTextToFramePadding();
    if (has_save)
        ImGui::TextUnformatted(pvs_section_cut_right(base_name(path), room).c_str());
    else
        muted(t, "no save yet");
    ImGui::SameLine(0.0f, 0.0f);
    float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - (168.0f + m1);
    // Right-aligns the button pair. In a narrow row it starts where the text ends instead of
    // covering it.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right));
    if (pvs_page_button("Import", ImVec2(84.0f, 30.0f))) {
        // The import is for the ROM chosen now, the one PLAY starts.
        std::string save = path ? path : "";
        const char *selected = pvs_selected_file(m);
        std::string rom = selected ? selected : "";
        // The callback holds string copies, not model pointers. The result may arrive after the
        // model has changed, and it must still go to the save and ROM of this press.
        pvs_section_request(m, 0, "Import SRAM save", kPatterns, 2, "Battery save (.srm .sav)",
                            [save, rom](const char *chosen) {
                                if (chosen && chosen[0])
                                    pvs_sram_import(save.c_str(), chosen, rom.c_str());
                            });
    }
    ImGui::SameLine(0.0f, m1);
    // Without a readable save the button is greyed and returns false, so the removal is reached
    // only with a path that is not empty.
    if (pvs_page_button("Clear", ImVec2(84.0f, 30.0f), has_save))
        pvs_backup_and_remove_file(path);
}

// Scales the picture to height h. Without a usable texture it reserves the same kind of box, about
// 97 wide for h = 108, so the text beside it keeps its place. The height check also guards the
// division.
void memcard_picture(float h)
{
    const PvsLauncherTextures *tex = pvs_launcher_textures();
    if (tex && tex->memcard.id && tex->memcard.height > 0) {
        float w = h * (float)tex->memcard.width / (float)tex->memcard.height;
        pvs_widget_image_contain(tex->memcard, w, h);
    } else {
        ImGui::Dummy(ImVec2(h * 0.902439f, h));
    }
}

// Draws 15 squares with 14 gaps of 4, which is the 56 taken off. A width of 296 gives squares of
// 16, and 400 is capped at 18.
void block_strip(LauncherModel *m, const LauncherTheme *t, int slot, bool enabled)
{
    int flags = pvs_memcard_flags(m, slot);
    float q = std::min(18.0f, (ImGui::GetContentRegionAvail().x - 56.0f) / 15.0f);
    q = std::max(q, 1.0f);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // Shapes put straight into the draw list are not dimmed by the widget style, so a disabled
    // card is faded by hand.
    float alpha = enabled ? 1.0f : 0.4f * ImGui::GetStyle().Alpha;
    for (int b = 0; b < 15; b++) {
        ImVec2 a(p.x + b * (q + 4.0f), p.y), z(a.x + q, a.y + q);
        bool used = (flags >> b) & 1;
        dl->AddRectFilled(a, z, pvs_widget_color_alpha(used ? t->accent : t->control, alpha), 3.0f);
        dl->AddRect(a, z, pvs_widget_color_alpha(t->border, alpha), 3.0f, 0, 1.0f);
    }
    // Drawing into the list moves no cursor. This reserves the strip's area so that the next item
    // lands below it.
    ImGui::Dummy(ImVec2(15.0f * q + 56.0f, q));
}

// Filling needs the page's permission and more than 180 of height; below that the cards size
// themselves by content.
bool fill_mode()
{
    return pvs_page_state().save_fills_column && ImGui::GetContentRegionAvail().y > 180.0f;
}

// Carries the fill decision from pvs_section_save_draw into the card bodies, whose signature has
// no room for it. It is true only during that draw.
thread_local bool g_cells_fill = false;

} // namespace

// Lengthens the kept part one character at a time and stops at the first that is too wide with the
// ellipsis. If not even one fits, the ellipsis alone is returned, which may itself exceed the
// width.
std::string pvs_section_cut_right(const std::string &text, float width)
{
    if (ImGui::CalcTextSize(text.c_str()).x <= width)
        return text;
    std::string best = kEllipsis;
    for (size_t n = 1; n <= text.size(); n++) {
        // Byte n is the first one left out. If it continues a UTF-8 character, cutting here would
        // split that character.
        if (n < text.size() && ((unsigned char)text[n] & 0xC0) == 0x80)
            continue;  // only whole characters
        std::string candidate = text.substr(0, n) + kEllipsis;
        if (ImGui::CalcTextSize(candidate.c_str()).x > width)
            break;
        best = candidate;
    }
    return best;
}

// Only 1 and 2 are taken from the profile. Any other count, or no profile, gives 2, which fits the
// two slots the card section accepts.
int pvs_memcard_cards(const LauncherModel *m)
{
    int slots = (m && m->profile) ? m->profile->save_slots : 0;
    return (slots == 1 || slots == 2) ? slots : 2;
}

// Cells are 300 wide, or as wide as the region when that is narrower. With a gap of 8 and three
// cells, 930 fits three columns, 700 fits two and wraps the third, and 250 gives one cell of 250.
PvsCardGrid pvs_memcard_grid(float w, int cards, bool quick_mods, float m1)
{
    PvsCardGrid g;
    g.cells = cards + (quick_mods ? 1 : 0);
    int first_fit = std::max(1, (int)std::floor((w + m1) / (m1 + 300.0f)));
    g.cell_width = (first_fit == 1 && w < 300.0f) ? w : 300.0f;
    // No more columns than cells; the floor of 1 keeps the later modulo from dividing by zero.
    g.columns = std::min(g.cells, std::max(1, (int)std::floor((w + m1) / (g.cell_width + m1))));
    return g;
}

// Counts bits 0 to 14 and ignores the higher ones, so flags of 0x7 give 3 and the text "3 / 15".
int pvs_memcard_used_blocks(int flags)
{
    int n = 0;
    for (int b = 0; b < 15; b++)
        n += (flags >> b) & 1;
    return n;
}

std::string pvs_memcard_blocks_text(int flags)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d / 15", pvs_memcard_used_blocks(flags));
    return text;
}

// The battery row is left out only when there is a pass code and no battery path. With neither, it
// still appears and says "no save yet".
extern "C" void pvs_section_saves(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    bool passcodes = (m->passcode_text_path && m->passcode_text_path[0]) ||
                     (m->passcode_save_path && m->passcode_save_path[0]);
    bool battery = m->battery_save_path && m->battery_save_path[0];
    if (passcodes) {
        passcode_row(m, t);
        if (!battery)
            return;
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    battery_row(m, t);
}

extern "C" void pvs_section_memory_card(LauncherModel *m, const LauncherTheme *t, int slot)
{
    if (!m || !t || slot < 0 || slot > 1)
        return;
    static const char *const kPatterns[] = {"*.mcd", "*.mcr", "*.mc"};
    // Both cards use the same labels, so the slot number keeps their IDs apart.
    ImGui::PushID(slot);
    bool fill = g_cells_fill;
    float h = 108.0f;
    // 1.1081082 is the inverse of the placeholder's width ratio, so the picture takes about half
    // the width. In a region of 300 by 400 it becomes about 166 high; 110 is kept for what lies
    // below.
    if (fill)
        h = std::clamp(std::min(ImGui::GetContentRegionAvail().x * 0.5f * 1.1081082f,
                                ImGui::GetContentRegionAvail().y - 110.0f),
                       92.0f, 200.0f);
    ImVec2 top = ImGui::GetCursorPos();
    memcard_picture(h);
    // The item's edge is in screen coordinates and SetCursorPos wants window ones, hence the
    // subtraction.
    float text_x = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + 14.0f;
    bool enabled = m->prefs.memcard_enabled[slot] != 0;
    ImGui::SetCursorPos(ImVec2(text_x, top.y));
    bool box = enabled;
    // The box edits a local copy and the toggle changes the model. The rest of this frame still
    // draws with the old enabled state.
    if (ImGui::Checkbox(pvs_widget_label("Enabled"), &box))
        pvs_memcard_enable_toggle(m, slot);
    pvs_page_record_control("Enabled", true);
    ImGui::SetCursorPos(ImVec2(text_x, top.y + ImGui::GetFrameHeight() + 10.0f));
    char name[64];
    // Shows at most 39 bytes of the file name. An empty path gives a numbered name, "Memory Card
    // 1" for slot 0.
    if (m->prefs.memcard_path[slot][0])
        std::snprintf(name, sizeof name, "%.39s", base_name(m->prefs.memcard_path[slot]).c_str());
    else
        std::snprintf(name, sizeof name, "%s %d", "Memory Card", slot + 1);
    ImGui::PushStyleColor(ImGuiCol_Text, vec(enabled ? t->accent : t->text_muted));
    ImGui::TextUnformatted(name);
    ImGui::PopStyleColor();
    ImGui::SetCursorPos(ImVec2(text_x, top.y + ImGui::GetFrameHeight() + 10.0f + t->font_size + 6.0f));
    std::string blocks = pvs_memcard_blocks_text(pvs_memcard_flags(m, slot));
    muted(t, blocks.c_str());
    pvs_page_record_control(blocks.c_str(), true);
    // Goes back to the left edge below the picture, measured from the saved top so that the text
    // lines beside it do not matter.
    ImGui::SetCursorPos(ImVec2(top.x, top.y + h + 14.0f));
    block_strip(m, t, slot, enabled);
    // When filling, the spacer takes the remaining height except the 32 of the buttons, which
    // pushes them to the bottom. It is at least 16.
    ImGui::Dummy(ImVec2(0.0f, fill ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f) : 16.0f));
    float bw = (ImGui::GetContentRegionAvail().x - t->gap_small) / 2.0f;
    // Mode 0 picks an existing file. The callback keeps the model pointer and the slot, so the
    // model must outlive the request; an empty path changes nothing.
    if (pvs_page_button("Browse", ImVec2(bw, 32.0f)))
        pvs_section_request(m, 0, "Select memory card image", kPatterns, 3, "PS1 memory card (.mcd .mcr .mc)",
                            [m, slot](const char *path) {
                                if (path && path[0])
                                    pvs_memcard_path_set(m, slot, path);
                            });
    ImGui::SameLine(0.0f, t->gap_small);
    // Mode 1 asks for a file to save to, and the card is created at that path for this slot.
    if (pvs_page_button("New", ImVec2(bw, 32.0f)))
        pvs_section_request(m, 1, "Create new memory card", kPatterns, 3, "PS1 memory card (.mcd)",
                            [m, slot](const char *path) {
                                if (path && path[0])
                                    pvs_memcard_create(m, slot, path);
                            });
    ImGui::PopID();
}

// Collects the provider's visible quick features, sorts them and lists them with check boxes. A
// null model or an incomplete provider leaves only the header.
extern "C" void pvs_section_quick_mods(LauncherModel *m)
{
    pvs_widget_section_header("Quick Mods");
    const ModProviderTable *p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable)
        return;
    std::vector<PvsFeatureEntry> shown;
    int count = p->feature_count(p->context);
    for (int i = 0; i < count; i++) {
        PvsFeatureEntry entry;
        // Remembers the provider's own index, since the sort below moves the entries.
        entry.index = i;
        if (!pvs_mods_read_feature(p, i, &entry.info) || !entry.info.quick_mods)
            continue;
        if (!pvs_page_mods_feature_visible(p, entry.info))
            continue;
        shown.push_back(entry);
    }
    // Stable, so features that compare equal keep the provider's order and do not swap between
    // frames.
    std::stable_sort(shown.begin(), shown.end(), pvs_page_mods_feature_order);
    bool editable = pvs_mods_editable(m) != 0;
    ImGui::BeginDisabled(!editable);
    if (ImGui::BeginChild("##quick_mod_list", ImVec2(0.0f, 0.0f), ImGuiChildFlags_None)) {
        for (const PvsFeatureEntry &entry : shown) {
            const ModFeatureInfo &f = entry.info;
            // Two scopes, because a feature ID has to be told apart from the same one in another
            // package. Both are popped at the end of the row.
            ImGui::PushID(f.package_id);
            ImGui::PushID(f.feature_id);
            bool on = f.enabled != 0;
            bool flipped = ImGui::Checkbox("##enabled", &on);
            // Asked before the name is drawn, since the query covers the last item only. The
            // name's own hover is added below.
            bool hovered = ImGui::IsItemHovered();
            pvs_page_record_control(f.feature_name, editable);
            ImGui::SameLine();
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(f.feature_name);
            ImGui::PopTextWrapPos();
            // A click on the name acts like a click on the box, so the wanted state is flipped by
            // hand.
            if (ImGui::IsItemClicked()) {
                on = !on;
                flipped = true;
            }
            hovered = hovered || ImGui::IsItemHovered();
            // A feature needing attention explains itself; the others show the general mod status.
            // Empty text shows no tooltip.
            const char *tip = f.needs_attention ? f.state_text : m->mods_status;
            if (hovered && tip[0])
                pvs_widget_tooltip(tip);
            if (flipped && editable)
                pvs_page_mods_feature_toggle(m, &f, on);
            ImGui::PopID();
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    ImGui::EndDisabled();
}

// Save kind 2 draws the card grid. Any other kind, or no profile, draws the SAVES block in a child
// that grows with its content.
extern "C" void pvs_section_save_draw(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    if (!m->profile || m->profile->save_kind != 2) {
        if (ImGui::BeginChild("save", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
            pvs_widget_section_header("SAVES");
            pvs_section_saves(m, t);
        }
        ImGui::EndChild();
        return;
    }
    int cards = pvs_memcard_cards(m);
    float m1 = t->gap_small;
    PvsCardGrid g = pvs_memcard_grid(ImGui::GetContentRegionAvail().x, cards, m->quick_mods_offered != 0, m1);
    // Decided once before the first cell, because the remaining height changes as cells are drawn.
    bool fill = fill_mode();
    g_cells_fill = fill;
    float avail_h = ImGui::GetContentRegionAvail().y;
    for (int i = 0; i < g.cells; i++) {
        // Cells within a row go side by side. The first cell of each later row gets a vertical gap
        // instead.
        if (i % g.columns != 0)
            ImGui::SameLine(0.0f, m1);
        else if (i > 0)
            ImGui::Dummy(ImVec2(0.0f, m1));
        // The cards come first, so an index past them is the Quick Mods cell.
        bool card = i < cards;
        char outer[16], inner[16];
        std::snprintf(outer, sizeof outer, "mcc%d", i);
        std::snprintf(inner, sizeof inner, "mcp%d", i);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        // A card takes the full height when filling and its content's height otherwise. Quick Mods
        // stays at 250 and its list scrolls inside.
        ImVec2 size(g.cell_width, card ? (fill ? avail_h : 0.0f) : 250.0f);
        ImGuiChildFlags outer_flags = (card && !fill) ? ImGuiChildFlags_AutoResizeY : ImGuiChildFlags_None;
        if (ImGui::BeginChild(outer, size, outer_flags)) {
            ImGuiChildFlags inner_flags = ImGuiChildFlags_Borders;
            if (card && !fill)
                inner_flags |= ImGuiChildFlags_AutoResizeY;
            // A filling card fits its picture to the height it has, so scrolling is turned off for
            // it.
            ImGuiWindowFlags wf =
                (card && fill) ? (ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse) : 0;
            if (ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), inner_flags, wf)) {
                if (card)
                    pvs_section_memory_card(m, t, i);
                else
                    pvs_section_quick_mods(m);
            }
            ImGui::EndChild();
        }
        ImGui::EndChild();
        ImGui::PopStyleColor();
    }
    // Reset so that a card drawn outside this grid uses the fixed picture height of 108.
    g_cells_fill = false;
}
