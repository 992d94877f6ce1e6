// The AUDIO block with LOCALIZATION, and the INPUT block.
#include "launcher/pages/section_rows.h"
#include "launcher/pages/settings_sections.h"

#include <algorithm>
#include <cstring>

#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

using namespace pvsrows;

namespace {

// "-", the value in a 74-wide slot and "+", 6 apart: 150 wide with 32-wide
// buttons, wider when a font's "-" or "+" needs wider ones; the whole
// group ends at the row's right edge.
void volume_row(LauncherModel *m, const LauncherTheme *t)
{
    // Uses the same helper that pvs_page_button widens its buttons with, so the reserved width
    // matches what is drawn even in a wide font.
    const float width = pvs_page_button_width("-", 32.0f) + 6.0f + 74.0f + 6.0f + pvs_page_button_width("+", 32.0f);
    pvs_widget_row_label_tooltip("Volume", t, width);
    ImGui::PushID("vol");
    if (pvs_page_button("-", ImVec2(32.0f, 30.0f)))
        pvs_volume_step(m, -5);
    ImGui::SameLine(0.0f, 6.0f);
    char value[16];
    std::snprintf(value, sizeof value, "%d%s", m->prefs.volume, "%");
    float x = ImGui::GetCursorPosX();
    float text_w = ImGui::CalcTextSize(value).x;
    // Centres the text in the slot: a value 30 wide starts 22 in. Text wider than 74 starts at the
    // slot's left edge.
    ImGui::SetCursorPosX(x + std::max(0.0f, (74.0f - text_w) / 2.0f));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(value);
    // The value is recorded like a control, so that tests can read the volume shown.
    pvs_page_record_control(value, true);
    // Positioned from the slot's start and not from the text's end, so "+" stays in place while
    // the number of digits changes.
    ImGui::SameLine(x + 74.0f + 6.0f);
    if (pvs_page_button("+", ImVec2(32.0f, 30.0f)))
        pvs_volume_step(m, 5);
    // Belongs to the "+" button, which is both the last item and the last recorded control.
    tooltip_now("Adjust the game's output volume.");
    ImGui::PopID();
}

void device_row(LauncherModel *m, const LauncherTheme *t)
{
    pvs_widget_row_label("Output device", t, 0.0f);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginCombo("##audiodev", pvs_widget_label(pvs_audio_device_label(m)))) {
        // An empty stored name stands for the system default. Choosing this entry passes null to
        // the setter.
        if (ImGui::Selectable(pvs_widget_label("(system default)"), !m->prefs.audio_device[0]))
            pvs_audio_device_set(m, nullptr);
        for (int i = 0; i < m->audio_device_count; i++) {
            // Null and empty names get no entry. The index scopes the ID, so two devices of the
            // same name stay separate entries.
            const char *name = m->audio_devices ? m->audio_devices[i] : nullptr;
            if (!name || !name[0])
                continue;
            ImGui::PushID(i);
            if (ImGui::Selectable(pvs_widget_label(name), std::strcmp(name, m->prefs.audio_device) == 0))
                pvs_audio_device_set(m, name);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Recorded under the row's label, because the text shown in the combo changes with the chosen
    // device.
    pvs_page_record_control("Output device", true);
}

// Puts the check box, an optional "(?)" with the note, and the folder with its Browse button on
// one row.
void msu1_row(LauncherModel *m, const LauncherTheme *t)
{
    bool on = m->prefs.msu1_enabled != 0;
    // The check box changes only the local copy. The toggle changes the model, and the next frame
    // reads the box's state from there again.
    if (ImGui::Checkbox(pvs_widget_label("Enable MSU-1 music"), &on))
        pvs_msu1_toggle(m);
    pvs_page_record_control("Enable MSU-1 music", true);
    if (m->msu1_note && m->msu1_note[0]) {
        ImGui::SameLine(0.0f, 6.0f);
        ImGui::AlignTextToFramePadding();
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
        ImGui::TextUnformatted("(?)");
        ImGui::PopStyleColor();
        // "(?)" is not recorded as a control. Recording its text would attach the note to the
        // check box recorded before it.
        pvs_page_hover(m->msu1_note, {.flags = 0, .record = PvsTipRecord::never, .wrap = 360.0f});
    }
    // The inner callback keeps the model pointer until the folder request ends, so the model must
    // live that long. A null or empty path leaves the stored folder as it is.
    folder_browse(t, m->prefs.msu1_dir, "msu1", [m] {
        pvs_section_request(m, 2, "Select MSU-1 music folder", nullptr, 0, nullptr, [m](const char *path) {
            if (path && path[0])
                pvs_msu1_folder_set(m, path);
        });
    });
}

// Draws from a copy of the state and calls the toggle only when the box differs from it. The
// tooltip may be null, which pvs_page_hover treats as no text.
void input_check(const char *label, bool state, void (*toggle)(LauncherModel *), LauncherModel *m,
                 const char *tooltip)
{
    bool v = state;
    if (ImGui::Checkbox(pvs_widget_label(label), &v) && v != state)
        toggle(m);
    pvs_page_record_control(label, true);
    pvs_page_hover(tooltip, {.flags = ImGuiHoveredFlags_DelayNormal, .record = PvsTipRecord::never, .wrap = 320.0f});
}

} // namespace

extern "C" void pvs_section_audio(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    pvs_widget_section_header("AUDIO");
    if (!(m->profile && m->profile->sample_rate_hidden)) {
        // Sized by the widest rate label, so the button keeps its width while the user cycles
        // through the rates.
        float width = cycle_width(m, "Sample rate", pvs_sample_rate_cycle, pvs_sample_rate_label, t);
        pvs_widget_row_label_tooltip("Sample rate", t, width);
        ImGui::PushID("sample_rate");
        if (pvs_page_button(pvs_sample_rate_label(m), ImVec2(width, 30.0f)))
            pvs_sample_rate_cycle(m);
        tooltip_now("Choose the host audio output sample rate. Game and music speed stay unchanged.");
        ImGui::PopID();
    }
    volume_row(m, t);
    // The row needs both a device array and a positive count, so with no devices listed there is
    // no combo at all.
    if (m->audio_devices && m->audio_device_count > 0)
        device_row(m, t);
    if (m->spu_hq_offered) {
        // check_row reports a click and changes nothing itself, so the toggle has to be called
        // here.
        if (check_row(t, "High-quality SPU", "##spuhq", m->prefs.spu_hq != 0))
            pvs_spu_hq_toggle(m);
        tooltip_now("Enhance supported SPU voices after verification. CD/XA movie audio immediately uses the full "
                    "original mix; other unsupported mixes fall back after verification. No extra delay is added.");
    }
    if (m->msu1_offered)
        msu1_row(m, t);
    // The language row and its header depend on the model's audio options. With none offered, the
    // block ends without the header.
    if (m->audio_option_count > 0) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        pvs_widget_section_header("LOCALIZATION");
        cycle_row(m, t, "Language", "language", pvs_audio_option_cycle, pvs_audio_option_label);
    }
}

extern "C" void pvs_section_input(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    pvs_widget_section_header("INPUT");
    bool any = false;
    // Puts space between check boxes but not above the first one shown. If Multitap is not
    // allowed, the analog box makes the first call, which only sets the flag.
    auto gap = [&] {
        if (any)
            ImGui::Dummy(ImVec2(0.0f, t->gap_small));
        any = true;
    };
    if (pvs_multitap_allowed(m)) {
        gap();
        input_check("Multitap", pvs_multitap_enabled(m) != 0, pvs_multitap_toggle, m,
                    "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller "
                    "ports. Netplay lobbies with 3 or more players always use multitap.");
    }
    if (pvs_multitap_analog_allowed(m)) {
        gap();
        input_check("Multitap analog (hack)", pvs_multitap_analog_enabled(m) != 0, pvs_multitap_analog_toggle, m,
                    "Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect "
                    "digital taps). Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.");
    }
    if (pvs_stylus_offered(m)) {
        gap();
        input_check("Virtual Stylus", pvs_virtual_stylus_enabled(m) != 0, pvs_virtual_stylus_toggle, m, nullptr);
    }
}
