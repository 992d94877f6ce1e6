// The dashboard's controller section: player tabs, the selected player's
// panel (picture, controller type buttons, input source, Configure, the
// connected dot, pak kind) and the pak panel beside or below it; and the
// input-source list shared with the controller configuration page.
#include "launcher/pages/controller_pages.h"

#include "launcher/binds/binds.h"
#include "launcher/launcher_frame.h"
#include "launcher/model_accessors.h"
#include "launcher/netplay/netplay.h"
#include "launcher/pages/pages.h"
#include "launcher/pages/settings_sections.h"
#include "launcher/binds/console_binds.h"
#include "launcher/pending_entry_points.h"
#include "launcher/save_media.h"
#include "launcher/ui/widget_kit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Upper limit for the saved controllers as well as for the gamepad entries of one input source
// list.
constexpr int kMaxSources = 32;

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

bool profile_is(const LauncherModel *m, const char *id)
{
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Makes a player number usable as an index into the model's arrays: -1 becomes 0, and a number
// past the end becomes the last player.
int clamp_player(int p)
{
    return std::clamp(p, 0, LAUNCHER_MAX_PLAYERS - 1);
}

// The launcher's own copy of the gamepad list. It is replaced as a whole by
// pvs_launcher_gamepads_set, after which pointers taken from it earlier are no longer valid.
std::vector<PvsGamepadEntry> g_pads;
// Zero-based tab of the dashboard, shared by the tab row and the section. pvs_section_controller
// brings it back into range when the number of players shrinks.
int g_selected_tab = 0;

// Pak kind table: the row of a port's Transfer Pak state.
struct PakKind {
    int kind;
    // Serves as the combo's preview and as the second half of the pak panel's heading.
    const char *label;
    // Decides whether a pak panel is drawn for the port beside or below the player's panel.
    bool has_panel;
};
// pak_kind picks a row by position, so None has to stay first and the Transfer Pak second.
const PakKind kPakKinds[] = {{0, "None", false}, {1, "Transfer Pak", true}};

const PakKind &pak_kind(const LauncherModel *m, int port)
{
    int state = pvs_tpak_state(m, port);
    // Any state other than 1 falls back to the None row, so the index cannot leave the table.
    return kPakKinds[state == 1 ? 1 : 0];
}

void draw_pak_panel(LauncherModel *m, const LauncherTheme *t, int port)
{
    pvs_section_tpak_slot(m, t, port);
}

} // namespace

// ---- Gamepad list ----

void pvs_launcher_gamepads_set(const PvsGamepadEntry *pads, int count)
{
    // A negative count is treated as 0 and empties the list. For a positive count, pads must point
    // to at least that many entries; they are copied, so the caller's array need not outlive the
    // call.
    g_pads.assign(pads, pads + std::max(0, count));
}

const PvsGamepadEntry *pvs_launcher_gamepads(int *count)
{
    if (count)
        *count = int(g_pads.size());
    // An empty list gives null, with the count set to 0. The entries belong to this file and stay
    // valid until the next pvs_launcher_gamepads_set.
    return g_pads.empty() ? nullptr : g_pads.data();
}

// ---- Input sources ----

std::vector<PvsSavedController> pvs_saved_controllers(const LauncherModel *m)
{
    std::vector<PvsSavedController> out;
    if (!profile_is(m, "psx"))
        return out;
    int n = pvs_binds_psx_saved_controller_count();
    // The limit counts accepted controllers, so an entry the store fails to return is skipped
    // without using up one of the 32 places.
    for (int i = 0; i < n && int(out.size()) < kMaxSources; i++) {
        // Declared inside the loop so that each entry starts from empty strings. A GUID may have
        // 39 bytes and a name 63, each with its terminating zero.
        char guid[40] = "", name[64] = "";
        if (!pvs_binds_psx_saved_controller_at(i, guid, int(sizeof guid), name, int(sizeof name)))
            continue;
        PvsSavedController c;
        c.guid = guid;
        c.name = name;
        // Remembered because pvs_input_source_list replaces a stored name by the connected pad's
        // own name unless the user chose it.
        c.custom_name = pvs_binds_psx_has_custom_name(guid);
        out.push_back(std::move(c));
    }
    return out;
}

