// The bar under every page: the rule, the page's check boxes or Restore
// Defaults, QUIT GAME or NETPLAY, PLAY/RESUME and the lobby browser's
// footer; and the launcher's large action button.
#include "launcher/model_accessors.h"
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_ui.h"
#include "mods/mod_runtime.h"
#include "launcher/mod_files.h"
#include "launcher/pages/pages.h"
#include "launcher/pending_entry_points.h"
#include "launcher/run_entry.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/widget_kit.h"

#include <imgui_internal.h>

#include <cstdio>
#include <cstring>

// A non-zero result lets play_pressed go on to the launch; zero stops it there.
extern "C" int pvs_release_patch_apply(LauncherModel *m);

namespace {

constexpr float kButtonHeight = 46.0f;
constexpr float kPlayWidth = 210.0f;

// GetColorU32 also multiplies in the style's alpha, so shapes drawn with this colour fade between
// BeginDisabled and EndDisabled.
ImU32 col(const float c[4], float alpha_scale = 1.0f)
{
    return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3] * alpha_scale));
}

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

const char *media(const LauncherModel *m)
{
    return m->media_word ? m->media_word : "ROM";
}

// fmt must hold exactly one %s and arg must not be null. The result is cut at 255 bytes.
std::string format1(const char *fmt, const char *arg)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, arg);
    return buf;
}

// The colours go clockwise from the upper left corner, so left, right, right, left makes a
// horizontal fade.
void rule(const LauncherTheme *t, ImVec2 p, float w)
{
    ImU32 left = col(t->border, 0.2f), right = col(t->highlight, 0.7f);
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), left, right, right, left);
}

// Whether the row at the right holds QUIT GAME or NETPLAY beside PLAY.
bool play_row_has_other(const LauncherModel *m)
{
    // Must stay in step with the two branches in play_row that draw these buttons, or the check
    // boxes would be laid out against the wrong edge.
    return m->in_game || (m->netplay_available && m->page <= PVS_PAGE_CONTROLLER);
}

// Where the buttons at the right begin: the check boxes end before it.
float play_row_left(const LauncherModel *m, ImVec2 p, float w)
{
    float x = p.x + w - kPlayWidth;
    // 182 is the second button's width of 170 plus a gap of 12. With p.x 0 and w 1000, PLAY starts
    // at 790 and the other button at 608.
    return play_row_has_other(m) ? x - 182.0f : x;
}

// Works out the width before anything is drawn, the way ImGui sizes a check box: a square of frame
// height, then spacing and text if there is any. Text after "##" is not counted.
float checkbox_width(const char *label)
{
    const ImGuiStyle &style = ImGui::GetStyle();
    float text = ImGui::CalcTextSize(pvs_widget_label(label), nullptr, true).x;
    return ImGui::GetFrameHeight() + (text > 0.0f ? style.ItemInnerSpacing.x + text : 0.0f);
}

// The two check boxes side by side when both end before the buttons at the
// right, else one above the other, the pair centred on the buttons' row (a
// large display scale in a small window leaves no room beside them).
void page0_checks(LauncherModel *m, ImVec2 p, float yb, float w)
{
    bool extra_shown = m->extra_setting_get && m->extra_setting_label;
    float frame = ImGui::GetFrameHeight();
    float gap = ImGui::GetStyle().ItemSpacing.y;
    // The 28 here must match the SameLine spacing below, otherwise the choice between row and
    // stack would not fit what is drawn.
    bool stacked = extra_shown && p.x + checkbox_width("Skip launcher on boot") + 28.0f +
                                          checkbox_width(m->extra_setting_label) >
                                      play_row_left(m, p, w) - ImGui::GetStyle().ItemSpacing.x;
    // With a frame of 20 and a gap of 4, the stacked pair is 44 high and starts 1 below yb; a
    // single row starts 13 below it.
    float top = stacked ? yb + (kButtonHeight - 2.0f * frame - gap) / 2.0f : yb + (kButtonHeight - frame) / 2.0f;
    ImGui::SetCursorScreenPos(ImVec2(p.x, top));
    // The check box flips only this local copy. A click calls the prompt, and the next frame shows
    // whatever the preference then holds.
    bool skip = m->prefs.skip_launcher != 0;
    if (ImGui::Checkbox(pvs_widget_label("Skip launcher on boot"), &skip))
        pvs_skip_launcher_prompt(m);
    pvs_page_record_control("Skip launcher on boot", true);
    if (!extra_shown)
        return;
    if (stacked)
        ImGui::SetCursorScreenPos(ImVec2(p.x, top + frame + gap));
    else
        ImGui::SameLine(0.0f, 28.0f);
    // The getter is asked on each frame, so without a setter a click leaves no lasting mark from
    // here. That is why only the getter and the label decide whether the box is shown.
    bool extra = m->extra_setting_get() != 0;
    if (ImGui::Checkbox(pvs_widget_label(m->extra_setting_label), &extra) && m->extra_setting_set)
        m->extra_setting_set(extra ? 1 : 0);
    pvs_page_record_control(m->extra_setting_label, true);
    if (m->extra_setting_help && m->extra_setting_help[0])
        pvs_page_hover(m->extra_setting_help, {.flags = 0});
}

