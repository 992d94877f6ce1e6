// The launcher's line-preserving setter of its small INI files.
#include "launcher/ini_lines.h"

#include "host/config/ini_lines.h"

namespace pvs_ini {
namespace {

const size_t kMaxLine = 767;

// The rules this setter has always written by: "#" comments anywhere, a
// header is "[name]", names in any case, the first line of a key counts,
// every line ends with LF.
const ini_lines::Format kFormat = {0, ini_lines::Trim::Blanks, true, false, true, true, true, false};

std::vector<ini_lines::Line> as_lines(const std::vector<std::string> &texts)
{
    std::vector<ini_lines::Line> lines;
    lines.reserve(texts.size());
    for (const std::string &t : texts) {
        ini_lines::Line l;
        l.text = t;
        l.refusal = ini_lines::refusal(t.data(), t.size(), kFormat);
        lines.push_back(l);
    }
    return lines;
}

// The texts of lines, in place of what texts held.
void take_texts(std::vector<std::string> &texts, const std::vector<ini_lines::Line> &lines)
{
    texts.clear();
    for (const ini_lines::Line &l : lines)
        texts.push_back(l.text);
}

} // namespace

bool read_lines(const std::string &path, std::vector<std::string> &lines)
{
    ini_lines::File file = ini_lines::read(path.c_str(), kFormat);
    take_texts(lines, file.lines);
    return file.complete;
}

void set(std::vector<std::string> &lines, const std::string &section, const std::string &key,
         const std::string &value)
{
    std::string entry = ini_lines::cut(key + " = " + value, kMaxLine);
    std::vector<ini_lines::Line> all = as_lines(lines);
    ini_lines::set(all, kFormat, section.c_str(), key, entry, ini_lines::Missing::AfterComment);
    take_texts(lines, all);
}

void erase(std::vector<std::string> &lines, const std::string &section, const std::string &key)
{
    std::vector<ini_lines::Line> all = as_lines(lines);
    ini_lines::erase(all, kFormat, section.c_str(), key);
    take_texts(lines, all);
}

bool write_lines(const std::string &path, const std::vector<std::string> &lines)
{
    return ini_lines::write(path.c_str(), as_lines(lines));
}

} // namespace pvs_ini
