// One launcher frame: backdrop, header with the page buttons, the page body,
// the bottom bar and the frame's popups.
#include "launcher/binds/binds.h"
#include "launcher/launcher_frame.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/controller_pages.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_ui.h"
#include "launcher/pages/bios_popups.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"
#include "launcher/pages/settings_sections.h"
#include "launcher/pages/setup_flow.h"
#include "launcher/pending_entry_points.h"
#include "launcher/script_items.h"
#include "launcher/ui/widget_kit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Draws one launcher frame from the model: a gradient backdrop, then a full-viewport window
// holding the header, a rule, the page body and the bottom bar, and last the popups. The model's
// page field ties the parts together: the header and body choose what to draw from it, and the
// header's buttons and the room check ask for a new page through set_page. The room check runs
// before the header, so a forced page change comes before anything in the window is drawn. Popups
// are driven by flags in the model rather than by the code that asks for them.
constexpr float kHeaderButtonHeight = 34.0f;
constexpr float kHeaderButtonWidth = 110.0f;
constexpr float kHeaderButtonGap = 6.0f;
constexpr float kBarHeight = 92.0f;

// Alpha is the theme's alpha times alpha_scale, and GetColorU32 multiplies in the style's global
// alpha as well. A theme alpha of 0.8 with a scale of 0.5 gives 0.4 before that.
ImU32 col(const float c[4], float alpha_scale = 1.0f)
{
    return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3] * alpha_scale));
}

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

bool nonempty(const char *s)
{
    return s && s[0];
}

void set_page(LauncherModel *m, int page)
{
    pvs_set_page(m, page);
}

// Room forcing: inside a netplay room the room page shows; leaving it goes
// back to the lobby browser.
void force_room_page(LauncherModel *m)
{
    // Without netplay the page is left alone, whatever the room fields hold.
    if (!m->netplay_available)
        return;
    const NetplayProvider *np = m->netplay_provider;
    // A provider without an in_room function leaves the model's LAN flag as the sole sign of being
    // in a room.
    bool in_room = pvs_np::has(np, &NetplayProvider::in_room) ? np->in_room(np->context) != 0 : m->room_is_lan != 0;
    if (in_room) {
        // The leave flags and the page switch run on entering the room, not on each frame spent in
        // it.
        if (m->page != PVS_PAGE_LOBBY_ROOM) {
            pvs_netplay_room_leave_flags(m);
            set_page(m, PVS_PAGE_LOBBY_ROOM);
        }
        return;
    }
    // Outside a room this test lets the user move freely between the other pages; the lines below
    // run just for someone still on the room page.
    if (m->page != PVS_PAGE_LOBBY_ROOM)
        return;
    m->room_is_lan = 0;
    m->popup_lobby_settings = 0;
    pvs_netplay_room_leave_flags(m);
    set_page(m, PVS_PAGE_LOBBY_BROWSER);
    // Cleared after the page switch, so a list refresh requested during the switch is dropped too.
    m->list_refresh_requested = 0;
}

void header_brand(const LauncherModel *m, float y0)
{
    const LauncherTexture &brand = pvs_launcher_textures()->brand;
    // With no brand texture the cursor stays where it was, so the title starts at the left edge.
    if (brand.id == 0 || brand.width < 1)
        return;
    float box_w = 44.0f, box_h = 33.0f;
    // A profile's own image is 32 high and as wide as its shape asks, up to 130. A 200x100 image
    // gets a 64x32 box; a 640x64 one would need 320, is held to 130 and is then fitted 13 high.
    if (m->profile && m->profile->brand_image && brand.height > 0) {
        box_h = 32.0f;
        box_w = std::min(130.0f, float(brand.width) * 32.0f / float(brand.height));
    }
    float scale = std::min(box_w / float(brand.width), box_h / float(std::max(brand.height, 1)));
    float fitted_h = float(brand.height) * scale;
    float fs = ImGui::GetFontSize();
    // Height of the two lines header_title draws: the title at 1.55 times the font size, the item
    // spacing and one normal line. With a font size of 16 and a spacing of 4 that is 44.8, so a 32
    // high image starts 6.4 below y0.
    float block = fs * 1.55f + ImGui::GetStyle().ItemSpacing.y + fs;
    ImGui::SetCursorPosY(y0 + (block - fitted_h) / 2.0f);
    pvs_widget_image_contain(brand, box_w, fitted_h);
    ImGui::SameLine(0.0f, 12.0f);
    // The image was moved down to centre it, so the cursor goes back to y0 for the title to start
    // at the top of the header.
    ImGui::SetCursorPosY(y0);
}

