// The files and folders a mod feature needs: folder check and file URI, the
// dialog requests, the resource picker with its prompt chain for required
// files, "Open folder", and package installs.
#include "launcher/mod_files.h"

#include "launcher/launcher_input.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pending_entry_points.h"

#include <SDL3/SDL.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Shared by both request functions and read at the moment of each request; an empty member means
// the launcher's own dialog is used.
PvsModDialogs g_dialogs;

const char *text(const char *s)
{
    return s ? s : "";
}

bool is_sep(char c)
{
    return c == '/' || c == '\\';
}

// The characters a URI may carry unescaped, plus '/', so the path's separators survive. Bytes of
// 0x80 and up fail every range and get escaped one by one.
bool unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// Turns "*.bin,,*.iso" into "*.bin" and "*.iso". The terminator is handled like a comma, so the
// last piece is flushed before the loop ends; pieces left empty after cleaning are dropped, while
// spaces are kept.
std::vector<std::string> split_patterns(const char *patterns)
{
    std::vector<std::string> out;
    std::string piece;
    for (const char *s = text(patterns);; s++) {
        if (*s == ',' || *s == '\0') {
            std::string clean = pvs_mods_dialog_text(piece.c_str());
            if (!clean.empty())
                out.push_back(clean);
            piece.clear();
            if (*s == '\0')
                break;
        } else {
            piece += *s;
        }
    }
    return out;
}

} // namespace

void pvs_mods_open_file_request(LauncherModel *m, const std::string &title, const std::vector<std::string> &patterns,
                                const std::string &description, PvsModDialogDone done)
{
    if (g_dialogs.open_file) {
        g_dialogs.open_file(m, title, patterns, description, std::move(done));
        return;
    }
    pvs_widget_open_file_dialog(m, title.c_str(), patterns, description.c_str(), std::move(done));
}

void pvs_mods_select_folder_request(LauncherModel *m, const std::string &title, PvsModDialogDone done)
{
    if (g_dialogs.select_folder) {
        g_dialogs.select_folder(m, title, std::move(done));
        return;
    }
    pvs_widget_select_folder_dialog(m, title.c_str(), std::move(done));
}

namespace {

// What a resource picker remembers until its request is answered.
struct PickContext {
    // Both pointers are borrowed, so the model and the provider table must outlive the open
    // request.
    LauncherModel *m;
    const ModProviderTable *provider;
    // Copies, because the caller's strings and resource record may be gone by the time the dialog
    // is answered.
    std::string package_id, feature_id, resource_id, label;
    PvsResourcePicked then;
};

// The feature's resource of that id as the provider reports it now.
bool read_resource_by_id(const PickContext &c, ModResourceInfo *out)
{
    const ModProviderTable *p = c.provider;
    if (!p->feature_resource_count || !p->feature_resource_get)
        return false;
    int n = p->feature_resource_count(p->context, c.package_id.c_str(), c.feature_id.c_str());
    // Searched by id instead of by a remembered index, so the right record is found even if the
    // provider's order changed while the dialog was open.
    for (int i = 0; i < n; i++)
        if (pvs_mods_read_resource(p, c.package_id.c_str(), c.feature_id.c_str(), i, out) &&
            c.resource_id == out->resource_id)
            return true;
    return false;
}

// The provider took the path: "verified" only once the resource's identity
// check ran and passed; a file that no check covers is "selected, not
// checked"; a file that fails its check is named with the reason, and counts
// as refused.
bool report_checked_path(const PickContext &c)
{
    ModResourceInfo r;
    // The path was already accepted, so a resource that is no longer listed still counts as
    // picked, but the message claims no verification.
    if (!read_resource_by_id(c, &r)) {
        pvs_mods_set_success(c.m, c.label + " selected. Changes apply on PLAY.");
        return true;
    }
    // Tested before the plain truth test below, which 2 would also pass and so lose the "verified"
    // wording.
    if (r.satisfied == 2) {
        pvs_mods_set_success(c.m, c.label + " verified. Changes apply on PLAY.");
        return true;
    }
    if (r.satisfied) {
        pvs_mods_set_success(c.m, c.label + " selected, not checked. Changes apply on PLAY.");
        return true;
    }
    pvs_mods_set_status(c.m, c.label + " not verified: " + (r.status_text[0] ? r.status_text : "check failed"));
    return false;
}

// Runs when the dialog is answered. The follow-up gets one of three outcomes: a null path with
// false for a cancel, a path with false for a refusal, or a path with true. A cancel starts no new
// action, so the status line is left as it was.
void picked(const PickContext &c, const char *path)
{
    bool accepted = false;
    if (path) {
        const ModProviderTable *p = c.provider;
        pvs_mods_begin_action(c.m);
        if (p->feature_resource_set_path(p->context, c.package_id.c_str(), c.feature_id.c_str(),
                                         c.resource_id.c_str(), path))
            accepted = report_checked_path(c);
        else
            pvs_page_mods_store_error(c.m);
    }
    // Called last, after the outcome is on the status line, so a follow-up may replace that
    // message or open the next prompt.
    if (c.then)
        c.then(path, accepted);
}

} // namespace

