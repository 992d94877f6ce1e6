// The two BIOS modals: "Switch BIOS?" when the user picked a retail BIOS the
// build does not contain, and "BIOS not ready to Play" when PLAY meets one.
// Both offer to generate and rebuild with it, to fall back to OpenBIOS or to
// cancel; the model's flags open and close them.
#include "launcher/pages/bios_popups.h"

#include <imgui.h>

#include "launcher/bios_choice.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

namespace {

// Fallback label, used when the model has no prepare step with a label of its own.
const char kGenerateLabel[] = "Generate & rebuild\xE2\x80\xA6";
const char kUnavailable[] = "Generate is unavailable.";
const char kSelectDisc[] = "Select a disc image first";
const char kNoProject[] = "Generate is unavailable (project/SDK not found).\n"
                          "Launch from Tessary, or run the game from its source tree (src/current).";

// What differs between the two popups.
struct BiosPopup {
    // Doubles as the ImGui popup ID, so OpenPopup, IsPopupOpen and BeginPopupModal must all be
    // given this same string.
    const char *title;
    // A member pointer, so that draw_popup can test either popup's flag, and test it again after a
    // button's callback has changed the model.
    uint8_t LauncherModel::*flag;
    float wrap;
    const char *explanation;
    const char *lead;       // selection line
    // Borrowed from the model and rebuilt per call. It must not be null, since selection_line
    // reads its first byte.
    const char *path;       // the path it names; empty: OpenBIOS
    void (*primary)(LauncherModel *);
    void (*open_bios)(LauncherModel *);
    void (*cancel)(LauncherModel *);
};

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

bool host_can_generate(const LauncherModel *m)
{
    return m->prepare_cb || m->generate_cb;
}

bool file_with_path(const LauncherModel *m)
{
    return m->file_chosen && m->file_path[0];
}

// wrap_x is a position in window coordinates, not a width. A null colour keeps the current text
// colour. TextUnformatted prints a '%' in a path or status as it stands.
void wrapped(const char *text, float wrap_x, const float *colour)
{
    if (colour)
        ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    ImGui::PushTextWrapPos(wrap_x);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    if (colour)
        ImGui::PopStyleColor();
}

// A path gets a line of its own below the lead. With an empty path the two are joined, giving for
// example "Selected: OpenBIOS".
void selection_line(const BiosPopup &p, const LauncherTheme *t, float wrap_x)
{
    if (p.path[0]) {
        wrapped(p.lead, wrap_x, t->text_muted);
        wrapped(p.path, wrap_x, t->text_muted);
    } else {
        std::string line = std::string(p.lead) + " OpenBIOS";
        wrapped(line.c_str(), wrap_x, t->text_muted);
    }
}

void buttons(LauncherModel *m, const BiosPopup &p)
{
    if (pvs_page_button(pvs_page_bios_primary_label(m), ImVec2(200.0f, 32.0f), pvs_page_bios_primary_enabled(m)))
        p.primary(m);
    pvs_page_hover(pvs_page_bios_primary_tooltip(m));
    ImGui::SameLine();
    if (pvs_page_button("Use OpenBIOS", ImVec2(130.0f, 32.0f)))
        p.open_bios(m);
    ImGui::SameLine();
    if (pvs_page_button("Cancel", ImVec2(100.0f, 32.0f)))
        p.cancel(m);
}

// The model's flag decides: while it is set the popup is opened, and once a callback clears it the
// popup closes in the same frame. There is no title-bar close button, because BeginPopupModal gets
// a null open pointer.
void draw_popup(LauncherModel *m, const LauncherTheme *t, const BiosPopup &p)
{
    if (m->*p.flag)
        ImGui::OpenPopup(p.title);
    // Tests the popup and not the flag: if other code cleared the flag, the popup must be entered
    // once more for CloseCurrentPopup below to reach it.
    if (!ImGui::IsPopupOpen(p.title))
        return;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // EndPopup may be called only when this returned true, hence the early return.
    if (!ImGui::BeginPopupModal(p.title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // The wrap width counts from the content's left edge: with the cursor at 8 and a wrap of 420,
    // text breaks at 428.
    float wrap_x = ImGui::GetCursorPosX() + p.wrap;
    wrapped(pvs_bios_prepare_available(m) ? pvs_bios_prepare_help(m) : p.explanation, wrap_x, nullptr);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    selection_line(p, t, wrap_x);
    // The gap belongs to the status, so an empty status adds no blank space.
    if (m->bios_status[0]) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        wrapped(m->bios_status, wrap_x, t->warn);
    }
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    buttons(m, p);
    // Reads the flag after the buttons ran. The call has to stay before EndPopup, as it closes the
    // popup being drawn.
    if (!(m->*p.flag))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Drops the pending switch first, then selects the empty path, which stands for OpenBIOS here as
// it does in selection_line.
void switch_use_open_bios(LauncherModel *m)
{
    pvs_bios_switch_dismiss(m);
    pvs_bios_select(m, "");
}

} // namespace

// Two routes enable the button: an available prepare step, which needs no file check here, or a
// chosen file with a non-empty path plus at least one host callback.
extern "C" bool pvs_page_bios_primary_enabled(const LauncherModel *m)
{
    if (!m)
        return false;
    return pvs_bios_prepare_available(m) || (file_with_path(m) && host_can_generate(m));
}

// Depends on the same tests as the enabled state, so the two must change together. A host callback
// without a chosen file asks for a disc; no callback at all blames the missing project.
extern "C" const char *pvs_page_bios_primary_tooltip(const LauncherModel *m)
{
    if (!m)
        return kUnavailable;
    if (pvs_page_bios_primary_enabled(m))
        return nullptr;
    if (host_can_generate(m))
        return file_with_path(m) ? kUnavailable : kSelectDisc;
    return kNoProject;
}

extern "C" const char *pvs_page_bios_primary_label(const LauncherModel *m)
{
    return m && pvs_bios_prepare_available(m) ? pvs_bios_prepare_button_label(m) : kGenerateLabel;
}

extern "C" void pvs_page_bios_switch_popup(LauncherModel *m, const LauncherTheme *t)
{
    // Has to come before the table below, which already reads the model for its path.
    if (!m || !t)
        return;
    const BiosPopup p = {
        "Switch BIOS?",
        &LauncherModel::bios_switch_popup,
        420.0f,
        "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C and "
        "rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need this \xE2\x80\x94 "
        "use Use OpenBIOS instead.",
        "Selected:",
        m->bios_pending_path,
        pvs_bios_switch_confirm,
        switch_use_open_bios,
        pvs_bios_switch_dismiss,
    };
    draw_popup(m, t, p);
}

// Names the stored BIOS preference, where the switch popup names the pending path that is not yet
// confirmed.
extern "C" void pvs_page_bios_not_ready_popup(LauncherModel *m, const LauncherTheme *t)
{
    if (!m || !t)
        return;
    const BiosPopup p = {
        "BIOS not ready to Play",
        &LauncherModel::popup_bios_prompt,
        440.0f,
        "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
        "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection.",
        "Current selection:",
        m->prefs.bios_path,
        pvs_bios_prompt_prepare,
        pvs_bios_prompt_use_open_bios,
        pvs_bios_prompt_close,
    };
    draw_popup(m, t, p);
}

extern "C" void pvs_page_bios_popups(LauncherModel *m, const LauncherTheme *t)
{
    pvs_page_bios_switch_popup(m, t);
    pvs_page_bios_not_ready_popup(m, t);
}