// The title, ending in an ellipsis where it would reach the header's
// buttons (room: the width left of them).
void header_title(const LauncherModel *m, const LauncherTheme *t, float room)
{
    // The group keeps the second line under the title's left edge; without it the line would
    // return to the window's margin, below the brand image.
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.55f);
    // Shortened while the 1.55 scale is active, so the measured width is the one drawn. The room
    // can be zero or negative in a narrow window, hence the floor of 1.
    const std::string title = pvs_widget_ellipsize_right(m->title ? m->title : "(null)", std::max(room, 1.0f));
    ImGui::TextUnformatted(title.c_str());
    pvs_script_note_text(title.c_str());
    ImGui::SetWindowFontScale(1.0f);
    const LauncherTexture &word = pvs_launcher_textures()->wordmark;
    if (word.id != 0 && word.width >= 1) {
        ImGui::Dummy(ImVec2(0.0f, 2.0f));
        // A wordmark with a width but no height still takes its 240x20 space, which keeps the
        // header's height the same.
        if (word.height > 0)
            pvs_widget_image_contain(word, 240.0f, 20.0f);
        else
            ImGui::Dummy(ImVec2(240.0f, 20.0f));
    } else if (nonempty(m->platform_name)) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
        ImGui::TextUnformatted(m->platform_name);
        ImGui::PopStyleColor();
        pvs_script_note_text(m->platform_name);
    }
    ImGui::EndGroup();
}

// One dashboard header button. The strings are borrowed, not copied, and a null tooltip means no
// hover text.
struct HeaderEntry {
    const char *label;
    int page;
    bool enabled;
    const char *tooltip;
};

// The dashboard's header buttons, left to right; their count.
int header_page0_entries(LauncherModel *m, HeaderEntry entries[4])
{
    // At most four entries are written, which is the size of the array both callers pass. A fifth
    // button needs those arrays enlarged too.
    int n = 0;
    entries[n++] = {"Settings", PVS_PAGE_SETTINGS, true, nullptr};
    if (m->mod_provider) {
        // Mods keeps its place while it cannot be used, greyed out with a tooltip that says why,
        // so the other buttons do not shift.
        bool editable = pvs_mods_editable(m) != 0;
        entries[n++] = {"Mods", PVS_PAGE_MODS, editable,
                        editable ? nullptr : "Please select a valid game disc first."};
    }
    if (m->assist_offered)
        entries[n++] = {"Assist Tools", PVS_PAGE_ASSIST, true, nullptr};
    if (nonempty(m->credits_text))
        entries[n++] = {"Credits", PVS_PAGE_CREDITS, true, nullptr};
    return n;
}

