// The first-run setup of a setup build: the toolchain screen, the content
// screen (BIOS, game file or every disc of a set, the optional third step)
// and the progress modal shown while the background job runs. The text
// rules are exposed for tests.
#pragma once

#include <functional>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/ui/theme.h"

extern "C" {
// Draws the setup modal or the progress modal for one frame.
void pvs_page_setup_flow(LauncherModel *m, const LauncherTheme *theme);
// The "Setup progress" modal.
void pvs_page_setup_progress_modal(LauncherModel *m, const LauncherTheme *theme);
// The multi-disc block of the content screen.
void pvs_page_setup_find_discs(LauncherModel *m, const LauncherTheme *theme, const char *const *patterns, int count,
                               const char *filter_label, const char *help);
// 1 disc console, 2 Game Boy Advance, 3 Super Nintendo, 0 any other, from
// a display text (ASCII case-insensitive substring tests).
int pvs_page_console_family(const char *text);
}

// ---- Text rules ----
struct PvsSetupHeading {
    std::string heading;
    std::string intro;
};
// Heading and intro of the content screen (the first case that holds).
PvsSetupHeading pvs_setup_content_heading(const LauncherModel *m);
// The toolchain screen shows the update form.
bool pvs_setup_toolchain_update_mode(const LauncherModel *m);
// The tooltip of the disabled Confirm / "Continue to launcher" button, ""
// when no reason applies.
std::string pvs_setup_confirm_tooltip(const LauncherModel *m);
// The build is already generated: setup hooks, no setup required, a
// prepare operation.
bool pvs_setup_ready(const LauncherModel *m);
// The console needs a BIOS choice here.
bool pvs_setup_needs_bios(const LauncherModel *m);
// "Installed: %s   Latest: %s", "" when the line is not shown.
std::string pvs_setup_version_line(const LauncherModel *m);
// The longest prefix of text that, with "…" appended, still fits (text
// itself when it fits); a cut never splits a UTF-8 character.
std::string pvs_setup_status_fit(const std::string &text, const std::function<bool(const std::string &)> &fits);
// text cut to at most max_bytes bytes, never inside a UTF-8 character.
std::string pvs_setup_cut(const std::string &text, size_t max_bytes);
// Opens a web address (http or https only) through the shell hook; under
// the test script the address is written to standard error instead.
bool pvs_setup_open_link(const char *address);
