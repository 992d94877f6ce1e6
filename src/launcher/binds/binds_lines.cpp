// Line helpers shared by the binding-file readers and writers.
#include "launcher/binds/binds_lines.h"

#include "host/config/config_text.h"
#include "platform/posix/file_replace.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace pvsbinds {

namespace {

std::string whole_file(const char *path, bool *opened)
{
    size_t size = 0;
    char *text = path ? text_read_whole_file(path, &size) : nullptr;
    if (opened)
        *opened = text != nullptr;
    if (!text)
        return std::string();
    std::string s(text, size);
    std::free(text);
    return s;
}

} // namespace

std::vector<std::string> read_pieces(const char *path, size_t piece, bool *opened)
{
    std::string text = whole_file(path, opened);
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t n = 0;
        while (n < piece && pos + n < text.size()) {
            n++;
            if (text[pos + n - 1] == '\n')
                break;
        }
        pieces.push_back(text.substr(pos, n));
        pos += n;
    }
    return pieces;
}

std::vector<std::string> read_lines(const char *path, bool *opened)
{
    std::string text = whole_file(path, opened);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

bool write_text(const char *path, const std::string &text)
{
    return path && plat_replace_file(path, text.data(), text.size()) == 1;
}

bool write_lines(const char *path, const std::vector<std::string> &lines)
{
    std::string out;
    for (const auto &l : lines)
        out += l + "\n";
    return write_text(path, out);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_space(char c) { return std::isspace((unsigned char)c) != 0; }

std::string skip_blanks(const std::string &s)
{
    size_t i = 0;
    while (i < s.size() && is_blank(s[i]))
        i++;
    return s.substr(i);
}

std::string trim_right_space(const std::string &s)
{
    size_t n = s.size();
    while (n > 0 && is_space(s[n - 1]))
        n--;
    return s.substr(0, n);
}

std::string trim_space(const std::string &s)
{
    size_t i = 0;
    while (i < s.size() && is_space(s[i]))
        i++;
    return trim_right_space(s.substr(i));
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

std::string cut(std::string s, size_t max)
{
    if (s.size() > max)
        s.resize(max);
    return s;
}

std::string printable(const std::string &s)
{
    std::string out;
    for (char c : s)
        if ((unsigned char)c >= 0x20 && c != 0x7f)
            out += c;
    return out;
}

bool line_sets_key(const std::string &line, const std::string &key)
{
    std::string t = skip_blanks(line);
    if (t.compare(0, key.size(), key) != 0 || t.size() < key.size())
        return false;
    size_t i = key.size();
    while (i < t.size() && is_blank(t[i]))
        i++;
    return i < t.size() && t[i] == '=';
}

std::string scancode_name(int code)
{
    if (code <= 0 || code >= SDL_SCANCODE_COUNT)
        return "None";
    const char *n = SDL_GetScancodeName((SDL_Scancode)code);
    return (n && *n) ? n : "None";
}

} // namespace pvsbinds