// Where the header's buttons (or the room's label) begin, right being the
// right edge of the content region.
float header_buttons_left(LauncherModel *m, float right)
{
    // Mirrors the placement in header_buttons, which runs later; the title is cut to this edge. A
    // change to a button's width or to the pages that show it has to be made in both places, or
    // the title and the buttons can overlap.
    if (m->page == PVS_PAGE_DASHBOARD) {
        HeaderEntry entries[4];
        int n = header_page0_entries(m, entries);
        // Gaps lie between buttons, so there is one fewer than buttons. Three buttons take 3 * 110
        // + 2 * 6 = 342. Settings is added unconditionally, so n is at least 1.
        return right - (n * kHeaderButtonWidth + (n - 1) * kHeaderButtonGap);
    }
    if (m->page == PVS_PAGE_LOBBY_ROOM)
        return right - ImGui::CalcTextSize(pvs_room_mods_label(m).c_str()).x;
    float back_x = right - kHeaderButtonWidth;
    // The 170 wide player name button sits left of Back, which puts the edge at 110 + 6 + 170 =
    // 286 from the right.
    if ((m->page == PVS_PAGE_LOBBY_BROWSER || m->page == PVS_PAGE_NETPLAY_MODE) && m->netplay_available)
        return back_x - kHeaderButtonGap - 170.0f;
    return back_x;
}

void header_page0_buttons(LauncherModel *m, float right, float y)
{
    HeaderEntry entries[4];
    int n = header_page0_entries(m, entries);
    float x = right - (n * kHeaderButtonWidth + (n - 1) * kHeaderButtonGap);
    for (int i = 0; i < n; i++) {
        // Positions are set outright instead of with SameLine, so the row ends at the right edge
        // however long the title is.
        ImGui::SetCursorScreenPos(ImVec2(x + i * (kHeaderButtonWidth + kHeaderButtonGap), y));
        if (pvs_page_button(entries[i].label, ImVec2(kHeaderButtonWidth, kHeaderButtonHeight), entries[i].enabled))
            set_page(m, entries[i].page);
        if (entries[i].tooltip)
            pvs_page_hover(entries[i].tooltip);
    }
}

void header_room_label(const LauncherModel *m, const LauncherTheme *t, float right, float y)
{
    std::string label = pvs_room_mods_label(m);
    ImVec2 size = ImGui::CalcTextSize(label.c_str());
    // Right-aligned, and centred in the height a button would have, so the label sits where the
    // other pages show their buttons.
    ImGui::SetCursorScreenPos(ImVec2(right - size.x, y + (kHeaderButtonHeight - size.y) / 2.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->highlight));
    ImGui::TextUnformatted(label.c_str());
    ImGui::PopStyleColor();
    pvs_page_record_control(label.c_str(), true);
}

void header_buttons(LauncherModel *m, const LauncherTheme *t, float y0)
{
    float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // y0 is a window-local position that includes scrolling, while the buttons are placed in
    // screen coordinates; hence the window position is added and the scroll taken off. The 6
    // lowers the row a little from the header's top.
    float y = ImGui::GetWindowPos().y + y0 - ImGui::GetScrollY() + 6.0f;
    // Read once, so the target of Back is worked out from the page the buttons were laid out for,
    // even if the name button's action changes the model.
    int page = m->page;
    if (page == PVS_PAGE_DASHBOARD) {
        header_page0_buttons(m, right, y);
        return;
    }
    if (page == PVS_PAGE_LOBBY_ROOM) {
        header_room_label(m, t, right, y);
        return;
    }
    float back_x = right - kHeaderButtonWidth;
    if ((page == PVS_PAGE_LOBBY_BROWSER || page == PVS_PAGE_NETPLAY_MODE) && m->netplay_available) {
        const char *name = pvs_netplay_display_name(m);
        std::string label = nonempty(name) ? name : "Set player name";
        // Text after ## is not shown but counts towards the button's ID, so a player name equal to
        // another button's label does not clash with it.
        label += "##player_name";
        ImGui::SetCursorScreenPos(ImVec2(back_x - kHeaderButtonGap - 170.0f, y));
        if (pvs_page_button(label.c_str(), ImVec2(170.0f, kHeaderButtonHeight)))
            pvs_netplay_open_player_name(m);
    }
    ImGui::SetCursorScreenPos(ImVec2(back_x, y));
    if (pvs_page_button("< Back", ImVec2(kHeaderButtonWidth, kHeaderButtonHeight)))
        set_page(m, pvs_back_target(page));
}

