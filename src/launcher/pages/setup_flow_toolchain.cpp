// The first-run setup's toolchain screen: install or update the portable
// cmake/clang pack, from the release service or from a zip the user picks.
#include "launcher/pages/setup_flow.h"
#include "launcher/pages/setup_flow_internal.h"

#include "launcher/job.h"
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

namespace pvs_setup {

namespace {

// Lays out the heading, the choices and the repository link; update changes only the wording and
// the version line's colour. The title goes into format as an argument, so a percent sign in it
// stays plain text.
void intro_block(const Draw &d, bool update)
{
    const char *title = title_or_default(d.m);
    heading(d, update ? "Toolchain update" : "Build tools");
    wrapped(d, d.t->text_muted,
            update ? format("%s found a newer portable cmake/clang pack. Update now (recommended), keep your "
                            "current install for this session, or install from an offline zip.",
                            title)
                   : format("%s builds game sources on your machine. Install the portable cmake/clang pack "
                            "(cmake-clang-v1), or provide a matching zip for offline setup.",
                            title));
    gap(12.0f);
    ImGui::TextUnformatted("1. Portable toolchain");
    wrapped(d, d.t->text_muted,
            "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles (no "
            "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release "
            "asset from the repo below).");
    std::string version = pvs_setup_version_line(d.m);
    // An empty version line also drops its gap, so the source link moves up instead of leaving a
    // hole.
    if (!version.empty()) {
        gap(4.0f);
        text(update ? d.t->warn : d.t->ok, version);
    }
    gap(4.0f);
    text(d.t->text_muted, "Source / manual download:");
    ImGui::SameLine();
    link(ORVANE_TOOLCHAIN_PACK_REPOSITORY, ORVANE_TOOLCHAIN_PACK_PAGE);
}

void download_box(const Draw &d, bool update)
{
    gap(6.0f);
    const char *label = update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc";
    // ImGui edits a bool, so the model's flag is copied in and written back only when the box is
    // toggled.
    bool on = d.m->toolchain_auto_download != 0;
    if (ImGui::Checkbox(pvs_widget_label(label), &on)) {
        d.m->toolchain_auto_download = on ? 1 : 0;
        if (on)
            d.m->job_message[0] = '\0';
    }
    pvs_page_record_control(label, true);
}

// Fills in a request and hands it over; the path arrives through the completion, which holds the
// bare model pointer, so the model must outlive the dialog.
void browse_zip(LauncherModel *m)
{
    FileDialogRequest r;
    r.mode = PVS_DIALOG_OPEN;
    r.title = "Select cmake-clang-v1 toolchain zip";
    r.patterns = {"*.zip"};
    r.pattern_description = "Toolchain zip archives";
    if (m->toolchain_zip_path[0])
        r.start_path = m->toolchain_zip_path;
    r.inline_browser = 1;
    r.completion = [m](const char *path) {
        // A null path changes nothing: the earlier zip and message stay.
        if (!path)
            return;
        // The limit is one below the buffer size, leaving room for the terminating zero.
        std::string cut = pvs_setup_cut(path, sizeof m->toolchain_zip_path - 1);
        pvs_copy_text(m->toolchain_zip_path, sizeof m->toolchain_zip_path, cut.c_str());
        m->job_message[0] = '\0';
    };
    pvs_widget_dialog_request(m, std::move(r));
}

void zip_block(const Draw &d)
{
    gap(8.0f);
    ImGui::TextUnformatted("Toolchain zip");
    wrapped(d, d.t->text_muted,
            "Download a cmake-clang-v1-*.zip asset from the " ORVANE_TOOLCHAIN_PACK_REPOSITORY
            " releases and select it here.");
    link("Open falder-toolchains releases", ORVANE_TOOLCHAIN_PACK_RELEASES);
    gap(4.0f);
    bool set = d.m->toolchain_zip_path[0] != '\0';
    ok_needed(d, set);
    char fitted[220];
    // The shortened text may lie in fitted, so that buffer must live until the text call below.
    const char *shown = set ? pvs_widget_ellipsize_left(d.m->toolchain_zip_path, 320.0f, fitted, sizeof fitted)
                            : "(none selected)";
    text(set ? d.t->text : d.t->text_muted, shown);
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    bool pressed = pvs_page_button("Browse zip\xE2\x80\xA6##tc", ImVec2(128.0f, 32.0f));
    // Popped before the press is acted on, so the padding covers this button only.
    ImGui::PopStyleVar();
    if (pressed)
        browse_zip(d.m);
}

} // namespace

// Draws one frame of the screen and reports whether a job started. The mode is read once, so
// heading, checkbox and buttons agree within the frame.
Outcome toolchain_screen(const Draw &d)
{
    LauncherModel *m = d.m;
    bool update = pvs_setup_toolchain_update_mode(m);
    intro_block(d, update);
    download_box(d, update);
    // The flag is read after the checkbox, so toggling it shows or hides the zip part in the same
    // frame.
    if (!m->toolchain_auto_download)
        zip_block(d);
    status_lines(d);

    bool done = pvs_toolchain_step_done(m) != 0;
    if (pvs_page_button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140.0f, 34.0f), done)) {
        pvs_toolchain_install(m);
        // Whether a job began is read from job_busy. If one did, the frame ends here without Skip
        // or Quit; if not, the screen stays.
        if (m->job_busy)
            return Outcome::JobStarted;
    }
    if (!done)
        pvs_page_hover("Enable automatic download or select a toolchain zip");
    if (update) {
        ImGui::SameLine();
        if (pvs_page_button("Skip for now##tc_skip", ImVec2(140.0f, 34.0f)))
            pvs_toolchain_skip(m);
        pvs_page_hover("Keep the installed toolchain for this session.");
    }
    ImGui::SameLine();
    // Quit only sets action on the model; this function still returns Stay.
    if (pvs_page_button("Quit", ImVec2(100.0f, 34.0f)))
        m->action = 2;
    return Outcome::Stay;
}

} // namespace pvs_setup
