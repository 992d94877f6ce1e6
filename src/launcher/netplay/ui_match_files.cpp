// "Mod files needed": files from the player's own copies of other games
// that the lobby's mods need. The popup asks again only when the list of
// needed files grows; "Later" puts it away until then.
#include "launcher/netplay/match_mods.h"
#include "launcher/netplay/match_settings.h"
#include "launcher/netplay/netplay_ui.h"

#include "launcher/mod_files.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace {

// Asks the player to select files that the lobby's mods need and opens or closes the popup to
// match. Each call collects the needed files, compares them with the list last seen and updates
// one request flag. The flag, not ImGui's own popup state, decides whether the popup should be
// showing, which lets it step aside for a file picker and come back.
const char kTitle[] = "Mod files needed";
const float kWrap = 520.0f;

// The list last seen (as its key text) and the popup's own open request,
// kept for the whole run.
struct ModFilesState {
    std::string key;
    bool requested = false;
};
ModFilesState g_files;

// Joins package, feature and resource ids into one text, so that two lists can be compared without
// keeping copies. The order of the list counts: the same files in another order give a different
// key.
std::string needs_key(const std::vector<PvsRequiredFile> &needs)
{
    std::string key;
    for (const PvsRequiredFile &f : needs)
        key += f.package_id + "/" + f.feature_id + "/" + f.resource.resource_id + ";";
    return key;
}

void follow_needs(const std::vector<PvsRequiredFile> &needs)
{
    std::string key = needs_key(needs);
    if (key != g_files.key) {
        // Growth is judged by the length of the key. Going from "a/b/c;" to "a/b/c;a/b/d;" is 6 to
        // 12 characters and asks again, while a shorter key is stored without asking.
        if (key.size() > g_files.key.size() || (g_files.key.empty() && !key.empty()))
            g_files.requested = true;
        g_files.key = key;
    }
    // Once nothing is needed the request is dropped, which also closes a popup that is still open.
    if (needs.empty())
        g_files.requested = false;
}

void entry(LauncherModel *m, const LauncherTheme *t, const PvsRequiredFile &f, int index)
{
    const ModResourceInfo &r = f.resource;
    ImGui::Separator();
    // The entries share their button labels, so the index keeps their ImGui ids apart.
    ImGui::PushID(index);
    ImGui::TextUnformatted(r.label);
    ImGui::SameLine();
    pvs_mods_text(t->text_muted, "(" + f.package_name + ")");
    if (r.description[0])
        pvs_netplay_mods_wrapped(t->text_muted, r.description);
    pvs_netplay_mods_wrapped(t->warn, r.status_text[0] ? r.status_text : "Not selected");
    const char *label = r.path[0] ? "Change file" : "Select file";
    if (ImGui::Button(label))
        pvs_page_mods_pick_resource_path(m, f.package_id.c_str(), f.feature_id.c_str(), r, nullptr);
    // The resource id is added to the label because several entries can show the same button text.
    pvs_page_record_control((std::string(label) + ":" + r.resource_id).c_str(), true);
    ImGui::PopID();
}

void body(LauncherModel *m, const LauncherTheme *t, const std::vector<PvsRequiredFile> &needs, bool is_host)
{
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
    ImGui::TextUnformatted(is_host ? "Mods enabled for this lobby use files from your own copy of other games. "
                                     "Select them before you start the match."
                                   : "The host enabled mods that use files from your own copy of other games. "
                                     "Select them so the match can start.");
    ImGui::PopTextWrapPos();
    for (size_t i = 0; i < needs.size(); i++)
        entry(m, t, needs[i], int(i));
    ImGui::Separator();
    if (ImGui::Button("Later", ImVec2(120.0f, 0.0f))) {
        // The request must be cleared along with closing, or the next frame would open the popup
        // again.
        g_files.requested = false;
        ImGui::CloseCurrentPopup();
    }
    pvs_page_record_control("Later", true);
}

} // namespace

extern "C" bool pvs_netplay_mod_files_requested(void)
{
    return g_files.requested;
}

extern "C" void pvs_netplay_mod_files_reset(void)
{
    g_files = ModFilesState{};
}

extern "C" void pvs_netplay_popup_mod_files(LauncherModel *m, const LauncherTheme *theme, const NetplayProvider *np,
                                            bool is_host)
{
    // The "Lobby Mods" popup takes precedence. The list is not followed while that one is up, so a
    // change made there is noticed after it closes.
    if (!m || !theme || m->popup_lobby_mods)
        return;
    std::vector<PvsRequiredFile> needs = pvs_page_mods_lobby_file_needs(m, np);
    follow_needs(needs);
    // A pending file picker closes this popup but leaves the request set, so it opens again when
    // the picker is done.
    bool browser_open = pvs_file_browser_state().pending != 0;
    if (g_files.requested && !browser_open && !ImGui::IsPopupOpen(kTitle))
        ImGui::OpenPopup(kTitle);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool open = true;
    if (ImGui::BeginPopupModal(kTitle, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Closing has to happen between begin and end, since ImGui closes the popup that is
        // currently being drawn.
        if (!g_files.requested || browser_open)
            ImGui::CloseCurrentPopup();
        else
            body(m, theme, needs, is_host);
        ImGui::EndPopup();
    }
    // The cross in the title bar clears this flag and then counts the same as "Later".
    if (!open)
        g_files.requested = false;
}
