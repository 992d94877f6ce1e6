// The BIOS popups ("Switch BIOS?" and "BIOS not ready to Play"), the BIOS
// file picker and the disc checklist (verdict, disc selection and the
// checklist table) shared by the game section and the first-run setup.
#pragma once

#include <stdbool.h>

#include "launcher/launcher_model.h"
#include "launcher/ui/theme.h"

#ifdef __cplusplus
extern "C" {
#endif

// Both BIOS popups, in this order: "Switch BIOS?", "BIOS not ready to Play".
void pvs_page_bios_popups(LauncherModel *m, const LauncherTheme *theme);
void pvs_page_bios_switch_popup(LauncherModel *m, const LauncherTheme *theme);
void pvs_page_bios_not_ready_popup(LauncherModel *m, const LauncherTheme *theme);

// The popups' primary button: whether it is enabled, and the tooltip it
// shows while greyed (null while enabled).
bool pvs_page_bios_primary_enabled(const LauncherModel *m);
const char *pvs_page_bios_primary_tooltip(const LauncherModel *m);
// The primary button's label.
const char *pvs_page_bios_primary_label(const LauncherModel *m);

// The disc verdict, the disc selection combo and the checklist table,
// laid out in the given width.
void pvs_page_disc_checklist(LauncherModel *m, const LauncherTheme *theme, float width);

#ifdef __cplusplus
}

#include <string>
#include <vector>

// Queues a BIOS file request; the chosen file goes to pvs_bios_select.
void pvs_page_pick_bios_file(struct LauncherModel *m, const char *title, bool inline_browser);

// What the BIOS picker asks for: title, patterns and their label, start path.
struct PvsBiosPickerRequest {
    std::string title;
    std::vector<std::string> patterns;
    std::string pattern_label;
    std::string start_path;
};
PvsBiosPickerRequest pvs_page_bios_picker_request(const LauncherModel *m, const char *title);
// A copy of text cut to at most max_bytes bytes without splitting a UTF-8
// character.
std::string pvs_page_utf8_cut(const char *text, size_t max_bytes);
#endif