void header(LauncherModel *m, const LauncherTheme *t)
{
    float y0 = ImGui::GetCursorPosY();
    header_brand(m, y0);
    float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // Measured after the brand is drawn, because the cursor then stands where the title begins.
    // With buttons starting at 858, a spacing of 8 and the cursor at 72, the title may use 778.
    float room = header_buttons_left(m, right) - ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorScreenPos().x;
    header_title(m, t, room);
    // The buttons move the cursor to the top right. Going back to this saved spot puts the rule
    // below the title and not below the buttons.
    ImVec2 after = ImGui::GetCursorScreenPos();
    header_buttons(m, t, y0);
    ImGui::SetCursorScreenPos(after);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

void header_rule(const LauncherTheme *t)
{
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    ImU32 left = col(t->highlight, 0.9f), right = col(t->highlight, 0.15f);
    // The corner colours run clockwise from the top left, so this order fades the line from left
    // to right.
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2.0f), left, right, right, left);
    pvs_widget_glow_rect(dl, p, ImVec2(p.x + w / 2.0f, p.y + 2.0f), 0.0f, vec(t->highlight), 0.5f, 3);
    // Draw list shapes take no layout space, so the rule's height of 2 is reserved here; the next
    // item adds the gap before the body.
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
}

void controller_page(LauncherModel *m, const LauncherTheme *t)
{
    // Without a profile the lookup gets a null list. A missing row, or one without a draw
    // function, leaves the page empty.
    const char *const *list = m->profile ? m->profile->controller_sections : nullptr;
    const SectionEntry *row = pvs_section_find(list, "controller_config", m);
    if (row && row->draw)
        row->draw(m, t);
}

void credits_page(const LauncherModel *m, const LauncherTheme *t)
{
    ImGui::BeginChild("credits_page", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    pvs_widget_section_header("CREDITS");
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text));
    ImGui::PushTextWrapPos(0.0f);
    // The header offers Credits just when there is text, so this fallback is for reaching the page
    // some other way.
    const char *text = nonempty(m->credits_text) ? m->credits_text : "Credits have not been supplied for this title.";
    ImGui::TextUnformatted(text);
    pvs_page_record_control(text, true);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::EndChild();
}

