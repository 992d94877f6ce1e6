// The line-preserving INI setter and the small file and text helpers of the
// binding stores.
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/binds_lines.h"

#include "host/config/config_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxLine = 767;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Control characters would break the line (a line feed would even start a
// section of its own): they are dropped before anything is written.
std::string printable(const char *s) { return pvsbinds::printable(s ? s : ""); }

// At most this many notes per file; the rest are counted in one more note.
constexpr size_t kNotesPerFile = 6;

// The notes of every binding file read, by path, and all of them in one list
// for the page.
std::map<std::string, std::vector<std::string>> g_notes;
// A flat copy of g_notes in path order, which pvs_binds_note indexes; list_notes must run after
// each change to g_notes.
std::vector<std::string> g_note_list;

// Why the next refused write of a path was refused, when its writer knew
// better than the file's modes (a settings file beside it that could not
// be read): taken by the next note of that path.
std::map<std::string, std::string> g_refusals;

std::string file_name(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// Rebuilding the list ends the life of the text pointers pvs_binds_note gave out before.
void list_notes()
{
    g_note_list.clear();
    for (const auto &entry : g_notes)
        g_note_list.insert(g_note_list.end(), entry.second.begin(), entry.second.end());
}

// Replaces a file's notes by those of its latest reading; a reading without refusals removes the
// entry.
void record_notes(const char *path, const ini_lines::File &file)
{
    if (!path)
        return;
    std::string name = file_name(path);
    std::vector<std::string> notes;
    if (!file.refusal.empty())
        notes.push_back(name + ": " + ini_lines::unreadable_note(file, 0));
    // Nine refused lines give six notes and "3 more lines". When the file itself is refused too,
    // that note takes one of the six places, so five lines are named and four counted.
    size_t more = 0;
    for (size_t i = 0; i < file.lines.size(); i++) {
        if (!file.lines[i].refusal)
            continue;
        if (notes.size() < kNotesPerFile)
            notes.push_back(name + ": " + ini_lines::unreadable_note(file, i + 1));
        else
            more++;
    }
    if (more)
        notes.push_back(name + ": " + std::to_string(more) + " more lines like these are not read either");
    // Unchanged notes leave the list alone, so rereading such a file does not disturb texts
    // already handed out.
    auto it = g_notes.find(path);
    if (it != g_notes.end() && it->second == notes)
        return;
    if (notes.empty())
        g_notes.erase(path);
    else
        g_notes[path] = notes;
    list_notes();
}

// [Controller.<guid>] sections are the launcher's own (the game reads
// none of their keys); their values are read and written whole, as a
// controller's name may hold a "#".
bool whole_values(const char *section)
{
    // The prefix is 11 characters long; the length test comes first so that the comparison does
    // not read past a shorter name. "controller.03" matches, "Controller" does not.
    return section && std::strlen(section) >= 11 && pvs_binds_equals_nocase(section, 11, "Controller.");
}

} // namespace

