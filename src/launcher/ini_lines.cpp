// The line-preserving config.ini setter, on the host's line rules.
#include "launcher/ini_lines.h"

#include "host/config/ini_lines.h"

namespace pvs_ini {
namespace {

const size_t kMaxLine = 767;

std::vector<ini_lines::Line> as_lines(const std::vector<std::string> &texts)
{
    std::vector<ini_lines::Line> lines;
    lines.reserve(texts.size());
    for (const std::string &t : texts) {
        ini_lines::Line l;
        l.text = t;
        l.refusal = ini_lines::refusal(t.data(), t.size(), ini_lines::kConfigIni);
        lines.push_back(l);
    }
    return lines;
}

} // namespace

bool read_lines(const std::string &path, std::vector<std::string> &lines)
{
    lines.clear();
    ini_lines::File file = ini_lines::read(path.c_str(), ini_lines::kConfigIni);
    for (const ini_lines::Line &l : file.lines)
        lines.push_back(l.text);
    return file.complete;
}

void set(std::vector<std::string> &lines, const std::string &section, const std::string &key,
         const std::string &value)
{
    std::string entry = ini_lines::cut(key + " = " + value, kMaxLine);
    std::vector<ini_lines::Line> all = as_lines(lines);
    ini_lines::set(all, ini_lines::kConfigIni, section.c_str(), key, entry, ini_lines::Missing::AfterComment);
    lines.clear();
    for (const ini_lines::Line &l : all)
        lines.push_back(l.text);
}

void erase(std::vector<std::string> &lines, const std::string &section, const std::string &key)
{
    std::vector<ini_lines::Line> all = as_lines(lines);
    ini_lines::erase(all, ini_lines::kConfigIni, section.c_str(), key);
    lines.clear();
    for (const ini_lines::Line &l : all)
        lines.push_back(l.text);
}

bool write_lines(const std::string &path, const std::vector<std::string> &lines)
{
    return ini_lines::write(path.c_str(), as_lines(lines));
}

} // namespace pvs_ini
