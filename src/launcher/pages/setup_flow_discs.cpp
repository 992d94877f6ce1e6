// The first-run setup's multi-disc block: how many discs of the set were
// located, one row per disc with its file and a Browse button, and the
// search for the other discs beside the one the user picked.
#include "launcher/pages/setup_flow.h"
#include "launcher/pages/setup_flow_internal.h"

#include <cstring>

#include "launcher/disc_set.h"
#include "launcher/model_internal.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

using namespace pvs_setup;

namespace {

// Draws the disc list from the model each frame. pvs_page_setup_find_discs reads the located and
// total counts once, and the summary line, the rows and the search button all work from them. A
// Browse press only queues a dialog; its completion stores the path for that disc, and a later
// frame shows it. The search button fills in further discs from the place of one already picked,
// so it needs at least one located disc.
void located_line(LauncherModel *m, const LauncherTheme *t, int located, int count, const char *help)
{
    ImGui::AlignTextToFramePadding();
    text(located < count ? t->warn : t->ok, format("%d of %d located", located, count));
    ImGui::SameLine();
    text(t->text_muted, "- all discs are required.");
    ImGui::SameLine();
    text(t->text_muted, "(?)");
    pvs_page_hover(help, {.flags = 0, .record = PvsTipRecord::never, .wrap = ImGui::GetFontSize() * 32.0f});
    (void)m;
}

// Takes the usual game file request and replaces its completion, so the picked path goes to this
// disc's slot. The index is captured by value because the row loop is over by the time the dialog
// answers. An empty path leaves the slot as it was.
void browse_disc(LauncherModel *m, int index, const char *const *patterns, int count, const char *filter)
{
    std::string title = pvs_setup_cut(format("Select %s (.cue/.bin/.car/.chd)", pvs_disc_label(m, index)), 95);
    FileDialogRequest r = pvs_page_game_file_dialog(m, title.c_str(), patterns, count, filter, true);
    r.completion = [m, index](const char *path) {
        if (path && path[0])
            pvs_disc_set_path(m, index, path);
    };
    pvs_widget_dialog_request(m, std::move(r));
}

// Shows the full path if the disc's file exists, else the file name to look for, else "(not
// selected)".
void disc_row(LauncherModel *m, const LauncherTheme *t, int i, const char *const *patterns, int count,
              const char *filter)
{
    ImGui::PushID(i);
    ImGui::AlignTextToFramePadding();
    text(t->text, pvs_disc_label(m, i));
    ImGui::SameLine(72.0f);
    // Leaves room for the 88 wide button and a gap of 12. With 400 available, the text gets 300.
    float fit = ImGui::GetContentRegionAvail().x - 88.0f - 12.0f;
    char fitted[220];
    if (pvs_disc_exists(m, i)) {
        const char *path = pvs_disc_path(m, i);
        text(t->text, pvs_widget_ellipsize_left(path, fit, fitted, sizeof fitted));
        pvs_page_hover(path);
    } else {
        const char *name = pvs_disc_file_name(m, i);
        if (name && name[0]) {
            text(t->text_muted, pvs_widget_ellipsize_left(name, fit, fitted, sizeof fitted));
            pvs_page_hover(format("Look for a file named:\n%s", name));
        } else {
            text(t->text_muted, "(not selected)");
        }
    }
    ImGui::SameLine();
    float remaining = ImGui::GetContentRegionAvail().x;
    // Pushes the button to the right edge: with 150 left, the cursor moves by 62. If there is too
    // little room it stays where it is.
    if (remaining > 88.0f)
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + remaining - 88.0f);
    std::string label = format("Browse##disc%d", i);
    if (pvs_page_button(label.c_str(), ImVec2(88.0f, 0.0f)))
        browse_disc(m, i, patterns, count, filter);
    ImGui::PopID();
}

void find_other_discs(LauncherModel *m, int located, int count)
{
    // Enabled for a partly located set, such as 1 of 3. At 0 there is nothing to search beside,
    // and at 3 of 3 nothing is left to find.
    bool enabled = located > 0 && located < count;
    if (pvs_page_button("Find other discs", ImVec2(150.0f, 28.0f), enabled)) {
        int found = pvs_disc_locate_siblings(m);
        std::string status = found > 0 ? format("Located %d more disc image(s).", found)
                                       : "No sibling disc images found next to the one you picked -- browse for them.";
        // The result is reported through job_title, which the Back button of the content screen
        // clears.
        pvs_copy_text(m->job_title, sizeof m->job_title, status.c_str());
    }
    if (located == 0)
        pvs_page_hover("Pick one disc first, then this looks for the rest.");
}

} // namespace

extern "C" void pvs_page_setup_find_discs(LauncherModel *m, const LauncherTheme *theme, const char *const *patterns,
                                          int count, const char *filter_label, const char *help)
{
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    int located = pvs_disc_found_count(m);
    int discs = pvs_disc_count(m);
    located_line(m, t, located, discs, help);
    const ImGuiStyle &style = ImGui::GetStyle();
    // One framed line per disc plus the padding above and below, so all rows fit without a
    // scrollbar. Four discs at 27 each with a padding of 8 give 124.
    float height = ImGui::GetFrameHeightWithSpacing() * float(discs) + 2.0f * style.WindowPadding.y;
    if (ImGui::BeginChild("##setup_discs", ImVec2(0.0f, height), ImGuiChildFlags_Borders,
                          ImGuiWindowFlags_NoScrollbar)) {
        for (int i = 0; i < discs; i++)
            disc_row(m, t, i, patterns, count, filter_label);
    }
    // ImGui requires this call even when BeginChild returns false, so it stays outside the if.
    ImGui::EndChild();
    find_other_discs(m, located, discs);
}
