// The "MATCH SETTINGS" block of "Lobby Settings": connection type, input
// delay and prediction, and the disc console's multitap analog switch. The
// host edits them; guests see the host's values, read again every frame.
#include "launcher/netplay/match_settings.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/netplay/netplay_ui.h"

#include "launcher/model_accessors.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace {

// Copies the provider's match settings into the model, draws them as rows and sends the host's
// edits back. reload runs before the rows, so they work on fresh delay, prediction and rollback
// values. Each frame-count row edits a local copy, then clamps it, stores it in the model and
// passes it to the provider. Guests go through the same drawing code with the editing controls
// disabled, while the help buttons stay usable.
const float kFieldWidth = 140.0f;
const float kHelpWrap = 360.0f;

const char kManualDelayHelp[] =
    "Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\n"
    "On: use the frame value to the right for every player.";
// The literals are split after escapes such as "\xA7" and "\x93" because a hex escape swallows
// every hex digit that follows: joined, "\xA7" and "59" would be read as one oversized escape. In
// the delay-sync formula, dividing the RTT by 33.3 gives the one-way time in 60 Hz frames; 100 ms
// gives ceil(3.003) + 3 = 7.
const char kDelayHelp[] =
    "Committed input delay D (send lead / buffer).\n\n"
    "With rollback (Disable Rollback off), auto D from max peer RTT (\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n"
    "  0\xE2\x80\x93" "50 ms \xE2\x86\x92 4, 50\xE2\x80\x93" "80 \xE2\x86\x92 5, 80\xE2\x80\x93" "120 \xE2\x86\x92 7,\n"
    "  120\xE2\x80\x93" "160 \xE2\x86\x92 8, 160\xE2\x80\x93" "200 \xE2\x86\x92 9, 200+ \xE2\x86\x92 10.\n"
    "Forced TURN floors at 6 (lobby RTT underestimates the relay path).\n\n"
    "With delay-sync (Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n"
    "  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\n"
    "Too low stalls when packets arrive late. Too high adds input lag for everyone.";
const char kManualPredictionHelp[] =
    "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value "
    "to the right.\n\nLocked when Disable Rollback is on (delay-sync).";
const char kPredictionHelp[] =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\n"
    "Tip: prediction should be 4 + delay.\n\n"
    "Auto (checkbox off): P = 4 + D (clamped 6..16).\n"
    "Manual: keep the same relationship unless you are deliberately tuning.\n\n"
    "Outside this window the fast peer freezes until the buffer refills; sustained freezes raise delay.";
const char kMultitapHelp[] =
    "Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off = "
    "faithful digital taps. Peers apply the host setting at launch.";

// The hover text of the last item, wrapped; delayed when asked.
void hover_text(const char *text, bool delayed)
{
    // ImGui reports no hover on disabled items by default; the flag lets guests read the help of
    // controls they cannot change. The call must follow its widget directly, as it refers to the
    // last item.
    ImGuiHoveredFlags flags = ImGuiHoveredFlags_AllowWhenDisabled;
    if (delayed)
        flags |= ImGuiHoveredFlags_DelayNormal;
    pvs_page_hover(text, {.flags = flags, .record = PvsTipRecord::when_shown, .wrap = kHelpWrap});
}

void help_button(const char *id, const char *text)
{
    // Clicking does nothing; the button exists to be hovered, so its text comes without delay. In
    // ids like "?##input_delay_help" only the "?" is shown, and the rest keeps the buttons apart.
    float h = ImGui::GetFrameHeight();
    ImGui::Button(id, ImVec2(h, h));
    pvs_page_record_control(id, true);
    hover_text(text, false);
}

