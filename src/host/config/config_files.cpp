// config.ini and config.local.ini: the line in effect of a setting and the
// setter that changes it where it is.
#include "host/config/config_files.h"

#include "host/config/config.h"
#include "host/config/config_internal.h"
#include "host/config/config_text.h"
#include "platform/posix/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace config_files {
namespace {

const ini_lines::Format &kFormat = ini_lines::kConfigIni;

bool matches(const std::vector<Name> &names, const std::string &section, const std::string &key)
{
    for (const Name &n : names)
        if (ini_lines::same_section(section, n.section, kFormat) && ini_lines::same_key(key, n.key, kFormat))
            return true;
    return false;
}

// Settings the game also reads in [Video] and [Emulation], under the key
// it reads there.
struct Alias {
    const char *section, *key, *other_key;
};
const Alias kAliases[] = {
    {"Graphics", "LinearFiltering", "LinearFilter"}, {"Graphics", "FrameBlend", "FrameBlend"},
    {"Graphics", "VSync", "Vsync"},                  {"Graphics", "Renderer", "Renderer"},
    {"General", "RunAhead", "RunAhead"},
};

// How deep and how many includes the game follows (config.cpp).
constexpr int kIncludeDepth = 10;
constexpr int kMaxIncludes = 100;

// The name one file has however it is reached (a relative name, "./", a
// link): its real path, or for a file that is not there, its folder's real
// path and its name (the path itself when the folder is not there either).
std::string canonical(const std::string &path)
{
    if (char *real = realpath(path.c_str(), nullptr)) {
        std::string key = real;
        std::free(real);
        return key;
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char *real = realpath(folder.c_str(), nullptr);
    std::string key = real ? std::string(real) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1) : path;
    std::free(real);
    return key;
}

// The joined path of an include line ("!include name", the name blank
// separated or in double quotes, beside the including file); false for any
// other line.
bool include_of(const ini_lines::Line &line, const std::string &from, std::string &joined)
{
    if (line.refusal)
        return false;
    std::string content = ini_lines::content(line.text, kFormat);
    if (content.compare(0, 9, "!include ") != 0)
        return false;
    std::vector<char> rest(content.begin() + 9, content.end());
    rest.push_back(0);
    char *cur = rest.data();
    joined.clear();
    if (char *name = text_next_token(&cur)) {
        char *path = text_path_beside(from.c_str(), name);
        joined = path;
        std::free(path);
    }
    return true;
}

// Walks the entry lines of file number i and of the files it includes, in
// the order the game reads them. resolve gives the number of an included
// file (-1: not read); fn gets each entry with its section (named false
// under a header that names no section).
struct Walk {
    const std::function<int(const std::string &joined)> &resolve;
    const std::function<void(int file, size_t line, const std::string &section, bool named,
                             const ini_lines::Parsed &entry)> &fn;
    const Files &files;
    std::vector<std::string> reading;
    int count = 0;

    void file(int i, int depth)
    {
        // The file is looked up again on every line: reading an included
        // file may add to files.included.
        const std::string path = path_of(files, i);
        reading.push_back(canonical(path));
        std::string section;
        bool named = true;
        for (size_t n = 0; n < file_of(files, i).lines.size(); n++) {
            std::string joined;
            if (include_of(file_of(files, i).lines[n], path, joined)) {
                include(joined, depth);
                continue;
            }
            ini_lines::Parsed p = ini_lines::parse(file_of(files, i).lines[n], kFormat);
            if (p.kind == ini_lines::Kind::Header) {
                named = p.named;
                section = p.name;
            } else if (p.kind == ini_lines::Kind::Entry) {
                fn(i, n, section, named, p);
            }
        }
        reading.pop_back();
    }

    void include(const std::string &joined, int depth)
    {
        if (joined.empty())
            return;
        const std::string key = canonical(joined);
        for (const std::string &r : reading)
            if (r == key)
                return;
        if (depth > kIncludeDepth || ++count > kMaxIncludes)
            return;
        int k = resolve(joined);
        if (k >= 0)
            file(k, depth + 1);
    }
};

void walk(const Files &files, const std::function<int(const std::string &)> &resolve,
          const std::function<void(int, size_t, const std::string &, bool, const ini_lines::Parsed &)> &fn)
{
    for (int i = 0; i < 2; i++) {
        Walk w{resolve, fn, files, {}, 0};
        w.file(i == 1 && files.local_is_config ? 0 : i, 0);
    }
}

// The number of the file an include names when it is one of the two the
// game reads first or one already included; -1 when it is none of them.
int find_file(const Files &files, const std::string &joined)
{
    const std::string key = canonical(joined);
    for (int i = 0; i < 2; i++)
        if (files.keys[i] == key)
            return i == 1 && files.local_is_config ? 0 : i;
    for (size_t k = 0; k < files.included.size(); k++)
        if (files.included[k].key == key)
            return int(k) + 2;
    return -1;
}

} // namespace

const std::string &path_of(const Files &files, int i)
{
    return i < 2 ? files.paths[i] : files.included[size_t(i - 2)].path;
}

ini_lines::File &file_of(Files &files, int i) { return i < 2 ? files.files[i] : files.included[size_t(i - 2)].file; }

const ini_lines::File &file_of(const Files &files, int i)
{
    return i < 2 ? files.files[i] : files.included[size_t(i - 2)].file;
}