// ---- Dialogs ----

void pvs_page_mods_set_dialogs(PvsModDialogs dialogs)
{
    g_dialogs = std::move(dialogs);
}

std::string pvs_mods_dialog_text(const char *s)
{
    std::string out;
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there,
    // compare below 0x20 and be stripped.
    for (const char *c = text(s); *c; c++)
        if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F)
            out += *c;
    return out;
}

// ---- Folders and file URIs ----

bool pvs_page_mods_resource_is_folder(const ModResourceInfo &r)
{
    // The match is exact and case-sensitive; any other format gets the open-file dialog.
    return std::strcmp(r.format, "directory") == 0 || std::strcmp(r.format, "folder") == 0;
}

std::string pvs_page_mods_file_uri(const std::string &path)
{
    // Noted before normalising, which may collapse the two leading separators into one and hide
    // that this is a network path.
    bool network = path.size() >= 2 && is_sep(path[0]) && is_sep(path[1]);
    std::string normal = fs::path(path).lexically_normal().generic_string();
    // Where the backslash is an ordinary file name character, generic_string leaves it in place,
    // so it is converted by hand.
    for (char &c : normal)
        if (c == '\\')
            c = '/';
    // Restores the lost prefix: "/srv/share" needs one more slash, a text without any needs two.
    if (network && normal.compare(0, 2, "//") != 0)
        normal = (normal.size() >= 1 && normal[0] == '/' ? "/" : "//") + normal;
    // The prefix supplies what the path lacks: a network path brings both slashes before its host,
    // an absolute path brings the third slash, and a drive path brings none.
    std::string out = normal.compare(0, 2, "//") == 0 ? "file:" : normal.compare(0, 1, "/") == 0 ? "file://" : "file:///";
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < normal.size(); i++) {
        unsigned char c = static_cast<unsigned char>(normal[i]);
        // The colon stays literal only as a drive mark, second character and followed by '/'. In
        // "/a:b" it becomes %3A.
        if (unreserved(c) || (c == ':' && i == 1 && i + 1 < normal.size() && normal[i + 1] == '/')) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool pvs_page_mods_check_folder(const char *path, std::string *folder_uri, std::string *error)
{
    std::string uri, err;
    bool ok = false;
    try {
        if (!path || !path[0]) {
            err = "No folder selected.";
        } else {
            fs::path native(path);  // UTF-8 is the native encoding here
            std::error_code ec;
            fs::file_status st = fs::status(native, ec);
            // A missing path can set the error code as well; letting it through here gives it the
            // plain "does not exist" text below instead of the system's message.
            if (ec && st.type() != fs::file_type::not_found) {
                err = ec.message();
            } else if (st.type() == fs::file_type::directory) {
                uri = pvs_page_mods_file_uri(path);
                ok = true;
            } else {
                err = "The selected folder does not exist.";
            }
        }
    } catch (const std::exception &e) {
        // Building or normalising the path can throw; that ends here as an error text, so callers
        // need no handler of their own.
        uri.clear();
        err = std::string("Invalid folder path: ") + e.what();
        ok = false;
    }
    // Both outputs are optional and are overwritten on success and failure alike, so no old text
    // stays in them.
    if (folder_uri)
        *folder_uri = uri;
    if (error)
        *error = err;
    return ok;
}

void pvs_page_mods_open_folder(LauncherModel *m, const ModResourceInfo &r)
{
    pvs_mods_begin_action(m);
    std::string uri, err;
    if (pvs_page_mods_check_folder(r.path, &uri, &err)) {
        // The open-in-shell hook takes the checked folder and hands the
        // desktop its percent-encoded file URI.
        if (pvs_open_in_shell(r.path)) {
            pvs_mods_set_success(m, std::string(r.label) + " opened.");
            return;
        }
        const char *sdl = SDL_GetError();
        err = sdl && sdl[0] ? sdl : "The system folder opener failed.";
    }
    pvs_mods_set_status(m, "Could not open folder: " + err);
}

// ---- Files of a feature ----

void pvs_page_mods_pick_resource_path(LauncherModel *m, const char *package_id, const char *feature_id,
                                      const ModResourceInfo &r, PvsResourcePicked then)
{
    const ModProviderTable *p = m ? m->mod_provider : nullptr;
    // Returns without calling the follow-up, so a caller cannot count on it running when there is
    // no provider.
    if (!p || !p->feature_resource_set_path)
        return;
    pvs_mods_begin_action(m);
    // Held by shared_ptr because std::function may copy its target; all copies then share one
    // context.
    auto ctx = std::make_shared<PickContext>(
        PickContext{m, p, text(package_id), text(feature_id), r.resource_id, r.label, std::move(then)});
    PvsModDialogDone done = [ctx](const char *path) { picked(*ctx, path); };
    std::string title = pvs_mods_dialog_text(r.label);
    if (pvs_page_mods_resource_is_folder(r))
        pvs_mods_select_folder_request(m, title, std::move(done));
    else
        pvs_mods_open_file_request(m, title, split_patterns(r.file_patterns), pvs_mods_dialog_text(r.file_description),
                  std::move(done));
}

// Asks for one file at a time: it opens a request for the first required resource without a path,
// and an accepted answer calls this function again from the next index. With files 0 and 2
// missing, accepting 0 resumes at 1, passes over it and asks for 2.
void pvs_page_mods_pick_missing_resource(LauncherModel *m, const char *package_id, const char *feature_id,
                                         int start_index)
{
    const ModProviderTable *p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path)
        return;
    std::string pkg = text(package_id), feat = text(feature_id);
    int n = p->feature_resource_count(p->context, pkg.c_str(), feat.c_str());
    ModResourceInfo r;
    for (int i = start_index < 0 ? 0 : start_index; i < n; i++) {
        // Any path already set passes the resource over, whether or not its check succeeded.
        if (!pvs_mods_read_resource(p, pkg.c_str(), feat.c_str(), i, &r) || !r.required || r.path[0])
            continue;
        std::string label = r.label;
        pvs_page_mods_pick_resource_path(m, pkg.c_str(), feat.c_str(), r,
                                         [m, pkg, feat, i, label](const char *path, bool accepted) {
                                             // A refusal ends the chain and adds no text, since
                                             // the reason is already on the status line; only a
                                             // cancel writes the reminder.
                                             if (accepted)
                                                 pvs_page_mods_pick_missing_resource(m, pkg.c_str(), feat.c_str(),
                                                                                     i + 1);
                                             else if (!path)
                                                 pvs_mods_set_status(
                                                     m, label + " not selected. Select it under Files before PLAY.");
                                         });
        // Leaves the loop after one request, so two prompts are never opened together; the
        // callback carries the chain on.
        return;
    }
}