extern "C" {

void pvs_binds_note_write(const char *path, const char *what, int written)
{
    if (!path)
        return;
    // Kept apart from the notes of the file's reading, which are replaced
    // on every read.
    std::string key = std::string(path) + "\n(write)";
    // A successful write withdraws the earlier complaint; the list is rebuilt only if there was
    // one.
    if (written) {
        if (g_notes.erase(key))
            list_notes();
        return;
    }
    std::string why;
    // The reason left by pvs_binds_config_set is used once and dropped, so it cannot explain a
    // later failure. Without one, the reason comes from the permissions as they are now.
    auto refusal = g_refusals.find(path);
    if (refusal != g_refusals.end()) {
        why = refusal->second;
        g_refusals.erase(refusal);
    } else {
        why = pvs_binds_unwritable_reason(path, false);
    }
    // Assigning a one-element list means repeated failures on a path leave a single note, the
    // latest.
    g_notes[key] = {file_name(path) + ": " + (what && *what ? what : "the binding") + " was not changed, as " + why +
                    ". What is shown is what the file holds."};
    list_notes();
}

const char *pvs_binds_config_write_note(void)
{
    // The key must be built exactly as in pvs_binds_note_write. The returned text lives only until
    // that note is replaced or removed.
    auto it = g_notes.find(std::string(pvs_binds_config_path()) + "\n(write)");
    return it != g_notes.end() && !it->second.empty() ? it->second.front().c_str() : "";
}

int pvs_binds_note_count(void) { return int(g_note_list.size()); }

const char *pvs_binds_note(int index)
{
    return index >= 0 && size_t(index) < g_note_list.size() ? g_note_list[size_t(index)].c_str() : "";
}

char *pvs_binds_read_file(const char *path, size_t *out_length)
{
    size_t size = 0;
    char *text = path ? text_read_whole_file(path, &size) : nullptr;
    if (out_length)
        *out_length = text ? size : 0;
    return text;
}

// The result may point into the middle of the buffer, so a heap buffer must be freed by its
// original pointer. "  a b \r\n" gives "a b": inner blanks stay.
char *pvs_binds_trim(char *text)
{
    if (!text)
        return text;
    while (is_blank(*text))
        text++;
    size_t len = std::strlen(text);
    while (len > 0 && (is_blank(text[len - 1]) || text[len - 1] == '\r' || text[len - 1] == '\n'))
        text[--len] = '\0';
    return text;
}

// Reads the settings files, changes one value in memory and writes them back. Returns 1 only after
// a write that succeeded; a reason it knows for a failure waits in g_refusals for
// pvs_binds_note_write.
int pvs_binds_config_set(const char *section, const char *key, const char *value)
{
    if (!section || !key || !*key)
        return 0;
    try {
        const std::string config = pvs_binds_config_path();
        // A reason left from an earlier attempt must not be reported for this one.
        g_refusals.erase(config);
        config_files::Files files = pvs_binds_read_config();
        if (config_files::unreadable(files) >= 0) {
            std::fprintf(stderr, "[Binds] %s; neither settings file is changed\n",
                         config_files::unreadable_text(files).c_str());
            const int i = config_files::unreadable(files);
            // The last argument makes the text name the file when it is not config.ini itself,
            // since the note already begins with that name.
            g_refusals[config] = pvs_binds_unreadable_reason(config_files::path_of(files, i),
                                                             config_files::file_of(files, i).refusal,
                                                             config_files::path_of(files, i) != config);
            return 0;
        }
        std::string k = printable(key);
        // The 3 bytes are " = ": a key of 10 bytes leaves 754 for the value. The test keeps the
        // unsigned subtraction from wrapping round when the key is too long.
        std::string v = ini_lines::cut(printable(value), kMaxLine > k.size() + 3 ? kMaxLine - k.size() - 3 : 0);
        // A refusal here returns before the write, so the files on disk stay as they were.
        if (!config_files::set(files, config_files::named(section, k), v, ini_lines::Missing::AfterComment,
                               whole_values(section))) {
            std::fprintf(stderr, "[Binds] [%s] %s = %s is not written: %s\n", section, k.c_str(), v.c_str(),
                         ini_lines::kUnreadableValue);
            return 0;
        }
        if (!config_files::write(files)) {
            std::fprintf(stderr, "[Binds] Could not write %s\n",
                         files.failed.empty() ? pvs_binds_config_path() : files.failed.c_str());
            if (!files.failed.empty())
                g_refusals[config] = pvs_binds_unwritable_reason(files.failed.c_str(), files.failed != config);
            return 0;
        }
        return 1;
    } catch (...) {
        // Exceptions end here because the function has C linkage and reports failure by its return
        // value.
        std::fprintf(stderr, "[Binds] Could not update %s\n", pvs_binds_config_path());
        return 0;
    }
}

// Puts file_name in the folder of base: "/a/b/config.ini" and "keybinds.ini" give
// "/a/b/keybinds.ini". A base that is null or has no separator gives the bare name. With a usable
// buffer, out is always terminated, and empty when there is no name.
void pvs_binds_sibling_path(const char *base, const char *file_name, char *out, int size)
{
    if (!out || size <= 0)
        return;
    out[0] = '\0';
    if (!file_name || !*file_name)
        return;
    std::string result = file_name;
    if (base) {
        const char *sep = nullptr;
        // Both kinds of slash count, and the last one found ends the folder part.
        for (const char *c = base; *c; c++)
            if (*c == '/' || *c == '\\')
                sep = c;
        if (sep)
            result = std::string(base, size_t(sep - base) + 1) + file_name;
    }
    text_copy(out, size_t(size), result.c_str());
}

// length belongs to text, which need not be terminated there; string must be exactly that long, so
// a mere prefix does not match.
int pvs_binds_equals_nocase(const char *text, int length, const char *string)
{
    if (!text || !string || length < 0 || std::strlen(string) != size_t(length))
        return 0;
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127.
    for (int i = 0; i < length; i++)
        if (std::tolower((unsigned char)text[i]) != std::tolower((unsigned char)string[i]))
            return 0;
    return 1;
}

} // extern "C"