void page1_restore(LauncherModel *m, ImVec2 p, float yb)
{
    if (!pvs_defaults_available(m))
        return;
    // An offset of 6 centres the 34 high button in the 46 high row.
    ImGui::SetCursorScreenPos(ImVec2(p.x, yb + 6.0f));
    if (pvs_page_button("Restore Defaults", ImVec2(150.0f, 34.0f)))
        pvs_restore_defaults_prompt_open(m);
}

// Backspace is one of the shortcuts, so they are ignored while text is being typed, an item is
// active or any popup is open. Passing false for repeat makes a held key count once.
bool focus_shortcut_pressed()
{
    ImGuiIO &io = ImGui::GetIO();
    if (io.WantTextInput || ImGui::IsAnyItemActive() ||
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return false;
    return ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadStart, false) ||
           ImGui::IsKeyPressed(ImGuiKey_Backspace, false);
}

// A press ends in one of three ways: the BIOS prompt, a launch, or a stop because the release
// patch step returned zero. The optional entry points are tested for null before they are called.
void play_pressed(LauncherModel *m)
{
    if (pvs_play_needs_bios_prompt && pvs_play_needs_bios_prompt(m)) {
        if (pvs_bios_prompt_open)
            pvs_bios_prompt_open(m);
        return;
    }
    if (pvs_release_patch_apply(m)) {
        if (pvs_play_commit)
            pvs_play_commit(m);
        else
            m->action = PVS_MODEL_ACTION_LAUNCH;  // no mod preparation in this program
        return;
    }
    // The launch was held back. If the patch is offered and switched on, the Mods page opens;
    // otherwise the page stays as it is.
    if (m->patch_offered && m->prefs.patch_enabled)
        pvs_set_page(m, PVS_PAGE_MODS);
}

// Moves keyboard focus to the control just drawn, with the focus ring
// shown, without pressing it (the next Return or gamepad South does).
void focus_last_item()
{
    ImGui::FocusItem();
    ImGui::SetNavCursorVisible(true);
}

// Draws QUIT GAME or NETPLAY first, then PLAY or RESUME. The focus shortcut is read once at the
// top and goes to the first of these buttons that is present, so it moves focus without starting
// the game.
void play_row(LauncherModel *m, const LauncherTheme *t, ImVec2 p, float w, float yb)
{
    bool focus = focus_shortcut_pressed();
    float x = p.x + w - kPlayWidth;
    bool other = false;
    // A running game takes precedence, so NETPLAY is not offered beside RESUME.
    if (m->in_game) {
        ImGui::SetCursorScreenPos(ImVec2(x - 182.0f, yb));
        if (pvs_widget_action_button("##quit_game", "QUIT GAME", ImVec2(170.0f, kButtonHeight), true, false))
            m->action = PVS_MODEL_ACTION_QUIT;
        other = true;
    } else if (m->netplay_available && m->page <= PVS_PAGE_CONTROLLER) {
        ImGui::SetCursorScreenPos(ImVec2(x - 182.0f, yb));
        if (pvs_widget_action_button("##netplay", "NETPLAY", ImVec2(170.0f, kButtonHeight), true, false))
            pvs_set_page(m, PVS_PAGE_NETPLAY_MODE);
        other = true;
    }
    // Must follow the button directly, because focus_last_item acts on the latest ImGui item.
    if (focus && other)
        focus_last_item();
    // The mode page has no PLAY button, but QUIT GAME above is still drawn there during a game.
    if (m->page == PVS_PAGE_NETPLAY_MODE)
        return;
    bool needs_bios = pvs_play_needs_bios_prompt && pvs_play_needs_bios_prompt(m);
    // A BIOS that needs the prompt keeps PLAY enabled even when pvs_can_play refuses, since the
    // press is what opens the prompt.
    bool enabled = pvs_can_play(m) || needs_bios;
    ImGui::SetCursorScreenPos(ImVec2(x, yb));
    const char *label = m->in_game ? "RESUME" : "PLAY";
    bool pressed = pvs_widget_action_button("##play", label, ImVec2(kPlayWidth, kButtonHeight), enabled, true);
    if (focus && !other)
        focus_last_item();
    // Makes PLAY the initial navigation target when the window appears, but only when it can be
    // pressed.
    if (enabled)
        ImGui::SetItemDefaultFocus();
    if (pressed)
        play_pressed(m);
    if (enabled)
        return;
    pvs_page_hover(pvs_play_disabled_tooltip(m), {.wrap = 32.0f * ImGui::GetFontSize()});
    // A disabled button reports no click, so the click is detected through hovering with
    // AllowWhenDisabled. When code generation is offered, it opens the setup flow.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        m->codegen_offered)
        m->setup_flow_open = 1;
    (void)t;
}

