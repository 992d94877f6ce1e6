// File, folder and save requests: the native picker answers at once; when
// it cannot run, the request moves into the built-in browser, which answers
// frames later. Game-file requests take their filter from the host or the
// console profile and pass the chosen file to the selection.
#include "launcher/pages/file_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <SDL3/SDL.h>
#include <unistd.h>

#include "launcher/launcher_input.h"
#include "launcher/rom_select.h"
#include "platform/posix/env_switches.h"

namespace fs = std::filesystem;

// A request starts as a FileDialogRequest, filled by one of the pvs_widget wrappers or by the
// game-file builder, and goes through pvs_widget_dialog_request. That calls one function of the
// g_pickers table and hands a choice or a cancel straight to the completion. Any other result sets
// native_picker_failed and moves the request, completion included, into the single
// FileBrowserState, where its title and starting folder are settled. Callers may also go to
// pvs_widget_request_file_dialog directly to skip the native picker. Game-file completions capture
// the model pointer, so the model must outlive a waiting request.
uint8_t native_picker_failed = 0;

namespace {

// Sizes the answer array and is also the size told to the pickers, so the two must stay one
// constant. It leaves 511 bytes for a path and one for the terminator.
constexpr int kNativeAnswerBytes = 512;

const PvsNativePickers kSdlPickers = {pvs_pick_open_file, pvs_pick_save_file, pvs_pick_folder};
// Borrowed and never null, because the setter swaps null for kSdlPickers. A replacement table must
// stay alive while it is set.
const PvsNativePickers *g_pickers = &kSdlPickers;

// An executable file of that name in one of the PATH folders.
bool on_path(const char *program)
{
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
    std::string folders(path);
    size_t start = 0;
    // For "/a:/b" (size 5) the passes take "/a" with start 0 and "/b" with start 3, then start
    // becomes 6 and the loop ends. Equality is allowed so that a trailing colon gives one empty
    // entry; substr accepts start == size but throws beyond it.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        // An empty entry would otherwise build "/" plus the program name and look in the root
        // folder.
        if (!folder.empty()) {
            std::string candidate = folder + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0)
                return true;
        }
        start = end + 1;
    }
    return false;
}

// A session bus the desktop portal could answer on.
bool session_bus_present()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An address that is set counts without being tried; only without one is the "bus" entry of
    // the runtime folder looked for.
    if (address && address[0])
        return true;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && runtime[0] && fs::exists(fs::path(runtime) / "bus", ec);
}

bool is_regular_file(const std::string &path)
{
    // The error_code overload answers false where the plain one would throw, so a missing or
    // unreachable path simply counts as no file.
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

bool is_directory(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::path(path), ec);
}

// Cuts to size - 1 bytes and terminates, so the fixed fields of the browser state cannot be
// overrun.
void cut_copy(char *dst, size_t size, const std::string &src)
{
    std::snprintf(dst, size, "%s", src.c_str());
}

// Cleans each entry but removes none, so count and order stay as given.
std::vector<std::string> clean_list(const std::vector<std::string> &list)
{
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const std::string &p : list)
        out.push_back(pvs_dialog_clean_text(p.c_str()));
    return out;
}

// The pointer belongs to s, so s must be a string that outlives the picker call, not a temporary.
const char *none_if_empty(const std::string &s)
{
    return s.empty() ? nullptr : s.c_str();
}

// The native picker of the request's mode; any other mode counts as failed.
int run_native(const FileDialogRequest &r, char *answer)
{
    // Only pointers are gathered; the text stays in r.patterns, which does not change during the
    // call.
    std::vector<const char *> pats;
    for (const std::string &p : r.patterns)
        pats.push_back(p.c_str());
    const char *const *list = pats.empty() ? nullptr : pats.data();
    int count = int(pats.size());
    const char *title = none_if_empty(r.title), *desc = none_if_empty(r.pattern_description);
    switch (r.mode) {
    case PVS_DIALOG_OPEN:
        // A table entry left null gives -1, which the dispatch treats like a picker that failed.
        return g_pickers->open_file ? g_pickers->open_file(title, list, count, desc, answer, kNativeAnswerBytes)
                                    : -1;
    case PVS_DIALOG_SAVE:
        return g_pickers->save_file ? g_pickers->save_file(title, list, count, desc, answer, kNativeAnswerBytes)
                                    : -1;
    case PVS_DIALOG_FOLDER:
        // Only the folder picker has a parameter for the starting place. For open and save,
        // start_path has an effect only once the request reaches the built-in browser.
        return g_pickers->folder ? g_pickers->folder(title, none_if_empty(r.start_path), answer, kNativeAnswerBytes)
                                 : -1;
    default:
        return -1;
    }
}