namespace {

// Finds the connected pad for a GUID, where null means that it is not attached. A null array is
// allowed; of several pads with the same GUID the first one wins.
const PvsGamepadEntry *pad_by_guid(const PvsGamepadEntry *pads, int count, const std::string &guid)
{
    for (int i = 0; pads && i < count; i++)
        if (guid == pads[i].guid)
            return &pads[i];
    return nullptr;
}

// Whether another player on a gamepad already holds this GUID. Players on another source are
// passed over, so a GUID they still have stored does not block the pad.
bool guid_used_by_other(const LauncherModel *m, int player, const std::string &guid)
{
    // Both bounds are needed: the console's player limit ends the search, and LAUNCHER_MAX_PLAYERS
    // guards the arrays.
    int limit = pvs_player_limit(m);
    for (int q = 0; q < limit && q < LAUNCHER_MAX_PLAYERS; q++)
        if (q != player && m->prefs.source[q] == 2 && guid == m->prefs.pad_guid[q])
            return true;
    return false;
}

} // namespace

// On "psx" the order is saved controllers, the player's own pad, then connected pads. With A and B
// saved, the player on a detached C, and B and D attached, the list is A (disconnected), B, C
// (disconnected), D.
std::vector<PvsInputSource> pvs_input_source_list(const LauncherModel *m, int player, const PvsGamepadEntry *pads,
                                                  int pad_count, const std::vector<PvsSavedController> &saved)
{
    std::vector<PvsInputSource> out;
    if (!m)
        return out;
    int p = clamp_player(player);
    // Every path except "nes" adds through this function, which drops empty GUIDs, repeats and
    // anything past the limit. The first entry for a GUID wins, so the order of the calls decides
    // which name is shown.
    auto add = [&](const std::string &guid, std::string name, int instance, bool connected) {
        if (guid.empty() || int(out.size()) >= kMaxSources)
            return;
        for (const PvsInputSource &e : out)
            if (e.guid == guid)
                return;
        // "Gamepad" is treated as a placeholder, like an empty name, and the entry is listed as
        // "Controller".
        if (name.empty() || name == "Gamepad")
            name = "Controller";
        PvsInputSource e;
        e.guid = guid;
        e.name = name;
        e.instance_id = instance;
        e.connected = connected;
        char label[96];
        if (connected)
            std::snprintf(label, sizeof label, "%s", name.c_str());
        else
            std::snprintf(label, sizeof label, "%s %s", name.c_str(), "(disconnected)");
        e.label = label;
        e.selected = m->prefs.source[p] == 2 && guid == m->prefs.pad_guid[p];
        // A pad held by another player stays in the list but is greyed, and source_item does not
        // report a click on it.
        e.enabled = !guid_used_by_other(m, p, guid);
        out.push_back(std::move(e));
    };
    // This list skips the repeat check, so two pads with the same GUID both appear. The enabled
    // default of true stays as well, so a pad that another player uses can still be chosen.
    if (profile_is(m, "nes")) {
        // Raw pads: every launcher gamepad as it is named, chosen by its pin.
        for (int i = 0; pads && i < pad_count && int(out.size()) < kMaxSources; i++) {
            PvsInputSource e;
            e.guid = pads[i].guid;
            e.name = pads[i].name;
            e.label = pads[i].name;
            e.instance_id = int(pads[i].instance_id);
            e.connected = true;
            int pin = m->prefs.pad_pin[p];
            // A pin is the instance id plus one, which leaves 0 free for no pin: instance 3
            // matches pin 4. Without a pin the GUID decides.
            e.selected = m->prefs.source[p] == 2 &&
                         (pin ? pin == e.instance_id + 1 : std::strcmp(m->prefs.pad_guid[p], pads[i].guid) == 0);
            out.push_back(std::move(e));
        }
        return out;
    }
    bool psx = profile_is(m, "psx");
    if (psx) {
        for (const PvsSavedController &c : saved) {
            const PvsGamepadEntry *pad = pad_by_guid(pads, pad_count, c.guid);
            std::string name = c.name;
            // The attached pad's own name is preferred over the stored one, except where the user
            // gave a name or the pad just calls itself "Gamepad".
            if (pad && !c.custom_name && std::strcmp(pad->name, "Gamepad") != 0)
                name = pad->name;
            add(c.guid, name, pad ? int(pad->instance_id) : 0, pad != nullptr);
        }
        // Keeps the player's present pad in the list when it is neither saved nor attached. If it
        // is among the saved ones, the repeat check drops this second entry.
        if (m->prefs.source[p] == 2 && m->prefs.pad_guid[p][0]) {
            std::string guid = m->prefs.pad_guid[p];
            const PvsGamepadEntry *pad = pad_by_guid(pads, pad_count, guid);
            add(guid, pvs_player_device_label(m, p), pad ? int(pad->instance_id) : m->player_pad_index[p],
                pad != nullptr);
        }
    }
    // For consoles other than psx and nes this is the only source of entries, so just attached
    // pads appear. On psx it adds those not listed yet.
    for (int i = 0; pads && i < pad_count; i++)
        add(pads[i].guid, pads[i].name, int(pads[i].instance_id), true);
    return out;
}

