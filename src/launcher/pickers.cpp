// Native file, folder and save pickers on SDL's dialogs, the check that a
// picked file matches the picker's filter, and the start-up self-test.
#include "launcher/launcher_input.h"
#include "platform/posix/env_switches.h"
#include "platform/sdl/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kRejectText[] = "That file type is not allowed for this picker.\nPlease choose a file matching the filter "
                           "(for PlayStation discs, select the .cue sheet).";

// Equality that folds only ASCII letters, whatever the locale; other bytes, such as those of UTF-8
// names, must match exactly.
bool ieq(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// SDL takes extensions without "*." joined by ';', made only of letters,
// digits, '-', '_' and '.'.
bool sdl_extension_ok(const std::string &ext)
{
    if (ext.empty())
        return false;
    for (char c : ext) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// "*.ext" patterns as SDL's filter list: one entry with every extension,
// and an "All files" entry when a pattern is "*" or "*.*".
struct Filters {
    // The entries in list point into extensions and name, so a filled Filters must not be copied,
    // moved or edited, and must live until the dialog returns.
    std::string extensions;
    std::string name;
    std::vector<PlatformFileFilter> list;
};

// Patterns "*.cue", "*.bin" and "*.*" give one entry with "cue;bin", then "All files". A pattern
// that fits neither form, such as "disc*", is left out; null patterns add nothing.
void build_filters(Filters &f, const char *const *patterns, int count, const char *description)
{
    bool any = false;
    for (int i = 0; patterns && i < count; i++) {
        std::string p = patterns[i] ? patterns[i] : "";
        if (p == "*" || p == "*.*") {
            any = true;
        } else if (p.size() > 2 && p.compare(0, 2, "*.") == 0 && sdl_extension_ok(p.substr(2))) {
            if (!f.extensions.empty())
                f.extensions += ';';
            f.extensions += p.substr(2);
        }
    }
    f.name = description && description[0] ? description : "Files";
    // The pointers are taken only now that both strings are final; appending to extensions
    // afterwards could leave the entry dangling.
    if (!f.extensions.empty())
        f.list.push_back(PlatformFileFilter{f.name.c_str(), f.extensions.c_str()});
    if (any)
        f.list.push_back(PlatformFileFilter{"All files", "*"});
}

// Shared by the three pickers. Returns 1 for a chosen path, 0 for a cancel, 2 when the dialog
// could not be shown and -1 for an unusable output buffer. The output is emptied first, so no
// earlier path is left behind on a cancel.
int run_dialog(int kind, const char *title, const char *const *patterns, int count, const char *description,
               const char *location, char *out, int size)
{
    if (!out || size <= 0)
        return -1;
    out[0] = '\0';
    Filters f;
    if (kind != kPlatformDialog_Folder && count >= 1)
        build_filters(f, patterns, count, description);
    // With no usable filter the list goes in as null with a count of 0.
    int r = platform_file_dialog(kind, title, f.list.empty() ? nullptr : f.list.data(), int(f.list.size()),
                                 location, out, size_t(size));
    if (r == kPlatformDialog_Failed)
        std::fprintf(stderr, "[launcher] %s could not be shown\n", title);
    // A dialog that could not run is told apart from the user's cancel, so
    // callers can offer the launcher's own browser instead.
    return r == kPlatformDialog_Chosen ? 1 : r == kPlatformDialog_Failed ? 2 : 0;
}

} // namespace

// Having no patterns accepts everything. Otherwise the last extension of the file name is compared
// without regard to case: "/a.b/disc.CUE" gives ".CUE", which matches "*.cue".
extern "C" int pvs_pick_file_matches(const char *const *patterns, int pattern_count, const char *path)
{
    if (!patterns || pattern_count < 1)
        return 1;
    std::string p = path ? path : "";
    size_t cut = p.find_last_of("/\\");
    // Cutting the folder off first keeps a dot in a folder name from being taken for the
    // extension.
    std::string base = cut == std::string::npos ? p : p.substr(cut + 1);
    size_t dot = base.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : base.substr(dot);
    for (int i = 0; i < pattern_count; i++) {
        std::string pat = patterns[i] ? patterns[i] : "";
        if (pat.empty())
            continue;
        if (pat == "*" || pat == "*.*")
            return 1;
        // Dropping just the "*" keeps the dot, so both sides have the form ".cue". A name without
        // an extension matches only "*" or "*.*".
        if (pat.size() > 2 && pat.compare(0, 2, "*.") == 0 && !ext.empty() && ieq(pat.substr(1), ext))
            return 1;
    }
    return 0;
}

// Returns 1 when the path was refused, and 0 when it may be used or is null. A refusal warns the
// user and empties the caller's buffer.
extern "C" int pvs_pick_file_checked(const char *title, const char *const *patterns, int pattern_count, char *path)
{
    if (!path || pvs_pick_file_matches(patterns, pattern_count, path))
        return 0;
    platform_message_box(kPlatformBox_Warning, title && title[0] ? title : "Select file", kRejectText);
    path[0] = '\0';
    return 1;
}

extern "C" int pvs_pick_open_file(const char *title, const char *const *patterns, int pattern_count,
                                  const char *filter_description, char *out, int size)
{
    const char *t = title && title[0] ? title : "Select file";
    int r = run_dialog(kPlatformDialog_OpenFile, t, patterns, pattern_count, filter_description, nullptr, out, size);
    if (r != 1)
        return r;
    // The choice is checked again here, and a refused file returns 0 like a cancel, with the
    // output emptied.
    return pvs_pick_file_checked(t, patterns, pattern_count, out) ? 0 : 1;
}

extern "C" int pvs_pick_folder(const char *title, const char *start_folder, char *out, int size)
{
    const char *t = title && title[0] ? title : "Select folder";
    return run_dialog(kPlatformDialog_Folder, t, nullptr, 0, nullptr, start_folder, out, size);
}

// Unlike the open picker, this does not check the chosen name against the patterns; it comes back
// as the dialog gave it.
extern "C" int pvs_pick_save_file(const char *title, const char *const *patterns, int pattern_count,
                                  const char *filter_description, char *out, int size)
{
    const char *t = title && title[0] ? title : "Save file";
    return run_dialog(kPlatformDialog_SaveFile, t, patterns, pattern_count, filter_description, nullptr, out, size);
}

// Returns true once the test has run, even if the user cancelled, and false when the switch is
// unset, empty, "0" or "false".
extern "C" bool pvs_picker_selftest(void)
{
    const char *v = plat_env_switch("PAVISE_PICKER_SELFTEST");
    if (!v || !v[0] || std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0)
        return false;
    std::printf("[picker-selftest] native_available=%d\n", 1);
    // Flushed before the dialog opens, so the line can be read while the dialog waits.
    std::fflush(stdout);
    char path[1024];
    int r = pvs_pick_open_file("Select game file", nullptr, 0, nullptr, path, int(sizeof path));
    // Every result but 1 prints as 0 with an empty path, so a cancel and a failed dialog look
    // alike here.
    std::printf("[picker-selftest] result=%d path=[%s]\n", r == 1 ? 1 : 0, r == 1 ? path : "");
    std::printf("[picker-selftest] builtin_fallback=%s\n", "no");
    std::fflush(stdout);
    return true;
}