const char *default_title(int mode)
{
    return mode == PVS_DIALOG_SAVE ? "Save file" : mode == PVS_DIALOG_FOLDER ? "Select folder" : "Select file";
}

} // namespace

std::string pvs_dialog_clean_text(const char *text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; p++) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // fail the test, which would strip UTF-8 letters. "A", tab, "B" becomes "AB", with no
        // space put in.
        unsigned char c = (unsigned char)*p;
        if (c >= 0x20 && c != 0x7f)
            out += char(c);
    }
    return out;
}

void pvs_widget_set_native_pickers(const PvsNativePickers *pickers)
{
    g_pickers = pickers ? pickers : &kSdlPickers;
}

// A null title becomes empty here; the native picker then receives null, while the built-in
// browser shows the mode's default title.
void pvs_widget_open_file_dialog(LauncherModel *m, const char *title, const std::vector<std::string> &patterns,
                                 const char *description, PvsDialogCompletion completion)
{
    FileDialogRequest r;
    r.mode = PVS_DIALOG_OPEN;
    r.title = title ? title : "";
    r.patterns = patterns;
    r.pattern_description = description ? description : "";
    r.completion = std::move(completion);
    pvs_widget_dialog_request(m, std::move(r));
}

void pvs_widget_select_folder_dialog(LauncherModel *m, const char *title, PvsDialogCompletion completion)
{
    FileDialogRequest r;
    r.mode = PVS_DIALOG_FOLDER;
    r.title = title ? title : "";
    r.completion = std::move(completion);
    pvs_widget_dialog_request(m, std::move(r));
}

void pvs_widget_save_file_dialog(LauncherModel *m, const char *title, const std::vector<std::string> &patterns,
                                 const char *description, PvsDialogCompletion completion)
{
    FileDialogRequest r;
    r.mode = PVS_DIALOG_SAVE;
    r.title = title ? title : "";
    r.patterns = patterns;
    r.pattern_description = description ? description : "";
    r.completion = std::move(completion);
    pvs_widget_dialog_request(m, std::move(r));
}

void pvs_widget_dialog_request(LauncherModel *m, FileDialogRequest request)
{
    // Cleaned before the native call because run_native passes these strings on as they are.
    request.title = pvs_dialog_clean_text(request.title.c_str());
    request.pattern_description = pvs_dialog_clean_text(request.pattern_description.c_str());
    request.patterns = clean_list(request.patterns);
    char answer[kNativeAnswerBytes] = "";
    int result = run_native(request, answer);
    if (result == 1) {
        // Ends the text within the array even if a picker filled all 512 bytes.
        answer[kNativeAnswerBytes - 1] = '\0';
        if (request.completion)
            request.completion(answer);
        return;
    }
    if (result == 0) {
        if (request.completion)
            request.completion(nullptr);
        return;
    }
    // The flag does not stop later requests from trying the native picker first; it is what makes
    // the game section offer its built-in button.
    native_picker_failed = 1;
    pvs_widget_request_file_dialog(m, std::move(request));
}

bool pvs_desktop_picker_exists()
{
    const char *driver = SDL_GetHint(SDL_HINT_FILE_DIALOG_DRIVER);
    // An unset or empty hint allows both drivers. Testing this first also keeps a null driver away
    // from strcmp.
    bool any = !driver || !driver[0];
    if ((any || std::strcmp(driver, "portal") == 0) && session_bus_present())
        return true;
    return (any || std::strcmp(driver, "zenity") == 0) && on_path("zenity");
}