// Reading through here rather than ini_lines::read keeps the page's notes in step with the file.
ini_lines::File pvs_binds_read_lines(const char *path, const ini_lines::Format &format)
{
    ini_lines::File file = ini_lines::read(path, format);
    ini_lines::warn_unreadable(path, file, true);
    record_notes(path, file);
    return file;
}

config_files::Files pvs_binds_read_config(void)
{
    config_files::Files files = config_files::read(pvs_binds_config_path());
    // A file that is simply absent is passed over; one that exists or was refused gets its
    // warnings and notes.
    for (int i = 0; i < config_files::file_count(files); i++)
        if (config_files::file_of(files, i).exists || !config_files::file_of(files, i).refusal.empty()) {
            const char *path = config_files::path_of(files, i).c_str();
            ini_lines::warn_unreadable(path, config_files::file_of(files, i), true);
            record_notes(path, config_files::file_of(files, i));
        }
    return files;
}

// Looks up the entry in effect across the settings files. value is left untouched when there is
// none, so a caller can preset a default.
bool pvs_binds_config_value(const config_files::Files &files, const char *section, const char *key,
                            std::string &value, bool written)
{
    config_files::Place p = config_files::in_effect(files, config_files::named(section, key));
    if (p.file < 0)
        return false;
    value = written ? p.entry.written : p.entry.value;
    return true;
}

// The initialisers go by position and must follow the member order of ini_lines::Format. Reading,
// setting and writing in pvs_binds_ini_set share this one format, so they agree on what a line is.
const ini_lines::Format kPlainIni = {255, ini_lines::Trim::Space, false, true, false, true, true, false};

extern "C" int pvs_binds_ini_set(const char *path, const char *section, const char *key, const char *value)
{
    const ini_lines::Format &format = kPlainIni;
    if (!path || !section || !key || !*key)
        return 0;
    try {
        ini_lines::File file = pvs_binds_read_lines(path, format);
        // Writing back a partly read file would lose the rest of it, so nothing is changed.
        if (!file.complete) {
            std::fprintf(stderr, "[Binds] Could not read %s; it is unchanged\n", path);
            return 0;
        }
        const std::string k = printable(key);
        // The limit covers the whole line here, so a long value loses its end.
        std::string line = ini_lines::cut(k + " = " + printable(value), kMaxLine);
        ini_lines::set(file.lines, format, section, k, line, ini_lines::Missing::AfterComment);
        if (!ini_lines::write(path, file, format)) {
            std::fprintf(stderr, "[Binds] Could not write %s\n", path);
            return 0;
        }
        return 1;
    } catch (...) {
        std::fprintf(stderr, "[Binds] Could not update %s\n", path);
        return 0;
    }
}

// Looks for a permission that would stop a write and returns "" when it finds none, which does not
// promise that a write will succeed.
std::string pvs_binds_write_blocker(const char *path, bool named)
{
    const std::string name = named ? file_name(path) : std::string();
    struct stat st;
    if (::stat(path, &st) == 0) {
        // The mode bits are tested before access, which can grant a privileged user writing even
        // to a file marked read-only.
        if ((st.st_mode & 0222) == 0)
            return named ? name + " is read-only" : "the file is read-only";
        if (::access(path, W_OK) != 0)
            return named ? "this user may not write " + name : "this user may not write the file";
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    // The folder counts too, as replacing a file through a temporary one creates and renames
    // entries in it. A bare "config.ini" has an empty parent, so "." is tested.
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        return named ? "this user may not write in the folder of " + name : "this user may not write in its folder";
    return "";
}

std::string pvs_binds_unwritable_reason(const char *path, bool named)
{
    std::string why = pvs_binds_write_blocker(path, named);
    if (!why.empty())
        return why;
    // Covers failures that permissions do not explain, such as a full disk.
    return named ? file_name(path) + " could not be written" : "the file could not be written";
}

// refusal has to be a phrase that continues the sentence after the file's name. An empty one
// gives, for example, "config.local.ini could not be read whole".
std::string pvs_binds_unreadable_reason(const std::string &path, const std::string &refusal, bool named)
{
    return (named ? file_name(path) : std::string("the file")) + " " +
           (refusal.empty() ? std::string("could not be read whole") : refusal);
}
