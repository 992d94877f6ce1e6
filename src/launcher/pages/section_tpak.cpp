// The dashboard's Transfer Pak section: one panel per controller port that
// holds a Transfer Pak, with its Game Boy cartridge and battery save.
#include "launcher/pages/section_rows.h"
#include "launcher/pages/settings_sections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "launcher/launcher_frame.h"
#include "launcher/pages/controller_pages.h"
#include "launcher/pages/pages.h"
#include "launcher/pending_entry_points.h"
#include "launcher/save_media.h"
#include "launcher/ui/widget_kit.h"

using namespace pvsrows;

namespace {

// Lays out the Transfer Pak panels and draws the cartridge and save controls of a port.
// pvs_section_tpak_draw gathers the ports whose state is 1, divides the width into columns and has
// the controller section draw each panel. pvs_section_tpak_slot fills the region it is called in,
// combining the paths in prefs with the probe result for that port. A file choice goes through
// pvs_section_request, whose callback stores the path for the port it was opened from.
std::string base_name(const char *path)
{
    std::string s = path ? path : "";
    size_t cut = s.find_last_of("/\\");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

// Draws text at an absolute screen position, shortened from the left so that the end of a file
// name survives. It moves the ImGui cursor, so the caller must place the cursor again unless the
// next item belongs right below this text.
void cut_text(const LauncherTheme *t, ImVec2 at, const std::string &text, float width, bool muted_colour)
{
    char buffer[320];
    const char *cut = pvs_widget_ellipsize_left(text.c_str(), width, buffer, sizeof buffer);
    ImGui::SetCursorScreenPos(at);
    ImGui::PushStyleColor(ImGuiCol_Text, vec(muted_colour ? t->text_muted : t->text));
    ImGui::TextUnformatted(cut);
    ImGui::PopStyleColor();
}

// The pak panel's frame is the controller section's pak slot.
void pak_frame(LauncherModel *m, const LauncherTheme *t, int port, float width)
{
    pvs_section_pak_slot(m, t, port, width);
}

} // namespace

// Fits as many columns of at least 300 pixels as the width allows. One gap is added to w because
// the last column needs none after it: a width of 920 with a gap of 10 gives 930 / 310 = 3. There
// are no more columns than panels, so zero panels would give zero columns; the caller returns
// before that, as it divides by the result.
int pvs_tpak_columns(float w, int panels, float gap)
{
    return std::min(panels, std::max(1, (int)std::floor((w + gap) / (gap + 300.0f))));
}

extern "C" void pvs_section_tpak_draw(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    int ports = pvs_pak_port_count(m);
    if (ports < 1)
        return;
    // The loop below stops at four entries, so this array cannot overflow even if more ports are
    // reported.
    int shown[4], panels = 0;
    for (int p = 0; p < ports && panels < 4; p++)
        if (pvs_tpak_state(m, p) == 1)
            shown[panels++] = p;
    if (panels == 0)
        return;
    float w = ImGui::GetContentRegionAvail().x, gap = t->gap;
    int columns = pvs_tpak_columns(w, panels, gap);
    // The gaps between the columns come off first: 920 wide with 3 columns and a gap of 10 leaves
    // 900, or 300 for each panel.
    float panel_w = (w - (columns - 1) * gap) / columns;
    if (panel_w < 1.0f)
        panel_w = w;
    for (int i = 0; i < panels; i++) {
        // Panels within a row are joined by SameLine. The first panel of each later row gets a
        // vertical gap above it instead.
        if (i % columns != 0)
            ImGui::SameLine(0.0f, gap);
        else if (i > 0)
            ImGui::Dummy(ImVec2(0.0f, gap));
        pak_frame(m, t, shown[i], panel_w);
    }
}

extern "C" void pvs_section_tpak_slot(LauncherModel *m, const LauncherTheme *t, int port)
{
    if (!m || !t || port < 0 || port > 3)
        return;
    static const char *const kCartPatterns[] = {"*.gb", "*.gbc"};
    static const char *const kSavePatterns[] = {"*.srm"};
    // The buttons have the same labels for each port, so the port number has to be part of their
    // ids.
    ImGui::PushID(port);
    const PvsLauncherTextures *tex = pvs_launcher_textures();
    float d = std::min(420.0f, ImGui::GetContentRegionAvail().x);
    ImVec2 t0 = ImGui::GetCursorScreenPos();
    // The text column starts after the 88 pixel picture and a 12 pixel gap, and b is what remains
    // for it. At the full 420 pixels that is 320.
    float x = t0.x + 88.0f + 12.0f;
    float b = std::max(80.0f, d - 100.0f);
    const char *cart = m->prefs.tpak_rom_path[port];
    bool has_cart = cart[0] != '\0';
    const PakProbeResult &probe = m->pak_info[port];
    bool answered = m->pak_probed[port] != 0;

    if (tex && tex->tpak_empty.id)
        pvs_widget_image_contain(tex->tpak_empty, 88.0f, 112.0f);
    else
        ImGui::Dummy(ImVec2(88.0f, 112.0f));

    ImGui::SetCursorScreenPos(ImVec2(x, t0.y));
    // Picks the cartridge picture. An empty slot, an unanswered probe or a value outside 1 to 4
    // falls back to 0, which keeps the index into carts within 0 to 4.
    int status = (has_cart && answered && probe.present >= 1 && probe.present <= 4) ? probe.present : 0;
    if (tex)
        pvs_widget_image_contain(tex->carts[status], 28.0f, 28.0f);
    else
        ImGui::Dummy(ImVec2(28.0f, 28.0f));

    // The probed title is preferred. The file name stands in until the probe has answered, or when
    // it found no title.
    std::string title = !has_cart ? "Empty" : (answered && probe.title[0]) ? probe.title : base_name(cart);
    cut_text(t, ImVec2(x + 32.0f, t0.y + 2.0f), title, b - 32.0f, !has_cart);
    pvs_page_record_control(title.c_str(), true);
    std::string detail = !has_cart ? "No cartridge" : (answered && probe.detail[0]) ? probe.detail : "No save data";
    cut_text(t, ImVec2(x + 32.0f, t0.y + 2.0f + t->font_size + 4.0f), detail, b - 32.0f, true);
    pvs_page_record_control(detail.c_str(), true);

    ImGui::SetCursorScreenPos(ImVec2(x, t0.y + 48.0f));
    // The callback captures the model pointer and the port by value, so it does not depend on the
    // locals of this call. A null or empty path leaves the present cartridge in place.
    if (pvs_page_button(has_cart ? "Change cartridge..." : "Insert cartridge...", ImVec2(b, 28.0f)))
        pvs_section_request(m, 0, "Select Game Boy cartridge", kCartPatterns, 2, "Game Boy cartridge (.gb .gbc)",
                            [m, port](const char *path) {
                                if (path && path[0])
                                    pvs_tpak_cartridge_set(m, port, path);
                            });
    // has_cart was read before the buttons, so the draw in which Remove is pressed still shows the
    // save controls.
    if (has_cart) {
        ImGui::SetCursorScreenPos(ImVec2(x, t0.y + 80.0f));
        if (pvs_page_button("Remove", ImVec2(b, 26.0f))) {
            pvs_tpak_clear_slot(m, port);
            // The state is read again after the slot is cleared, and the toggle is called only if
            // it is no longer 1, the value pvs_section_tpak_draw needs to show a panel.
            if (pvs_tpak_state(m, port) != 1)
                pvs_tpak_enable_toggle(m, port);
        }
        ImGui::SetCursorScreenPos(ImVec2(t0.x, t0.y + 122.0f));
        muted(t, "Battery save");
        const char *save = m->prefs.tpak_save_path[port];
        std::string save_text = save[0] ? base_name(save) : "Default (runtime chooses)";
        cut_text(t, ImGui::GetCursorScreenPos(), save_text, d, false);
        float bw = (d - t->gap_small) / 2.0f;
        if (pvs_page_button("Browse save...", ImVec2(bw, 26.0f)))
            pvs_section_request(m, 0, "Select battery save", kSavePatterns, 1, "Game Boy battery save (.srm)",
                                [m, port](const char *path) {
                                    if (path && path[0])
                                        pvs_tpak_save_set(m, port, path);
                                });
        ImGui::SameLine(0.0f, t->gap_small);
        // An empty path is what the row above shows as the default, so storing one drops the
        // chosen save.
        if (pvs_page_button("Use default", ImVec2(bw, 26.0f)))
            pvs_tpak_save_set(m, port, "");
    } else {
        // The button above ends 76 pixels down, but the picture reaches 112. An item without
        // height at that depth makes the layout count the whole picture, so what follows does not
        // overlap it.
        ImGui::SetCursorScreenPos(ImVec2(t0.x, t0.y + 112.0f));
        ImGui::Dummy(ImVec2(d, 0.0f));
    }
    ImGui::PopID();
}