namespace {

// Renews the binding labels after a change to None or to the keyboard; consoles other than psx are
// left as they are.
void refresh_labels_for(LauncherModel *m)
{
    if (profile_is(m, "psx"))
        pvs_binds_refresh_all_labels(m);
}

// One line of the source combo, true when it was clicked. SetItemDefaultFocus refers to the last
// item and so directly follows it; it puts the focus on the current choice when the combo opens.
bool source_item(const char *label, bool selected, bool enabled = true)
{
    if (!enabled)
        ImGui::BeginDisabled();
    bool chosen = ImGui::Selectable(pvs_widget_label(label), selected);
    if (!enabled)
        ImGui::EndDisabled();
    if (selected)
        ImGui::SetItemDefaultFocus();
    return chosen && enabled;
}

// The assignment comes first because the profile calls receive the player and not the pad. The
// labels come last so that they show the mapping just loaded. Note that the snes call counts
// players from 1.
void choose_pad(LauncherModel *m, int p, const PvsInputSource &e)
{
    pvs_player_assign(m, p, 2, e.instance_id, e.name.c_str(), e.guid.c_str());
    if (profile_is(m, "psx"))
        pvs_binds_psx_load_pad_profile(m, p);
    if (profile_is(m, "snes"))
        pvs_binds_snes_apply_controller_profile(m, p + 1);
    if (profile_is(m, "psx") || profile_is(m, "snes") || profile_is(m, "n64"))
        pvs_binds_refresh_all_labels(m);
}

} // namespace

// Offers None, the keyboard and the gamepads, and assigns what is clicked. The sources are 0 for
// none, 1 for keyboard and 2 for gamepad. It has to run between BeginCombo and EndCombo.
void pvs_section_input_source(LauncherModel *m, int player)
{
    if (!m)
        return;
    int p = clamp_player(player);
    int source = m->prefs.source[p];
    if (source_item("None", source == 0)) {
        pvs_player_assign(m, p, 0, 0, nullptr, nullptr);
        refresh_labels_for(m);
    }
    // With a mouse on offer, the first player gets two keyboard entries that differ in the mouse
    // preference, so that just one of them is marked. The other players get the plain keyboard
    // entry.
    if (m->mouse_offered && p == 0) {
        if (source_item("Keyboard + Mouse", source == 1 && m->prefs.mouse_enabled))
            pvs_player1_keyboard_mouse(m, 1);
        if (source_item("Keyboard", source == 1 && !m->prefs.mouse_enabled))
            pvs_player1_keyboard_mouse(m, 0);
    } else if (source_item("Keyboard", source == 1)) {
        pvs_player_assign(m, p, 1, 0, nullptr, nullptr);
        refresh_labels_for(m);
    }
    int count = 0;
    const PvsGamepadEntry *pads = pvs_launcher_gamepads(&count);
    bool raw = profile_is(m, "nes");
    // Built after the entries above were handled, so a choice of None or keyboard made in this
    // frame is already reflected in the marks.
    std::vector<PvsInputSource> list = pvs_input_source_list(m, p, pads, count, pvs_saved_controllers(m));
    if (list.empty()) {
        // A disabled line tells the user why the list ends here; it cannot be chosen.
        source_item("(no gamepad connected)", false, false);
        return;
    }
    for (size_t i = 0; i < list.size(); i++) {
        // Pads may carry the same name, so the position gives each line its own ID.
        ImGui::PushID(int(i));
        // The empty branch is for a line that was not clicked; it still runs on to the PopID that
        // balances the push above.
        if (!source_item(list[i].label.c_str(), list[i].selected, list[i].enabled)) {
        } else if (raw) {
            // Raw pads are assigned directly, without the saved profiles and the label refresh
            // that choose_pad brings.
            pvs_player_assign(m, p, 2, list[i].instance_id, list[i].name.c_str(), list[i].guid.c_str());
        } else {
            choose_pad(m, p, list[i]);
        }
        ImGui::PopID();
    }
}