// Provider answers of the automatch slots; -1 when the operation is absent.
int automatch(const LauncherModel *m, int (*NetplayProvider::*op)(void *))
{
    return pvs_np::call(m->netplay_provider, op, -1);
}

// One reading of the provider's automatch state, shared by the wide footer and the menu so that
// both show the same label, tooltip and enabled state.
struct AutomatchView {
    bool has_op, offered, offer_waits, queued, enabled;
    int seconds, waiting;
    std::string label, tooltip;
};

AutomatchView automatch_view(const LauncherModel *m)
{
    AutomatchView v{};
    int offered = automatch(m, &NetplayProvider::automatch_offered);
    // Asked separately because a missing operation answers -1, which would pass the non-zero test
    // for "offered".
    v.has_op = pvs_np::has(m->netplay_provider, &NetplayProvider::automatch_offered);
    v.offered = offered != 0 && v.has_op;
    // Clamping turns the -1 of a missing operation into 0, so state, seconds and waiting fall back
    // to an idle view.
    int state = std::max(0, automatch(m, &NetplayProvider::automatch_state));
    v.seconds = std::max(0, automatch(m, &NetplayProvider::automatch_seconds));
    v.waiting = std::max(0, automatch(m, &NetplayProvider::automatch_waiting));
    v.queued = state == 1;
    v.offer_waits = state == 2 || state == 3;
    // Stays enabled while queued, since the same button then leaves the queue. Only an open match
    // offer or a missing offering disables it.
    v.enabled = v.offered && !v.offer_waits;
    char sub[80];
    pvs_emoji_substitute(pvs_automatch_label(state, v.seconds).c_str(), sub, sizeof sub);
    v.label = sub;
    // The first match wins, from the most basic obstacle to the normal state, so a missing
    // operation is named before a server that does not offer automatch.
    if (!v.has_op)
        v.tooltip = "This build has no automatch support yet";
    else if (!v.offered)
        v.tooltip = "This lobby server does not offer automatch";
    else if (v.offer_waits)
        v.tooltip = "Answer the match offer to continue";
    else if (v.queued)
        v.tooltip = v.waiting > 0 ? "Others are waiting in this queue - click to leave"
                                  : "Nobody else is waiting yet - click to leave";
    else
        v.tooltip = "Queue for a match against anyone else waiting";
    return v;
}

void call(void (*op)(LauncherModel *), LauncherModel *m)
{
    if (op)
        op(m);
}

const char kRefreshTip[] = "Reload server lobbies and rescan LAN/Direct IP";