int file_count(const Files &files) { return 2 + int(files.included.size()); }

static bool &changed_of(Files &files, int i)
{
    return i < 2 ? files.changed[i] : files.included[size_t(i - 2)].changed;
}

bool any_changed(const Files &files)
{
    for (int i = 0; i < file_count(files); i++)
        if (i < 2 ? files.changed[i] : files.included[size_t(i - 2)].changed)
            return true;
    return false;
}

std::vector<Name> setting_names(const std::string &section, const std::string &key)
{
    std::vector<Name> names = named(section, key);
    for (const Alias &a : kAliases)
        if (ini_lines::same_section(section, a.section, kFormat) && ini_lines::same_key(key, a.key, kFormat)) {
            names.push_back({"Video", a.other_key});
            names.push_back({"Emulation", a.other_key});
        }
    return names;
}

Files read(const char *config_path)
{
    Files f;
    f.paths[0] = config_path && *config_path ? config_path : "config.ini";
    f.paths[1] = config_local_path();
    f.keys[0] = canonical(f.paths[0]);
    f.keys[1] = canonical(f.paths[1]);
    f.local_is_config = f.keys[1] == f.keys[0];
    f.files[0] = ini_lines::read(f.paths[0].c_str(), kFormat);
    if (!f.local_is_config)
        f.files[1] = ini_lines::read(f.paths[1].c_str(), kFormat);
    // The included files are read as the walk meets them, each once: an
    // include of config.ini or config.local.ini is that file.
    walk(
        f,
        [&f](const std::string &joined) {
            int k = find_file(f, joined);
            if (k >= 0)
                return k;
            f.included.push_back({joined, canonical(joined), ini_lines::read(joined.c_str(), kFormat), false});
            return int(f.included.size()) + 1;
        },
        [](int, size_t, const std::string &, bool, const ini_lines::Parsed &) {});
    return f;
}

int unreadable(const Files &files)
{
    for (int i = 0; i < file_count(files); i++)
        if (!file_of(files, i).complete)
            return i;
    return -1;
}

std::string unreadable_text(const Files &files)
{
    int i = unreadable(files);
    if (i < 0)
        return "";
    const std::string &why = file_of(files, i).refusal;
    return path_of(files, i) + " " + (why.empty() ? std::string("could not be read whole") : why);
}

Place in_effect(const Files &files, const std::vector<Name> &names)
{
    Place place;
    walk(
        files, [&files](const std::string &joined) { return find_file(files, joined); },
        [&](int i, size_t n, const std::string &section, bool named, const ini_lines::Parsed &p) {
            if (!named || !matches(names, section, p.name) ||
                !config_owned_value_takes(section.c_str(), p.name.c_str(), p.value.c_str()))
                return;
            place.file = i;
            place.line = n;
            place.entry = p;
        });
    return place;
}

bool value(const Files &files, const std::vector<Name> &names, std::string &value)
{
    Place p = in_effect(files, names);
    if (p.file < 0)
        return false;
    value = p.entry.value;
    return true;
}

bool set(Files &files, const std::vector<Name> &names, const std::string &value, ini_lines::Missing missing,
         bool whole)
{
    if (names.empty())
        return true;
    if (whole ? value.find_first_of("\r\n") != std::string::npos : !ini_lines::reads_back(value, kFormat))
        return false;
    Place p = in_effect(files, names);
    if (p.file >= 0) {
        ini_lines::File &file = file_of(files, p.file);
        if (!file.complete)
            return true;
        ini_lines::Line line = ini_lines::with_value(file.lines[p.line], kFormat, value, whole);
        if (line.text == file.lines[p.line].text)
            return true;
        file.lines[p.line] = line;
        changed_of(files, p.file) = true;
        return true;
    }
    ini_lines::File &file = files.files[0];
    if (!file.complete)
        return true;
    const Name &n = names.front();
    const std::string v = ini_lines::trimmed(value, ini_lines::Trim::Blanks);
    ini_lines::add(file.lines, kFormat, n.section.c_str(), n.key, n.key + " = " + v, missing);
    files.changed[0] = true;
    return true;
}

void erase(Files &files, const std::vector<Name> &names)
{
    for (int i = 0; i < file_count(files); i++) {
        ini_lines::File &file = file_of(files, i);
        if (!file.complete)
            continue;
        size_t before = file.lines.size();
        for (const Name &n : names)
            ini_lines::erase(file.lines, kFormat, n.section.c_str(), n.key);
        changed_of(files, i) = changed_of(files, i) || file.lines.size() != before;
    }
}

bool write(Files &files)
{
    files.failed.clear();
    // A change in a file the user made read-only (an included one, say)
    // writes nothing anywhere: the other half of a change is no change.
    for (int i = 0; i < file_count(files); i++)
        if (changed_of(files, i) && plat_file_read_only(path_of(files, i).c_str())) {
            std::fprintf(stderr, "Warning: %s is read-only; it is left as it is and the settings are not written\n",
                         path_of(files, i).c_str());
            files.failed = path_of(files, i);
            errno = EACCES;
            return false;
        }
    for (int i = 0; i < file_count(files); i++) {
        if (!changed_of(files, i))
            continue;
        if (ini_lines::write(path_of(files, i).c_str(), file_of(files, i), kFormat)) {
            changed_of(files, i) = false;
        } else {
            files.failed = path_of(files, i);
            return false;
        }
    }
    return true;
}

} // namespace config_files
