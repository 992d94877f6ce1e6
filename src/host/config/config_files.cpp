// config.ini and config.local.ini: the line in effect of a setting and the
// setter that changes it where it is.
#include "host/config/config_files.h"

#include "host/config/config.h"
#include "host/config/config_internal.h"

#include <sys/stat.h>

namespace config_files {
namespace {

const ini_lines::Format &kFormat = ini_lines::kConfigIni;

bool is_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool matches(const std::vector<Name> &names, const std::string &section, const std::string &key)
{
    for (const Name &n : names)
        if (ini_lines::same_section(section, n.section, kFormat) && ini_lines::same_key(key, n.key, kFormat))
            return true;
    return false;
}

} // namespace

Files read(const char *config_path)
{
    Files f;
    f.paths[0] = config_path && *config_path ? config_path : "config.ini";
    f.paths[1] = config_local_path();
    f.files[0] = ini_lines::read(f.paths[0].c_str(), kFormat);
    if (is_file(f.paths[1]))
        f.files[1] = ini_lines::read(f.paths[1].c_str(), kFormat);
    return f;
}

Place in_effect(const Files &files, const std::vector<Name> &names)
{
    Place place;
    for (int i = 0; i < 2; i++) {
        const ini_lines::File &file = files.files[i];
        std::string section;
        bool named = true;
        for (size_t n = 0; n < file.lines.size(); n++) {
            ini_lines::Parsed p = ini_lines::parse(file.lines[n], kFormat);
            if (p.kind == ini_lines::Kind::Header) {
                named = p.named;
                section = p.name;
                continue;
            }
            if (p.kind != ini_lines::Kind::Entry || !named || !matches(names, section, p.name) ||
                !config_owned_value_takes(section.c_str(), p.name.c_str(), p.value.c_str()))
                continue;
            place.file = i;
            place.line = n;
            place.entry = p;
        }
    }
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

void set(Files &files, const std::vector<Name> &names, const std::string &value, ini_lines::Missing missing,
         bool whole)
{
    if (names.empty())
        return;
    Place p = in_effect(files, names);
    if (p.file >= 0) {
        ini_lines::File &file = files.files[p.file];
        if (!file.complete)
            return;
        ini_lines::Line line = ini_lines::with_value(file.lines[p.line], kFormat, value, whole);
        if (line.text == file.lines[p.line].text)
            return;
        file.lines[p.line] = line;
        files.changed[p.file] = true;
        return;
    }
    ini_lines::File &file = files.files[0];
    if (!file.complete)
        return;
    const Name &n = names.front();
    const std::string v = whole ? ini_lines::trimmed(value.substr(0, value.find_first_of("\r\n")),
                                                     ini_lines::Trim::Blanks)
                                : ini_lines::writable(value, kFormat);
    ini_lines::add(file.lines, kFormat, n.section.c_str(), n.key, n.key + " = " + v, missing);
    files.changed[0] = true;
}

void erase(Files &files, const std::vector<Name> &names)
{
    for (int i = 0; i < 2; i++) {
        ini_lines::File &file = files.files[i];
        if (!file.complete)
            continue;
        size_t before = file.lines.size();
        for (const Name &n : names)
            ini_lines::erase(file.lines, kFormat, n.section.c_str(), n.key);
        files.changed[i] = files.changed[i] || file.lines.size() != before;
    }
}

bool write(Files &files)
{
    bool ok = true;
    for (int i = 0; i < 2; i++) {
        if (!files.changed[i])
            continue;
        if (ini_lines::write(files.paths[i].c_str(), files.files[i], kFormat))
            files.changed[i] = false;
        else
            ok = false;
    }
    return ok;
}

} // namespace config_files