// Fixed columns from the left end at 190, 370 and 500, and the last button is held 190 from the
// right edge. Changing a width here also changes the minimum in pvs_netplay_footer_wide.
void netplay_footer_wide(LauncherModel *m, const LauncherTheme *t, ImVec2 p, float w, float yb)
{
    ImGui::SetCursorScreenPos(ImVec2(p.x, yb));
    if (pvs_widget_action_button("##np_host", "Host Lobby", ImVec2(190.0f, kButtonHeight), true, false))
        call(pvs_netplay_open_host_lobby, m);
    ImGui::SetCursorScreenPos(ImVec2(p.x + 200.0f, yb));
    if (pvs_page_button("Network Settings", ImVec2(170.0f, kButtonHeight)))
        call(pvs_netplay_open_network_settings, m);
    ImGui::SetCursorScreenPos(ImVec2(p.x + 380.0f, yb));
    if (pvs_page_button("Refresh", ImVec2(120.0f, kButtonHeight)))
        call(pvs_netplay_refresh_lobbies, m);
    pvs_page_hover(kRefreshTip);
    ImGui::SetCursorScreenPos(ImVec2(p.x + w - 190.0f, yb));
    // List mode 1 puts Join Direct in the slot of the automatch button and returns before the
    // provider is asked.
    if (m->list_mode == 1) {
        if (pvs_page_button("Join Direct", ImVec2(190.0f, kButtonHeight)))
            m->popup_join_direct = 1;
        return;
    }
    AutomatchView v = automatch_view(m);
    if (pvs_widget_action_button("##np_automatch", v.label.c_str(), ImVec2(190.0f, kButtonHeight), v.enabled,
                                 false))
        call(pvs_netplay_automatch_toggle, m);
    pvs_page_hover(v.tooltip.c_str());
    if (v.queued) {
        char text[32];
        std::snprintf(text, sizeof text, "%d waiting", v.waiting);
        float tw = ImGui::CalcTextSize(text).x;
        // Centres the count under the button: text 60 wide starts 65 in from the button's left
        // edge, 2 below its bottom.
        ImGui::SetCursorScreenPos(ImVec2(p.x + w - 190.0f + (190.0f - tw) / 2.0f, yb + kButtonHeight + 2.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
        ImGui::TextUnformatted(text);
        ImGui::PopStyleColor();
    }
}

// The narrow form of the footer: the same four actions in a popup with a scrolling list. Keep the
// two in step when an action is added.
void netplay_footer_menu(LauncherModel *m, ImVec2 p, float yb)
{
    ImGui::SetCursorScreenPos(ImVec2(p.x, yb));
    if (ImGui::Button(pvs_widget_label("Actions##np_footer"), ImVec2(160.0f, kButtonHeight)))
        ImGui::OpenPopup("##netplay_footer_menu");
    pvs_page_record_control("Actions", true);
    if (!ImGui::BeginPopup("##netplay_footer_menu"))
        return;
    // EndChild must be called whatever BeginChild returns, unlike EndPopup, which is only for a
    // popup that opened.
    ImGui::BeginChild("##np_footer_scroll", ImVec2(220.0f, 168.0f), ImGuiChildFlags_None,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar);
    // The choice is recorded here and carried out after EndChild, outside the scrolling list.
    // picked is separate from run because Join Direct sets a model flag and has no function to
    // call.
    void (*run)(LauncherModel *) = nullptr;
    bool picked = false;
    if (ImGui::Selectable(pvs_widget_label("Host Lobby")))
        run = pvs_netplay_open_host_lobby, picked = true;
    if (ImGui::Selectable(pvs_widget_label("Network Settings")))
        run = pvs_netplay_open_network_settings, picked = true;
    if (ImGui::Selectable(pvs_widget_label("Refresh")))
        run = pvs_netplay_refresh_lobbies, picked = true;
    pvs_page_hover(kRefreshTip);
    if (m->list_mode == 1) {
        if (ImGui::Selectable(pvs_widget_label("Join Direct"))) {
            m->popup_join_direct = 1;
            picked = true;
        }
    } else {
        AutomatchView v = automatch_view(m);
        ImGuiSelectableFlags flags = v.enabled ? 0 : ImGuiSelectableFlags_Disabled;
        if (ImGui::Selectable(v.label.c_str(), false, flags))
            run = pvs_netplay_automatch_toggle, picked = true;
        pvs_page_hover(v.tooltip.c_str());
    }
    ImGui::EndChild();
    if (picked) {
        // The entries sit in a child window, where a Selectable does not close the surrounding
        // popup, so it is closed by hand.
        ImGui::CloseCurrentPopup();
        call(run, m);
    }
    ImGui::EndPopup();
}

} // namespace

// Returns the first reason that holds, BIOS before disc, so the player is told one thing to fix at
// a time. The last line is the general answer when nothing more exact is known.
std::string pvs_play_disabled_tooltip(const LauncherModel *m)
{
    if (m->bios_name && pvs_bios_missing && pvs_bios_missing(m))
        return format1("Select the %s first", m->bios_name);
    if (m->bios_offered && !m->bios_ok)
        return "Select a valid BIOS first (or Use OpenBIOS when this build allows it).";
    // A size text of "--" counts as no usable file and goes straight to the general message.
    if (m->file_chosen && std::strcmp(m->file_size_text, "--") != 0) {
        bool disc = m->profile && m->profile->disc_based;
        int verdict = m->disc_identity.verdict;
        // Verdicts 0 and 3 ask for a verified image only when the profile is disc based; other
        // profiles go on to the job and identification checks.
        if (disc && (verdict == 0 || verdict == 3))
            return format1("Select a verified %s first", media(m));
        if (m->job_busy)
            return "Wait for the current setup job to finish";
        char ident[2048];
        pvs_identification_summary(m, ident, sizeof ident);
        // The status label is put above the summary only if there is one; an empty summary falls
        // through to the general message.
        if (ident[0]) {
            char status[64];
            pvs_verify_status_label(m, status, sizeof status);
            return std::string(status) + "\n" + ident;
        }
    }
    return format1("Select a valid %s first", media(m));
}

// Only state 1 shows the time: 125 seconds gives "Queued 2:05". Minutes are not split into hours,
// so 3725 seconds gives 62:05.
std::string pvs_automatch_label(int state, int seconds)
{
    char buf[80];
    if (state == 1)
        std::snprintf(buf, sizeof buf, "\xE2\x9A\xA1 %s %d:%02d", "Queued", seconds / 60, seconds % 60);
    else
        std::snprintf(buf, sizeof buf, "\xE2\x9A\xA1 %s", "Automatch");
    return buf;
}

bool pvs_netplay_footer_wide(float width)
{
    // The left buttons end at 500 and the right one takes 190, so 708 leaves a gap of 18 between
    // them.
    return width >= 708.0f;
}

// Without a provider the label is "LOBBY". Otherwise it counts features: none gives "vanilla
// match", one gives its name, and three give the first name with "+2 more".
std::string pvs_room_mods_label(const LauncherModel *m)
{
    const ModProviderTable *mp = m->mod_provider;
    if (!mp)
        return "LOBBY";
    // The lobby runs the features that are enabled and listed.
    int count = 0;
    std::string first;
    // Both callbacks are needed to list features; if either is null the count is 0 and the label
    // reads as a vanilla match.
    int n = mp->feature_count && mp->feature_get ? mp->feature_count(mp->context) : 0;
    for (int i = 0; i < n; i++) {
        ModFeatureInfo f{};
        if (!mp->feature_get(mp->context, i, &f) || !f.enabled)
            continue;
        if (!pvs_page_mods_feature_visible(mp, f))
            continue;
        if (count++ == 0) {
            // The provider fills these fixed arrays, so the last byte is forced to zero before
            // they are read as strings.
            f.feature_name[sizeof f.feature_name - 1] = '\0';
            f.package_id[sizeof f.package_id - 1] = '\0';
            // A feature without a name is shown by its package ID.
            first = f.feature_name[0] ? f.feature_name : f.package_id;
        }
    }
    char label[192];
    if (count == 0)
        std::snprintf(label, sizeof label, "Mods: vanilla match");
    else if (count == 1)
        std::snprintf(label, sizeof label, "Mods: %s", first.c_str());
    else
        std::snprintf(label, sizeof label, "Mods: %s +%d more", first.c_str(), count - 1);
    return label;
}

// An InvisibleButton handles the input, and everything visible is painted over its rectangle.
// Because id is separate from label, the button remains the same ImGui item when PLAY becomes
// RESUME.
bool pvs_widget_action_button(const char *id, const char *label, ImVec2 size, bool enabled, bool play_icon)
{
    const LauncherTheme *t = pvs_theme_current();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float r = t->frame_rounding;
    if (!enabled)
        ImGui::BeginDisabled();
    bool clicked = ImGui::InvisibleButton(id, size);
    bool hovered = enabled && ImGui::IsItemHovered();
    // The ring shows only while keyboard or gamepad navigation is visible, which focus_last_item
    // switches on.
    bool focused = ImGui::IsItemFocused() && ImGui::GetIO().NavVisible;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + size.x, p.y + size.y);
    pvs_widget_glow_rect(dl, p, q, r, vec(t->accent), hovered ? 1.6f : 1.0f, 6);
    // The gradient call takes no rounding, so the fill under it and the outline after it are what
    // follow the theme's corner radius.
    dl->AddRectFilled(p, q, col(t->accent_dark), r);
    dl->PushClipRect(p, q, true);
    dl->AddRectFilledMultiColor(p, q, col(t->accent), col(t->accent), col(t->accent_dark), col(t->accent_dark));
    dl->PopClipRect();
    dl->AddRect(p, q, col(t->accent, hovered ? 0.9f : 0.5f), r, 0, 1.0f);
    // The ring lies 2 outside the button, and its radius grows by the same 2 to keep the corners
    // parallel.
    if (focused)
        dl->AddRect(ImVec2(p.x - 2.0f, p.y - 2.0f), ImVec2(q.x + 2.0f, q.y + 2.0f), col(t->focus), r + 2.0f, 0,
                    t->focus_thickness);
    const char *text = pvs_widget_label(label);
    float fs = ImGui::GetFontSize();
    float cy = p.y + size.y / 2.0f;
    float tw = ImGui::CalcTextSize(text).x;
    // The icon is 11 wide with a gap of 10, the 21 added to left below. In a button 210 wide, text
    // of 49 makes a total of 70: the icon starts at 70 and the text at 91.
    float total = play_icon ? 11.0f + 10.0f + tw : tw;
    float left = p.x + (size.x - total) / 2.0f;
    ImU32 on = col(t->on_accent);
    if (play_icon) {
        dl->AddTriangleFilled(ImVec2(left, cy - 6.05f), ImVec2(left, cy + 6.05f), ImVec2(left + 11.0f, cy), on);
        left += 21.0f;
    }
    dl->AddText(ImVec2(left, cy - fs / 2.0f), on, text);
    if (!enabled)
        ImGui::EndDisabled();
    pvs_page_record_control(label, enabled);
    return clicked && enabled;
}

