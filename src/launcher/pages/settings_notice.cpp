// The line at the top of the settings page: when the changes made here are
// saved, or, when they will not be, which file keeps them out and why; and
// the last hotkey change that config.ini did not take.
#include "launcher/binds/binds.h"
#include "launcher/pages/pages.h"
#include "launcher/snes_config.h"

#include <cstring>

namespace {

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// The answer for the preferences last looked at: the settings files are
// read again when a preference changes, and once a second while the page
// shows (a file made read-only meanwhile).
struct Refusal {
    LauncherPrefs prefs;
    double checked = -1.0;
    bool refused = false;
    char why[512] = "";
};

const Refusal &refusal_for(const LauncherModel *m)
{
    static Refusal r;
    const double now = ImGui::GetTime();
    if (r.checked < 0.0 || now - r.checked >= 1.0 || now < r.checked ||
        std::memcmp(&r.prefs, &m->prefs, sizeof r.prefs) != 0) {
        std::memcpy(&r.prefs, &m->prefs, sizeof r.prefs);
        r.checked = now;
        r.refused = pvs_snes_config_refusal(&m->prefs, r.why, int(sizeof r.why)) != 0;
    }
    return r;
}

void warning(const LauncherTheme *t, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    pvs_page_record_control(text, true);
}

} // namespace

void pvs_page_settings_notice(LauncherModel *m, const LauncherTheme *t)
{
    const Refusal &r = refusal_for(m);
    if (r.refused) {
        const std::string text = std::string("Changes made here are not saved: ") + r.why + ".";
        warning(t, text.c_str());
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
        ImGui::TextUnformatted("Changes are saved when you press Play or close the launcher.");
        ImGui::PopStyleColor();
    }
    const char *hotkey_note = pvs_binds_config_write_note();
    if (hotkey_note && *hotkey_note)
        warning(t, hotkey_note);
    ImGui::Spacing();
}
