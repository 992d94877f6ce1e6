// Choosing files: the one request path every control uses for a file, a
// folder or a save target (native picker first, the launcher's own browser
// when none can run), the built-in browser itself, and the game-file
// pickers built from the console profile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/ui/theme.h"

enum { PVS_DIALOG_OPEN = 0, PVS_DIALOG_SAVE = 1, PVS_DIALOG_FOLDER = 2 };

// Called once with the chosen path (UTF-8), or null for a cancel.
using PvsDialogCompletion = std::function<void(const char *path)>;

struct FileDialogRequest {
    int32_t mode = PVS_DIALOG_OPEN;
    std::string title;                  // empty: the mode's default title
    std::vector<std::string> patterns;  // "*.ips" and the like
    std::string pattern_description;    // empty: none
    std::string start_path;             // file or folder; empty: none
    uint8_t inline_browser = 0;         // drawn inside the first-run setup
    PvsDialogCompletion completion;
};

// The one built-in browser of the launcher.
struct FileBrowserState {
    uint8_t pending = 0;
    uint8_t inline_browser = 0;
    uint8_t focus_file_field = 0;
    int32_t mode = PVS_DIALOG_OPEN;
    char title[96] = "Select file";
    char folder[1024] = "";
    char file[1024] = "";
    char error[256] = "";
    uint8_t overwrite_confirmed = 0;
    std::vector<std::string> patterns;
    std::string pattern_description;
    PvsDialogCompletion completion;
};
FileBrowserState &pvs_file_browser_state();

// Set when a native picker returned neither a choice nor a cancel; never
// cleared while the launcher runs.
extern uint8_t native_picker_failed;

// Whether this desktop offers a file picker the native requests can use:
// SDL shows its dialogs through the desktop portal (on the session bus) or
// through zenity on the PATH, as its file-dialog driver hint allows. Only a
// machine with neither answers false; a picker that exists may still fail.
bool pvs_desktop_picker_exists();

// The native pickers the dispatch calls (the SDL ones by default); tests
// put stand-ins here. Results: 1 chosen, 0 cancelled, anything else failed.
struct PvsNativePickers {
    int (*open_file)(const char *title, const char *const *patterns, int count, const char *description,
                     char *out, int size);
    int (*save_file)(const char *title, const char *const *patterns, int count, const char *description,
                     char *out, int size);
    int (*folder)(const char *title, const char *start_folder, char *out, int size);
};
// Null puts the SDL pickers back.
void pvs_widget_set_native_pickers(const PvsNativePickers *pickers);

// ---- Requests ----
void pvs_widget_open_file_dialog(LauncherModel *m, const char *title, const std::vector<std::string> &patterns,
                                 const char *description, PvsDialogCompletion completion);
void pvs_widget_select_folder_dialog(LauncherModel *m, const char *title, PvsDialogCompletion completion);
void pvs_widget_save_file_dialog(LauncherModel *m, const char *title, const std::vector<std::string> &patterns,
                                 const char *description, PvsDialogCompletion completion);
// Native picker first; on its failure the built-in browser.
void pvs_widget_dialog_request(LauncherModel *m, FileDialogRequest request);
// Opens the built-in browser for the request, replacing a pending one.
void pvs_widget_request_file_dialog(LauncherModel *m, FileDialogRequest request);

// ---- Game-file pickers ----
// The game-file filter: the host's own list when it gave one, else the
// console profile's; none when neither has patterns.
void pvs_page_game_filter(const LauncherModel *m, const char *const **patterns, int *count, const char **label);
void pvs_page_pick_game_file(LauncherModel *m);
void pvs_page_pick_game_file_with(LauncherModel *m, const char *title, const char *const *patterns, int count,
                                  const char *description, bool inline_browser);
FileDialogRequest pvs_page_game_file_dialog(LauncherModel *m, const char *title, const char *const *patterns,
                                            int count, const char *description, bool inline_browser);

// ---- Built-in browser ----
void pvs_page_file_browser(LauncherModel *m, const LauncherTheme *theme, bool in_popup);
void pvs_page_file_browser_finish(const char *path);
bool pvs_page_file_browser_matches(const std::string &path);
struct PvsBrowserEntry {
    std::string path;
    bool is_directory = false;
};
bool pvs_page_file_browser_order(const PvsBrowserEntry &a, const PvsBrowserEntry &b);
// The entries of the folder text as the browser lists them (mode 2:
// folders only); false when the folder cannot be opened.
bool pvs_page_file_browser_list(const char *folder, int mode, std::vector<PvsBrowserEntry> &out);
std::string pvs_page_default_folders(const LauncherModel *m, const char *initial_path);

extern "C" {
// The modal form of the built-in browser, drawn by the main frame while a
// request waits and is not shown inline.
void pvs_page_builtin_picker_modal(LauncherModel *m, const LauncherTheme *theme);
}

// Text without control characters (titles and patterns from manifests).
std::string pvs_dialog_clean_text(const char *text);