// ---- Controller type buttons ----

void pvs_section_analog_mode(LauncherModel *m, const LauncherTheme *t, int player, float width)
{
    if (!m || !t)
        return;
    int p = clamp_player(player);
    struct Item {
        int value;
        const char *label;
    };
    std::vector<Item> items;
    const ConsoleProfile *prof = m->profile;
    bool listed = prof && prof->controller_types && prof->controller_type_count > 0;
    if (listed)
        for (int i = 0; i < prof->controller_type_count && i < 8; i++)
            items.push_back({prof->controller_types[i].id, prof->controller_types[i].name});
    else
        items = {{1, "Analog"}, {2, "D-Pad"}};
    int k = int(items.size());
    // The gaps of 4 are taken off before dividing: a width of 300 with two buttons gives 148 each.
    // At least one item is present on both paths, so k is not 0.
    float w = (width - float(k - 1) * 4.0f) / float(k);
    bool keyboard = m->prefs.source[p] == 1;
    for (int i = 0; i < k; i++) {
        ImGui::PushID(i);
        if (i > 0)
            ImGui::SameLine(0.0f, 4.0f);
        // With the built-in pair, a keyboard player cannot choose Analog. It is drawn greyed and
        // unselected even if the stored type is 1. Types listed by the profile are not locked.
        bool locked = keyboard && !listed && items[size_t(i)].value == 1;
        bool selected = !locked && m->prefs.controller_type[p] == items[size_t(i)].value;
        if (locked) {
            for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
                ImGui::PushStyleColor(c, vec(t->control));
            ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
            ImGui::BeginDisabled();
            ImGui::Button(pvs_widget_label(items[size_t(i)].label), ImVec2(w, 28.0f));
            ImGui::EndDisabled();
        } else {
            if (selected) {
                for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
                    ImGui::PushStyleColor(c, vec(t->accent));
                ImGui::PushStyleColor(ImGuiCol_Text, vec(t->on_accent));
            } else {
                ImGui::PushStyleColor(ImGuiCol_Button, vec(t->control));
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(t->control_hover));
                ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(t->accent));
                ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text));
            }
            if (ImGui::Button(pvs_widget_label(items[size_t(i)].label), ImVec2(w, 28.0f)))
                pvs_controller_type_set(m, p, items[size_t(i)].value);
        }
        // Each of the three branches above pushes four colours. A change to one of them has to
        // keep that number, or the style stack goes out of balance.
        ImGui::PopStyleColor(4);
        ImGui::PopID();
    }
}

// ---- Paks ----

