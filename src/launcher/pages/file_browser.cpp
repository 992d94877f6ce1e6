// The launcher's own file, folder and save-as browser, for systems where no
// desktop picker answers. One state for the whole launcher; the listing is
// read again every frame from the folder text.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "launcher/pages/file_dialog.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"
#include "platform/posix/env_switches.h"

namespace fs = std::filesystem;

namespace {

// Lets the user pick a file, a folder or a save target inside an ImGui window. Each frame
// pvs_page_file_browser draws folder row, listing, file field, error and buttons from the single
// FileBrowserState, and input in one part changes the folder, file or error text the others read.
// Confirming or cancelling goes through pvs_page_file_browser_finish, which empties the state and
// hands the result to the stored completion. pvs_page_builtin_picker_modal wraps the same drawing
// in a popup for a pending request that is not shown inline.
ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

void set_text(char *dst, size_t size, const std::string &src)
{
    std::snprintf(dst, size, "%s", src.c_str());
}

void set_error(FileBrowserState &s, const char *text)
{
    set_text(s.error, sizeof s.error, text);
}

// The error_code form does not throw; a path that is missing or cannot be examined counts as
// false.
bool is_dir(const fs::path &p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_regular(const fs::path &p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

void muted_text(const LauncherTheme *t, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// The popup is closed first, while it is still ImGui's current one, because finish runs a callback
// that may open something else.
void finish_from(bool in_popup, const char *path)
{
    if (in_popup)
        ImGui::CloseCurrentPopup();
    pvs_page_file_browser_finish(path);
}

void draw_header(FileBrowserState &s, const LauncherTheme *t)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->accent));
    ImGui::TextUnformatted(pvs_widget_label(s.title));
    ImGui::PopStyleColor();
    muted_text(t, pvs_widget_label("Built-in browser (no desktop file-picker service required)"));
    if (!s.pattern_description.empty()) {
        std::string line = std::string(pvs_widget_label("Showing:")) + " " + s.pattern_description;
        muted_text(t, line.c_str());
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

void draw_folder_row(FileBrowserState &s)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(pvs_widget_label("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500.0f);
    if (ImGui::InputText("##builtin_picker_directory", s.folder, sizeof s.folder,
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (is_dir(fs::path(s.folder)))
            s.error[0] = '\0';
        else
            set_error(s, "That folder does not exist or cannot be opened.");
    }
    if (pvs_page_button("Up", ImVec2(82.0f, 30.0f))) {
        // From /home/u/roms this gives /home/u. A single relative name has an empty parent, and
        // the folder then stays as it is.
        fs::path parent = fs::path(s.folder).parent_path();
        if (!parent.empty()) {
            set_text(s.folder, sizeof s.folder, parent.string());
            // The file text may hold a full path from the folder just left.
            s.file[0] = '\0';
            s.error[0] = '\0';
        }
    }
    ImGui::SameLine();
    if (pvs_page_button("Home", ImVec2(82.0f, 30.0f))) {
        const char *home = std::getenv("HOME");
        if (home) {
            set_text(s.folder, sizeof s.folder, home);
            s.file[0] = '\0';
            s.error[0] = '\0';
        }
    }
}

void draw_listing(FileBrowserState &s)
{
    std::vector<PvsBrowserEntry> entries;
    // An error already on show is kept, so a more exact message from another row is not replaced.
    if (!pvs_page_file_browser_list(s.folder, s.mode, entries) && !s.error[0])
        set_error(s, "Unable to open this folder.");
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0.0f, 300.0f), ImGuiChildFlags_Borders);
    for (const PvsBrowserEntry &e : entries) {
        std::string name = fs::path(e.path).filename().string();
        // ImGui hides what follows ## but uses it for the ID, which ties each row to its full
        // path.
        std::string label = (e.is_directory ? "[Folder] " + name : name) + "##" + e.path;
        bool selected = !e.is_directory && e.path == s.file;
        if (ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
            if (e.is_directory) {
                // The loop goes on over the old entries, a local list; the new folder is read on
                // the next frame.
                set_text(s.folder, sizeof s.folder, e.path);
                s.file[0] = '\0';
            } else {
                set_text(s.file, sizeof s.file, e.path);
            }
            s.error[0] = '\0';
        }
    }
    ImGui::EndChild();
}

void draw_file_row(FileBrowserState &s)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(pvs_widget_label(s.mode == PVS_DIALOG_SAVE ? "Save as" : "File"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0f);
    if (s.focus_file_field) {
        // Acts on the next widget, so it must stand before the InputText; the flag is then cleared
        // so the focus is taken once.
        ImGui::SetKeyboardFocusHere();
        s.focus_file_field = 0;
    }
    if (ImGui::InputText("##builtin_picker_selected", s.file, sizeof s.file))
        s.overwrite_confirmed = 0;
}

// Mode 1: the typed name, joined to the folder when relative.
void confirm_save(FileBrowserState &s, bool in_popup)
{
    fs::path typed = fs::path(s.file);
    // Catches an empty field and a path ending in a slash, such as saves/, which names no file.
    if (typed.filename().empty()) {
        set_error(s, "Type a file name to save as.");
        return;
    }
    fs::path target = typed.is_relative() ? fs::path(s.folder) / typed : typed;
    fs::path parent = target.parent_path();
    if (!is_dir(parent.empty() ? fs::path(s.folder) : parent)) {
        set_error(s, "That folder does not exist.");
        return;
    }
    std::error_code ec;
    if (!fs::exists(target, ec) || s.overwrite_confirmed) {
        std::string chosen = target.string();
        finish_from(in_popup, chosen.c_str());
        return;
    }
    s.overwrite_confirmed = 1;
    set_error(s, "That file already exists. Press Overwrite to replace it.");
}

// Mode 0: the file text as it stands (a bare name is looked up in the
// working folder).
void confirm_open(FileBrowserState &s, bool in_popup)
{
    std::string file = s.file;
    if (!file.empty() && is_regular(fs::path(file)) && pvs_page_file_browser_matches(file)) {
        finish_from(in_popup, file.c_str());
        return;
    }
    if (s.pattern_description.empty()) {
        set_error(s, "Select an existing file of the right type.");
    } else {
        std::string text = "Select an existing file matching: " + s.pattern_description;
        set_error(s, text.c_str());
    }
}

void draw_buttons(FileBrowserState &s, bool in_popup)
{
    const char *main = s.mode == PVS_DIALOG_FOLDER ? "Use this folder"
                       : s.mode == PVS_DIALOG_SAVE ? (s.overwrite_confirmed ? "Overwrite" : "Save here")
                                                   : "Use selected file";
    if (pvs_page_button(main, ImVec2(180.0f, 34.0f))) {
        if (s.mode == PVS_DIALOG_FOLDER) {
            if (is_dir(fs::path(s.folder))) {
                std::string folder = s.folder;
                finish_from(in_popup, folder.c_str());
                // The finish has reset s, which may already hold a new request, so Cancel must not
                // be handled in this call.
                return;
            }
            set_error(s, "Open an existing folder first.");
        } else if (s.mode == PVS_DIALOG_SAVE) {
            confirm_save(s, in_popup);
            return;
        } else {
            confirm_open(s, in_popup);
            return;
        }
    }
    ImGui::SameLine();
    if (pvs_page_button("Cancel", ImVec2(110.0f, 34.0f)))
        finish_from(in_popup, nullptr);
}

} // namespace

FileBrowserState &pvs_file_browser_state()
{
    static FileBrowserState state;
    return state;
}

bool pvs_page_file_browser_matches(const std::string &path)
{
    const FileBrowserState &s = pvs_file_browser_state();
    if (s.patterns.empty())
        return true;
    std::string name = pvs_widget_lowercase(fs::path(path).filename().string().c_str());
    for (const std::string &raw : s.patterns) {
        std::string p = pvs_widget_lowercase(raw.c_str());
        // One such pattern in the list, even an empty one, lets every file through.
        if (p.empty() || p == "*" || p == "*.*")
            return true;
        if (p.size() >= 2 && p[0] == '*') {
            // *.CUE leaves the tail .cue; for Game.cue, 8 characters long, the last 4 are
            // compared, both sides in lower case. Only the leading star is a wildcard; a later one
            // is compared as a plain character.
            std::string tail = p.substr(1);
            if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                return true;
            continue;
        }
        if (p == name)
            return true;
    }
    return false;
}

// Folders come before files, then names compare without regard to case. Names that differ only in
// case count as equal, so std::sort may leave them in either order.
bool pvs_page_file_browser_order(const PvsBrowserEntry &a, const PvsBrowserEntry &b)
{
    if (a.is_directory != b.is_directory)
        return a.is_directory;
    std::string na = pvs_widget_lowercase(fs::path(a.path).filename().string().c_str());
    std::string nb = pvs_widget_lowercase(fs::path(b.path).filename().string().c_str());
    return na < nb;
}

bool pvs_page_file_browser_list(const char *folder, int mode, std::vector<PvsBrowserEntry> &out)
{
    out.clear();
    std::error_code ec;
    // The skip_permission_denied option makes a folder the user may not read look empty rather
    // than fail; other errors, such as a missing folder, return false.
    fs::directory_iterator it(fs::path(folder ? folder : ""), fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return false;
    bool complete = true;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            complete = false;  // a partial list is kept
            break;
        }
        std::error_code type_ec;
        // A separate error code keeps a failed type check from touching the loop's own; such an
        // entry is treated as a file.
        bool dir = fs::is_directory(it->path(), type_ec);
        if (mode == PVS_DIALOG_FOLDER && !dir)
            continue;
        std::string path = it->path().string();
        // Folders skip the pattern test so that the user can still walk through them.
        if (!dir && !pvs_page_file_browser_matches(path))
            continue;
        out.push_back(PvsBrowserEntry{path, dir});
    }
    std::sort(out.begin(), out.end(), pvs_page_file_browser_order);
    return complete;
}

// Returns the first candidate that holds: the given path, the model's file, the folder of
// RECOMP_APPIMAGE_PATH, HOME, then the working folder. The first two may yield a file path rather
// than a folder, so the caller must be ready for both.
std::string pvs_page_default_folders(const LauncherModel *m, const char *initial_path)
{
    std::error_code ec;
    if (initial_path && initial_path[0]) {
        fs::path p = fs::path(initial_path);
        if (fs::is_regular_file(p, ec) || fs::is_directory(p, ec))
            return initial_path;
    }
    if (m && m->file_path[0] && is_regular(fs::path(m->file_path)))
        return m->file_path;
    const char *appimage = plat_env_switch("RECOMP_APPIMAGE_PATH");
    if (appimage) {
        fs::path folder = fs::path(appimage).parent_path();
        if (!folder.empty() && is_dir(folder))
            return folder.string();
    }
    if (const char *home = std::getenv("HOME"))
        return home;
    return fs::current_path(ec).string();
}

void pvs_page_file_browser_finish(const char *path)
{
    FileBrowserState &s = pvs_file_browser_state();
    // The completion is moved out and the path copied before the reset, because path may point
    // into the state being cleared.
    PvsDialogCompletion completion = std::move(s.completion);
    std::string answer = path ? path : "";
    s = FileBrowserState{};
    // Called last, so that it can start a new request without the reset wiping it. Cancel arrives
    // as null, and the text is valid only during the call.
    if (completion)
        completion(path ? answer.c_str() : nullptr);
}

void pvs_page_file_browser(LauncherModel *, const LauncherTheme *theme, bool in_popup)
{
    const LauncherTheme *t = theme ? theme : pvs_theme_current();
    FileBrowserState &s = pvs_file_browser_state();
    draw_header(s, t);
    draw_folder_row(s);
    draw_listing(s);
    if (s.mode != PVS_DIALOG_FOLDER)
        draw_file_row(s);
    // An error from the listing above shows in this frame, one from the buttons below in the next.
    if (s.error[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
        ImGui::TextWrapped("%s", s.error);
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    draw_buttons(s, in_popup);
}

extern "C" void pvs_page_builtin_picker_modal(LauncherModel *m, const LauncherTheme *theme)
{
    const FileBrowserState &s = pvs_file_browser_state();
    if (!s.pending || s.inline_browser)
        return;
    const char *id = "##builtin_picker_modal";
    // Runs while the request is pending, so a popup closed in another way opens again; finish is
    // what ends it.
    if (!ImGui::IsPopupOpen(id))
        ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(720.0f, 0.0f));
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
        pvs_page_file_browser(m, theme, true);
        ImGui::EndPopup();
    }
}
