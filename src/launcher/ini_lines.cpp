// The line-preserving config.ini setter.
#include "launcher/ini_lines.h"

#include "platform/posix/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace pvs_ini {
namespace {

const size_t kMaxLine = 767;

bool lower_equal(char a, char b)
{
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return low(a) == low(b);
}

bool prefix_nocase(const std::string &s, size_t at, const std::string &word)
{
    if (s.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); i++)
        if (!lower_equal(s[at + i], word[i]))
            return false;
    return true;
}

size_t skip_blanks(const std::string &s, size_t at)
{
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t'))
        at++;
    return at;
}

bool is_header(const std::string &line)
{
    size_t i = skip_blanks(line, 0);
    return i < line.size() && line[i] == '[';
}

// The header's name matches: the text after "[" up to "]" (or to the end)
// has the section's length and equals it ignoring case.
bool header_names(const std::string &line, const std::string &section)
{
    size_t open = skip_blanks(line, 0) + 1;
    size_t close = line.find(']', open);
    size_t len = (close == std::string::npos ? line.size() : close) - open;
    return len == section.size() && prefix_nocase(line, open, section);
}

// The line (from position at) sets key: key, optional blanks, "=".
bool sets_key_at(const std::string &line, size_t at, const std::string &key)
{
    if (!prefix_nocase(line, at, key))
        return false;
    size_t i = skip_blanks(line, at + key.size());
    return i < line.size() && line[i] == '=';
}

bool blank(const std::string &line)
{
    return skip_blanks(line, 0) == line.size();
}

} // namespace

bool read_lines(const std::string &path, std::vector<std::string> &lines)
{
    lines.clear();
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return errno == ENOENT;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        return false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        pos = nl + 1;
    }
    return true;
}

void set(std::vector<std::string> &lines, const std::string &section, const std::string &key,
         const std::string &value)
{
    std::string entry = key + " = " + value;
    if (entry.size() > kMaxLine)
        entry.resize(kMaxLine);
    size_t head = lines.size();
    for (size_t i = 0; i < lines.size(); i++)
        if (is_header(lines[i]) && header_names(lines[i], section)) {
            head = i;
            break;
        }
    if (head == lines.size()) {
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
        return;
    }
    size_t end = head + 1;
    while (end < lines.size() && !is_header(lines[end]))
        end++;
    for (size_t i = head + 1; i < end; i++) {
        size_t at = skip_blanks(lines[i], 0);
        if (at < lines[i].size() && lines[i][at] == '#')
            continue;
        if (sets_key_at(lines[i], at, key)) {
            lines[i] = entry;
            return;
        }
    }
    for (size_t i = head + 1; i < end; i++) {
        size_t at = skip_blanks(lines[i], 0);
        if (at < lines[i].size() && lines[i][at] == '#')
            at = skip_blanks(lines[i], at + 1);
        if (sets_key_at(lines[i], at, key)) {
            lines[i] = entry;
            return;
        }
    }
    size_t after = head + 1;
    for (size_t i = head + 1; i < end; i++)
        if (!blank(lines[i]))
            after = i + 1;
    lines.insert(lines.begin() + long(after), entry);
}

bool write_lines(const std::string &path, const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &l : lines) {
        text += l;
        text += '\n';
    }
    char tmp[4096];
    FILE *f = plat_replace_begin(path.c_str(), tmp, sizeof tmp);
    if (!f)
        return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        fchmod(fileno(f), st.st_mode & 07777);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return plat_replace_finish(f, tmp, path.c_str(), ok) != 0;
}

} // namespace pvs_ini