void body(LauncherModel *m, const LauncherTheme *t, float logical_width)
{
    // Transparent, so that the backdrop shows through. It stays pushed while the page draws, so
    // child windows inside the page inherit it.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // Leaves the bottom bar its 92, but keeps at least 80 for the page. With 700 available the
    // body gets 608; with 150 it gets 80 instead of 58, and the bar is pushed down.
    float h = std::max(80.0f, ImGui::GetContentRegionAvail().y - kBarHeight);
    ImGui::BeginChild("body", ImVec2(0.0f, h), ImGuiChildFlags_None);
    switch (m->page) {
    case PVS_PAGE_DASHBOARD:
        pvs_page_dashboard(m, t, logical_width);
        break;
    case PVS_PAGE_SETTINGS:
        pvs_page_settings(m, t);
        break;
    case PVS_PAGE_CONTROLLER:
        controller_page(m, t);
        break;
    case PVS_PAGE_MODS:
        pvs_page_mods(m, t);
        break;
    case PVS_PAGE_ASSIST:
        pvs_page_assist_tools(m, t);
        break;
    case PVS_PAGE_CREDITS:
        credits_page(m, t);
        break;
    default:
        // Every page without a case above goes to the netplay code, so a new page of another kind
        // needs its own case here.
        pvs_netplay_page(m, t, m->page);
        break;
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Centred on the main viewport each time it opens; sized to its content.
bool begin_modal(const char *title)
{
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // True just while the popup is open. The caller then has to finish with EndPopup, and must not
    // call it after false.
    return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

void job_modal_body(const LauncherTheme *t, const char *text, const char *warn, const char *muted)
{
    // The modal sizes itself to its content, so without a fixed wrap position the long texts would
    // stretch it to their full width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
    ImGui::TextUnformatted(text);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
    ImGui::TextUnformatted(warn);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextUnformatted(muted);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
}

void pgo_popup(LauncherModel *m, const LauncherTheme *t)
{
    const char *title = "Optimize FMV Playback?";
    // The model's flag is the request: the popup is opened while it is set, and the check further
    // down closes it once the flag is cleared. The buttons do not close the popup directly.
    if (m->popup_pgo)
        ImGui::OpenPopup(title);
    if (!begin_modal(title))
        return;
    job_modal_body(t,
                   "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video "
                   "window open \xE2\x80\x94 do not close or interact with it), then rebuild the game with those "
                   "profiles. Existing generated C is reused; the setup wizard is not run.",
                   "Expect several minutes. Keep this launcher open until training finishes, then the optimized "
                   "binary relaunches.",
                   "Each peer may run this independently for rollback netplay. Digests must still match.");
    if (pvs_page_button("Start training", ImVec2(160.0f, 32.0f))) {
        // The start function is optional. Where the program has none, the button acts as Cancel,
        // so the popup does not wait for a job that cannot begin.
        if (pvs_pgo_start)
            pvs_pgo_start(m);
        else
            pvs_pgo_cancel(m);
    }
    ImGui::SameLine();
    if (pvs_page_button("Cancel", ImVec2(100.0f, 32.0f)))
        pvs_pgo_cancel(m);
    // Runs after the buttons, so a flag cleared by one of them closes the popup in the same frame.
    // A flag cleared elsewhere closes it as well.
    if (!m->popup_pgo)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void fmv_timing_popup(LauncherModel *m, const LauncherTheme *t)
{
    const char *title = "Apply FMV Timing Opt?";
    // Follows the same flag protocol as pgo_popup, with its own flag and its own optional start
    // function.
    if (m->popup_fmv_timing)
        ImGui::OpenPopup(title);
    if (!begin_modal(title))
        return;
    job_modal_body(t,
                   "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then "
                   "rebuilds. It does not disable load-delay and does not run PGO training.",
                   "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when "
                   "done.",
                   "Both peers need the same load_charge_batch setting for matching rollback digests.");
    if (pvs_page_button("Generate & rebuild", ImVec2(180.0f, 32.0f))) {
        if (pvs_fmv_timing_start)
            pvs_fmv_timing_start(m);
        else
            pvs_fmv_timing_cancel(m);
    }
    ImGui::SameLine();
    if (pvs_page_button("Cancel", ImVec2(100.0f, 32.0f)))
        pvs_fmv_timing_cancel(m);
    if (!m->popup_fmv_timing)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void skip_launcher_popup(LauncherModel *m)
{
    const char *title = "Skip the launcher on boot?";
    if (m->popup_skip_launcher)
        ImGui::OpenPopup(title);
    if (!begin_modal(title))
        return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
    ImGui::TextUnformatted("The launcher will no longer appear - the game boots straight in. Run with "
                           "\"--launcher\" or set \"SkipLauncher = 0\" in config.ini to bring it back.");
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    // Unlike the two job popups, the buttons here close the popup themselves. Cancel and confirm
    // also have to clear popup_skip_launcher, or the next frame would open it again.
    if (pvs_page_button("Cancel", ImVec2(120.0f, 0.0f))) {
        pvs_skip_launcher_cancel(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (pvs_page_button("Skip on Boot", ImVec2(140.0f, 0.0f))) {
        pvs_skip_launcher_confirm(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void restore_defaults_popup(LauncherModel *m)
{
    const char *title = "Restore default settings?";
    if (m->popup_restore_defaults)
        ImGui::OpenPopup(title);
    if (!begin_modal(title))
        return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
    ImGui::TextUnformatted("This resets display, audio, controller, and launcher choices. Your selected ROM, "
                           "SRAM, and save states are not changed.");
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (pvs_page_button("Cancel", ImVec2(120.0f, 0.0f))) {
        pvs_restore_defaults_cancel(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (pvs_page_button("Restore Defaults", ImVec2(150.0f, 0.0f))) {
        pvs_restore_defaults(m);
        // Hotkeys reach config.ini as soon as they are bound; their
        // defaults go back there too.
        if (m->profile && pvs_section_find(m->profile->settings_sections, "hotkeys", m))
            pvs_binds_restore_hotkeys(m, pvs_hotkeys_shown_mask(m));
        // Cleared by hand after the restore; a flag still set would reopen the popup on the next
        // frame.
        m->popup_restore_defaults = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void popups(LauncherModel *m, const LauncherTheme *t)
{
    // No popup is drawn while the preparation runs. The request flags are left as they are, so one
    // still set afterwards opens its popup then.
    if (pvs_prep_running())
        return;
    pvs_page_setup_flow(m, t);
    pvs_page_bios_popups(m, t);
    pgo_popup(m, t);
    fmv_timing_popup(m, t);
    pvs_page_builtin_picker_modal(m, t);
    skip_launcher_popup(m);
    pvs_netplay_popups(m, t);
    restore_defaults_popup(m);
}

} // namespace

void pvs_widget_backdrop(ImVec2 pos, ImVec2 size)
{
    const LauncherTheme *t = pvs_theme_current();
    ImDrawList *bg = ImGui::GetBackgroundDrawList();
    // The background darkens or lightens from bg to bg_mid at 42% of the height and returns to bg
    // at the bottom. For a height of 1000 starting at 0, the two gradients meet at 420.
    float split = pos.y + size.y * 0.42f;
    ImVec2 end(pos.x + size.x, pos.y + size.y);
    ImU32 top = col(t->bg), mid = col(t->bg_mid);
    bg->AddRectFilledMultiColor(pos, ImVec2(end.x, split), top, top, mid, mid);
    bg->AddRectFilledMultiColor(ImVec2(pos.x, split), end, mid, mid, top, top);
    // An accent tint over the top 90, fading from a tenth of the accent's alpha to nothing.
    ImU32 band_top = col(t->accent, 0.1f), band_bottom = col(t->accent, 0.0f);
    bg->AddRectFilledMultiColor(pos, ImVec2(end.x, pos.y + 90.0f), band_top, band_top, band_bottom, band_bottom);
    if (!t->scanlines)
        return;
    // The foreground list is drawn over all windows, so the scanlines, one unit in every three,
    // cover the pages and popups too.
    ImDrawList *fg = ImGui::GetForegroundDrawList();
    ImU32 line = col(t->scanline_color);
    for (float y = pos.y; y < end.y; y += 3.0f)
        fg->AddRectFilled(ImVec2(pos.x, y), ImVec2(end.x, y + 1.0f), line);
}

int pvs_back_target(int page)
{
    // The lobby browser and the sign-in page step back to the netplay mode page; any other page,
    // that one included, goes to the dashboard.
    return page == PVS_PAGE_LOBBY_BROWSER || page == PVS_PAGE_SIGN_IN ? PVS_PAGE_NETPLAY_MODE : PVS_PAGE_DASHBOARD;
}

extern "C" void pvs_page_main_frame(LauncherModel *m, const LauncherTheme *theme, float logical_width)
{
    if (!m)
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    // Must come before any drawing, because the widgets record their controls as they are drawn
    // and the list should describe this frame alone.
    pvs_page_clear_drawn_controls();
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    pvs_widget_backdrop(vp->Pos, vp->Size);
    // The window is see-through so the backdrop behind it stays visible. Begin reads this colour,
    // so it is popped straight afterwards and the popups keep their own background.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleColor();
    force_room_page(m);
    header(m, t);
    header_rule(t);
    body(m, t, logical_width);
    pvs_page_bottom_bar(m, t, kBarHeight);
    popups(m, t);
    ImGui::End();
}