// ---- Packages ----

void pvs_page_mods_install_completion(LauncherModel *m, const ModProviderTable *p, const char *path)
{
    // A cancelled dialog returns before a new action begins, so it neither clears the status line
    // nor marks the lists for rereading.
    if (!m || !path)
        return;
    pvs_mods_begin_action(m);
    if (p && p->install && p->install(p->context, path)) {
        pvs_mods_set_success(m, "Package installed. Changes apply when you press PLAY.");
        return;
    }
    std::string e = pvs_mods_provider_error(p);
    pvs_mods_set_status(m, e.empty() ? "The mod operation failed." : e);
}

void pvs_page_mods_request_install(LauncherModel *m)
{
    if (!m)
        return;
    pvs_mods_begin_action(m);
    const ModProviderTable *p = m->mod_provider;
    std::string ext = pvs_mods_dialog_text(pvs_mods_package_extension(p).c_str());
    // An extension ".abc" gives the pattern "*.abc", and an empty one gives "*". The provider is
    // captured now and used when the dialog is answered, so it must stay valid until then.
    pvs_mods_open_file_request(m, "Install Mod Package", {"*" + ext}, pvs_mods_dialog_text(pvs_mods_package_description(p).c_str()),
              [m, p](const char *path) { pvs_page_mods_install_completion(m, p, path); });
}
