// The first-run setup's frame entry, its progress modal and the drawing
// helpers both screens share.
#include "launcher/pages/setup_flow.h"
#include "launcher/pages/setup_flow_internal.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "launcher/job.h"
#include "launcher/launcher_input.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

namespace pvs_setup {

void gap(float height)
{
    ImGui::Dummy(ImVec2(0.0f, height));
}

void text(const float colour[4], const std::string &s)
{
    // The colour stays on ImGui's style stack until popped, so each push needs its pop.
    // TextUnformatted prints percent signs as they are, which keeps arbitrary text from being read
    // as a format string.
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    ImGui::TextUnformatted(s.c_str());
    ImGui::PopStyleColor();
}

void wrapped(const Draw &d, const float colour[4], const std::string &s)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    // wrap_x is a screen coordinate, but ImGui expects the wrap position relative to the window.
    // With wrap_x at 700 and the window at x 100, text wraps at 600.
    ImGui::PushTextWrapPos(d.wrap_x - ImGui::GetWindowPos().x);
    ImGui::TextUnformatted(s.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void heading(const Draw &d, const std::string &s)
{
    text(d.t->accent, s);
}

void link(const char *label, const char *address)
{
    // The click is kept until the control has been recorded and its hover handled, and only then
    // acted on. The result of opening is ignored, so a refused address simply does nothing.
    bool clicked = ImGui::TextLink(label);
    pvs_page_record_control(label, true);
    pvs_page_hover(address);
    if (clicked)
        pvs_setup_open_link(address);
}

void ok_needed(const Draw &d, bool ok)
{
    // Lowers the text to the baseline of framed widgets such as buttons. The SameLine at the end
    // leaves the cursor on this row, so the caller's next item lands beside the mark.
    ImGui::AlignTextToFramePadding();
    text(ok ? d.t->ok : d.t->warn, ok ? "OK" : "Needed");
    ImGui::SameLine();
}

void status_lines(const Draw &d)
{
    // Empty strings take no space: with both present the gaps are 8, 6 and 14, with neither only
    // the final 14 remains.
    if (d.m->job_title[0]) {
        gap(8.0f);
        wrapped(d, d.t->ok, d.m->job_title);
    }
    if (d.m->job_message[0]) {
        gap(6.0f);
        wrapped(d, d.t->warn, d.m->job_message);
    }
    gap(14.0f);
}

} // namespace pvs_setup

using namespace pvs_setup;

namespace {

// ImGui identifies a popup by this string, so IsPopupOpen, OpenPopup and BeginPopupModal must all
// be given the same one. It is also the window title.
const char kSetupPopup[] = "First-run setup";
const char kProgressPopup[] = "Setup progress";

bool starts_no_case(const char *s, const char *prefix)
{
    for (; *prefix; s++, prefix++) {
        char c = *s;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *prefix)
            return false;
    }
    return true;
}

bool browser_inline()
{
    const FileBrowserState &s = pvs_file_browser_state();
    return s.pending && s.inline_browser;
}

bool warn_status(const std::string &s)
{
    // The rfind from position 0 accepts "WARNING" only at the start, while the other two phrases
    // may stand anywhere. Case matters in all three.
    return s.rfind("WARNING", 0) == 0 || s.find("Do not close") != std::string::npos ||
           s.find("DO NOT") != std::string::npos;
}

// The status line under the heading: at most two wrapped lines, always two
// lines high.
void progress_status(LauncherModel *m, const LauncherTheme *t)
{
    std::string line = pvs_setup_cut(m->job_title[0] ? m->job_title : "Working\xE2\x80\xA6", 259);
    float width = ImGui::GetContentRegionAvail().x;
    // The extra pixel gives slack for rounding. At font size 16 the limit is 33, so two lines (32)
    // fit and three (48) do not.
    float limit = ImGui::GetFontSize() * 2.0f + 1.0f;
    line = pvs_setup_status_fit(line, [&](const std::string &s) {
        return ImGui::CalcTextSize(s.c_str(), nullptr, false, width).y <= limit;
    });
    ImVec2 start = ImGui::GetCursorPos();
    ImGui::PushStyleColor(ImGuiCol_Text, vec(warn_status(line) ? t->warn : t->accent));
    // GetCursorPos is already relative to the window, so no conversion is needed here as in
    // wrapped(). The width matches the one used for measuring, which keeps the drawn line count
    // equal to the tested one.
    ImGui::PushTextWrapPos(start.x + width);
    ImGui::TextUnformatted(line.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // The box of two lines, whatever the text took.
    ImGui::SetCursorPos(start);
    // Reserving the full box keeps the progress bar below from jumping when the status changes
    // between one line and two.
    ImGui::Dummy(ImVec2(width, limit));
}

} // namespace

bool pvs_setup_open_link(const char *address)
{
    // Only web addresses go on to the shell; null and other schemes return false. Under the test
    // script an accepted address is printed and reported as opened.
    if (!address || !(starts_no_case(address, "http://") || starts_no_case(address, "https://")))
        return false;
    if (pvs_script_active()) {
        std::fprintf(stderr, "[launcher] link not opened under the test script: %s\n", address);
        return true;
    }
    return pvs_open_in_shell(address);
}

extern "C" void pvs_page_setup_progress_modal(LauncherModel *m, const LauncherTheme *theme)
{
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    if (!ImGui::IsPopupOpen(kProgressPopup))
        ImGui::OpenPopup(kProgressPopup);
    // Centred again each frame, because the automatic height changes as messages and the cancel
    // button come and go.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480.0f, 0.0f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize;
    // Unlike EndChild, EndPopup may be called only after a Begin that returned true, so this
    // return skips it.
    if (!ImGui::BeginPopupModal(kProgressPopup, nullptr, flags))
        return;
    Draw d{m, t, ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x};
    const char *heading_text = m->job_heading[0]                                   ? m->job_heading
                               : m->prepare_button_label && m->prepare_button_label[0] ? m->prepare_button_label
                                                                                     : "Setup";
    heading(d, heading_text);
    wrapped(d, t->text_muted,
            format("Please wait \xE2\x80\x94 %s is working. Do not close this window.", title_or_default(m)));
    gap(14.0f);
    progress_status(m, t);
    gap(8.0f);
    // A negative fraction means there is no measured progress, and the pulse value is shown
    // instead. The empty overlay string suppresses ImGui's default percentage text.
    float fraction = m->job_fraction >= 0.0f ? m->job_fraction : m->job_pulse;
    ImGui::ProgressBar(fraction, ImVec2(-1.0f, 14.0f), "");
    if (m->job_message[0]) {
        gap(8.0f);
        wrapped(d, t->warn, m->job_message);
    }
    // A job asked to stop ends its tools and leaves its files as they were.
    if (pvs_job_cancellable(m)) {
        gap(8.0f);
        bool asked = pvs_job_cancel_requested(pvs_job_record());
        if (pvs_page_button(asked ? "Cancelling\xE2\x80\xA6##job" : "Cancel##job", ImVec2(120.0f, 28.0f), !asked))
            pvs_job_cancel(m);
    }
    ImGui::EndPopup();
}

extern "C" void pvs_page_setup_flow(LauncherModel *m, const LauncherTheme *theme)
{
    if (!m || !m->codegen_offered || (!m->setup_flow_open && !m->job_busy))
        return;
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    // Polled before job_busy is read again, so the choice below rests on the state after the poll.
    // A job may have been the only reason to get past the first check, hence the second look at
    // setup_flow_open.
    pvs_job_poll(m);
    if (m->job_busy) {
        pvs_page_setup_progress_modal(m, t);
        return;
    }
    if (!m->setup_flow_open)
        return;
    if (!ImGui::IsPopupOpen(kSetupPopup))
        ImGui::OpenPopup(kSetupPopup);
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    // Read once, so the window width and the content drawn in it agree for the whole frame.
    bool inline_browser = browser_inline();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(inline_browser ? 720.0f : 640.0f, 0.0f));
    // Height follows the content up to 92% of the work area: 920 pixels on one 1000 high.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(FLT_MAX, viewport->WorkSize.y * 0.92f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove;
    if (!ImGui::BeginPopupModal(kSetupPopup, nullptr, flags))
        return;
    if (inline_browser) {
        pvs_page_file_browser(m, t, false);
        ImGui::EndPopup();
        return;
    }
    Draw d{m, t, ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x};
    bool toolchain = m->toolchain_offered && m->setup_step == 0;
    Outcome outcome = toolchain ? toolchain_screen(d) : content_screen(d);
    // A screen may also clear setup_flow_open itself, so the flag is checked besides the outcome.
    // CloseCurrentPopup works only between Begin and End. The progress modal is opened after
    // EndPopup, outside the closing popup, and in the same frame so that no frame passes without a
    // modal.
    if (outcome == Outcome::JobStarted || outcome == Outcome::Closed || !m->setup_flow_open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        if (outcome == Outcome::JobStarted && m->job_busy)
            pvs_page_setup_progress_modal(m, t);
        return;
    }
    ImGui::EndPopup();
}