// The host's settings read the provider once per opening of the popup;
// a guest's every frame.
void reload(LauncherModel *m, const NetplayProvider *np, bool is_host)
{
    int frame = ImGui::GetFrameCount();
    // The stored number is the frame in which the block is expected next. Drawn in frame 100 it
    // holds 101, so frame 101 does not read again; reopened in frame 150, 101 differs and the
    // values are read. Without this the provider's values would overwrite the host's model on each
    // frame.
    bool again = !is_host || m->match_settings_reload || m->match_settings_frame != frame;
    // The flag is used up here, so one request causes one extra read.
    m->match_settings_reload = 0;
    m->match_settings_frame = frame + 1;
    if (!again)
        return;
    // A getter the provider lacks leaves the model's value in place; delay and prediction are
    // clamped either way, so the fields start inside their range.
    if (pvs_np::has(np, &NetplayProvider::current_input_delay))
        m->input_delay = np->current_input_delay(np->context);
    m->input_delay = pvs_netplay_clamp_delay(m->input_delay);
    if (pvs_np::has(np, &NetplayProvider::current_prediction))
        m->input_prediction = np->current_prediction(np->context);
    m->input_prediction = pvs_netplay_clamp_prediction(m->input_prediction);
    if (pvs_np::has(np, &NetplayProvider::rollback_enabled))
        m->rollback = np->rollback_enabled(np->context) != 0;
}

void connection_type(const NetplayProvider *np)
{
    // All three calls are needed to list the types and mark the current one; without them, or with
    // an empty list, the row is left out.
    if (!pvs_np::has(np, &NetplayProvider::connection_type_count) ||
        !pvs_np::has(np, &NetplayProvider::connection_type_get) ||
        !pvs_np::has(np, &NetplayProvider::connection_type))
        return;
    int count = np->connection_type_count(np->context);
    if (count <= 0)
        return;
    int current = np->connection_type(np->context);
    // Stays as the preview when the current id matches no named entry. Ids come from the provider
    // and need not equal the list position.
    std::string preview = "Unsupported connection type";
    for (int i = 0; i < count; i++) {
        int32_t id = 0;
        const char *name = np->connection_type_get(np->context, i, &id);
        if (name && id == current) {
            preview = name;
            break;
        }
    }
    if (ImGui::BeginCombo("Connection type", preview.c_str())) {
        for (int i = 0; i < count; i++) {
            int32_t id = 0;
            const char *name = np->connection_type_get(np->context, i, &id);
            if (!name)
                continue;
            std::string label = name; // copied at once: the next call may reuse it
            // Keeps entries with equal names apart, since ImGui derives the id from the label.
            ImGui::PushID(i);
            if (ImGui::Selectable(label.c_str(), id == current))
                pvs_np::run(np, &NetplayProvider::set_connection_type, id);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    pvs_page_record_control("Connection type", true);
}

void row_label(const LauncherTheme *t, const char *label)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    pvs_mods_text(t->text_muted, "(frames)");
}

// A frame-count field; true when its value was changed or its edit ended.
bool frame_field(const char *id, int *value, bool enabled)
{
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kFieldWidth);
    ImGui::BeginDisabled(!enabled);
    // The edit lands in the caller's variable even when it is out of range. Callers pass a copy
    // and clamp it before storing.
    bool changed = ImGui::InputInt(id, value, 1);
    // Asked directly after the input, as it refers to the last item. It also reports the end of an
    // edit, so the value is clamped and sent once more then.
    bool ended = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::EndDisabled();
    pvs_page_record_control(id, enabled);
    return enabled && (changed || ended);
}

void input_delay(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, bool is_host)
{
    row_label(t, "Manual Input Delay");
    ImGui::BeginDisabled(!is_host);
    bool manual = m->manual_delay != 0;
    // The checkbox changes only the model, where it unlocks the frame field; the provider is
    // called when the frame value changes.
    if (ImGui::Checkbox("##manual_input_delay", &manual))
        m->manual_delay = manual;
    ImGui::EndDisabled();
    pvs_page_record_control("##manual_input_delay", is_host);
    hover_text(kManualDelayHelp, true);
    int v = m->input_delay;
    if (frame_field("##lobby_input_delay", &v, is_host && m->manual_delay)) {
        // The clamped value is both stored and sent, so the field and the provider agree: an entry
        // of 25 becomes 20, and 1 becomes 2.
        m->input_delay = pvs_netplay_clamp_delay(v);
        pvs_np::run(np, &NetplayProvider::set_input_delay, m->input_delay);
    }
    ImGui::SameLine();
    help_button("?##input_delay_help", kDelayHelp);
}