void pvs_section_pak_kind_combo(LauncherModel *m, int port, float width)
{
    if (!m || port < 0 || port >= pvs_pak_port_count(m))
        return;
    ImGui::PushID("pak");
    bool on = pvs_tpak_state(m, port) == 1;
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", pak_kind(m, port).label)) {
        // The function called is a toggle, so it runs only when the choice differs from the
        // present state. Picking the current entry again would otherwise switch the pak over.
        if (ImGui::Selectable(pvs_widget_label("None"), !on) && on)
            pvs_tpak_enable_toggle(m, port);
        if (ImGui::Selectable(pvs_widget_label("Transfer Pak"), on) && !on)
            pvs_tpak_enable_toggle(m, port);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void pvs_section_player_header(int port, const char *kind_label)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %d - %s", "PLAYER", port + 1, kind_label ? kind_label : "");
    // Changes the ASCII letters a to z and leaves other bytes as they are. Port 0 with "Transfer
    // Pak" becomes "PLAYER 1 - TRANSFER PAK".
    for (char *c = text; *c; c++)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
    const LauncherTheme *t = pvs_theme_current();
    // Stands in when no theme is current. It is a local of the whole function, so the pointer to
    // it stays valid until the drawing is done.
    LauncherTheme fallback = pvs_theme_default();
    if (!t)
        t = &fallback;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImVec2 top = ImGui::GetCursorScreenPos();
    float fs = ImGui::GetFontSize();
    ImU32 colour = ImGui::GetColorU32(vec(t->highlight));
    // The bar is 3 wide and covers 12% to 90% of the font height, at size 20 from 2.4 to 18. The
    // text starts 10 from the left, which leaves a gap of 7.
    dl->AddRectFilled(ImVec2(top.x, top.y + fs * 0.12f), ImVec2(top.x + 3.0f, top.y + fs * 0.90f), colour, 1.5f);
    float x = top.x + 10.0f;
    for (const char *c = text; *c; c++) {
        char one[2] = {*c, 0};
        dl->AddText(ImVec2(x, top.y), colour, one);
        // The characters are placed one at a time to add 2.2 of spacing after each, which a single
        // AddText call would not do.
        x += ImGui::CalcTextSize(one).x + 2.2f;
    }
    // Draw list output does not move the cursor, so the heading's size is reserved here for what
    // follows.
    ImGui::Dummy(ImVec2(x - top.x, fs));
    ImGui::Spacing();
}

// Draws the panel of the pak in a port, or nothing when the kind has none. The port is checked
// here and not clamped, so a wrong number leaves the window untouched.
void pvs_section_pak_slot(LauncherModel *m, const LauncherTheme *t, int port, float width)
{
    if (!m || port < 0 || port >= pvs_pak_port_count(m))
        return;
    const PakKind &kind = pak_kind(m, port);
    if (!kind.has_panel)
        return;
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "pk%d", port);
    std::snprintf(inner, sizeof inner, "pak%d", port);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(outer, ImVec2(width, 0.0f), ImGuiChildFlags_AutoResizeY);
    // The transparent background is meant for the outer child, which has taken it by now. Popping
    // here gives the bordered inner child its normal colour back.
    ImGui::PopStyleColor();
    ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    ImGui::PushID(port);
    pvs_section_player_header(port, kind.label);
    draw_pak_panel(m, t, port);
    ImGui::PopID();
    ImGui::EndChild();
    ImGui::EndChild();
}

// ---- Player panel ----