// The left and right parts are chosen by page independently: check boxes or Restore Defaults at
// the left, then the room footer, the browser footer or the play row. A null theme means the
// current one.
extern "C" void pvs_page_bottom_bar(LauncherModel *m, const LauncherTheme *theme, float bar_height)
{
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    rule(t, p, w);
    // Centres the buttons in what the rule leaves: a bar 60 high puts them 7.75 below its top.
    float yb = p.y + 1.5f + (bar_height - 1.5f - kButtonHeight) / 2.0f;
    if (m->page == PVS_PAGE_DASHBOARD)
        page0_checks(m, p, yb, w);
    else if (m->page == PVS_PAGE_SETTINGS)
        page1_restore(m, p, yb);
    if (m->page == PVS_PAGE_LOBBY_ROOM) {
        pvs_netplay_room_footer(m, t, p.x, yb, kButtonHeight, w);
    } else if (m->page == PVS_PAGE_LOBBY_BROWSER) {
        if (pvs_netplay_footer_wide(w))
            netplay_footer_wide(m, t, p, w, yb);
        else
            netplay_footer_menu(m, p, yb);
    } else {
        play_row(m, t, p, w, yb);
    }
}

// An ordinary window over a backdrop, not an ImGui popup, so it shows for as long as the caller
// draws it. It only reads the progress and can ask for a cancel; it does not end the preparation
// itself.
extern "C" void pvs_page_preparing_modal(const LauncherTheme *theme)
{
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    pvs_widget_backdrop(vp->Pos, vp->Size);
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 lets the window fit its content, which changes as the message and the Cancel
    // button come and go.
    ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(t->bg));
    ImGui::Begin("Preparing game##launch_commit", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    // Begin has already used the background colour, so it is popped at once and does not reach
    // anything nested inside.
    ImGui::PopStyleColor();
    ImGui::TextUnformatted("Preparing your game...");
    PvsPrepProgress *prep = pvs_prep_state();
    // Negative means that the progress is unknown, which also covers a missing progress state.
    float fraction = -1.0f;
    std::string message;
    if (prep) {
        // Fraction and message are copied together under the lock, which is released before
        // drawing so that it is held only for the copy.
        std::lock_guard<std::mutex> hold(prep->lock);
        fraction = prep->fraction;
        message = prep->message;
    }
    if (fraction < 0.0f)
        ImGui::ProgressBar(-1.0f * float(ImGui::GetTime()), ImVec2(-1.0f, 12.0f), "");
    else
        ImGui::ProgressBar(fraction, ImVec2(-1.0f, 12.0f), "");
    if (!message.empty())
        ImGui::TextUnformatted(message.c_str());
    bool close_after = prep && prep->close_after.load();
    ImGui::TextUnformatted(close_after ? "Closing when preparation finishes."
                                       : "Checking and preparing your selected content. Please wait.");
    // Read once before the button, so a press changes the display from the next frame on: Cancel
    // disappears and the canceling line takes its place.
    bool cancel = prep && prep->cancel_requested.load();
    if (prep && prep->worker_running.load() && !cancel) {
        if (pvs_page_button("Cancel"))
            prep->cancel_requested.store(true);
    }
    if (cancel)
        ImGui::TextUnformatted("Canceling preparation...");
    ImGui::End();
}