void input_prediction(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, bool is_host)
{
    // Editing needs the host and rollback together. The label is greyed for missing rollback
    // alone, so a guest in a rollback lobby still sees it at full strength.
    bool row = is_host && m->rollback;
    ImGui::BeginDisabled(!m->rollback);
    row_label(t, "Manual Input Prediction");
    ImGui::EndDisabled();
    ImGui::BeginDisabled(!row);
    bool manual = m->manual_prediction != 0;
    if (ImGui::Checkbox("##manual_input_prediction", &manual))
        m->manual_prediction = manual;
    ImGui::EndDisabled();
    pvs_page_record_control("##manual_input_prediction", row);
    hover_text(kManualPredictionHelp, true);
    int v = m->input_prediction;
    if (frame_field("##lobby_input_prediction", &v, row && m->manual_prediction)) {
        m->input_prediction = pvs_netplay_clamp_prediction(v);
        pvs_np::run(np, &NetplayProvider::set_prediction, m->input_prediction);
    }
    ImGui::SameLine();
    help_button("?##input_prediction_help", kPredictionHelp);
}

void multitap_analog(LauncherModel *m, const NetplayProvider *np, bool is_host)
{
    if (!pvs_multitap_analog_allowed(m))
        return;
    // The provider's value wins when it has one, which is how a guest sees the host's choice;
    // otherwise the saved preference is shown.
    bool on = pvs_np::has(np, &NetplayProvider::multitap_analog) ? np->multitap_analog(np->context) != 0
                                                                  : m->prefs.multitap_analog != 0;
    ImGui::BeginDisabled(!is_host);
    if (ImGui::Checkbox("Multitap analog (hack)", &on) && is_host) {
        // Written to the preferences as well as the provider, so the fallback above shows the new
        // value when the provider has no getter.
        m->prefs.multitap_analog = on ? 1 : 0;
        pvs_np::run(np, &NetplayProvider::set_multitap_analog, on ? 1 : 0);
    }
    ImGui::EndDisabled();
    pvs_page_record_control("Multitap analog (hack)", is_host);
    hover_text(kMultitapHelp, false);
}

} // namespace

extern "C" int pvs_netplay_clamp_delay(int frames)
{
    // Applied to values read from the provider as well as to typed ones: 0 becomes 2, 25 becomes
    // 20.
    return std::clamp(frames, 2, 20);
}

extern "C" int pvs_netplay_clamp_prediction(int frames)
{
    // The upper end is lower than for the delay: 18 frames pass the delay clamp unchanged but
    // become 16 here.
    return std::clamp(frames, 2, 16);
}

extern "C" void pvs_netplay_match_settings_reload(LauncherModel *m)
{
    // Makes the next drawing read the provider again even if the block stayed on screen, where the
    // host's values are otherwise kept.
    if (m)
        m->match_settings_reload = 1;
}

extern "C" void pvs_netplay_match_settings(LauncherModel *m, const LauncherTheme *theme, const NetplayProvider *np,
                                           bool is_host)
{
    if (!m || !theme)
        return;
    pvs_mods_text(theme->highlight, "MATCH SETTINGS");
    if (!is_host) {
        ImGui::SameLine(0.0f, 0.0f);
        pvs_mods_text(theme->text_muted, " (set by the host)");
    }
    reload(m, np, is_host);
    // Only the connection row is disabled as a whole. The rows below disable their own controls,
    // because their help buttons must keep working for guests.
    ImGui::BeginDisabled(!is_host);
    connection_type(np);
    ImGui::EndDisabled();
    input_delay(m, theme, np, is_host);
    input_prediction(m, theme, np, is_host);
    multitap_analog(m, np, is_host);
}