namespace {

void player_title(const LauncherModel *m, int p, char *out, size_t size)
{
    // With netplay available, the first panel names the local seat, counted from 1, instead of its
    // own position: seat 2 gives "PLAYER 3 / NETPLAY".
    if (p == 0 && m->netplay_available)
        std::snprintf(out, size, "%s %d / %s", "PLAYER", pvs_netplay_local_seat(m) + 1, "NETPLAY");
    else
        std::snprintf(out, size, "%s %d", "PLAYER", p + 1);
}

void picture(const LauncherModel *m, int p, float w)
{
    const PvsLauncherTextures *tex = pvs_launcher_textures();
    const ConsoleProfile *prof = m->profile;
    bool listed = prof && prof->controller_types && prof->controller_type_count > 0;
    LauncherTexture image = tex ? tex->pad : LauncherTexture{};
    // The second picture stands for type 2, and also for a keyboard player when the profile lists
    // no types. If that texture is not loaded, the first picture stays.
    bool alt = (m->prefs.source[p] == 1 && !listed) || m->prefs.controller_type[p] == 2;
    if (alt && tex && tex->pad_alt.id)
        image = tex->pad_alt;
    float x = ImGui::GetCursorPosX();
    // Centres the 120 wide picture: a width of 300 shifts it by 90. A narrower panel gives no
    // shift instead of a negative one.
    ImGui::SetCursorPosX(x + std::max(0.0f, (w - 120.0f) / 2.0f));
    if (image.id)
        pvs_widget_image_contain(image, 120.0f, 78.0f);
    else
        ImGui::Dummy(ImVec2(120.0f, 78.0f));
}

// Whether the gamepad the player is on is attached now: a launcher gamepad
// with the player's GUID, or with the player's instance id when no GUID is
// kept.
bool player_pad_attached(const LauncherModel *m, int p)
{
    int count = 0;
    const PvsGamepadEntry *pads = pvs_launcher_gamepads(&count);
    const char *guid = m->prefs.pad_guid[p];
    for (int i = 0; pads && i < count; i++) {
        // A stored GUID decides alone, and the instance id is not tried when the GUID fails to
        // match.
        if (guid[0] ? std::strcmp(pads[i].guid, guid) == 0 : pads[i].instance_id == (uint32_t)m->player_pad_index[p])
            return true;
    }
    return false;
}

void connected_dot(const LauncherModel *m, const LauncherTheme *t, int p, float half, float button_h)
{
    int source = m->prefs.source[p];
    const char *text = pvs_section_player_connection(m, p);
    // The keyboard counts as connected although its text is "keyboard". The comparison relies on
    // the exact word that pvs_section_player_connection returns, so both must change together.
    bool connected = source == 1 || std::strcmp(text, "connected") == 0;
    ImVec4 colour = vec(connected ? t->ok : source == 2 ? t->warn : t->text_muted);
    ImVec2 ts = ImGui::CalcTextSize(text);
    // Dot of 10, gap of 8, then the text. In a width of 200 a text 60 wide makes 78 and starts 61
    // from the left, with the dot's centre 5 and the text 18 further on.
    float total = 10.0f + 8.0f + ts.x;
    ImVec2 start = ImGui::GetCursorScreenPos();
    float x = start.x + std::max(0.0f, (half - total) / 2.0f);
    float cy = start.y + button_h / 2.0f;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // A filled dot means connected and a ring means not, so the state does not rest on the colour
    // alone.
    if (connected)
        dl->AddCircleFilled(ImVec2(x + 5.0f, cy), 5.0f, ImGui::GetColorU32(colour));
    else
        dl->AddCircle(ImVec2(x + 5.0f, cy), 5.0f, ImGui::GetColorU32(colour), 0, 1.5f);
    dl->AddText(ImVec2(x + 18.0f, cy - ts.y / 2.0f), ImGui::GetColorU32(colour), pvs_widget_label(text));
    ImGui::Dummy(ImVec2(half, button_h));
}

} // namespace

const char *pvs_section_player_connection(const LauncherModel *m, int player)
{
    int p = clamp_player(player);
    // A null model reads as source 0 and gives "not assigned", and the gamepad test below runs
    // only with a model.
    int source = m ? m->prefs.source[p] : 0;
    if (source == 1)
        return "keyboard";
    if (source == 2)
        return player_pad_attached(m, p) ? "connected" : "not connected";
    return "not assigned";
}