void pvs_widget_request_file_dialog(LauncherModel *m, FileDialogRequest request)
{
    FileBrowserState &s = pvs_file_browser_state();
    s = FileBrowserState{};  // an unanswered earlier completion is dropped here
    s.pending = 1;
    s.mode = request.mode;
    s.inline_browser = request.inline_browser;
    // Cleaned here too, since a direct caller has not passed through the dispatch; a second pass
    // changes nothing.
    s.patterns = clean_list(request.patterns);
    s.pattern_description = pvs_dialog_clean_text(request.pattern_description.c_str());
    s.completion = std::move(request.completion);
    std::string title = pvs_dialog_clean_text(request.title.c_str());
    cut_copy(s.title, sizeof s.title, title.empty() ? default_title(request.mode) : title);

    std::string start = pvs_page_default_folders(m, request.start_path.c_str());
    // A starting file is split: "/roms/a.bin" puts the full path in the file field and "/roms" in
    // the folder field. In folder mode only the parent is used.
    if (is_regular_file(start)) {
        if (request.mode == PVS_DIALOG_OPEN || request.mode == PVS_DIALOG_SAVE)
            cut_copy(s.file, sizeof s.file, start);
        start = fs::path(start).parent_path().string();
    }
    // Last resort for an empty or vanished start is the working folder; if that cannot be read
    // either, the folder field stays empty.
    if (!is_directory(start)) {
        std::error_code ec;
        start = fs::current_path(ec).string();
    }
    cut_copy(s.folder, sizeof s.folder, start);
    s.focus_file_field = 1;
}

// The host's own list when it gave one, else the console profile's.
void pvs_page_game_filter(const LauncherModel *m, const char *const **patterns, int *count, const char **label)
{
    *patterns = nullptr;
    *count = 0;
    *label = nullptr;
    // The outputs point into the model or profile and are not copies. Patterns and label come from
    // the same source, so a host list without a label does not borrow the profile's.
    if (m->file_patterns && m->file_pattern_count > 0) {
        *patterns = m->file_patterns;
        *count = m->file_pattern_count;
        *label = m->file_filter_label;
    } else if (m->profile && m->profile->file_patterns && m->profile->file_pattern_count > 0) {
        *patterns = m->profile->file_patterns;
        *count = m->profile->file_pattern_count;
        *label = m->profile->filter_label;
    }
}

// Leaves the completion unset; the caller must add one before sending the request, or the answer
// goes nowhere.
FileDialogRequest pvs_page_game_file_dialog(LauncherModel *m, const char *title, const char *const *patterns,
                                            int count, const char *description, bool inline_browser)
{
    FileDialogRequest r;
    r.mode = PVS_DIALOG_OPEN;
    r.title = title && title[0] ? title : "Select game file";
    for (int i = 0; patterns && i < count; i++)
        if (patterns[i])
            r.patterns.push_back(patterns[i]);
    if (description)
        r.pattern_description = description;
    // The browser starts at the current game file while it still exists, and otherwise at the
    // hint, which must be an existing file as well.
    if (m && is_regular_file(m->file_path)) {
        r.start_path = m->file_path;
    } else {
        const char *hint = plat_env_switch("RECOMP_DISC_HINT");
        if (hint && is_regular_file(hint))
            r.start_path = hint;
    }
    r.inline_browser = inline_browser ? 1 : 0;
    return r;
}

void pvs_page_pick_game_file_with(LauncherModel *m, const char *title, const char *const *patterns, int count,
                                  const char *description, bool inline_browser)
{
    FileDialogRequest r = pvs_page_game_file_dialog(m, title, patterns, count, description, inline_browser);
    // Runs inside the dispatch for a native answer, or frames later from the built-in browser.
    // Null or an empty path leaves the current selection alone.
    r.completion = [m](const char *path) {
        if (path && path[0])
            pvs_select_file(m, path);
    };
    pvs_widget_dialog_request(m, std::move(r));
}

void pvs_page_pick_game_file(LauncherModel *m)
{
    char title[64];
    // A long media word is cut to fit: 63 bytes less the 7 of "Select " leave 56.
    std::snprintf(title, sizeof title, "Select %s", m->media_word && m->media_word[0] ? m->media_word : "ROM");
    const char *const *patterns;
    int count;
    const char *label;
    pvs_page_game_filter(m, &patterns, &count, &label);
    pvs_page_pick_game_file_with(m, title, patterns, count, label, false);
}