// Draws one player's bordered panel from the title down to the pak choice. The player is clamped
// first, since the helpers called here index the model's arrays with it.
void pvs_section_player_panel(LauncherModel *m, const LauncherTheme *t, int player, float width)
{
    if (!m || !t)
        return;
    int p = clamp_player(player);
    char title[40];
    player_title(m, p, title, sizeof title);
    char id[16];
    std::snprintf(id, sizeof id, "player%d", p);
    ImGui::BeginChild(id, ImVec2(width, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    ImGui::PushID(p);
    pvs_widget_section_header(title);
    float w = ImGui::GetContentRegionAvail().x;
    picture(m, p, w);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    if (m->controller_types_offered && m->controller_types_listed) {
        pvs_section_analog_mode(m, t, p, w);
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
    }
    ImGui::SetNextItemWidth(w);
    if (ImGui::BeginCombo("##src", pvs_player_device_label(m, p))) {
        pvs_section_input_source(m, p);
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    float s = t->gap_small;
    // Splits the row between the Configure button and the connection text: a width of 308 with a
    // gap of 8 gives 150 each.
    float half = (w - s) / 2.0f;
    if (ImGui::Button(pvs_widget_label("Configure"), ImVec2(half, 32.0f)))
        pvs_open_controller_page(m, p);
    ImGui::SameLine(0.0f, s);
    connected_dot(m, t, p, half, 32.0f);
    if (p < pvs_pak_port_count(m)) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        pvs_section_pak_kind_combo(m, p, w);
    }
    ImGui::PopID();
    ImGui::EndChild();
}

// ---- Tabs and section ----

void pvs_section_player_tabs(LauncherModel *m, const LauncherTheme *t, int tab_count)
{
    if (!m || !t || tab_count < 1)
        return;
    int n = tab_count;
    // Shares the row equally, up to 120 for each tab. Four tabs in 400 are 97 wide; in 600 they
    // would be 147 and are held at 120.
    float w = std::min(120.0f, (ImGui::GetContentRegionAvail().x - float(n - 1) * 4.0f) / float(n));
    for (int i = 0; i < n; i++) {
        if (i > 0)
            ImGui::SameLine(0.0f, 4.0f);
        // Compared before the button is drawn, so a click changes the look from the next frame on.
        // Both branches push four colours for the one pop below.
        bool selected = i == g_selected_tab;
        if (selected) {
            for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
                ImGui::PushStyleColor(c, vec(t->accent));
            ImGui::PushStyleColor(ImGuiCol_Text, vec(t->on_accent));
        } else {
            ImGui::PushStyleColor(ImGuiCol_Button, vec(t->control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(t->control_hover));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(t->accent));
            // Tabs of players without an input source get muted text. The index goes straight into
            // the model's array, so tab_count must not exceed LAUNCHER_MAX_PLAYERS.
            ImGui::PushStyleColor(ImGuiCol_Text, vec(m->prefs.source[i] != 0 ? t->text : t->text_muted));
        }
        char label[40];
        // ImGui takes the ID from the part after the three hashes, which keeps it independent of
        // the visible text.
        std::snprintf(label, sizeof label, "%s %d###ptab%d", "PLAYER", i + 1, i);
        if (ImGui::Button(pvs_widget_label(label), ImVec2(w, 30.0f)))
            g_selected_tab = i;
        ImGui::PopStyleColor(4);
    }
}

// Draws the tab row, the selected player's panel and the pak panel. With tpak_offered set it draws
// nothing at all. A single player gets no tabs.
void pvs_section_controller(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t || m->tpak_offered)
        return;
    int n = std::clamp(pvs_player_limit(m), 1, LAUNCHER_MAX_PLAYERS);
    // If the limit drops from four players to two while the last tab is selected, the first tab
    // takes over before anything is indexed with it.
    if (g_selected_tab < 0 || g_selected_tab >= n)
        g_selected_tab = 0;
    if (n > 1) {
        pvs_section_player_tabs(m, t, n);
        ImGui::Dummy(ImVec2(0.0f, t->gap_small));
    }
    int c = g_selected_tab;
    float w = ImGui::GetContentRegionAvail().x;
    float g = t->gap;
    bool has_port = c < pvs_pak_port_count(m);
    // Two halves are used from a width of 600 plus the gap, so each is at least 300 wide. This
    // depends on the port and not on the pak, so the player's panel keeps its width when a pak is
    // switched.
    bool halved = has_port && w >= g + 600.0f;
    float panel_w = halved ? (w - g) / 2.0f : w;
    // Read before the player's panel, whose combo can change the pak. A pak switched on there gets
    // its panel in the next frame; for one switched off, pvs_section_pak_slot looks at the kind
    // again.
    bool pak_panel = has_port && pak_kind(m, c).has_panel;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("pc", ImVec2(panel_w, 0.0f), ImGuiChildFlags_AutoResizeY);
    ImGui::PopStyleColor();
    pvs_section_player_panel(m, t, c, ImGui::GetContentRegionAvail().x);
    ImGui::EndChild();
    if (!pak_panel)
        return;
    if (halved)
        ImGui::SameLine(0.0f, g);
    else
        ImGui::Dummy(ImVec2(0.0f, g));
    pvs_section_pak_slot(m, t, c, panel_w);
}

int pvs_section_controller_selected_tab()
{
    return g_selected_tab;
}
